/*
 * Shows a plug-in's editor in a plain top-level window, pumps its messages and saves its picture
 * as a 24-bit BMP file. Open asks the plug-in for its rectangle, creates a window with that client
 * size and passes the handle on; Run then alternates message handling with idle calls until the
 * time or a callback ends it. The window handle and the host pointer are the shared state, which
 * Close clears; the host given to Open must outlive the open editor. Run has to be called on the
 * thread that opened the window, because its messages arrive there.
 */
#include "tools/vsthost/EditorWindow.h"

#include <windows.h>

#include <vector>

#include "platform/vst2/AEffect.h"
#include "tools/vsthost/FileAccess.h"
#include "tools/vsthost/VstHost.h"

namespace qvhost {
namespace {

const char kWindowClass[] = "QuillarventTestHostEditor";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Rows must come bottom-up and already padded to four bytes; they go to disk unchanged after the
// two headers.
bool WriteBmp24(const std::string& path, int w, int h, const std::vector<uint8_t>& bottomUpRows) {
  // Rounds a row up to a multiple of four bytes: 5 pixels take 15 bytes and are stored as 16.
  const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
  const uint32_t image = row * uint32_t(h);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = w;
  info.biHeight = h;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = image;
  FILE* f = OpenFile(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info, sizeof info, 1, f) == 1 &&
            std::fwrite(bottomUpRows.data(), 1, bottomUpRows.size(), f) == bottomUpRows.size();
  return std::fclose(f) == 0 && ok;
}

class CWinEditorWindow : public CEditorWindow {
 public:
  ~CWinEditorWindow() override { Close(); }

  bool Open(CVstHost& host, std::string& error) override {
    Close();
    if (!host.Effect()) {
      error = "no plug-in loaded";
      return false;
    }
    vst2::ERect* rect = nullptr;
    if (host.Dispatch(vst2::effEditGetRect, 0, 0, &rect) == 0 || !rect) {
      error = "the plug-in has no editor rectangle";
      return false;
    }
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    // From the second Open on this fails because the class exists already; the result is ignored
    // and the earlier registration serves.
    RegisterClassA(&wc);
    RECT outer{0, 0, w, h};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // Grows the rectangle by caption and borders, so that the client area rather than the whole
    // window gets the editor's size.
    AdjustWindowRect(&outer, style, FALSE);
    char title[128] = "Quillarvent";
    window_ = CreateWindowExA(0, kWindowClass, title, style, 40, 40, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window_) {
      error = "cannot create the editor's window";
      return false;
    }
    ShowWindow(window_, SW_SHOW);
    // Set before effEditOpen, so that after a refusal Close still sends effEditClose and destroys
    // the window.
    host_ = &host;
    if (host.Dispatch(vst2::effEditOpen, 0, 0, window_) == 0) {
      error = "the plug-in did not open its editor";
      Close();
      return false;
    }
    UpdateWindow(window_);
    return true;
  }

  void Close() override {
    // The plug-in closes its editor while the parent window still exists; a repeated Close finds
    // both members null and does nothing.
    if (host_ && host_->Effect() && window_) host_->Dispatch(vst2::effEditClose);
    host_ = nullptr;
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

  bool IsOpen() const override { return window_ != nullptr; }
  void ScreenOrigin(int32_t& x, int32_t& y) const override {
    POINT p{0, 0};
    if (window_) ClientToScreen(window_, &p);
    x = int32_t(p.x);
    y = int32_t(p.y);
  }
  void* Handle() const override { return window_; }

  int32_t Run(int32_t milliseconds, bool (*stop)(void*), void* context) override {
    const DWORD start = GetTickCount();
    DWORD lastIdle = 0;
    for (;;) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      const DWORD now = GetTickCount();
      // Idles at once in the first round, then by the period; the unsigned difference stays right
      // when the tick counter wraps.
      if (host_ && (lastIdle == 0 || now - lastIdle >= DWORD(kEditorIdlePeriod))) {
        host_->Dispatch(vst2::effEditIdle);
        lastIdle = now;
      }
      const int32_t passed = int32_t(now - start);
      if (passed >= milliseconds || (stop && stop(context))) return passed;
      // Sleeps until input arrives or 5 ms pass, so the time limit and the stop callback are
      // checked without spinning.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }

  bool Screenshot(const std::string& path, std::string& error) override {
    if (!window_) {
      error = "no editor window";
      return false;
    }
    RECT client{};
    GetClientRect(window_, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) {
      error = "the editor's window is empty";
      return false;
    }
    HDC screen = GetDC(window_);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as the file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP pixels = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = pixels != nullptr;
    if (ok) {
      HGDIOBJ old = SelectObject(memory, pixels);
      BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
      // GDI may batch the copy; the flush puts the pixels into the section's memory before they
      // are read directly.
      GdiFlush();
      const size_t size = size_t((uint32_t(w) * 3 + 3) & ~3u) * size_t(h);
      std::vector<uint8_t> rows(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + size);
      ok = WriteBmp24(path, w, h, rows);
      // The bitmap must leave the memory context before it can be deleted.
      SelectObject(memory, old);
      DeleteObject(pixels);
    }
    DeleteDC(memory);
    ReleaseDC(window_, screen);
    if (!ok) error = "cannot save the picture to " + path;
    return ok;
  }

 private:
  HWND window_ = nullptr;
  CVstHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<CEditorWindow> CreateEditorWindow() { return std::unique_ptr<CEditorWindow>(new CWinEditorWindow); }

}  // namespace qvhost
