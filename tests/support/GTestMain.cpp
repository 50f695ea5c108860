#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#endif

#include "params/LogFile.h"
#include "support/TestSupport.h"

#ifdef _WIN32
namespace {

// An exception nothing handles ends the program at once with exit code 3, saying what and where.
// Left to wine, its debugger takes the crash, and the program's exit code is then wine's to choose
// (it has been 0, so that the crash passed).
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "unhandled exception %08lx at %p: the test program ends\n",
               static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode), e->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  SetUnhandledExceptionFilter(&EndOnUnhandledException);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  // The log stays open in a test's folder while the shared engine a test left lives.
  qvtest::InstallTempFolderKeeper(&qv::CloseLogFile);
  return RUN_ALL_TESTS();
}
