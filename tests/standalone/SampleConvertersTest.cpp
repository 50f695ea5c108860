// Device sample conversions: exact bytes for the six ASIO integer formats and the interleaved
// 16-bit pairs, worked out by hand from the full-scale rule (engine +-6.0 = device full scale).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "standalone/SampleConverters.h"

using namespace qv;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Hex(const uint8_t* p, size_t n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

struct ConverterRow {
  int32_t type;
  const char* name;
  int bytes;
  // Expected bytes for 6.0, 7.0, -6.0, -7.0, 1.0, 0.0, NaN.
  const char* expected[7];
};

// 16-bit: 6.0 * 5461.1665 = 32766.999 -> 32767 (7F FF); 1.0 -> 5461 (15 55); -6.0 -> -32767 (80 01).
// 24-bit: scale 8388607/6 as a float is 1398101.125: 6.0 -> 8388606.75 -> 8388607 (7F FF FF);
// 1.0 -> 1398101 (15 55 55). 32-bit: the 24-bit value shifted left by 8.
const ConverterRow kConverterRows[] = {
    {0, "16 bits MSB", 2, {"7F FF", "7F FF", "80 01", "80 01", "15 55", "00 00", "00 00"}},
    {1, "24 bits MSB", 3, {"7F FF FF", "7F FF FF", "80 00 01", "80 00 01", "15 55 55", "00 00 00", "00 00 00"}},
    {2, "32 bits MSB", 4,
     {"7F FF FF 00", "7F FF FF 00", "80 00 01 00", "80 00 01 00", "15 55 55 00", "00 00 00 00", "00 00 00 00"}},
    {16, "16 bits LSB", 2, {"FF 7F", "FF 7F", "01 80", "01 80", "55 15", "00 00", "00 00"}},
    {17, "24 bits LSB", 3, {"FF FF 7F", "FF FF 7F", "01 00 80", "01 00 80", "55 55 15", "00 00 00", "00 00 00"}},
    {18, "32 bits LSB", 4,
     {"00 FF FF 7F", "00 FF FF 7F", "00 01 00 80", "00 01 00 80", "00 55 55 15", "00 00 00 00", "00 00 00 00"}},
};

TEST(SampleConverters, EverySampleTypeWritesExactBytes) {
  const float inputs[7] = {6.0f, 7.0f, -6.0f, -7.0f, 1.0f, 0.0f, kNaN};
  for (const ConverterRow& row : kConverterRows) {
    const char* name = nullptr;
    OutputConverter convert = SelectOutputConverter(row.type, &name);
    ASSERT_NE(convert, nullptr) << row.type;
    EXPECT_STREQ(name, row.name);
    // One block of all seven inputs, with a guard byte past it that must stay.
    std::vector<uint8_t> out(7 * size_t(row.bytes) + 1, 0xEE);
    convert(inputs, 7, out.data());
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(Hex(&out[size_t(i * row.bytes)], size_t(row.bytes)), row.expected[i]) << row.name << " input " << inputs[i];
    EXPECT_EQ(out.back(), 0xEE) << row.name << " wrote past the block";
  }
}

TEST(SampleConverters, FloatAndOtherTypesHaveNoConverter) {
  for (int32_t type : {3, 19, 4, 15, 20, 32, -1}) {
    const char* name = "unchanged";
    EXPECT_EQ(SelectOutputConverter(type, &name), nullptr) << type;
    EXPECT_EQ(name, nullptr) << type;
  }
}

// Values just inside and outside the rounding edges of the 16-bit scale.
TEST(SampleConverters, RoundsToNearestAtTheEdges) {
  struct Row {
    float in;
    int16_t out;
  };
  // Products of 0.49 and 0.51 of a step, just below full scale, and far beyond it.
  const Row rows[] = {
      {1.0f / 5461.1665f * 0.49f, 0},  {1.0f / 5461.1665f * 0.51f, 1},  {-1.0f / 5461.1665f * 0.51f, -1},
      {5.9999f, 32766},                {-5.9999f, -32766},              {1e30f, 32767},
      {-1e30f, -32767},                {std::numeric_limits<float>::infinity(), 32767},
  };
  for (const Row& r : rows) {
    int16_t pair[2] = {0, 0};
    ConvertToInterleavedInt16(&r.in, &r.in, pair, 1);
    EXPECT_EQ(pair[0], r.out) << r.in;
    EXPECT_EQ(pair[1], r.out) << r.in;
  }
}

TEST(SampleConverters, InterleavedPairsKeepLeftBeforeRight) {
  const float left[4] = {1.0f, -6.0f, kNaN, 0.25f};
  const float right[4] = {-1.0f, 6.0f, 7.0f, -0.25f};
  alignas(int16_t) uint8_t out[17];  // the converter writes whole 16-bit samples
  std::memset(out, 0xEE, sizeof out);
  ConvertToInterleavedInt16(left, right, reinterpret_cast<int16_t*>(out), 4);
  // 1.0 -> 55 15; -1.0 -> AB EA; -6.0 -> 01 80; 6.0 and 7.0 -> FF 7F; 0.25 -> 1365.29 -> 1365
  // (55 05), -0.25 -> -1365 (AB FA).
  EXPECT_EQ(Hex(out, 16), "55 15 AB EA 01 80 FF 7F 00 00 FF 7F 55 05 AB FA");
  EXPECT_EQ(out[16], 0xEE);
}

TEST(SampleConverters, PeakLevelIsTheLargestMagnitudeOfBothChannels) {
  const float left[5] = {0.5f, -2.0f, 0.0f, kNaN, 1.0f};
  const float right[5] = {0.25f, 1.5f, -3.5f, 0.0f, -0.75f};
  EXPECT_EQ(MeasurePeakLevel(left, right, 5), 3.5f);
  EXPECT_EQ(MeasurePeakLevel(left, right, 2), 2.0f);
  EXPECT_EQ(MeasurePeakLevel(right, left, 1), 0.5f);
  const float silence[3] = {0.0f, -0.0f, 0.0f};
  EXPECT_EQ(MeasurePeakLevel(silence, silence, 3), 0.0f);
  EXPECT_EQ(MeasurePeakLevel(left, right, 0), 0.0f);
}

}  // namespace
