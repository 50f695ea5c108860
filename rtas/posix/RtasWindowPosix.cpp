// Natively there are no windows and no browser.
#include "rtas/RtasDialogs.h"

namespace qv {

void WindowPointToScreen(void*, int32_t*, int32_t*) {}
void CRtasDialogs::OpenWebPage(const char*) {}

}  // namespace qv
