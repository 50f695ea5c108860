// rtashost.exe: runs a host script against an RTAS module.
//   rtashost <script> <log>
// DAE.dll and DigiExt.dll lie beside the program (the module's resource file beside the
// module); windows open on the display; the script's relative file names are taken from the
// script's folder. The exit code is the number of commands that failed (at most 100).
#include <windows.h>

#include <fstream>
#include <iostream>
#include <string>

#include "rtashost/HostScript.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::string() : FolderOf(path);
}

// The plug-in window: the module draws it; the host neither erases nor paints over it.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    default: return DefWindowProcA(window, message, w, l);
  }
}

void PumpMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void* MakeWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvRtasHostWindow";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    registered = RegisterClassA(&wc) != 0;
  }
  RECT r{0, 0, 760, 600};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExA(0, "QvRtasHostWindow", "Quillarvent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window) {
    UpdateWindow(window);
    PumpMessages();
  }
  return window;
}

bool ReadPixel(void* window, int16_t v, int16_t h, uint32_t* rgb) {
  PumpMessages();
  HDC dc = GetDC(static_cast<HWND>(window));
  if (!dc) return false;
  const COLORREF c = GetPixel(dc, h, v);
  ReleaseDC(static_cast<HWND>(window), dc);
  if (c == CLR_INVALID) return false;
  *rgb = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
  return true;
}

template <class F>
F Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: rtashost <script> <log>\n";
    return 100;
  }
  std::ifstream script(argv[1]);
  std::ofstream log(argv[2]);
  if (!script || !log) {
    std::cerr << "rtashost: cannot open " << (script ? argv[2] : argv[1]) << "\n";
    return 100;
  }
  using SetAnswer = void (*)(uint32_t, int32_t, int32_t);
  HMODULE dae = LoadLibraryA((ProgramFolder() + "\\DAE.dll").c_str());
  auto setAnswer = dae ? reinterpret_cast<SetAnswer>(reinterpret_cast<void*>(GetProcAddress(dae, "DaeSetGestaltAnswer")))
                       : nullptr;
  qvhost::ScriptOptions options;
  options.load = &qvhost::LoadModuleFile;
  if (setAnswer) options.setGestalt = setAnswer;
  options.folder = FolderOf(argv[1]);
  // DigiExt.dll's test controls: the resource file, the mouse and the ticks.
  HMODULE digiExt = LoadLibraryA((ProgramFolder() + "\\DigiExt.dll").c_str());
  using OpenResources = int32_t (*)(const char*);
  struct Point {
    int16_t v, h;
  };
  using SetMouse = void (*)(Point, int32_t);
  using SetTicks = void (*)(uint32_t);
  auto openResources = Export<OpenResources>(digiExt, "DxOpenResourceFile");
  auto setMouse = Export<SetMouse>(digiExt, "DxSetMouse");
  auto setTicks = Export<SetTicks>(digiExt, "DxSetTicks");
  if (openResources) options.openResources = [=](const std::string& module) { openResources((module + ".rsr").c_str()); };
  if (setMouse) options.setMouse = [=](int16_t v, int16_t h) { setMouse(Point{v, h}, 0); };
  if (setTicks) options.setTicks = setTicks;
  options.makeWindow = &MakeWindow;
  options.destroyWindow = [](void* window) { DestroyWindow(static_cast<HWND>(window)); };
  options.readPixel = &ReadPixel;
  int failures;
  {
    qvhost::CRtasHost host;
    failures = qvhost::RunHostScript(host, script, log, options);
  }
  log << "failures " << failures << "\n";
  return failures > 99 ? 99 : failures;
}
