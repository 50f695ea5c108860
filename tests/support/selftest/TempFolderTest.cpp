// The test programs' folders for files: each process its own root, a passed test's folders
// removed when it ends, a failed test's kept and named. Checked on child runs of this program
// whose tests (disabled in the ordinary run) pass or fail on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/selftest/RunSelf.h"

namespace fs = std::filesystem;

namespace {

// Run only as children: each names its root and folder, and leaves a file in the folder.
std::string MakeAndName(const char* tag = "child") {
  const std::string dir = qvtest::MakeTempDir(tag);
  EXPECT_FALSE(dir.empty());
  EXPECT_TRUE(qvtest::WriteFileBytes(dir + "/file.txt", "written"));
  std::printf("root=%s\ndir=%s\n", qvtest::TestRoot().c_str(), dir.c_str());
  return dir;
}

// With what the child named and kept.
struct Child : qvtest::ChildRun {
  std::vector<std::string> roots, dirs, kept;
};

Child RunChild(const std::string& tests) {
  Child c;
  static_cast<qvtest::ChildRun&>(c) = qvtest::RunSelfTests(tests);
  std::string line;
  for (char ch : c.output + "\n") {
    if (ch != '\n') {
      line += ch;
      continue;
    }
    if (line.rfind("root=", 0) == 0) c.roots.push_back(line.substr(5));
    if (line.rfind("dir=", 0) == 0) c.dirs.push_back(line.substr(4));
    if (line.rfind("[  KEPT    ] ", 0) == 0) c.kept.push_back(line.substr(13));
    line.clear();
  }
  return c;
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

TEST(TempFolderChild, DISABLED_Passes) { MakeAndName(); }
TEST(TempFolderChild, DISABLED_Fails) {
  MakeAndName();
  ADD_FAILURE() << "failing on purpose";
}
// A file dialog leaves the current folder where it ended: in the test's folder, or deeper.
TEST(TempFolderChild, DISABLED_EndsInItsFolder) { fs::current_path(MakeAndName("inside")); }
TEST(TempFolderChild, DISABLED_EndsDeeperInItsFolder) {
  const fs::path deeper = fs::path(MakeAndName("deeper")) / "a" / "b";
  fs::create_directories(deeper);
  fs::current_path(deeper);
}

// A suite's folder, made by its set-up, serves all its tests: the first test's end leaves it.
class TempFolderSuiteChild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = qvtest::MakeTempDir("suite"); }
  static std::string folder_;
};
std::string TempFolderSuiteChild::folder_;
TEST_F(TempFolderSuiteChild, DISABLED_First) {
  ASSERT_TRUE(qvtest::WriteFileBytes(folder_ + "/first.txt", "first"));
  std::printf("dir=%s\n", folder_.c_str());
}
TEST_F(TempFolderSuiteChild, DISABLED_Second) {
  EXPECT_EQ(qvtest::ReadFileBytes(folder_ + "/first.txt"), "first") << "the first test's end removed the suite's folder";
}

TEST(TempFolders, EachProcessHasARootOfItsOwnNamedByItsIdAndARandomPart) {
  const std::string root = qvtest::TestRoot();
  const std::string name = fs::path(root).filename().string();
  const std::string prefix = "qvtest-" + std::to_string(qvtest::ProcessId()) + "-";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  EXPECT_EQ(name.size(), prefix.size() + 16) << name;
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos) << name;
  std::string temp = fs::temp_directory_path().make_preferred().string();
  if (!temp.empty() && (temp.back() == '/' || temp.back() == '\\')) temp.pop_back();
  EXPECT_EQ(fs::path(root).parent_path().string(), temp);
  // Folders under it are new and distinct.
  const std::string a = qvtest::MakeTempDir("same"), b = qvtest::MakeTempDir("same");
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path().string(), root);
  EXPECT_TRUE(fs::is_empty(a) && fs::is_empty(b));

  // Two children at different times, and this process: three roots.
  const Child first = RunChild("TempFolderChild.DISABLED_Passes");
  const Child second = RunChild("TempFolderChild.DISABLED_Passes");
  ASSERT_EQ(first.roots.size(), 1u) << first.output;
  ASSERT_EQ(second.roots.size(), 1u) << second.output;
  EXPECT_EQ(std::set<std::string>({root, first.roots[0], second.roots[0]}).size(), 3u);
}

TEST(TempFolders, APassedTestLeavesNothingAndAFailedOneKeepsItsFolderNamed) {
  const Child passed = RunChild("TempFolderChild.DISABLED_Passes");
  EXPECT_EQ(passed.code, 0) << passed.output;
  ASSERT_EQ(passed.dirs.size(), 1u) << passed.output;
  ASSERT_EQ(passed.roots.size(), 1u) << passed.output;
  EXPECT_TRUE(passed.kept.empty()) << passed.output;
  EXPECT_FALSE(Exists(passed.dirs[0]));
  EXPECT_FALSE(Exists(passed.roots[0])) << "the root goes too";

  const Child failed = RunChild("TempFolderChild.DISABLED_Fails");
  EXPECT_NE(failed.code, 0) << failed.output;
  ASSERT_EQ(failed.dirs.size(), 1u) << failed.output;
  EXPECT_EQ(failed.kept, std::vector<std::string>{failed.dirs[0]}) << failed.output;
  EXPECT_EQ(qvtest::ReadFileBytes(failed.dirs[0] + "/file.txt"), "written");

  // Both in one program: only the failed test's folder stays.
  const Child both = RunChild("TempFolderChild.DISABLED_Passes:TempFolderChild.DISABLED_Fails");
  EXPECT_NE(both.code, 0) << both.output;
  ASSERT_EQ(both.dirs.size(), 2u) << both.output;
  EXPECT_FALSE(Exists(both.dirs[0])) << "the passed test's";
  EXPECT_TRUE(Exists(both.dirs[1])) << "the failed test's";
  EXPECT_EQ(both.kept, std::vector<std::string>{both.dirs[1]}) << both.output;

  // A suite's folder lasts for all its tests and goes with the suite.
  const Child suite = RunChild("TempFolderSuiteChild.*");
  EXPECT_EQ(suite.code, 0) << suite.output;
  ASSERT_EQ(suite.dirs.size(), 1u) << suite.output;
  EXPECT_FALSE(Exists(suite.dirs[0]));
  EXPECT_TRUE(suite.kept.empty()) << suite.output;

  // What the failures kept is this test's to clear.
  std::error_code ec;
  if (failed.roots.size() == 1) fs::remove_all(failed.roots[0], ec);
  if (both.roots.size() == 2) fs::remove_all(both.roots[0], ec);

  // A test that ends with the current folder inside its folder, each in a program of its own (no
  // later test moves it out): Windows removes no folder in use, so the keeper steps out first.
  for (const char* test : {"EndsInItsFolder", "EndsDeeperInItsFolder"}) {
    const Child inside = RunChild(std::string("TempFolderChild.DISABLED_") + test);
    EXPECT_EQ(inside.code, 0) << test << "\n" << inside.output;
    ASSERT_EQ(inside.dirs.size(), 1u) << test << "\n" << inside.output;
    ASSERT_EQ(inside.roots.size(), 1u) << test << "\n" << inside.output;
    EXPECT_FALSE(Exists(inside.dirs[0])) << test;
    EXPECT_FALSE(Exists(inside.roots[0])) << test << ": the root goes too";
    EXPECT_EQ(inside.output.find("[  LEFT    ]"), std::string::npos) << test << "\n" << inside.output;
    fs::remove_all(inside.roots[0], ec);
  }
}
