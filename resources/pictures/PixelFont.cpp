// The pictures' texts in our pixel font (platform/pixelfont), at a scale.
#include "Canvas.h"

namespace qvpic {

int TextWidth(const char* text, int scale) {
  int w = 0;
  for (const char* p = text; *p; ++p) w += (qvfont::GlyphWidth(qvfont::GlyphRows(*p)) + 1) * scale;
  return w > 0 ? w - scale : 0;
}

int DrawText(Canvas& canvas, int x, int y, const char* text, Rgb c, int scale) {
  for (const char* p = text; *p; ++p) {
    const char* rows = qvfont::GlyphRows(*p);
    const int w = qvfont::GlyphWidth(rows);
    for (int r = 0; r < kGlyphHeight; ++r)
      for (int col = 0; col < w; ++col)
        if (qvfont::GlyphPixel(rows, col, r))
          canvas.FillRect(x + col * scale, y + r * scale, x + col * scale + scale - 1, y + r * scale + scale - 1, c);
    x += (w + 1) * scale;
  }
  return x;
}

}  // namespace qvpic
