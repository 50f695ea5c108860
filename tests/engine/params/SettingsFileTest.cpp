#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace qv;

namespace {

using qvtest::kEol;

// Lines joined with the platform's text-mode line end.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + kEol;
  return out;
}

std::unique_ptr<CSettingsFile> Make(const char* type = "Quillarvent General Settings", const char* path = "") {
  return std::make_unique<CSettingsFile>(type, path);
}

std::string ValuesOf(const CSettingsFile& s, const char* key) {
  const char* const* v = s.GetValues(key);
  if (!v) return "<absent>";
  std::string out;
  for (int i = 0; v[i]; ++i) out += std::string(i ? "|" : "") + v[i];
  return out;
}

}  // namespace

TEST(SettingsFile, WritesTheExactFile) {
  std::string dir = qvtest::MakeTempDir("settings");
  std::string path = dir + "/QuillarventConfig.txt";
  auto s = Make("Quillarvent General Settings", path.c_str());
  s->SetString("Log Level", "None");
  s->SetInt("Log Stack Level", 3);
  s->SetString("Easy 1", "Frequency, f1cf , f2cf");
  s->SetString("Empty", "");
  ASSERT_EQ(s->Save(), 0);
  EXPECT_EQ(qvtest::ReadFileBytes(path),
            Lines({"Type=Quillarvent General Settings", "Version=1.0", "Log Level=None", "Log Stack Level=3",
                   "Easy 1=Frequency,f1cf,f2cf", "Empty="}));
}

TEST(SettingsFile, ReadsLinesAsTheFormatSays) {
  std::string dir = qvtest::MakeTempDir("settings");
  std::string path = dir + "/in.txt";
  qvtest::WriteFileBytes(path, Lines({"Type=Easy Parameter Settings", "VERSION=2.7", "' a comment=with value",
                                      "  ' an indented comment=with value", "  Spaced Key  =  spaced value  ", "Two=Equal=Signs", "no equal sign", "",
                                      "Bare=", "Easy 3=Filter Env Amt , f1mn ,  f2mn", "Number=42abc",
                                      "Gap=a,,b"}));
  auto s = Make("x", path.c_str());
  ASSERT_EQ(s->Load(), 0);
  EXPECT_STREQ(s->GetTypeName(), "Easy Parameter Settings");
  EXPECT_EQ(s->GetVersion(), 2 * 256 + 7);
  EXPECT_EQ(s->GetKeyCount(), 5);
  EXPECT_EQ(ValuesOf(*s, "Spaced Key"), "spaced value");
  EXPECT_EQ(s->FindKey("Two"), -1);
  EXPECT_EQ(s->FindKey("' a comment"), -1);
  EXPECT_EQ(s->FindKey("' an indented comment"), -1) << "saved, it would read back as a comment";
  EXPECT_EQ(ValuesOf(*s, "Bare"), "");
  EXPECT_EQ(s->GetString("Bare"), nullptr);
  EXPECT_EQ(s->GetInt("Bare"), 0);
  EXPECT_EQ(ValuesOf(*s, "Easy 3"), "Filter Env Amt|f1mn|f2mn");
  EXPECT_EQ(s->GetInt("Number"), 42);
  EXPECT_EQ(ValuesOf(*s, "Gap"), "a") << "a value list ends at the first empty value";
  EXPECT_EQ(s->GetString("absent"), nullptr);
  EXPECT_EQ(s->GetValues("absent"), nullptr);
  EXPECT_EQ(s->GetInt("absent"), 0);

  // Written again: key order kept, one type line, the version read, bare key as "Bare=".
  ASSERT_EQ(s->Save(), 0);
  EXPECT_EQ(qvtest::ReadFileBytes(path),
            Lines({"Type=Easy Parameter Settings", "Version=2.7", "Spaced Key=spaced value", "Bare=",
                   "Easy 3=Filter Env Amt,f1mn,f2mn", "Number=42abc", "Gap=a"}));
}

TEST(SettingsFile, KeysIgnoreCaseAndKeepTheirFirstCase) {
  std::string dir = qvtest::MakeTempDir("settings");
  std::string path = dir + "/case.txt";
  auto s = Make("T", path.c_str());
  s->SetString("Log Level", "Debug");
  EXPECT_EQ(s->FindKey("LOG LEVEL"), 0);
  s->SetString("LOG LEVEL", "Error");
  EXPECT_EQ(s->GetKeyCount(), 1);
  EXPECT_STREQ(s->GetString("log level"), "Error");
  EXPECT_STREQ(s->GetKeyAt(0), "Log Level");
  EXPECT_FALSE(s->SetDefault("LOG level", "None"));
  EXPECT_STREQ(s->GetString("Log Level"), "Error");
  EXPECT_TRUE(s->SetDefaultInt("Voices", 16));
  EXPECT_EQ(s->GetInt("voices"), 16);
  ASSERT_EQ(s->Save(), 0);
  EXPECT_EQ(qvtest::ReadFileBytes(path), Lines({"Type=T", "Version=1.0", "Log Level=Error", "Voices=16"}));
}

TEST(SettingsFile, Limits) {
  auto s = Make();
  // 20 values: the first 16 are kept.
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += (i ? "," : "") + std::to_string(i);
  s->SetString("Many", twenty.c_str());
  EXPECT_EQ(ValuesOf(*s, "Many"), "0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15");
  // Values that no longer fit the key's 256-byte area are dropped whole.
  std::string v100(100, 'v');
  std::string three = v100 + "," + v100 + "," + v100;
  s->SetString("Long", three.c_str());
  EXPECT_EQ(ValuesOf(*s, "Long"), v100 + "|" + v100);
  // A key too long for the area is refused; a key of 200 keeps what fits.
  EXPECT_FALSE(s->SetString(std::string(255, 'k').c_str(), "x"));
  EXPECT_TRUE(s->SetString(std::string(200, 'k').c_str(), (std::string(40, 'a') + "," + std::string(40, 'b')).c_str()));
  EXPECT_EQ(ValuesOf(*s, std::string(200, 'k').c_str()), std::string(40, 'a'));
  // A text of 256 characters or more is cut to 255; beside the key's 4 bytes it no longer fits.
  EXPECT_TRUE(s->SetString("Cut", std::string(300, 'c').c_str()));
  EXPECT_EQ(s->GetString("Cut"), nullptr);
  s->SetString("Cut", std::string(251, 'c').c_str());
  EXPECT_EQ(std::string(s->GetString("Cut")).size(), 251u);
  // 256 keys, then the 257th is refused; replacing still works.
  auto t = Make();
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(t->SetInt(("K" + std::to_string(i)).c_str(), i));
  EXPECT_FALSE(t->SetInt("K256", 1));
  EXPECT_EQ(t->GetKeyCount(), 256);
  EXPECT_TRUE(t->SetInt("k255", 7));
  EXPECT_EQ(t->GetInt("K255"), 7);
  // Setting a key from its own values (pointers into its area) keeps them.
  s->SetString("Self", "a,b,c");
  EXPECT_TRUE(s->SetValues("Self", s->GetValues("Self") + 1));
  EXPECT_EQ(ValuesOf(*s, "Self"), "b|c");
  // Integers saturate instead of overflowing.
  s->SetString("Big", "99999999999");
  EXPECT_EQ(s->GetInt("Big"), 2147483647);
  s->SetString("Neg", "-12");
  EXPECT_EQ(s->GetInt("Neg"), -12);
}

TEST(SettingsFile, ReturnCodes) {
  std::string dir = qvtest::MakeTempDir("settings");
  auto s = Make("T", "");
  EXPECT_EQ(s->Load(), 2);
  EXPECT_EQ(s->Save(), 2);
  s->SetInt("x", 1);
  EXPECT_EQ(s->Load((dir + "/missing.txt").c_str()), 1);
  EXPECT_EQ(s->GetKeyCount(), 0) << "Load clears before opening";
  EXPECT_STREQ(s->GetPath(), (dir + "/missing.txt").c_str());
  EXPECT_EQ(s->Save((dir + "/no/such/dir/x.txt").c_str()), 1);
  EXPECT_EQ(s->Save((dir + "/ok.txt").c_str()), 0);
  EXPECT_EQ(s->Load(), 0) << "the path given last is kept";
  std::string longPath = dir + "/" + std::string(300, 'p');
  EXPECT_EQ(s->Load(longPath.c_str()), 1);
  EXPECT_STREQ(s->GetPath(), (dir + "/ok.txt").c_str());
}

TEST(SettingsFile, LongLinesAndOddVersions) {
  std::string dir = qvtest::MakeTempDir("settings");
  std::string path = dir + "/long.txt";
  // A line longer than 254 characters: its rest is read as a line of its own.
  std::string longLine = "A=" + std::string(252, 'x') + "Rest=tail";
  qvtest::WriteFileBytes(path, Lines({"Version=3", longLine.c_str(), "Type=" "0123456789012345678901234567890123456789012345678901234567890123456789"}));
  auto s = Make("T", path.c_str());
  ASSERT_EQ(s->Load(), 0);
  EXPECT_EQ(s->GetVersion(), 3 * 256);
  EXPECT_STREQ(s->GetString("Rest"), "tail");
  EXPECT_EQ(std::string(s->GetString("A")).size(), 252u);
  EXPECT_EQ(std::string(s->GetTypeName()).size(), 62u);
}

// A save is written beside the file and put in its place in one step: when anything fails the
// user's file stays whole and the failure is reported (it used to be rewritten in place, and a
// failed write reported success).
TEST(SettingsFile, SaveReplacesTheFileWholeOrReportsFailure) {
  const std::string dir = qvtest::MakeTempDir("settings-save");
  const std::string path = dir + "/QuillarventConfig.txt";
  const std::string old = Lines({"Type=Quillarvent General Settings", "Version=1.0", "Keep=me"});
  auto s = Make("Quillarvent General Settings", path.c_str());
  s->SetString("New", "value");

  // Success: the new contents, and nothing left beside them.
  ASSERT_TRUE(qvtest::WriteFileBytes(path, old));
  EXPECT_EQ(s->Save(), kSettingsOk);
  EXPECT_EQ(qvtest::ReadFileBytes(path), Lines({"Type=Quillarvent General Settings", "Version=1.0", "New=value"}));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  struct Case { const char* what; std::string blocker; } cases[] = {
      {"the file beside it cannot be created", path + ".tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(qvtest::WriteFileBytes(path, old));
    ASSERT_TRUE(std::filesystem::create_directory(c.blocker));
    EXPECT_EQ(s->Save(), kSettingsCannotOpen);
    EXPECT_EQ(qvtest::ReadFileBytes(path), old);
    std::filesystem::remove(c.blocker);
  }

  // The file's place is taken by a folder: the replacement fails, the written copy is removed.
  const std::string folderPath = dir + "/Taken";
  ASSERT_TRUE(std::filesystem::create_directory(folderPath));
  ASSERT_TRUE(qvtest::WriteFileBytes(folderPath + "/inside", "x"));
  EXPECT_EQ(s->Save(folderPath.c_str()), kSettingsCannotOpen);
  EXPECT_FALSE(std::filesystem::exists(folderPath + ".tmp"));
  EXPECT_EQ(qvtest::ReadFileBytes(folderPath + "/inside"), "x");

#ifndef _WIN32
  // A full disk: every byte written beside the file is refused.
  ASSERT_TRUE(qvtest::WriteFileBytes(path, old));
  ASSERT_EQ(symlink("/dev/full", (path + ".tmp").c_str()), 0);
  EXPECT_EQ(s->Save(path.c_str()), kSettingsCannotOpen);
  EXPECT_EQ(qvtest::ReadFileBytes(path), old);
  std::remove((path + ".tmp").c_str());
#endif
}
