// The 23 render kernels of the modulator oscillator, generated from a few templates (table,
// phase-modulated and self-phase-modulated table, frequency modulation, control-rate table, the
// sample-and-hold and glide families, noise, constant), each with and without the volume
// envelope on port 0. All block work (pitch, table, gains, periods) happens before the sample
// loop; the loops only read tables, multiply and add.
#include <cstring>

#include "core/DspPrimitives.h"
#include "core/DecayCoeff.h"
#include "core/EngineContext.h"
#include "core/ModulatorMath.h"
#include "filter/FilterTables.h"
#include "osc/WaveTableOscillator.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

using Osc = CWaveTableOscillator;

// What every kernel reads once at the start of its block.
struct Frame {
  float* out;
  int32_t N;       // engine block
  int32_t n;       // samples written: 1 for a control-rate kernel with block-rate output
  float invN;
  float gain;      // 0 while Idle
  float dc;        // 0 while Idle outside the audio-rate table groups
  int32_t dcMode;
  float e1;        // envelope value of this block (envelope variants)
};

// out = x * (a + i da) + (b + i db): gain and envelope ramps of one block in one form.
struct Ramp {
  float a, da, b, db;
};

void WriteValue(float* out, int32_t n, float v) {
  for (int32_t i = 0; i < n; ++i) out[i] = v;
}

// Frame steps shared by every kernel: start delay, Idle gains, finished envelope. Returns false
// when the block is already written. kAudioTable keeps the DC offset while Idle; kNoiseRules
// counts the delay for engine-wide oscillators too and leaves the states alone when the
// envelope has finished.
template <bool kEnv, bool kAudioTable, bool kControlRate, bool kNoiseRules = false>
bool BeginBlock(Osc* o, Frame* f) {
  f->out = o->outputBuffer;
  f->N = o->blockSize;
  f->n = kControlRate && o->blockRateOutput ? 1 : f->N;
  if (o->startDelay != 0 && (o->perVoice || kNoiseRules)) {
    --o->startDelay;
    WriteValue(f->out, f->n, 0.0f);
    return false;
  }
  const ParameterValue* b = o->parameterBlock;
  const float dc = float(LookupParamCurve(LoadParameterWord(b + ModulatorWord::DcOffset), LinearUnitCurve));
  f->dcMode = WordStep(b + ModulatorWord::DcMode, 1);
  f->invN = 1.0f / float(f->N);
  const bool idle = o->state == kModuleIdle;
  f->gain = o->BlockGain();
  f->dc = idle && !kAudioTable ? 0.0f : dc;
  if (kEnv) {
    const CMIDISynth* env = o->inputs[0].source;
    if (env->GetState() == kModuleIdle) {
      if (!kNoiseRules) o->state = kModuleIdle;
      if (f->dcMode == kModDcSumTimesEnvelope) {
        if (!kNoiseRules) o->hardState = kModuleIdle;
        WriteValue(f->out, f->n, 0.0f);
      } else {
        WriteValue(f->out, f->n, dc);
      }
      return false;
    }
    f->e1 = o->InputBuffer(0)[0];
  }
  return true;
}

// Gain ramp of the audio-rate kernels (x is the wave value). kGainInRamp: "DC Mode" 0 ramps
// gain * envelope and keeps it as the previous gain (the table groups); otherwise the envelope
// alone is ramped and kept.
template <bool kEnv, bool kGainInRamp>
Ramp AudioRamp(Osc* o, const Frame& f) {
  const float p = o->previousGain;
  if (!kEnv) {
    o->previousGain = f.gain;
    return Ramp{p, (f.gain - p) * f.invN, f.dc, 0.0f};
  }
  if (f.dcMode == kModDcWaveTimesEnvelope) {
    if (kGainInRamp) {
      const float target = f.gain * f.e1;
      o->previousGain = target;
      return Ramp{p, (target - p) * f.invN, f.dc, 0.0f};
    }
    o->previousGain = f.e1;
    return Ramp{f.gain * p, f.gain * (f.e1 - p) * f.invN, f.dc, 0.0f};
  }
  o->previousGain = f.e1;
  const float de = (f.e1 - p) * f.invN;
  return Ramp{f.gain * p, f.gain * de, f.dc * p, f.dc * de};
}

// Envelope shape of the control-rate kernels (x is the value, gain already in it). Without the
// envelope x passes with plainDc added.
template <bool kEnv>
Ramp ControlRamp(Osc* o, const Frame& f, float plainDc) {
  if (!kEnv) {
    o->previousGain = f.gain;
    return Ramp{1.0f, 0.0f, plainDc, 0.0f};
  }
  const float p = o->previousGain;
  const float de = (f.e1 - p) * f.invN;
  o->previousGain = f.e1;
  if (f.dcMode == kModDcWaveTimesEnvelope) return Ramp{p, de, f.dc, 0.0f};
  return Ramp{p, de, f.dc * p, f.dc * de};
}

// A value ramp from `from` to `to` over the block through the envelope shape.
void WriteValueRamp(const Frame& f, const Ramp& r, float from, float to) {
  const float dx = (to - from) * f.invN;
  float x = from, a = r.a, b = r.b;
  for (int32_t i = 0; i < f.n; ++i) {
    f.out[i] = x * a + b;
    x += dx;
    a += r.da;
    b += r.db;
  }
}

// Rate factor of the control-rate kernels from port 1 (1 without a buffer or for the own output).
float PortOneFactor(const Osc* o) {
  const float* m = o->inputs[1].buffer;
  if (!o->inputs[1].connected || !m || m == CMIDISynth::kOwnOutputMarker) return 1.0f;
  return m[0];
}

// Target increment of the audio-rate kernels: the glide advances once per block; "Sync to Note"
// follows pitch bend and vibrato (fade-weighted), the other modes keep the plain increment.
double TargetIncrement(Osc* o) {
  if (o->mode != kModSyncToNote) return o->currentIncrement;
  if (o->glideBlocks > 0) {
    o->currentIncrement += o->glideStep;
    --o->glideBlocks;
  }
  const CEngineContext* e = o->engine;
  return o->currentIncrement * double(e->GetPitchBendFactor()) *
         (1.0 + double(e->GetVibratoValue()) * double(o->fade));
}

// The phase offset ("Phase") enters by replacing the one in effect.
uint32_t ApplyPhaseOffset(Osc* o, uint32_t phase) {
  const double offset = LookupParamCurve(LoadParameterWord(o->parameterBlock + ModulatorWord::Phase), LinearUnitCurve) *
                        double(o->length) * 65536.0;
  const int32_t off = RoundClamped(offset, kMaxPhaseStep);
  const uint32_t p = (phase - uint32_t(o->phaseOffsetInEffect) + uint32_t(off)) & uint32_t(o->phaseMask);
  o->phaseOffsetInEffect = off;
  return p;
}

double FmAmount(const Osc* o) {
  return LookupParamCurve(LoadParameterWord(o->parameterBlock + ModulatorWord::FmAmount), LinearUnitCurve);
}

// ---- audio-rate table: plain, phase-modulated by port 1, phase-modulated by itself ----
enum PhaseMod { kPmNone, kPmBuffer, kPmSelf };

template <int kPm, bool kEnv>
void TableKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, true, false>(o, &f)) return;
  o->UpdatePitch();
  const int32_t target = RoundClamped(TargetIncrement(o), kMaxPhaseStep);
  const uint32_t mask = uint32_t(o->phaseMask);
  uint32_t P = ApplyPhaseOffset(o, uint32_t(o->phase));
  // Integer increment ramp: (T - last) / N per sample, truncated.
  int32_t inc = o->lastIncrement;
  const int32_t d = int32_t((int64_t(target) - inc) / f.N);
  const Ramp r = AudioRamp<kEnv, true>(o, f);
  const float* table = o->readTable;
  float a = r.a, b = r.b;
  float s = o->previousSample;
  float* out = f.out;

  if (kPm == kPmNone) {
    for (int32_t i = 0; i < f.N; ++i) {
      out[i] = s * a + b;  // one sample late: the value read at the previous phase
      a += r.da;
      b += r.db;
      s = InterpolateCosine(table, P);
      P = (P + uint32_t(inc)) & mask;
      inc += d;
    }
  } else if (kPm == kPmBuffer) {
    const float* mod = o->InputBuffer(1);
    const double k = FmAmount(o) * double(o->length) * 65536.0;
    int32_t offset = TruncClamped(o->previousPmOffset, kMaxPhaseStep);
    for (int32_t i = 0; i < f.N; ++i) {
      out[i] = s * a + b;
      a += r.da;
      b += r.db;
      s = InterpolateCosine(table, (P + uint32_t(offset)) & mask);
      offset = RoundClamped(double(mod[i]) * k, kMaxPhaseStep);
      P = (P + uint32_t(inc)) & mask;
      inc += d;
    }
    o->previousPmOffset = float(double(mod[f.N - 1]) * k);
  } else {
    // The oscillator's own values two samples back move its read position.
    const float k = float(FmAmount(o) * double(o->length) * 65536.0);
    int32_t term = RoundClamped(o->previousPmOffset, kMaxPhaseStep);
    float next = k * s;  // for the sample after this one
    float kept = o->previousPmOffset;
    for (int32_t i = 0; i < f.N; ++i) {
      out[i] = s * a + b;
      a += r.da;
      b += r.db;
      s = InterpolateCosine(table, (P + uint32_t(term)) & mask);
      kept = next;
      term = RoundClamped(next, kMaxPhaseStep);
      next = k * s;
      P = (P + uint32_t(inc)) & mask;
      inc += d;
    }
    o->previousPmOffset = kept;
  }
  o->previousSample = s;
  o->phase = int32_t(P);
  o->lastIncrement = target;
}

// ---- frequency modulation: port 1 scales the increment sample by sample ----
void FreqModKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<false, true, false>(o, &f)) return;
  double target = TargetIncrement(o);
  if (o->mode == kModSyncToNote) target = RoundClamped(target, kMaxPhaseStep);
  const uint32_t mask = uint32_t(o->phaseMask);
  uint32_t P = ApplyPhaseOffset(o, uint32_t(o->phase));
  const double amount = FmAmount(o);
  const double last = o->lastIncrement;
  const double d = (target - last) / f.N;
  const Ramp r = AudioRamp<false, true>(o, f);
  const float* mod = o->InputBuffer(1);
  const float* table = o->readTable;
  float a = r.a, s = o->previousSample;
  for (int32_t i = 0; i < f.N; ++i) {
    f.out[i] = s * a + r.b;
    a += r.da;
    s = InterpolateCosine(table, P);
    const int32_t inc = RoundClamped(double(mod[i]) * amount * (last + i * d), kMaxPhaseStep);
    P = (P + uint32_t(inc)) & mask;
  }
  o->previousSample = s;
  o->phase = int32_t(P);
  o->lastIncrement = RoundClamped(target, kMaxPhaseStep);
}

// Block increment of the control-rate table waves: beat clock ("Sync to Beat Clock") or the rate
// curve in hertz, scaled by the port-1 factor.
int32_t ControlIncrement(const Osc* o, const Frame& f) {
  const ParameterValue* b = o->parameterBlock;
  double hz;
  if (o->mode == kModSyncToBeat)
    hz = BeatRateHz(o->engine->GetBeatsPerSecond(), b + ModulatorWord::BeatMultiplier, b + ModulatorWord::BeatMultiplier2);
  else
    hz = RatioCurve[WordStep(b + ModulatorWord::CoarseTune, 127)];
  return RoundClamped(hz * o->incrementPerHertz * f.N * double(PortOneFactor(o)), kMaxPhaseStep);
}

// ---- control-rate table: one table read per block, ramped ----
template <bool kEnv>
void ControlTableKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, true>(o, &f)) return;
  const int32_t inc = ControlIncrement(o, f);
  const uint32_t R = ApplyPhaseOffset(o, uint32_t(o->phase));
  const float v = InterpolateCosine(o->readTable, R) * f.gain + (kEnv ? 0.0f : f.dc);
  WriteValueRamp(f, ControlRamp<kEnv>(o, f, 0.0f), o->previousSample, v);
  o->previousSample = v;
  o->phase = int32_t((R + uint32_t(inc)) & uint32_t(o->phaseMask));
}

// ---- table sample-and-hold: a table value every "Coarse Tune" sixteenths of a beat ----
template <bool kEnv>
void TableHoldKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, true>(o, &f)) return;
  const int32_t inc = ControlIncrement(o, f);
  o->lastIncrement = inc;
  o->holdPeriod = HoldPeriod(double(o->engine->GetSamplesPerBeat()) *
                             WordStep(o->parameterBlock + ModulatorWord::CoarseTune, 127) * 0.0625);
  const Ramp r = ControlRamp<kEnv>(o, f, 0.0f);
  const float held = o->previousSample;
  if (CountdownStep(&o->holdCountdown, f.N, o->holdPeriod)) {
    const float v = InterpolateCosine(o->readTable, uint32_t(o->phase)) * f.gain + (kEnv ? 0.0f : f.dc);
    WriteValueRamp(f, r, held, v);
    o->previousSample = v;
  } else {
    WriteValueRamp(f, r, held, held);
  }
  o->phase = int32_t((uint32_t(o->phase) + uint32_t(inc)) & uint32_t(o->phaseMask));
}

// Hold period of the random and pattern waves. Port 1 scales the rate by 0.999 m + 0.001; a
// factor at or below 0.001 (zero, negative or NaN modulation) holds as long as zero modulation.
int32_t RandomHoldPeriod(const Osc* o) {
  const float* m = o->inputs[1].buffer;
  double factor = 1.0;
  if (o->inputs[1].connected && m && m != CMIDISynth::kOwnOutputMarker) {
    factor = 0.999 * double(m[0]) + 0.001;
    if (!(factor > 0.001)) factor = 0.001;
  }
  const ParameterValue* b = o->parameterBlock;
  if (o->mode == kModSyncToBeat)
    return HoldPeriod(BeatHoldSamples(o->engine->GetSamplesPerBeat(), b + ModulatorWord::BeatMultiplier,
                                      b + ModulatorWord::BeatMultiplier2, factor));
  return HoldPeriod(double(o->sampleRate) / (double(RatioCurve[WordStep(b + ModulatorWord::CoarseTune, 127)]) * factor));
}

// Sources of the random and pattern families: the value of the current step (0..1, or the
// pattern curve's range) and the move to the next step.
struct RandomSource {
  static void Advance(Osc* o) { o->seed = NextModRandom(o->seed); }
  static double Value(const Osc* o) { return double(o->seed & 0x7fff) / 32768.0; }
};
struct PatternSource {
  static void Advance(Osc* o) { o->pattern.Advance(); }
  static double Value(const Osc* o) {
    if (o->pattern.bypassed || !o->pattern.levels) return 1.0;
    return o->pattern.curve[o->pattern.LevelStep()];
  }
};

// ---- random and pattern sample-and-hold, smoothed toward each new value ----
template <class Source, bool kEnv>
void StepHoldKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, true>(o, &f)) return;
  o->holdPeriod = RandomHoldPeriod(o);
  if (CountdownStep(&o->holdCountdown, f.N, o->holdPeriod)) Source::Advance(o);
  const double target = Source::Value(o);
  // Rising toward the target takes the "Phase" time, falling the "Tone" time (-60 dB).
  const ParameterValue* b = o->parameterBlock;
  const ParameterValue word = LoadParameterWord(b + (target > o->noiseState ? ModulatorWord::Phase : ModulatorWord::Tone));
  if (word <= 0) {
    o->noiseState = target;
  } else {
    const int32_t blocks = RoundClamped(double(EnvelopeTimeTable[WordStep(&word, 127)]) / f.N, kMaxPhaseStep);
    o->noiseState = target + (o->noiseState - target) * LookupDecayCoeff(blocks);
  }
  const float v = f.gain * float(o->noiseState) + (kEnv ? 0.0f : f.dc);
  const Ramp r = ControlRamp<kEnv>(o, f, 0.0f);
  // A single value per block is the new one.
  WriteValueRamp(f, r, f.n == 1 ? v : o->previousSample, v);
  o->previousSample = v;
}

// ---- random and pattern glide: straight lines from step to step ----
template <class Source, bool kEnv>
void StepGlideKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, true>(o, &f)) return;
  o->holdPeriod = RandomHoldPeriod(o);
  const Ramp r = ControlRamp<kEnv>(o, f, f.dc);
  float a = r.a, b = r.b;
  double y = o->lineValue;
  int32_t i = 0;
  // The line runs sample by sample whatever is written (one value with block-rate output); each
  // segment lasts its hold period, so no segment overshoots its target.
  while (i < f.N) {
    if (o->holdCountdown <= 0) {
      Source::Advance(o);
      const double next = Source::Value(o) * f.gain;
      y = o->lineTarget;  // the new line starts where the old one aimed
      o->lineStep = (next - o->lineTarget) / o->holdPeriod;
      o->lineTarget = next;
      o->holdCountdown = o->holdPeriod;
    }
    int32_t k = f.N - i;
    if (o->holdCountdown < k) k = o->holdCountdown;
    for (int32_t j = 0; j < k; ++j, ++i) {
      if (i < f.n) f.out[i] = float(y) * a + b;
      a += r.da;
      b += r.db;
      y += o->lineStep;
    }
    o->holdCountdown -= k;
  }
  o->lineValue = y;
}

// ---- white noise through a one-pole low-pass set by "Tone" ----
template <bool kEnv>
void NoiseKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, false, kEnv>(o, &f)) return;
  const int32_t idx = int32_t(ClampParameterWord(LoadParameterWord(o->parameterBlock + ModulatorWord::Tone))) >> 1;
  const double a = TanWarpTable[idx];
  const double bn = TanWarpNormTable[idx];
  const double c1 = bn * (a - 1.0), c2 = a * bn;
  const Ramp r = AudioRamp<kEnv, false>(o, f);
  const float scale = 1.0f / 32768.0f;
  float ga = r.a * scale, gda = r.da * scale, gb = r.b;
  uint32_t seed = o->seed;
  double y = o->noiseState;
  for (int32_t i = 0; i < f.N; ++i) {
    seed = NextModRandom(seed);
    const double x = double(float(int32_t(seed) >> 16) * ga + gb);
    ga += gda;
    gb += r.db;
    const double v = x - c1 * y;
    f.out[i] = float(c2 * (v + y));
    y = v;
  }
  o->seed = seed;
  o->noiseState = y;
}

// ---- constant: the DC offset alone ("Volume" 0) ----
template <bool kEnv>
void ConstantKernel(CMIDISynth* m) {
  Osc* o = static_cast<Osc*>(m);
  Frame f;
  if (!BeginBlock<kEnv, false, true>(o, &f)) return;
  const Ramp r = ControlRamp<kEnv>(o, f, f.dc);
  float b = r.b;
  for (int32_t i = 0; i < f.n; ++i) {
    f.out[i] = b;
    b += r.db;
  }
}

}  // namespace

const RenderKernel OscillatorKernels[kModKernelCount] = {
    TableKernel<kPmNone, false>,   TableKernel<kPmNone, true>,
    TableKernel<kPmBuffer, false>, TableKernel<kPmBuffer, true>,
    TableKernel<kPmSelf, false>,   TableKernel<kPmSelf, true>,
    FreqModKernel,
    ControlTableKernel<false>,     ControlTableKernel<true>,
    TableHoldKernel<false>,        TableHoldKernel<true>,
    StepHoldKernel<RandomSource, false>,  StepHoldKernel<RandomSource, true>,
    StepGlideKernel<RandomSource, false>, StepGlideKernel<RandomSource, true>,
    StepHoldKernel<PatternSource, false>, StepHoldKernel<PatternSource, true>,
    StepGlideKernel<PatternSource, false>, StepGlideKernel<PatternSource, true>,
    NoiseKernel<false>,            NoiseKernel<true>,
    ConstantKernel<false>,         ConstantKernel<true>,
};

}  // namespace qv
