// Pictures drawn by our own build: an RGB canvas with a few drawing primitives, written as a
// 24-bit BMP for the resource compiler. Built and run on the build machine only (with its own
// compiler, also in a cross build); nothing here is part of a deliverable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixelfont/PixelGlyphs.h"

namespace qvpic {

// Little-endian words appended to a byte vector: the headers of the BMP and icon files.
struct LittleEndianBytes {
  std::vector<uint8_t>& out;
  void U16(uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
};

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
  // The part of width x height from (left, top).
  Canvas Crop(int left, int top, int width, int height) const;

  // The file bytes of a 24-bit bottom-up BMP (rows padded to 4 bytes).
  std::vector<uint8_t> ToBmp() const;
  bool WriteBmp(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Our own proportional pixel font (platform/pixelfont): glyphs 7 pixels high down to the
// baseline (descenders 2 more), 1 to 5 wide, one column apart.
constexpr int kGlyphHeight = qvfont::kGlyphHeight;
// Rows a text's glyphs take: down to the baseline, or to the descenders' ends when it has any.
int TextHeight(const char* text);
// Width in pixels of a text at a scale (each font pixel a scale x scale block).
int TextWidth(const char* text, int scale = 1);
// Draws the text with its top left at (x, y); returns the x after it.
int DrawText(Canvas& canvas, int x, int y, const char* text, Rgb c, int scale = 1);

// One picture per resource number; DrawPictures.cpp holds the table.
Canvas DrawSavePresetButton();  // 106: the save button of the dialogs that keep presets
// The editor's pictures (ids of vst/EditorPictures.h); false for an id that is not one of them.
bool DrawEditorPicture(int id, Canvas& out);

// ---- the RTAS window's own pictures, in the editor's style (resources/rtas) ----
// A slider handle of the editor (157..159) in a state: 0 normal, 1 highlighted (lit), 2 disabled.
Canvas DrawHandleInState(int id, int state);
// A command button or stepper of the editor (two states stacked) as one state: 0 released, 1
// pressed, 2 disabled (released, faded into the section behind it).
Canvas DrawButtonInState(int id, int state);
// An option menu face of the editor (194..197) showing the text the face of parameter `param`'s
// menu shows for `item` (params/MenuFaceTexts.h); `stepped`: up/down buttons step the menu.
Canvas DrawMenuItem(int faceId, int32_t param, int32_t item, bool stepped);
// The arpeggiator's step lamp with room for a text: 0 off, 1 on, 2 disabled.
Canvas DrawTextLamp(int width, int height, int state);

// ---- icons ----
// Pixels of this colour are transparent in an icon.
constexpr Rgb kIconTransparent{255, 0, 255};
// The bytes of an icon file with one 32-bit image (and its mask) per canvas.
std::vector<uint8_t> IconFile(const std::vector<Canvas>& images);
bool WriteIconFile(const std::vector<Canvas>& images, const std::string& path);
// Icons by resource number, drawn at each size; DrawPictures.cpp holds the table.
Canvas DrawProgramIcon(int size);  // 128: the standalone program

}  // namespace qvpic
