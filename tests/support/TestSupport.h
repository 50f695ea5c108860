// Small helpers shared by the test executables.
#pragma once
#include <chrono>
#include <string>
#include <thread>

namespace qvtest {

// This process's folder for test files, <system temp>/qvtest-<pid>-<random>, made on first use:
// no two processes share one, so concurrent runs cannot touch each other's files. Returned with
// the platform's separator, without a trailing one; empty when it cannot be made.
std::string TestRoot();
// A fresh, empty folder for one test's files, under TestRoot(). The test program's listener
// (GTestMain) removes it when the test passes and keeps it, named, when the test fails.
std::string MakeTempDir(const std::string& tag);
// For programs without the listener (and the listener itself): removes TestRoot() with
// everything in it when passed, else names each folder kept ("[  KEPT    ] <path>").
void EndTestRoot(bool passed);
// The gtest listener that removes a passed test's folders and keeps a failed one's; GTestMain
// installs it. closeFiles, when given, runs after the last test: it closes what the program keeps
// open for its whole life (Windows removes no open file).
void InstallTempFolderKeeper(void (*closeFiles)() = nullptr);

// The line end of the platform's text files, as the engine's text writers end their lines.
#ifdef _WIN32
inline const std::string kEol = "\r\n";
#else
inline const std::string kEol = "\n";
#endif

// Reads a whole file; empty when it cannot be opened.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// The folder of the running test program (the build's bin folder), without a trailing separator.
std::string ProgramFolder();
// The running process's id.
unsigned long ProcessId();

// How long a test waits for something that must come: long, because a loaded machine (several
// runs at once) can take that long, and free, because a wait ends as soon as its condition holds.
constexpr std::chrono::milliseconds kWaitDeadline{120000};

// Checks condition() until it holds or the deadline passes (then once more); between checks it
// sleeps a few milliseconds, or calls idle() (e.g. to handle the thread's messages) when given.
template <class Condition, class Idle>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline, Idle idle) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    idle();
  }
  return true;
}
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil(condition, deadline, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

}  // namespace qvtest
