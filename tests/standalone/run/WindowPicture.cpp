// windowpicture <caption> <reference.bmp> <page> <picture.bmp> [seconds]: reads back what the
// display shows of the standalone program's window (a top-level window with that caption) and
// checks it as a user would look at it:
// - the editor (child 1001) lies whole inside the window's client area, and the status bar whole
//   below it, along the client area's bottom;
// - the editor shows the pictures: every pixel equals the reference picture of the page shown
//   (tools/editor_references), except inside the controls' rectangles (their values depend on
//   the preset loaded) and the system's text;
// - the status bar shows its own face, not the editor.
// It saves the window as the display shows it to picture.bmp (for a person to look at) and exits
// 0 when every check holds (waiting up to seconds, default 60, for the window to be drawn), else
// 1 with the reasons on stderr. The run script's test runs it on the program that scripts/run
// started under Xvfb.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/win/ScreenPictures.h"
#include "vst/ControlTable.h"

using namespace qvtest;

namespace {

constexpr int kEditorId = 1001;
constexpr int kEditorWidth = 760, kEditorHeight = 584;

struct Checks {
  std::string failures;
  void Expect(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  }
};

// Pixels of the editor that show a value: the controls of the page, of the tab view and of the
// frame, and the arpeggiator's lamps.
bool InControl(int page, int x, int y) {
  auto inside = [&](const qv::ControlTableRow& r) {
    return (r.parent == page || r.parent == qv::kParentFrame || r.parent == qv::kParentTabView) && x >= r.left &&
           x < r.right && y >= r.top && y < r.bottom;
  };
  const qv::ControlTableRow* rows = qv::GetControlTable();
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i)
    if (inside(rows[i])) return true;
  const qv::ControlTableRow* lamps = qv::GetStepDisplayTable();
  for (int32_t i = 0; i < qv::kStepDisplayCount; ++i)
    if (inside(lamps[i])) return true;
  return false;
}

uint32_t SystemColour(int index) {
  const COLORREF c = GetSysColor(index);
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
}

RECT ScreenRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

RECT ClientOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

Checks Check(HWND window, const Pixels& reference, int page, PictureComparison* comparison) {
  Checks c;
  HWND editor = GetDlgItem(window, kEditorId);
  HWND bar = FindWindowExA(window, nullptr, "msctls_statusbar32", nullptr);
  c.Expect(editor != nullptr, "no editor window (child 1001)");
  c.Expect(bar != nullptr, "no status bar");
  if (!editor || !bar) return c;
  const RECT client = ClientOnScreen(window), e = ScreenRect(editor), b = ScreenRect(bar);
  c.Expect(e.right - e.left == kEditorWidth && e.bottom - e.top == kEditorHeight, "the editor is not 760 x 584");
  c.Expect(e.left >= client.left && e.top >= client.top && e.right <= client.right, "the editor is cut off");
  c.Expect(e.bottom <= b.top, "the editor covers the status bar");
  c.Expect(b.left == client.left && b.right == client.right && b.bottom == client.bottom,
           "the status bar does not fill the client area's bottom");
  c.Expect(b.top >= client.top && b.bottom - b.top > 10, "the status bar is cut off");

  const Pixels shown = CaptureScreen(e);
  *comparison = ComparePictures(shown, reference, [&](int x, int y) { return InControl(page, x, y); });
  c.Expect(comparison->mismatches == 0, "the editor differs from its pictures: " + comparison->Describe());
  c.Expect(comparison->compared > kEditorWidth * kEditorHeight / 2, "too few pixels outside the controls");

  const Pixels face = CaptureScreen(b);
  const uint32_t faceColour = SystemColour(COLOR_BTNFACE);
  int onFace = 0;
  for (int x = 0; x < face.w; ++x) onFace += face.At(x, 1) == faceColour;
  c.Expect(onFace > face.w * 3 / 4, "the status bar does not show its face");
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: windowpicture <caption> <reference.bmp> <page> <picture.bmp> [seconds]\n");
    return 2;
  }
  const char* caption = argv[1];
  const int page = std::atoi(argv[3]);
  const int seconds = argc > 5 ? std::atoi(argv[5]) : 60;
  Pixels reference;
  if (!ReadReferencePicture(argv[2], reference) || reference.w != kEditorWidth || reference.h != kEditorHeight) {
    std::fprintf(stderr, "windowpicture: no reference picture %s\n", argv[2]);
    return 2;
  }
  Checks last;
  PictureComparison comparison;
  HWND window = nullptr;
  // Read again every 50 ms until the window shows what it must or the seconds have passed.
  const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds) * 1000;
  for (bool more = true; more; more = GetTickCount64() < end) {
    window = FindWindowA(nullptr, caption);
    if (window) {
      last = Check(window, reference, page, &comparison);
      if (last.failures.empty()) break;
    } else {
      last = Checks{};
      last.Expect(false, std::string("no window \"") + caption + "\"");
    }
    Sleep(50);
  }
  if (window) WritePicture(argv[4], CaptureScreen(ScreenRect(window)));
  if (!last.failures.empty()) {
    std::fprintf(stderr, "windowpicture:\n%s", last.failures.c_str());
    return 1;
  }
  std::printf("windowpicture: %d pixels of the editor as drawn, %d in controls; saved %s\n", comparison.compared,
              comparison.skipped, argv[4]);
  return 0;
}
