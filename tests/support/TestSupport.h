// Small helpers shared by the test executables.
#pragma once
#include <string>

namespace qvtest {

// A fresh, empty folder for one test's files (under the system's temporary folder).
// Returned with the platform's separator, without a trailing one.
std::string MakeTempDir(const std::string& tag);
// Reads a whole file; empty when it cannot be opened.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// The folder of the running test program (the build's bin folder), without a trailing separator.
std::string ProgramFolder();

}  // namespace qvtest
