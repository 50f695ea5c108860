// A test program that crashes fails: checked on a child run of this program whose test (disabled
// in the ordinary run) writes through a null pointer.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/selftest/RunSelf.h"

namespace {

void WriteThroughNull() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

TEST(CrashChild, DISABLED_WritesThroughNull) { WriteThroughNull(); }
// As a render thread would.
TEST(CrashChild, DISABLED_WritesThroughNullOnAnotherThread) {
  std::thread other(&WriteThroughNull);
  other.join();
}

class TestPrograms : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Crashes, TestPrograms,
                         ::testing::Values("WritesThroughNull", "WritesThroughNullOnAnotherThread"));

TEST_P(TestPrograms, OneThatCrashesEndsWithAFailure) {
  const qvtest::ChildRun child = qvtest::RunSelfTests(std::string("CrashChild.DISABLED_") + GetParam());
  const int code = child.code;
  const std::string& output = child.output;
  EXPECT_NE(code, 0) << output;
  EXPECT_EQ(output.find("[       OK ]"), std::string::npos) << output;
#ifdef _WIN32
  // Ended by the programs' own filter, which names the access violation and its address.
  EXPECT_EQ(code, 3) << output;
  const std::string said = "\nunhandled exception c0000005 at ";
  const size_t at = output.find(said);
  ASSERT_NE(at, std::string::npos) << output;
  const std::string line = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
  const std::string tail = ": the test program ends";
  ASSERT_GT(line.size(), said.size() - 1 + tail.size()) << line;
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
#endif
}

}  // namespace
