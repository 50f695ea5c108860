/*
 * Starts a child process with stdout and stderr going to one file, waits for it to end, and reads
 * output files back as text or as binary words. The file's path is all that links the steps.
 * RunProgram returns once the child has ended or failed to start, so ProgramText is called after
 * it.
 */
#include "support/win/ProgramRunner.h"

#include <windows.h>

#include <vector>

#include "support/TestSupport.h"

namespace qvtest {

int RunProgram(const std::string& commandLine, const std::string& outputPath) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessA may write into its command line, so it gets a mutable, zero-terminated copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(out);
  if (!started) return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, DWORD(kWaitDeadline.count())) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    // Still running: ended, and a failure (its exit code would read STILL_ACTIVE, 259).
    TerminateProcess(pi.hProcess, DWORD(-1));
    // Termination is asynchronous; this waits until the process is really gone.
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

std::string ProgramText(const std::string& outputPath) {
  std::string out;
  for (char c : ReadFileBytes(outputPath))
    if (c != '\r') out += c;
  return out;
}

uint32_t LittleEndian32(const std::string& b, size_t at) {
  // Without the uint8_t step a signed char 0x80 would widen to 0xFFFFFF80 and spoil the higher
  // bytes. Needs at + 3 inside b.
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace qvtest
