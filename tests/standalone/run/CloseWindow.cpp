// closewindow [--find] <caption> [seconds]: waits (20 s by default) for a top-level window with
// that caption, posts it WM_CLOSE (with --find: leaves it alone) and exits 0; exits 1 when none
// appeared. The run script's test closes the standalone program with it, as a user closing the
// window would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  const bool findOnly = argc > 1 && std::strcmp(argv[1], "--find") == 0;
  if (findOnly) ++first;
  if (argc <= first) {
    std::fprintf(stderr, "usage: closewindow [--find] <caption> [seconds]\n");
    return 2;
  }
  const char* caption = argv[first];
  const int seconds = argc > first + 1 ? std::atoi(argv[first + 1]) : 20;
  // Acted on as soon as the window is there: checked every 10 ms.
  const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds) * 1000;
  for (bool more = true; more; more = GetTickCount64() < end) {
    if (HWND window = FindWindowA(nullptr, caption)) {
      if (!findOnly) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    }
    Sleep(10);
  }
  std::fprintf(stderr, "closewindow: no window \"%s\"\n", caption);
  return 1;
}
