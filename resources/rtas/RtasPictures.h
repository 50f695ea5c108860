// The 'PICT' ids of the RTAS window's resource file (QuillarventPlugIn.dpm.rsr): the editor's
// pictures (vst/EditorPictures.h), drawn by the same code, cut into one picture per state, and
// the few the window adds. The resource program writes them, its layouts name them, and the
// reference tool (tools/rtas_references.cpp) and the tests find them by these ids.
//
// The window has the editor's geometry (vst/ControlTable.h): 760 x 584, the tab strip at the
// tab view's strip, the pages at the page area.
#pragma once
#include <cstdint>
#include <map>
#include <utility>

#include "params/ParameterTable.h"
#include "vst/ControlTable.h"
#include "vst/EditorPictures.h"

namespace qvrtas {

constexpr int32_t kWindowWidth = 760, kWindowHeight = 584;
constexpr int16_t kWindowPicture = 2000;       // the editor's window with its tab view's background
constexpr int16_t kPageBackgrounds = 2100;     // + page 0..8: the page backgrounds (609 x 529)
constexpr int16_t kTabFaces = 2200;            // + 2 * tab: the tab, + 1 while selected (126 x 18)
constexpr int32_t kTabHeight = 18;
constexpr int16_t kKnobFrameCount = qv::kKnobFrames;
constexpr int16_t kPlainKnobFrames = 2300;     // + frame: the plain knob strip's frames (38 x 38)
constexpr int16_t kCentredKnobFrames = 2400;   // + frame: the centred strip's
constexpr int16_t kLampPictures = 2500;        // the step lamp: off, + 1 on, + 2 disabled
constexpr int32_t kLampWidth = 24, kLampHeight = 17;  // the editor's lamp widened to hold a value
constexpr int32_t kEasyLabelWidth = 120, kEasyLabelHeight = 16, kEasyLabelGap = 8;  // below each Easy knob

// The frames of a knob strip of the editor.
constexpr int16_t KnobFrames(int32_t editorId) {
  return editorId == qv::kPictureKnobCentred ? kCentredKnobFrames : kPlainKnobFrames;
}
// An editor picture of two states stacked (switches, group buttons): + 0 its upper state (the
// control at its first step, or not at the button's item), + 1 its lower one.
constexpr int16_t TwoStatePicture(int32_t editorId) { return int16_t(10000 + 2 * editorId); }
// Slider handles, command buttons and steppers: + 0 normal (released), + 1 highlighted
// (pressed), + 2 disabled.
constexpr int16_t ThreeStatePicture(int32_t editorId) { return int16_t(20000 + 3 * editorId); }

// The option menus' faces with each item's text: one run of pictures per face and item list, in
// the order the control table first names them, each run as long as its list.
constexpr int16_t kMenuItemPictures = 23000;
inline const std::map<std::pair<int32_t, const void*>, int16_t>& MenuItemRuns() {
  static const std::map<std::pair<int32_t, const void*>, int16_t> runs = [] {
    std::map<std::pair<int32_t, const void*>, int16_t> r;
    int32_t next = kMenuItemPictures;
    const qv::ControlTableRow* rows = qv::GetControlTable();
    for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
      if (rows[i].kind != qv::kControlMenu) continue;
      const auto key = std::make_pair(rows[i].picture, static_cast<const void*>(qv::GetParameterValueNames(rows[i].tag)));
      if (r.count(key)) continue;
      r[key] = int16_t(next);
      next += qv::GetParameterItemCount(rows[i].tag);
    }
    return r;
  }();
  return runs;
}
// The first picture of a menu row's run (its item 0).
inline int16_t MenuItemPicture(const qv::ControlTableRow& row) {
  const auto it = MenuItemRuns().find(std::make_pair(row.picture, static_cast<const void*>(qv::GetParameterValueNames(row.tag))));
  return it == MenuItemRuns().end() ? int16_t(0) : it->second;
}

}  // namespace qvrtas
