// Cost of the engine's mix and effect chain per stereo sample at 44100 Hz, measured through the
// engine itself: ProcessHostBlock with host blocks of 512 (N = 64), the audio input as the only
// sound (so no voice renders) and a stereo voice mix. Three patches: every effect bypassed (the
// mixer, the control routine, the tremolo stage and the reverb's copy), every effect on (eight EQ
// bands in series, ping-pong echo with feedback, chorus with feedback and tremolo, a hall reverb),
// and the same with both vocoders (modulator and carrier the input). Also the cost of a reset on
// the audio thread (what a MIDI Start does) of an engine that has been playing.
// Times are processor time of the process where the system counts it (POSIX), else wall time.
// Usage: bench_chain [rounds] [seconds of audio per round] [patch 0..2, default all]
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
#include "core/EngineParams.h"
#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"

using namespace qv;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kHost = 512;

// Seconds of this process's processor time where the system counts it (a shared machine's other
// work then does not count), else of the steady clock.
double Now() {
#ifndef _WIN32
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#else
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

enum Patch { kBypassed, kEveryEffect, kWithVocoders };

void Set(CSynthEngine& e, const char* code, int step) {
  e.GetPreset()->SetParameterRaw(ParameterIndexFromCode(MakeParameterCode(code)), step, false);
}

void Configure(CSynthEngine& e, Patch patch) {
  e.GetPreset()->SetParameterRaw(kParamAudioInputEnabled, 1, false);
  if (patch == kBypassed) {
    Set(e, "eq1b", 1);
    e.GetPreset()->SetParameterRaw(kParamEqFilterStructure, kEqOnePlusEightSeries, false);
    return;
  }
  // Per band: on, its type, frequency, resonance, gain and distortion.
  const int types[8] = {5, 12, 8, 14, 16, 19, 7, 9};
  for (int b = 0; b < 8; ++b) {
    const struct { char letter; int step; } words[] = {
        {'b', 0}, {'t', types[b]}, {'f', 20 + 12 * b}, {'r', 10 * b}, {'g', 70}, {'d', b == 5 ? 3 : 0}};
    for (const auto& w : words) {
      const char code[5] = {'e', 'q', char('1' + b), w.letter, 0};
      Set(e, code, w.step);
    }
  }
  e.GetPreset()->SetParameterRaw(kParamEqFilterStructure, kEqSeries, false);
  // Echo (ping-pong, feedback), chorus with feedback, tremolo, a hall reverb.
  const struct { const char* code; int step; } units[] = {
      {"ecbp", 0}, {"ecam", 80}, {"ecfb", 100}, {"ecpp", 1}, {"chbp", 0}, {"chma", 100}, {"chfb", 90},
      {"trbp", 0}, {"tram", 100}, {"rvbp", 0}, {"rvrt", 6}, {"rvam", 60}, {"rvds", 50}};
  for (const auto& u : units) Set(e, u.code, u.step);
  if (patch == kWithVocoders) {
    Set(e, "vocb", 0);
    Set(e, "vocm", 0);
    Set(e, "vocc", 0);
  }
}

std::pair<double, double> MinMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  const int only = argc > 3 ? std::atoi(argv[3]) : -1;
  BuildLookupTables();
  BuildShaperTables();
  AllocateWavetableRecords();
  EngineSampleRate = kRate;
  BuildRateTables(kRate);
  BuildFilterTables(kRate, 220);
  BuildWavetableSet1024(kRate, 220);

  std::vector<float> input(size_t(kHost) * 64);
  uint32_t seed = 1;
  for (float& x : input) {
    seed = seed * 1664525u + 1013904223u;
    x = float(int32_t(seed >> 9) - (1 << 22)) * 1e-7f;
  }
  std::vector<float> left(kHost), right(kHost);
  const int64_t hostBlocks = int64_t(seconds * kRate) / kHost;
  double sink = 0.0;

  std::printf("engine mix and effect chain at %d Hz, host block %d, %d rounds of %.1f s "
              "(ns per stereo sample, min / median)\n", kRate, kHost, rounds, seconds);
  const char* names[3] = {"every effect off", "every effect on", "and both vocoders"};
  for (int patch = kBypassed; patch <= kWithVocoders; ++patch) {
    if (only >= 0 && patch != only) continue;
    CSynthEngine engine;
    engine.BuildParts(kRate, nullptr, 0);
    engine.SetHostBlockSize(kHost, 1);
    engine.Reset();
    Configure(engine, Patch(patch));
    for (int b = 0; b < 64; ++b)  // warm up: the chain runs, the reverb and echo fill
      engine.ProcessHostBlock(nullptr, 0, input.data() + size_t(b % 64) * kHost, left.data(), right.data());
    std::vector<double> ns;
    for (int r = 0; r < rounds; ++r) {
      const double start = Now();
      for (int64_t b = 0; b < hostBlocks; ++b) {
        engine.ProcessHostBlock(nullptr, 0, input.data() + size_t(b % 64) * kHost, left.data(), right.data());
        sink += left[kHost - 1] + right[0];
      }
      const double t = Now() - start;
      ns.push_back(t / double(hostBlocks * kHost) * 1e9);
    }
    const auto m = MinMedian(ns);
    std::printf("  %-20s %7.1f  %7.1f%s\n", names[patch], m.first, m.second,
                patch == kEveryEffect ? "   (aim: under 150)" : "");

    if (patch == kEveryEffect) {
      // A reset on the audio thread, as a MIDI Start does it, between blocks of a playing engine.
      std::vector<double> us;
      for (int r = 0; r < 200; ++r) {
        engine.ProcessHostBlock(nullptr, 0, input.data() + size_t(r % 64) * kHost, left.data(), right.data());
        const double start = Now();
        engine.Reset();
        us.push_back((Now() - start) * 1e6);
      }
      const auto u = MinMedian(us);
      std::printf("  %-20s %7.1f  %7.1f   (us per reset)\n", "reset while playing", u.first, u.second);
    }
  }
  if (sink == 12345.678) std::printf("%f\n", sink);
  return 0;
}
