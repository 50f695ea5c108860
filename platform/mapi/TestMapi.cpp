// The test mail library. MAPISendMail appends what it was handed, one item a line, to the file
// that QV_MAPI_RECORD names, and returns the number in QV_MAPI_RESULT (0 when unset). Texts are
// written with "\" escapes for "\", CR and LF, so the note's bytes can be compared exactly.
// QvTestMapiVariant lets a test make sure it is talking to this library: 1 full, 2 no MAPILogon.
#include <windows.h>
// After <windows.h>.
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Escaped(const char* text) {
  if (!text) return "(null)";
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\')
      out += "\\\\";
    else if (*p == '\n')
      out += "\\n";
    else if (*p == '\r')
      out += "\\r";
    else
      out += *p;
  }
  return out;
}

std::string Environment(const char* name) {
  char value[1024] = "";
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE session, ULONG_PTR window, lpMapiMessage message, FLAGS flags, ULONG reserved) {
  std::string r;
  r += "flags " + std::to_string(flags) + "\n";
  r += "session " + std::to_string(static_cast<unsigned long long>(session)) + "\n";
  r += std::string("window ") + (window ? "set" : "null") + "\n";
  r += "reserved " + std::to_string(reserved) + "\n";
  if (message) {
    r += "subject " + Escaped(message->lpszSubject) + "\n";
    r += "note " + Escaped(message->lpszNoteText) + "\n";
    r +=
        "originator " + (message->lpOriginator ? std::to_string(message->lpOriginator->ulRecipClass) : "(null)") + "\n";
    r += "recipients " + std::to_string(message->nRecipCount) + "\n";
    for (ULONG i = 0; i < message->nRecipCount && message->lpRecips; ++i) {
      const MapiRecipDesc& d = message->lpRecips[i];
      r += "recipient " + std::to_string(d.ulRecipClass) + " " + Escaped(d.lpszName) + " | " + Escaped(d.lpszAddress) +
           "\n";
    }
    r += "files " + std::to_string(message->nFileCount) + "\n";
    for (ULONG i = 0; i < message->nFileCount && message->lpFiles; ++i) {
      const MapiFileDesc& f = message->lpFiles[i];
      r += "file " + std::to_string(f.nPosition) + " " + Escaped(f.lpszPathName) + " | " + Escaped(f.lpszFileName) +
           "\n";
    }
  }
  const std::string path = Environment("QV_MAPI_RECORD");
  if (!path.empty()) {
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
      std::fwrite(r.data(), 1, r.size(), f);
      std::fclose(f);
    }
  }
  return ULONG(std::strtoul(Environment("QV_MAPI_RESULT").c_str(), nullptr, 10));
}

#ifndef QV_MAPI_WITHOUT_LOGON
// Present for the program's check; never called by it.
__declspec(dllexport) ULONG WINAPI MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE session) {
  if (session) *session = 0;
  return MAPI_E_FAILURE;
}
#endif

#ifdef QV_MAPI_WITHOUT_LOGON
__declspec(dllexport) int QvTestMapiVariant() { return 2; }
#else
__declspec(dllexport) int QvTestMapiVariant() { return 1; }
#endif

}  // extern "C"
