// The status bar's texts: rates, voices, and the worst CPU load and peak of ten ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "standalone/StatusTexts.h"

using namespace qv;

namespace {

// The formatters write into a buffer of the caller with a given size; this wrapper returns a
// string, so that a failed comparison prints both texts.
std::string Cpu(double v) {
  char text[64];
  FormatCpuText(v, text, sizeof text);
  return text;
}

std::string Level(float v) {
  char text[64];
  FormatLevelText(v, text, sizeof text);
  return text;
}

// Only the exact rates 48000, 88200 and 96000 get texts of their own. Any other number reads as
// 44.1 kHz, even 47999 and 0.
TEST(StatusTexts, SamplingRates) {
  const struct {
    int32_t rate;
    const char* text;
  } cases[] = {{44100, "44.1 kHz"}, {48000, "48.0 kHz"}, {88200, "88.2 kHz"}, {96000, "96.0 kHz"},
               {50000, "44.1 kHz"}, {47999, "44.1 kHz"}, {0, "44.1 kHz"}};
  for (const auto& c : cases) EXPECT_STREQ(SamplingRateText(c.rate), c.text) << c.rate;
}

TEST(StatusTexts, RecordingPane) {
  const struct {
    bool recording;
    int64_t dropped;
    const char* text;
  } cases[] = {
      {true, 0, "Writing to : C:\\takes\\one.wav"},
      {true, 1, "Writing to : C:\\takes\\one.wav (1 block dropped)"},
      {true, 12, "Writing to : C:\\takes\\one.wav (12 blocks dropped)"},
      {false, 0, "Not Recording"},
      {false, 1, "Not Recording (1 block dropped in the last recording)"},
      {false, 2, "Not Recording (2 blocks dropped in the last recording)"},
      {false, -1, "Not Recording"},
  };
  // The path is passed in each case, also when nothing is recorded, where the text must leave it
  // out. A negative count of dropped blocks is treated like 0.
  for (const auto& c : cases) EXPECT_EQ(RecordingText(c.recording, "C:\\takes\\one.wav", c.dropped), c.text) << c.dropped;
}

// In mono mode the count is ignored: 0 and 5 both read "1 Voice", where the other mode would say
// "Idle" and "5 Voices".
TEST(StatusTexts, Voices) {
  const struct {
    bool mono;
    int32_t voices;
    const char* text;
  } cases[] = {{false, 0, "Idle"},   {false, 1, "1 Voice"}, {false, 2, "2 Voices"}, {false, 3, "3 Voices"},
               {false, 64, "64 Voices"}, {true, 0, "1 Voice"}, {true, 1, "1 Voice"}, {true, 5, "1 Voice"}};
  for (const auto& c : cases) {
    char text[32];
    FormatVoiceText(c.mono, c.voices, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.mono << " " << c.voices;
  }
}

// The number has at most three significant digits and two decimals. Trailing zeros go but the
// point stays, so 7.0 reads "7. %". 0.005 is rounded up to 0.01 while 0.004 becomes "0. %", and
// from 1000 on an exponent of three digits appears.
TEST(StatusTexts, CpuLoadInThreeDigits) {
  const struct {
    double load;
    const char* text;
  } cases[] = {
      {12.344, "12.3 %"}, {12.355, "12.4 %"},  {0.0, "0. %"},       {5.555, "5.56 %"},  {0.004, "0. %"},
      {0.005, "0.01 %"},  {99.996, "100. %"},  {100.0, "100. %"},   {7.0, "7. %"},      {0.25, "0.25 %"},
      {-1.0, "-1. %"},    {1234.5, "1.23e+003 %"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cpu(c.load), c.text) << c.load;
}

TEST(StatusTexts, PeakLevelInDecibels) {
  const struct {
    float peak;
    const char* text;
  } cases[] = {
      {1.0f, "0.0 dB"},    {0.5f, "-6.0 dB"},  {6.0f, "15.5 dB"},   {2.0f, "6.0 dB"},     {0.25f, "-12.0 dB"},
      {1.2f, "1.6 dB"},    {0.0f, "-Inf"},     {-1.0f, "-Inf"},     {9e-11f, "-Inf"},     {1e-10f, "-199.0 dB"},
      {0.1f, "-19.9 dB"},  {std::numeric_limits<float>::quiet_NaN(), "-Inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(Level(c.peak), c.text) << c.peak;
}

TEST(StatusTexts, TenTicksGiveTheWorstOfTen) {
  // The caller owns the history and the index. Each call stores one sample at the index and moves
  // it on; the tenth call writes both texts, sets the index to 0 and returns true.
  StatusHistory history = {};
  int32_t index = 0;
  char cpu[32] = "unchanged", level[32] = "unchanged";
  // Distinct values; the worst CPU load comes sixth, the worst peak third.
  const double loads[10] = {1.0, 2.0, 3.0, 4.0, 5.0, 42.42, 6.0, 7.0, 8.0, 9.0};
  // The two maxima lie at different ticks, so a version that took both values from one tick would
  // fail.
  const float peaks[10] = {0.1f, 0.2f, 6.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(AddStatusSample(history, index, loads[i], peaks[i], cpu, sizeof cpu, level, sizeof level));
    EXPECT_EQ(index, i + 1);
  }
  // The first nine calls must leave the caller's texts alone, so the status bar keeps its last
  // reading between updates.
  EXPECT_STREQ(cpu, "unchanged");
  EXPECT_TRUE(AddStatusSample(history, index, loads[9], peaks[9], cpu, sizeof cpu, level, sizeof level));
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(cpu, "42.4 %");
  EXPECT_STREQ(level, "15.5 dB");

  // The next ten are judged alone: silence reads -Inf.
  for (int i = 0; i < 10; ++i) AddStatusSample(history, index, 0.5, 0.0f, cpu, sizeof cpu, level, sizeof level);
  // The 42.42 of the first round must be gone: by now all ten places hold new samples.
  EXPECT_STREQ(cpu, "0.5 %");
  EXPECT_STREQ(level, "-Inf");

  index = 10;  // out of range: starts again at 0
  EXPECT_FALSE(AddStatusSample(history, index, 1.0, 1.0f, cpu, sizeof cpu, level, sizeof level));
  // The sample went to place 0, so the next one belongs at 1.
  EXPECT_EQ(index, 1);
}

}  // namespace
