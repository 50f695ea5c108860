// Runs another program of the build from a test, as a user would start it.
#pragma once
#include <string>

namespace qvtest {

// Runs the command line with its output (both streams) to a file and waits up to two minutes;
// the exit code, or -1 when it did not start.
int RunProgram(const std::string& commandLine, const std::string& outputPath);

}  // namespace qvtest
