// Native builds have no boxes: each is answered OK at once.
#include "params/MessageBoxes.h"

namespace qv {

int32_t PlatformMessageBox(void*, const char*, const char*, uint32_t) { return kBoxAnswerOk; }

}  // namespace qv
