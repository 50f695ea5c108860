// The one way every part of the program shows a message box: the shells, the shared dialogs and
// the editor call ShowBox; tests answer the boxes by setting a function in its place. Windows
// builds show the system's box (win/), native builds answer OK (posix/).
//
// UI thread only.
#pragma once
#include <cstdint>

namespace qv {

// Types and answers as Win32 spells them.
constexpr uint32_t kBoxOk = 0x00;
constexpr uint32_t kBoxYesNo = 0x04;
constexpr uint32_t kBoxIconError = 0x10;
constexpr uint32_t kBoxIconWarning = 0x30;
constexpr uint32_t kBoxIconInformation = 0x40;
constexpr int32_t kBoxAnswerOk = 1;
constexpr int32_t kBoxAnswerYes = 6;
constexpr int32_t kBoxAnswerNo = 7;

// owner: the owning window, or null for a box without owner. Returns the button pressed.
int32_t ShowBox(void* owner, const char* text, const char* caption, uint32_t type);

// Tests answer the boxes: while a function is set, ShowBox calls it instead. Null restores the
// system's box.
using MessageBoxFunction = int32_t (*)(void* owner, const char* text, const char* caption, uint32_t type);
void SetMessageBoxFunction(MessageBoxFunction f);

// Platform seam: asks the stand-in when one is set, else shows the system's box. On Windows the
// box, stand-in or not, belongs to the dialog owner it runs under and answers Cancel when that
// owner ended it (params/win/ModalDlg.h).
int32_t PlatformShowBox(MessageBoxFunction standIn, void* owner, const char* text, const char* caption,
                        uint32_t type);

}  // namespace qv
