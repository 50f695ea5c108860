// Runs this test program again as a child process, with gtest arguments.
#pragma once
#include <string>

#include "support/TestSupport.h"

namespace qvtest {

// The child's exit code (-1 when it did not start); its output (both streams) goes to outputPath.
int RunSelf(const std::string& arguments, const std::string& outputPath);

// The child runs the tests `filter` names, disabled ones too: its exit code and its output (both
// streams, without carriage returns).
struct ChildRun {
  int code = -1;
  std::string output;
};
inline ChildRun RunSelfTests(const std::string& filter) {
  const std::string path = MakeTempDir("child-output") + "/out.txt";
  ChildRun run;
  run.code = RunSelf("--gtest_also_run_disabled_tests --gtest_filter=" + filter, path);
  for (char c : ReadFileBytes(path))
    if (c != '\r') run.output += c;
  return run;
}

}  // namespace qvtest
