/*
 * Holds the picture library as one constant table and answers two questions about it: the whole
 * list with its length, or the single row of a given id. Callers get pointers into the table
 * itself, so nothing is copied or freed and a row stays valid for the whole run. There is no state
 * to set up and no order of calls to keep.
 */
#include "vst/EditorPictures.h"

namespace qv {
namespace {

// These sizes repeat numbers of the control table: 126 is also the width of the tab strip, 609 is
// 735 - 126 and 529 is a page's height. Change them together.
constexpr int32_t kTabWidth = 126, kTabHeight = 36;
constexpr int32_t kPageWidth = 609, kPageHeight = 529;

// Rows go by rising id with gaps, so a row's place says nothing about its id. The meaning of the
// variant depends on the kind: for a page it is the page number and must agree with kPagePictures,
// where entry 6 is picture 136 and the row for 136 carries 6. A knob strip is as high as all its
// frames together, 38 * 32 = 1216.
const PictureRecipe kPictures[] = {
    {131, PictureKind::kTab, kTabWidth, kTabHeight, "Osc 3", 0},
    {132, PictureKind::kCommand, 428, 34, "Easy Parameters", 1},
    {133, PictureKind::kWindow, 760, 584, nullptr, 0},
    {134, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 0},
    {135, PictureKind::kTab, kTabWidth, kTabHeight, "Easy", 0},
    {136, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 6},
    {137, PictureKind::kTab, kTabWidth, kTabHeight, "Filters", 0},
    {138, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 7},
    {139, PictureKind::kTab, kTabWidth, kTabHeight, "LFOs + FX", 0},
    {140, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 8},
    {141, PictureKind::kTab, kTabWidth, kTabHeight, "Arp + Patterns", 0},
    {142, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 4},
    {143, PictureKind::kTab, kTabWidth, kTabHeight, "Mod 1 + 2", 0},
    {144, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 5},
    {145, PictureKind::kTab, kTabWidth, kTabHeight, "Mod 3 + 4", 0},
    {146, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 1},
    {147, PictureKind::kTab, kTabWidth, kTabHeight, "Osc 1", 0},
    {148, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 2},
    {149, PictureKind::kTab, kTabWidth, kTabHeight, "Osc 2", 0},
    {150, PictureKind::kPage, kPageWidth, kPageHeight, nullptr, 3},
    {153, PictureKind::kTabView, 735, 529, nullptr, 0},
    {155, PictureKind::kKnob, kKnobSize, kKnobSize * kKnobFrames, nullptr, 0},
    {156, PictureKind::kKnob, kKnobSize, kKnobSize * kKnobFrames, nullptr, 1},
    {157, PictureKind::kHandle, 21, 10, nullptr, 0},
    {158, PictureKind::kHandle, 12, 8, nullptr, 0},
    {159, PictureKind::kHandle, 10, 12, nullptr, 1},
    {160, PictureKind::kSwitch, 63, 22, "Unison", 0},
    {161, PictureKind::kSwitch, 40, 22, "Bypass", 1},
    {162, PictureKind::kSwitch, 40, 22, "Sync", 0},
    {165, PictureKind::kSwitch, 63, 22, "Legato", 0},
    {166, PictureKind::kSwitch, 63, 22, "Audio In", 0},
    {167, PictureKind::kSwitch, 40, 22, "Split", 0},
    {168, PictureKind::kSwitch, 40, 22, "Parallel", 0},
    {169, PictureKind::kSwitch, 40, 22, "Series", 0},
    {170, PictureKind::kSwitch, 40, 22, "Note", 0},
    {171, PictureKind::kSwitch, 40, 22, "Osc 1", 0},
    {172, PictureKind::kSwitch, 40, 22, "Fixed", 0},
    {173, PictureKind::kSwitch, 40, 22, "Add", 0},
    {174, PictureKind::kSwitch, 40, 22, "Sub", 0},
    {175, PictureKind::kSwitch, 40, 22, "Mul", 0},
    {176, PictureKind::kSwitch, 40, 22, "LinExp", 0},
    {177, PictureKind::kSwitch, 40, 22, "Exp", 0},
    {178, PictureKind::kSwitch, 40, 22, "Lin", 0},
    {179, PictureKind::kSwitch, 40, 22, "PM", 0},
    {180, PictureKind::kSwitch, 40, 22, "FM", 0},
    {181, PictureKind::kSwitch, 40, 22, "Note", 0},
    {182, PictureKind::kSwitch, 40, 22, "Fixed", 0},
    {183, PictureKind::kSwitch, 40, 22, "Beat", 0},
    {184, PictureKind::kSwitch, 40, 22, "LFO", 0},
    {189, PictureKind::kSwitch, 40, 22, "x1", 0},
    {190, PictureKind::kSwitch, 40, 22, "x1.5", 0},
    {191, PictureKind::kSwitch, 40, 22, "/3", 0},
    {192, PictureKind::kSwitch, 40, 22, "Off", 0},
    {193, PictureKind::kSwitch, 40, 22, "On", 0},
    {194, PictureKind::kMenuFace, 24, 14, nullptr, 0},
    {195, PictureKind::kMenuFace, 36, 14, nullptr, 0},
    {196, PictureKind::kMenuFace, 48, 14, nullptr, 0},
    {197, PictureKind::kMenuFace, 64, 14, nullptr, 0},
    {202, PictureKind::kStepper, 10, 14, nullptr, 1},
    {203, PictureKind::kStepper, 10, 14, nullptr, -1},
    {216, PictureKind::kSwitch, 43, 22, "Poly", 0},
    {222, PictureKind::kSwitch, 43, 22, "Mono", 0},
    {234, PictureKind::kCommand, 63, 22, "Preset Info", 0},
    {235, PictureKind::kCommand, 63, 22, "Midi Links", 0},
    {236, PictureKind::kCommand, 63, 22, "Tuning", 0},
    {237, PictureKind::kLamp, 23, 24, nullptr, 0},
};

}  // namespace

// The count comes from the size of the array, so a new row is counted without another edit.
const PictureRecipe* GetPictureRecipes(int32_t& count) {
  count = int32_t(sizeof kPictures / sizeof kPictures[0]);
  return kPictures;
}

// A linear search, because the ids have gaps and cannot serve as an index.
const PictureRecipe* FindPictureRecipe(int32_t id) {
  for (const PictureRecipe& p : kPictures)
    if (p.id == id) return &p;
  // 151, for example, lies between two held ids but has no row and ends here, so callers must test
  // the result.
  return nullptr;
}

}  // namespace qv
