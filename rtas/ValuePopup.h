// The view kit's value popup for the window's text and picture drop-downs: a menu of the
// control's value texts with the current one checked, at the view's lower left corner. Windows
// only; natively nothing is installed and a click chooses nothing.
#pragma once
#include <cstdint>

class CTextPopupControlEditor;

namespace qv {

void InstallValuePopup();
// The popup itself: the chosen step, or -1.
int32_t RunValuePopup(CTextPopupControlEditor* view, int32_t steps, int32_t current);

}  // namespace qv
