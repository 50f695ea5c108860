// The pictures' texts in our pixel font (platform/pixelfont), at a scale.
#include "Canvas.h"

namespace qvpic {

int TextWidth(const char* text, int scale) { return qvfont::TextWidth(text) * scale; }

// In unscaled font rows: one descender makes the whole text use the full glyph rows; empty text
// gets the plain height.
int TextHeight(const char* text) {
  for (const char* p = text; *p; ++p)
    if (qvfont::HasDescender(*p)) return qvfont::kGlyphRows;
  return qvfont::kGlyphHeight;
}

int DrawText(Canvas& canvas, int x, int y, const char* text, Rgb c, int scale) {
  for (const char* p = text; *p; ++p) {
    const char* rows = qvfont::GlyphRows(*p);
    const int w = qvfont::GlyphWidth(rows);
    // Each font pixel becomes a scale x scale block: at scale 2, column 3 fills x + 6 to x + 7.
    for (int r = 0; r < qvfont::kGlyphRows; ++r)
      for (int col = 0; col < w; ++col)
        if (qvfont::GlyphPixel(rows, col, r))
          canvas.FillRect(x + col * scale, y + r * scale, x + col * scale + scale - 1, y + r * scale + scale - 1, c);
    // The extra column is the gap between letters, so the returned x includes one after the last.
    x += (w + 1) * scale;
  }
  return x;
}

}  // namespace qvpic
