/*
 * Does the filter's work per note and per block: note start, kernel choice, pan gains, coefficient
 * formulas and the grouping of voices for the lane kernels. NoteOn latches the filter type and
 * distortion step; SelectRenderKernels turns them, the channel mode and port 2 into a kernel pair
 * and a lane cell, so it has to follow NoteOn. A filter with a valid cell goes through
 * PrepareLane, then RunVoiceFilterLanes, then MixLaneOutputs. The coefficient methods share the
 * key glide that NoteOn sets up.
 */
#include "filter/SweepingFilter.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "core/VoiceLanes.h"
#include "filter/FilterTables.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

bool SweptFormEverywhere = false;
std::atomic<int32_t> VoiceFilterFormChanges{0};

// Defined in VoiceFilterKernels.h, instantiated in the kernel translation units (vfk); the lane
// units instantiate the lane runners once per set (vfk with SSE2, vfk_avx2, vfk_avx512).
namespace vfk {
template <int Type, bool Stereo, bool Mod, bool Add>
void RenderVoiceFilter(CMIDISynth* module);
template <int Type, bool Mod>
void PrepareVoiceFilterLane(CSweepingFilter2* f);
}

extern const VoiceFilterLaneTable kVoiceFilterLanesSse2;
extern const VoiceFilterLaneTable kVoiceFilterLanesAvx2;
extern const VoiceFilterLaneTable kVoiceFilterLanesAvx512;

namespace {

#define QV_FILTER_CELL(t, s, m) \
  VoiceFilterKernelPair { &vfk::RenderVoiceFilter<t, s, m, false>, &vfk::RenderVoiceFilter<t, s, m, true> }
// The nesting order is [stereo][mod] with false first; SelectRenderKernels indexes with the same
// two bools, so both must change together.
#define QV_FILTER_TYPE(t)                                                                                         \
  {                                                                                                                \
    {QV_FILTER_CELL(t, false, false), QV_FILTER_CELL(t, false, true)}, {                                           \
      QV_FILTER_CELL(t, true, false), QV_FILTER_CELL(t, true, true)                                                \
    }                                                                                                              \
  }
#define QV_FILTER_LANE_PREPARE(t) \
  { &vfk::PrepareVoiceFilterLane<t, false>, &vfk::PrepareVoiceFilterLane<t, true> }
// One entry for each type 0..22. If kFilterTypeCount grew without a new entry here, the extra rows
// would hold null pointers.
#define QV_FILTER_TYPES(X)                                                                                    \
  {                                                                                                           \
    X(0), X(1), X(2), X(3), X(4), X(5), X(6), X(7), X(8), X(9), X(10), X(11), X(12), X(13), X(14), X(15), X(16), \
        X(17), X(18), X(19), X(20), X(21), X(22)                                                              \
  }

using LanePrepare = void (*)(CSweepingFilter2* f);
const LanePrepare kLanePrepare[kFilterTypeCount][2] = QV_FILTER_TYPES(QV_FILTER_LANE_PREPARE);

}  // namespace

const VoiceFilterKernelPair VoiceFilterKernels[kFilterTypeCount][2][2] = QV_FILTER_TYPES(QV_FILTER_TYPE);

#undef QV_FILTER_TYPES
#undef QV_FILTER_LANE_PREPARE
#undef QV_FILTER_TYPE
#undef QV_FILTER_CELL

// Needs a cell of 0 or more, since -1 would index in front of the table. The cell unpacks as type
// and mod flag: 11 is type 5 with modulation. The buffer y must stay valid until the output is
// mixed.
void CSweepingFilter2::PrepareLane(float* y) {
  LaneOutput = y;
  kLanePrepare[LaneCell >> 1][LaneCell & 1](this);
}

namespace {

// The lane set in use; the per-voice set is not one, and SSE2 stands in for it.
const VoiceFilterLaneTable& LaneTable() {
  const int32_t set = GetVoiceLaneSet();
  return set >= kVoiceLanesAvx512 ? kVoiceFilterLanesAvx512
         : set == kVoiceLanesAvx2 ? kVoiceFilterLanesAvx2
                                  : kVoiceFilterLanesSse2;
}

}  // namespace

void CSweepingFilter2::MixLaneOutput(float* out, bool add) const {
  const CSweepingFilter2* self = this;
  MixLaneOutputs(&self, 1, out, add);
}

void MixLaneOutputs(const CSweepingFilter2* const* filters, int count, float* out, bool add) {
  const VoiceFilterLaneMix mix = LaneTable().mix;
  constexpr int kPart = 8;
  const float* ys[kPart];
  const float* pans[kPart];
  while (count > 0) {
    // Filters of one block length, a few at a time.
    const int n = FilterBlockLength(filters[0]);
    // The first filter always matches its own length, so c ends at 1 or more and the outer loop
    // advances. Ten filters of one length go as eight, then two.
    int c = 0;
    while (c < count && c < kPart && FilterBlockLength(filters[c]) == n) {
      ys[c] = filters[c]->LaneOutput;
      pans[c] = filters[c]->LanePan;
      ++c;
    }
    mix(ys, pans, c, out, n, add);
    // Only the first part may overwrite out; a later part that did so would erase the voices
    // already mixed. An empty list leaves out untouched even when add is false.
    add = true;
    filters += c;
    count -= c;
  }
}

// Reorders the caller's array while grouping, so positions in it mean nothing afterwards. Every
// filter needs a cell of 0 or more: -1 would become 65535 in the key and index far past the run
// table.
void RunVoiceFilterLanes(CSweepingFilter2** filters, int count) {
  const VoiceFilterLaneRun (&runs)[kFilterTypeCount][2] = LaneTable().run;
  // Groups of one cell and one block length: the front of the array after each partition. Each
  // filter's cell and length are read once into a key (the filters lie far apart in memory); a
  // voice's lanes do not depend on the others', so a long list may go in parts.
  constexpr int kPart = 512;
  int32_t key[kPart];
  while (count > 0) {
    int left = count < kPart ? count : kPart;
    // Length in the high half, cell in the low half: length 64 and cell 11 give 4194315. The
    // unsigned casts keep a sign bit from spilling into the other half.
    for (int i = 0; i < left; ++i) key[i] = int32_t(uint32_t(uint16_t(filters[i]->blockSize)) << 16 | uint16_t(filters[i]->LaneCell));
    count -= left;
    int32_t* k = key;
    while (left > 0) {
      const int32_t first = k[0];
      int same = 0;
      for (int i = 0; i < left; ++i) {
        // Matches are swapped to the front, keys along with filters. Cells A B A become A A B with
        // same = 2, and the next pass starts at B.
        if (k[i] != first) continue;
        CSweepingFilter2* f = filters[i];
        filters[i] = filters[same];
        filters[same] = f;
        k[i] = k[same];
        k[same++] = first;
      }
      const int cell = first & 0xffff;
      runs[cell >> 1][cell & 1](filters, same);
      filters += same;
      k += same;
      left -= same;
    }
  }
}

namespace {

inline ParameterValue Word(const CSweepingFilter2* f, int i) { return LoadParameterWord(&f->parameterBlock[i]); }

inline int16_t ClampResonanceStep(int32_t r) { return int16_t(r < 0 ? 0 : (r > 127 ? 127 : r)); }

}  // namespace

CSweepingFilter2::CSweepingFilter2(int32_t rate, int16_t points, int32_t type, CSharedEngineState* shared,
                                   int16_t unisonIndex)
    : CMIDISynth(rate, points, type, shared) {
  // Room for four consumers; AddConsumer refuses a fifth.
  SetConsumerStorage(consumerStorage_, 4);
  UnisonIndex = float(unisonIndex);
  ClearConnections();
}

void CSweepingFilter2::NoteOn() {
  const int32_t type = Word(this, FilterWord::FilterType) >> 7;
  DistortionStep = int16_t(Word(this, FilterWord::Distortion) >> 7);
  MonoAtNoteOn = engine && engine->IsMono();
  LegatoAtNoteOn = engine && engine->IsLegato();

  const float target = KeyCutoffIndexTable[note < 0 ? 0 : (note > 127 ? 127 : note)];
  // A mono note glides from the key index last reached, in equal steps per block: 3200 to 3968,
  // twelve semitones, over 8 blocks is 96 a block. At least one block is used, so the division is
  // defined. Otherwise the index jumps to the target.
  if (MonoAtNoteOn) {
    const int32_t blocks = engine->GetPortamentoBlocks();
    KeyGlideBlocksLeft = blocks < 1 ? 1 : blocks;
    KeyGlideStep = (target - KeyTrackIndex) / float(KeyGlideBlocksLeft);
  } else {
    KeyGlideBlocksLeft = 0;
    KeyGlideStep = 0.0f;
    KeyTrackIndex = target;
  }

  // The filter memory survives only a mono legato note of the same type on a filter that is not
  // hard-idle. hardState starts idle, so the first note always clears.
  if (hardState == kModuleIdle || !MonoAtNoteOn || !LegatoAtNoteOn || type != FilterType) {
    ++NoteStarts;
    for (double& v : OnePoleState) v = 0.0;
    for (double& v : Section1State) v = 0.0;
    for (double& v : Section2State) v = 0.0;
    SectionLink = 0.0f;
    for (float& v : PrevCoeffs) v = 0.0f;
    RampsStarted = false;
    ReachInput = ReachGain = InputLevel = 0.0f;
    SweepTravel = 0.0f;
    SweepScale = 0.0f;
    SweptStay = SweptStayLeft = 0;
    SweepAge = DirectStayLeft = RampAge = 0;
    // NaN equals nothing, itself included, so an equality test against these values fails until a
    // real one is stored.
    SweepEnd = OnePoleFeedback = std::numeric_limits<float>::quiet_NaN();
    SweepEndIndex = 0;
    FormHeld = false;
    SweepPeak = SweepAllow = 0.0f;
    FadeLeft = 0;
    ShadowOn = false;
    HeldPeak = 0.0f;
    EnergyAvg = HeldEnergy = 0.0f;
    ReleaseGain = SweptLevelGain = 1.0f;
    OutputRange = std::numeric_limits<float>::max();
  }
  // Stored only now because the test above needs the previous note's type.
  FilterType = type;
  Released = false;
  RampsMoved = false;
  LastPeak = ReleasePeak = WindowPeak = RecentPeak = 0.0f;
  WindowLeft = 0;
  // A step of 1 means no fade is running, which lets StartTailFade act again for this note.
  TailGain = TailStep = 1.0f;
  LaneDesignSteady = false;
  state = kModuleHeld;
  hardState = kModuleHeld;
}

// Port 2 is the one whose buffer selects the modulated kernels. The others may supply a single
// value per block, as the pan source at port 5 does.
bool CSweepingFilter2::AcceptsBlockRateInput(int port) { return port != 2; }

bool CSweepingFilter2::AddConsumer(CMIDISynth* module, int16_t port) {
  const bool wasInactive = inactive;
  const bool added = CMIDISynth::AddConsumer(module, port);
  // Wiring a consumer leaves the inactive flag as it was, whatever the base call does to it.
  inactive = wasInactive;
  return added;
}

bool CSweepingFilter2::RemoveConsumer(CMIDISynth* module) { return CMIDISynth::RemoveConsumer(module); }

void CSweepingFilter2::Stop(bool hard) {
  state = kModuleIdle;
  // A soft stop leaves hardState alone, so a following mono legato note can still continue with
  // the filter memory; a hard stop forces the clear in NoteOn.
  if (hard) hardState = kModuleIdle;
}

void CSweepingFilter2::SetSampleRate(int32_t rate) {
  CMIDISynth::SetSampleRate(rate);
  LaneDesignSteady = false;  // the coefficient tables follow the rate
}

void CSweepingFilter2::SelectRenderKernels() {
  // An unknown type leaves the previous kernels and lane cell in place.
  if (FilterType < 0 || FilterType >= kFilterTypeCount) return;
  const bool stereo = channelMode != 1, mod = InputBuffer(2) != nullptr;
  const VoiceFilterKernelPair& k = VoiceFilterKernels[FilterType][stereo][mod];
  renderWrite = k.write;
  renderAdd = k.add;
  // Lanes take only stereo filters without distortion; -1 sends the rest through their own
  // kernels. Both this and the type come from NoteOn, so a change of those words takes effect with
  // a later note.
  LaneCell = int16_t(stereo && DistortionStep <= 0 ? FilterType * 2 + int(mod) : -1);
  LaneDesignSteady = false;
}

void CSweepingFilter2::ComputePanGains(float* leftGain, float* leftStep, float* rightGain, float* rightStep) {
  float p = float(LookupParamCurve(Word(this, FilterWord::Pan), LinearUnitCurve));
  if (const float* m = InputBuffer(5)) p *= m[0];
  // Sensitivity steps are centred on 64, where the term vanishes. Step 127 at velocity 127 moves
  // the pan by 0.984 * 0.492, about 0.48 to the right.
  const float av = float((Word(this, FilterWord::PanVelSens) >> 7) - 64) / 64.0f;
  const float ak = float((Word(this, FilterWord::PanKeySens) >> 7) - 64) / 64.0f;
  p += av * (float(velocity) / 128.0f - 0.5f) + ak * float(note - 64) / 128.0f;
  if (engine && engine->IsUnison()) {
    // Spreads the voices around the pan position: with h = 1 and four voices, indices 0 to 3 shift
    // it by -0.5, -0.25, 0 and 0.25.
    const float h = float(LookupParamCurve(engine->ReadPanSpread(), LinearUnitCurve));
    const int16_t u = engine->GetUnisonCount();
    p = p - h * 0.5f + h * UnisonIndex / float(u < 1 ? 1 : u);
  }
  p = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;  // NaN from the pan source sits at the left
  // The first block after a reset starts directly at its pan. Later ones ramp from the previous
  // pan: 0.25 to 0.5 over 64 samples is a step of about 0.0039. The left gain mirrors the right,
  // so the two keep a sum of 1.
  if (RampsStarted) {
    const float n = float(blockSize > 0 ? blockSize : 1);
    *rightGain = PrevPan;
    // A pan that holds still takes no division (its step is +0 either way).
    *rightStep = p == PrevPan ? 0.0f : (p - PrevPan) / n;
    *leftGain = 1.0f - PrevPan;
    *leftStep = -*rightStep;
  } else {
    *rightGain = p;
    *leftGain = 1.0f - p;
    *rightStep = 0.0f;
    *leftStep = 0.0f;
  }
  // Call this once per block: a second call would find the ramp's distance already used up.
  PrevPan = p;
}

float CSweepingFilter2::KeyTerm() const {
  // In grid indices, so a cutoff offset adds directly. A key sync of 0.5 turns key index 4000 into
  // 2000; at 0 the key has no effect.
  return float(LookupParamCurve(Word(this, FilterWord::KeySync), LinearUnitCurve)) * KeyTrackIndex;
}

void CSweepingFilter2::ComputeAllpass1Coeffs(float cutoffOffset, float gain, float* a, float* c1, float* c2) {
  // The glide moves before KeyTerm reads it, here and in the methods below. Each call takes a
  // glide step, so more than one per block would shorten the glide.
  AdvanceKeyGlide();
  hardState = kModuleHeld;
  const double g = LookupTanWarp(KeyTerm() + cutoffOffset);
  const double ap = (1.0 - g) / (1.0 + g);
  *a = float(ap);
  *c1 = float(ap * gain);
  *c2 = -gain;
}

void CSweepingFilter2::ComputeLowpass1Coeffs(float cutoffOffset, float gain, float* feedback, float* inputGain) {
  AdvanceKeyGlide();
  hardState = kModuleHeld;
  // 1 + feedback is twice the input gain before scaling, which keeps the level at zero frequency
  // equal to gain: g = 0.25 gives -0.6 and 0.2.
  const double g = LookupTanWarp(KeyTerm() + cutoffOffset);
  *feedback = float((g - 1.0) / (g + 1.0));
  *inputGain = float(gain * g / (1.0 + g));
}

void CSweepingFilter2::ComputeHighpass1Coeffs(float cutoffOffset, float gain, float* feedback, float* inputGain) {
  AdvanceKeyGlide();
  hardState = kModuleHeld;
  // Here 1 - feedback is twice the unscaled input gain, so the level at Nyquist equals gain: g =
  // 0.25 gives -0.6 and 0.8.
  const double g = LookupTanWarp(KeyTerm() + cutoffOffset);
  *feedback = float((g - 1.0) / (g + 1.0));
  *inputGain = float(gain / (1.0 + g));
}

void CSweepingFilter2::SecondOrderCoeffs(float cutoffOffset, int16_t resonanceStep, double* g, double* r,
                                         double* norm) {
  AdvanceKeyGlide();
  hardState = kModuleHeld;
  *g = LookupTanWarp(KeyTerm() + cutoffOffset);
  *r = ResonanceCurve[ClampResonanceStep(resonanceStep)];
  *norm = 1.0 / (*g + *r * (1.0 + *g * *g));
}

void CSweepingFilter2::ComputeLowpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0,
                                             float* b1, int16_t resonanceStep) {
  // a1 and a2 are signed for feedback that is added, not subtracted. With g = r = 1, norm is 1/3,
  // a1 is 0, a2 is -1/3 and b0 is gain/3. The third feedforward coefficient of the usual biquad
  // would equal b0, so it is not returned.
  double g, r, norm;
  SecondOrderCoeffs(cutoffOffset, resonanceStep, &g, &r, &norm);
  *a1 = float(norm * (2.0 * r - 2.0 * r * g * g));
  *a2 = float(norm * (g - r * (1.0 + g * g)));
  const double b = norm * r * g * g * gain;
  *b0 = float(b);
  *b1 = float(2.0 * b);
}

void CSweepingFilter2::ComputeHighpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0,
                                              float* b1, int16_t resonanceStep) {
  double g, r, norm;
  SecondOrderCoeffs(cutoffOffset, resonanceStep, &g, &r, &norm);
  *a1 = float(norm * (2.0 * r - 2.0 * r * g * g));
  *a2 = float(norm * (g - r * (1.0 + g * g)));
  // b1 = -2 b0 puts a double zero at zero frequency, so a constant input is removed.
  const double b = norm * r * gain;
  *b0 = float(b);
  *b1 = float(-2.0 * b);
}

void CSweepingFilter2::ComputeBandpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0,
                                              float* b1, int16_t resonanceStep) {
  // Scaling by g * norm keeps the centre level at gain whatever the resonance. The third
  // feedforward coefficient would be -b0.
  double g, r, norm;
  SecondOrderCoeffs(cutoffOffset, resonanceStep, &g, &r, &norm);
  *a1 = float(norm * (2.0 * r - 2.0 * r * g * g));
  *a2 = float(norm * (g - r * (1.0 + g * g)));
  *b0 = float(norm * g * gain);
  *b1 = 0.0f;
}

void CSweepingFilter2::ComputeBandstop2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0,
                                              float* b1, int16_t resonanceStep) {
  double g, r, norm;
  SecondOrderCoeffs(cutoffOffset, resonanceStep, &g, &r, &norm);
  // b1 is scaled from fb after its rounding to float, which is exactly the a1 handed out.
  const double fb = norm * (2.0 * r - 2.0 * r * g * g);
  *a1 = float(fb);
  *a2 = float(norm * (g - r * (1.0 + g * g)));
  *b0 = float(norm * r * (1.0 + g * g) * gain);
  *b1 = float(-double(float(fb)) * gain);
}

void CSweepingFilter2::StartTailFade(double seconds) {
  // A fade already running keeps its rate; a second request does not restart it.
  if (TailStep < 1.0f) return;
  // 60 dB over `seconds`, a sample at a time
  const double samples = seconds * double(sampleRate > 0 ? sampleRate : 44100);
  // After that many multiplications the gain has fallen to 0.001. For 0.01 s at 48000 Hz, 480
  // samples give a step of about 0.9857. Times under one sample count as one, which keeps the
  // exponent finite.
  TailStep = float(std::pow(10.0, -3.0 / (samples > 1.0 ? samples : 1.0)));
}

}  // namespace qv
