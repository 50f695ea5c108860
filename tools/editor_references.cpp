// editor_references: the reference pictures the editor's screenshot tests compare with.
//
//   editor_references <pictures folder> <output folder>
//
// For each of the nine pages it composes, from the pictures the build drew (editor_<id>.bmp) and
// the control table, what the window must show right after it opened on that page with the
// page's scene of parameter values set: the window, the tab view and the page backgrounds, the
// tabs, and every control's picture at its place and value, cut at its view's edge, and the text
// each option menu's face shows for its item (params/MenuFaceTexts.h) in our pixel font. It does not
// use the GUI kit: it is the kit's independent check. Text drawn by the system's fonts (the
// labels under the Easy knobs) is marked with kTextMask, which the tests compare loosely.
//
// Writes page_<n>.bmp (8-bit, run-length encoded) and scenes.txt, the values each page's scene
// sets (parameter index and value in the store's units), which the tests apply before drawing.
// Run by scripts/editor-references; its output is committed under tests/vst/references.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ReferencePictureFile.h"
#include "params/MenuFaceTexts.h"
#include "params/ParameterTable.h"
#include "platform/pixelfont/PixelGlyphs.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

using namespace qv;

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator<(const Rgb& o) const { return (r << 16 | g << 8 | b) < (o.r << 16 | o.g << 8 | o.b); }
};
const Rgb kTextMask{255, 0, 254};
const Rgb kColourKey{255, 0, 255};
const Rgb kEasyLabelBack{25, 63, 73};

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

bool ReadBmp(const std::string& path, Image& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> d;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) d.insert(d.end(), buffer, buffer + n);
  std::fclose(f);
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  auto u32 = [&](size_t at) { return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24; };
  const uint32_t offset = u32(10);
  const int w = int(u32(18)), h = int(int32_t(u32(22)));
  if (d[28] != 24 || w <= 0 || h <= 0) return false;
  const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
  if (d.size() < offset + row * size_t(h)) return false;
  out.w = w;
  out.h = h;
  out.px.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = offset + size_t(h - 1 - y) * row + size_t(x) * 3;
      out.px[size_t(y) * size_t(w) + size_t(x)] = Rgb{d[at + 2], d[at + 1], d[at]};
    }
  return true;
}

bool WriteRle8(const std::string& path, const Image& im) {
  std::vector<uint32_t> rgb;
  rgb.reserve(im.px.size());
  for (const Rgb& c : im.px) rgb.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  return qvtools::WriteReferencePicture(path, im.w, im.h, rgb);
}

// The value a control shows for a parameter at its default: the item for a listed stepped
// parameter, the word over 16256 otherwise.
float DefaultValue(int32_t tag) {
  if (tag < 0 || tag >= kStoreParamCount) return 0.0f;
  const int32_t step = GetParameterDefaultStep(tag);
  if (IsParameterDiscrete(tag) && GetParameterItemCount(tag) > 0) return float(step);
  return float(step << 7) / 16256.0f;
}

// Each page's scene: distinct values for controls of every kind, so a wrong picture, frame,
// half or handle place shows.
struct SceneValue {
  const char* code;
  float value;
};
const std::vector<std::vector<SceneValue>>& Scenes() {
  static const std::vector<std::vector<SceneValue>> scenes = {
      {{"EAS1", 0.0f}, {"EAS2", 1.0f / 7}, {"EAS3", 2.0f / 7}, {"EAS4", 3.0f / 7},
       {"EAS5", 4.0f / 7}, {"EAS6", 5.0f / 7}, {"EAS7", 6.0f / 7}, {"EAS8", 1.0f},
       {"plmd", 1}, {"unis", 1}, {"mvlm", 0.25f}},
      {{"o1vl", 0.3f}, {"o1fn", 0.9f}, {"o1p3", 0.6f}, {"o1n5", 0.15f}, {"o1v2", 0.75f}, {"o1sn", 2},
       {"o1o4", 1}, {"o1va", 0.4f}, {"o1fc", 1.0f}, {"o107", 0.2f}, {"o120", 1.0f}, {"o1bp", 1}, {"o1vy", 2},
       {"o1t1", 4}},
      {},
      {{"o3ct", 0.05f}, {"o3o8", 2}},
      {{"m1ct", 0.1f}, {"m2lm", 3}, {"m2pm", 1}, {"m1mt", 1}, {"m101", 0.0f}, {"m120", 0.95f}, {"m2es", 0.5f}},
      {{"m4f3", 2}, {"m3ep", 1}},
      {{"f2cf", 0.42f}, {"f3pa", 0.0f}, {"vfst", 0}, {"f1fy", 1}, {"f3fb", 1}},
      {{"eq4g", 0.9f}, {"eq8b", 0}, {"rvtm", 0.33f}, {"l2cn", 1.0f}, {"vbb3", 2}, {"ecpp", 1}, {"trtd", 0.7f}},
      {{"arpl", 11}, {"av05", 0.8f}, {"vo09", 0.66f}, {"p232", 1.0f}, {"p101", 0.0f}, {"arpd", 0.5f}},
  };
  return scenes;
}

int32_t TagOf(const char* code) {
  const ParameterCode c = MakeParameterCode(code);
  for (int32_t i = 0; i < kParamListCount; ++i)
    if (GetParameterCode(i) == c) return i;
  return -1;
}

class Composer {
 public:
  explicit Composer(const std::string& folder) : folder_(folder) {}

  const Image* Picture(int32_t id) {
    auto it = pictures_.find(id);
    if (it != pictures_.end()) return &it->second;
    Image im;
    if (!ReadBmp(folder_ + "/editor_" + std::to_string(id) + ".bmp", im)) {
      std::fprintf(stderr, "editor_references: no picture %d in %s\n", id, folder_.c_str());
      ok = false;
      return nullptr;
    }
    return &(pictures_[id] = im);
  }

  // Copies the part of picture `id` from (sx, sy) into (x, y, w, h), inside the clip; with
  // `keyed` the colour key is left out.
  void Blit(Image& dst, int32_t id, int x, int y, int w, int h, int sx, int sy, bool keyed, const int clip[4]) {
    const Image* p = Picture(id);
    if (!p) return;
    for (int j = 0; j < h && sy + j < p->h; ++j)
      for (int i = 0; i < w && sx + i < p->w; ++i) {
        const int X = x + i, Y = y + j;
        if (X < clip[0] || Y < clip[1] || X >= clip[2] || Y >= clip[3]) continue;
        const Rgb c = p->At(sx + i, sy + j);
        if (keyed && c == kColourKey) continue;
        dst.px[size_t(Y) * size_t(dst.w) + size_t(X)] = c;
      }
  }

  bool ok = true;

 private:
  std::string folder_;
  std::map<int32_t, Image> pictures_;
};

// A text in our pixel font with the top left of its glyphs at (x, y), inside the clip.
void PixelText(Image& dst, int x, int y, const std::string& text, Rgb colour, const int clip[4]) {
  for (char c : text) {
    const char* rows = qvfont::GlyphRows(c);
    const int w = qvfont::GlyphWidth(rows);
    for (int row = 0; row < qvfont::kGlyphRows; ++row)
      for (int col = 0; col < w; ++col) {
        const int X = x + col, Y = y + row;
        if (!qvfont::GlyphPixel(rows, col, row) || X < clip[0] || Y < clip[1] || X >= clip[2] || Y >= clip[3]) continue;
        dst.px[size_t(Y) * size_t(dst.w) + size_t(X)] = colour;
      }
    x += w + 1;
  }
}

Image ComposePage(Composer& k, int32_t page, const std::map<int32_t, float>& values) {
  Image im;
  im.w = 760;
  im.h = 584;
  im.px.assign(size_t(im.w) * size_t(im.h), Rgb{0, 0, 0});
  auto value = [&](int32_t tag) {
    auto it = values.find(tag);
    return it != values.end() ? it->second : DefaultValue(tag);
  };
  const int all[4] = {0, 0, 760, 584};
  const int tabView[4] = {kTabViewLeft, kTabViewTop, kTabViewRight, kTabViewBottom};
  const int pageArea[4] = {kPageOriginX, kPageOriginY, kPageOriginX + 609, kPageOriginY + 529};
  k.Blit(im, kPictureWindow, 0, 0, 760, 584, 0, 0, false, all);
  k.Blit(im, kPictureTabViewBack, kTabViewLeft, kTabViewTop, 735, 529, 0, 0, false, tabView);
  for (int32_t i = 0; i < kPageCount; ++i)
    k.Blit(im, kTabPictures[i], kTabViewLeft, kTabViewTop + kTabStripTop + 18 * i, 126, 18, 0, i == page ? 18 : 0,
           false, tabView);
  k.Blit(im, kPagePictures[page], kPageOriginX, kPageOriginY, 609, 529, 0, 0, false, pageArea);

  const ControlTableRow* rows = GetControlTable();
  int32_t groupCounter = 0, previous = -1;
  for (int32_t r = 0; r < kControlTableRowCount; ++r) {
    const ControlTableRow& row = rows[r];
    if (row.tag != previous) groupCounter = 0;
    previous = row.tag;
    const int* clip = row.parent == kParentFrame ? all : (row.parent == kParentTabView ? tabView : pageArea);
    if (row.parent >= 0 && row.parent != page) {
      if (row.kind == kControlGroupButton) ++groupCounter;
      continue;
    }
    const int x = row.left, y = row.top, w = row.right - row.left, h = row.bottom - row.top;
    const float v = value(row.tag);
    const Image* p = row.picture ? k.Picture(row.picture) : nullptr;
    switch (row.kind) {
      case kControlKnob: {
        const int frames = p ? (p->h / h > 1 ? p->h / h : 1) : 1;
        const float n = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        const int f = int(n * float(frames - 1) + 0.5f);
        k.Blit(im, row.picture, x, y, w, h, 0, f * h, false, clip);
        break;
      }
      case kControlOnOff:
        k.Blit(im, row.picture, x, y, w, h, 0, v != 0.0f && p ? p->h / 2 : 0, false, clip);
        break;
      case kControlGroupButton:
        k.Blit(im, row.picture, x, y, w, h, 0, v == float(groupCounter) && p ? p->h / 2 : 0, false, clip);
        ++groupCounter;
        break;
      case kControlUpDown:
        k.Blit(im, row.picture, x, y, w, h, 0, 0, false, clip);
        break;
      case kControlMenu:
      case kControlSteppedMenu: {
        k.Blit(im, row.picture, x, y, w, h, 0, 0, false, clip);
        const Rgb colour{kMenuTextColour.r, kMenuTextColour.g, kMenuTextColour.b};
        const std::string text = MenuFaceText(row.tag, int32_t(v + 0.5f), w, row.kind == kControlSteppedMenu);
        PixelText(im, x + kMenuTextLeft, y + kMenuTextTop, text, colour, clip);
        break;
      }
      case kControlSlider: {
        if (!p) break;
        if (row.picture == kPictureHandleFlat) {
          const int hx = x + int(v * float(w - p->w) + 0.5f);
          k.Blit(im, row.picture, hx, y, p->w, p->h, 0, 0, true, clip);
        } else {
          const int hy = y + (h - p->h) - int(v * float(h - p->h) + 0.5f);
          k.Blit(im, row.picture, x, hy, p->w, p->h, 0, 0, true, clip);
        }
        break;
      }
      default:
        break;
    }
  }
  if (page == 8) {
    const int32_t steps = int32_t(value(TagOf("arpl")));
    const ControlTableRow* lamps = GetStepDisplayTable();
    for (int32_t i = 0; i < kStepDisplayCount; ++i)
      k.Blit(im, kPictureLamp, lamps[i].left, lamps[i].top, 23, 12, 0, i <= steps ? 12 : 0, false, pageArea);
  }
  if (page == 0) {
    // The labels under the Easy knobs: their blue, and their text marked for a loose comparison.
    for (int32_t i = 0; i < 8; ++i) {
      for (int32_t r = 0; r < kControlTableRowCount; ++r) {
        const ControlTableRow& knob = rows[r];
        if (knob.tag != kFirstEasyParam + i) continue;
        const int a = (120 - (knob.right - knob.left)) / 2;
        for (int y = knob.bottom + 8; y < knob.bottom + 24; ++y)
          for (int x = knob.left - a; x < knob.right + a; ++x) {
            const bool edge = y == knob.bottom + 8 || y == knob.bottom + 23 || x == knob.left - a || x == knob.right + a - 1;
            im.px[size_t(y) * 760 + size_t(x)] = edge ? kEasyLabelBack : kTextMask;
          }
        break;
      }
    }
  }
  return im;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: editor_references <pictures folder> <output folder>\n");
    return 2;
  }
  Composer k(argv[1]);
  std::string scenes = "# Values each page's scene sets before the picture is taken: page, then index value.\n";
  for (int32_t page = 0; page < kPageCount; ++page) {
    std::map<int32_t, float> values;
    scenes += "page " + std::to_string(page) + "\n";
    for (const SceneValue& s : Scenes()[size_t(page)]) {
      const int32_t tag = TagOf(s.code);
      if (tag < 0) {
        std::fprintf(stderr, "editor_references: no parameter %s\n", s.code);
        return 1;
      }
      values[tag] = s.value;
      char line[64];
      std::snprintf(line, sizeof line, "%d %.9g\n", int(tag), double(s.value));
      scenes += line;
    }
    const Image im = ComposePage(k, page, values);
    if (!k.ok) return 1;
    const std::string path = std::string(argv[2]) + "/page_" + std::to_string(page) + ".bmp";
    if (!WriteRle8(path, im)) {
      std::fprintf(stderr, "editor_references: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  FILE* f = std::fopen((std::string(argv[2]) + "/scenes.txt").c_str(), "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(scenes.data(), 1, scenes.size(), f) == scenes.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
