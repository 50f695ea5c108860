// rtas_references: the reference pictures the RTAS window's picture tests compare with.
//
//   rtas_references <QuillarventPlugIn.dpm.rsr> <output folder>
//
// For each of the nine tabs it composes, from the pictures of the module's resource file and
// the editor's control table, what the window must show with that tab's page up and the page's
// scene of control values set: the window, the tabs, the page, and every control's picture at
// its place and value (knob frames, switch and button states, menu items, slider handles in
// their states, the step lamps). It does not use the view kit or the layouts: it is their
// independent check. The stepped menus' boxes show the text their faces show
// (params/MenuFaceTexts.h), drawn here in the host's fixed cells of our pixel font. The other
// texts the window draws itself (the lamps' values, the Easy labels) are left as their
// backgrounds and listed as text areas, which the tests compare loosely: each pixel there is the
// background or the area's text colour, and some are text.
//
// Writes page_<n>.bmp (tools/ReferencePictureFile.h), scenes.txt (the control values each page's
// scene sets, every other parameter control at its default) and masks.txt (the text areas).
// Run by scripts/rtas-references; its output is committed under tests/rtas/references.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ReferencePictureFile.h"
#include "params/MenuFaceTexts.h"
#include "params/ParameterTable.h"
#include "platform/pixelfont/PixelGlyphs.h"
#include "resources/rtas/RtasPictures.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

using namespace qv;
using namespace qvrtas;

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB, top row first
  uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
};

// ---- the resource file ----

uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::map<int16_t, Image> ReadPictures(const std::string& path) {
  std::map<int16_t, Image> pictures;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return pictures;
  std::vector<uint8_t> b;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) b.insert(b.end(), buffer, buffer + n);
  std::fclose(f);
  if (b.size() < 8 || std::memcmp(b.data(), "QVRS", 4) != 0) return pictures;
  const uint32_t count = LE32(&b[4]);
  size_t at = 8;
  for (uint32_t i = 0; i < count && at + 12 <= b.size(); ++i) {
    const uint32_t type = LE32(&b[at]), size = LE32(&b[at + 8]);
    const int16_t id = int16_t(uint16_t(b[at + 4] | b[at + 5] << 8));
    const size_t body = at + 12;
    if (body + size > b.size()) break;
    if (type == 0x50494354u && size >= 4) {  // 'PICT'
      Image im;
      im.w = b[body] | b[body + 1] << 8;
      im.h = b[body + 2] | b[body + 3] << 8;
      if (size >= 4 + size_t(im.w) * size_t(im.h) * 4) {
        for (size_t k = 0; k < size_t(im.w) * size_t(im.h); ++k) im.px.push_back(LE32(&b[body + 4 + 4 * k]) & 0xFFFFFFu);
        pictures[id] = im;
      }
    }
    at = (body + size + 3) & ~size_t(3);
  }
  return pictures;
}

// ---- control values (the host's signed 32-bit range) ----

// The step of a value over n steps, and the value of a step (the plug-in library's mapping).
int32_t StepOf(int32_t value, int32_t n) {
  if (n < 2) return 0;
  return int32_t(std::floor(double(n - 1) * (double(value) + 2147483648.0) / 4294967295.0 + 0.5));
}
int32_t ValueOfStep(int32_t step, int32_t n) {
  if (n < 2) return INT32_MIN;
  return int32_t(double(step) / double(n - 1) * 4294967295.0 - 2147483648.0);
}
// A continuous control stands for the word: value = word * 262144 - 2^31.
int32_t ValueOfWord(int32_t word) { return int32_t(int64_t(word) * 262144 - 2147483648LL); }
// Where a value puts something that travels `travel` pixels.
int32_t Position(int32_t value, int32_t travel) {
  return travel <= 0 ? 0 : int32_t(std::floor(double(travel) * (double(value) + 2147483648.0) / 4294967295.0 + 0.5));
}

int32_t StepsOf(int32_t parameter) {
  if (!IsParameterDiscrete(parameter)) return 16384;
  const int32_t items = GetParameterItemCount(parameter);
  return items > 0 ? items : 128;
}

int32_t DefaultValue(int32_t parameter) {
  int32_t step = GetParameterDefaultStep(parameter);
  if (!IsParameterDiscrete(parameter)) {
    const int32_t word = step << 7;
    return ValueOfWord(word > 16256 ? 16256 : (word < 0 ? 0 : word));
  }
  const int32_t n = StepsOf(parameter);
  step = step < 0 ? 0 : (step > n - 1 ? n - 1 : step);
  return ValueOfStep(step, n);
}

int32_t ParameterOf(const char* code) {
  const ParameterCode c = MakeParameterCode(code);
  for (int32_t i = 0; i < kStoreParamCount; ++i)
    if (GetParameterCode(i) == c) return i;
  return -1;
}

// Each page's scene: controls of every kind at distinct places, a continuous parameter by the
// fraction of its range (of 16256), a stepped one by its step. None moves another parameter.
struct SceneValue {
  const char* code;
  double value;
};
const std::vector<std::vector<SceneValue>>& Scenes() {
  static const std::vector<std::vector<SceneValue>> scenes = {
      {{"EAS1", 0.0}, {"EAS2", 1.0 / 7}, {"EAS3", 2.0 / 7}, {"EAS4", 3.0 / 7}, {"EAS5", 4.0 / 7}, {"EAS6", 5.0 / 7},
       {"EAS7", 6.0 / 7}, {"EAS8", 1.0}, {"plmd", 1}, {"unis", 1}, {"mvlm", 0.25}},
      {{"o1vl", 0.3}, {"o1fn", 0.9}, {"o1p3", 0.6}, {"o1n5", 0.15}, {"o1v2", 0.75}, {"o1sn", 2}, {"o1o4", 1},
       {"o1va", 0.4}, {"o1fc", 1.0}, {"o107", 0.2}, {"o120", 1.0}, {"o1bp", 1}, {"o1vy", 2}, {"o1t1", 3},
       {"o1vm", 3}, {"o1h2", 7}},
      {{"o2h3", 5}, {"o2vr", 0.5}, {"o2ec", 2}},
      {{"o3ct", 0.05}, {"o3o8", 2}},
      {{"m1ct", 0.1}, {"m2lm", 3}, {"m1mt", 1}, {"m101", 0.0}, {"m120", 0.95}, {"m2es", 0.5}, {"m1wt", 3},
       {"m1fs", 2}},
      {{"m4f3", 2}, {"m3ep", 1}, {"m3dm", 1}},
      {{"f2cf", 0.42}, {"f3pa", 0.0}, {"vfst", 0}, {"f1fy", 1}, {"f3fb", 1}, {"f1ft", 13}, {"f2dt", 2}},
      {{"eq4g", 0.9}, {"eq8b", 1}, {"rvtm", 0.33}, {"l2cn", 1.0}, {"vbb3", 2}, {"ecpp", 1}, {"trtd", 0.7},
       {"ecdl", 5}, {"eqfs", 2}},
      {{"arpl", 11}, {"av05", 0.8}, {"vo09", 0.66}, {"p232", 1.0}, {"p101", 0.0}, {"arpd", 0.5}, {"p1ls", 4},
       {"p1le", 11}, {"p2le", 20}, {"al03", 3}, {"arpm", 1}},
  };
  return scenes;
}

// ---- composing ----

const uint32_t kBevelFace = 0xD0D0D0, kBevelLight = 0xC0C0C0, kBevelMid = 0x808080, kWhite = 0xFFFFFF, kBlack = 0;
const uint32_t kLabelBack = 0x193F49;
const uint32_t kLitText = 0xFFD682;

struct Mask {
  int left, top, right, bottom;  // right and bottom exclusive
  uint32_t text;
};

class Composer {
 public:
  explicit Composer(std::map<int16_t, Image> pictures) : pictures_(std::move(pictures)) {}
  bool ok = true;

  // A picture at (x, y), cut at its view's width and height.
  void Blit(Image& dst, int32_t id, int x, int y, int w, int h) {
    auto it = pictures_.find(int16_t(id));
    if (it == pictures_.end()) {
      std::fprintf(stderr, "rtas_references: no picture %d\n", int(id));
      ok = false;
      return;
    }
    const Image& p = it->second;
    for (int j = 0; j < h && j < p.h; ++j)
      for (int i = 0; i < w && i < p.w; ++i) dst.Set(x + i, y + j, p.At(i, j));
  }
  const Image* Picture(int32_t id) {
    auto it = pictures_.find(int16_t(id));
    return it == pictures_.end() ? nullptr : &it->second;
  }

 private:
  std::map<int16_t, Image> pictures_;
};

struct Area {
  int left, top, right, bottom;
};
Area ParentArea(int32_t parent) {
  if (parent == kParentFrame) return Area{0, 0, kWindowWidth, kWindowHeight};
  if (parent == kParentTabView) return Area{kTabViewLeft, kTabViewTop, kTabViewRight, kTabViewBottom};
  return Area{kPageOriginX, kPageOriginY, kPageOriginX + 609, kPageOriginY + 529};
}

void Line(Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) im.Set(x, y, c);
}

// The text popup's bevel around its face.
void Bevel(Image& im, int l, int t, int r, int b) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) im.Set(x, y, kBevelFace);
  const int rr = r - 1, bb = b - 1;
  Line(im, l, t, rr, t, kBevelMid);
  Line(im, l, t, l, bb, kBevelMid);
  Line(im, l, bb, rr, bb, kWhite);
  Line(im, rr, t, rr, bb, kWhite);
  Line(im, rr - 1, t + 1, rr - 1, bb - 1, kBevelLight);
  Line(im, l + 1, bb - 1, rr - 1, bb - 1, kBevelLight);
  Line(im, l + 1, t + 1, rr - 1, t + 1, kBlack);
  Line(im, l + 1, t + 1, l + 1, bb - 1, kBlack);
}

// A text in fixed cells of six pixels, each glyph centred in the cell less its last column, the
// glyphs' tops at y, in black.
void CellText(Image& im, int x, int y, const std::string& text) {
  for (char c : text) {
    const char* rows = qvfont::GlyphRows(c);
    const int w = qvfont::GlyphWidth(rows), left = x + (qvfont::kMaxGlyphWidth - w) / 2;
    for (int row = 0; row < qvfont::kGlyphRows; ++row)
      for (int col = 0; col < w; ++col)
        if (qvfont::GlyphPixel(rows, col, row)) im.Set(left + col, y + row, kBlack);
    x += qvfont::kMaxGlyphWidth + 1;
  }
}

// The step (0-based) of a parameter named "<prefix><n><suffix>", or -1.
int32_t NumberedStep(int32_t tag, const char* prefix, const char* suffix) {
  const std::string name = GetParameterName(tag);
  const size_t p = std::strlen(prefix), s = std::strlen(suffix);
  if (name.size() <= p + s || name.compare(0, p, prefix) != 0 || name.compare(name.size() - s, s, suffix) != 0) return -1;
  return std::atoi(name.c_str() + p) - 1;
}

Image ComposePage(Composer& k, int32_t page, const std::map<int32_t, int32_t>& values, std::vector<Mask>& masks) {
  Image im;
  im.w = kWindowWidth;
  im.h = kWindowHeight;
  im.px.assign(size_t(im.w) * size_t(im.h), 0);
  auto value = [&](int32_t parameter) {
    auto it = values.find(parameter + 1);
    return it != values.end() ? it->second : DefaultValue(parameter);
  };
  auto stepOf = [&](int32_t parameter) { return StepOf(value(parameter), StepsOf(parameter)); };

  k.Blit(im, kWindowPicture, 0, 0, kWindowWidth, kWindowHeight);
  for (int32_t i = 0; i < kPageCount; ++i)
    k.Blit(im, kTabFaces + 2 * i + (i == page ? 1 : 0), kTabViewLeft, kTabViewTop + kTabStripTop + kTabHeight * i, 126,
           kTabHeight);
  k.Blit(im, kPageBackgrounds + page, kPageOriginX, kPageOriginY, 609, 529);

  const int32_t patternStart[2] = {stepOf(ParameterOf("p1ls")), stepOf(ParameterOf("p2ls"))};
  const int32_t patternEnd[2] = {stepOf(ParameterOf("p1le")), stepOf(ParameterOf("p2le"))};
  const ControlTableRow* rows = GetControlTable();
  int32_t item = 0, previous = -1;
  for (int32_t r = 0; r < kControlTableRowCount; ++r) {
    const ControlTableRow& row = rows[r];
    if (row.tag != previous) item = 0;
    previous = row.tag;
    const int32_t buttonItem = row.kind == kControlGroupButton ? item++ : 0;
    if (row.parent >= 0 && row.parent != page) continue;
    const Area a = ParentArea(row.parent);
    const int x = row.left, y = row.top;
    const int w = (row.right < a.right ? row.right : a.right) - x, h = (row.bottom < a.bottom ? row.bottom : a.bottom) - y;
    const int32_t v = row.tag < kStoreParamCount ? value(row.tag) : 0;
    switch (row.kind) {
      case kControlKnob:
        k.Blit(im, KnobFrames(row.picture) + Position(v, kKnobFrameCount - 1), x, y, w, h);
        break;
      case kControlOnOff: {
        const bool on = IsParameterDiscrete(row.tag) ? StepOf(v, StepsOf(row.tag)) == 1 : v != INT32_MIN;
        k.Blit(im, TwoStatePicture(row.picture) + (on ? 1 : 0), x, y, w, h);
        break;
      }
      case kControlGroupButton:
        k.Blit(im, TwoStatePicture(row.picture) + (StepOf(v, StepsOf(row.tag)) == buttonItem ? 1 : 0), x, y, w, h);
        break;
      case kControlMenu:
        k.Blit(im, MenuItemPicture(row) + StepOf(v, StepsOf(row.tag)), x, y, w, h);
        break;
      case kControlSteppedMenu: {
        Bevel(im, x, y, x + w, y + h);
        const std::string text = MenuFaceText(row.tag, StepOf(v, StepsOf(row.tag)), w, true);
        const int inner = w - 2 * kMenuBoxBevel;
        CellText(im, x + kMenuBoxBevel + (inner - int(text.size()) * kMenuBoxCell) / 2, y + kMenuTextTop, text);
        break;
      }
      case kControlUpDown:
        k.Blit(im, ThreeStatePicture(row.picture), x, y, w, h);
        break;
      case kControlSlider: {
        // A continuous parameter's slider ends at the engine's top word, a stepped one at the
        // range's top.
        const int32_t top = IsParameterDiscrete(row.tag) ? INT32_MAX : ValueOfWord(16256);
        auto travelled = [&](int32_t travel) {
          if (travel <= 0) return 0;
          const int32_t p = int32_t(std::floor(double(travel) * (double(v) + 2147483648.0) / (double(top) + 2147483648.0) + 0.5));
          return p < 0 ? 0 : (p > travel ? travel : p);
        };
        int state = 0;
        for (int n = 0; n < 2; ++n) {
          const int32_t i = NumberedStep(row.tag, n == 0 ? "Pattern 1: Step " : "Pattern 2: Step ", " Level");
          if (i < 0) continue;
          state = i > patternEnd[n] ? 2 : (i >= patternStart[n] ? 1 : 0);
        }
        const Image* handle = k.Picture(ThreeStatePicture(row.picture));
        if (!handle) break;
        if (w > h) {  // horizontal: from the left
          k.Blit(im, ThreeStatePicture(row.picture) + state, x + travelled(w - handle->w), y, handle->w, handle->h);
        } else {  // vertical: from the bottom
          const int knobTop = y + h - handle->h - travelled(h - handle->h);
          k.Blit(im, ThreeStatePicture(row.picture) + state, x, knobTop, handle->w, handle->h);
        }
        break;
      }
      default:
        break;
    }
  }
  if (page == 8) {
    const int32_t steps = stepOf(ParameterOf("arpl"));
    const ControlTableRow* lamps = GetStepDisplayTable();
    for (int32_t i = 0; i < kStepDisplayCount; ++i) {
      const bool lit = i <= steps;
      k.Blit(im, kLampPictures + (lit ? 1 : 0), lamps[i].left, lamps[i].top, kLampWidth, kLampHeight);
      masks.push_back(Mask{lamps[i].left + 4, lamps[i].top + 6, lamps[i].left + kLampWidth - 1, lamps[i].top + 15,
                           lit ? kLitText : kWhite});
    }
  }
  if (page == 0) {
    // The Easy labels under the Easy knobs: their blue, and their text.
    for (int32_t r = 0; r < kControlTableRowCount; ++r) {
      const ControlTableRow& knob = rows[r];
      if (knob.kind != kControlKnob || knob.tag < kFirstEasyParam || knob.tag >= kFirstEasyParam + kEasySlotCount) continue;
      const int left = knob.left - (kEasyLabelWidth - (knob.right - knob.left)) / 2, top = knob.bottom + kEasyLabelGap;
      for (int y = top; y < top + kEasyLabelHeight; ++y)
        for (int x = left; x < left + kEasyLabelWidth; ++x) im.Set(x, y, kLabelBack);
      masks.push_back(Mask{left, top, left + kEasyLabelWidth, top + kEasyLabelHeight, kWhite});
    }
  }
  return im;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rtas_references <QuillarventPlugIn.dpm.rsr> <output folder>\n");
    return 2;
  }
  std::map<int16_t, Image> pictures = ReadPictures(argv[1]);
  if (pictures.empty()) {
    std::fprintf(stderr, "rtas_references: no pictures in %s\n", argv[1]);
    return 1;
  }
  Composer k(std::move(pictures));
  const std::string folder = argv[2];
  std::string scenes = "# Control values each page's scene sets (every other parameter control at its default): page, "
                       "then control value.\n";
  std::string masks = "# Areas of text each page shows: page, then left top right bottom (exclusive) and the text's "
                      "colour.\n";
  for (int32_t page = 0; page < kPageCount; ++page) {
    std::map<int32_t, int32_t> values;
    scenes += "page " + std::to_string(page) + "\n";
    for (const SceneValue& s : Scenes()[size_t(page)]) {
      const int32_t parameter = ParameterOf(s.code);
      if (parameter < 0) {
        std::fprintf(stderr, "rtas_references: no parameter %s\n", s.code);
        return 1;
      }
      if (IsParameterDiscrete(parameter) && (s.value < 0 || s.value >= StepsOf(parameter))) {
        std::fprintf(stderr, "rtas_references: %s has no step %g\n", s.code, s.value);
        return 1;
      }
      const int32_t v = IsParameterDiscrete(parameter) ? ValueOfStep(int32_t(s.value), StepsOf(parameter))
                                                       : ValueOfWord(int32_t(s.value * 16256.0 + 0.5));
      values[parameter + 1] = v;
      scenes += std::to_string(parameter + 1) + " " + std::to_string(v) + "\n";
    }
    std::vector<Mask> areas;
    const Image im = ComposePage(k, page, values, areas);
    if (!k.ok) return 1;
    if (!qvtools::WriteReferencePicture(folder + "/page_" + std::to_string(page) + ".bmp", im.w, im.h, im.px)) return 1;
    masks += "page " + std::to_string(page) + "\n";
    for (const Mask& m : areas) {
      char line[64];
      std::snprintf(line, sizeof line, "%d %d %d %d %06X\n", m.left, m.top, m.right, m.bottom, unsigned(m.text));
      masks += line;
    }
  }
  if (!WriteText(folder + "/scenes.txt", scenes) || !WriteText(folder + "/masks.txt", masks)) return 1;
  return 0;
}
