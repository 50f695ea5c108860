// Runs this test program again as a child process, with gtest arguments.
#pragma once
#include <string>

namespace qvtest {

// The child's exit code (-1 when it did not start); its output (both streams) goes to outputPath.
int RunSelf(const std::string& arguments, const std::string& outputPath);

}  // namespace qvtest
