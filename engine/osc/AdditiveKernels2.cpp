// The stored-table members of the additive kernel family (2-point interpolation, single or dual
// phase, hard sync), the noise kernels and the level-zero kernels.
#include <array>
#include <utility>

#include "core/ModulatorMath.h"
#include "filter/FilterTables.h"
#include "osc/AdditiveKernelFrame.h"

namespace qv {
namespace additive {
namespace {

// Conversions of the 2-point members. Single phase truncates, except the PM members without AM:
// the write member rounds its target and offsets, the add member rounds only the offsets made
// from this block's PM samples. Dual phase rounds wherever FM or PM is read.
constexpr int Conversions2(int mode, int modulation, bool add) {
  if (mode == kAdditiveSingle) {
    if (modulation == kAdditivePm) return add ? kPmNearest : kConvNearest;
    return kConvTrunc;
  }
  return modulation == kAdditiveNoMod || modulation == kAdditiveAm ? kConvTrunc : kConvNearest;
}

template <int Mode, int Modulation, bool Add>
using Member2 = Member<2, Mode, Modulation, Add, Conversions2(Mode, Modulation, Add)>;

template <int Mode, int Modulation>
constexpr AdditiveKernelPair Pair2() {
  return {RenderFrame<Member2<Mode, Modulation, false>, Interp2>, RenderFrame<Member2<Mode, Modulation, true>, Interp2>};
}

template <int Mode, int... Modulations>
constexpr std::array<AdditiveKernelPair, kAdditiveModulations> Row2(std::integer_sequence<int, Modulations...>) {
  return {{Pair2<Mode, Modulations>()...}};
}
using AllModulations = std::make_integer_sequence<int, kAdditiveModulations>;

const std::array<AdditiveKernelPair, kAdditiveModulations> kTable2[kAdditivePhaseModes] = {
    Row2<kAdditiveSingle>(AllModulations{}), Row2<kAdditiveSum>(AllModulations{}),
    Row2<kAdditiveDifference>(AllModulations{}), Row2<kAdditiveProduct>(AllModulations{})};

const AdditiveKernelPair kSync2[2][2] = {
    {{RenderSync<2, false, false, false, Interp2>, RenderSync<2, false, false, true, Interp2>},
     {RenderSync<2, false, true, false, Interp2>, RenderSync<2, false, true, true, Interp2>}},
    {{RenderSync<2, true, false, false, Interp2>, RenderSync<2, true, false, true, Interp2>},
     {RenderSync<2, true, true, false, Interp2>, RenderSync<2, true, true, true, Interp2>}}};

// Filtered white noise: the level ramps inside the filter's input; the output lags one sample.
template <bool Am, bool Add>
void RenderNoise(CMIDISynth* module) {
  auto* o = static_cast<CAdditiveWaveTableSynth*>(module);
  const int n = o->blockSize;
  float* const out = o->outputBuffer;
  if (EndsSilent<Add, kMarkHard>(o, out, n)) return;
  const float levelNew = o->InputBuffer(0)[0];
  const float l0 = o->carriedLevel;
  const float step = (levelNew - l0) * o->invBlockSize;
  const ParameterValue* b = o->parameterBlock;
  int32_t j = ScaleModAmount(LoadParameterWord(b + OscWord::Wave1 + OscWord::WaveTone),
                             LoadParameterWord(b + OscWord::PhaseVelocitySensitivity) >> 7, o->velocity) >> 1;
  j = j < 0 ? 0 : (j > kCutoffIndexMax ? kCutoffIndexMax : j);
  const double a = TanWarpTable[j];
  const double nb = TanWarpNormTable[j];
  const double feedback = nb * (a - 1.0);
  const double gain = a * nb;
  const float* am = Am ? o->InputBuffer(2) : nullptr;
  double y = o->noiseState[0];
  uint32_t seed = o->noiseSeed;
  float prev = o->carriedA;
  for (int i = 0; i < n; ++i) {
    seed = NextModRandom(seed);
    // x = (seed >> 16) * l_i / 32768; v = x - b (a - 1) y; f = a b (v + y); y = v
    const float x = float(int32_t(seed) >> 16) * (l0 + float(i) * step) / 32768.0f;
    const double v = double(x) - feedback * y;
    const float f = float(gain * (v + y));
    y = v;
    const float s = Am ? prev * am[i] : prev;
    out[i] = Add ? out[i] + s : s;
    prev = f;
  }
  o->noiseState[0] = y;
  o->noiseSeed = seed;
  o->carriedLevel = levelNew;
  o->carriedA = prev;
}

// Level zero: silence, or the AM source times the envelope's level ramp.
template <bool Am, bool Add>
void RenderLevelZero(CMIDISynth* module) {
  auto* o = static_cast<CAdditiveWaveTableSynth*>(module);
  const int n = o->blockSize;
  float* const out = o->outputBuffer;
  if (EndsSilent<Add, kMarkHardWhenWriting>(o, out, n)) return;
  const float levelNew = o->InputBuffer(0)[0];
  if (Am) {
    const float* am = o->InputBuffer(2);
    const float l0 = o->carriedLevel;
    const float step = (levelNew - l0) * o->invBlockSize;
    for (int i = 0; i < n; ++i) {
      const float s = am[i] * (l0 + float(i) * step);
      out[i] = Add ? out[i] + s : s;
    }
  } else if (!Add) {
    std::memset(out, 0, sizeof(float) * size_t(n));
  }
  o->carriedLevel = levelNew;
}

}  // namespace
}  // namespace additive

AdditiveKernelPair GetAdditive2PointKernels(int32_t phaseMode, int32_t modulation) {
  const int32_t m = phaseMode < 0 ? 0 : (phaseMode >= kAdditivePhaseModes ? kAdditivePhaseModes - 1 : phaseMode);
  const int32_t d = modulation < 0 ? 0 : (modulation >= kAdditiveModulations ? kAdditiveModulations - 1 : modulation);
  return additive::kTable2[m][size_t(d)];
}

AdditiveKernelPair GetAdditiveNoiseKernels(bool am) {
  using namespace additive;
  return am ? AdditiveKernelPair{RenderNoise<true, false>, RenderNoise<true, true>}
            : AdditiveKernelPair{RenderNoise<false, false>, RenderNoise<false, true>};
}

AdditiveKernelPair GetAdditiveLevelZeroKernels(bool am) {
  using namespace additive;
  return am ? AdditiveKernelPair{RenderLevelZero<true, false>, RenderLevelZero<true, true>}
            : AdditiveKernelPair{RenderLevelZero<false, false>, RenderLevelZero<false, true>};
}

// The 8-point half of the sync table lives with the 8-point members.
AdditiveKernelPair GetAdditiveSync2PointKernels(bool am, bool fm) { return additive::kSync2[am][fm]; }

int32_t AdditiveModulation2Point(bool am, bool fm, bool pm) {
  if (fm) return am ? kAdditiveAmFm : kAdditiveFm;
  if (pm) return am ? kAdditiveAmPm : kAdditivePm;
  return am ? kAdditiveAm : kAdditiveNoMod;
}

int32_t AdditiveModulation8Point(bool am, bool fm, bool pm) {
  if (pm) return am ? kAdditiveAmPm : kAdditivePm;
  if (fm) return am ? kAdditiveAmFm : kAdditiveFm;
  return am ? kAdditiveAm : kAdditiveNoMod;
}

}  // namespace qv
