/*
 * Pins down the exact text the formatting, list and copy helpers write into buffers the caller
 * owns. Most tests run a table of inputs against the expected string, then repeat a call with a
 * buffer that is too small. The tests share no state and need no order. The common rule they check
 * is that a result is cut to fit the size passed in and still ends in a NUL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "params/TextHelpers.h"

using namespace qv;

TEST(TextFormat, FormatValue) {
  struct Case {
    double x;
    const char* unit;
    int decimals;
    int width;
    const char* want;
  };
  // The sign comes from the value before rounding, so -0.001 with one decimal gives "-0.0", while
  // an exact zero gets a blank in place of a sign. The width covers the number without its sign:
  // 123.456 with 2 decimals and width 8 rounds to "123.46", six characters, so two blanks pad it
  // and one more parts it from "dB".
  const Case cases[] = {
      {1.25, nullptr, 1, 0, "+1.3"},          // halves go up
      {-0.04, "sec", 2, 0, "-0.04 sec"},
      {0.0, nullptr, 1, 0, " 0.0"},
      {2.3, nullptr, 0, 0, "+2"},
      {2.5, nullptr, 0, 0, "+3"},
      {3.5, nullptr, 0, 0, "+4"},             // not to even
      {-2.5, nullptr, 0, 0, "-3"},            // halves away from zero after the sign is taken
      {7.0, nullptr, 0, 4, "+7   "},
      {440.0, "Hz", 1, 0, "+440.0 Hz"},
      {0.001, nullptr, 3, 0, "+0.001"},
      {1.0005, nullptr, 3, 0, "+1.001"},      // 1.0005 x 1000 is exactly 1000.5 in double: up
      {0.0625, "cents", 1, 0, "+0.1 cents"},
      {12.345, nullptr, 5, 0, "+12.00000"},   // scale 1 outside 1..3, fraction 0 still filled
      {12.345, nullptr, 4, 0, "+12.0000"},
      {-0.001, nullptr, 1, 0, "-0.0"},
      {123.456, "dB", 2, 8, "+123.46   dB"},
  };
  for (const Case& c : cases) {
    char out[64];
    FormatValue(c.x, out, c.unit, c.decimals, c.width, sizeof out);
    EXPECT_STREQ(out, c.want) << c.x << " decimals " << c.decimals;
  }
}

TEST(TextFormat, FormatValueTakesFloatTableValues) {
  // Table values are float: 0.15f is 0.1500000059604645, so it rounds up to +0.2.
  char out[16];
  FormatValue(0.15f, out, nullptr, 1, 0, sizeof out);
  EXPECT_STREQ(out, "+0.2");
}

TEST(TextFormat, FormatValueIsBoundedAndSafe) {
  char out[8];
  std::memset(out, 'Z', sizeof out);
  // The limit passed is 6 although the buffer has 8 bytes. Five characters and the NUL fill out[0]
  // to out[5], so the 'Z' in out[6] must survive.
  FormatValue(1234.5678, out, "units", 3, 0, 6);
  EXPECT_STREQ(out, "+1234");
  EXPECT_EQ(out[6], 'Z');
  char big[64];
  // Not-a-number is shown as zero. For huge and infinite values only the sign is fixed here; their
  // digits are left open.
  FormatValue(std::numeric_limits<double>::quiet_NaN(), big, nullptr, 1, 0, sizeof big);
  EXPECT_STREQ(big, " 0.0");
  FormatValue(1e300, big, nullptr, 1, 0, sizeof big);
  EXPECT_EQ(big[0], '+');
  FormatValue(-std::numeric_limits<double>::infinity(), big, nullptr, 0, 0, sizeof big);
  EXPECT_EQ(big[0], '-');
  char one[1] = {'Z'};
  // A size of one leaves room for the NUL alone.
  FormatValue(1.0, one, nullptr, 0, 0, 1);
  EXPECT_EQ(one[0], 0);
}

TEST(TextFormat, FormatInteger) {
  struct Case {
    int32_t n;
    const char* unit;
    int width;
    const char* want;
  };
  // Unlike FormatValue, positive numbers get no plus sign. The lowest 32-bit value is included
  // because its negation does not fit in int32_t, so the digits cannot come from simply negating
  // it in that type.
  const Case cases[] = {
      {5, "cents", 3, "5   cents"},
      {-12, "semitones", 0, "-12 semitones"},
      {0, nullptr, 0, "0"},
      {127, nullptr, 3, "127"},
      {1, nullptr, 3, "1  "},
      {-2147483647 - 1, nullptr, 0, "-2147483648"},
  };
  for (const Case& c : cases) {
    char out[64];
    FormatInteger(c.n, out, c.unit, c.width, sizeof out);
    EXPECT_STREQ(out, c.want) << c.n;
  }
  char small[4];
  FormatInteger(12345, small, "x", 0, sizeof small);
  EXPECT_STREQ(small, "123");
}

TEST(TextFormat, FormatNoteName) {
  struct Case {
    int32_t note;
    const char* want;
  };
  // Twelve notes make an octave and note 0 is C0: 127 is 10 x 12 + 7, hence G10. Note -1 needs
  // division that rounds down, giving octave -1 and the twelfth name, B; plain C++ division would
  // give octave 0 and remainder -1.
  const Case cases[] = {{0, "C0"}, {11, "B0"}, {60, "C5"}, {61, "C#5"}, {69, "A5"}, {127, "G10"}, {-1, "B-1"}};
  for (const Case& c : cases) {
    char out[8];
    FormatNoteName(c.note, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.note;
  }
  char small[3];
  FormatNoteName(61, small, sizeof small);
  EXPECT_STREQ(small, "C#");
}

TEST(TextLists, CountAndJoin) {
  const char* list[] = {"a", "bb", "", "c", nullptr};
  EXPECT_EQ(CountStrings(list), 2) << "stops at an empty entry";
  EXPECT_EQ(CountStrings(nullptr), 0);
  const char* three[] = {"x", "y", "z", nullptr};
  EXPECT_EQ(CountStrings(three), 3);
  EXPECT_EQ(CountStrings(three, 2), 2);
  char out[16];
  JoinStrings(three, ',', out, sizeof out);
  EXPECT_STREQ(out, "x,y,z");
  // Joining ends at the empty entry just as counting does, so "c" is not reached.
  JoinStrings(list, '+', out, sizeof out);
  EXPECT_STREQ(out, "a+bb");
  const char* none[] = {nullptr};
  JoinStrings(none, ',', out, sizeof out);
  EXPECT_STREQ(out, "");
  // "x,y" and its NUL take all four bytes, so the rest is dropped.
  char small[4];
  JoinStrings(three, ',', small, sizeof small);
  EXPECT_STREQ(small, "x,y");
}

TEST(TextLists, TrimBlanks) {
  char a[] = "  two words  ";
  char* t = TrimBlanks(a);
  EXPECT_STREQ(t, "two words");
  // Trimming works in place: blanks at both ends are overwritten with NULs and the result points
  // into the same buffer. Callers must go on with the returned pointer, since the original one now
  // reads as an empty string.
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[12], 0);
  char b[] = "\tkeeps tabs\t";
  EXPECT_STREQ(TrimBlanks(b), "\tkeeps tabs\t");
  char c[] = "   ";
  EXPECT_STREQ(TrimBlanks(c), "");
  char d[] = "";
  EXPECT_STREQ(TrimBlanks(d), "");
}

TEST(TextLists, SplitString) {
  char a[] = "Envelope Attack , o1va,o2va ";
  char* parts[8];
  // The capacity includes the closing null pointer, so 8 entries hold at most 7 parts. Blanks
  // around each part are trimmed.
  ASSERT_EQ(SplitString(a, ',', parts, 8), 3);
  EXPECT_STREQ(parts[0], "Envelope Attack");
  EXPECT_STREQ(parts[1], "o1va");
  EXPECT_STREQ(parts[2], "o2va");
  EXPECT_EQ(parts[3], nullptr);
  char b[] = "no separator";
  ASSERT_EQ(SplitString(b, ',', parts, 8), 1);
  EXPECT_STREQ(parts[0], "no separator");
  char c[] = "ends,";
  ASSERT_EQ(SplitString(c, ',', parts, 8), 2);
  EXPECT_STREQ(parts[1], "");
  char e[] = "";
  // Empty text still yields one empty part, so the count here is 1 and not 0.
  ASSERT_EQ(SplitString(e, ',', parts, 8), 1);
  EXPECT_STREQ(parts[0], "");
  // Bounded: parts past the capacity are dropped, the list stays null-ended.
  char d[] = "1,2,3,4,5,6";
  char* few[4];
  ASSERT_EQ(SplitString(d, ',', few, 4), 3);
  EXPECT_STREQ(few[2], "3");
  EXPECT_EQ(few[3], nullptr);
}

TEST(TextLists, SortIndicesByName) {
  const char* names[] = {"b", "A", "a"};
  int32_t idx[] = {0, 1, 2};
  SortIndicesByName(names, 3, idx);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 0);
  const char* cats[] = {"Pads", "bass", "Leads", "BASS", "arp", "pads"};
  // The indices start in reverse to show that names equal but for case keep their starting order:
  // 3 ("BASS") stays ahead of 1 ("bass"), and 5 ("pads") ahead of 0 ("Pads").
  int32_t order[] = {5, 4, 3, 2, 1, 0};
  SortIndicesByName(cats, 6, order);
  const int32_t want[] = {4, 3, 1, 2, 5, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(order[i], want[i]) << i;
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_EQ(CompareNoCase("Log Level", "LOG LEVEL"), 0);
  EXPECT_GT(CompareNoCase("abc", "AB"), 0);
}

TEST(TextHelpers, CopyBoundedCutsAtTheFirstLimit) {
  struct Case {
    size_t outSize;
    const char* text;
    size_t maxLength;
    const char* expected;
    size_t copied;
  } cases[] = {
      {8, "abcdef", size_t(-1), "abcdef", 6},
      {7, "abcdef", size_t(-1), "abcdef", 6},  // exactly fits with its NUL
      {6, "abcdef", size_t(-1), "abcde", 5},
      {1, "abcdef", size_t(-1), "", 0},
      {8, "abcdef", 3, "abc", 3},
      {8, "abcdef", 0, "", 0},
      {8, "ab", 5, "ab", 2},  // the NUL comes first
      {8, nullptr, 5, "", 0},
  };
  // The returned count leaves out the NUL. The filler 'x' just after the stated size shows any
  // write past it.
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(CopyBounded(out, c.outSize, c.text, c.maxLength), c.copied) << c.outSize << " " << c.maxLength;
    EXPECT_STREQ(out, c.expected) << c.outSize << " " << c.maxLength;
    EXPECT_EQ(out[c.outSize], 'x') << "written past the buffer";
  }
  char untouched = 'x';
  // With size 0 not even a NUL may be written.
  EXPECT_EQ(CopyBounded(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, 'x');
}
