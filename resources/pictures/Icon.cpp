/*
 * Builds a Windows icon file in memory from canvases and saves it. IconFile passes over the images
 * twice: first for the directory, with sizes and offsets computed ahead, then for the pixels and
 * masks in the same order. Both passes must agree on every size.
 */
#include <cstdio>

#include "Canvas.h"

namespace qvpic {

std::vector<uint8_t> IconFile(const std::vector<Canvas>& images) {
  std::vector<uint8_t> out;
  LittleEndianBytes le{out};
  // ICONDIR, then one ICONDIRENTRY per image.
  le.U16(0);
  le.U16(1);
  le.U16(uint32_t(images.size()));
  // Image data follows the 6-byte header and 16 bytes per entry: at 38 for two images.
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  std::vector<uint32_t> sizes;
  for (const Canvas& c : images) {
    // Mask rows pad to 4 bytes, so 16 x 16 takes 40 + 1024 + 16 * 4 = 1128 bytes.
    const uint32_t maskRow = ((uint32_t(c.Width()) + 31) / 32) * 4;
    const uint32_t bytes = 40 + uint32_t(c.Width() * c.Height()) * 4 + maskRow * uint32_t(c.Height());
    sizes.push_back(bytes);
    // 256 wraps to 0, which the format reads as 256.
    out.push_back(uint8_t(c.Width() & 0xFF));
    out.push_back(uint8_t(c.Height() & 0xFF));
    out.push_back(0);  // colour count
    out.push_back(0);
    le.U16(1);   // planes
    le.U16(32);  // bits per pixel
    le.U32(bytes);
    le.U32(offset);
    offset += bytes;
  }
  for (const Canvas& c : images) {
    const int w = c.Width(), h = c.Height();
    // BITMAPINFOHEADER of the image and its mask, stacked: twice the height.
    le.U32(40);
    le.U32(uint32_t(w));
    le.U32(uint32_t(2 * h));
    le.U16(1);
    le.U16(32);
    le.U32(0);
    le.U32(0);
    le.U32(0);
    le.U32(0);
    le.U32(0);
    le.U32(0);
    // A positive header height means rows run bottom up.
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w; ++x) {
        Rgb p = c.Get(x, y);
        const bool clear = p == kIconTransparent;
        out.push_back(clear ? 0 : p.b);
        out.push_back(clear ? 0 : p.g);
        out.push_back(clear ? 0 : p.r);
        out.push_back(clear ? 0 : 255);
      }
    }
    // The AND mask: 1 where the picture is transparent.
    const int maskRow = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
      std::vector<uint8_t> row(size_t(maskRow), 0);
      // Leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1.
      for (int x = 0; x < w; ++x)
        if (c.Get(x, y) == kIconTransparent) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

bool WriteIconFile(const std::vector<Canvas>& images, const std::string& path) {
  std::vector<uint8_t> bytes = IconFile(images);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closes even after a short write; the final flush can fail too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvpic
