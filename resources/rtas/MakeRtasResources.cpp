// Writes the RTAS module's resource file: the window layouts (1000 the full window, 1001 a
// variant that lacks the tab strip, its pages' panel and some step views and labels) and the
// pictures they name, drawn here.
//   make_rtas_resources <file.rsr>
// The build runs it with the build machine's compiler; same input, same bytes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "digiext/ResourceFileWriter.h"
#include "params/ParameterTable.h"

namespace {

int ControlOf(const char* name) {
  for (int i = 0; i < qv::kStoreParamCount; ++i)
    if (std::strcmp(qv::GetParameterName(i), name) == 0) return i + 1;
  std::fprintf(stderr, "make_rtas_resources: no parameter %s\n", name);
  std::exit(1);
}

std::string View(const char* cls, const std::string& id, int top, int left, int bottom, int right, int control,
                 const char* panel, int page, const std::string& options) {
  char head[160];
  std::snprintf(head, sizeof head, "%s %s %d %d %d %d %d %s %d", cls, id.c_str(), top, left, bottom, right, control,
                panel, page);
  return std::string(head) + (options.empty() ? "" : " " + options) + "\n";
}

std::string Id(const char* base, int i) {
  char id[8];
  std::snprintf(id, sizeof id, "%c%c%02d", base[0], base[1], i);
  return id;
}

const char* const kTabs[] = {"Common", "Arpeggiator", "Patterns", "Osc 1", "Osc 2", "Osc 3", "Mod", "Filter", "FX"};

// variant: leaves out the tab strip, the panel, Easy labels 5..8, arpeggiator steps 8..15 and
// the second pattern's steps.
std::string Layout(bool variant) {
  const int unison = ControlOf("Unison Voices");
  const int master = ControlOf("Master Volume");
  const int osc = ControlOf("Osc 1: Volume");
  std::string t = "# Quillarvent's window\nwindow 760 600\n";
  t += View("BackgroundPictView", "LOGO", 10, 670, 50, 750, 0, "-", 0, "2001");
  t += View("Picture", "ABOU", 0, 0, 40, 270, 0, "-", 0, "2002");
  t += View("StaticCustomText", "TITL", 14, 290, 30, 630, 0, "-", 0, "\"Quillarvent\"");
  if (!variant) {
    std::string tabs = "\"MPV1\"";
    for (int i = 0; i < 9; ++i)
      tabs += " \"" + std::string(kTabs[i]) + "\" " + std::to_string(3000 + 2 * i) + " " + std::to_string(3001 + 2 * i) +
              " " + (i == 0 ? "3100" : "0");
    t += View("TabView", "TAB1", 60, 0, 600, 760, 0, "-", 0, tabs);
    t += View("MultiPanelView", "MPV1", 60, 70, 600, 760, 0, "-", 0, "0");
  }
  const char* panel = variant ? "-" : "MPV1";
  // Page 0: Easy labels and the common controls.
  for (int i = 0; i < (variant ? 4 : 8); ++i)
    t += View("Label", "ESL" + std::to_string(i + 1), 70 + 18 * i, 80, 84 + 18 * i, 200, 0, panel, 0, "");
  t += View("SliderNv", "MVOL", 100, 300, 120, 420, master, panel, 0, "kKnobID 5000");
  t += View("SliderNv", "OVOL", 100, 440, 200, 460, osc, panel, 0,
            "reverse UseBackground OldGrooves DarkGrooves kNoGroove MovingSlider kSliderID 7 Bipolar 1 KnobClickWidth 4");
  t += View("UpDownButton", "UVUP", 230, 80, 242, 96, unison, panel, 0, "BasePictureID 6000 Increment 1");
  t += View("UpDownButton", "UVDN", 230, 100, 242, 116, unison, panel, 0, "BasePictureID 6000 Increment -1");
  t += View("PictDropdown", "UVPD", 250, 80, 266, 120, unison, panel, 0, "BasePictureID 6200 FontSize 9");
  t += View("ControlPicture", "UVPC", 250, 130, 266, 170, unison, panel, 0, "6200");
  t += View("PictDialControlEditor", "UVDL", 250, 180, 266, 220, unison, panel, 0, "6200");
  t += View("TextCustomPopup", "UVTP", 270, 80, 286, 200, unison, panel, 0,
            "FontType \"Geneva\" FontSize 10 FontFace 0 TextAlignment centered LeftInset 2 RightInset 2 "
            "VerticalOffset 1 ClickedOffset 1 1 Shadow 1");
  t += View("ControlLabel", "MVLB", 290, 80, 304, 200, master, panel, 0, "6300 center");
  t += View("PictButton", "BYPS", 310, 80, 326, 120, 1, panel, 0, "6400");
  // Labels near the right and bottom edges, where the value box flips.
  t += View("ControlLabel", "MVLR", 330, 680, 344, 750, master, panel, 0, "0 left");
  t += View("ControlLabel", "MVLD", 560, 80, 574, 200, master, panel, 0, "0 default");
  // Page 1: the arpeggiator's steps.
  for (int i = 0; i < (variant ? 8 : 16); ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "Arpeggiator: Step %d Volume", i + 1);
    t += View("ControlLabel", Id("AL", i), 80 + 20 * (i % 8), 80 + 130 * (i / 8), 94 + 20 * (i % 8), 200 + 130 * (i / 8),
              ControlOf(name), panel, 1, "0 right");
  }
  // Page 2: the patterns' step faders.
  for (int p = 1; p <= (variant ? 1 : 2); ++p)
    for (int i = 0; i < 32; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "Pattern %d: Step %d Level", p, i + 1);
      const int top = 80 + 90 * (p - 1);
      t += View("SliderNv", Id(p == 1 ? "P1" : "P2", i), top, 80 + 18 * i, top + 60, 94 + 18 * i, ControlOf(name), panel,
                2, "kKnobID 5002");
    }
  return t;
}

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

std::vector<qvrsr::Entry> Pictures() {
  using qvrsr::FramedPicture;
  std::vector<qvrsr::Entry> p;
  p.push_back(FramedPicture(2001, 80, 40, Rgb(0x19, 0x3F, 0x49), Rgb(0xE0, 0xB0, 0x40)));  // the logo plate
  p.push_back(FramedPicture(2002, 270, 40, Rgb(0x20, 0x20, 0x28), Rgb(0x60, 0x60, 0x70)));  // the About plate
  for (int i = 0; i < 9; ++i) {
    p.push_back(FramedPicture(int16_t(3000 + 2 * i), 60, 24, Rgb(0x40, 0x48, 0x50), Rgb(0x20, 0x20, 0x20)));
    p.push_back(FramedPicture(int16_t(3001 + 2 * i), 60, 24, Rgb(0xC0, 0x90, 0x30), Rgb(0xFF, 0xFF, 0xFF)));
  }
  p.push_back(FramedPicture(3100, 60, 24, Rgb(0x80, 0x20, 0x20), Rgb(0, 0, 0)));
  p.push_back(FramedPicture(5000, 12, 20, Rgb(0xD0, 0xD0, 0xD0), Rgb(0x10, 0x10, 0x10)));  // horizontal knob
  p.push_back(FramedPicture(5001, 20, 12, Rgb(0xD0, 0xD0, 0xD0), Rgb(0x10, 0x10, 0x10)));  // vertical knob
  p.push_back(FramedPicture(5002, 14, 8, Rgb(0xE0, 0xA0, 0x30), Rgb(0x10, 0x10, 0x10)));   // step knob
  p.push_back(FramedPicture(6000, 16, 12, Rgb(0x50, 0x50, 0x50), Rgb(0xA0, 0xA0, 0xA0)));  // up/down normal
  p.push_back(FramedPicture(6001, 16, 12, Rgb(0xA0, 0xA0, 0xA0), Rgb(0x50, 0x50, 0x50)));  // pressed
  p.push_back(FramedPicture(6002, 16, 12, Rgb(0x30, 0x30, 0x30), Rgb(0x30, 0x30, 0x30)));  // disabled
  for (int s = 0; s < 7; ++s)  // one per unison step
    p.push_back(FramedPicture(int16_t(6200 + s), 40, 16, Rgb(0x20 + 0x18 * s, 0x40, 0x60), Rgb(0xFF, 0xFF, 0xFF)));
  p.push_back(FramedPicture(6300, 120, 14, Rgb(0x18, 0x18, 0x18), Rgb(0x40, 0x40, 0x40)));
  p.push_back(FramedPicture(6400, 40, 16, Rgb(0x70, 0x10, 0x10), Rgb(0xFF, 0x40, 0x40)));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rtas_resources <file.rsr>\n");
    return 2;
  }
  std::vector<qvrsr::Entry> entries{qvrsr::Layout(1000, Layout(false)), qvrsr::Layout(1001, Layout(true))};
  for (qvrsr::Entry& e : Pictures()) entries.push_back(std::move(e));
  if (qvrsr::WriteFile(argv[1], entries)) return 0;
  std::fprintf(stderr, "make_rtas_resources: cannot write %s\n", argv[1]);
  return 1;
}
