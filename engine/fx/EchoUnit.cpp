/*
 * Runs two ring-buffer delay lines as a stereo echo, with one shared write position and a read
 * position per line. UpdateParams turns the bound parameter words and the tempo into delays,
 * damping coefficients and a routine pointer, and the block calls then go through that pointer.
 * Each echo block reads and damps the delayed samples, mixes them with the input and writes input
 * plus feedback back into the rings. Until the first UpdateParams the unit copies its input, so
 * binding words alone does not start the echo.
 */
#include "fx/EchoUnit.h"

#include <cmath>
#include <cstring>

#include "core/ChorusDelay.h"
#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "filter/FilterTables.h"
#include "fx/UnitWords.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {
// Stands in for the engine's noise table while the engine has none.
const float kNoNoise[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Powers of two, so an index wraps with a mask. At 48000 Hz, 2^18 samples hold about 5.46 seconds.
int32_t RingSizeFor(int32_t sampleRate) { return sampleRate > 48000 ? (1 << 19) : (1 << 18); }
}  // namespace

struct EchoAccess {
  // Zeroes the ring samples a line will read in this block that were written before the last
  // Reset (the writer starts again at the ring's last position).
  static void ClearStale(CEchoUnit* u, EchoLine& l, int32_t count) {
    // Must run before the sample loop and before written_ grows, because it needs the count as it
    // stood when the block began.
    ClearStaleRing(l.ring, l.mask, 0, l.ringSize - 1, u->written_, l.readPos, count);
  }

  template <bool Stereo, bool Lowpass, bool PingPong>
  static void Echo(CEchoUnit* u, const float* in, float* outL, float* outR, int32_t count) {
    EchoLine& L = u->lines_[0];
    EchoLine& R = u->lines_[1];
    ClearStale(u, L, count);
    ClearStale(u, R, count);
    const ParameterValue* p = u->params_;
    const double a = LookupParamCurve(LoadParameterWord(&p[EchoWord::Amount]), LinearUnitCurve);
    // The factor takes a curve value of 1 down to a loop gain of 0.98, so repeats still decay at
    // full feedback.
    const double f = LookupParamCurve(LoadParameterWord(&p[EchoWord::Feedback]), BipolarCurve) * 0.98;
    const double dampGain = u->dampGain_, dampFeedback = u->dampFeedback_;
    const float* noise = u->noise_;
    const int32_t noiseMask = u->noiseMask_;
    const int32_t mask = L.mask;
    int32_t wp = L.writePos, rl = L.readPos, rr = R.readPos;
    double sl = L.filterState, sr = R.filterState;
    const float* inR = Stereo ? in + count : in;
    for (int32_t i = 0; i < count; ++i) {
      // Damped delayed samples: a one-pole on each line's output.
      const double wl = L.ring[rl] + dampFeedback * sl;
      // Adding the previous state puts a zero at the Nyquist frequency (low-pass); subtracting it
      // puts one at DC (high-pass).
      const double dl = dampGain * (Lowpass ? wl + sl : wl - sl);
      sl = wl;
      const double wr = R.ring[rr] + dampFeedback * sr;
      const double dr = dampGain * (Lowpass ? wr + sr : wr - sr);
      sr = wr;
      const double xl = in[i], xr = inR[i];
      outL[i] = float(xl + a * dl);
      outR[i] = float(xr + a * dr);
      const double nz = noise[i & noiseMask];
      if (!PingPong) {
        // The rings are written only after both reads. With a delay equal to the ring size, read
        // and write indices coincide, and this order yields the sample from a full lap ago.
        L.ring[wp] = float(xl + f * dl);
        R.ring[wp] = float(xr + f * dr);
      } else if (Stereo) {
        L.ring[wp] = float(xl + f * dr + nz);
        R.ring[wp] = float(xr + f * dl + nz);
      } else {
        // A mono input enters the left line only; the right line hears it after the left delay.
        L.ring[wp] = float(xl + f * dr);
        R.ring[wp] = float(nz + f * dl);
      }
      wp = (wp + 1) & mask;
      rl = (rl + 1) & mask;
      rr = (rr + 1) & mask;
    }
    L.writePos = wp;
    L.readPos = rl;
    R.readPos = rr;
    L.filterState = sl;
    R.filterState = sr;
    // Stops at the ring size: from then on every slot has been written since the last Reset.
    const int64_t written = int64_t(u->written_) + count;
    u->written_ = int32_t(written > L.ringSize ? L.ringSize : written);
  }

  template <bool Stereo>
  static void Copy(CEchoUnit*, const float* in, float* outL, float* outR, int32_t count) {
    std::memcpy(outL, in, sizeof(float) * size_t(count));
    std::memcpy(outR, Stereo ? in + count : in, sizeof(float) * size_t(count));
  }

  // [stereo][lowpass][ping-pong]
  static constexpr EchoRender kRoutines[2][2][2] = {
      {{&Echo<false, false, false>, &Echo<false, false, true>}, {&Echo<false, true, false>, &Echo<false, true, true>}},
      {{&Echo<true, false, false>, &Echo<true, false, true>}, {&Echo<true, true, false>, &Echo<true, true, true>}}};
};

// Indexing at run time needs the array in memory, which before C++17 requires this definition
// outside the class.
constexpr EchoRender EchoAccess::kRoutines[2][2][2];

CEchoUnit::CEchoUnit(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState)
    : render(&EchoAccess::Copy<false>),
      engine_(engine),
      sharedState_(sharedState),
      params_(kUnboundWords),
      sampleRate_(sampleRate > 0 ? sampleRate : 44100),
      lowpassDamping_(1),
      bypassed_(1),
      lines_{},
      dampGain_(0.0),
      dampFeedback_(0.0f),
      inputChannels_(1),
      written_(0),
      beatsPerSecond_(2.0f),
      noise_(kNoNoise),
      noiseMask_(3) {
  AllocateRings();
  Reset();
}

CEchoUnit::~CEchoUnit() { FreeRings(); }

void CEchoUnit::AllocateRings() {
  const int32_t size = RingSizeFor(sampleRate_);
  for (EchoLine& l : lines_) {
    l.ringSize = size;
    l.mask = size - 1;
    l.ring = static_cast<float*>(AllocateAligned(size, &l.raw, sizeof(float)));
    std::memset(l.ring, 0, sizeof(float) * size_t(size));
    // A valid placeholder, so Reset can place the read positions before UpdateParams computes the
    // real delay.
    l.delay = 1;
  }
}

void CEchoUnit::FreeRings() {
  for (EchoLine& l : lines_) {
    FreeAligned(l.raw);
    l.raw = nullptr;
    l.ring = nullptr;
  }
}

void CEchoUnit::SetSampleRate(int32_t sampleRate) {
  if (sampleRate <= 0) return;
  sampleRate_ = sampleRate;
  if (RingSizeFor(sampleRate) != lines_[0].ringSize) {
    FreeRings();
    AllocateRings();
  }
  Reset();
  UpdateParams();
}

void CEchoUnit::BindParams(const ParameterValue* block) {
  params_ = block ? block : kUnboundWords;
  bypassed_ = LoadParameterWord(&params_[EchoWord::Bypass]) != 0;
}

void CEchoUnit::PlaceReadPositions() {
  // The mask also wraps negative differences: write position 10 with delay 100 in a ring of 262144
  // gives 262054.
  for (EchoLine& l : lines_) l.readPos = (lines_[0].writePos - l.delay) & l.mask;
}

void CEchoUnit::Reset() {
  for (EchoLine& l : lines_) {
    l.filterState = 0.0;
    l.writePos = l.ringSize - 1;
  }
  // The rings are not cleared here: nothing written before now is read (ClearStale).
  written_ = 0;
  PlaceReadPositions();
}

void CEchoUnit::UpdateParams() {
  const float bps = engine_->GetBeatsPerSecond();
  if (bps > 0.0f && std::isfinite(bps)) beatsPerSecond_ = bps;  // a tempo of 0 or less is ignored
  const int32_t steps[2] = {StepOf(params_, EchoWord::Delay, 17), StepOf(params_, EchoWord::RightDelay, 17)};
  for (int c = 0; c < 2; ++c) {
    const int32_t d = steps[c];
    // Three consecutive steps share a table row and differ in the factor: step 7 takes row 3 and
    // factor 1. A resulting 2 Hz at 44100 Hz is a delay of 22050 samples.
    const float hz = BeatRateTable[d / 3 + 1] * float(BeatRateFactorTable[d % 3]) * beatsPerSecond_;
    float samples = float(sampleRate_) / hz;
    // Longer than the ring: the whole ring, not the remainder of a wrap.
    const float top = float(lines_[c].ringSize);
    // Written as a negated comparison so that NaN also becomes 1.
    if (!(samples >= 1.0f)) samples = 1.0f;
    if (samples > top) samples = top;
    lines_[c].delay = int32_t(std::lrint(samples));
  }
  PlaceReadPositions();
  const int32_t s = StepOf(params_, EchoWord::LpCutoff, 127);
  float gain, fb;
  // Step 64 reads table index 4096 and 127 reads 8128 for the low-pass; below the centre the index
  // grows downwards, from 128 at step 63 to 8192 at step 0.
  if (s >= 64) {
    lowpassDamping_ = 1;
    ComputeOnePoleLowpassCoeffs(TanWarpTable[s * 64], 1.0f, &gain, &fb);
  } else {
    lowpassDamping_ = 0;
    ComputeOnePoleHighpassCoeffs(TanWarpTable[(64 - s) * 128], 1.0f, &gain, &fb);
  }
  dampGain_ = gain;
  dampFeedback_ = fb;
  const float* noise = engine_->GetNoiseTable();
  noise_ = noise ? noise : kNoNoise;
  // The mask must match the table in use: 3 keeps the index inside the four fallback zeros.
  noiseMask_ = noise ? 16383 : 3;
  bypassed_ = LoadParameterWord(&params_[EchoWord::Bypass]) != 0;
  const bool stereo = inputChannels_ != 1;
  if (bypassed_) {
    render = stereo ? &EchoAccess::Copy<true> : &EchoAccess::Copy<false>;
  } else {
    const bool pingPong = LoadParameterWord(&params_[EchoWord::PingPong]) != 0;
    render = EchoAccess::kRoutines[stereo][lowpassDamping_][pingPong];
  }
}

int32_t CEchoUnit::GetTailLength() const {
  const int64_t longest = lines_[0].delay > lines_[1].delay ? lines_[0].delay : lines_[1].delay;
  // Multiplied in 64 bits: 524288 samples times 4096 passes would already exceed int32.
  const int64_t tail = longest * EffectFeedbackRepeats(StepOf(params_, EchoWord::Feedback, 127));
  return int32_t(tail > INT32_MAX ? INT32_MAX : tail);
}

}  // namespace qv
