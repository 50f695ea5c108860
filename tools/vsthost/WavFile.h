// WAV files of the host's output: RIFF WAVE, 32-bit IEEE float, stereo interleaved. The format
// chunk is the 18-byte form with a zero extension size, followed by a fact chunk with the frame
// count, as non-PCM WAV files carry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvhost {

// The whole file; left and right hold the same number of frames (the shorter one decides).
std::vector<uint8_t> BuildFloatWav(const std::vector<float>& left, const std::vector<float>& right,
                                   int32_t sampleRate);
bool WriteFloatWav(const std::string& path, const std::vector<float>& left,
                   const std::vector<float>& right, int32_t sampleRate, std::string& error);

}  // namespace qvhost
