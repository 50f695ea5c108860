// Nanoseconds per sample of the voice filter kernels: each type family mono and stereo, with
// and without cutoff modulation, with the cutoff swept block by block; then the three filters
// of a typical voice together; then the same after a minute of silent input (the recursions
// decay towards zero with FTZ/DAZ off, which must not slow them down). The kernels are each
// voice's own (SSE2); the lane path of the engine is timed by tools/bench.
//
// Only the kernels are timed, in processor time of the thread: the input blocks and the envelope sweep are computed before the
// clock starts, and the voice's filters read each other's output buffers as the voice wires them.
// Build without sanitizers, with the product's flags, for figures worth quoting:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_filter && build/bench/bin/bench_filter
// Usage: bench_filter [blocks per run] [block size] [runs] [rows containing this text]
// ("1 1" runs suit an instruction count under valgrind --tool=callgrind.)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/MIDISynth.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

using namespace qv;

namespace {

constexpr int kMaxBlock = 256;
constexpr int kSweepBlocks = 1024;  // envelope values, one per block, repeating
constexpr int kInputBlocks = 25;    // the sawtooth (period 100) repeats after 25 blocks of 64

int gRuns = 5;
const char* gOnly = nullptr;

// The input and envelope that every rig reads, computed once.
struct Signals {
  explicit Signals(int n) : n(n) {
    audio.reset(new float[size_t(kInputBlocks * n)]);
    for (int i = 0; i < kInputBlocks * n; ++i) audio[size_t(i)] = float(i % 100) * 0.02f - 1.0f;
    for (int b = 0; b < kSweepBlocks; ++b) envelope[b] = 1500.0f * std::sin(float(b) * 0.01f);
  }
  int n;
  std::unique_ptr<float[]> audio;
  float envelope[kSweepBlocks];
};

struct Rig {
  Rig(const Signals& sig, int type, bool stereo, bool mod)
      : sig(sig), filter(44100, 8, kModuleTypeMath, nullptr, 0), env(44100, 8, 1, nullptr),
        audio(44100, 8, 1, nullptr), cut(44100, 8, 1, nullptr) {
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
    filter.SetBlockSize(int16_t(sig.n), int16_t(sig.n));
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
    for (int i = 0; i < kMaxBlock; ++i) modBuf[i] = 0.9f + 0.1f * float(i % 16) / 16.0f;
  }
  // This filter reads another one's output instead of its own input block.
  void ReadFrom(Rig& source) {
    filter.DisconnectInput(1);
    filter.ConnectInput(&source.filter, 1);
    ownInput = false;
  }
  // One block: the envelope sweeps the cutoff; the input is a sawtooth or silence.
  void Block(int b, bool silent) {
    envBuf[0] = sig.envelope[b % kSweepBlocks];
    if (ownInput && !silent) std::memcpy(in, &sig.audio[size_t((b % kInputBlocks) * sig.n)], sizeof(float) * size_t(sig.n));
    filter.Render();
  }
  void Silence() { std::memset(in, 0, sizeof in); }
  const Signals& sig;
  CEngineContext engine;
  ParameterValue* words;
  CSweepingFilter2 filter;
  CMIDISynth env, audio, cut;
  bool ownInput = true;
  alignas(16) float envBuf[4] = {};
  alignas(16) float in[kMaxBlock] = {};
  alignas(16) float modBuf[kMaxBlock] = {};
  alignas(16) float out[2 * kMaxBlock] = {};
};

// The thread's processor time in ns: on a shared machine the wall clock also counts the time
// other processes held the core.
double ThreadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Best of the runs of `blocks` blocks, in ns of processor time per sample.
template <class F>
double Time(int blocks, int n, F&& render) {
  double best = 1e30;
  for (int rep = 0; rep < gRuns; ++rep) {
    const double t0 = ThreadNs();
    for (int b = 0; b < blocks; ++b) render(b);
    best = std::min(best, (ThreadNs() - t0) / (double(blocks) * n));
  }
  return best;
}

bool Wanted(const char* name) { return !gOnly || std::strstr(name, gOnly); }

struct Family {
  const char* name;
  int type;
};

// A voice's three filters: a swept two-pole low-pass and a cascaded 24 dB low-pass feeding each
// other in mono, then a stereo one-pole.
struct Trio {
  explicit Trio(const Signals& sig) : a(sig, 5, false, false), b(sig, 13, false, false), c(sig, 0, true, false) {
    b.ReadFrom(a);
    c.ReadFrom(b);
  }
  void Block(int blk, bool silent) {
    a.Block(blk, silent);
    b.Block(blk, silent);
    c.Block(blk, silent);
  }
  Rig a, b, c;
};

void RunPath(const char* path, const Signals& sig, int blocks) {
  const int n = sig.n;
  const Family families[] = {{"one-pole LP6 (0)", 0},          {"one-pole Analog LP6 (17)", 17},
                             {"two-pole LP12 (5)", 5},          {"two-pole band-stop (11)", 11},
                             {"two-pole Analog LP12 (19)", 19}, {"cascaded LP24 (13)", 13},
                             {"cascaded Analog LP24 (21)", 21}};
  std::printf("path %s: ns per sample, block %d, %d blocks per run, best of %d\n", path, n, blocks, gRuns);
  std::printf("%-28s %10s %10s %10s %10s\n", "family", "mono", "mono mod", "stereo", "stereo mod");
  for (const Family& f : families) {
    if (!Wanted(f.name)) continue;
    std::printf("%-28s", f.name);
    for (bool stereo : {false, true}) {
      for (bool mod : {false, true}) {
        auto rig = std::make_unique<Rig>(sig, f.type, stereo, mod);
        std::printf(" %10.2f", Time(blocks, n, [&](int b) { rig->Block(b, false); }));
      }
    }
    std::printf("\n");
  }
  if (Wanted("voice trio")) {
    auto trio = std::make_unique<Trio>(sig);
    std::printf("voice trio (LP12 mono, LP24 mono, LP6 stereo): %.2f ns per sample\n",
                Time(blocks, n, [&](int blk) { trio->Block(blk, false); }));
    // A minute of silence after the loud input, then time the silent blocks that follow.
    trio->a.Silence();
    const int minute = int(44100.0 * 60.0 / n);
    for (int blk = 0; blk < minute; ++blk) trio->Block(blk, true);
    std::printf("voice trio after a minute of silence: %.2f ns per sample\n",
                Time(blocks, n, [&](int blk) { trio->Block(blk, true); }));
  }
  if (Wanted("silence")) {
    const int minute = int(44100.0 * 60.0 / n);
    for (const Family& f : families) {
      auto rig = std::make_unique<Rig>(sig, f.type, false, false);
      for (int blk = 0; blk < 200; ++blk) rig->Block(blk, false);
      rig->Silence();
      for (int blk = 0; blk < minute; ++blk) rig->Block(blk, true);
      std::printf("  %-28s mono after a minute of silence: %.2f ns per sample\n", f.name,
                  Time(blocks, n, [&](int blk) { rig->Block(blk, true); }));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int n = argc > 2 ? std::min(kMaxBlock, std::max(4, std::atoi(argv[2]) & ~3)) : 64;
  if (argc > 3) gRuns = std::max(1, std::atoi(argv[3]));
  if (argc > 4) gOnly = argv[4];
  BuildLookupTables();
  BuildShaperTables();
  BuildFilterTables(44100, 220);
  const Signals sig(n);
  RunPath("SSE2", sig, blocks);
  return 0;
}
