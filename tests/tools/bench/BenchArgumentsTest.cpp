// The benchmark's command line: the options stand anywhere (before, between or after PATCH NOTES
// SECONDS), and every wrong line is refused with what is wrong, at each limit's edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/BenchArguments.h"

using namespace qv;

namespace {

// One accepted line and all it must parse to. The cases without an option expect its default: rate
// 44100, block 512, unison 1 (8 for "full") and laneSet -1, which differs from the 0 that "-l off"
// gives.
struct Valid {
  std::vector<const char*> args;
  const char* patch;
  int notes;
  double seconds;
  int32_t rate, block;
  int unison, laneSet;
};

// Puts a program name in front, as in a real argv, and parses with 64 as the upper limit for
// NOTES. The result is the error text, empty when the line was accepted. args is taken by value,
// so the insertion leaves the caller's case unchanged for its trace.
std::string Parse(std::vector<const char*> args, BenchArguments& out) {
  args.insert(args.begin(), "bench");
  return ParseBenchArguments(int(args.size()), args.data(), 64, out);  // the engine's ring of 64
}

// Joins the arguments with single spaces, so a failure names the line that caused it; no arguments
// give an empty string.
std::string Line(const std::vector<const char*>& args) {
  std::string s;
  for (const char* a : args) s += std::string(s.empty() ? "" : " ") + a;
  return s;
}

// Values at the limits are accepted here; the test of wrong lines takes the values just outside
// them, so together they pin both ends of each range.
TEST(BenchArguments, OptionsStandAnywhereOnTheLine) {
  const Valid cases[] = {
      {{"voice", "8", "10"}, "voice", 8, 10.0, 44100, 512, 1, -1},
      {{"voice", "8", "1", "-l", "sse2"}, "voice", 8, 1.0, 44100, 512, 1, 1},
      {{"-l", "sse2", "voice", "8", "1"}, "voice", 8, 1.0, 44100, 512, 1, 1},
      {{"analog", "-r", "48000", "16", "-b", "256", "2.5"}, "analog", 16, 2.5, 48000, 256, 1, -1},
      {{"-u", "3", "-l", "off", "analog", "-b", "128", "4", "0.5", "-r", "96000"}, "analog", 4, 0.5, 96000, 128, 3, 0},
      {{"voice", "2", "-l", "avx2", "3"}, "voice", 2, 3.0, 44100, 512, 1, 2},
      {{"voice", "2", "3", "-l", "avx512"}, "voice", 2, 3.0, 44100, 512, 1, 3},
      // "full" plays unison 8 unless -u says otherwise, wherever -u stands.
      {{"full", "8", "1"}, "full", 8, 1.0, 44100, 512, 8, -1},
      {{"-u", "1", "full", "8", "1"}, "full", 8, 1.0, 44100, 512, 1, -1},
      {{"full", "8", "1", "-u", "2"}, "full", 8, 1.0, 44100, 512, 2, -1},
      {{"swept", "64", "5", "-l", "avx2"}, "swept", 64, 5.0, 44100, 512, 1, 2},
      // A later one of the same option wins.
      {{"-b", "64", "voice", "1", "1", "-b", "1024"}, "voice", 1, 1.0, 44100, 1024, 1, -1},
      // Each limit right at its edge.
      {{"voice", "1", "0.001", "-r", "22050", "-b", "4", "-u", "1"}, "voice", 1, 0.001, 22050, 4, 1, -1},
      {{"voice", "64", "1", "-r", "192000", "-b", "8192", "-u", "8"}, "voice", 64, 1.0, 192000, 8192, 8, -1},
  };
  for (const Valid& c : cases) {
    SCOPED_TRACE(Line(c.args));
    BenchArguments a;
    // An assertion, not an expectation: after a refused line the fields below would say nothing
    // useful, so the test ends here.
    ASSERT_EQ(Parse(c.args, a), "");
    EXPECT_EQ(a.patch, c.patch);
    EXPECT_EQ(a.notes, c.notes);
    // Compared exactly: text such as 0.001 must give the same double as the literal in the table.
    EXPECT_EQ(a.seconds, c.seconds);
    EXPECT_EQ(a.rate, c.rate);
    EXPECT_EQ(a.block, c.block);
    EXPECT_EQ(a.unison, c.unison);
    EXPECT_EQ(a.laneSet, c.laneSet);
  }
}

// Compares whole messages, so a change of wording in the parser must be repeated here. The "-1"
// case shows that a negative number in the place of NOTES is read as a value and refused by its
// range, not as an unknown option.
TEST(BenchArguments, AWrongLineSaysWhatIsWrong) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{}, "PATCH, NOTES and SECONDS are needed"},
      {{"voice", "8"}, "PATCH, NOTES and SECONDS are needed"},
      {{"-l", "sse2", "voice", "8"}, "PATCH, NOTES and SECONDS are needed"},
      {{"voice", "8", "1", "2"}, "one argument too many: 2"},
      {{"-x", "voice", "8", "1"}, "unknown option -x"},
      {{"voice", "8", "1", "--rate", "48000"}, "unknown option --rate"},
      {{"voice", "8", "1", "-r"}, "option -r needs a value"},
      {{"voice", "8", "1", "-l"}, "option -l needs a value"},
      {{"voice", "8", "1", "-b"}, "option -b needs a value"},
      {{"voice", "8", "1", "-u"}, "option -u needs a value"},
      {{"organ", "8", "1"}, "unknown patch organ"},
      {{"voice", "0", "1"}, "NOTES 0 is out of range (1..64)"},
      {{"voice", "65", "1"}, "NOTES 65 is out of range (1..64)"},
      {{"voice", "-1", "1"}, "NOTES -1 is out of range (1..64)"},
      {{"voice", "8x", "1"}, "NOTES is not a whole number: 8x"},
      {{"voice", "8", "0"}, "SECONDS 0 is not above 0"},
      {{"voice", "8", "ten"}, "SECONDS is not a number: ten"},
      {{"voice", "8", "1", "-r", "22049"}, "-r 22049 is out of range (22050..192000)"},
      {{"voice", "8", "1", "-r", "192001"}, "-r 192001 is out of range (22050..192000)"},
      {{"voice", "8", "1", "-r", "44.1k"}, "-r is not a whole number: 44.1k"},
      {{"voice", "8", "1", "-b", "3"}, "-b 3 is out of range (4..8192)"},
      {{"voice", "8", "1", "-b", "8193"}, "-b 8193 is out of range (4..8192)"},
      {{"voice", "8", "1", "-u", "0"}, "-u 0 is out of range (1..8)"},
      {{"-u", "9", "voice", "8", "1"}, "-u 9 is out of range (1..8)"},
      {{"voice", "8", "1", "-l", "sse4"}, "unknown lane set sse4 (off, sse2, avx2, avx512)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Line(c.args));
    // A fresh object for each case, so nothing parsed from one line can carry over into the next.
    BenchArguments a;
    EXPECT_EQ(Parse(c.args, a), c.error);
  }
}

}  // namespace
