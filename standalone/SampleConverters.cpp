/*
 * Turns float blocks into device integers in two steps: Quantize scales, limits and rounds a
 * sample, and Store lays out its bytes. The six ASIO converters are one template with different
 * width, byte order and shift, and SelectOutputConverter picks among them by sample type.
 * ConvertToInterleavedInt16 shares Quantize but writes native integers, while MeasurePeakLevel
 * works on the unscaled floats.
 */
#include "standalone/SampleConverters.h"

#include <cmath>

namespace qv {

namespace {
constexpr float kScale16 = 32767.0f / 6.0f;   // 5461.1665
constexpr float kScale24 = 8388607.0f / 6.0f;  // 1398101.125 as a float
constexpr float kMax16 = 32767.0f;
constexpr float kMax24 = 8388607.0f;

// Clamped in float before the conversion, so no value can overflow it.
int32_t Quantize(float x, float scale, float limit) {
  float p = x * scale;
  // Only NaN differs from itself. It has to be caught before the limits, which it would pass since
  // both comparisons are false for it.
  if (!(p == p)) return 0;
  if (p > limit) p = limit;
  if (p < -limit) p = -limit;
  return int32_t(std::lrintf(p));
}

// bytes = the low `bytes` bytes of v, high byte first (msb) or low byte first.
template <int kBytes, bool kMsb>
void Store(uint8_t* out, uint32_t v) {
  // With sample 1.0 at 16 bits v is 5461, 0x1555: high byte first stores 15 55, low byte first 55
  // 15.
  for (int b = 0; b < kBytes; ++b) {
    const int shift = kMsb ? 8 * (kBytes - 1 - b) : 8 * b;
    out[b] = uint8_t(v >> shift);
  }
}

// kShift: the 24-bit value of the 32-bit formats sits in the top three bytes.
template <int kBytes, bool kMsb, int kShift>
void Convert(const float* source, int32_t count, void* destination, float scale, float limit) {
  // The cast to unsigned precedes the shift so that negative samples shift as bit patterns. At 24
  // bits 1.0 becomes 1398101, 0x155555, and kShift 8 makes it 0x15555500.
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i)
    Store<kBytes, kMsb>(out + i * kBytes, uint32_t(Quantize(source[i], scale, limit)) << kShift);
}
}  // namespace

void ConvertFloatToInt16Msb(const float* s, int32_t n, void* d) { Convert<2, true, 0>(s, n, d, kScale16, kMax16); }
void ConvertFloatToInt24Msb(const float* s, int32_t n, void* d) { Convert<3, true, 0>(s, n, d, kScale24, kMax24); }
void ConvertFloatToInt32Msb(const float* s, int32_t n, void* d) { Convert<4, true, 8>(s, n, d, kScale24, kMax24); }
void ConvertFloatToInt16Lsb(const float* s, int32_t n, void* d) { Convert<2, false, 0>(s, n, d, kScale16, kMax16); }
void ConvertFloatToInt24Lsb(const float* s, int32_t n, void* d) { Convert<3, false, 0>(s, n, d, kScale24, kMax24); }
void ConvertFloatToInt32Lsb(const float* s, int32_t n, void* d) { Convert<4, false, 8>(s, n, d, kScale24, kMax24); }

OutputConverter SelectOutputConverter(int32_t sampleType, const char** name) {
  struct Row {
    int32_t type;
    OutputConverter converter;
    const char* name;
  };
  // ASIO sample types 0..2 (MSB) and 16..18 (LSB).
  static const Row rows[] = {
      {0, ConvertFloatToInt16Msb, "16 bits MSB"},  {1, ConvertFloatToInt24Msb, "24 bits MSB"},
      {2, ConvertFloatToInt32Msb, "32 bits MSB"},  {16, ConvertFloatToInt16Lsb, "16 bits LSB"},
      {17, ConvertFloatToInt24Lsb, "24 bits LSB"}, {18, ConvertFloatToInt32Lsb, "32 bits LSB"},
  };
  for (const Row& r : rows) {
    if (r.type != sampleType) continue;
    if (name) *name = r.name;
    return r.converter;
  }
  // Clearing the name keeps a caller from logging one left from an earlier call.
  if (name) *name = nullptr;
  return nullptr;
}

void ConvertToInterleavedInt16(const float* left, const float* right, int16_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    out[2 * i] = int16_t(Quantize(left[i], kScale16, kMax16));
    out[2 * i + 1] = int16_t(Quantize(right[i], kScale16, kMax16));
  }
}

float MeasurePeakLevel(const float* left, const float* right, int32_t n) {
  float peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const float l = std::fabs(left[i]), r = std::fabs(right[i]);
    // NaN fails this comparison and so does not raise the peak.
    if (l > peak) peak = l;
    if (r > peak) peak = r;
  }
  return peak;
}

}  // namespace qv
