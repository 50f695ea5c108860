// Nanoseconds per sample of the voice filter kernels: each type family mono and stereo, with
// and without cutoff modulation, with the cutoff swept block by block; then the three filters
// of a typical voice together; then the same after a minute of silent input (the recursions
// decay towards zero with FTZ/DAZ off, which must not slow them down).
// Usage: bench_filter [blocks per run] [block size]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/MIDISynth.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

struct Rig {
  Rig(int n, int type, bool stereo, bool mod)
      : filter(44100, 8, kModuleTypeMath, nullptr, 0), env(44100, 8, 1, nullptr), audio(44100, 8, 1, nullptr),
        cut(44100, 8, 1, nullptr) {
    words = engine.GetUnitBlock(kBlockFilter1);
    for (int i = 0; i < FilterWord::Count; ++i) words[i] = 0;
    for (int w : {FilterWord::CutoffVelSens, FilterWord::ResonanceVelSens, FilterWord::GainVelSens,
                  FilterWord::Gain, FilterWord::Pan, FilterWord::PanVelSens, FilterWord::PanKeySens}) {
      words[w] = ParameterValue(64 << 7);
    }
    words[FilterWord::Cutoff] = ParameterValue(60 << 7);
    words[FilterWord::Resonance] = ParameterValue(70 << 7);
    words[FilterWord::KeySync] = ParameterValue(64 << 7);
    words[FilterWord::FilterType] = ParameterValue(type << 7);
    filter.SetEngine(&engine);
    filter.BindParams(words);
    filter.SetBlockSize(int16_t(n), int16_t(n));
    env.SetOutputBuffer(envBuf);
    audio.SetOutputBuffer(in);
    cut.SetOutputBuffer(modBuf);
    filter.ConnectInput(&env, 0);
    filter.ConnectInput(&audio, 1);
    if (mod) filter.ConnectInput(&cut, 2);
    filter.SetOutputBuffer(out);
    filter.channelMode = int16_t(stereo ? 2 : 1);
    filter.note = 60;
    filter.velocity = 100;
    filter.NoteOn();
    filter.SelectRenderKernels();
    for (int i = 0; i < 256; ++i) modBuf[i] = 0.9f + 0.1f * float(i % 16) / 16.0f;
    this->n = n;
  }
  // One block: the envelope sweeps the cutoff; the input is a sawtooth or silence.
  void Block(int b, bool silent) {
    envBuf[0] = 1500.0f * std::sin(float(b) * 0.01f);
    if (!silent) {
      for (int i = 0; i < n; ++i) in[i] = float((b * n + i) % 100) * 0.02f - 1.0f;
    }
    filter.Render();
  }
  CEngineContext engine;
  ParameterValue* words;
  CSweepingFilter2 filter;
  CMIDISynth env, audio, cut;
  int n;
  alignas(16) float envBuf[4] = {};
  alignas(16) float in[256] = {};
  alignas(16) float modBuf[256] = {};
  alignas(16) float out[512] = {};
};

// Best of five runs of `blocks` blocks, in ns per sample.
template <class F>
double Time(int blocks, int n, F&& render) {
  double best = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    const auto t0 = Clock::now();
    for (int b = 0; b < blocks; ++b) render(b);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    best = std::min(best, ns / (double(blocks) * n));
  }
  return best;
}

struct Family {
  const char* name;
  int type;
};

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::atoi(argv[1]) : 4000;
  const int n = argc > 2 ? std::atoi(argv[2]) : 64;
  BuildLookupTables();
  BuildShaperTables();
  BuildFilterTables(44100, 220);

  const Family families[] = {{"one-pole LP6 (0)", 0},          {"one-pole Analog LP6 (17)", 17},
                             {"two-pole LP12 (5)", 5},          {"two-pole band-stop (11)", 11},
                             {"two-pole Analog LP12 (19)", 19}, {"cascaded LP24 (13)", 13},
                             {"cascaded Analog LP24 (21)", 21}};
  std::printf("ns per sample, block %d, %d blocks per run, best of 5\n", n, blocks);
  std::printf("%-28s %10s %10s %10s %10s\n", "family", "mono", "mono mod", "stereo", "stereo mod");
  for (const Family& f : families) {
    std::printf("%-28s", f.name);
    for (bool stereo : {false, true}) {
      for (bool mod : {false, true}) {
        Rig rig(n, f.type, stereo, mod);
        std::printf(" %10.2f", Time(blocks, n, [&](int b) { rig.Block(b, false); }));
      }
    }
    std::printf("\n");
  }

  // A voice's three filters: a swept two-pole low-pass and a cascaded 24 dB low-pass feeding
  // each other in mono, then a stereo one-pole.
  Rig a(n, 5, false, false), b(n, 13, false, false), c(n, 0, true, false);
  auto voice = [&](int blk, bool silent) {
    a.Block(blk, silent);
    for (int i = 0; i < n; ++i) b.in[i] = a.out[i];
    b.Block(blk, true);
    for (int i = 0; i < n; ++i) c.in[i] = b.out[i];
    c.Block(blk, true);
  };
  std::printf("voice trio (LP12 mono, LP24 mono, LP6 stereo): %.2f ns per sample\n",
              Time(blocks, n, [&](int blk) { voice(blk, false); }));

  // A minute of silence after the loud input, then time the silent blocks that follow.
  for (float& v : a.in) v = 0.0f;
  const int minute = int(44100.0 * 60.0 / n);
  for (int blk = 0; blk < minute; ++blk) voice(blk, true);
  std::printf("voice trio after a minute of silence: %.2f ns per sample\n",
              Time(blocks, n, [&](int blk) { voice(blk, true); }));
  for (const Family& f : families) {
    Rig rig(n, f.type, false, false);
    for (int blk = 0; blk < 200; ++blk) rig.Block(blk, false);
    for (float& v : rig.in) v = 0.0f;
    for (int blk = 0; blk < minute; ++blk) rig.Block(blk, true);
    std::printf("  %-28s mono after a minute of silence: %.2f ns per sample\n", f.name,
                Time(blocks, n, [&](int blk) { rig.Block(blk, true); }));
  }
  return 0;
}
