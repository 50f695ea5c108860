/*
 * Collects recipients, attachments, subject and body as Simple MAPI records and passes them to the
 * mail program in one blocking call. The constructor loads the library and looks up the entry
 * points; without the send entry, Send returns 0 at once. The records hold raw pointers into
 * texts_, so the texts must outlive the call, after which Send clears both. Failures to load or to
 * grow a list leave a code for TakeError, while Send reports its outcome by its result and a box.
 */
#include "standalone/win/MapiMessage.h"

#include <cstring>
#include <new>

#include "mfc/Application.h"
#include "params/MessageBoxes.h"
#include "standalone/win/StandAloneApp.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

namespace {
// Shared by every message alive; freed with the first message that goes.
HMODULE mapiLibrary = nullptr;

template <class F>
F Entry(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(mapiLibrary, name)));
}

// Disables the top-level windows of this thread other than owner for the send dialog, and
// enables them again afterwards.
struct ThreadWindows {
  HWND owner;
  std::vector<HWND> disabled;
  static BOOL CALLBACK Collect(HWND window, LPARAM context) {
    ThreadWindows* self = reinterpret_cast<ThreadWindows*>(context);
    // Hidden or already disabled windows stay off the list, so enabling the list afterwards does
    // not wake a window that was disabled before the send.
    if (window != self->owner && IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      self->disabled.push_back(window);
    }
    return TRUE;
  }
};
}  // namespace

CMapiMessage::CMapiMessage(HWND owner) : owner_(owner) {
  originator_.ulRecipClass = MAPI_ORIG;
  message_.lpOriginator = &originator_;
  if (!mapiLibrary) mapiLibrary = LoadLibraryA("MAPI32.DLL");
  if (!mapiLibrary) {
    AppMessageBox(IDS_MAIL_LOAD_FAILED, kBoxOk);
    error_ = kNoLibrary;
    return;
  }
  sendMail_ = Entry<LPMAPISENDMAIL>("MAPISendMail");
  logon_ = Entry<LPMAPILOGON>("MAPILogon");
  if (!sendMail_ || !logon_) {
    AppMessageBox(IDS_MAIL_DLL_INVALID, kBoxOk);
    error_ = kNoEntryPoint;
  }
}

CMapiMessage::~CMapiMessage() {
  if (mapiLibrary) {
    FreeLibrary(mapiLibrary);
    mapiLibrary = nullptr;
  }
}

int CMapiMessage::TakeError() {
  const int e = error_;
  error_ = kNoError;
  return e;
}

// A deque does not move its elements when it grows at the end, so pointers returned earlier stay
// valid; in a vector, short strings would move together with their text.
const char* CMapiMessage::Keep(const char* text) {
  texts_.emplace_back(text);
  return texts_.back().c_str();
}

int CMapiMessage::AddRecipients(const char* list) {
  if (!list) return 1;
  const std::string all = list;
  size_t start = 0;
  // For "a;;b" (size 4) the pieces are "a", an empty one and "b"; start then becomes 5, which ends
  // the loop.
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string piece = all.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    try {
      MapiRecipDesc recipient = {};
      recipient.ulRecipClass = MAPI_TO;
      recipient.lpszName = const_cast<char*>(Keep(piece.c_str()));
      recipients_.push_back(recipient);
    } catch (const std::bad_alloc&) {
      error_ = kRecipientsFull;
      return 0;
    }
  }
  return 1;
}

// A null title leaves the file name field null, and MAPI then shows the name from the path.
int CMapiMessage::AddAttachment(const char* path, const char* title) {
  try {
    MapiFileDesc file = {};
    file.lpszPathName = const_cast<char*>(Keep(path ? path : ""));
    if (title) file.lpszFileName = const_cast<char*>(Keep(title));
    files_.push_back(file);
  } catch (const std::bad_alloc&) {
    error_ = kAttachmentsFull;
    return 0;
  }
  return 1;
}

int CMapiMessage::Send() {
  if (!sendMail_) return 0;
  mfc::BeginWaitCursor();
  // Each attachment takes the place of one blank appended to the body.
  const size_t length = body.size();
  body.append(files_.size(), ' ');
  // With the body "Hello" and two files the text grows to 7 characters and the files get positions
  // 5 and 6.
  for (size_t i = 0; i < files_.size(); ++i) files_[i].nPosition = ULONG(length + i);
  message_.lpszSubject = const_cast<char*>(subject_.c_str());
  // Taken after the append, which may move the body's buffer.
  message_.lpszNoteText = const_cast<char*>(body.c_str());
  message_.nRecipCount = ULONG(recipients_.size());
  message_.lpRecips = recipients_.empty() ? nullptr : recipients_.data();
  message_.nFileCount = ULONG(files_.size());
  message_.lpFiles = files_.empty() ? nullptr : files_.data();

  // Modal to the owner's top-level window, as a dialog of ours would be.
  HWND top = owner_ ? GetAncestor(owner_, GA_ROOT) : nullptr;
  ThreadWindows others{top, {}};
  EnumThreadWindows(GetCurrentThreadId(), &ThreadWindows::Collect, reinterpret_cast<LPARAM>(&others));
  if (top) {
    EnableWindow(top, FALSE);
    SetCapture(top);
  }
  SetFocus(nullptr);
  const ULONG result = sendMail_(0, reinterpret_cast<ULONG_PTR>(top), &message_, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  if (top) {
    ReleaseCapture();
    // Enabled before it is activated, since a disabled window can not take the keyboard focus.
    EnableWindow(top, TRUE);
    SetActiveWindow(top);
    SetFocus(top);
  }
  for (HWND window : others.disabled) EnableWindow(window, TRUE);

  // Whatever the result, recipients and attachments must be added again for another Send; subject
  // and body are kept.
  recipients_.clear();
  files_.clear();
  texts_.clear();
  message_.nRecipCount = 0;
  message_.lpRecips = nullptr;
  message_.nFileCount = 0;
  message_.lpFiles = nullptr;

  // Only the mail program's success is a sent mail; a cancelled dialog or a failed logon is not.
  const bool sent = result == SUCCESS_SUCCESS;
  AppMessageBox(sent ? "Message sent successfuly" : "Message could not be sent.", kBoxOk);
  mfc::EndWaitCursor();
  return sent ? 1 : 0;
}

}  // namespace qv
