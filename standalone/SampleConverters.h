// The standalone's sample conversions: engine float blocks to device formats.
//
// An engine sample of +-6.0 is device full scale. Every conversion takes the 32-bit float product
// with its scale, rounds it to the nearest integer (ties to even), saturates it to the symmetric
// range (the most negative code is never produced) and writes it in the device's byte order. NaN
// becomes 0. Audio thread; no allocation.
#pragma once
#include <cstdint>

namespace qv {

// float block of count samples -> the device buffer (count samples of the device's format).
using OutputConverter = void (*)(const float* source, int32_t count, void* destination);

void ConvertFloatToInt16Msb(const float* source, int32_t count, void* destination);
void ConvertFloatToInt24Msb(const float* source, int32_t count, void* destination);
void ConvertFloatToInt32Msb(const float* source, int32_t count, void* destination);
void ConvertFloatToInt16Lsb(const float* source, int32_t count, void* destination);
void ConvertFloatToInt24Lsb(const float* source, int32_t count, void* destination);
void ConvertFloatToInt32Lsb(const float* source, int32_t count, void* destination);

// The converter of an ASIO sample type and the name the playback logs for it ("16 bits MSB" ..
// "32 bits LSB"); null (and no name) for float and every other type.
OutputConverter SelectOutputConverter(int32_t sampleType, const char** name);

// Interleaved native 16-bit pairs (left, right) for the MME device and the WAV recording.
void ConvertToInterleavedInt16(const float* left, const float* right, int16_t* out, int32_t n);

// The largest |left[i]| or |right[i]| of the block, 0 for silence.
float MeasurePeakLevel(const float* left, const float* right, int32_t n);

}  // namespace qv
