// The editor's control table: the rows the rest of the editor relies on (counts, kinds, parents,
// tags, group order, the telling rows), every control inside its section's area of the context
// menu, nothing overlapping, and the pictures the rows name.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PageNames.h"
#include "params/ParameterClipboard.h"
#include "params/ParameterTable.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

using namespace qv;

namespace {

// The table comes back as a bare pointer that carries no length, so loops over it must stop at
// kControlTableRowCount themselves.
const ControlTableRow* Rows() { return GetControlTable(); }

// Group areas and step displays are rows without a control of their own. Counting them would
// inflate the controls per parameter, and an area would count as overlapping the buttons it
// encloses.
bool CreatesControl(const ControlTableRow& r) { return r.kind != kControlGroupArea && r.kind != kControlStepDisplay; }

std::string NameOf(int32_t tag) { return GetParameterName(tag); }
// The length check must come first: with a tail longer than the name, the unsigned s.size() - n
// would wrap and compare would throw. For "Echo: Pan" and ": Pan" the comparison starts at 9 - 5 =
// 4.
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

TEST(ControlTable, RowsPerKindAndPerParent) {
  std::map<int32_t, int32_t> kinds, parents;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    // A missing key starts at zero, so the maps hold just the values that occur. Comparing whole
    // maps then also catches a kind or parent that is not listed below.
    ++kinds[Rows()[i].kind];
    ++parents[Rows()[i].parent];
  }
  const std::map<int32_t, int32_t> expectedKinds = {{0, 154}, {1, 62}, {2, 58}, {3, 68}, {4, 432},
                                                    {5, 140}, {6, 101}, {7, 192}, {9, 2}};
  // Both lists add up to the same 1209 rows, so adding or removing a row means changing one number
  // in each.
  const std::map<int32_t, int32_t> expectedParents = {{-2, 11}, {-1, 4},   {0, 9},   {1, 173}, {2, 173}, {3, 173},
                                                      {4, 134}, {5, 134}, {6, 94}, {7, 140}, {8, 164}};
  EXPECT_EQ(kinds, expectedKinds);
  EXPECT_EQ(parents, expectedParents);
}

TEST(ControlTable, TellingRowsAsTheEditorExpectsThem) {
  // The fields are tag, kind, parent, left, top, right, bottom, picture. The first row is thus a
  // knob 106 - 68 = 38 wide and 355 - 317 = 38 high.
  const ControlTableRow expected[] = {
      {1, 0, -1, 68, 317, 106, 355, 155},   {2, 0, -1, 68, 371, 106, 409, 156},
      {3, 0, -1, 68, 426, 106, 464, 155},   {4, 0, -1, 68, 481, 106, 519, 155},
      {5, 1, -2, 583, 12, 636, 47, 0},      {5, 7, -2, 588, 16, 631, 27, 216},
      {5, 7, -2, 588, 30, 631, 41, 222},    {8, 2, -2, 317, 30, 380, 41, 160},
      {9, 2, -2, 382, 30, 445, 41, 165},    {10, 2, -2, 447, 30, 510, 41, 166},
      {1034, 0, 0, 276, 124, 314, 162, 155}, {1035, 0, 0, 211, 211, 249, 249, 155},
      {1036, 0, 0, 204, 310, 242, 348, 155}, {1037, 0, 0, 219, 416, 257, 454, 155},
      {1038, 0, 0, 373, 148, 411, 186, 155}, {1039, 0, 0, 308, 235, 346, 273, 155},
      {1040, 0, 0, 301, 334, 339, 372, 155}, {1041, 0, 0, 316, 440, 354, 478, 155},
      {1042, 5, -2, 416, 16, 479, 27, 234}, {1043, 5, -2, 351, 16, 414, 27, 236},
      {1044, 5, -2, 481, 16, 544, 27, 235}, {1045, 5, 0, 472, 155, 900, 172, 132},
      {1046, 9, -2, 30, 10, 250, 45, 0},    {1047, 9, -2, 680, 15, 742, 40, 0},
  };
  for (const ControlTableRow& e : expected) {
    // One tag can have several rows, as tag 5 has an area and two buttons here, so an expected row
    // may match any of those found. Further rows of the same tag go unnoticed by this check.
    std::vector<ControlTableRow> found;
    for (int32_t i = 0; i < kControlTableRowCount; ++i)
      if (Rows()[i].tag == e.tag) found.push_back(Rows()[i]);
    bool match = false;
    for (const ControlTableRow& r : found)
      match |= r.kind == e.kind && r.parent == e.parent && r.left == e.left && r.top == e.top &&
               r.right == e.right && r.bottom == e.bottom && r.picture == e.picture;
    EXPECT_TRUE(match) << "tag " << e.tag << " kind " << e.kind;
  }
  // The Polyphony rows in this order: area, "Polyphonic", "Monophonic".
  int32_t at = 0;
  while (Rows()[at].tag != 5) ++at;
  // The matching above ignores order, so the sequence is checked separately from the first row of
  // tag 5 onwards.
  EXPECT_EQ(Rows()[at].kind, 1);
  EXPECT_EQ(Rows()[at + 1].picture, 216);
  EXPECT_EQ(Rows()[at + 2].picture, 222);
}

// Group buttons: consecutive rows of one tag, one per item in item order; an area row before
// all but "Echo: Ping Pong" and the four "Modulation Type".
TEST(ControlTable, GroupsHaveOneButtonPerItemAndTheirAreas) {
  std::set<int32_t> groupTags, withArea;
  int32_t i = 0;
  // The walk moves one row at a time until it meets a group button, then takes the whole run of
  // that tag in one go.
  while (i < kControlTableRowCount) {
    const ControlTableRow& r = Rows()[i];
    if (r.kind == kControlGroupArea) {
      withArea.insert(r.tag);
      // This has to stop the test, because the next lines read row i + 1.
      ASSERT_LT(i + 1, kControlTableRowCount);
      EXPECT_EQ(Rows()[i + 1].kind, kControlGroupButton) << "area of " << r.tag << " before its buttons";
      EXPECT_EQ(Rows()[i + 1].tag, r.tag);
    }
    if (r.kind != kControlGroupButton) {
      ++i;
      continue;
    }
    int32_t n = 0;
    // The run ends at another tag, another kind or the end of the table. The index i stays on the
    // first button meanwhile, which is why i - 1 below is the area row for each button of the run.
    while (i + n < kControlTableRowCount && Rows()[i + n].kind == kControlGroupButton && Rows()[i + n].tag == r.tag) {
      if (withArea.count(r.tag)) {
        // The area holds the buttons.
        const ControlTableRow* area = &Rows()[i - 1];
        const ControlTableRow& b = Rows()[i + n];
        EXPECT_TRUE(b.left >= area->left && b.right <= area->right && b.top >= area->top && b.bottom <= area->bottom)
            << r.tag;
      }
      ++n;
    }
    // A tag that turns up in a second run is already in the set, so the insert fails and shows
    // that the buttons were not consecutive.
    EXPECT_TRUE(groupTags.insert(r.tag).second) << "group of " << r.tag << " split";
    EXPECT_EQ(n, GetParameterItemCount(r.tag)) << NameOf(r.tag);
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 4);
    // The first button always satisfies the inner loop, so n is at least 1 and the walk moves on.
    i += n;
  }
  // The difference of 67 - 62 = 5 groups is the one ping pong and the four modulation type groups.
  EXPECT_EQ(groupTags.size(), 67u);
  EXPECT_EQ(withArea.size(), 62u);
  for (int32_t tag : groupTags) {
    const std::string name = NameOf(tag);
    const bool noArea = name == "Echo: Ping Pong" || EndsWith(name, ": Modulation Type");
    // The comparison works both ways: a group missing its area fails, and so does an exempt group
    // that has one.
    EXPECT_EQ(withArea.count(tag) == 0, noArea) << name;
  }
}

TEST(ControlTable, SteppedMenusHaveTheirTwoSteppersAndCommandsAreSteppers) {
  std::map<int32_t, std::vector<int32_t>> steppers;
  std::set<int32_t> menus;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    // Pictures are gathered in table order, so the comparison below also requires the up stepper
    // to come before the down stepper.
    if (r.kind == kControlUpDown) steppers[r.tag].push_back(r.picture);
    if (r.kind == kControlSteppedMenu) menus.insert(r.tag);
  }
  for (int32_t tag : menus) {
    const std::vector<int32_t> pictures = {kPictureStepUp, kPictureStepDown};
    EXPECT_EQ(steppers[tag], pictures) << NameOf(tag);
    EXPECT_GT(GetParameterItemCount(tag), 1) << NameOf(tag);
  }
  const std::map<int32_t, int32_t> commands = {{1042, 234}, {1043, 236}, {1044, 235}, {1045, 132}};
  for (const auto& c : commands) {
    ASSERT_EQ(steppers[c.first].size(), 1u);
    EXPECT_EQ(steppers[c.first][0], c.second);
  }
  // This shows that no other tag has steppers. Two for each of 68 menus and one for each of the
  // four commands make the 140 rows of kind 5 counted in the first test.
  EXPECT_EQ(steppers.size(), menus.size() + 4);
}

// Which parameters the window shows: all but the listed ones, each with at most four controls
// and five rows.
TEST(ControlTable, EveryParameterHasItsControlsButTheListedOnes) {
  // The two counts differ by the area rows: a group of four buttons with its area has five rows
  // but four controls.
  std::map<int32_t, int32_t> rows, controls;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    ++rows[Rows()[i].tag];
    if (CreatesControl(Rows()[i])) ++controls[Rows()[i].tag];
  }
  for (const auto& r : rows) EXPECT_LE(r.second, 5) << r.first;
  for (const auto& c : controls) EXPECT_LE(c.second, 4) << c.first;
  auto withoutControl = [](int32_t tag) {
    const std::string n = NameOf(tag);
    if (tag == 0 || tag == 7 || (tag >= 11 && tag <= 15) || tag == 40 || (tag >= 803 && tag <= 930) ||
        (tag >= 1031 && tag <= 1033))
      return true;
    if (EndsWith(n, "EQ: Band 0 Gain") || EndsWith(n, "EQ: Band 21 Gain")) return true;
    // The name may go on after the band number, so this searches inside it. "Band 0" cannot match
    // "Band 10", because a space must stand before the 0.
    if (n.find("Level Scaling: Band 0") != std::string::npos || n.find("Level Scaling: Band 21") != std::string::npos)
      return true;
    // Searching backwards from position 0 can only match at the start of the name, so the four
    // endings exempt filter parameters alone.
    if (n.rfind("Filter ", 0) == 0 &&
        (EndsWith(n, ": Envelope: Mod Src") || EndsWith(n, ": Resonance Vel Sens") || EndsWith(n, ": Gain Vel Sens") ||
         EndsWith(n, ": Pan Key Sens")))
      return true;
    return false;
  };
  int32_t without = 0;
  for (int32_t tag = 0; tag < 1048; ++tag) {
    if (withoutControl(tag)) {
      ++without;
      // A tag with no row reads as zero here. The step lamps also carry tag 0, but they are in a
      // table of their own and do not count.
      EXPECT_EQ(controls[tag], 0) << NameOf(tag);
    } else {
      EXPECT_GE(controls[tag], 1) << tag << " " << NameOf(tag);
    }
  }
  // The tag numbers listed above account for 2 + 5 + 1 + 128 + 3 = 139 parameters, so the name
  // rules must supply the other 26.
  EXPECT_EQ(without, 165);
}

// Knob pictures by family: the centred one for tunings, pans, gains and sensitivities.
TEST(ControlTable, KnobsOfCentredValuesUseTheCentredStrip) {
  // These are matched against the end of the name, and the colon matters: ": Gain" takes a name
  // ending in that but not one ending in "Band 3 Gain".
  const char* centred[] = {"Coarse Tune", "Fine Tune", "Master Tune", ": Pan", "Pan Vel Sens", ": Gain",
                           "Cutoff Vel Sens", "Frequency Vel Sens", "Phase Velocity Sensitivity",
                           "EQ: Saturation Level", "Frequency Spacing", "Initial Frequency"};
  int32_t counts[2] = {0, 0};
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    if (r.kind != kControlKnob) continue;
    bool c = false;
    for (const char* tail : centred) c |= EndsWith(NameOf(r.tag), tail);
    EXPECT_EQ(r.picture, c ? kPictureKnobCentred : kPictureKnob) << NameOf(r.tag);
    EXPECT_EQ(r.right - r.left, 38);
    EXPECT_EQ(r.bottom - r.top, 38);
    ++counts[c ? 1 : 0];
  }
  // Together the two families make the 154 rows of kind 0, so a new knob changes one of these
  // counts and the first test's.
  EXPECT_EQ(counts[1], 35);
  EXPECT_EQ(counts[0], 119);
}

// Sliders: horizontal tracks of 79 x 12, vertical ones as wide as their handle.
TEST(ControlTable, SlidersFitTheirHandles) {
  std::map<int32_t, int32_t> byHandle;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    if (r.kind != kControlSlider) continue;
    ++byHandle[r.picture];
    const PictureRecipe* h = FindPictureRecipe(r.picture);
    ASSERT_NE(h, nullptr);
    if (r.picture == kPictureHandleFlat) {
      EXPECT_EQ(r.right - r.left, 79);
      EXPECT_EQ(r.bottom - r.top, 12);
      EXPECT_EQ(h->height, 12);
    } else {
      EXPECT_EQ(r.right - r.left, h->width) << NameOf(r.tag);
      // A track no taller than its handle would leave the handle no room to travel, hence strictly
      // greater.
      EXPECT_GT(r.bottom - r.top, h->height) << NameOf(r.tag);
    }
  }
  // The three handles add up to 64 + 204 + 164 = 432 sliders, the count of kind 4 in the first
  // test.
  const std::map<int32_t, int32_t> expected = {{157, 64}, {158, 204}, {159, 164}};
  EXPECT_EQ(byHandle, expected);
}

// The buttons' and menus' rectangles are their pictures' (two states stacked where they have two).
TEST(ControlTable, ControlsAreTheSizeOfTheirPictures) {
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    // Zero stands for no picture and must not reach the lookup. Just areas and invisible controls
    // may have it.
    if (r.picture == 0) {
      EXPECT_TRUE(r.kind == kControlGroupArea || r.kind == kControlInvisible) << i;
      continue;
    }
    const PictureRecipe* p = FindPictureRecipe(r.picture);
    ASSERT_NE(p, nullptr) << "picture " << r.picture;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    switch (r.kind) {
      case kControlOnOff:
      case kControlGroupButton:
      case kControlUpDown:
        EXPECT_EQ(w, p->width) << NameOf(r.tag);
        // The rectangle shows one state, so the picture is twice as high. The first Polyphony
        // button, 43 x 11, needs a picture of 43 x 22.
        EXPECT_EQ(2 * h, p->height) << NameOf(r.tag);
        break;
      case kControlMenu:
      case kControlSteppedMenu:
        EXPECT_EQ(w, p->width) << NameOf(r.tag);
        EXPECT_EQ(h, p->height) << NameOf(r.tag);
        break;
      // Knobs and sliders have their sizes checked in the two tests above.
      default:
        break;
    }
  }
}

// Each control lies inside the area of its section on its page, and a click on its middle finds
// that section; rows of one view never overlap.
TEST(ControlTable, ControlsLieInTheirSectionsAndNeverOverlap) {
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    const uint16_t group = GetParameterGroup(r.tag);
    if (r.parent < 0 || group == kNoGroup) continue;
    // Page numbers start at 1 while parents start at 0. The group number packs tab and section
    // together, so division gives the tab and the remainder the section.
    const int32_t page = r.parent + 1, tab = group / kSectionsPerTab, section = group % kSectionsPerTab;
    const int32_t l = r.left - kPageOriginX, t = r.top - kPageOriginY;
    // Table rectangles exclude their right and bottom edges, while the areas include theirs. A
    // knob from 276 to 314 covers 38 pixels, the last being 313 before the origin is taken off.
    const int32_t rr = r.right - kPageOriginX - 1, b = r.bottom - kPageOriginY - 1;  // last pixels
    bool hasArea = false, inside = false;
    for (int32_t k = 0; k < kSectionHitAreaCount; ++k) {
      const SectionHitArea* a = GetSectionHitArea(k);
      if (a->page != page || a->tab != tab || a->section != section) continue;
      hasArea = true;
      // A section may have several areas, and one of them must hold the whole rectangle. Being
      // covered by two areas jointly is not enough.
      inside |= l >= a->left && t >= a->top && rr <= a->right && b <= a->bottom;
    }
    if (!hasArea) continue;  // connections and the filter structure have no area of their own
    EXPECT_TRUE(inside) << NameOf(r.tag) << " row " << i;
    // Tab and section numbers are never negative, so a lookup that leaves these values untouched
    // fails the comparisons below.
    int32_t ft = -9, fs = -9;
    FindTabSectionAt(page, (l + rr) / 2, (t + b) / 2, ft, fs);
    EXPECT_EQ(ft, tab) << NameOf(r.tag);
    EXPECT_EQ(fs, section) << NameOf(r.tag);
  }
  for (int32_t i = 0; i < kControlTableRowCount; ++i)
    for (int32_t j = i + 1; j < kControlTableRowCount; ++j) {
      const ControlTableRow& a = Rows()[i];
      const ControlTableRow& c = Rows()[j];
      // Coordinates are compared within one parent only, since different pages can use the same
      // place.
      if (a.parent != c.parent || !CreatesControl(a) || !CreatesControl(c)) continue;
      // The comparisons are strict because right and bottom are exclusive: a control ending at 100
      // and another starting at 100 touch without overlapping.
      const bool overlap = a.left < c.right && c.left < a.right && a.top < c.bottom && c.top < a.bottom;
      EXPECT_FALSE(overlap) << "rows " << i << " and " << j;
    }
}

// Each row's parameter is the one the page names beside its control (its caption, its column's
// number, its face, its place among numbered controls): tests/vst/PageNames.h. The windows hold
// their own controls to the same (tests/vst/gui/EditorBindingTest.cpp, tests/rtas/WindowBindingTest.cpp).
TEST(ControlTable, EveryRowIsTheParameterThePageNames) {
  // The messages are joined into one text, so a single failure lists each misnamed control at
  // once.
  const std::vector<std::string> failures = qvtest::ControlsThePageMisnames(qvtest::TableControls());
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << all;
}

TEST(ControlTable, ControlsStayInsideTheirView) {
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = Rows()[i];
    // These defaults are the whole window, for rows that sit neither in the tab view nor on a
    // page.
    int32_t l = 0, t = 0, w = 760, h = 584;
    if (r.parent == kParentTabView) l = kTabViewLeft, t = kTabViewTop, w = 735, h = 529;
    else if (r.parent >= 0) l = kPageOriginX, t = kPageOriginY, w = 609, h = 529;
    if (r.tag == 1045) continue;  // runs past its page, which cuts it
    EXPECT_GE(r.left, l) << i;
    EXPECT_GE(r.top, t) << i;
    // A right edge equal to the limit is allowed, because it lies one past the last pixel.
    EXPECT_LE(r.right, l + w) << i;
    EXPECT_LE(r.bottom, t + h) << i;
  }
}

TEST(ControlTable, StepLampsUnderTheArpeggiator) {
  // Lamps are 24 apart and 23 wide, leaving one pixel between them. The step from the eighth to
  // the ninth is 33, which leaves 10 pixels between the two halves.
  const int32_t lefts[16] = {172, 196, 220, 244, 268, 292, 316, 340, 373, 397, 421, 445, 469, 493, 517, 541};
  const ControlTableRow* lamps = GetStepDisplayTable();
  for (int32_t i = 0; i < kStepDisplayCount; ++i) {
    EXPECT_EQ(lamps[i].tag, 0);
    EXPECT_EQ(lamps[i].kind, kControlStepDisplay);
    EXPECT_EQ(lamps[i].parent, 8);
    EXPECT_EQ(lamps[i].left, lefts[i]);
    EXPECT_EQ(lamps[i].right, lefts[i] + 23);
    EXPECT_EQ(lamps[i].top, 305);
    EXPECT_EQ(lamps[i].bottom, 317);
    EXPECT_EQ(lamps[i].picture, 237);
  }
}

// The picture catalogue: ids of the library's range, each once, and the sizes the window needs.
TEST(ControlTable, PictureCatalogue) {
  int32_t count = 0;
  const PictureRecipe* recipes = GetPictureRecipes(count);
  std::set<int32_t> ids;
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_GE(recipes[i].id, 131);
    EXPECT_LE(recipes[i].id, 241);
    EXPECT_TRUE(ids.insert(recipes[i].id).second) << recipes[i].id;
    // Comparing addresses checks that the lookup returns the catalogue's own entry rather than
    // another one with the same id.
    EXPECT_EQ(FindPictureRecipe(recipes[i].id), &recipes[i]);
  }
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    if (Rows()[i].picture == 0) continue;
    EXPECT_TRUE(ids.count(Rows()[i].picture)) << Rows()[i].picture;
  }
  for (int32_t i = 0; i < kPageCount; ++i) {
    EXPECT_TRUE(ids.count(kPagePictures[i]));
    EXPECT_TRUE(ids.count(kTabPictures[i]));
  }
  // Ids in the range need not all exist. This one has no recipe, and the lookup must answer with
  // null rather than a neighbouring entry.
  EXPECT_EQ(FindPictureRecipe(151), nullptr);
}

}  // namespace
