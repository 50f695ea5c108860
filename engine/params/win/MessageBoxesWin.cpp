#include <windows.h>

#include "params/MessageBoxes.h"

namespace qv {

static_assert(kBoxOk == MB_OK && kBoxYesNo == MB_YESNO && kBoxIconError == MB_ICONERROR &&
                  kBoxIconWarning == MB_ICONWARNING && kBoxIconInformation == MB_ICONINFORMATION &&
                  kBoxAnswerOk == IDOK && kBoxAnswerYes == IDYES && kBoxAnswerNo == IDNO,
              "box types and answers are Win32's");

int32_t PlatformMessageBox(void* owner, const char* text, const char* caption, uint32_t type) {
  return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

}  // namespace qv
