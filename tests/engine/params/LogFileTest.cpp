/*
 * Checks a process-wide log that filters lines by level, indents them by the number of open trace
 * scopes and falls silent above a depth limit. The fixture sets level and limit before a test
 * opens the log, because opening already writes a header that passes through the same filters.
 * Tests then write, close the log and compare the file's bytes with the expected lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "params/LogFile.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using qvtest::kEol;

// The file is compared byte for byte, so expected lines need the same line ending as the log.
std::string L(const std::string& line) { return line + kEol; }

// Each test opens its own log and closes it again: the log is process-wide.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = qvtest::MakeTempDir("log") + "/QuillarventLog.txt";
    SetLogLevel(kLogMessage);
    SetLogDepthLimit(3);
  }
  // Level and limit are global like the log itself, so they are put back for tests that never set
  // them.
  void TearDown() override {
    CloseLogFile();
    SetLogLevel(kLogNothing);
    SetLogDepthLimit(8);
  }
  void Open() { OpenLogFile(path_.c_str()); }
  std::string Contents() const { return qvtest::ReadFileBytes(path_); }
  std::string path_;
};

// Written by opening the log, at message level: a threshold of kLogDebug already suppresses it.
const std::string kHeader = L("Platform: Windows XP") + L("P4 asm optimized routines are ON");

}  // namespace

TEST_F(LogFileTest, LevelThresholds) {
  struct Case {
    int threshold;
    std::string want;
  };
  const Case cases[] = {
      {kLogMessage, kHeader + L("debug") + L("warning") + L("error")},
      {kLogDebug, L("debug") + L("warning") + L("error")},
      {kLogError, L("error")},
      {kLogNothing, ""},
  };
  for (const Case& c : cases) {
    // Must come before Open, or the header would be filtered by the threshold of the case before.
    SetLogLevel(c.threshold);
    Open();
    WriteLogLine("debug", kLogDebug);
    WriteLogLine("warning", kLogWarning);
    WriteLogLine("error", kLogError);
    CloseLogFile();
    EXPECT_EQ(Contents(), c.want) << c.threshold;
  }
}

TEST_F(LogFileTest, NothingWithANegativeDepthLimit) {
  // Lines are written while the depth is at most the limit. Depth 0 already exceeds -1, so even
  // errors and the header are dropped.
  SetLogDepthLimit(-1);
  Open();
  WriteLogLine("error", kLogError);
  WriteLogText("text", kLogError);
  CloseLogFile();
  EXPECT_EQ(Contents(), "");
}

TEST_F(LogFileTest, ReopeningEmptiesTheFile) {
  Open();
  WriteLogLine("first run", kLogMessage);
  // Opens again without closing: the first run's lines are discarded and a new header is written.
  Open();
  WriteLogLine("second run", kLogMessage);
  CloseLogFile();
  EXPECT_EQ(Contents(), kHeader + L("second run"));
  WriteLogLine("after close", kLogError);
  EXPECT_EQ(Contents(), kHeader + L("second run"));
}

TEST_F(LogFileTest, ScopesIndentFourBlanksPerLevel) {
  Open();
  TraceEnter("Outer", kLogMessage);
  TraceEnter("Inner", kLogMessage);
  WriteLogLine("deep", kLogMessage);
  TraceExit(false, kLogMessage);
  TraceExit(true, kLogMessage);  // skipped: depth stays 1
  WriteLogLine("still one", kLogMessage);
  TraceExit(false, kLogMessage);
  TraceExit(false, kLogMessage);  // at depth 0: nothing
  WriteLogLine("top", kLogMessage);
  CloseLogFile();
  // Entering is written before the depth rises and exiting after it falls, so both lines of a
  // scope share one indent: "Inner" at 4 blanks, its content at 8.
  EXPECT_EQ(Contents(), kHeader + L("Entering \tOuter") + L("    Entering \tInner") + L("        deep") +
                            L("    Exiting \tInner") + L("    still one") + L("Exiting \tOuter") + L("top"));
}

TEST_F(LogFileTest, DepthAboveTheLimitIsSilentButStillTracked) {
  SetLogDepthLimit(1);
  Open();
  TraceEnter("a", kLogMessage);
  TraceEnter("b", kLogMessage);  // written at depth 1
  // At depth 2 the limit of 1 hides even an error. The depth still counts, so the exit below
  // returns to 1 and is visible.
  WriteLogLine("hidden", kLogError);
  TraceExit(false, kLogMessage);  // written at depth 1
  WriteLogLine("shown", kLogMessage);
  CloseLogFile();
  EXPECT_EQ(Contents(), kHeader + L("Entering \ta") + L("    Entering \tb") + L("    Exiting \tb") + L("    shown"));
}

TEST_F(LogFileTest, ScopeStackStopsAt32) {
  // Well above 32, so that the scope stack and not the depth limit is what stops the growth.
  SetLogDepthLimit(100);
  Open();
  // Forty entries, but the depth stays at 32. The innermost scope kept is i = 31, and 31 % 26 = 5
  // gives the letter 'F' expected below.
  for (int i = 0; i < 40; ++i) TraceEnter(std::string(200, char('A' + i % 26)).c_str(), kLogError);
  WriteLogLine("x", kLogMessage);
  TraceExit(false, kLogMessage);  // names are kept to 127 characters
  CloseLogFile();
  std::string c = Contents();
  EXPECT_NE(c.find(L(std::string(32 * 4, ' ') + "x")), std::string::npos);
  // The search starts just before the final line ending, so it finds the end of the line before
  // the last.
  std::string lastLine = c.substr(c.rfind(kEol, c.size() - kEol.size() - 1) + kEol.size());
  EXPECT_EQ(lastLine, L(std::string(31 * 4, ' ') + "Exiting \t" + std::string(127, 'F')));
  // The last log was closed with 31 scopes open. If that depth survived, the exit below would
  // write a line.
  Open();
  TraceExit(false, kLogMessage);  // depth was reset by opening
  CloseLogFile();
  EXPECT_EQ(Contents(), kHeader);
}

TEST_F(LogFileTest, TextAndIntegerWritersShareTheLineStart) {
  Open();
  TraceEnter("Play", kLogMessage);
  WriteLogText("ASIO Preferred buffer size = ", kLogMessage);
  WriteLogInt(256, kLogMessage);
  WriteLogText("\n", kLogMessage);
  WriteLogText("Sample rate ", kLogMessage);
  WriteLogInt(-44100, kLogMessage);
  WriteLogLine(" Hz", kLogMessage);
  // Starts a new line, so it gets the indent of depth 1. The filtered text adds nothing, and the
  // empty WriteLogLine merely ends the line, leaving "    7".
  WriteLogInt(7, kLogDebug);
  WriteLogText("filtered", kLogMessage - 1);  // below the threshold: nothing, line start kept clear
  WriteLogLine("", kLogMessage);
  CloseLogFile();
  EXPECT_EQ(Contents(), kHeader + L("Entering \tPlay") + L("    ASIO Preferred buffer size = 256") +
                            L("    Sample rate -44100 Hz") + L("    7"));
}

TEST_F(LogFileTest, AFileThatCannotBeCreatedLeavesTheLogClosed) {
  Open();
  WriteLogLine("before", kLogError);
  // A log that cannot be created closes the open one and writes nowhere.
  const std::string bad = path_ + "/no/such/dir/log.txt";
  OpenLogFile(bad.c_str());
  WriteLogLine("x", kLogError);
  WriteLogText("x", kLogError);
  WriteLogInt(1, kLogError);
  TraceEnter("x", kLogError);
  TraceExit(false, kLogError);
  EXPECT_EQ(qvtest::ReadFileBytes(bad), "");
  EXPECT_EQ(Contents(), kHeader + L("before"));
  // The next log starts from the top, at depth 0.
  Open();
  WriteLogLine("after", kLogError);
  CloseLogFile();
  EXPECT_EQ(Contents(), kHeader + L("after"));
}
