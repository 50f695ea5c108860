// The layout of the editor's controls. Each page is laid out in its own coordinates (609 x 529)
// inside the hit areas of its sections; rows are stored in frame coordinates.
#include "vst/ControlTable.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "params/ParameterTable.h"
#include "vst/EditorPictures.h"

namespace qv {
namespace {

constexpr int32_t kSliderLength = 79;  // horizontal slider tracks
constexpr int32_t kRowHeight = 11;      // buttons and switches
constexpr int32_t kMenuHeight = 14;
constexpr int32_t kStepperWidth = 10;

// Width of a picture from its recipe, or 0 for an unknown id, which leaves the row without width.
// Switches, menus, vertical sliders and group buttons are sized with it, so a wider picture widens
// their hit area.
int32_t PictureWidth(int32_t id) {
  const PictureRecipe* p = FindPictureRecipe(id);
  return p ? p->width : 0;
}

// The parameter with this code (reading order; the pattern's numbers filled with a and b), or -1.
int32_t Tag(const char* pattern, int a = 0, int b = 0) {
  // Room for seven characters and the terminator; the codes used below come to four, such as o1vl.
  // A pattern without number fields ignores a and b.
  char code[8];
  std::snprintf(code, sizeof code, pattern, a, b);
  const ParameterCode c = MakeParameterCode(code);
  // A linear search in which the first match wins. Its cost is paid once, since the lookups happen
  // while the tables are built.
  for (int32_t i = 0; i < kParamListCount; ++i)
    if (GetParameterCode(i) == c) return i;
  return -1;
}

// Small numbers as texts for captions.
const char* Number(int n) {
  // Captions keep the pointer they are given, so the digits need static storage; a local buffer
  // would be gone before the caption table is read.
  static char texts[33][12];  // room for any int: the compiler need not prove the range
  static bool made = false;
  // A plain flag is enough here: the calls come from the layout functions, which run once, inside
  // the construction of the static Tables object.
  if (!made) {
    for (int i = 0; i <= 32; ++i) std::snprintf(texts[i], sizeof texts[i], "%d", i);
    made = true;
  }
  // Numbers outside the prepared range are clamped: -3 gives the text 0 and 40 gives 32.
  return texts[n < 0 ? 0 : (n > 32 ? 32 : n)];
}

// Collects rows, captions and boxes in fixed arrays, in the order of the calls. Parent and Shift
// set a state that stays in force for what follows, so a layout function first names its parent
// and puts a shift back to zero when done. The small helpers (Knob, Switch, Menu, Group and so on)
// turn a position and a picture into one or more calls of Row and Caption.
class Layout {
 public:
  ControlTableRow rows[kControlTableRowCount];
  int32_t count = 0;
  // One place is kept for the end entry, so at most 1023 captions are taken.
  EditorCaption captions[1024];
  int32_t captionCount = 0;
  // Seven boxes and the end entry.
  EditorBox boxes[8];
  int32_t boxCount = 0;

  // Where following rows live, and the shift applied to the coordinates given.
  void Parent(int32_t parent) {
    // Rows are given relative to their parent, and the origin chosen here turns them into frame
    // coordinates. The frame itself starts at zero, the tab view at its own corner, and the pages
    // share one origin. The shift is left as it was.
    parent_ = parent;
    if (parent == kParentFrame) originX_ = originY_ = 0;
    else if (parent == kParentTabView) originX_ = kTabViewLeft, originY_ = kTabViewTop;
    else originX_ = kPageOriginX, originY_ = kPageOriginY;
  }
  // Moves every following row and caption (repeated units).
  void Shift(int32_t dx, int32_t dy) {
    // Replaces the earlier shift instead of adding to it: Shift(0, 115) twice still moves by 115.
    dx_ = dx;
    dy_ = dy;
  }

  void Row(int32_t tag, int32_t kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t picture) {
    // Rows beyond the capacity are dropped without a sign, so a new control needs
    // kControlTableRowCount raised along with it.
    if (count >= int32_t(sizeof rows / sizeof rows[0])) return;
    // A knob given at (20, 316) on a page with shift (300, 0) is stored at (kPageOriginX + 320,
    // kPageOriginY + 316).
    const int32_t x = originX_ + dx_, y = originY_ + dy_;
    rows[count++] = ControlTableRow{tag, kind, parent_, l + x, t + y, r + x, b + y, picture};
  }
  void Caption(int32_t x, int32_t y, const char* text, int32_t size = 1) {
    // Unlike Row, this adds the shift but not the origin: a caption stays in the coordinates of
    // its parent. The last array place is left free for the end entry that Tables writes.
    if (captionCount >= int32_t(sizeof captions / sizeof captions[0]) - 1) return;
    captions[captionCount++] = EditorCaption{parent_, x + dx_, y + dy_, text, size};
  }
  void Title(int32_t x, int32_t y, const char* text) { Caption(x, y, text, 2); }
  // Boxes take neither the origin nor the shift, so a box in a repeated unit would need its final
  // page coordinates from the caller.
  void Box(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (boxCount < int32_t(sizeof boxes / sizeof boxes[0]) - 1) boxes[boxCount++] = EditorBox{parent_, l, t, r, b};
  }

  void Knob(int32_t tag, int32_t x, int32_t y, int32_t picture = kPictureKnob, const char* caption = nullptr) {
    Row(tag, kControlKnob, x, y, x + kKnobSize, y + kKnobSize, picture);
    // The caption's x is the middle of the knob, not its left edge, and it goes 2 pixels below
    // with size 0.
    if (caption) Caption(x + kKnobSize / 2, y + kKnobSize + 2, caption, 0);
  }
  void HSlider(int32_t tag, int32_t x, int32_t y) {
    Row(tag, kControlSlider, x, y, x + kSliderLength, y + 12, kPictureHandleFlat);
  }
  // A caption column of `captionWidth` before the track.
  void LabelledHSlider(int32_t tag, int32_t x, int32_t y, const char* caption, int32_t captionWidth = 37) {
    // The text sits 2 pixels lower than the top of the 12-pixel track. With the default column of
    // 37, a slider at x 407 gets its track at 444.
    Caption(x, y + 2, caption);
    HSlider(tag, x + captionWidth, y);
  }
  // A column of captioned horizontal sliders, `step` apart.
  struct Captioned {
    // A pattern for Tag, so it may hold a %d that SliderColumn fills with its n.
    const char* code;
    const char* caption;
  };
  void SliderColumn(std::initializer_list<Captioned> sliders, int32_t x, int32_t y, int32_t step, int n = 0) {
    // Top to bottom in list order: y 26 and step 14 put three sliders at 26, 40 and 54.
    for (const Captioned& c : sliders) {
      LabelledHSlider(Tag(c.code, n), x, y, c.caption);
      y += step;
    }
  }
  void VSlider(int32_t tag, int32_t x, int32_t y, int32_t height, int32_t picture) {
    Row(tag, kControlSlider, x, y, x + PictureWidth(picture), y + height, picture);
  }
  void Switch(int32_t tag, int32_t x, int32_t y, int32_t picture) {
    Row(tag, kControlOnOff, x, y, x + PictureWidth(picture), y + kRowHeight, picture);
  }
  void Menu(int32_t tag, int32_t x, int32_t y, int32_t picture) {
    Row(tag, kControlMenu, x, y, x + PictureWidth(picture), y + kMenuHeight, picture);
  }
  // A menu and its two steppers: +1 above, -1 below, right of the menu.
  void SteppedMenu(int32_t tag, int32_t x, int32_t y, int32_t picture) {
    // Three rows share one tag. The steppers start one pixel right of the menu and split its 14
    // pixels in halves: for y 32 the upper covers 32 to 39 and the lower 39 to 46. The picture is
    // what tells the two directions apart in the table.
    const int32_t r = x + PictureWidth(picture);
    Row(tag, kControlSteppedMenu, x, y, r, y + kMenuHeight, picture);
    Row(tag, kControlUpDown, r + 1, y, r + 1 + kStepperWidth, y + kMenuHeight / 2, kPictureStepUp);
    Row(tag, kControlUpDown, r + 1, y + kMenuHeight / 2, r + 1 + kStepperWidth, y + kMenuHeight, kPictureStepDown);
  }
  // One button per picture, in item order, down (or across) from (x, y); with its area row first.
  void Group(int32_t tag, int32_t x, int32_t y, const int32_t* pictures, int32_t n, bool across, bool area = true) {
    // The widest picture sets the step across, so that buttons of different widths stay evenly
    // spaced.
    int32_t w = 0;
    for (int32_t i = 0; i < n; ++i) w = PictureWidth(pictures[i]) > w ? PictureWidth(pictures[i]) : w;
    const int32_t step = across ? w + 2 : kRowHeight;
    // The area row precedes its buttons in the table; callers that pass false for area get the
    // buttons alone.
    if (area) {
      // The last button has no gap behind it, hence the - 2: three pictures of width 30 have step
      // 32 and end at x + 94. The area is then one pixel larger on each side.
      const int32_t r = across ? x + n * step - 2 : x + w;
      const int32_t b = across ? y + kRowHeight : y + n * kRowHeight;
      Row(tag, kControlGroupArea, x - 1, y - 1, r + 1, b + 1, 0);
    }
    for (int32_t i = 0; i < n; ++i) {
      // Buttons keep their own picture's width even where the step comes from a wider neighbour.
      const int32_t bx = across ? x + i * step : x, by = across ? y : y + i * kRowHeight;
      Row(tag, kControlGroupButton, bx, by, bx + PictureWidth(pictures[i]), by + kRowHeight, pictures[i]);
    }
  }

 private:
  int32_t parent_ = kParentFrame;
  int32_t originX_ = 0, originY_ = 0;
  int32_t dx_ = 0, dy_ = 0;
};

// The order of the pictures is the order of the parameter's items, because Group places them by
// index; reordering an array would swap what the buttons mean.
const int32_t kSlopes[] = {kPictureLinExp, kPictureExp, kPictureLin};
const int32_t kBeatTimes[] = {kPictureTimes1, kPictureTimes1Half, kPictureThird};
const int32_t kModTypes[] = {kPicturePm, kPictureFm};

// The ten stages of an envelope, in the order they are shown, with their captions.
struct EnvelopeStage {
  // Last letter of the parameter code: a, for Attack, ends o1va in an oscillator's volume envelope
  // and m1ea in a modulator's.
  char letter;
  const char* caption;
};
// The layout loops run over exactly ten entries, and the modulator page puts the first five in its
// left column and the other five in its right.
const EnvelopeStage kEnvelopeStages[10] = {{'i', "Init"},  {'a', "Attack"}, {'z', "Peak"}, {'c', "Decay"},
                                           {'s', "Sustain"}, {'r', "Release"}, {'f', "Final"}, {'k', "Key"},
                                           {'v', "Velocity"}, {'h', "Len Vel"}};

// ---- the frame, the tab view and the Easy page ----

void LayOutFrame(Layout& L) {
  // Tags on the frame are written as numbers rather than looked up by code. The rows are in plain
  // frame coordinates, as the origin and the shift are zero here.
  L.Parent(kParentFrame);
  const int32_t voices[] = {kPicturePolyphonic, kPictureMonophonic};
  // Placed by hand instead of with Group: the area reaches further beyond its two buttons, which
  // are 14 pixels apart instead of 11.
  L.Row(5, kControlGroupArea, 583, 12, 636, 47, 0);
  L.Row(5, kControlGroupButton, 588, 16, 631, 27, voices[0]);
  L.Row(5, kControlGroupButton, 588, 30, 631, 41, voices[1]);
  L.Row(8, kControlOnOff, 317, 30, 380, 41, kPictureUnison);
  L.Row(9, kControlOnOff, 382, 30, 445, 41, kPictureLegato);
  L.Row(10, kControlOnOff, 447, 30, 510, 41, kPictureAudioInput);
  L.Row(1042, kControlUpDown, 416, 16, 479, 27, kPicturePresetInfo);
  L.Row(1043, kControlUpDown, 351, 16, 414, 27, kPictureTuning);
  L.Row(1044, kControlUpDown, 481, 16, 544, 27, kPictureMidiLinks);
  L.Row(1046, kControlInvisible, 30, 10, 250, 45, 0);
  L.Row(1047, kControlInvisible, 680, 15, 742, 40, 0);
  L.Caption(588, 3, "Voices");

  L.Parent(kParentTabView);
  // The position is meant in frame coordinates; taking the tab view's corner off cancels the
  // origin that Row adds, so the knob lands at (68, 317).
  L.Knob(1, 68 - kTabViewLeft, 317 - kTabViewTop, kPictureKnob);
  L.Knob(2, 68 - kTabViewLeft, 371 - kTabViewTop, kPictureKnobCentred);
  L.Knob(3, 68 - kTabViewLeft, 426 - kTabViewTop, kPictureKnob);
  L.Knob(4, 68 - kTabViewLeft, 481 - kTabViewTop, kPictureKnob);
  L.Caption(62, 302, "Volume", 0);
  L.Caption(62, 356, "Tune", 0);
  L.Caption(62, 411, "Spread", 0);
  L.Caption(62, 466, "Porta", 0);

  // Page 0 holds the Easy controls. Pages 1 to 3 are the oscillators, 4 and 5 the modulators, 6
  // the filters, 7 the effects and 8 the arpeggiator.
  L.Parent(0);
  // Frame positions of two columns with four knobs each, for the tags 1034 to 1041 in this order.
  // The page origin is taken off below because Row adds it again.
  const int32_t easy[8][2] = {{276, 124}, {211, 211}, {204, 310}, {219, 416},
                              {373, 148}, {308, 235}, {301, 334}, {316, 440}};
  for (int32_t i = 0; i < 8; ++i)
    L.Knob(1034 + i, easy[i][0] - kPageOriginX, easy[i][1] - kPageOriginY, kPictureKnob);
  L.Row(1045, kControlUpDown, 472 - kPageOriginX, 155 - kPageOriginY, 900 - kPageOriginX, 172 - kPageOriginY,
        kPictureEasyButton);
  L.Title(20, 16, "Easy Parameters");
  L.Box(10, 40, 316, 470);
}

// ---- an oscillator page ----

void LayOutOscillator(Layout& L, int n) {
  // The oscillator's number is also its page number, 1 to 3.
  L.Parent(n);
  // General (12, 293, 389, 372).
  L.Title(16, 295, "General");
  // For n = 2 the pattern becomes o2bp; the other codes on this page carry the oscillator's number
  // in the same place.
  L.Switch(Tag("o%dbp", n), 340, 295, kPictureBypass);
  L.Knob(Tag("o%dvl", n), 20, 316, kPictureKnob, "Volume");
  L.Knob(Tag("o%dav", n), 66, 316, kPictureKnob, "Avg Filter");
  L.Knob(Tag("o%dfn", n), 112, 316, kPictureKnobCentred, "Fine");
  L.Knob(Tag("o%dct", n), 158, 316, kPictureKnobCentred, "Coarse");
  L.Knob(Tag("o%dpv", n), 204, 316, kPictureKnobCentred, "Phase Vel");
  const int32_t sync[] = {kPictureSyncNote, kPictureSyncOsc1, kPictureSyncFixed};
  L.Caption(256, 308, "Sync");
  L.Group(Tag("o%dsn", n), 256, 318, sync, 3, false);
  // The oscillator's volume once more, at the end of its chain.
  L.Knob(Tag("o%dvl", n), 340, 316, kPictureKnob, "Output");

  // Waveform (12, 9, 387, 282): eight columns of 42 after a caption column.
  L.Title(16, 11, "Waveform");
  const char* rowCaptions[6] = {"Harm", "Type", "Volume", "Phase", "Tone", "Oper"};
  // Runs parallel to rowCaptions, one height per text. The controls' own heights are written out
  // in the column loop, so moving a row means changing both.
  const int32_t rowY[6] = {34, 50, 98, 160, 202, 243};
  for (int r = 0; r < 6; ++r) L.Caption(14, rowY[r], rowCaptions[r]);
  const int32_t ops[] = {kPictureAdd, kPictureSubtract, kPictureMultiply};
  for (int w = 1; w <= 8; ++w) {
    // Column 1 starts at 46 and column 8 at 340.
    const int32_t x0 = 46 + 42 * (w - 1);
    L.Caption(x0 + 21, 22, Number(w), 0);
    // The second number is the column: o1h3 belongs to the third column of oscillator 1.
    L.SteppedMenu(Tag("o%dh%d", n, w), x0 + 3, 32, kPictureMenuTiny);
    L.SteppedMenu(Tag("o%dt%d", n, w), x0 + 3, 48, kPictureMenuTiny);
    L.VSlider(Tag("o%dv%d", n, w), x0 + 10, 64, 80, kPictureHandleWide);
    L.Knob(Tag("o%dp%d", n, w), x0 + 2, 148, kPictureKnob);
    L.Knob(Tag("o%dn%d", n, w), x0 + 2, 190, kPictureKnob);
    L.Group(Tag("o%do%d", n, w), x0 + 1, 233, ops, 3, false);
  }

  // Volume envelope (403, 13, 600, 182) and frequency envelope (403, 195, 600, 372).
  for (int e = 0; e < 2; ++e) {
    // Both envelopes share this code; the kind becomes the third character of the parameter code,
    // and top moves the block from 13 down to 195.
    const char kind = e == 0 ? 'v' : 'f';
    const int32_t top = e == 0 ? 13 : 195;
    char pattern[8];
    L.Title(407, top + 2, e == 0 ? "Volume Envelope" : "Frequency Envelope");
    for (int s = 0; s < 10; ++s) {
      // The pattern is made in two passes. The doubled percent leaves a %d behind, so kind v and
      // letter a give o%dva here, and Tag then fills in the oscillator to give o1va.
      std::snprintf(pattern, sizeof pattern, "o%%d%c%c", kind, kEnvelopeStages[s].letter);
      L.LabelledHSlider(Tag(pattern, n), 407, top + 15 + 15 * s, kEnvelopeStages[s].caption);
    }
    std::snprintf(pattern, sizeof pattern, "o%%d%cm", kind);
    L.Caption(532, top + 15, "Mod Src");
    L.Menu(Tag(pattern, n), 532, top + 25, kPictureMenuMedium);
    int32_t y = top + 46;
    // The frequency envelope has two more buttons here. They take 22 pixels plus a gap of 6, so
    // the slope group moves from top + 46 to top + 74.
    if (e == 1) {
      L.Group(Tag("o%dfo", n), 532, y, kModTypes, 2, false);
      y += 28;
    }
    std::snprintf(pattern, sizeof pattern, "o%%d%cy", kind);
    L.Group(Tag(pattern, n), 532, y, kSlopes, 3, false);
    std::snprintf(pattern, sizeof pattern, "o%%d%cb", kind);
    // The three slope buttons above are 33 pixels high, which leaves a gap of 7.
    L.Switch(Tag(pattern, n), 532, y + 40, kPictureSync);
  }

  // EQ (12, 388, 600, 517): twenty bands.
  L.Title(16, 390, "EQ");
  L.Switch(Tag("o%deb", n), 16, 404, kPictureBypass);
  L.Caption(16, 420, "Clip");
  L.Menu(Tag("o%dec", n), 16, 430, kPictureMenuWide);
  L.Knob(Tag("o%des", n), 28, 452, kPictureKnobCentred, "Saturation");
  L.Caption(100, 390, "Bands");
  // Bands count from 1 with two digits, so oscillator 1 has the codes o101 to o120. Their left
  // edges run from 100 to 480.
  for (int b = 1; b <= 20; ++b) {
    const int32_t x = 100 + 20 * (b - 1);
    L.VSlider(Tag("o%d%02d", n, b), x, 404, 90, kPictureHandleNarrow);
    L.Caption(x + 6, 498, Number(b), 0);
  }
}

// ---- a modulator (left or right half of a modulator page) ----

void LayOutModulator(Layout& L, int n) {
  // Modulators 1 and 2 share page 4, and 3 and 4 share page 5.
  L.Parent(n <= 2 ? 4 : 5);
  // Even numbers go to the right half, 300 pixels on. The coordinates below are those of the left
  // half.
  L.Shift(n % 2 == 0 ? 300 : 0, 0);
  // General (7, 7, 301, 273).
  static const char* const kTitles[5] = {"", "Mod 1", "Mod 2", "Mod 3", "Mod 4"};
  // The titles are indexed by the modulator's number, which starts at 1, so entry 0 is a filler.
  L.Title(12, 9, kTitles[n]);
  L.Caption(12, 22, "Wave");
  L.SteppedMenu(Tag("m%dwt", n), 12, 31, kPictureMenuWide);
  L.Caption(100, 22, "Freq Mult");
  L.SteppedMenu(Tag("m%dhn", n), 100, 31, kPictureMenuSmall);
  L.Caption(190, 22, "DC Mode");
  L.Menu(Tag("m%ddm", n), 190, 31, kPictureMenuWide);
  const int32_t modes[] = {kPictureModeNote, kPictureModeFixed, kPictureModeBeat, kPictureModeLfo};
  const int32_t voices[] = {kPicturePolyphonic, kPictureMonophonic};
  L.Caption(12, 50, "Mode");
  L.Group(Tag("m%dlm", n), 12, 60, modes, 4, false);
  L.Caption(60, 50, "Voices");
  L.Group(Tag("m%dpm", n), 60, 60, voices, 2, false);
  L.Caption(110, 50, "Mod");
  // The last argument leaves out the area row, so this group adds just its two buttons.
  L.Group(Tag("m%dmt", n), 110, 60, kModTypes, 2, false, false);
  L.Caption(160, 50, "Beat");
  L.Menu(Tag("m%dfm", n), 160, 60, kPictureMenuSmall);
  L.Caption(212, 50, "Beat x");
  L.Group(Tag("m%df3", n), 212, 60, kBeatTimes, 3, false);
  L.Caption(160, 76, "FM Src");
  L.Menu(Tag("m%dfs", n), 160, 85, kPictureMenuMedium);
  L.Knob(Tag("m%dvl", n), 12, 118, kPictureKnob, "Volume");
  L.Knob(Tag("m%dct", n), 62, 118, kPictureKnobCentred, "Coarse");
  L.Knob(Tag("m%dft", n), 112, 118, kPictureKnobCentred, "Fine");
  L.Knob(Tag("m%dph", n), 162, 118, kPictureKnob, "Phase");
  L.Knob(Tag("m%dtn", n), 212, 118, kPictureKnob, "Tone");
  L.Knob(Tag("m%ddc", n), 12, 180, kPictureKnob, "DC Offset");
  L.Knob(Tag("m%dfl", n), 62, 180, kPictureKnob, "FM Amount");

  // Key scaling (16, 274, 298, 376).
  L.Title(20, 277, "Key Scaling");
  L.Switch(Tag("m%dbp", n), 250, 277, kPictureBypass);
  // The codes follow the pattern of the oscillator bands, m101 to m120 for modulator 1, but the
  // sliders are 13 pixels apart to fit half a page.
  for (int b = 1; b <= 20; ++b) L.VSlider(Tag("m%d%02d", n, b), 22 + 13 * (b - 1), 292, 80, kPictureHandleNarrow);

  // Envelope (16, 396, 301, 521): two columns of five stages.
  L.Title(20, 398, "Envelope");
  L.Switch(Tag("m%dep", n), 250, 398, kPictureBypass);
  for (int s = 0; s < 10; ++s) {
    char pattern[8];
    std::snprintf(pattern, sizeof pattern, "m%%de%c", kEnvelopeStages[s].letter);
    // Stage 7 goes to the right column, third row: x 142 and y 412 + 15 * 2 = 442.
    L.LabelledHSlider(Tag(pattern, n), s < 5 ? 20 : 142, 412 + 15 * (s % 5), kEnvelopeStages[s].caption);
  }
  L.Group(Tag("m%dey", n), 20, 494, kSlopes, 3, true);
  L.Switch(Tag("m%deb", n), 160, 494, kPictureSync);
  // Parent does not clear the shift; without this the 300 pixels would carry over to a following
  // section that sets no shift of its own.
  L.Shift(0, 0);
}

// ---- the filter page ----

void LayOutFilter(Layout& L, int n) {
  // The three filters stand side by side on one page, at 0, 200 and 400 pixels.
  L.Parent(6);
  L.Shift(200 * (n - 1), 0);
  static const char* const kTitles[4] = {"", "Filter 1", "Filter 2", "Filter 3"};
  // General (7, 7, 200, 210).
  L.Title(12, 9, kTitles[n]);
  L.Switch(Tag("f%dbp", n), 154, 9, kPictureBypass);
  L.Caption(12, 24, "Type");
  L.Menu(Tag("f%dft", n), 12, 33, kPictureMenuWide);
  L.Caption(100, 24, "Distortion");
  L.Menu(Tag("f%ddt", n), 100, 33, kPictureMenuWide);
  L.Knob(Tag("f%dcf", n), 12, 56, kPictureKnob, "Cutoff");
  L.Knob(Tag("f%dre", n), 58, 56, kPictureKnob, "Resonance");
  L.Knob(Tag("f%dmn", n), 104, 56, kPictureKnob, "Env Amt");
  L.Knob(Tag("f%dks", n), 150, 56, kPictureKnob, "Key Sync");
  L.Knob(Tag("f%dgn", n), 12, 112, kPictureKnobCentred, "Gain");
  L.Knob(Tag("f%dcv", n), 58, 112, kPictureKnobCentred, "Vel Sens");
  L.Knob(Tag("f%dpa", n), 104, 112, kPictureKnobCentred, "Pan");
  L.Knob(Tag("f%dpv", n), 150, 112, kPictureKnobCentred, "Pan Vel");
  // Envelope (7, 220, 200, 370).
  L.Title(12, 222, "Envelope");
  for (int s = 0; s < 10; ++s) {
    char pattern[8];
    // The first f is the filter, the second its envelope: f1fa is the attack of filter 1.
    std::snprintf(pattern, sizeof pattern, "f%%df%c", kEnvelopeStages[s].letter);
    L.LabelledHSlider(Tag(pattern, n), 11, 234 + 13 * s, kEnvelopeStages[s].caption);
  }
  L.Group(Tag("f%dfy", n), 134, 240, kSlopes, 3, false);
  L.Switch(Tag("f%dfb", n), 134, 282, kPictureSync);
  // Modulation sources (7, 380, 200, 460).
  L.Title(12, 382, "Mod Sources");
  L.Caption(12, 394, "Cutoff");
  L.Menu(Tag("f%dcm", n), 12, 403, kPictureMenuWide);
  L.Caption(100, 394, "Resonance");
  L.Menu(Tag("f%drm", n), 100, 403, kPictureMenuWide);
  L.Caption(12, 421, "Gain");
  L.Menu(Tag("f%dgm", n), 12, 430, kPictureMenuWide);
  L.Caption(100, 421, "Pan");
  L.Menu(Tag("f%dpm", n), 100, 430, kPictureMenuWide);
  L.Shift(0, 0);
}

void LayOutFilterPage(Layout& L) {
  for (int n = 1; n <= 3; ++n) LayOutFilter(L, n);
  // The structure group belongs to no single filter, so it is laid out once here, with the shift
  // back at zero after the loop.
  L.Parent(6);
  L.Box(7, 464, 200, 500);
  L.Title(12, 468, "Filter Structure");
  const int32_t structure[] = {kPictureSplit, kPictureParallel, kPictureSeries};
  // A code without a number: there is one such parameter for the three filters together.
  L.Group(Tag("vfst"), 12, 482, structure, 3, true);
}

// ---- controller LFOs and effects ----

void LayOutEffectsPage(Layout& L) {
  L.Parent(7);
  // Vibrato (480, 10, 600, 172).
  L.Title(484, 12, "Vibrato");
  L.Switch(Tag("vbbp"), 556, 12, kPictureBypass);
  // These codes contain no %d, so the default n of 0 has no effect on them.
  L.SliderColumn({{"vbam", "Amount"}, {"vbrt", "Rate"}, {"vbdl", "Delay"}}, 483, 26, 14);
  L.Caption(483, 72, "Wave");
  L.SteppedMenu(Tag("vbwt"), 520, 70, kPictureMenuSmall);
  L.Switch(Tag("vbsm"), 483, 90, kPictureSync);
  L.Menu(Tag("vbbm"), 530, 90, kPictureMenuSmall);
  L.Caption(483, 120, "Beat x");
  L.Group(Tag("vbb3"), 520, 110, kBeatTimes, 3, false);

  // EQ (6, 6, 366, 330): eight band columns of 44.
  L.Title(10, 8, "EQ");
  L.Switch(Tag("eqbp"), 320, 8, kPictureBypass);
  L.Caption(10, 25, "Structure");
  L.SteppedMenu(Tag("eqfs"), 70, 22, kPictureMenuWide);
  // Band 1 starts at 10 and band 8 at 318. The band number is the third character of the code
  // here, as in eq3f for the frequency of band 3.
  for (int k = 1; k <= 8; ++k) {
    const int32_t x0 = 10 + 44 * (k - 1);
    L.Caption(x0 + 22, 42, Number(k), 0);
    L.Switch(Tag("eq%db", k), x0 + 2, 52, kPictureBypass);
    L.Menu(Tag("eq%dt", k), x0 + 4, 68, kPictureMenuSmall);
    L.Menu(Tag("eq%dd", k), x0 + 4, 86, kPictureMenuSmall);
    L.Knob(Tag("eq%df", k), x0 + 3, 106, kPictureKnob, "Freq");
    L.Knob(Tag("eq%dr", k), x0 + 3, 160, kPictureKnob, "Res");
    L.VSlider(Tag("eq%dg", k), x0 + 11, 214, 100, kPictureHandleWide);
  }

  // Echo (374, 7, 472, 172).
  L.Title(378, 9, "Echo");
  L.Switch(Tag("ecbp"), 428, 9, kPictureBypass);
  L.Caption(378, 27, "Delay");
  L.Menu(Tag("ecdl"), 420, 24, kPictureMenuMedium);
  L.Caption(378, 45, "Right");
  L.Menu(Tag("ecd2"), 420, 42, kPictureMenuMedium);
  L.Caption(380, 60, "Feedback");
  L.HSlider(Tag("ecfb"), 380, 69);
  L.Caption(380, 84, "LP Cutoff");
  L.HSlider(Tag("eclp"), 380, 93);
  L.Caption(380, 108, "Amount");
  L.HSlider(Tag("ecam"), 380, 117);
  L.Caption(380, 131, "Ping Pong");
  const int32_t pingPong[] = {kPictureOff, kPictureOn};
  // Off stands first, so it is item 0. The buttons lie across and have no area row.
  L.Group(Tag("ecpp"), 378, 141, pingPong, 2, true, false);

  // Tremolo (374, 181, 600, 295); its L-R frequency ratio belongs to the chorus section.
  L.Title(378, 183, "Tremolo");
  L.Switch(Tag("trbp"), 556, 183, kPictureBypass);
  L.SliderColumn({{"tram", "Amount"}, {"trrt", "Rate"}, {"trph", "Phase"}}, 378, 197, 14);
  L.Caption(500, 199, "Wave");
  L.SteppedMenu(Tag("trwt"), 530, 197, kPictureMenuSmall);
  L.Switch(Tag("trsm"), 500, 216, kPictureSync);
  L.Menu(Tag("trbm"), 546, 216, kPictureMenuSmall);
  L.Caption(378, 252, "Beat x");
  L.Group(Tag("trb3"), 415, 250, kBeatTimes, 3, true);

  // Chorus (6, 340, 183, 521).
  L.Title(10, 342, "Chorus");
  L.Switch(Tag("chbp"), 140, 342, kPictureBypass);
  // Nine sliders from y 356 to 468. The last one is the tremolo's ratio, shown here with the
  // chorus.
  L.SliderColumn({{"chma", "Depth"}, {"chmr", "Rate"}, {"chdl", "Delay L"}, {"chdr", "Delay R"}, {"cham", "Wet"},
                  {"chfb", "Feedbk"}, {"chph", "Phase"}, {"chtd", "Ratio"}, {"trtd", "Trem Rt"}},
                 10, 356, 14);
  L.Switch(Tag("chsm"), 132, 360, kPictureSync);
  L.Menu(Tag("chbm"), 132, 378, kPictureMenuSmall);
  L.Group(Tag("chb3"), 132, 398, kBeatTimes, 3, false);

  // Reverb (194, 340, 371, 521).
  L.Title(198, 342, "Reverb");
  L.Switch(Tag("rvbp"), 327, 342, kPictureBypass);
  L.Caption(198, 358, "Room");
  L.Menu(Tag("rvrt"), 240, 356, kPictureMenuWide);
  L.SliderColumn({{"rvds", "Distance"}, {"rvpn", "Pan"}, {"rvwd", "Width"}, {"rvam", "Wet"}, {"rvtm", "Time"},
                  {"rvlp", "Hi Cut"}, {"rvhp", "Lo Cut"}, {"rvl2", "Hi Cut 2"}},
                 198, 376, 14);

  // Controller LFOs (385, 303, 600, 405) and (385, 418, 600, 521).
  for (int n = 1; n <= 2; ++n) {
    // Both LFOs use the coordinates of the first; the second is moved down by 115, so its title
    // goes from 305 to 420.
    L.Shift(0, n == 1 ? 0 : 115);
    L.Title(389, 305, n == 1 ? "Ctrl LFO 1" : "Ctrl LFO 2");
    L.Switch(Tag("l%dbp", n), 556, 305, kPictureBypass);
    // The final n fills the %d of the four codes, giving l2rt for the rate of the second LFO.
    L.SliderColumn({{"l%dsv", "Start"}, {"l%dev", "End"}, {"l%drt", "Rate"}, {"l%dcn", "Ctrl"}}, 389, 318, 14, n);
    L.SteppedMenu(Tag("l%dwt", n), 512, 318, kPictureMenuWide);
    L.Switch(Tag("l%dmd", n), 512, 337, kPictureSync);
    L.Menu(Tag("l%dbm", n), 512, 353, kPictureMenuSmall);
    L.Caption(389, 381, "Beat x");
    L.Group(Tag("l%db3", n), 426, 380, kBeatTimes, 3, true);
  }
  L.Shift(0, 0);
}

// ---- arpeggiator, patterns and vocoder ----

// Left edges of the step lamps in page coordinates: a wider gap after the eighth.
int32_t StepLeft(int i) { return 21 + 24 * i + (i >= 8 ? 9 : 0); }

void LayOutArpeggiatorPage(Layout& L) {
  L.Parent(8);
  // Patterns (4, 4, 601, 112) and (4, 124, 601, 232).
  for (int n = 1; n <= 2; ++n) {
    // The second pattern repeats the first one 120 pixels lower.
    L.Shift(0, n == 1 ? 0 : 120);
    L.Title(8, 6, n == 1 ? "Pattern 1" : "Pattern 2");
    L.Switch(Tag("p%dbp", n), 556, 6, kPictureBypass);
    L.Caption(8, 22, "Scale");
    L.Menu(Tag("p%dss", n), 8, 31, kPictureMenuMedium);
    L.Caption(8, 50, "Loop");
    L.SteppedMenu(Tag("p%dls", n), 8, 59, kPictureMenuTiny);
    L.SteppedMenu(Tag("p%dle", n), 60, 59, kPictureMenuTiny);
    L.Caption(8, 76, "Start");
    L.Caption(60, 76, "End");
    // Steps count from 1, so pattern 1 has the codes p101 to p132. Their sliders stand 14 pixels
    // apart, from x 126 to 560.
    for (int s = 1; s <= 32; ++s) {
      const int32_t x = 126 + 14 * (s - 1);
      L.VSlider(Tag("p%d%02d", n, s), x, 20, 80, kPictureHandleNarrow);
      // Numbers every fourth step, beginning with the first: 1, 5, 9 and so on up to 29.
      if (s % 4 == 1) L.Caption(x + 6, 101, Number(s), 0);
    }
  }
  L.Shift(0, 0);

  // Arpeggiator: the steps under the lamps (volumes, lengths, deltas) and the general section.
  L.Title(8, 241, "Arpeggiator");  // its descenders end above the step lamps
  for (int i = 0; i < 16; ++i) {
    // StepLeft keeps the controls in line with the lamps: step 7 is at 189 and step 8, after the
    // wider gap, at 222.
    const int32_t x = StepLeft(i);
    // These codes count from 00 to 15, unlike the pattern steps above, which begin at 01.
    L.VSlider(Tag("av%02d", i), x + 1, 267, 58, kPictureHandleWide);
  }
  // Lengths and deltas have loops of their own, so the table holds the sixteen volumes, then the
  // lengths, then the deltas, and not the three controls of one step together.
  for (int i = 0; i < 16; ++i) L.Menu(Tag("al%02d", i), StepLeft(i), 338, kPictureMenuTiny);
  for (int i = 0; i < 16; ++i) L.Menu(Tag("ad%02d", i), StepLeft(i), 364, kPictureMenuTiny);
  L.Title(454, 282, "Arp");
  L.Switch(Tag("arpb"), 556, 282, kPictureBypass);
  L.Caption(454, 299, "Octaves");
  L.SteppedMenu(Tag("arpr"), 500, 296, kPictureMenuSmall);
  L.Caption(454, 316, "Steps");
  L.SteppedMenu(Tag("arpl"), 500, 313, kPictureMenuSmall);
  L.Caption(454, 333, "Repeat");
  L.SteppedMenu(Tag("arpi"), 500, 330, kPictureMenuSmall);
  L.Caption(454, 350, "Beats");
  L.Menu(Tag("arpn"), 500, 347, kPictureMenuSmall);
  L.Caption(454, 367, "Mode");
  L.Menu(Tag("arpm"), 500, 364, kPictureMenuSmall);
  L.Knob(Tag("arpd"), 556, 318, kPictureKnob, "Length");

  // Vocoder (4, 396, 601, 524).
  L.Title(8, 398, "Vocoder");
  L.Switch(Tag("vocb"), 556, 398, kPictureBypass);
  L.Caption(8, 412, "Modulator");
  L.Menu(Tag("vocm"), 8, 421, kPictureMenuWide);
  L.Caption(8, 440, "Carrier");
  L.Menu(Tag("vocc"), 8, 449, kPictureMenuWide);
  L.Knob(Tag("voci"), 84, 414, kPictureKnobCentred, "Start");
  L.Knob(Tag("vocf"), 130, 414, kPictureKnobCentred, "Spacing");
  L.Knob(Tag("voca"), 84, 466, kPictureKnob, "Attack");
  L.Knob(Tag("vocd"), 130, 466, kPictureKnob, "Decay");
  // Sixteen bands, vo00 to vo15, at x 190 to 565.
  for (int b = 0; b < 16; ++b) L.VSlider(Tag("vo%02d", b), 190 + 25 * b, 414, 100, kPictureHandleWide);
}

// Holds the finished tables. The constructor runs the layout functions in page order, which fixes
// the order of the rows, and appends the end entries when no more captions or boxes can follow.
// The step lamps are kept apart from the control rows.
struct Tables {
  Layout layout;
  ControlTableRow steps[kStepDisplayCount];
  Tables() {
    Layout& L = layout;
    LayOutFrame(L);
    for (int n = 1; n <= 3; ++n) LayOutOscillator(L, n);
    for (int n = 1; n <= 4; ++n) LayOutModulator(L, n);
    LayOutFilterPage(L);
    LayOutEffectsPage(L);
    LayOutArpeggiatorPage(L);
    // A null text ends the captions. Caption's limit guarantees that this index is still inside
    // the array.
    L.captions[L.captionCount] = EditorCaption{0, 0, 0, nullptr, 0};
    // Boxes carry no text, so the parent marks their end; 0 could not, as it is the Easy page.
    L.boxes[L.boxCount] = EditorBox{kNoBox, 0, 0, 0, 0};
    for (int i = 0; i < kStepDisplayCount; ++i) {
      // Lamps do not pass through Row, so the page origin is added by hand. The heights 305 and
      // 317 go in as they are, and a width of 23 at a step of 24 leaves one pixel between
      // neighbours.
      const int32_t left = StepLeft(i) + kPageOriginX;
      steps[i] = ControlTableRow{0, kControlStepDisplay, 8, left, 305, left + 23, 317, kPictureLamp};
    }
  }
};

const Tables& GetTables() {
  // Built by the first call to any of the getters below, and constructed once even if threads meet
  // here. The pointers handed out stay valid until static objects are destroyed at exit.
  static const Tables tables;
  return tables;
}

}  // namespace

// Has no end entry; the caller goes by kControlTableRowCount.
const ControlTableRow* GetControlTable() { return GetTables().layout.rows; }
// Likewise without an end entry, kStepDisplayCount rows long.
const ControlTableRow* GetStepDisplayTable() { return GetTables().steps; }
// Read until the entry whose text is null.
const EditorCaption* GetEditorCaptions() { return GetTables().layout.captions; }
// Read until the entry whose parent is kNoBox.
const EditorBox* GetEditorBoxes() { return GetTables().layout.boxes; }

}  // namespace qv
