// The test host's window for a plug-in's editor: a top-level window sized from the editor's
// rectangle, a message loop that sends effEditIdle on a timer, and a picture of what the window
// shows. Windows only; elsewhere CreateEditorWindow returns null.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qvhost {

class CVstHost;

class CEditorWindow {
 public:
  virtual ~CEditorWindow() = default;
  // effEditGetRect, a window of that size, effEditOpen with it. False with a message.
  virtual bool Open(CVstHost& host, std::string& error) = 0;
  // effEditClose and the window gone.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Runs the window's messages for up to `milliseconds`, effEditIdle every idle period; stops
  // early when `stop` (if given) says so. Returns the milliseconds that passed.
  virtual int32_t Run(int32_t milliseconds, bool (*stop)(void* context), void* context) = 0;
  // Saves what the editor's window shows as a 24-bit BMP.
  virtual bool Screenshot(const std::string& path, std::string& error) = 0;
  // The top-level window (an HWND).
  virtual void* Handle() const = 0;
  // Where the editor's top left corner is on the screen.
  virtual void ScreenOrigin(int32_t& x, int32_t& y) const = 0;
};

constexpr int32_t kEditorIdlePeriod = 20;  // ms between effEditIdle calls

std::unique_ptr<CEditorWindow> CreateEditorWindow();

}  // namespace qvhost
