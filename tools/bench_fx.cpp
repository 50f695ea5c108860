// Cost of the effect units per stereo sample at 44100 Hz with every unit on, in chain order:
// both vocoders (in the voice mix), then the effect chain proper: the eight EQ bands on both
// channels, the echo, the chorus with the tremolo, the reverb. Reports each stage, the effect
// chain (EQ to reverb) and everything (minimum and median of the rounds; a stage's minimum and
// the sums' minimums come from different rounds).
// Usage: bench_fx [rounds] [seconds of audio per round]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Distortion.h"
#include "core/ChorusDelay.h"
#include "fx/EffectLfo.h"
#include "core/EngineContext.h"
#include "filter/FilterTables.h"
#include "fx/EchoUnit.h"
#include "fx/EqRouting.h"
#include "fx/Reverb.h"
#include "fx/Vocoder.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"

using namespace qv;

namespace {

constexpr int32_t kRate = 44100;
// The engine block length. The planar stereo buffers below are 2 * kN long, left channel first and
// right channel from index kN, and eight such blocks make one host block of 512.
constexpr int32_t kN = 64;

// Stands in for the engine: it fills the parameter image with each parameter's default step,
// scaled by 128 as stored values are. Parameters whose word offset is negative have no place in
// the image and are skipped.
class BenchContext : public CEngineContext {
 public:
  BenchContext() {
    sampleRate_ = kRate;
    blockSize_ = kN;
    for (int32_t i = 0; i < kSynthParamCount; ++i) {
      const int32_t w = GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = ParameterValue(GetParameterDefaultStep(i) * 128);
    }
  }
  void Set(int32_t block, int32_t word, int32_t step) { GetUnitBlock(block)[word] = ParameterValue(step * 128); }
  // Keeps the pointer only, so the table must outlive every unit that reads it through this
  // context.
  void SetNoise(const float* noise) { noiseTable_ = noise; }
};

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  BuildLookupTables();
  BuildShaperTables();
  AllocateWavetableRecords();
  EngineSampleRate = kRate;
  BuildRateTables(kRate);
  BuildFilterTables(kRate, 220);
  BuildWavetableSet1024(kRate, 220);

  BenchContext ctx;
  // A constant 1e-20 is far too small to change the signal, yet well above the smallest normal
  // float (about 1.2e-38).
  std::vector<float> noise(16384, 1e-20f);
  ctx.SetNoise(noise.data());
  // Every unit on, with settings that take their longest paths.
  for (int b = 0; b < kEqBandCount; ++b) {
    const int32_t blk = kBlockEqBand1 + b;
    // Indexed by band, so kEqBandCount must not exceed 8.
    const int types[8] = {5, 12, 8, 14, 16, 19, 7, 9};
    ctx.Set(blk, EqBandWord::Bypass, 0);
    ctx.Set(blk, EqBandWord::Type, types[b]);
    // Steps run from 20 for the first band to 104 for the eighth (20 + 12 * 7), spreading the
    // bands; resonance climbs from 0 to 70 alongside.
    ctx.Set(blk, EqBandWord::Frequency, 20 + 12 * b);
    ctx.Set(blk, EqBandWord::Resonance, 10 * b);
    ctx.Set(blk, EqBandWord::Gain, 70);
    // Just the band at index 5 gets a distortion step other than 0.
    ctx.Set(blk, EqBandWord::Distortion, b == 5 ? 3 : 0);
  }
  ctx.Set(kBlockEcho, EchoWord::Bypass, 0);
  ctx.Set(kBlockEcho, EchoWord::Amount, 80);
  ctx.Set(kBlockEcho, EchoWord::Feedback, 100);
  ctx.Set(kBlockEcho, EchoWord::PingPong, 1);
  ctx.Set(kBlockReverb, ReverbWord::Bypass, 0);
  ctx.Set(kBlockReverb, ReverbWord::RoomType, 6);
  ctx.Set(kBlockReverb, ReverbWord::WetAmount, 60);
  ctx.Set(kBlockReverb, ReverbWord::Distance, 50);
  ctx.Set(kBlockVocoder, VocoderWord::Bypass, 0);
  ctx.Set(kBlockTremolo, EffectLfoWord::Bypass, 0);
  ctx.Set(kBlockTremolo, EffectLfoWord::Amount, 100);
  ctx.Set(kBlockChorus, EffectLfoWord::Amount, 100);

  CVocoder vocoders[2] = {CVocoder(kRate, &ctx, nullptr), CVocoder(kRate, &ctx, nullptr)};
  for (CVocoder& v : vocoders) {
    v.BindParams(ctx.GetUnitBlock(kBlockVocoder));
    v.SetBlockSize(kN, 512);
    v.Reset();
  }
  CEqFilter eq[2][kEqBandCount];
  CEqFilter* eqPtrs[2][kEqBandCount];
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < kEqBandCount; ++b) {
      // Both channels of a band bind to the same parameter block, but each has its own filter
      // object, so their states stay separate.
      eq[c][b].BindParams(ctx.GetUnitBlock(kBlockEqBand1 + b));
      eq[c][b].SetBlockSize(kN);
      eq[c][b].Reset();
      eqPtrs[c][b] = &eq[c][b];
    }
  CEchoUnit echo(kRate, &ctx, nullptr);
  echo.BindParams(ctx.GetUnitBlock(kBlockEcho));
  echo.SetInputChannels(2);
  echo.Reset();
  CEffectLfo chorusLfo(EffectLfoKind::kChorus, kRate, nullptr, &ctx), tremolo(EffectLfoKind::kTremolo, kRate, nullptr, &ctx);
  chorusLfo.BindParams(ctx.GetUnitBlock(kBlockChorus));
  tremolo.BindParams(ctx.GetUnitBlock(kBlockTremolo));
  chorusLfo.Reset();
  tremolo.Reset();
  std::vector<float> chorusRing[2] = {std::vector<float>(kChorusRingSize + 1), std::vector<float>(kChorusRingSize + 1)};
  // Delay-line state is held per channel out here. prevInc and prevGain remember where the last
  // block's ramps ended, so the next block starts from there without a jump.
  int32_t readPos[2], readFrac[2] = {0, 0}, writePos[2] = {0, 0}, prevInc[2] = {65536, 65536};
  float prevGain[2] = {1.0f, 1.0f};
  // Places the read position the chosen delay behind 0x3fff, and the mask wraps it into the ring:
  // a delay of 1000 samples gives 16383 - 1000 = 15383 before masking.
  for (int c = 0; c < 2; ++c) readPos[c] = (0x3fff - ChorusDelaySamples(ParameterValue(32 * 128))) & kChorusRingMask;
  CReverbSIMD reverb(kRate, &ctx, nullptr);
  reverb.BindParams(ctx.GetUnitBlock(kBlockReverb));
  reverb.SetBlockSize(kN, 512);
  reverb.Reset();

  alignas(64) float mix[2 * kN], work[2 * kN], sum[2 * kN], carrier[2 * kN], vocOut[2 * kN];
  alignas(64) float echoOut[2][kN], outL[kN], outR[kN];
  EqRouting routing;
  // Whole blocks only: 5 s is 220500 samples, giving 3445 blocks or 220480 samples. The figures
  // are divided by this rounded count, not by the requested time.
  const int64_t blocks = int64_t(seconds * kRate) / kN;
  std::vector<double> total, chain, stage[5];
  uint32_t seed = 1;
  double sink = 0.0;
  for (int r = 0; r < rounds; ++r) {
    double t[5] = {0, 0, 0, 0, 0};
    const auto start = Clock::now();
    for (int64_t b = 0; b < blocks; ++b) {
      // True at b = 0, so the routing exists before its first use. This work lies before the first
      // timestamp, so no stage's figure includes it.
      if (b % 8 == 0) {  // once per host block of 512
        BuildEqRouting(kEqSeries, eqPtrs, mix, work, sum, kN, &routing);
        echo.UpdateParams();
        chorusLfo.SetWaveform();
        tremolo.SetWaveform();
      }
      for (int i = 0; i < 2 * kN; ++i) {
        // Unsigned overflow wraps by definition here. The top 23 bits, centred on zero and scaled,
        // give noise within about +/-0.42; the seed runs on across rounds, so each round hears
        // different noise.
        seed = seed * 1664525u + 1013904223u;
        mix[i] = float(int32_t(seed >> 9) - (1 << 22)) * 1e-7f;
        // Half the noise plus a ramp from 0 to 0.7 that repeats every 8 samples.
        carrier[i] = mix[i] * 0.5f + 0.1f * float(i & 7);
      }
      // Neighbouring stages share a timestamp, so all work between two of them is charged to a
      // stage: mixing in the vocoder output counts as vocoder, the copy into stereo as echo.
      const auto a = Clock::now();
      vocoders[0].Process(mix, carrier, vocOut);
      vocoders[1].Process(mix + kN, carrier + kN, vocOut + kN);
      for (int i = 0; i < 2 * kN; ++i) mix[i] += vocOut[i] * 0.01f;
      const auto bq = Clock::now();
      const float* eqOut = RunEqRouting(routing, true);
      const auto cq = Clock::now();
      // The echo reads the EQ output as one planar stereo block.
      alignas(64) float stereo[2 * kN];
      std::copy(routing.output[0], routing.output[0] + kN, stereo);
      std::copy(routing.output[1], routing.output[1] + kN, stereo + kN);
      (void)eqOut;
      echo.render(&echo, stereo, echoOut[0], echoOut[1], kN);
      const auto dq = Clock::now();
      int32_t inc[2];
      float gain[2];
      chorusLfo.RenderStereoInt(inc);
      tremolo.RenderStereo(gain);
      // Read once for both channels: the chorus writes straight into the reverb's input ring, and
      // both channels must land at the same position.
      const int32_t o = reverb.GetInputWritePosition(), size = reverb.GetInputRingSize();
      for (int c = 0; c < 2; ++c) {
        float* dst = reverb.GetInputWritePointer(c);
        // Splits the block where the ring ends. With 20 slots left, first is 20 and the other 44
        // samples go to dst - o, the start of the ring; otherwise first is kN and the second call
        // is skipped.
        const int32_t first = o + kN <= size ? kN : size - o;
        // Gain and increment ramp from the previous block's values to the new ones over kN
        // samples, whether or not the block is split.
        DelayLineRamp ramp{prevGain[c], gain[c], prevInc[c], inc[c], kN, 0};
        ModulatedDelayFeedbackBlock(echoOut[c], dst, first, chorusRing[c].data(), readPos[c], readFrac[c], writePos[c],
                                    0.5f, 0.3f, ramp);
        if (first < kN) {
          // Lets the second part continue the ramp at its own offset; left at 0, the ramp would
          // start again in the middle of the block.
          ramp.First = first;
          ModulatedDelayFeedbackBlock(echoOut[c] + first, dst - o, kN - first, chorusRing[c].data(), readPos[c],
                                      readFrac[c], writePos[c], 0.5f, 0.3f, ramp);
        }
        prevGain[c] = gain[c];
        prevInc[c] = inc[c];
      }
      const auto eq4 = Clock::now();
      // Takes its input from the ring filled just above, so it must follow both channels' writes.
      reverb.Process(outL, outR);
      const auto fq = Clock::now();
      // Feeds results into a value tested at the end, so the compiler cannot drop the work as
      // having no effect.
      sink += outL[kN - 1] + outR[0];
      t[0] += std::chrono::duration<double>(bq - a).count();
      t[1] += std::chrono::duration<double>(cq - bq).count();
      t[2] += std::chrono::duration<double>(dq - cq).count();
      t[3] += std::chrono::duration<double>(eq4 - dq).count();
      t[4] += std::chrono::duration<double>(fq - eq4).count();
    }
    (void)start;
    const double samples = double(blocks) * kN;
    double all = 0.0;
    for (int k = 0; k < 5; ++k) {
      // Seconds to nanoseconds per stereo sample: 0.022048 s over 220480 samples is 100 ns.
      stage[k].push_back(t[k] / samples * 1e9);
      all += t[k];
    }
    total.push_back(all / samples * 1e9);
    // Stage 0 is the vocoders, which belong to the voice mix and so are left out of the chain
    // figure.
    chain.push_back((all - t[0]) / samples * 1e9);
  }
  // Takes a copy, so sorting leaves the caller's rounds in order. The median is the element at
  // size / 2: index 3 of 7, or the upper of the two middle values for an even count.
  auto minMed = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair<double, double>(v.front(), v[v.size() / 2]);
  };
  const char* names[5] = {"vocoder (2)", "EQ (8 bands x 2)", "echo", "chorus + tremolo", "reverb"};
  std::printf("effect chain at %d Hz, N = %d, %d rounds of %.1f s (ns per stereo sample, min / median)\n", kRate, kN,
              rounds, seconds);
  for (int k = 0; k < 5; ++k) {
    const auto m = minMed(stage[k]);
    std::printf("  %-20s %7.1f  %7.1f\n", names[k], m.first, m.second);
  }
  const auto c = minMed(chain);
  std::printf("  %-20s %7.1f  %7.1f   (aim: under 150)\n", "effect chain", c.first, c.second);
  const auto m = minMed(total);
  std::printf("  %-20s %7.1f  %7.1f\n", "with the vocoders", m.first, m.second);
  // Practically never true; the comparison is what makes sink count as used.
  if (sink == 12345.678) std::printf("%f\n", sink);
  return 0;
}
