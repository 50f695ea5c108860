#include "rtas/ValuePopup.h"

namespace qv {

// No menus natively: tests install their own seam.
int32_t RunValuePopup(CTextPopupControlEditor*, int32_t, int32_t) { return -1; }
void InstallValuePopup() {}

}  // namespace qv
