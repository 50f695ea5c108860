// The texts of the standalone's status bar, apart from any window: the sampling rate, the
// sounding voices, and the worst CPU load and output peak of the last ten timer ticks.
// UI thread (the status timer); the values come from the audio thread without a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

constexpr int kStatusHistoryLength = 10;

// "44.1 kHz", "48.0 kHz", "88.2 kHz" or "96.0 kHz"; any other rate reads "44.1 kHz".
const char* SamplingRateText(int32_t rate);
// Monophonic: "1 Voice" whatever sounds; else "Idle", "1 Voice" or "<n> Voices".
void FormatVoiceText(bool monophonic, int32_t voices, char* out, size_t size);
// value with `digits` significant digits as the C library's _gcvt writes it: trailing zeros
// dropped, the decimal point kept after a whole number ("12.", "12.3", "1.23e+003").
void FormatGcvt(double value, int digits, char* out, size_t size);
// The worst CPU load (percent) rounded to two decimals, in three digits, then " %".
void FormatCpuText(double worst, char* out, size_t size);
// The worst peak (engine units) in decibels (6 x log2), one decimal, three digits, then " dB"
// ("0 dB" after a bare decimal point); "-Inf" below 1e-10.
void FormatLevelText(float worst, char* out, size_t size);

// The recording pane: "Writing to : " and the file while recording, else "Not Recording"; when
// blocks were dropped (the UI thread fell behind the device), how many, also after the
// recording ended ("Not Recording (1 block dropped in the last recording)").
std::string RecordingText(bool recording, const std::string& file, int64_t dropped);

// The status display's ten-tick histories (index: the playback's, set to 0 at every start).
struct StatusHistory {
  float cpu[kStatusHistoryLength];
  float peak[kStatusHistoryLength];
};
// Stores one tick's CPU load and peak at the index and advances it. When the tenth is stored
// the index returns to 0, both texts are written from the worst of the ten (no less than -1)
// and the result is true.
bool AddStatusSample(StatusHistory& history, int32_t& index, double cpu, float peak, char* cpuText,
                     size_t cpuSize, char* levelText, size_t levelSize);

}  // namespace qv
