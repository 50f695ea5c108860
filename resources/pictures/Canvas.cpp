/*
 * Paints shapes into a grid of RGB pixels in memory and turns the grid into a BMP. Shapes and
 * copies go through Set and Get, whose bounds checks do the clipping, so they may reach past the
 * edges. ToBmp builds the complete file as bytes, which WriteBmp then stores.
 */
#include "Canvas.h"

#include <cstdio>

namespace qvpic {

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height), background) {}

void Canvas::Set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Rows are stored from the top: on a canvas 10 wide, (3, 2) is index 23.
  pixels_[size_t(y) * size_t(width_) + size_t(x)] = c;
}

Rgb Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{0, 0, 0};
  return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

void Canvas::FillRect(int left, int top, int right, int bottom, Rgb c) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) Set(x, y, c);
}

void Canvas::FrameRect(int left, int top, int right, int bottom, Rgb c) {
  for (int x = left; x <= right; ++x) {
    Set(x, top, c);
    Set(x, bottom, c);
  }
  for (int y = top; y <= bottom; ++y) {
    Set(left, y, c);
    Set(right, y, c);
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1, Rgb c) {
  // Bresenham's line: dx is the positive and dy the negative distance, and err tells which axis
  // steps next. From (0, 0) to (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  const int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before either step, so one round can move diagonally.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::Disc(double cx, double cy, double radius, Rgb c) {
  for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
    for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x) {
      // Measured from the pixel's centre: a disc at (1, 1) with radius 1 fills the 2 x 2 block
      // from (0, 0).
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      if (px * px + py * py <= radius * radius) Set(x, y, c);
    }
}

void Canvas::Paste(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.Height(); ++j)
    for (int i = 0; i < other.Width(); ++i) Set(x + i, y + j, other.Get(i, j));
}

// Parts that lie outside the source come out black, through Get.
Canvas Canvas::Crop(int left, int top, int width, int height) const {
  Canvas out(width, height, Rgb{0, 0, 0});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.Set(x, y, Get(left + x, top + y));
  return out;
}

std::vector<uint8_t> Canvas::ToBmp() const {
  // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes and get 16, 4 pixels stay
  // at 12.
  const uint32_t row = (uint32_t(width_) * 3 + 3) & ~3u;
  const uint32_t image = row * uint32_t(height_);
  const uint32_t offset = 14 + 40;
  std::vector<uint8_t> out;
  LittleEndianBytes le{out};
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  le.U32(offset + image);
  le.U32(0);
  le.U32(offset);
  // BITMAPINFOHEADER: positive height, so the last row comes first.
  le.U32(40);
  le.U32(uint32_t(width_));
  le.U32(uint32_t(height_));
  le.U16(1);
  le.U16(24);
  le.U32(0);  // BI_RGB
  le.U32(image);
  le.U32(2835);  // 72 dpi
  le.U32(2835);
  le.U32(0);
  le.U32(0);
  for (int y = height_ - 1; y >= 0; --y) {
    // Marks the row's first byte, so the padding is counted per row and not from the headers.
    size_t start = out.size();
    for (int x = 0; x < width_; ++x) {
      Rgb c = Get(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    while (out.size() - start < row) out.push_back(0);
  }
  return out;
}

bool Canvas::WriteBmp(const std::string& path) const {
  std::vector<uint8_t> bytes = ToBmp();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; buffered bytes may also fail only
  // on closing.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvpic
