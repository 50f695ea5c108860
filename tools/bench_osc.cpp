// Renders one layer oscillator of each additive kernel family for 10 seconds of sound (44.1 kHz,
// blocks of 64) and prints nanoseconds of processor time per sample; then three 8-point layers together, as a voice
// holds them. Build it without sanitizers, with the product's flags, for figures worth quoting:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_osc && build/bench/bin/bench_osc
// Timing on a shared machine is noisy: the best of five runs of each row is printed. Arguments
// (optional): seconds of sound per run, runs per row (1 1 suits an instruction count under
// valgrind --tool=callgrind).
#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "filter/FilterTables.h"
#include "osc/AdditiveKernels.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"

using namespace qv;

namespace {

constexpr int32_t kRate = 44100;
constexpr int16_t kBlock = 64;
int gSeconds = 10;
int gRuns = 5;
const char* gOnly = nullptr;  // rows whose name contains this text

class BenchContext : public CEngineContext {
 public:
  BenchContext() {
    for (int32_t i = 0; i < kSynthParamCount; ++i) {
      const int32_t w = GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = ParameterValue(GetParameterDefaultStep(i) << 7);
    }
  }
};

class Source : public CMIDISynth {
 public:
  Source() : CMIDISynth(kRate, 8, kModuleTypeAmpEnvelope, nullptr) {
    SetOutputBuffer(block);
    state = kModuleHeld;
    for (int i = 0; i < kAdditiveMaxBlock; ++i) block[i] = 0.9f + 0.1f * float(i % 7) / 7.0f;
  }
  alignas(64) float block[kAdditiveMaxBlock];
};

struct Layer {
  Layer() : osc(kRate, 8, kModuleTypeLayerOsc, nullptr, 0, nullptr) {
    osc.SetEngine(&ctx);
    osc.SetBlockSize(kBlock, kBlock);
    osc.BindParams(ctx.GetUnitBlock(kBlockOsc1));
    osc.ConnectInput(&amp, 0);
    osc.ConnectInput(&freq, 1);
    osc.SetOutputBuffer(out);
  }
  void Set(int32_t word, int32_t step) { ctx.GetUnitBlock(kBlockOsc1)[word] = ParameterValue(step << 7); }
  void SetWave(int wave, int field, int32_t step) { Set(OscWord::Wave1 + 6 * (wave - 1) + field, step); }
  void Start(int note) {
    osc.HandleMidiEvent(NoteEvent{0x90, uint8_t(note), 100, 0, 0});
    osc.SelectRenderKernels();
    amp.block[0] = 0.8f;
  }
  void Block() {
    freq.block[0] = float(osc.UpdatePitch());
    osc.Render();
  }
  BenchContext ctx;
  Source amp, freq, am, fm, pm;
  CAdditiveWaveTableSynth osc;
  alignas(64) float out[kAdditiveMaxBlock];
};

// The thread's processor time in ns: on a shared machine the wall clock also counts the time
// other processes held the core.
double ThreadNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// ns of processor time per sample of all layers together, best of the runs.
double Time(std::vector<std::unique_ptr<Layer>>& layers) {
  const int blocks = gSeconds * kRate / kBlock;
  double best = 1e30;
  for (int run = 0; run < gRuns; ++run) {
    const double t0 = ThreadNs();
    for (int b = 0; b < blocks; ++b)
      for (auto& l : layers) l->Block();
    const double ns = (ThreadNs() - t0) / (double(blocks) * kBlock);
    if (ns < best) best = ns;
  }
  return best;
}

void Row(const char* name, int count, const std::function<void(Layer&)>& setup) {
  if (gOnly && !std::strstr(name, gOnly)) return;
  std::vector<std::unique_ptr<Layer>> layers;
  for (int i = 0; i < count; ++i) {
    layers.push_back(std::make_unique<Layer>());
    setup(*layers.back());
    layers.back()->Start(48 + 7 * i);
  }
  std::printf("%-44s %6.2f ns/sample\n", name, Time(layers));
}

void Computed(Layer& l) {
  for (int w = 2; w <= 8; ++w) l.SetWave(w, OscWord::WaveVolume, 20 + 10 * w);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) gSeconds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) gRuns = std::max(1, std::atoi(argv[2]));
  if (argc > 3) gOnly = argv[3];
  BuildLookupTables();
  BuildShaperTables();
  AllocateWavetableRecords();
  BuildWavetableSet512(kRate, 220);
  BuildWavetableSet1024(kRate, 220);
  BuildFilterTables(kRate, 220);

  std::printf("additive oscillator, %d Hz, blocks of %d, %d s of sound per row\n", kRate, kBlock, gSeconds);
  Row("2-point single", 1, [](Layer&) {});
  Row("2-point single, AM", 1, [](Layer& l) { l.osc.ConnectInput(&l.am, 2); });
  Row("2-point single, FM", 1, [](Layer& l) { l.osc.ConnectInput(&l.fm, 3); });
  Row("2-point single, PM", 1, [](Layer& l) { l.osc.ConnectInput(&l.pm, 4); });
  Row("2-point dual phase (sum)", 1, [](Layer& l) {
    l.SetWave(2, OscWord::WaveHarmonic, 1);
    l.SetWave(2, OscWord::WaveType, kWaveSawtooth);
    l.SetWave(2, OscWord::WaveVolume, 127);
    l.SetWave(2, OscWord::WavePhase, 40);
  });
  Row("2-point hard sync", 1, [](Layer& l) {
    static Layer master;
    master.Start(40);
    master.freq.block[0] = 200000.0f;
    l.Set(OscWord::SyncMode, kSyncToOsc1);
    l.osc.SetSyncMaster(&master.osc);
  });
  Row("noise", 1, [](Layer& l) { l.SetWave(1, OscWord::WaveType, kWaveWhiteNoise); });
  Row("8-point", 1, Computed);
  Row("8-point, AM", 1, [](Layer& l) { Computed(l); l.osc.ConnectInput(&l.am, 2); });
  Row("8-point, FM", 1, [](Layer& l) { Computed(l); l.osc.ConnectInput(&l.fm, 3); });
  Row("8-point, PM", 1, [](Layer& l) { Computed(l); l.osc.ConnectInput(&l.pm, 4); });
  Row("8-point hard sync", 1, [](Layer& l) {
    static Layer master;
    master.Start(40);
    master.freq.block[0] = 200000.0f;
    Computed(l);
    l.Set(OscWord::SyncMode, kSyncToOsc1);
    l.osc.SetSyncMaster(&master.osc);
  });
  Row("three 8-point layers together", 3, Computed);
  return 0;
}
