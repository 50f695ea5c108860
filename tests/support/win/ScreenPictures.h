// Pictures of what the display shows, and their comparison with the editor's reference pictures
// (support/ReferencePicture.h reads them). Pixels are 0xRRGGBB, top row first.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ReferencePicture.h"

namespace qvtest {

using Pixels = ReferencePicture;

// The reference pictures mark the text the system's fonts draw (the Easy labels) with this
// colour; such pixels are compared loosely.
constexpr uint32_t kTextMask = 0xFF00FE;
// The labels' background.
constexpr uint32_t kLabelBack = 0x193F49;

// A memory DC holding a 32-bit picture of w x h, to draw into again and again.
class MemoryPicture {
 public:
  MemoryPicture(int w, int h) : w_(w), h_(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    memory_ = CreateCompatibleDC(screen);
    picture_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bits_ = static_cast<const uint32_t*>(bits);
    old_ = SelectObject(memory_, picture_);
  }
  ~MemoryPicture() {
    SelectObject(memory_, old_);
    DeleteObject(picture_);
    DeleteDC(memory_);
  }
  MemoryPicture(const MemoryPicture&) = delete;
  MemoryPicture& operator=(const MemoryPicture&) = delete;

  HDC dc() const { return memory_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // A pixel (0xRRGGBB) of what was drawn, once GDI has finished (GdiFlush).
  uint32_t At(int x, int y) const { return bits_[size_t(y) * size_t(w_) + size_t(x)] & 0xFFFFFFu; }
  Pixels Copy() const {
    Pixels p;
    p.w = w_;
    p.h = h_;
    p.rgb.assign(bits_, bits_ + size_t(w_) * size_t(h_));
    for (uint32_t& c : p.rgb) c &= 0xFFFFFF;
    return p;
  }

 private:
  int w_, h_;
  HDC memory_ = nullptr;
  HBITMAP picture_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const uint32_t* bits_ = nullptr;
};

// A picture of w x h that paint(dc) draws into a memory DC.
template <class Paint>
Pixels Grab(int w, int h, Paint paint) {
  MemoryPicture picture(w, h);
  paint(picture.dc());
  GdiFlush();
  return picture.Copy();
}

// What the display shows in a rectangle of screen coordinates (read from the screen itself,
// so a window that lies over it, or a parent that cuts it off, shows).
Pixels CaptureScreen(const RECT& r);
// What a window's client area shows, read through the window's own DC.
Pixels CaptureClient(HWND window);

// Writes a 24-bit BMP (for a person to look at).
bool WritePicture(const std::string& path, const Pixels& p);

struct PictureComparison {
  int compared = 0;    // pixels compared exactly
  int mismatches = 0;
  int firstX = -1, firstY = -1;
  uint32_t got = 0, wanted = 0;
  int masked = 0;     // text pixels of the reference
  int maskedInk = 0;  // of those, the ones not in the labels' background
  int skipped = 0;    // pixels the caller left out
  std::string Describe() const;
};

// Compares got (at least as large) with reference at every pixel, except text pixels (counted)
// and, when skip is given, pixels for which skip(x, y) holds.
template <class Skip>
PictureComparison ComparePictures(const Pixels& got, const Pixels& reference, Skip skip) {
  PictureComparison c;
  for (int y = 0; y < reference.h; ++y)
    for (int x = 0; x < reference.w; ++x) {
      const uint32_t want = reference.At(x, y), have = got.At(x, y);
      if (want == kTextMask) {
        ++c.masked;
        c.maskedInk += have != kLabelBack;
        continue;
      }
      if (skip(x, y)) {
        ++c.skipped;
        continue;
      }
      ++c.compared;
      if (have == want) continue;
      if (c.mismatches++ == 0) {
        c.firstX = x;
        c.firstY = y;
        c.got = have;
        c.wanted = want;
      }
    }
  return c;
}
inline PictureComparison ComparePictures(const Pixels& got, const Pixels& reference) {
  return ComparePictures(got, reference, [](int, int) { return false; });
}

}  // namespace qvtest
