// The instrument's editor window: the frame with its background, a tab view of nine pages, the
// controls of the control table (vst/ControlTable.h), eight labels under the Easy knobs and the
// arpeggiator's sixteen step lamps. It keeps controls and parameters in step both ways, opens
// the shared dialogs from buttons and keys, warns once about an unusable host block size and
// shows the right-click menu (params/ContextMenu.h, params/win/ContextMenuWin.h) with its preset,
// tab and section files (params/SectionFiles.h). The menu tree lives from open to close.
//
// Who calls what, and on which thread:
// - The host's UI thread: open, close, idle, the keys, and (through the effect) setParameter.
//   The controls call valueChanged on that thread while the user edits.
// - The parameter store calls NotifyEditorParameterChanged on the thread that changed a
//   parameter. On the UI thread the controls follow at once; from any other thread (a host
//   automating from its audio thread) the index is only noted, atomically, and the controls
//   follow at the next idle. Changes the engine made on its audio thread (staged presets, MIDI
//   links, program changes) arrive through the engine's record of changes, taken at each idle.
// - Views exist only between open and close; nothing touches them outside that span.
//
// Pictures come from one process-wide cache shared by every editor of the library; the last
// editor to go frees them.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "params/ChunkDataParser.h"
#include "params/ContextMenu.h"
#include "params/win/ContextMenuWin.h"
#include "platform/vst2/AEffGUIEditor.h"
#include "platform/vstgui/VstGui.h"

namespace qv {

class CComplexMidiSynthPreset;
class CDialogEngine;
class CQuillarventEffect;
class CQuillarventEffectFrame;
class CSynthEngine;
struct ControlTableRow;

constexpr int32_t kEditorTagCount = 2048;  // control lists by tag
constexpr int32_t kControlsPerTag = 15;

// Answers the store's change callback; context is the editor.
int32_t NotifyEditorParameterChanged(void* editor, int32_t index);

// The shared dialogs and the browser as the editor starts them; tests stand their own in.
struct EditorLaunchers {
  INT_PTR (*presetInfo)(CDialogEngine* engine);
  INT_PTR (*tuning)(CDialogEngine* engine, ChunkDataParser* tuning);
  INT_PTR (*easyParameters)(CDialogEngine* engine);
  INT_PTR (*midiLinks)(CDialogEngine* engine, ChunkDataParser* links, int32_t parameterPlusOne);
  INT_PTR (*about)();
  bool (*browser)(const char* address);
};

class CQuillarventEffectEditor : public vst2::AEffGUIEditor,
                                 public vstgui::CControlListener,
                                 private CContextMenuShell {
 public:
  static constexpr const char* kMakerWebPage = "https://www.qorda-audio.example/quillarvent";
  static constexpr const char* kBufferWarning =
      "The hardware buffer size of the current audio device is not compatible with Quillarvent. Please "
      "change the buffer size to a value that is a multiple of 16 samples, or to one of the following values "
      "from your host application:\n128, 220, 240, 256, 384, 440, 480, 512, 660, 720, 768, 880, 960, 1024";

  CQuillarventEffectEditor(CQuillarventEffect* effect, CSynthEngine* engine);
  ~CQuillarventEffectEditor() override;

  bool open(void* parentWindow) override;
  void close() override;
  void idle() override;
  // With modifier 16: 'l', 'i', 't' and 'e' open their dialogs and report the key used; any
  // other key goes to the frame.
  bool onKeyDown(vst2::VstKeyCode& key) override;
  // A parameter changed: the controls of its tag follow (drawn at the next idle). Open only.
  void setParameter(int32_t index, float value) override;

  // ---- CControlListener ----
  void valueChanged(vstgui::CDrawContext* context, vstgui::CControl* control) override;
  int32_t controlModifierClicked(vstgui::CDrawContext*, vstgui::CControl*, int32_t) override { return 0; }

  // ---- building the window ----
  void ClearControlTable();
  void CreateControlsFromTable();
  // The same from any rows (the window's own table above).
  void CreateControlsFromTable(const ControlTableRow* rows, int32_t count);
  void CreateArpeggiatorStepDisplays();
  // Lamps 0..n lit for n = the "Number Of Steps" item.
  void UpdateArpeggiatorStepDisplays();
  void CreateEasyParameterLabels();
  void RefreshEasyParameterLabels();
  // False when the host closed the window or deleted the instance while the warning was up.
  bool CheckBufferSizeWarning();

  // ---- commands (each does nothing while the window is closed) ----
  void ShowPresetInfoDialog();
  void ShowTuningDialog();
  // control: the control to link, null for the one under the mouse.
  void ShowMidiLinksDialog(vstgui::CView* control);
  void ShowEasyParametersDialog();
  void ShowAboutDialog();
  void OpenMakerWebPage();

  // ---- context menu (UI thread) ----
  // Builds the tree (nothing when it exists); at open.
  void CreateContextMenus();
  // Destroys the tree; at close.
  void DestroyContextMenus();
  // The frame's right click, in frame coordinates: finds the tab and section under the mouse,
  // shows the menu and carries out the chosen command. Returns it, 0 for none.
  int32_t OnContextMenu(const vstgui::CPoint& where);
  // Shows the menu at (x, y) in screen coordinates for the tab and section; the chosen id, 0 for
  // none or without a tree. A chosen file's or library entry's path is kept for the command.
  int32_t TrackContextMenu(int32_t x, int32_t y, int32_t tab, int32_t section);
  const char* GetMenuPath() const { return menuPath_; }

  // ---- preset, tab and section files (UI thread; nothing shown while closed) ----
  int SavePresetFile() { return files_.SavePresetFile(); }
  int SaveTabFile(int32_t tab) { return files_.SaveTabFile(tab); }
  int SaveSectionFile(int32_t tab, int32_t section) { return files_.SaveSectionFile(tab, section); }
  int SaveMultipleSectionsFile() { return files_.SaveMultipleSectionsFile(); }
  // relativePath inside the tab's (section's) folder; null opens the file dialog there.
  void LoadTabFile(int32_t tab, const char* relativePath) { files_.LoadTabFile(tab, relativePath); }
  void LoadSectionFile(int32_t tab, int32_t section, const char* relativePath) {
    files_.LoadSectionFile(tab, section, relativePath);
  }
  // A whole ("elck") or partial ("qvpp") preset in host-chunk form, staged for the engine.
  int32_t SetChunk(uint32_t kind, const void* data, int32_t byteSize) {
    return files_.SetChunk(kind, data, byteSize);
  }

  // ---- the standalone program's additions ----
  // Every synthesis parameter (0..1033) sent to the controls again with the store's value.
  void RefreshAllParameters();
  // A whole or partial preset file staged for the engine, as a chunk of that kind would be;
  // a file that is not a preset is ignored. False when nothing was staged.
  bool LoadPresetFile(const char* path);

  // The tooltip's two lines for a tag: the parameter's name and its value text.
  void GetParameterTexts(int32_t tag, char* name, char* value);

  // The process-wide picture cache: one bitmap per id for every editor of the library.
  static vstgui::CBitmap* GetBitmap(int32_t pictureId);

  CComplexMidiSynthPreset* GetStore() const { return store_; }

  // ---- read by tests ----
  bool IsOpen() const { return open_; }
  CQuillarventEffectFrame* GetEffectFrame() const;
  vstgui::CTabView* GetTabView() const { return tabView_; }
  vstgui::CViewContainer* GetPage(int32_t i) const { return i >= 0 && i < 9 ? pages_[i] : nullptr; }
  int32_t GetControlCount(int32_t tag) const;
  vstgui::CControl* GetControl(int32_t tag, int32_t i) const;
  vstgui::CTextLabel* GetEasyLabel(int32_t i) const { return i >= 0 && i < 8 ? easyLabels_[i] : nullptr; }
  vstgui::CParamDisplay* GetStepDisplay(int32_t i) const { return i >= 0 && i < 16 ? stepDisplays_[i] : nullptr; }
  HWND GetWindow() const { return window_; }
  int32_t GetContextMenuRequests() const { return contextMenuRequests_; }
  const vstgui::CPoint& GetLastContextMenuPoint() const { return lastContextPoint_; }
  static int32_t GetLiveEditorCount();

  // ---- test seams ----
  // Null restores the real dialogs and browser.
  static void SetLaunchers(const EditorLaunchers* launchers);
  // The once-per-library block-size warning may show again (a test's fresh start).
  static void ResetBufferWarning();

 private:
  struct EditorControlList {
    int32_t count;
    vstgui::CControl* control[kControlsPerTag];
  };

  // ---- CContextMenuShell ----
  CComplexMidiSynthPreset* GetFileStore() override { return store_; }
  void StageWholePreset(const uint8_t* chunk, int32_t size) override;
  void ApplyFileValues(const SectionFileValues& values) override;
  void LoadLibraryPreset(int32_t index, const char* path) override;
  void LinkControlUnderMouse() override;

  void ApplyPendingParameters();
  void Remember(int32_t tag, vstgui::CControl* control);
  bool OnUiThread() const;
  const EditorLaunchers& Launchers() const;

  CQuillarventEffect* effect_;
  CSynthEngine* engine_;
  CComplexMidiSynthPreset* store_;
  CWinPresetFileUi fileUi_;
  CPresetFileCommands files_;  // with the preset and partial file parsers and the two for chunks
  CContextMenu contextMenu_;
  char menuPath_[kMenuPathSize] = {};
  ChunkDataParser tuningParser_;        // "qvtu"
  ChunkDataParser linksParser_;         // "qvml"

  vstgui::CBitmap* background_ = nullptr;
  vstgui::CBitmap* tabViewBackground_ = nullptr;
  vstgui::CBitmap* pageBackgrounds_[9] = {};
  vstgui::CBitmap* tabPictures_[9] = {};
  vstgui::CTabView* tabView_ = nullptr;
  vstgui::CViewContainer* pages_[9] = {};
  vstgui::CTextLabel* easyLabels_[8] = {};
  vstgui::CParamDisplay* stepDisplays_[16] = {};
  vstgui::CControl* controlAtRightClick_ = nullptr;
  EditorControlList lists_[kEditorTagCount];
  HWND window_ = nullptr;
  bool open_ = false;
  DWORD uiThread_ = 0;
  // Parameters changed on another thread, applied at the next idle (bit i: parameter i).
  std::atomic<uint32_t> pending_[(kEditorTagCount + 31) / 32];
  int32_t contextMenuRequests_ = 0;
  vstgui::CPoint lastContextPoint_;
};

}  // namespace qv
