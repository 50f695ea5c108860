// Native builds have no boxes: each is answered OK at once.
#include "params/MessageBoxes.h"

namespace qv {

int32_t PlatformShowBox(MessageBoxFunction standIn, void* owner, const char* text, const char* caption,
                        uint32_t type) {
  return standIn ? standIn(owner, text, caption, type) : kBoxAnswerOk;
}

}  // namespace qv
