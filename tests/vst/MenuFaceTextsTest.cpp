// What the option menus' faces show (params/MenuFaceTexts.h), for every menu of the control
// table, which both windows are built from: within each menu every item reads differently, each
// text fits its face (and, for a menu with up/down buttons, the RTAS window's box) measured with
// the font's own glyphs, and each is the item's name, one of our short forms of it, or a cut of
// one that ends in the cut mark. Then the choice on menus made up here: limits at their edges,
// one level of shortening per menu, cuts that keep items apart. The windows' tests read the
// drawn faces back (tests/vst/gui/EditorMenuFacesTest.cpp, tests/rtas/WindowMenuFacesTest.cpp).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "params/MenuFaceTexts.h"
#include "params/ParameterTable.h"
#include "platform/pixelfont/PixelGlyphs.h"
#include "support/PixelText.h"
#include "vst/ControlTable.h"

using namespace qv;

namespace {

const std::string kMark(1, qvfont::kCutMark);

int Columns(const std::string& text) { return qvtest::TextColumns(text); }

// The faces as the pictures draw them: a frame of one pixel, the text from column 3 and one blank
// column inside the frame; the faces of 48 pixels and wider end in an arrow at columns
// width - 9 .. width - 5, with two blank columns before it.
int TextRoom(int faceWidth) { return (faceWidth >= 48 ? faceWidth - 11 : faceWidth - 3) - 3; }
// The RTAS window's box: a bevel of two pixels, then cells of six pixels.
int BoxCells(int faceWidth) { return (faceWidth - 4) / 6; }

bool Fits(const std::string& text, int faceWidth, bool stepped) {
  return Columns(text) <= TextRoom(faceWidth) && (!stepped || int(text.size()) <= BoxCells(faceWidth));
}

bool EndsWithMark(const std::string& s) { return !s.empty() && s.back() == qvfont::kCutMark; }

// Whether `shown` may stand for `name`: the name, one of its short forms, or the start of either
// with the cut mark after it.
bool StandsFor(const std::string& shown, const std::string& name) {
  std::vector<std::string> forms{name};
  if (const char* const* f = MenuShortForms(name))
    for (; *f; ++f) forms.push_back(*f);
  for (const std::string& form : forms) {
    if (shown == form) return true;
    if (EndsWithMark(shown) && form.compare(0, shown.size() - 1, shown, 0, shown.size() - 1) == 0) return true;
  }
  return false;
}

struct Menu {
  int32_t tag, width;
  bool stepped;
};

std::vector<Menu> TableMenus() {
  std::vector<Menu> menus;
  const ControlTableRow* rows = GetControlTable();
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = rows[i];
    if (r.kind == kControlMenu || r.kind == kControlSteppedMenu)
      menus.push_back(Menu{r.tag, r.right - r.left, r.kind == kControlSteppedMenu});
  }
  return menus;
}

TEST(MenuFaceTexts, EveryItemOfEveryMenuReadsApartFitsAndStandsForItsItem) {
  const std::vector<Menu> menus = TableMenus();
  ASSERT_EQ(menus.size(), 169u);
  int32_t items = 0, shortened = 0;
  for (const Menu& m : menus) {
    const int32_t n = GetParameterItemCount(m.tag);
    ASSERT_GT(n, 0) << GetParameterName(m.tag);
    std::map<std::string, int32_t> seen;
    for (int32_t k = 0; k < n; ++k) {
      const std::string name = MenuItemName(m.tag, k);
      const std::string shown = MenuFaceText(m.tag, k, m.width, m.stepped);
      const std::string where = std::string(GetParameterName(m.tag)) + " item " + std::to_string(k) + " \"" + shown + "\"";
      ++items;
      shortened += shown != name;
      EXPECT_FALSE(shown.empty()) << where;
      EXPECT_TRUE(Fits(shown, m.width, m.stepped)) << where << ": " << Columns(shown) << " of " << TextRoom(m.width);
      EXPECT_TRUE(StandsFor(shown, name)) << where << " for \"" << name << "\"";
      // Nothing here needs cutting: our short forms cover every name too long for its face.
      EXPECT_FALSE(EndsWithMark(shown)) << where;
      const auto earlier = seen.find(shown);
      EXPECT_TRUE(earlier == seen.end()) << where << " reads as item " << (earlier == seen.end() ? -1 : earlier->second);
      seen[shown] = k;
    }
  }
  // 1,550 items of the plain menus and 1,212 of the stepped ones; a third shortened.
  EXPECT_EQ(items, 2762);
  EXPECT_GT(shortened, 800);
}

TEST(MenuFaceTexts, TheNamedLookAlikesReadApart) {
  struct Pair {
    const char* code;
    int32_t a, b;
  } pairs[] = {
      {"f1dt", 2, 3},    // "Half Wave Rectifier" and "... + Limiter"
      {"o1vm", 1, 2},    // "Audio Input" and "Audio Input Envelope"
      {"m1fs", 1, 2},    // "Audio Input" and "Audio Input Envelope"
      {"eq1t", 13, 21},  // "Lowpass (24dB/Oct)" and "Analog Lowpass (24dB/Oct)"
      {"f1ft", 13, 21},
      {"m1wt", 2, 3},    // "Sawtooth" and "Rev Sawtooth"
  };
  for (const Pair& p : pairs) {
    const ParameterCode code = MakeParameterCode(p.code);
    int32_t tag = -1;
    for (int32_t i = 0; i < kStoreParamCount; ++i)
      if (GetParameterCode(i) == code) tag = i;
    ASSERT_GE(tag, 0) << p.code;
    for (const Menu& m : TableMenus()) {
      if (m.tag != tag) continue;
      EXPECT_NE(MenuFaceText(tag, p.a, m.width, m.stepped), MenuFaceText(tag, p.b, m.width, m.stepped)) << p.code;
    }
  }
}

// Limits at their edges, on every face width: a name as wide as the room shows whole, one column
// more is cut, with the mark, and what is left fits.
TEST(MenuFaceTexts, ANameAsWideAsTheRoomShowsWholeOneColumnMoreIsCut) {
  for (int32_t width : {24, 36, 48, 64}) {
    // "1" is 3 columns, "2" 4: grow a name of them to exactly the room, then one column past it.
    std::string name;
    while (Columns(name + "1") <= TextRoom(width)) name += "1";
    while (Columns(name) < TextRoom(width)) {
      const size_t ones = name.find('1');
      ASSERT_NE(ones, std::string::npos);
      name[ones] = '2';
    }
    ASSERT_EQ(Columns(name), TextRoom(width)) << width;
    EXPECT_EQ(MenuFaceText({name, "0"}, 0, width, false), name) << width;
    std::string wider = name;
    wider[wider.find('1') != std::string::npos ? wider.find('1') : 0] = '2';
    if (Columns(wider) == Columns(name)) wider += "1";
    ASSERT_EQ(Columns(wider), TextRoom(width) + 1) << width;
    const std::string cut = MenuFaceText({wider, "0"}, 0, width, false);
    EXPECT_TRUE(EndsWithMark(cut)) << width << " " << cut;
    EXPECT_TRUE(Fits(cut, width, false)) << width << " " << cut;
    EXPECT_EQ(wider.compare(0, cut.size() - 1, cut, 0, cut.size() - 1), 0) << width << " " << cut;
  }
}

// A stepped menu's text also fits the RTAS box's cells: as many characters as cells show whole,
// one more is cut.
TEST(MenuFaceTexts, ASteppedMenuKeepsToTheBoxCells) {
  for (int32_t width : {24, 36, 48, 64}) {
    const std::string full(size_t(BoxCells(width)), '1');
    ASSERT_TRUE(Columns(full) <= TextRoom(width));
    EXPECT_EQ(MenuFaceText({full}, 0, width, true), full) << width;
    const std::string longer = full + "1";
    const std::string cut = MenuFaceText({longer}, 0, width, true);
    EXPECT_TRUE(EndsWithMark(cut)) << width;
    EXPECT_EQ(int(cut.size()), BoxCells(width)) << width;
    // The same name on a plain menu of that face shows whole where its columns fit.
    if (Columns(longer) <= TextRoom(width)) {
      EXPECT_EQ(MenuFaceText({longer}, 0, width, false), longer) << width;
    }
  }
}

// One level of shortening for a whole menu: "LP6" beside "LP12", never "LP 6dB" beside "LP12".
TEST(MenuFaceTexts, AMenuShortensAllItsItemsToOneLevel) {
  const std::vector<std::string> names{"Lowpass (6dB/Oct)", "Lowpass (12dB/Oct)", "Sine"};
  EXPECT_EQ(MenuFaceText(names, 0, 64, false), "LP 6dB");
  EXPECT_EQ(MenuFaceText(names, 1, 64, false), "LP 12dB");
  // "Sine" fits, but the menu's level shortens it with the others.
  EXPECT_EQ(MenuFaceText(names, 2, 64, false), "Sin");
  EXPECT_EQ(MenuFaceText(names, 0, 36, false), "LP6");
  EXPECT_EQ(MenuFaceText(names, 1, 36, false), "LP12");
  EXPECT_EQ(MenuFaceText(names, 2, 36, false), "Sin");
  // Where every name fits, every item shows whole.
  EXPECT_EQ(MenuFaceText({"Lowpass (6dB/Oct)", "Sine"}, 0, 200, false), "Lowpass (6dB/Oct)");
  // Without a longer item beside it, "Sine" stays whole.
  EXPECT_EQ(MenuFaceText({"Sine", "Square"}, 0, 36, false), "Sine");
  // Outside the list: nothing.
  EXPECT_EQ(MenuFaceText(names, 3, 64, false), "");
  EXPECT_EQ(MenuFaceText(names, -1, 64, false), "");
}

// Names without short forms that do not fit are cut, and a cut never leaves a blank before the
// mark nor makes two items read alike: where their starts are the same, their ends show.
TEST(MenuFaceTexts, CutsKeepItemsApart) {
  const std::vector<std::string> names{"Abcdefghij 1", "Abcdefghij 2", "Abc defghij", "Short"};
  std::map<std::string, int> seen;
  for (int32_t width : {24, 36}) {
    seen.clear();
    for (int32_t k = 0; k < 4; ++k) {
      const std::string t = MenuFaceText(names, k, width, false);
      EXPECT_TRUE(Fits(t, width, false)) << width << " " << t;
      if (t != names[size_t(k)]) {
        EXPECT_NE(t.find(qvfont::kCutMark), std::string::npos) << width << " " << t;
      }
      EXPECT_EQ(t.find(" " + kMark), std::string::npos) << width << " " << t;
      EXPECT_TRUE(seen.emplace(t, k).second) << width << " " << t;
    }
  }
}

}  // namespace
