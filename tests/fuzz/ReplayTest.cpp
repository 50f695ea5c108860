// Every input the fuzzer ever found wrong (tests/fuzz/regressions/<target>/, copied beside the
// program by the build) and every seed the project's writers make, replayed through the fuzz
// targets' own checks: a reader that regresses fails here, in every configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReaderChecks.h"
#include "params/FileHelpers.h"
#include "support/TestSupport.h"

namespace {

std::string JoinPath(const std::string& a, const std::string& b) { return a + qv::kPathSeparator + b; }

class ReaderReplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = qvtest::MakeTempDir("readers");
    prepared_ = qvfuzz::PrepareReaderWorld(root_);
  }
  void SetUp() override { ASSERT_TRUE(prepared_); }

  // Runs every file of folder/<target>/ through the target's check; returns how many ran.
  static int ReplayFolder(const std::string& folder) {
    int count = 0;
    int targets = 0;
    const qvfuzz::ReaderTarget* all = qvfuzz::GetReaderTargets(&targets);
    for (int t = 0; t < targets; ++t) {
      std::string dir = JoinPath(folder, all[t].name);
      std::vector<qv::FolderListEntry> files;
      if (!qv::PlatformListFolder(dir.c_str(), files)) continue;
      for (const qv::FolderListEntry& f : files) {
        if (f.isFolder) continue;
        std::string bytes = qvtest::ReadFileBytes(JoinPath(dir, f.name));
        EXPECT_EQ("", all[t].check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << all[t].name << "/" << f.name;
        ++count;
      }
    }
    return count;
  }

  static std::string root_;
  static bool prepared_;
};

std::string ReaderReplayTest::root_;
bool ReaderReplayTest::prepared_ = false;

TEST_F(ReaderReplayTest, InputsTheFuzzerFoundReadAsTheyShould) {
  EXPECT_GT(ReplayFolder(JoinPath(qvtest::ProgramFolder(), "fuzz-regressions")), 0)
      << "the build copies tests/fuzz/regressions beside the program";
}

TEST_F(ReaderReplayTest, SeedsOfEveryTargetPassTheirChecks) {
  const std::string seeds = JoinPath(root_, "seeds");
  ASSERT_TRUE(qvfuzz::WriteReaderSeeds(seeds));
  int targets = 0;
  const qvfuzz::ReaderTarget* all = qvfuzz::GetReaderTargets(&targets);
  for (int t = 0; t < targets; ++t) {
    std::vector<qv::FolderListEntry> files;
    EXPECT_TRUE(qv::PlatformListFolder(JoinPath(seeds, all[t].name).c_str(), files) && !files.empty())
        << "no seeds for " << all[t].name;
  }
  ReplayFolder(seeds);
}

}  // namespace
