// Our pixel font (platform/pixelfont) as the host's text routines draw it (DigiExt): each glyph
// on the baseline, g, j, p, q and y reaching two rows below it (within the font's descent), every
// other glyph ending on it; and the glyph table itself well formed.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "digiext/DigiExtApi.h"
#include "support/PixelText.h"

namespace {

const std::set<char> kDescenders{'g', 'j', 'p', 'q', 'y'};

// Every glyph: rows of '0' and '1' of one width (1..5), 7 rows, 9 for the descenders alone.
TEST(PixelFont, GlyphsAreSevenRowsDescendersNine) {
  for (int c = 32; c < 128; ++c) {
    const char* rows = qvfont::GlyphRows(char(c));
    int count = 1, width = -1, run = 0;
    for (const char* r = rows;; ++r) {
      if (*r == '/' || *r == 0) {
        if (width < 0) width = run;
        EXPECT_EQ(run, width) << char(c);
        run = 0;
        if (*r == 0) break;
        ++count;
        continue;
      }
      EXPECT_TRUE(*r == '0' || *r == '1') << char(c);
      ++run;
    }
    EXPECT_GE(width, 1) << char(c);
    EXPECT_LE(width, qvfont::kMaxGlyphWidth) << char(c);
    EXPECT_EQ(count, kDescenders.count(char(c)) ? 9 : 7) << char(c);
  }
}

class PixelText : public ::testing::Test {
 protected:
  void SetUp() override {
    const DxRect bounds{0, 0, 16, 80};
    ASSERT_EQ(DxNewGWorld(&world_, 32, &bounds), 0);
    saved_ = DxGetGWorld();
    DxSetGWorld(world_);
    const DxRGB white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    DxRGBForeColor(&white);
    DxPaintRect(&bounds);
    DxRGBForeColor(&black);
    DxTextFont(3);
    DxTextSize(10);
    DxTextFace(0);
  }
  void TearDown() override {
    DxSetGWorld(saved_);
    DxDisposeGWorld(world_);
  }
  qvtest::PixelSet Black() {
    int32_t w = 0, h = 0;
    const uint32_t* px = DxGetPixels(world_, &w, &h);
    qvtest::PixelSet set;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu) == 0) set.insert({x, y});
    return set;
  }
  DxPort* world_ = nullptr;
  DxPort* saved_ = nullptr;
};

TEST_F(PixelText, DescendersReachTwoRowsBelowTheBaseline) {
  constexpr int kBaseline = 9;
  const std::string text = "Typing jq a";
  DxMoveTo(2, kBaseline);
  DxDrawText(text.data(), 0, int16_t(text.size()));
  const qvtest::PixelSet black = Black();
  // The glyphs' tops six rows above the baseline, each in its cell of six pixels.
  EXPECT_EQ(black, qvtest::CellTextPixels(text, 2, kBaseline - 6));
  DxFontInfo info{};
  DxGetFontInfo(&info);
  ASSERT_EQ(info.descent, 2);
  // Below the baseline: only the descenders, down to the descent and no further.
  for (size_t k = 0; k < text.size(); ++k) {
    int lowest = -1;
    for (const auto& p : black)
      if (p.first >= 2 + 6 * int(k) && p.first < 8 + 6 * int(k) && p.second > lowest) lowest = p.second;
    if (text[k] == ' ') continue;
    EXPECT_EQ(lowest, kDescenders.count(text[k]) ? kBaseline + info.descent : kBaseline) << text[k];
  }
}

}  // namespace
