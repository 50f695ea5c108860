/*
 * Keeps one replaceable answer function and hands it to the platform code with every box shown.
 */
#include "params/MessageBoxes.h"

namespace qv {

namespace {
MessageBoxFunction boxFunction = nullptr;
}

int32_t ShowBox(void* owner, const char* text, const char* caption, uint32_t type) {
  return PlatformShowBox(boxFunction, owner, text, caption, type);
}

void SetMessageBoxFunction(MessageBoxFunction f) { boxFunction = f; }

}  // namespace qv
