#include "rtas/RtasDialogs.h"

namespace qv {

namespace {
CRtasDialogs defaultDialogs;
CRtasDialogs* current = &defaultDialogs;
}  // namespace

// The default members open the shared dialogs (rtas/win); the native build has no windows.
CRtasDialogs::~CRtasDialogs() = default;

void SetRtasDialogs(CRtasDialogs* dialogs) { current = dialogs ? dialogs : &defaultDialogs; }
CRtasDialogs* GetRtasDialogs() { return current; }

}  // namespace qv
