/*
 * Reads pixels off the display through GDI, and turns pictures and comparison results into
 * something a person can look at. Both captures pass Grab a blit to run on its memory DC, which
 * yields top-down pixels; WritePicture stores those bottom-up, as BMP expects.
 */
#include "support/win/ScreenPictures.h"

#include <cstdio>

#include "support/TestSupport.h"

namespace qvtest {

Pixels CaptureScreen(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return Pixels{};
  return Grab(w, h, [&](HDC memory) {
    HDC screen = GetDC(nullptr);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  });
}

Pixels CaptureClient(HWND window) {
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  RECT r{};
  GetClientRect(window, &r);
  return Grab(r.right, r.bottom, [&](HDC memory) {
    HDC dc = GetDC(window);
    BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
  });
}

bool WritePicture(const std::string& path, const Pixels& p) {
  if (p.w <= 0 || p.h <= 0) return false;
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15, stored as 16.
  const uint32_t row = (uint32_t(p.w) * 3 + 3) & ~3u;
  const uint32_t image = row * uint32_t(p.h);
  std::string bytes(54 + size_t(image), '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(v >> (8 * k));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + image);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(p.w));
  put32(22, uint32_t(p.h));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, image);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const uint32_t c = p.At(x, y);
      // The last picture row comes first in the file: with h = 2, y = 1 lands at offset 54.
      const size_t at = 54 + size_t(p.h - 1 - y) * row + size_t(x) * 3;
      bytes[at] = char(c);
      bytes[at + 1] = char(c >> 8);
      bytes[at + 2] = char(c >> 16);
    }
  return WriteFileBytes(path, bytes);
}

std::string PictureComparison::Describe() const {
  char text[160];
  std::snprintf(text, sizeof text, "%d of %d pixels differ; first at (%d, %d): %06X for %06X", mismatches, compared,
                firstX, firstY, unsigned(got), unsigned(wanted));
  return text;
}

}  // namespace qvtest
