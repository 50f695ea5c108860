// What the editor's pages say each control is, read as a user reads them, held against the
// parameter a window binds to the control there.
//
// Both windows (the VST editor, which the standalone shows too, and the RTAS window) are laid out
// from the one control table (vst/ControlTable.cpp), whose rows name the parameter at each place.
// A test that looks a parameter's controls up in that table cannot see a row naming the wrong
// parameter (two knobs of a section swapped): the window draws that parameter just where the row
// says. What does not move with a row's parameter is what the page shows around the control, and
// that is the truth these checks hold each control's parameter (its display name in the
// parameter table, engine/params) against:
// - its caption: under a knob, before a control on its line, above or under a menu, slider or
//   group; the caption's text must name the parameter (CaptionNameTable, this file's own reading
//   of each caption: "Peak" is the "Attack Level", "Env Amt" the "Envelope: Amount");
// - the caption before a grid's row (the oscillators' "Phase" before their eight wave phases):
//   it names each control of the same kind and size along the row;
// - a number drawn over or under a column (waves, bands, steps): the control's wave, band or step;
// - the text of a switch's face (the parameter) and of a group button's face (the item it
//   selects);
// - the order of numbered controls: on a page, wave, band or step n stands left of n + 1, on one
//   line;
// - the unit whose area of the page it sits in ("Filter 2", "Mod 3": the context menu's areas,
//   engine/params), and an envelope's title ("Frequency Envelope"), for the modulation
//   connections that no section of their own places;
// - a stepper steps the menu it stands beside.
// Catches: Filter 2's "Resonance" knob bound to its "Key Sync" (the caption under it), Osc 1's
// fifth and sixth wave phase knobs swapped (the column numbers and the order), and every other
// exchange of two controls of a kind within a section but the Easy knobs', whether made in the
// table's rows or in a window's binding code. Which section a control sits in is held elsewhere
// (tests/vst/ControlTableTest.cpp, tests/rtas/WindowTest.cpp).
//
// The captions are the ones the picture program draws (qv::GetEditorCaptions); CaptionsNotShown
// reads each back from a window's pixels (support/PixelText.h), so the names come from what the
// window shows.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "params/ParameterClipboard.h"
#include "params/ParameterTable.h"
#include "platform/pixelfont/PixelGlyphs.h"
#include "support/PixelText.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

namespace qvtest {

// One control as a window shows it.
struct ShownControl {
  int32_t parent;                    // qv::kParentFrame, qv::kParentTabView or a page 0..8
  int32_t left, top, right, bottom;  // frame (window) coordinates, right and bottom exclusive
  int32_t kind;                      // qv::ControlKind
  int32_t face;                      // editor picture id of its face, 0 for none
  int32_t parameter;                 // the parameter it is bound to (or a command 1042..1047)
  int32_t item;                      // a group button's item, else -1
};

// A caption of a page picture in frame coordinates (its box: the text's pixels, edges excluded).
struct PageCaption {
  int32_t parent;
  int32_t left, top, right, bottom;
  std::string text;
  int32_t style;  // qv::EditorCaption's: 0 centred, 1 from its left, 2 a section title
};

// Views of one page, or both outside the pages (the frame and the tab view, which the RTAS
// window does not tell apart).
inline bool SameView(int32_t a, int32_t b) { return a == b || (a < 0 && b < 0); }

inline void ParentOrigin(int32_t parent, int32_t& x, int32_t& y) {
  x = y = 0;
  if (parent == qv::kParentTabView)
    x = qv::kTabViewLeft, y = qv::kTabViewTop;
  else if (parent >= 0)
    x = qv::kPageOriginX, y = qv::kPageOriginY;
}

inline std::vector<PageCaption> PageCaptions() {
  std::vector<PageCaption> captions;
  for (const qv::EditorCaption* e = qv::GetEditorCaptions(); e->text; ++e) {
    int32_t ox, oy;
    ParentOrigin(e->parent, ox, oy);
    const int32_t w = TextColumns(e->text);
    const int32_t left = ox + (e->style == 0 ? e->x - w / 2 : e->x);
    captions.push_back(
        PageCaption{e->parent, left, oy + e->y, left + w, oy + e->y + qvfont::kGlyphHeight, e->text, e->style});
  }
  return captions;
}

// The readers below take a window's pixels as pixel(x, y), 0xRRGGBB, for any point (outside the
// window a value that is no colour).

// Whether the text is drawn with its top left at (x, y), its glyphs as the tests' own reading of
// the font sets them (support/PixelText.h): every one of those pixels in one colour, and no other
// pixel of the text's box in that colour. cells: DigiExt's text (cells of six pixels), else the
// pictures' and the editor's (glyphs one column apart).
inline bool ShowsText(const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t x, int32_t y,
                      const std::string& text, bool cells = false) {
  const PixelSet set = cells ? CellTextPixels(text, x, y) : TextPixels(text, x, y);
  if (set.empty()) return false;
  const int32_t width = cells ? 6 * int32_t(text.size()) : TextColumns(text);
  const uint32_t ink = pixel(set.begin()->first, set.begin()->second);
  for (int32_t row = y; row < y + qvfont::kGlyphRows; ++row)
    for (int32_t col = x; col < x + width; ++col)
      if (set.count({col, row}) != (pixel(col, row) == ink ? 1u : 0u)) return false;
  return true;
}

// Whether the text is drawn anywhere with its top left inside the box (cells as for ShowsText).
inline bool BoxShowsText(const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, const std::string& text, bool cells = false) {
  const int32_t width = cells ? 6 * int32_t(text.size()) : TextColumns(text);
  for (int32_t y = top; y + qvfont::kGlyphHeight <= bottom; ++y)
    for (int32_t x = left; x + width <= right; ++x)
      if (ShowsText(pixel, x, y, text, cells)) return true;
  return false;
}

// The captions of the views a window shows with page `page` (the frame's, the tab view's and the
// page's own) that its pixels do not show at their places.
inline std::vector<std::string> CaptionsNotShown(int32_t page, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  std::vector<std::string> missing;
  for (const PageCaption& c : PageCaptions())
    if ((c.parent == page || c.parent < 0) && !ShowsText(pixel, c.left, c.top, c.text))
      missing.push_back("\"" + c.text + "\" at " + std::to_string(c.left) + "," + std::to_string(c.top));
  return missing;
}

// The way the arrow on an up/down button's face points, read from its pixels: the arrow is the
// colour that is neither the face's (the most frequent) nor its edge's (the top left corner's),
// and it is narrow at its point. +1 up, -1 down, 0 when there is no such arrow.
inline int32_t ArrowDirection(const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t left, int32_t top,
                              int32_t right, int32_t bottom) {
  std::map<uint32_t, int32_t> count;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) ++count[pixel(x, y)];
  const uint32_t edge = pixel(left, top);
  uint32_t face = edge;
  int32_t most = -1;
  for (const auto& c : count)
    if (c.first != edge && c.second > most) face = c.first, most = c.second;
  std::vector<int32_t> widths;
  for (int32_t y = top; y < bottom; ++y) {
    int32_t w = 0;
    for (int32_t x = left; x < right; ++x) w += pixel(x, y) != edge && pixel(x, y) != face;
    if (w > 0) widths.push_back(w);
  }
  if (widths.size() < 2 || widths.front() == widths.back()) return 0;
  return widths.front() < widths.back() ? 1 : -1;
}

// ---- names ----

// A parameter's display name without the blanks some names end with.
inline std::string DisplayName(int32_t parameter) {
  std::string n = qv::GetParameterName(parameter);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

// Whether `name` is `part` or ends with ": " + `part` (blanks after the colon allowed); '#' in
// `part` stands for any number.
inline bool NameEndsWith(const std::string& name, const std::string& part) {
  for (size_t start = 0; start <= name.size(); ++start) {
    const size_t before = name.find_last_not_of(' ', start == 0 ? std::string::npos : start - 1);
    if (start > 0 && (before == std::string::npos || name[before] != ':')) continue;
    size_t i = start, j = 0;
    while (i < name.size() && j < part.size()) {
      if (part[j] == '#') {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) break;
        while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
        ++j;
      } else if (name[i] == part[j]) {
        ++i;
        ++j;
      } else {
        break;
      }
    }
    if (i == name.size() && j == part.size()) return true;
  }
  return false;
}

// Where the number after "Wave ", "Band " or "Step " starts in a name, and its end; npos when
// the name numbers none.
inline size_t UnitNumberAt(const std::string& name, size_t* end = nullptr) {
  for (const char* word : {"Wave ", "Band ", "Step "}) {
    for (size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
      size_t e = at + std::strlen(word);
      if (e >= name.size() || !std::isdigit(static_cast<unsigned char>(name[e]))) continue;
      const size_t start = e;
      while (e < name.size() && std::isdigit(static_cast<unsigned char>(name[e]))) ++e;
      if (end) *end = e;
      return start;
    }
  }
  return std::string::npos;
}

// The wave, band or step a name numbers ("Osc 1: Wave 5: Phase" is wave 5), or -1.
inline int32_t UnitNumber(const std::string& name) {
  const size_t at = UnitNumberAt(name);
  return at == std::string::npos ? -1 : std::atoi(name.c_str() + at);
}

// The name with its wave, band or step number left out: the controls of one run share it.
inline std::string RunName(const std::string& name) {
  size_t end = 0;
  const size_t at = UnitNumberAt(name, &end);
  return at == std::string::npos ? std::string() : name.substr(0, at) + "#" + name.substr(end);
}

// What each caption of the pages names: the display names (or their ends after a colon) it may
// stand for. Written from the parameter table's names, not from the control table.
struct CaptionNames {
  const char* caption;
  std::vector<const char*> names;
};
inline const std::vector<CaptionNames>& CaptionNameTable() {
  static const std::vector<CaptionNames> table = {
      // the frame and the master knobs
      {"Voices", {"Polyphony", "Poly Mode"}},
      {"Volume", {"Master Volume", "Volume"}},
      {"Tune", {"Master Tune"}},
      {"Spread", {"Tune Spread"}},
      {"Porta", {"Portamento Time"}},
      // oscillators
      {"Avg Filter", {"Avg Filter Length"}},
      {"Fine", {"Fine Tune"}},
      {"Coarse", {"Coarse Tune"}},
      {"Phase Vel", {"Phase Velocity Sensitivity"}},
      {"Sync", {"Sync Mode"}},
      {"Output", {"Volume"}},
      {"Harm", {"Harmonic Number"}},
      {"Type", {"Wave Type", "Filter Type"}},
      {"Phase", {"Phase", "Tremolo: L-R Phase Diff", "Chorus: L-R Phase Diff"}},
      {"Tone", {"Tone"}},
      {"Oper", {"Operator"}},
      {"Init", {"Initial Level"}},
      {"Attack", {"Attack Time", "Env Attack Time"}},
      {"Peak", {"Attack Level"}},
      {"Decay", {"Decay Time", "Env Decay Time"}},
      {"Sustain", {"Sustain Level"}},
      {"Release", {"Release Time"}},
      {"Final", {"Final Level"}},
      {"Key", {"Key Sens"}},
      {"Velocity", {"Velocity Sens"}},
      {"Len Vel", {"Length Vel Sens"}},
      {"Mod Src", {"Mod Src"}},
      {"Clip", {"Clip"}},
      {"Saturation", {"Saturation Level"}},
      {"Bands", {"Band # Gain"}},
      // modulators
      {"Wave", {"Wave Type"}},
      {"Freq Mult", {"Freq Multiplier"}},
      {"DC Mode", {"DC Mode"}},
      {"Mode", {"Mode", "Arpeggiator: Mode"}},
      {"Mod", {"Modulation Type"}},
      {"Beat", {"Beat Multiplier"}},
      {"Beat x", {"Beat Multiplier2", "LFO Beat Multiplier2"}},
      {"FM Src", {"FM Source"}},
      {"DC Offset", {"DC Offset"}},
      {"FM Amount", {"FM Amount"}},
      // filters
      {"Distortion", {"Distortion"}},
      {"Cutoff", {"Cutoff Freq", "Cutoff Frequency", "Frequency Mod Src"}},
      {"Resonance", {"Resonance", "Resonance Mod Src"}},
      {"Env Amt", {"Envelope: Amount"}},
      {"Key Sync", {"Key Sync"}},
      {"Gain", {"Gain", "Gain Mod Src"}},
      {"Vel Sens", {"Frequency Vel Sens", "Cutoff Vel Sens"}},
      {"Pan", {"Pan", "Pan Modulation Source"}},
      {"Pan Vel", {"Pan Vel Sens"}},
      // effects and controller LFOs
      {"Amount", {"Amount"}},
      {"Rate", {"Rate", "Chorus: Mod Rate"}},
      {"Delay", {"Vibrato: Delay", "Echo: Delay"}},
      {"Structure", {"EQ: Filter Structure"}},
      {"Freq", {"Frequency"}},
      {"Res", {"Resonance"}},
      {"Right", {"Echo: Right Delay"}},
      {"Feedback", {"Echo: Feedback"}},
      {"LP Cutoff", {"LP Cutoff Frequency"}},
      {"Ping Pong", {"Ping Pong"}},
      {"Depth", {"Chorus: Mod Amount"}},
      {"Delay L", {"Chorus: Left Delay"}},
      {"Delay R", {"Chorus: Right Delay"}},
      {"Wet", {"Wet Amount"}},
      {"Feedbk", {"Chorus: Feedback"}},
      {"Ratio", {"Chorus: L-R Freq Ratio"}},
      {"Trem Rt", {"Tremolo: L-R Freq Ratio"}},
      {"Room", {"Room Type"}},
      {"Distance", {"Distance"}},
      {"Width", {"L-R Width"}},
      {"Time", {"Reverb Time"}},
      {"Hi Cut", {"High Cut Frequency"}},
      {"Lo Cut", {"Low Cut Frequency"}},
      {"Hi Cut 2", {"High Cut Frequency 2"}},
      {"Start", {"Start Value", "Loop Start", "Vocoder: Initial Frequency"}},
      {"End", {"End Value", "Loop End"}},
      {"Ctrl", {"Ctrl Nbr"}},
      // patterns, arpeggiator, vocoder
      {"Scale", {"Step Scale"}},
      {"Loop", {"Loop Start"}},
      {"Octaves", {"Arpeggiator: Octaves"}},
      {"Steps", {"Arpeggiator: Number Of Steps"}},
      {"Repeat", {"Arpeggiator: Repeat"}},
      {"Beats", {"Arpeggiator: Beats"}},
      {"Length", {"Arpeggiator: Duration"}},
      {"Modulator", {"Vocoder: Modulator"}},
      {"Carrier", {"Vocoder: Carrier"}},
      {"Spacing", {"Vocoder: Frequency Spacing"}},
  };
  return table;
}

// What a switch's face names.
inline const std::map<std::string, std::vector<const char*>>& FaceNames() {
  static const std::map<std::string, std::vector<const char*>> faces = {
      {"Bypass", {"Bypass"}}, {"Sync", {"Sync to Beat", "LFO Sync to Beat"}}, {"Unison", {"Unison"}},
      {"Legato", {"Legato"}}, {"Audio In", {"Audio Input: Enabled"}},
  };
  return faces;
}

// Group button faces that shorten their item's name otherwise than to one of the item's own
// names (an item "Sync to Note\nSyncNote" is named by "Sync to Note" or "SyncNote").
inline const std::map<std::string, std::vector<const char*>>& FaceItems() {
  static const std::map<std::string, std::vector<const char*>> items = {
      {"Note", {"Sync to Note"}},       {"Osc 1", {"Sync to Osc1"}}, {"Fixed", {"Fixed Freq Osc", "Fixed Freq"}},
      {"Beat", {"Sync to Beat Clock"}}, {"x1", {"times 1"}},         {"x1.5", {"times 1.5"}},
      {"/3", {"divided by 3"}},
  };
  return items;
}

inline bool CaptionNamesParameter(const std::string& caption, int32_t parameter) {
  const std::string name = DisplayName(parameter);
  for (const CaptionNames& c : CaptionNameTable())
    if (caption == c.caption)
      for (const char* n : c.names)
        if (NameEndsWith(name, n)) return true;
  return false;
}

inline bool FaceNamesItem(const std::string& face, int32_t parameter, int32_t item) {
  const qv::ValueNameList list = qv::GetParameterValueNames(parameter);
  if (!list || item < 0 || item >= qv::GetParameterItemCount(parameter)) return false;
  std::vector<std::string> names(1);
  for (const char* p = list[item]; *p; ++p) {
    if (*p == '\n')
      names.emplace_back();
    else
      names.back() += *p;
  }
  for (const std::string& n : names)
    if (n == face) return true;
  const auto it = FaceItems().find(face);
  if (it != FaceItems().end())
    for (const char* n : it->second)
      if (names[0] == n) return true;
  return false;
}

// ---- the check ----

// The unit a tab of the hit table stands for when several tabs share its name ("Osc 2",
// "Filter 1", "Mod 4"); empty for the others.
inline std::string UnitOfTab(int32_t tab) {
  const std::string name = qv::GetTabName(tab);
  int32_t n = 0, count = 0;
  for (int32_t t = 0; t < qv::kTabCount; ++t)
    if (name == qv::GetTabName(t)) {
      ++count;
      if (t <= tab) ++n;
    }
  return count > 1 ? name + " " + std::to_string(n) : std::string();
}

inline bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

inline bool ShowsAName(const ShownControl& c) {
  // Steppers and commands are checked elsewhere (the steppers by the menu beside them).
  return c.parameter < qv::kFirstDialogCommand && c.kind != qv::kControlUpDown && c.kind != qv::kControlInvisible &&
         c.kind != qv::kControlGroupArea;
}

// Controls no caption, column, face or order names: the Easy knobs, named by the labels under
// them that show their slots' names at run time (tested with the labels); the effects' and
// controller LFOs' beat multiplier menus, named only by their section and the "Sync" switch
// beside them; the controller LFOs' wave menus, named by the wave they show.
inline bool NamedByNothingOnThePage(int32_t parameter) {
  if (parameter >= qv::kFirstEasyParam && parameter < qv::kFirstEasyParam + qv::kEasySlotCount) return true;
  const std::string name = DisplayName(parameter);
  if (NameEndsWith(name, "LFO Beat Multiplier")) return true;
  return name.rfind("Ctrl LFO", 0) == 0 && (NameEndsWith(name, "Beat Multiplier") || NameEndsWith(name, "Wave Type"));
}

// Every control whose parameter the page does not name, one line each (empty: all named).
inline std::vector<std::string> ControlsThePageMisnames(const std::vector<ShownControl>& controls) {
  std::vector<std::string> failures;
  std::vector<int> named(controls.size(), 0);
  auto fail = [&](const ShownControl& c, const std::string& why) {
    failures.push_back("\"" + DisplayName(c.parameter) + "\" at " + std::to_string(c.left) + "," +
                       std::to_string(c.top) + ": " + why);
  };
  auto lineCrosses = [](const PageCaption& t, const ShownControl& c) { return c.top < t.bottom && t.top < c.bottom; };
  const std::vector<PageCaption> captions = PageCaptions();
  for (const PageCaption& t : captions) {
    if (t.style == 2) continue;
    std::vector<size_t> labelled;
    auto take = [&](bool (*where)(const PageCaption&, const ShownControl&)) {
      if (!labelled.empty()) return;
      for (size_t i = 0; i < controls.size(); ++i)
        if (SameView(controls[i].parent, t.parent) && ShowsAName(controls[i]) && where(t, controls[i]))
          labelled.push_back(i);
    };
    if (IsNumber(t.text)) {
      // A column's number: every control under or over it in its section.
      int32_t tab = -1, section = -1;
      const int32_t cx = (t.left + t.right) / 2;
      int32_t ox, oy;
      ParentOrigin(t.parent, ox, oy);
      const bool area = t.parent >= 0 && qv::FindTabSectionAt(t.parent + 1, cx - ox, t.top - oy, tab, section);
      // Of the controls under it or over it, the side nearer to the number.
      std::vector<size_t> above, below;
      int32_t gapAbove = 1 << 30, gapBelow = 1 << 30;
      for (size_t i = 0; i < controls.size(); ++i) {
        const ShownControl& c = controls[i];
        int32_t ct = -1, cs = -1;
        if (!SameView(c.parent, t.parent) || !ShowsAName(c) || cx < c.left || cx >= c.right) continue;
        if (!area ||
            !qv::FindTabSectionAt(c.parent + 1, (c.left + c.right) / 2 - ox, (c.top + c.bottom) / 2 - oy, ct, cs) ||
            ct != tab || cs != section)
          continue;
        if (c.bottom <= t.top) {
          above.push_back(i);
          gapAbove = std::min(gapAbove, t.top - c.bottom);
        } else if (c.top >= t.bottom) {
          below.push_back(i);
          gapBelow = std::min(gapBelow, c.top - t.bottom);
        }
      }
      labelled = gapBelow <= gapAbove ? below : above;
      for (size_t i : labelled) {
        ++named[i];
        if (UnitNumber(DisplayName(controls[i].parameter)) != std::atoi(t.text.c_str()))
          fail(controls[i], "in column \"" + t.text + "\"");
      }
      if (labelled.empty())
        failures.push_back("the number \"" + t.text + "\" at " + std::to_string(t.left) + "," + std::to_string(t.top) +
                           " heads no column");
      continue;
    }
    // Under a control, centred on it.
    take([](const PageCaption& t, const ShownControl& c) {
      return t.style == 0 && std::abs((t.left + t.right) - (c.left + c.right)) <= 2 && t.top >= c.bottom &&
             t.top <= c.bottom + 4;
    });
    // Above or under a control, from its left edge.
    take([](const PageCaption& t, const ShownControl& c) {
      return t.style == 1 && std::abs(t.left - c.left) <= 2 && t.bottom <= c.top && t.top >= c.top - 14;
    });
    take([](const PageCaption& t, const ShownControl& c) {
      return t.style == 1 && std::abs(t.left - c.left) <= 2 && t.top >= c.bottom && t.top <= c.bottom + 4;
    });
    // Before a control on its line: the nearest, and the controls of the same kind and size that
    // follow it along the line (a grid's row) until another caption or another kind of control.
    if (t.style == 1 && labelled.empty()) {
      std::vector<size_t> line;
      for (size_t i = 0; i < controls.size(); ++i)
        if (SameView(controls[i].parent, t.parent) && controls[i].kind != qv::kControlGroupArea &&
            lineCrosses(t, controls[i]) && controls[i].left >= t.right)
          line.push_back(i);
      std::sort(line.begin(), line.end(), [&](size_t a, size_t b) { return controls[a].left < controls[b].left; });
      int32_t nextCaption = 1 << 30;
      for (const PageCaption& o : captions)
        if (&o != &t && SameView(o.parent, t.parent) && o.left >= t.right && o.top < t.bottom && t.top < o.bottom &&
            o.left < nextCaption)
          nextCaption = o.left;
      const ShownControl* first = nullptr;
      for (size_t i : line) {
        const ShownControl& c = controls[i];
        if (c.left >= nextCaption) break;
        if (c.kind == qv::kControlUpDown) continue;  // a menu's steppers
        if (!first) {
          if (c.left > t.right + 60) break;
          first = &c;
        } else if (c.kind != first->kind || c.right - c.left != first->right - first->left ||
                   c.bottom - c.top != first->bottom - first->top) {
          break;
        }
        if (ShowsAName(c)) labelled.push_back(i);
      }
    }
    if (labelled.empty()) {
      failures.push_back("the caption \"" + t.text + "\" at " + std::to_string(t.left) + "," + std::to_string(t.top) +
                         " names no control");
      continue;
    }
    for (size_t i : labelled) {
      ++named[i];
      if (!CaptionNamesParameter(t.text, controls[i].parameter))
        fail(controls[i], "under the caption \"" + t.text + "\"");
    }
  }
  // Faces.
  for (size_t i = 0; i < controls.size(); ++i) {
    const ShownControl& c = controls[i];
    const qv::PictureRecipe* face = c.face > 0 ? qv::FindPictureRecipe(c.face) : nullptr;
    if (!ShowsAName(c) || !face || !face->text) continue;
    if (c.kind == qv::kControlOnOff) {
      ++named[i];
      bool ok = false;
      const auto it = FaceNames().find(face->text);
      if (it != FaceNames().end())
        for (const char* n : it->second) ok = ok || NameEndsWith(DisplayName(c.parameter), n);
      if (!ok) fail(c, std::string("behind the face \"") + face->text + "\"");
    } else if (c.kind == qv::kControlGroupButton) {
      ++named[i];
      if (!FaceNamesItem(face->text, c.parameter, c.item))
        fail(c, std::string("item ") + std::to_string(c.item) + " behind the face \"" + face->text + "\"");
    }
  }
  // The unit of the tab whose area a control sits in ("Filter 2"), and an envelope's title: the
  // modulation connections (of the common tab's section) are named by nothing else.
  static const std::map<std::string, std::string> kTitleParts = {{"Volume Envelope", "Vol Env: "},
                                                                 {"Frequency Envelope", "Freq Env: "}};
  auto areaOf = [](int32_t parent, int32_t x, int32_t y, int32_t& tab, int32_t& section) {
    int32_t ox, oy;
    ParentOrigin(parent, ox, oy);
    return parent >= 0 && qv::FindTabSectionAt(parent + 1, x - ox, y - oy, tab, section);
  };
  for (const ShownControl& c : controls) {
    int32_t tab = -1, section = -1;
    if (!ShowsAName(c) || !areaOf(c.parent, (c.left + c.right) / 2, (c.top + c.bottom) / 2, tab, section)) continue;
    const std::string unit = UnitOfTab(tab);
    if (!unit.empty() && DisplayName(c.parameter).rfind(unit + ":", 0) != 0) fail(c, "in the area of " + unit);
    for (const PageCaption& t : captions) {
      const auto part = kTitleParts.find(t.text);
      int32_t titleTab = -1, titleSection = -1;
      if (t.style != 2 || !SameView(t.parent, c.parent) || part == kTitleParts.end() ||
          !areaOf(t.parent, t.left, t.top, titleTab, titleSection) || titleTab != tab || titleSection != section)
        continue;
      if (DisplayName(c.parameter).find(part->second) == std::string::npos)
        fail(c, "under the title \"" + t.text + "\"");
    }
  }
  // A menu's steppers step that menu.
  for (const ShownControl& c : controls) {
    if (c.kind != qv::kControlUpDown || c.parameter >= qv::kFirstDialogCommand) continue;
    const ShownControl* menu = nullptr;
    for (const ShownControl& m : controls)
      if (SameView(m.parent, c.parent) && m.kind == qv::kControlSteppedMenu && m.right + 1 == c.left &&
          m.top < c.bottom && c.top < m.bottom)
        menu = &m;
    if (!menu)
      fail(c, "a stepper beside no menu");
    else if (menu->parameter != c.parameter)
      fail(c, "a stepper beside the menu of \"" + DisplayName(menu->parameter) + "\"");
  }
  // Numbered runs: on a page, in one line, numbers rising by one from left to right.
  std::map<std::pair<int32_t, std::string>, std::vector<size_t>> runs;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ShownControl& c = controls[i];
    if (!ShowsAName(c) || (c.kind == qv::kControlGroupButton && c.item != 0)) continue;
    const std::string run = RunName(DisplayName(c.parameter));
    if (!run.empty()) runs[std::make_pair(c.parent, run + "/" + std::to_string(c.kind))].push_back(i);
  }
  for (auto& r : runs) {
    std::vector<size_t>& members = r.second;
    std::sort(members.begin(), members.end(), [&](size_t a, size_t b) { return controls[a].left < controls[b].left; });
    for (size_t k = 0; k < members.size(); ++k) {
      const ShownControl& c = controls[members[k]];
      ++named[members[k]];
      if (k == 0) continue;
      const ShownControl& before = controls[members[k - 1]];
      if (c.top != before.top)
        fail(c, "off the line of \"" + DisplayName(before.parameter) + "\"");
      else if (UnitNumber(DisplayName(c.parameter)) != UnitNumber(DisplayName(before.parameter)) + 1)
        fail(c, "right of \"" + DisplayName(before.parameter) + "\"");
    }
  }
  for (size_t i = 0; i < controls.size(); ++i)
    if (ShowsAName(controls[i]) && named[i] == 0 && !NamedByNothingOnThePage(controls[i].parameter))
      fail(controls[i], "nothing on the page names it");
  return failures;
}

// The control table's rows as the windows show them.
inline std::vector<ShownControl> TableControls() {
  std::vector<ShownControl> controls;
  const qv::ControlTableRow* rows = qv::GetControlTable();
  int32_t item = 0;
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
    const qv::ControlTableRow& r = rows[i];
    item = i > 0 && rows[i - 1].tag == r.tag && rows[i - 1].kind == qv::kControlGroupButton ? item + 1 : 0;
    controls.push_back(ShownControl{r.parent, r.left, r.top, r.right, r.bottom, r.kind, r.picture, r.tag,
                                    r.kind == qv::kControlGroupButton ? item : -1});
  }
  return controls;
}

}  // namespace qvtest
