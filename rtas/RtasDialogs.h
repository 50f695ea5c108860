// The shared modal dialogs as the RTAS process opens them, behind one seam: the product's
// dialogs run through the default object, a test installs its own to see what was asked.
// Host main thread only; each call returns when its dialog closes.
#pragma once
#include <cstdint>

namespace qv {

class CSynthEngine;
class ChunkDataParser;
class CPresetFileUi;
struct ContextMenuState;

class CRtasDialogs {
 public:
  virtual ~CRtasDialogs();
  virtual void PresetInfo(CSynthEngine* engine);
  virtual void Tuning(CSynthEngine* engine, ChunkDataParser* tuningParser);
  virtual void EasyParameters(CSynthEngine* engine);
  // controlIndex: the control (parameter index + 1) the dialog starts on; 0 for none.
  virtual void MidiLinks(CSynthEngine* engine, ChunkDataParser* midiLinksParser, int32_t controlIndex);
  // The About dialog, modal.
  virtual void About();
  // The maker's web page in the web browser.
  virtual void OpenWebPage(const char* address);
  // The right-click menu of preset commands as the state says, at a screen point of the window;
  // the chosen command (0 for none). A Load item leaves its file in path (pathSize bytes).
  virtual int32_t TrackContextMenu(void* nativeWindow, int32_t screenX, int32_t screenY, const ContextMenuState& state,
                                   char* path, int32_t pathSize);
  // The file dialogs, section picker and message boxes of the file commands, owned by the window.
  virtual CPresetFileUi& FileUi(void* nativeWindow);
};

// The dialogs, menus, file dialogs and message boxes opened while it lives belong to the owner
// (the process), which ends them as Cancel when its window closes or it is deleted
// (EndRtasDialogsOf). After they return, OwnerEnded tells that the owner may be gone: the caller
// touches nothing of it then. Host main thread; nothing natively (no dialogs run there).
class CRtasDialogOwner {
 public:
  explicit CRtasDialogOwner(const void* owner);
  ~CRtasDialogOwner();
  CRtasDialogOwner(const CRtasDialogOwner&) = delete;
  CRtasDialogOwner& operator=(const CRtasDialogOwner&) = delete;
  bool OwnerEnded() const;

 private:
  void* scope_;
};
void EndRtasDialogsOf(const void* owner);

// The maker's web page.
extern const char kMakerWebPage[];
// A point of a native window in screen coordinates (unchanged where there is no such window).
void WindowPointToScreen(void* nativeWindow, int32_t* x, int32_t* y);

// The dialogs in use; null restores the default.
void SetRtasDialogs(CRtasDialogs* dialogs);
CRtasDialogs* GetRtasDialogs();

}  // namespace qv
