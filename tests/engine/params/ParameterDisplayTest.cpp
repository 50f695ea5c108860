// Display texts of parameter words. Expected numbers are worked out from the curves' definitions
// (e.g. a cutoff step g is 20000 * 2^((g - 128) / 12) Hz), not read back from the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "filter/FilterTables.h"
#include "params/LookupTables.h"
#include "engine/params/ParamTestHelpers.h"
#include "params/ParameterStore.h"
#include "params/ProcessValues.h"

namespace qv {
namespace {

using qvtest::Index;

// Fixture for the display tests. The lookup tables are shared by the whole suite and built once,
// while the preset in `store` is new for each test. Most checks go through Show, which turns a
// step into a word and formats it. Tests that need an exact word or buffer size call the store
// directly.
class Display : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The arguments fix the expected numbers: at
  // 44100 Hz, 256 samples come to 5.8 ms, and 440 is the reference pitch shown for a master tune
  // of 0 cents.
  static void SetUpTestSuite() {
    BuildParameterTables();
    BuildLookupTables();
    BuildRateTables(44100);
    BuildFilterTables(44100, 440);
  }
  // A new preset for each test keeps a mode switch set in one test from changing the texts in the
  // next.
  void SetUp() override { store.reset(new CComplexMidiSynthPreset(0, nullptr, -1)); }

  // Formats a step without storing it; only the optional mode switch is written to the preset.
  // That has to come first, because the text of a mode-dependent parameter follows the switch's
  // current setting. The switch keeps its setting for the rest of the test.
  std::string Show(const char* code, int step, const char* modeCode = nullptr, int modeStep = 0) {
    if (modeCode) store->SetParameterRaw(Index(modeCode), modeStep, false);
    char text[64];
    // With the buffer full of x, a text written without its terminator would show trailing x's
    // instead of ending by luck on a zero byte.
    std::memset(text, 'x', sizeof text);
    // A step sits above seven fraction bits of the word, so step 127 becomes 16256.
    store->FormatParameterValue(step << 7, Index(code), text, sizeof text);
    return text;
  }
  std::unique_ptr<CComplexMidiSynthPreset> store;
};

TEST_F(Display, DiscreteParameters) {
  EXPECT_EQ(Show("vfst", 1), "Parallel");
  EXPECT_EQ(Show("mbps", 0), "On");
  EXPECT_EQ(Show("vcpl", 0), " 8 Voices");
  EXPECT_EQ(Show("o1t1", 2), "Square");
  EXPECT_EQ(Show("vfst", 5), "5");  // past the end of the list: the item number
  char text[64];
  // 8192 is step 64 (8192 / 128), yet the text is the full word, because these notes are discrete
  // but have no list of names.
  store->FormatParameterValue(8192, Index("m064"), text, sizeof text);
  EXPECT_STREQ(text, "8192");  // Microtune: the word itself
  // 64 is half a step. The fraction is dropped, not rounded, so item 0 is shown and not item 1.
  store->FormatParameterValue(64, Index("vfst"), text, sizeof text);
  EXPECT_STREQ(text, "Split");  // a fraction below the next item
}

TEST_F(Display, PlainSteps) {
  EXPECT_EQ(Show("l2cn", 5), "5");  // continuous with a list: the step
  EXPECT_EQ(Show("mvlm", 127), "127");
  char text[64];
  // 16300 / 128 is 127.3, so a word above the last whole step still shows 127. The negative word
  // below is held at 0.
  store->FormatParameterValue(16300, Index("mvlm"), text, sizeof text);
  EXPECT_STREQ(text, "127");
  store->FormatParameterValue(-500, Index("mvlm"), text, sizeof text);
  EXPECT_STREQ(text, "0");
}

// The number after a row is its display type. Steps are padded to three characters, positive
// numbers carry a plus sign and zero a space. Worked examples: cutoff step 127 is 20000 *
// 2^(-1/12) = 18877.5 Hz; phase step 127 is 127 * 360 / 128 = 357 degrees; gain step 1 is (1 - 64)
// * 12 / 63 = -12 dB.
TEST_F(Display, ByDisplayType) {
  struct { const char* code; int step; const char* text; } cases[] = {
      {"mtun", 64, "0 cents, +440.0 Hz"},         // 1
      {"mtun", 76, "12 cents, +443.1 Hz"},
      {"mtun", 0, "-64 cents, +424.0 Hz"},
      {"scvl", 127, "127, +1.000"},                // 3
      {"scvl", 0, "0  ,  0.000"},
      {"f1cf", 127, "127, +18877.5 Hz"},           // 5
      {"f1cf", 0, "0  , +12.3 Hz"},
      {"trrt", 127, "127, +10.00 Hz"},             // 6
      {"trrt", 0, "0  , +0.10 Hz"},
      {"o1p1", 127, "357 Degrees"},                // 7
      {"o1p1", 64, "180 Degrees"},
      {"cham", 64, "64 ,  0.000"},                 // 9
      {"cham", 0, "0  , -1.000"},
      {"rvtm", 127, "+10.0 sec"},                  // 10
      {"rvtm", 0, "+0.10 sec"},
      {"f1re", 0, "0  , +0.5"},                    // 11
      {"f1re", 127, "127, +100.0"},
      {"f1gn", 127, "127, +12.0 dB"},              // 12
      {"f1gn", 1, "1  , -12.0 dB"},
      {"o1fn", 0, "-64 cents"},                    // 13
      {"o1pv", 127, "63"},                         // 16
      {"rvpn", 0, "-64"},                          // 18
      {"o105", 127, "127, +2.000"},                // 19
      {"o105", 64, "64 , +1.008"},
      {"tntp", 16, "+1.0 cents"},                  // 20
      {"tntp", 0, " 0.0 cents"},
      {"rvlp", 0, "0  , +468.2 Hz"},               // 22
      {"rvlp", 127, "127, +17818.0 Hz"},
      {"tram", 0, "0  ,  0.000"},                  // 23
      {"tram", 127, "127, +1.000"},
      {"trtd", 0, "+0.25"},                        // 24
      {"trtd", 64, "+1.00"},
      {"trtd", 127, "+4.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.code, c.step), c.text) << c.code << " " << c.step;
}

// The same step reads differently under another switch setting. Tuning counts semitones from step
// 64: 47 is -17, shown as -1 octaves -5 semitones. As a fixed note, 76 is 6 * 12 + 4, hence E6.
// Synced times take 1/32 sec per step, and logarithmic pattern levels half a dB per step. Synced
// LFO rates are 1/(65 - step) below step 64 and step - 63 from there on.
TEST_F(Display, ModeDependentTypes) {
  struct { const char* code; int step; const char* mode; int modeStep; const char* text; } cases[] = {
      {"o1ct", 76, "o1sn", 0, "1 octaves"},              // 14, "Sync to Note"
      {"o1ct", 47, "o1sn", 0, "-1 octaves -5 semitones"},
      {"o1ct", 64, "o1sn", 0, "0 semitones"},
      {"o1ct", 70, "o1sn", 1, "6 semitones"},
      {"o1ct", 89, "o1sn", 0, "2 octaves 1 semitones"},
      {"o1ct", 76, "o1sn", 2, "E6"},                     // "Fixed Freq Osc": the note name
      {"o2ct", 60, "o2sn", 2, "C5"},
      {"m1ct", 76, "m1lm", 1, "E6"},                     // 15, "Fixed Freq"
      {"m1ct", 127, "m1lm", 3, "+10.00 Hz"},             // "Low Freq Osc"
      {"m1ct", 76, "m1lm", 2, "76"},                     // "Sync to Beat Clock"
      {"m1ct", 52, "m1lm", 0, "-1 octaves"},             // "Sync to Note"
      {"o1va", 32, "o1vb", 1, "+1.0 sec (@120 BPM)"},    // 17, synced
      {"o1va", 4, "o1vb", 1, "+0.13 sec (@120 BPM)"},
      {"o1va", 1, "o1vb", 1, "31 msec (@120 BPM)"},
      {"p101", 76, "p1ss", 1, "+6.0 dB, 1 octaves"},     // 21, logarithmic
      {"p101", 64, "p1ss", 1, " 0.0 dB, 0 semitones"},
      {"p101", 40, "p1ss", 1, "-12.0 dB, -2 octaves"},
      {"p101", 127, "p1ss", 0, "127, +1.000"},           // linear
      {"l1rt", 0, "l1md", 1, "1/65"},                    // 25, synced
      {"l1rt", 63, "l1md", 1, "1/2"},
      {"l1rt", 64, "l1md", 1, "1"},
      {"l1rt", 127, "l1md", 1, "64"},
      {"l1rt", 127, "l1md", 0, "127, +10.00 Hz"},        // free running: as type 6
      {"l2rt", 0, "l2md", 1, "1/65"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(c.code, c.step, c.mode, c.modeStep), c.text) << c.code << " " << c.step << " mode " << c.modeStep;
  }
}

TEST_F(Display, TimesInSecondsOrMilliseconds) {
  // Unsynced envelope times, portamento and chorus delays depend on the sample-rate tables;
  // their unit follows the size of the time.
  std::string shortTime = Show("pmtm", 0);
  EXPECT_NE(shortTime.find("msec"), std::string::npos) << shortTime;
  std::string longTime = Show("o1va", 127, "o1vb", 0);
  EXPECT_NE(longTime.find("sec"), std::string::npos) << longTime;
  // "sec" is also found inside "msec", so the check above can't tell the units apart without this
  // one.
  EXPECT_EQ(longTime.find("msec"), std::string::npos) << longTime;
  EXPECT_EQ(longTime.find("BPM"), std::string::npos) << longTime;
  std::string delay = Show("chdl", 32);
  EXPECT_NE(delay.find(" msec"), std::string::npos) << delay;
}

// Two roundings are at work. Envelope step 0 gives 220 samples, raised to 256, and its 5.8 ms is
// rounded to 6. Chorus step 32 gives 1144 samples, and its 25.9 ms is cut to 25.0.
TEST_F(Display, TimesAt44100) {
  // Envelope times: 220.5 * 4000^(g / 127) samples, truncated, raised to a multiple of 128.
  // Chorus delays: 44.1 + g * 4365.9 / 127 samples, truncated.
  struct { const char* code; int step; const char* mode; const char* text; } cases[] = {
      {"pmtm", 0, nullptr, "6 msec"},        // 2: 256 samples, 5.8 ms
      {"pmtm", 100, nullptr, "+3.4 sec"},    // 151296 samples
      {"scea", 32, nullptr, "41 msec"},      // 4: 1792 samples, 40.6 ms
      {"voca", 46, nullptr, "+0.10 sec"},    // 4480 samples
      {"sced", 64, nullptr, "+0.33 sec"},    // 14464 samples
      {"o1va", 127, "o1vb", "+20.0 sec"},    // 17 unsynced: 882048 samples
      {"vbdl", 0, nullptr, "6 msec"},        // 17 without a display-mode parameter: as type 2
      {"chdl", 0, nullptr, " 0.0 msec"},     // 8: 44 samples, 0.998 ms truncated
      {"chdl", 32, nullptr, "+25.0 msec"},   // 1144 samples, 25.9 ms truncated
      {"chdr", 64, nullptr, "+50.0 msec"},   // 2244 samples
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.code, c.step, c.mode, 0), c.text) << c.code << " " << c.step;
}

TEST_F(Display, CurrentWordAndDialogCommands) {
  char text[64];
  store->SetParameterRaw(Index("vfst"), 1, false);
  // Unlike FormatParameterValue, this call takes no word and shows the one held in the store.
  store->GetParameterDisplay(Index("vfst"), text, sizeof text);
  EXPECT_STREQ(text, "Parallel");
  store->GetParameterDisplay(1042, text, sizeof text);
  EXPECT_STREQ(text, "Click here to edit preset information");
  store->GetParameterDisplay(1046, text, sizeof text);
  EXPECT_STREQ(text, "Click here to see the \"About Quillarvent\" dialog");
  // An index past the end of the parameter list yields "0".
  store->GetParameterDisplay(5000, text, sizeof text);
  EXPECT_STREQ(text, "0");
}

TEST_F(Display, SmallBuffersAreCutNeverOverrun) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  // The size includes the terminator, so 4 leaves three characters. The x still at text[4] shows
  // that nothing was written beyond the given size.
  store->FormatParameterValue(128, Index("vfst"), text, 4);
  EXPECT_STREQ(text, "Par");
  EXPECT_EQ(text[4], 'x');
  store->FormatParameterValue(127 << 7, Index("f1cf"), text, 6);
  EXPECT_EQ(std::strlen(text), 5u);
  // A size of 1 has room for the terminator alone.
  store->FormatParameterValue(64 << 7, Index("mtun"), text, 1);
  EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace qv
