// Renders one engine offline and prints what it cost:
//   bench PATCH NOTES SECONDS [-r RATE] [-b BLOCK] [-u UNISON] [-l LANES]
// (the options anywhere on the line, tools/BenchArguments.h)
// PATCH: "voice" (three layers playing 8-point computed tables; filter 1 a two-pole low-pass
// swept by its envelope, filter 2 a cascaded 24 dB low-pass, filter 3 a one-pole low-pass; one
// modulator on the pitch of every layer; unison off; effects off), "analog" (the same with the
// Analog filter types), "full" (the voice patch with unison 8 and the EQ, echo, chorus and reverb
// on), "swept" (the voice patch with filters 1 and 2 in series at the top resonance, their
// cutoffs swept at audio rate by a modulator: the filters' state-variable form). NOTES notes 36 + (7k mod 64) at velocity 100 start at once and are held; after an
// untimed pre-roll the engine renders SECONDS of sound in host blocks of BLOCK samples (default
// 512) at RATE Hz (default 44100). -u sets the voices per note (1..8) of any patch; -l the voices'
// lane set: off (every voice through its own kernels), sse2, avx2, avx512 (default: the widest
// this processor runs; the output is the same with every set). One line:
//   engine=quillarvent patch=P notes=N audio_s=T rate=R block=B lanes=L proc_cpu_s=C RTF_proc=X peak=Y rms_last1s=Z
//   hash=H
// proc_cpu_s is the process CPU time of the timed part, RTF_proc = proc_cpu_s / audio_s; peak and
// rms_last1s (both channels) are there to show the engine really sounded. Figures worth quoting
// come from a build without sanitizers, with the product's flags (scripts/bench does that).
// H is the 64-bit FNV-1a hash of the timed part's output buffer, as stored (per host block the
// left block, then the right): a change of the engine that must keep every sample shows here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include "core/Distortion.h"
#include "core/EngineParams.h"
#include "core/VoiceLanes.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"
#include "tools/BenchArguments.h"

using namespace qv;

namespace {

double ProcessCpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& f) {
    return double((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench voice|analog|full|swept NOTES SECONDS [-r RATE] [-b BLOCK] [-u UNISON] [-l off|sse2|avx2|avx512]\n"
               "       (the options before, between or after the others)\n");
  return 2;
}

class Patch {
 public:
  explicit Patch(CSynthEngine& e) : e_(e) {}
  void Word(int32_t block, int32_t word, int32_t step) { e_.GetUnitBlock(block)[word] = ParameterValue(step << 7); }
  void Param(int32_t index, int32_t step) { e_.GetPreset()->SetParameterRaw(index, step, false); }

  // Attack, decay to the sustain level, release; levels and times as steps.
  void Envelope(int32_t block, int32_t attack, int32_t decay, int32_t sustain, int32_t release) {
    namespace W = EnvelopeWord;
    Word(block, W::Slope, 0);
    Word(block, W::InitialLevel, 0);
    Word(block, W::AttackLevel, 127);
    Word(block, W::SustainLevel, sustain);
    Word(block, W::FinalLevel, 0);
    Word(block, W::AttackTime, attack);
    Word(block, W::DecayTime, decay);
    Word(block, W::ReleaseTime, release);
    Word(block, W::Amount, 127);
    Word(block, W::ModSrc, 0);
  }

  // Five waves of different harmonics and levels: the layer computes its own table.
  void Layer(int layer) {
    namespace O = OscWord;
    const int32_t b = kBlockOsc1 + layer;
    Word(b, O::Bypass, 0);
    Word(b, O::EqBypass, 1);
    Word(b, O::Volume, 90);
    Word(b, O::CoarseTune, 64 + 12 * (layer == 2));
    Word(b, O::FineTune, 64 + 3 * layer);
    Word(b, O::SyncMode, 0);
    Word(b, O::EqClip, 0);
    Word(b, O::AvgFilterLength, 0);
    for (int k = 0; k < 8; ++k) {
      const int32_t w = O::Wave1 + 6 * k;
      Word(b, w + O::WaveHarmonic, 1 + k + layer);
      Word(b, w + O::WaveVolume, k < 5 ? 127 - 20 * k : 0);
      Word(b, w + O::WaveType, k % 4);
    }
    Envelope(kBlockOsc1VolEnv + 2 * layer, 10, 60, 100, 60);
    // Modulator 1 on the pitch: frequency modulation of every layer.
    Word(kBlockOsc1FreqEnv + 2 * layer, EnvelopeWord::ModType, 1);
    Word(kBlockOsc1FreqEnv + 2 * layer, EnvelopeWord::ModSrc, 3);
  }

  void Filter(int filter, int32_t type, int32_t cutoff, int32_t resonance) {
    namespace F = FilterWord;
    const int32_t b = kBlockFilter1 + filter;
    Word(b, F::Bypass, 0);
    Word(b, F::FilterType, type);
    Word(b, F::Cutoff, cutoff);
    Word(b, F::Resonance, resonance);
    Word(b, F::Distortion, 0);
    Word(b, F::CutoffModSrc, 0);
    Word(b, F::ResonanceModSrc, 0);
    Word(b, F::GainModSrc, 0);
    Word(b, F::PanModSrc, 0);
    Word(b, F::Pan, 40 + 24 * filter);
  }

  void Voice(bool analog) {
    for (int j = 0; j < 3; ++j) Layer(j);
    Param(kParamVoiceFilterStructure, 0);
    Filter(0, analog ? kFilterAnalogLowpass12 : kFilterLowpass12, 60, 50);
    Filter(1, analog ? kFilterAnalogLowpass24 : kFilterLowpass24, 85, 30);
    Filter(2, analog ? kFilterAnalogLowpass6 : kFilterLowpass6, 95, 0);
    // Filter 1's cutoff swept by its envelope.
    Envelope(kBlockFilter1Env, 5, 70, 30, 50);
    Word(kBlockFilter1Env, EnvelopeWord::Amount, 100);
    // Modulator 1: a slow sine ("Low Freq Osc"), per voice.
    Sine(kBlockMod1, 3, 70, 20);
    Param(kParamPolyphony, 0);
    Param(kParamUnison, 0);
    Effects(false);
  }

  // Filters 1 and 2 in series, both at the top resonance, their cutoffs swept at audio rate by
  // modulator 2 (a sine of fixed frequency, near 1 kHz, across most of the table): the voice
  // filters' state-variable form, every block.
  void Swept() {
    Param(kParamVoiceFilterStructure, 2);
    Filter(0, kFilterLowpass12, 82, 127);
    Filter(1, kFilterLowpass24, 82, 127);
    for (int j = 0; j < 2; ++j) Word(kBlockFilter1 + j, FilterWord::CutoffModSrc, 3);
    Sine(kBlockMod2, 1, 80, 100);  // "Fixed Freq"
  }

  // A modulator playing a sine per voice, in a mode, at a coarse tune and volume.
  void Sine(int32_t block, int32_t mode, int32_t coarse, int32_t volume) {
    namespace M = ModulatorWord;
    Word(block, M::WaveType, 0);
    Word(block, M::Mode, mode);
    Word(block, M::CoarseTune, coarse);
    Word(block, M::Volume, volume);
    Word(block, M::PolyMode, 0);
    Word(block, M::FmSource, 0);
  }

  void Effects(bool on) {
    const int32_t bypass = on ? 0 : 1;
    Param(kParamChorusBypass, bypass);
    Param(kParamVocoderBypass, 1);
    Param(ParameterIndexFromCode(MakeParameterCode("eqbp")), bypass);
    for (int band = 0; band < 8; ++band) Word(kBlockEqBand1 + band, EqBandWord::Bypass, band < 4 ? bypass : 1);
    Word(kBlockEcho, EchoWord::Bypass, bypass);
    Word(kBlockReverb, ReverbWord::Bypass, bypass);
  }

  void Unison(int voices) {
    Param(kParamUnison, voices > 1 ? 1 : 0);
    Param(kParamUnisonVoices, voices > 1 ? voices - 2 : 0);
  }

 private:
  CSynthEngine& e_;
};

}  // namespace

int main(int argc, char** argv) {
  BenchArguments a;
  const std::string error = ParseBenchArguments(argc, argv, kMaxRingNodes, a);
  if (!error.empty()) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return Usage();
  }
  const std::string& patch = a.patch;
  const int notes = a.notes;
  const double seconds = a.seconds;
  const int32_t rate = a.rate, block = a.block;
  const int unison = a.unison;
  if (a.laneSet >= 0 && !SetVoiceLaneSet(a.laneSet)) {
    std::fprintf(stderr, "bench: this processor does not run the lane set %s\n", kBenchLaneSetNames[a.laneSet]);
    return 1;
  }

  BuildLookupTables();
  BuildShaperTables();
  BuildParameterTables();
  AllocateWavetableRecords();
  EngineSampleRate = rate;
  BuildRateTables(rate);
  BuildFilterTables(rate, 220);
  BuildWavetableSet512(rate, 220);
  BuildWavetableSet1024(rate, 220);

  CSynthEngine engine;
  engine.BuildParts(rate, nullptr, 0);
  if (!engine.SetHostBlockSize(block, 1)) {
    std::fprintf(stderr, "bench: no internal block size fits a host block of %d\n", block);
    return 1;
  }
  Patch p(engine);
  p.Voice(patch == "analog");
  if (patch == "full") p.Effects(true);
  if (patch == "swept") p.Swept();
  p.Unison(unison);
  p.Param(kParamNumberOfVoices, (notes + 7) / 8 - 1);
  engine.Reset();

  std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  std::vector<MidiEventRecord> on;
  for (int k = 0; k < notes; ++k) on.push_back(MidiEventRecord{0, 0x90, uint8_t(36 + (7 * k) % 64), 100, 0});
  auto run = [&](const std::vector<MidiEventRecord>& ev) {
    engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), SilentInputBlock, left.data(),
                            right.data());
  };
  run({});  // the parameters take effect
  run(on);
  // Pre-roll: attacks, the first computed tables, the filter envelope's sweep under way.
  const int preroll = std::max(1, int(0.25 * rate / block));
  for (int b = 0; b < preroll; ++b) run({});

  const int blocks = std::max(1, int(std::lround(seconds * rate / block)));
  // Kept aside and measured after the timed part.
  std::vector<float> out(size_t(blocks) * size_t(block) * 2);
  const double t0 = ProcessCpuSeconds();
  for (int b = 0; b < blocks; ++b) {
    run({});
    std::memcpy(&out[size_t(b) * size_t(block) * 2], left.data(), sizeof(float) * size_t(block));
    std::memcpy(&out[(size_t(b) * 2 + 1) * size_t(block)], right.data(), sizeof(float) * size_t(block));
  }
  const double cpu = ProcessCpuSeconds() - t0;
  double peak = 0.0, sum = 0.0;
  for (float v : out) peak = std::max(peak, double(std::fabs(v)));
  const size_t last = std::min(out.size(), size_t(rate) * 2);
  for (size_t i = out.size() - last; i < out.size(); ++i) sum += double(out[i]) * double(out[i]);
  const long counted = long(last);
  const double audio = double(blocks) * block / rate;
  std::printf(
      "engine=quillarvent patch=%s notes=%d audio_s=%.3f rate=%d block=%d lanes=%s proc_cpu_s=%.4f RTF_proc=%.5f "
      "peak=%.4f rms_last1s=%.5f\n",
      patch.c_str(), notes, audio, rate, block, kBenchLaneSetNames[GetVoiceLaneSet()], cpu, cpu / audio, peak, counted ? std::sqrt(sum / counted) : 0.0);
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
  for (size_t i = 0; i < out.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  std::printf("hash=%016llx\n", static_cast<unsigned long long>(hash));
  return 0;
}
