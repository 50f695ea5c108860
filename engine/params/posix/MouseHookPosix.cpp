// Native stand-in: no desktop hook; a fixed screen size so the values stay computable.
#include "params/MouseHook.h"

namespace qv {

void PlatformGetMouseScreenSize(int32_t* width, int32_t* height) {
  *width = 1280;
  *height = 1024;
}
bool PlatformInstallMouseHook() { return true; }
void PlatformRemoveMouseHook() {}

}  // namespace qv
