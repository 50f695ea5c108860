// The editor's control table: one row per control (or group area) of the editor window, naming
// the parameter or command it shows (its tag), the kind of control, the view it lives in, its
// rectangle in frame coordinates and its picture. The editor creates its controls from it at
// each opening; the build's picture program draws the page backgrounds from it (slider tracks,
// captions), so controls and pictures always agree.
//
// The rows are laid out once, on first use (thread-safe), by the layout in ControlTable.cpp, and
// never change. Each unit's controls lie inside its section's hit area of the context menu
// (params/ParameterClipboard.h); repeated units (oscillators, filters, modulators, controller
// LFOs, patterns) are the first unit's layout moved.
#pragma once
#include <cstdint>

namespace qv {

struct ControlTableRow {
  int32_t tag;     // parameter 0..1041 or command 1042..1047
  int32_t kind;    // ControlKind
  int32_t parent;  // kParentFrame, kParentTabView or a page 0..8
  int32_t left, top, right, bottom;  // frame coordinates, right and bottom exclusive
  int32_t picture;                   // picture id, 0 for none
};

enum ControlKind : int32_t {
  kControlKnob = 0,
  kControlGroupArea = 1,    // the area of a group of group buttons: creates nothing
  kControlOnOff = 2,
  kControlSteppedMenu = 3,  // an option menu with two up/down buttons of the same tag
  kControlSlider = 4,
  kControlUpDown = 5,
  kControlMenu = 6,
  kControlGroupButton = 7,
  kControlStepDisplay = 8,  // only in the step display table
  kControlInvisible = 9,
};

constexpr int32_t kParentFrame = -2;
constexpr int32_t kParentTabView = -1;

constexpr int32_t kControlTableRowCount = 1209;
constexpr int32_t kStepDisplayCount = 16;

// The tab view in the frame, the pages in the tab view and the tabs' strip.
constexpr int32_t kTabViewLeft = 25, kTabViewTop = 55, kTabViewRight = 760, kTabViewBottom = 584;
constexpr int32_t kPageLeft = 126, kPageTop = 0, kPageRight = 735, kPageBottom = 529;
constexpr int32_t kTabStripLeft = 0, kTabStripTop = 29, kTabStripRight = 126, kTabStripBottom = 192;
// A page's origin in frame coordinates.
constexpr int32_t kPageOriginX = kTabViewLeft + kPageLeft, kPageOriginY = kTabViewTop + kPageTop;

// The 1209 rows in table order.
const ControlTableRow* GetControlTable();
// The arpeggiator's 16 step lamps (kind 8, page 8, picture 237).
const ControlTableRow* GetStepDisplayTable();

// Texts the page backgrounds carry: captions beside controls and section titles, in the
// coordinates of their parent (page, tab view or frame). Ended by a caption with null text.
struct EditorCaption {
  int32_t parent;  // kParentFrame, kParentTabView or a page
  int32_t x, y;    // top left of the text
  const char* text;
  int32_t style;   // 0 centred on x, 1 from x, 2 a section title from x
};
const EditorCaption* GetEditorCaptions();

// Panels the pictures draw where no section of the context menu lies (the Easy page, the filter
// structure). Edges included. Ended by a box with parent kNoBox.
struct EditorBox {
  int32_t parent;
  int32_t left, top, right, bottom;
};
constexpr int32_t kNoBox = -100;
const EditorBox* GetEditorBoxes();

}  // namespace qv
