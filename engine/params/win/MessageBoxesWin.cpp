#include <windows.h>

#include "params/MessageBoxes.h"
#include "params/win/ModalDlg.h"

namespace qv {

static_assert(kBoxOk == MB_OK && kBoxYesNo == MB_YESNO && kBoxIconError == MB_ICONERROR &&
                  kBoxIconWarning == MB_ICONWARNING && kBoxIconInformation == MB_ICONINFORMATION &&
                  kBoxAnswerOk == IDOK && kBoxAnswerYes == IDYES && kBoxAnswerNo == IDNO,
              "box types and answers are Win32's");

int32_t PlatformShowBox(MessageBoxFunction standIn, void* owner, const char* text, const char* caption,
                        uint32_t type) {
  // Ended as Cancel when the window or instance it was shown for goes first.
  CSystemDialogScope scope;
  const int32_t answer =
      standIn ? standIn(owner, text, caption, type) : MessageBoxA(static_cast<HWND>(owner), text, caption, type);
  return scope.IsCutOff() ? IDCANCEL : answer;
}

}  // namespace qv
