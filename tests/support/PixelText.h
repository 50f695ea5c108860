// The tests' own reading of our pixel font (platform/pixelfont): which pixels a text sets, worked
// out from the glyphs' rows here, not by the code that draws, so that a drawn text can be held
// against it. Pixels as (x, y).
#pragma once
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/pixelfont/PixelGlyphs.h"

namespace qvtest {

using PixelSet = std::set<std::pair<int, int>>;

// Columns of a glyph: the length of its first row.
inline int GlyphColumns(char c) {
  const char* rows = qvfont::GlyphRows(c);
  return int(std::strchr(rows, '/') - rows);
}

// Pixels a text takes across: its glyphs one blank column apart.
inline int TextColumns(const std::string& text) {
  int w = 0;
  for (char c : text) w += GlyphColumns(c) + 1;
  return w > 0 ? w - 1 : 0;
}

// The set pixels of one glyph with its top left at (x, y), every row of it (those below the
// baseline too).
inline void AddGlyphPixels(PixelSet& set, char c, int x, int y) {
  int row = 0, col = 0;
  for (const char* r = qvfont::GlyphRows(c); *r; ++r) {
    if (*r == '/') {
      ++row;
      col = 0;
      continue;
    }
    if (*r == '1') set.insert({x + col, y + row});
    ++col;
  }
}

// A text as the pictures and the editor draw it: each glyph one blank column after the last.
inline PixelSet TextPixels(const std::string& text, int x, int y) {
  PixelSet set;
  for (char c : text) {
    AddGlyphPixels(set, c, x, y);
    x += GlyphColumns(c) + 1;
  }
  return set;
}

// A text as the RTAS host's text routines draw it: cells of six pixels, each glyph centred in the
// five before its cell's blank column.
inline PixelSet CellTextPixels(const std::string& text, int x, int y) {
  PixelSet set;
  for (char c : text) {
    AddGlyphPixels(set, c, x + (5 - GlyphColumns(c)) / 2, y);
    x += 6;
  }
  return set;
}

}  // namespace qvtest
