// One mail message handed to the system's mail program through Simple MAPI. Building a message
// loads MAPI32.DLL (once for all messages alive; it is freed when a message goes) and looks up
// MAPISendMail and MAPILogon; a failure is shown (strings IDS_MAIL_LOAD_FAILED and IDS_MAIL_DLL_INVALID) and kept as the error
// code. Send shows the mail program's own send dialog, modal to the owner's top-level window.
//
// Threads: UI thread only; Send blocks it until the mail program's dialog closes.
#pragma once
#include <windows.h>
// After <windows.h>.
#include <mapi.h>

#include <deque>
#include <string>
#include <vector>

namespace qv {

class CMapiMessage {
 public:
  enum Error { kNoError = 0, kNoLibrary = 1, kNoEntryPoint = 2, kRecipientsFull = 3, kAttachmentsFull = 5 };

  // owner: the window whose top-level window the send dialog is modal to.
  explicit CMapiMessage(HWND owner);
  ~CMapiMessage();
  CMapiMessage(const CMapiMessage&) = delete;
  CMapiMessage& operator=(const CMapiMessage&) = delete;

  // The error code, reset to 0.
  int TakeError();
  // One MAPI_TO recipient per ";"-separated name (empty pieces skipped), with no address: the
  // mail program resolves the name. 0 when the array could not grow.
  int AddRecipients(const char* list);
  void SetSubject(const char* text) { subject_ = text ? text : ""; }
  // title may be null.
  int AddAttachment(const char* path, const char* title);
  // Sends through the mail program's dialog: 1 when the mail program reports it sent (result 0).
  int Send();

  std::string body;

 private:
  const char* Keep(const char* text);

  HWND owner_;
  MapiMessage message_ = {};
  MapiRecipDesc originator_ = {};
  std::vector<MapiRecipDesc> recipients_;
  std::vector<MapiFileDesc> files_;
  std::deque<std::string> texts_;  // the names and paths the records point to
  std::string subject_;
  int error_ = kNoError;
  LPMAPISENDMAIL sendMail_ = nullptr;
  LPMAPILOGON logon_ = nullptr;
};

}  // namespace qv
