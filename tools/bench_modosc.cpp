// Times every modulator-oscillator kernel and the controller LFO routines: nanoseconds per
// output sample at N = 64 (per block for the LFOs). Usage: bench_modosc [blocks]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/Distortion.h"
#include "osc/CtrlLfo.h"
#include "core/EngineContext.h"
#include "filter/FilterTables.h"
#include "osc/WaveTableOscillator.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

using namespace qv;

namespace {

// Minimal engine for one oscillator or LFO: every parameter word starts at step 64 (64 << 7 =
// 8192), and the benchmark then overwrites just the words that steer the kernel choice.
class BenchEngine : public CEngineContext {
 public:
  BenchEngine() {
    for (auto& w : image_.words) w = 64 << 7;
    blockSize_ = 64;
  }
  void Set(int block, int word, int step) { image_.words[PatchBlockStart(block) + word] = ParameterValue(step << 7); }
};

// Indexed by kernel number, so the order here must follow the kModKernel constants.
const char* const kNames[kModKernelCount] = {
    "table", "table+env", "phase mod", "phase mod+env", "self phase mod", "self phase mod+env",
    "freq mod", "control table", "control table+env", "table S&H", "table S&H+env", "random S&H",
    "random S&H+env", "random glide", "random glide+env", "pattern S&H", "pattern S&H+env",
    "pattern glide", "pattern glide+env", "noise", "noise+env", "constant", "constant+env"};

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::atoi(argv[1]) : 200000;
  BuildLookupTables();
  BuildShaperTables();
  BuildRateTables(44100);
  AllocateWavetableRecords();
  BuildWavetableSet512(44100, 220);
  BuildWavetableSet1024(44100, 220);
  BuildFilterTables(44100, 220);
  using Clock = std::chrono::steady_clock;
  // Static, so the elements of env after the first stay zero.
  alignas(64) static float out[256], mod[256], env[256];
  for (int i = 0; i < 256; ++i) mod[i] = 0.3f + 0.001f * i;
  env[0] = 0.8f;
  volatile float sink = 0.0f;

  for (int k = 0; k < kModKernelCount; ++k) {
    // Engine, oscillator and sources are built anew for each kernel, so no connection or setting
    // carries over to the next one.
    BenchEngine eng;
    CWaveTableOscillator osc(44100, 8, kModuleTypeModulatorOsc, nullptr, true, 0);
    // These sources are never rendered; they only expose prefilled buffers, so the loop times the
    // oscillator alone.
    CMIDISynth envelope(44100, 8, kModuleTypeAmpEnvelope, nullptr), source(44100, 8, kModuleTypeMath, nullptr);
    envelope.SetOutputBuffer(env);
    envelope.state = kModuleHeld;
    source.SetOutputBuffer(mod);
    osc.SetEngine(&eng);
    osc.SetBlockSize(64, 512);
    osc.BindParams(eng.GetUnitBlock(kBlockMod1));
    osc.SetOutputBuffer(out);
    // Kernels come in plain and "+env" pairs, except frequency modulation, which has no partner.
    // Below it the envelope versions are odd (1 is "table+env"); after it the parity flips (8 is
    // "control table+env").
    const bool withEnv = k != kModKernelFreqMod && (k & 1) == (k < kModKernelFreqMod ? 1 : 0);
    // Tests run from the highest threshold down, so the first match is the nearest group start.
    // Noise needs an upper bound because the constant kernels lie above it; they fall through to
    // the pattern glide wave, and their zero volume sets them apart.
    const int wave = k >= kModKernelNoise && k <= kModKernelNoiseEnv ? kModWaveNoise
                     : k >= kModKernelPatternGlide ? kModWavePattern1Glide
                     : k >= kModKernelPatternSH ? kModWavePattern1SH
                     : k >= kModKernelRandomGlide ? kModWaveRandomGlide
                     : k >= kModKernelRandomSH ? kModWaveRandomSH
                     : k >= kModKernelTableSH ? kModWaveTriangleSH : kModWaveTriangle;
    eng.Set(kBlockMod1, ModulatorWord::WaveType, wave);
    eng.Set(kBlockMod1, ModulatorWord::Mode, k == kModKernelControlTable || k == kModKernelControlTableEnv ? 3 : 0);
    eng.Set(kBlockMod1, ModulatorWord::Volume, k >= kModKernelConstant ? 0 : 100);
    eng.Set(kBlockMod1, ModulatorWord::ModulationType, k == kModKernelFreqMod ? 1 : 0);
    eng.Set(kBlockMod1, ModulatorWord::PolyMode, 0);
    eng.Set(kBlockMod1, ModulatorWord::LevelScalingBypass, 1);
    if (withEnv) osc.ConnectInput(&envelope, 0);
    if (k == kModKernelPhaseMod || k == kModKernelPhaseModEnv || k == kModKernelFreqMod) osc.ConnectInput(&source, 1);
    // The oscillator is its own modulation source here, which separates the self phase kernels
    // from the plain phase modulation ones.
    if (k == kModKernelSelfPhaseMod || k == kModKernelSelfPhaseModEnv) osc.ConnectInput(&osc, 1);
    CMIDISynth consumer(44100, 8, kModuleTypeMath, nullptr);
    consumer.ConnectInput(&osc, 2);  // needs whole blocks: every kernel writes 64 samples
    // Note on, key 60, velocity 100. It comes after all parameters and connections are set, and
    // kernel selection follows it.
    osc.HandleMidiEvent(NoteEvent{0x90, 60, 100, 0, 0});
    osc.SelectRenderKernels();
    // Guards the table: if the settings led to another kernel, its time would be printed under the
    // wrong name, so the row is reported and skipped.
    if (osc.GetKernelIndex() != k) {
      std::printf("%-22s not selected (got %d)\n", kNames[k], osc.GetKernelIndex());
      continue;
    }
    const auto a = Clock::now();
    for (int b = 0; b < blocks; ++b) osc.Render();
    const auto c = Clock::now();
    // Reading one output sample into a volatile keeps the rendering from being optimised away.
    sink = sink + out[17];
    std::printf("%-22s %6.2f ns/sample\n", kNames[k],
                std::chrono::duration<double, std::nano>(c - a).count() / (double(blocks) * 64));
  }

  // The upper bound is inclusive: the last mode is timed too.
  for (int mode = 0; mode <= kCtrlLfoModeLast; ++mode) {
    BenchEngine eng;
    CCtrlLfo lfo(44100, nullptr, &eng);
    lfo.BindParams(eng.GetUnitBlock(kBlockCtrlLfo1));
    lfo.SetRateScale(64.0f);
    // The wave type is written before Restart and SetMode, so both run with the mode under test in
    // place.
    eng.Set(kBlockCtrlLfo1, CtrlLfoWord::WaveType, mode);
    lfo.Restart();
    lfo.SetMode();
    float acc = 0.0f;
    const auto a = Clock::now();
    // Each call returns one value for a whole block, hence a figure per block with no division by
    // 64.
    for (int b = 0; b < blocks; ++b) acc += lfo.Render();
    const auto c = Clock::now();
    sink = sink + acc;
    std::printf("ctrl lfo mode %-2d       %6.2f ns/block\n", mode,
                std::chrono::duration<double, std::nano>(c - a).count() / double(blocks));
  }
  // Every oscillator was local to the loop and is gone by now, so nothing still uses the records.
  FreeWavetableRecords();
  return sink == 12345.0f ? 1 : 0;
}
