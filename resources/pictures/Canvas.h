// Pictures drawn by our own build: an RGB canvas with a few drawing primitives, written as a
// 24-bit BMP for the resource compiler. Built and run on the build machine only (with its own
// compiler, also in a cross build); nothing here is part of a deliverable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvpic {

struct Rgb {
  uint8_t r, g, b;
};
inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class Canvas {
 public:
  Canvas(int width, int height, Rgb background);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels outside the canvas are ignored (Set) or black (Get).
  void Set(int x, int y, Rgb c);
  Rgb Get(int x, int y) const;
  // Rectangles include both corners.
  void FillRect(int left, int top, int right, int bottom, Rgb c);
  void FrameRect(int left, int top, int right, int bottom, Rgb c);
  void Line(int x0, int y0, int x1, int y1, Rgb c);
  // Pixels whose centre lies within radius of (cx, cy) (centre in pixel units, may be .5).
  void Disc(double cx, double cy, double radius, Rgb c);
  // Copies another canvas with its top left at (x, y).
  void Paste(const Canvas& other, int x, int y);

  // The file bytes of a 24-bit bottom-up BMP (rows padded to 4 bytes).
  std::vector<uint8_t> ToBmp() const;
  bool WriteBmp(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Our own proportional pixel font: glyphs 7 pixels high, 1 to 5 wide, one column apart.
constexpr int kGlyphHeight = 7;
// Width in pixels of a text at a scale (each font pixel a scale x scale block).
int TextWidth(const char* text, int scale = 1);
// Draws the text with its top left at (x, y); returns the x after it.
int DrawText(Canvas& canvas, int x, int y, const char* text, Rgb c, int scale = 1);

// One picture per resource number; DrawPictures.cpp holds the table.
Canvas DrawSavePresetButton();  // 106: the save button of the dialogs that keep presets
// The editor's pictures (ids of vst/EditorPictures.h); false for an id that is not one of them.
bool DrawEditorPicture(int id, Canvas& out);

}  // namespace qvpic
