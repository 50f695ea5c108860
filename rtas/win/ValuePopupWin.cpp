/*
 * Builds a menu of the control's value texts, tracks it and turns the chosen command back into a
 * step. InstallValuePopup hands RunValuePopup to the view kit's seam. Once created, the menu is
 * destroyed on every way out.
 */
#include <windows.h>

#include "params/win/MenuHelpers.h"
#include "pll/PlugInControls.h"
#include "pll/ViewKit.h"
#include "digiext/DigiExtApi.h"
#include "rtas/ValuePopup.h"

namespace qv {

namespace {
// A menu longer than the screen scrolls; past this many steps a list of values helps no one.
constexpr int32_t kMostMenuSteps = 1024;
}  // namespace

int32_t RunValuePopup(CTextPopupControlEditor* view, int32_t steps, int32_t current) {
  CPluginControl* control = view ? view->GetControl() : nullptr;
  if (!control || steps < 1 || steps > kMostMenuSteps) return -1;
  HMENU menu = CreatePopupMenu();
  if (!menu) return -1;
  for (int32_t step = 0; step < steps; ++step) {
    char text[64];
    control->GetValueString(DiscreteValueFromStep(step, 0, steps - 1), text, sizeof text);
    // Step 0 gets id 1, so a returned id of 3 means step 2.
    const UINT id = UINT(step + 1);  // 0 is "nothing chosen"
    if (!AppendMenuItem(menu, id, text) || !ModifyMenuItem(menu, id, text, false, true, step == current)) {
      DestroyPopupMenu(menu);
      return -1;
    }
  }
  HWND window = view->GetPort() ? static_cast<HWND>(DxGetPortNativeWindow(view->GetPort())) : nullptr;
  // Without a valid window the menu has no owner and opens at the view's coordinates, unconverted.
  if (window && !IsWindow(window)) window = nullptr;
  const Rect16 r = view->GetRect();
  POINT at{r.left, r.bottom};
  if (window) ClientToScreenPoint(window, &at);
  const int chosen = TrackPopupMenuCommand(menu, window, at.x, at.y);
  DestroyPopupMenu(menu);
  return chosen >= 1 && chosen <= steps ? chosen - 1 : -1;
}

void InstallValuePopup() { SetValuePopupSeam(&RunValuePopup); }

}  // namespace qv
