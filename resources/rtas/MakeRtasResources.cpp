// Writes the RTAS module's resource file: the window's layouts and the pictures they name.
//   make_rtas_resources <file.rsr>
// The build runs it with the build machine's compiler; same input, same bytes.
//
// Both layouts come from the editor's control table (vst/ControlTable.h), so the RTAS window
// has the VST editor's pages, tabs, places and pictures, each control made of the RTAS view
// that does its work:
//   knob -> PictDialControlEditor over the knob strip's frames
//   slider -> SliderNv with the editor's handle (pattern steps: the step views "P1nn", "P2nn")
//   on/off switch -> ControlPicture (its two states; a click moves to the other), or for a
//     continuous word a PictButton between its ends
//   group button -> PictButton for its item
//   option menu -> PictDropdown over pictures of the menu's face with each item's text
//   option menu with steppers -> TextCustomPopup, the steppers -> UpDownButton (+1, -1)
//   command button -> UpDownButton
//   the arpeggiator's step lamps -> ControlLabel "AL00".."AL15" showing the step's volume
// and the labels under the Easy knobs -> Label "ESL1".."ESL8". Control c stands for parameter
// c - 1 (and the commands after the parameters), as the table's tags number them. Layout 1000
// is the window with its tab strip ("TAB1") switching the pages of "MPV1"; layout 1001, the
// variant, lacks the tab strip and the pages but the first (the Easy page, shown alone).
//
// The pictures are the editor's, drawn by resources/pictures with our pixel font, cut into one
// picture per state (resources/rtas/RtasPictures.h lists the ids).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "digiext/ResourceFileWriter.h"
#include "params/ParameterTable.h"
#include "resources/pictures/Canvas.h"
#include "resources/rtas/RtasPictures.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

namespace {

using namespace qv;
using namespace qvrtas;

// ---- pictures ----

uint32_t Pixel(qvpic::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

qvrsr::Entry PictureEntry(int32_t id, const qvpic::Canvas& c) {
  std::vector<uint32_t> px;
  px.reserve(size_t(c.Width()) * size_t(c.Height()));
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) px.push_back(Pixel(c.Get(x, y)));
  return qvrsr::Picture(int16_t(id), int16_t(c.Width()), int16_t(c.Height()), px);
}

qvpic::Canvas Editor(int32_t id) {
  qvpic::Canvas c(1, 1, qvpic::Rgb{0, 0, 0});
  if (!qvpic::DrawEditorPicture(id, c)) {
    std::fprintf(stderr, "make_rtas_resources: no editor picture %d\n", int(id));
    std::exit(1);
  }
  return c;
}

// The part of a parent's area a row's rectangle keeps (the "Easy Parameters" button runs past
// its page).
struct Box {
  int32_t left, top, right, bottom;
};

Box AreaOf(int32_t parent) {
  if (parent == kParentFrame) return Box{0, 0, kWindowWidth, kWindowHeight};
  if (parent == kParentTabView) return Box{kTabViewLeft, kTabViewTop, kTabViewRight, kTabViewBottom};
  return Box{kPageOriginX, kPageOriginY, kPageOriginX + kPageRight - kPageLeft, kPageOriginY + kPageBottom - kPageTop};
}

Box Clipped(const ControlTableRow& r) {
  const Box a = AreaOf(r.parent);
  return Box{r.left < a.left ? a.left : r.left, r.top < a.top ? a.top : r.top, r.right > a.right ? a.right : r.right,
             r.bottom > a.bottom ? a.bottom : r.bottom};
}

std::vector<qvrsr::Entry> Pictures() {
  std::vector<qvrsr::Entry> p;
  qvpic::Canvas window = Editor(kPictureWindow);
  window.Paste(Editor(kPictureTabViewBack), kTabViewLeft, kTabViewTop);
  p.push_back(PictureEntry(kWindowPicture, window));
  for (int32_t page = 0; page < kPageCount; ++page) p.push_back(PictureEntry(kPageBackgrounds + page, Editor(qv::kPagePictures[page])));
  for (int32_t tab = 0; tab < kPageCount; ++tab) {
    const qvpic::Canvas t = Editor(qv::kTabPictures[tab]);
    p.push_back(PictureEntry(kTabFaces + 2 * tab, t.Crop(0, 0, t.Width(), kTabHeight)));
    p.push_back(PictureEntry(kTabFaces + 2 * tab + 1, t.Crop(0, kTabHeight, t.Width(), kTabHeight)));
  }
  for (int32_t strip : {int32_t(kPictureKnob), int32_t(kPictureKnobCentred)}) {
    const qvpic::Canvas s = Editor(strip);
    for (int32_t f = 0; f < kKnobFrameCount; ++f)
      p.push_back(PictureEntry(KnobFrames(strip) + f, s.Crop(0, f * kKnobSize, kKnobSize, kKnobSize)));
  }
  for (int32_t state = 0; state < 3; ++state)
    p.push_back(PictureEntry(kLampPictures + state, qvpic::DrawTextLamp(kLampWidth, kLampHeight, state)));

  // The pictures the control rows name, each once, by kind of picture.
  std::vector<bool> done(512, false);
  const ControlTableRow* rows = GetControlTable();
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = rows[i];
    if (r.picture <= 0 || r.kind == kControlKnob || r.kind == kControlMenu || done[size_t(r.picture)]) continue;
    done[size_t(r.picture)] = true;
    const PictureRecipe* recipe = FindPictureRecipe(r.picture);
    if (!recipe) continue;
    const Box b = Clipped(r);
    const int32_t width = b.right - b.left;
    switch (recipe->kind) {
      case PictureKind::kSwitch: {
        const qvpic::Canvas c = Editor(r.picture);
        p.push_back(PictureEntry(TwoStatePicture(r.picture), c.Crop(0, 0, c.Width(), c.Height() / 2)));
        p.push_back(PictureEntry(TwoStatePicture(r.picture) + 1, c.Crop(0, c.Height() / 2, c.Width(), c.Height() / 2)));
        break;
      }
      case PictureKind::kHandle:
        for (int32_t state = 0; state < 3; ++state)
          p.push_back(PictureEntry(ThreeStatePicture(r.picture) + state, qvpic::DrawHandleInState(r.picture, state)));
        break;
      case PictureKind::kCommand:
      case PictureKind::kStepper:
        for (int32_t state = 0; state < 3; ++state) {
          const qvpic::Canvas c = qvpic::DrawButtonInState(r.picture, state);
          p.push_back(PictureEntry(ThreeStatePicture(r.picture) + state, c.Crop(0, 0, width < c.Width() ? width : c.Width(), c.Height())));
        }
        break;
      default:
        break;
    }
  }
  // The menus' items, run by run in id order.
  std::vector<std::pair<int16_t, const ControlTableRow*>> runs;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = rows[i];
    if (r.kind != kControlMenu) continue;
    const int16_t first = MenuItemPicture(r);
    bool seen = false;
    for (const auto& run : runs) seen = seen || run.first == first;
    if (!seen) runs.emplace_back(first, &r);
  }
  for (const auto& run : runs) {
    for (int32_t k = 0; k < GetParameterItemCount(run.second->tag); ++k)
      p.push_back(PictureEntry(run.first + k, qvpic::DrawMenuItem(run.second->picture, run.second->tag, k, false)));
  }
  return p;
}

// ---- layouts ----

class LayoutText {
 public:
  explicit LayoutText(bool pages) : pages_(pages) {}

  // A view on page `page` (-1: not on a page); id empty for a fresh one.
  void View(const char* cls, std::string id, const Box& b, int32_t control, int32_t page, const std::string& options) {
    if (id.empty()) id = FreshId();
    char head[200];
    const bool onPanel = pages_ && page >= 0;
    std::snprintf(head, sizeof head, "%s %s %d %d %d %d %d %s %d", cls, id.c_str(), int(b.top), int(b.left), int(b.bottom),
                  int(b.right), int(control), onPanel ? "MPV1" : "-", int(onPanel ? page : 0));
    text_ += head;
    if (!options.empty()) text_ += " " + options;
    text_ += "\n";
  }
  void Line(const std::string& line) { text_ += line + "\n"; }
  const std::string& Text() const { return text_; }

 private:
  // "V" and three base-36 digits: ids no named view uses.
  std::string FreshId() {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int n = next_++;
    return std::string("V") + kDigits[(n / 1296) % 36] + kDigits[(n / 36) % 36] + kDigits[n % 36];
  }

  bool pages_;
  int next_ = 0;
  std::string text_;
};

std::string Number(int32_t n) { return std::to_string(n); }

std::string StepViewId(const char* base, int32_t i) {
  char id[8];
  std::snprintf(id, sizeof id, "%c%c%02d", base[0], base[1], int(i));
  return id;
}

// The index of a step in a parameter named "<prefix><n><suffix>" (1-based n), or -1.
int32_t NumberedStep(int32_t tag, const char* prefix, const char* suffix) {
  const char* name = GetParameterName(tag);
  const size_t p = std::strlen(prefix), s = std::strlen(suffix), n = std::strlen(name);
  if (n <= p + s || std::strncmp(name, prefix, p) != 0 || std::strcmp(name + n - s, suffix) != 0) return -1;
  return std::atoi(name + p) - 1;
}

int32_t ParameterNamed(const char* name) {
  for (int32_t i = 0; i < kStoreParamCount; ++i)
    if (std::strcmp(GetParameterName(i), name) == 0) return i;
  std::fprintf(stderr, "make_rtas_resources: no parameter %s\n", name);
  std::exit(1);
}

// The views of one control row; false for a row that makes none.
void RowViews(LayoutText& t, const ControlTableRow& r, int32_t groupItem) {
  if (r.kind == kControlGroupArea || r.kind == kControlInvisible) return;
  const Box b = Clipped(r);
  const int32_t control = r.tag + 1;
  const int32_t page = r.parent >= 0 ? r.parent : -1;
  switch (r.kind) {
    case kControlKnob:
      t.View("PictDialControlEditor", "", b, control, page, Number(KnobFrames(r.picture)) + " " + Number(kKnobFrameCount));
      break;
    case kControlOnOff:
      // A stepped switch shows its step's picture; the patterns' bypass (a continuous word) is an
      // on/off button between its ends, as the editor's are.
      if (IsParameterDiscrete(r.tag)) t.View("ControlPicture", "", b, control, page, Number(TwoStatePicture(r.picture)));
      else t.View("PictButton", "", b, control, page, Number(TwoStatePicture(r.picture)));
      break;
    case kControlGroupButton:
      t.View("PictButton", "", b, control, page, Number(TwoStatePicture(r.picture)) + " " + Number(groupItem));
      break;
    case kControlMenu:
      t.View("PictDropdown", "", b, control, page, "BasePictureID " + Number(MenuItemPicture(r)));
      break;
    case kControlSteppedMenu:
      t.View("TextCustomPopup", "", b, control, page,
             "FontType \"Geneva\" FontSize 10 FontFace 0 TextAlignment centered LeftInset 1 RightInset 1 VerticalOffset 2");
      break;
    case kControlUpDown:
      t.View("UpDownButton", "", b, control, page,
             "BasePictureID " + Number(ThreeStatePicture(r.picture)) + " Increment " +
                 (r.picture == kPictureStepDown ? "-1" : "1"));
      break;
    case kControlSlider: {
      std::string id;
      for (int n = 1; n <= 2; ++n) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "Pattern %d: Step ", n);
        const int32_t step = NumberedStep(r.tag, prefix, " Level");
        if (step >= 0) id = StepViewId(n == 1 ? "P1" : "P2", step);
      }
      t.View("SliderNv", id, b, control, page, "kKnobID " + Number(ThreeStatePicture(r.picture)));
      break;
    }
    default:
      break;
  }
}

// full: the window with its tab strip and every page; else the variant with the first page only.
std::string Layout(bool full) {
  LayoutText t(full);
  t.Line(full ? "# Quillarvent's window, made from the editor's control table"
              : "# Quillarvent's window without its tab strip: the Easy page alone");
  t.Line("window " + Number(kWindowWidth) + " " + Number(kWindowHeight));
  t.View("BackgroundPictView", "BACK", Box{0, 0, kWindowWidth, kWindowHeight}, 0, -1, Number(kWindowPicture));
  const Box pages = AreaOf(0);
  if (full) {
    std::string tabs = "\"MPV1\"";
    for (int32_t i = 0; i < kPageCount; ++i) {
      const PictureRecipe* recipe = FindPictureRecipe(qv::kTabPictures[i]);
      tabs += " \"" + std::string(recipe && recipe->text ? recipe->text : "") + "\" " + Number(kTabFaces + 2 * i) + " " +
              Number(kTabFaces + 2 * i + 1) + " 0";
    }
    const int32_t top = kTabViewTop + kTabStripTop;
    t.View("TabView", "TAB1", Box{kTabViewLeft + kTabStripLeft, top, kTabViewLeft + kTabStripRight, top + kPageCount * kTabHeight},
           0, -1, tabs);
    t.View("MultiPanelView", "MPV1", pages, 0, -1, "0");
  }
  for (int32_t page = 0; page < (full ? kPageCount : 1); ++page) {
    char id[8];
    std::snprintf(id, sizeof id, "PAG%d", int(page));
    t.View("Picture", id, pages, 0, page, Number(kPageBackgrounds + page));
  }

  const ControlTableRow* rows = GetControlTable();
  int32_t groupItem = 0, previous = -1;
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = rows[i];
    if (r.tag != previous) groupItem = 0;
    previous = r.tag;
    if (!full && r.parent > 0) continue;
    RowViews(t, r, groupItem);
    if (r.kind == kControlGroupButton) ++groupItem;
  }

  if (full) {
    // The step lamps, as wide as their pitch and tall enough for a line of text.
    const ControlTableRow* lamps = GetStepDisplayTable();
    for (int32_t i = 0; i < kStepDisplayCount; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "Arpeggiator: Step %d Volume", int(i + 1));
      const Box b{lamps[i].left, lamps[i].top, lamps[i].left + kLampWidth, lamps[i].top + kLampHeight};
      t.View("ControlLabel", StepViewId("AL", i), b, ParameterNamed(name) + 1, lamps[i].parent,
             Number(kLampPictures) + " center");
    }
  }
  // The Easy labels, centred under their knobs.
  for (int32_t i = 0; i < kControlTableRowCount; ++i) {
    const ControlTableRow& r = rows[i];
    if (r.kind != kControlKnob || r.tag < kFirstEasyParam || r.tag >= kFirstEasyParam + kEasySlotCount) continue;
    const int32_t left = r.left - (kEasyLabelWidth - (r.right - r.left)) / 2, top = r.bottom + kEasyLabelGap;
    t.View("Label", "ESL" + Number(r.tag - kFirstEasyParam + 1), Box{left, top, left + kEasyLabelWidth, top + kEasyLabelHeight},
           0, r.parent, "");
  }
  return t.Text();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_rtas_resources <file.rsr>\n");
    return 2;
  }
  std::vector<qvrsr::Entry> entries{qvrsr::Layout(1000, Layout(true)), qvrsr::Layout(1001, Layout(false))};
  for (qvrsr::Entry& e : Pictures()) entries.push_back(std::move(e));
  if (qvrsr::WriteFile(argv[1], entries)) return 0;
  std::fprintf(stderr, "make_rtas_resources: cannot write %s\n", argv[1]);
  return 1;
}
