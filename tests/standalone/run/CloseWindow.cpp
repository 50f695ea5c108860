// closewindow <caption> [seconds]: waits (20 s by default) for a top-level window with that
// caption, posts it WM_CLOSE and exits 0; exits 1 when none appeared. The run script's test
// closes the standalone program with it, as a user closing the window would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: closewindow <caption> [seconds]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  for (int i = 0; i < seconds * 10; ++i) {
    if (HWND window = FindWindowA(nullptr, argv[1])) {
      PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    }
    Sleep(100);
  }
  std::fprintf(stderr, "closewindow: no window \"%s\"\n", argv[1]);
  return 1;
}
