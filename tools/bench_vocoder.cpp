// Cost of the engine's two vocoders (left and right) per stereo sample at 44100 Hz, N = 64, on a
// sounding input and on exact digital silence after it (a host that keeps calling with blocks of
// zeros once the sound has stopped: the recursions decay towards subnormal numbers unless they are
// kept out of them). Each round starts from a reset, plays one second of sound untimed, then
// times SECONDS of silence; the sound is timed in rounds of its own. Prints the minimum and median
// of each and how many of the vocoders' state values were subnormal at the end of the silence.
// Usage: bench_vocoder [rounds] [seconds of audio per round]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#ifndef _WIN32
#include <time.h>
#endif

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "filter/FilterTables.h"
#include "fx/Vocoder.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"

using namespace qv;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kN = 64;

// Seconds of this process's processor time where the system counts it, else of the steady clock.
double Now() {
#ifndef _WIN32
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

// The parameter words of a default patch with the vocoder on, and the engine's noise table.
class BenchContext : public CEngineContext {
 public:
  BenchContext() {
    sampleRate_ = kRate;
    blockSize_ = kN;
    for (int32_t i = 0; i < kSynthParamCount; ++i) {
      const int32_t w = GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = ParameterValue(GetParameterDefaultStep(i) * 128);
    }
    noiseTable_ = DenormalNoiseTable;
  }
  void Set(int32_t block, int32_t word, int32_t step) { GetUnitBlock(block)[word] = ParameterValue(step * 128); }
};

int SubnormalStates(const CVocoder& v) {
  int count = 0;
  auto check = [&count](double x) { count += std::fpclassify(x) == FP_SUBNORMAL; };
  for (int i = 0; i < kVocoderBands; ++i) {
    const VocoderBand& b = v.GetBand(i);
    for (int k = 0; k < 3; ++k) {
      check(b.ana1[k]);
      check(b.ana2[k]);
      check(b.syn1[k]);
      check(b.syn2[k]);
    }
    check(b.envelope);
    for (float c : b.carry) count += std::fpclassify(c) == FP_SUBNORMAL;
  }
  return count;
}

std::pair<double, double> MinMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  BuildLookupTables();
  BuildShaperTables();
  AllocateWavetableRecords();
  EngineSampleRate = kRate;
  BuildRateTables(kRate);
  BuildFilterTables(kRate, 220);
  BuildWavetableSet1024(kRate, 220);
  CSynthEngine owner;  // holds the process's denormal noise table while it lives

  BenchContext ctx;
  ctx.Set(kBlockVocoder, VocoderWord::Bypass, 0);
  ctx.Set(kBlockVocoder, VocoderWord::EnvDecayTime, 40);
  CVocoder vocoders[2] = {CVocoder(kRate, &ctx, nullptr), CVocoder(kRate, &ctx, nullptr)};
  for (CVocoder& v : vocoders) {
    v.BindParams(ctx.GetUnitBlock(kBlockVocoder));
    v.SetBlockSize(kN, 512);
  }
  // A second of sound: a noisy modulator and a bright carrier, different on the two channels.
  std::vector<float> sound[2][2];
  uint32_t seed = 1;
  for (int c = 0; c < 2; ++c) {
    sound[c][0].resize(kRate);
    sound[c][1].resize(kRate);
    for (int32_t i = 0; i < kRate; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sound[c][0][size_t(i)] = float(int32_t(seed >> 9) - (1 << 22)) * 2e-7f;
      sound[c][1][size_t(i)] = float(std::fmod(i * (110.0 + 30.0 * c) / kRate, 1.0) - 0.5);
    }
  }
  const std::vector<float> zeros(kN, 0.0f);
  alignas(64) float out[2][kN];
  const int64_t blocks = int64_t(seconds * kRate) / kN;
  const int64_t soundBlocks = kRate / kN;
  double sink = 0.0;
  auto playSound = [&](int64_t count) {
    for (int64_t b = 0; b < count; ++b) {
      const size_t at = size_t(b % soundBlocks) * kN;
      for (int c = 0; c < 2; ++c) vocoders[c].Process(&sound[c][0][at], &sound[c][1][at], out[c]);
      sink += out[0][0] + out[1][kN - 1];
    }
  };
  std::vector<double> silent, sounding;
  int subnormal = 0;
  for (int r = 0; r < rounds; ++r) {
    for (CVocoder& v : vocoders) v.Reset();
    playSound(soundBlocks);
    double start = Now();
    for (int64_t b = 0; b < blocks; ++b) {
      for (int c = 0; c < 2; ++c) vocoders[c].Process(zeros.data(), zeros.data(), out[c]);
      sink += out[0][0] + out[1][kN - 1];
    }
    silent.push_back((Now() - start) / double(blocks * kN) * 1e9);
    subnormal = std::max(subnormal, SubnormalStates(vocoders[0]) + SubnormalStates(vocoders[1]));
    for (CVocoder& v : vocoders) v.Reset();
    start = Now();
    playSound(blocks);
    sounding.push_back((Now() - start) / double(blocks * kN) * 1e9);
  }
  const auto s = MinMedian(sounding), z = MinMedian(silent);
  std::printf("both vocoders at %d Hz, N = %d, %d rounds of %.1f s (ns per stereo sample, min / median)\n", kRate,
              kN, rounds, seconds);
  std::printf("  %-24s %7.1f  %7.1f\n", "sound", s.first, s.second);
  std::printf("  %-24s %7.1f  %7.1f   (%d subnormal state values at its end)\n", "exact digital silence", z.first,
              z.second, subnormal);
  if (sink == 12345.678) std::printf("%f\n", sink);
  return 0;
}
