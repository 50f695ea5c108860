/*
 * Turns the status bar's numbers into short texts. AddStatusSample gathers one CPU load and one
 * peak per tick and, once ten are stored, passes the worst of each to FormatCpuText and
 * FormatLevelText, which both build their number with FormatGcvt. Until then the caller's text
 * buffers are left untouched, so the old texts remain valid.
 */
#include "standalone/StatusTexts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

const char* SamplingRateText(int32_t rate) {
  switch (rate) {
    case 48000: return "48.0 kHz";
    case 88200: return "88.2 kHz";
    case 96000: return "96.0 kHz";
    default: return "44.1 kHz";
  }
}

std::string RecordingText(bool recording, const std::string& file, int64_t dropped) {
  std::string text = recording ? "Writing to : " + file : std::string("Not Recording");
  if (dropped <= 0) return text;
  text += " (" + std::to_string(dropped) + (dropped == 1 ? " block dropped" : " blocks dropped");
  return text + (recording ? ")" : " in the last recording)");
}

void FormatVoiceText(bool monophonic, int32_t voices, char* out, size_t size) {
  if (monophonic || voices == 1) std::snprintf(out, size, "1 Voice");
  else if (voices <= 0) std::snprintf(out, size, "Idle");
  else std::snprintf(out, size, "%d Voices", int(voices));
}

void FormatGcvt(double value, int digits, char* out, size_t size) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  char* e = std::strchr(text, 'e');
  if (!e) {
    // The tests for 'n' and 'i' keep "nan" and "inf" from getting a decimal point.
    if (!std::strchr(text, '.') && !std::strchr(text, 'n') && !std::strchr(text, 'i')) std::strcat(text, ".");
    std::snprintf(out, size, "%s", text);
    return;
  }
  // Mantissa with its point, exponent with a sign and at least three digits.
  *e = 0;
  const int exponent = std::atoi(e + 1);
  // With 3 digits, 1230 arrives as "1.23e+03" and leaves as "1.23e+003"; 1000 becomes "1.e+003".
  std::snprintf(out, size, "%s%se%c%03d", text, std::strchr(text, '.') ? "" : ".", exponent < 0 ? '-' : '+',
                std::abs(exponent));
}

void FormatCpuText(double worst, char* out, size_t size) {
  char number[48];
  FormatGcvt(std::floor(worst * 100.0 + 0.5) * 0.01, 3, number, sizeof number);
  std::snprintf(out, size, "%s %%", number);
}

void FormatLevelText(float worst, char* out, size_t size) {
  // Written as a negated comparison so that NaN also ends here and never reaches the logarithm.
  if (!(worst >= 1e-10f)) {
    std::snprintf(out, size, "-Inf");
    return;
  }
  char number[48];
  // A peak of 0.5 gives 6 x -1 = -6, formatted as "-6.", and the "0 dB" added below makes it "-6.0
  // dB".
  FormatGcvt(std::floor(6.0 * std::log2(double(worst)) * 10.0 + 0.5) / 10.0, 3, number, sizeof number);
  const size_t n = std::strlen(number);
  std::snprintf(out, size, "%s%s", number, n && number[n - 1] == '.' ? "0 dB" : " dB");
}

bool AddStatusSample(StatusHistory& history, int32_t& index, double cpu, float peak, char* cpuText,
                     size_t cpuSize, char* levelText, size_t levelSize) {
  if (index < 0 || index >= kStatusHistoryLength) index = 0;
  history.cpu[index] = float(cpu);
  history.peak[index] = peak;
  if (++index < kStatusHistoryLength) return false;
  index = 0;
  // A NaN sample fails every comparison and is passed over; if all ten are NaN, the worst stays
  // -1.
  float worstCpu = -1.0f, worstPeak = -1.0f;
  for (int i = 0; i < kStatusHistoryLength; ++i) {
    if (history.cpu[i] > worstCpu) worstCpu = history.cpu[i];
    if (history.peak[i] > worstPeak) worstPeak = history.peak[i];
  }
  FormatCpuText(worstCpu, cpuText, cpuSize);
  FormatLevelText(worstPeak, levelText, levelSize);
  return true;
}

}  // namespace qv
