// The sweeping voice filter: "Filter 1".."Filter 3" of every voice layer.
//
// How the parts fit:
// - CSweepingFilter2 holds one filter's per-note state (recursion values, the previous block's
//   values that this block ramps from, the key-tracking glide, the pan position) and picks its
//   two render kernels from VoiceFilterKernels: 23 types x mono/stereo x cutoff modulation
//   connected or not x write/add = 184 kernels, all generated from the templates in
//   VoiceFilterKernels.h and instantiated in two translation units.
// - The stereo kernels without a distortion stage also run in lanes: the engine prepares such a
//   filter (PrepareLane, the kernel's frame up to its sample loop), runs the sample loops of the
//   block's prepared filters together, several voices per SIMD register (RunVoiceFilterLanes,
//   in the lane set of core/VoiceLanes.h), and pans each result into the mix in the voices'
//   order (MixLaneOutput). The bits are those of the filter's own kernels.
// - Every kernel follows one per-block frame: Idle check, block values (velocity-scaled words,
//   envelope, key term, gain, resonance step), ramps from the previous block (none in the first
//   block after a state reset), the sample loop, an optional distortion stage from
//   DistortionTable, then the store of the new block values.
// - The filter reads its parameter words in place (BindParams of the base: the filter's block of
//   the PatchImage) and the engine's voice settings through CEngineContext.
//
// Input ports: 0 filter envelope (element 0, cutoff-index units), 1 audio (N samples),
// 2 cutoff modulation (N samples, scales the cutoff curve value), 3 resonance modulation,
// 4 gain modulation, 5 pan modulation (element 0 each). A port counts as connected when it
// has a buffer.
//
// Threads: everything runs on the audio thread (construction and SetSampleRate while the engine
// builds its parts). Nothing here allocates or locks.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>

#include "core/DspPrimitives.h"  // SoftClipCubic, the saturation of the "Analog" types
#include "core/MIDISynth.h"
#include "params/ProcessValues.h"

namespace qv {

constexpr int kFilterTypeCount = 23;
constexpr int kFilterDistortionBufferSize = 256;  // bounds N (the kernels' scratch)
// The block length a filter renders: its N, bounded by the kernels' scratch.
inline int FilterBlockLength(const CMIDISynth* m) {
  const int n = m->blockSize;
  return n < 0 ? 0 : (n > kFilterDistortionBufferSize ? kFilterDistortionBufferSize : n);
}
constexpr int kFilterLaneDesignBytes = 128;
// The reference of a filter that a moving cutoff cannot pump: while set, every block of the plain
// two-pole and cascaded types whose cutoff is modulated renders in state-variable form, under the
// same level bound. Off in the product; the tests and tools that judge the bound by ear compare
// against it. Set it only while no engine renders.
extern bool SweptFormEverywhere;
// Every filter's FormChanges of the process added up (relaxed: a count for tests and tools).
extern std::atomic<int32_t> VoiceFilterFormChanges;

enum FilterTypeId : int32_t {
  kFilterLowpass6 = 0, kFilterHighpass6, kFilterAllpass6, kFilterLowShelve6, kFilterHighShelve6,
  kFilterLowpass12, kFilterHighpass12, kFilterAllpass12, kFilterLowShelve12, kFilterHighShelve12,
  kFilterBandpass6, kFilterBandstop6, kFilterPeaking6,
  kFilterLowpass24, kFilterHighpass24, kFilterBandpass12, kFilterBandstop12,
  kFilterAnalogLowpass6, kFilterAnalogHighpass6, kFilterAnalogLowpass12, kFilterAnalogHighpass12,
  kFilterAnalogLowpass24, kFilterAnalogHighpass24,
};

class CSweepingFilter2 : public CMIDISynth {
 public:
  // The voice creates its filters with 8 interpolation points and module type 1.
  CSweepingFilter2(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                   CSharedEngineState* sharedState, int16_t unisonIndex);

  // Audio thread (the voice's note handling through HandleMidiEvent).
  void NoteOn() override;
  // Every port but the cutoff modulation takes one value per block.
  bool AcceptsBlockRateInput(int port) override;
  // Four consumers at most; unlike the base, adding one leaves the inactive flag alone.
  bool AddConsumer(CMIDISynth* module, int16_t port) override;
  bool RemoveConsumer(CMIDISynth* module) override;
  // Idle (the kernels then output silence); a hard stop also makes the next NoteOn reset.
  void Stop(bool hard) override;
  void SetSampleRate(int32_t rate) override;
  // Installs the kernels for FilterType, channelMode and port 2; a type outside 0..22 keeps the
  // previous kernels. Called by the voice routing after NoteOn, and whenever port 2 changes.
  void SelectRenderKernels() override;

  // This block's pan gains for the stereo kernels; stores the new position in PrevPan.
  void ComputePanGains(float* leftGain, float* leftStep, float* rightGain, float* rightStep);

  // Per-block coefficient calculators of the unmodulated kernels. Each advances the key glide
  // once, adds the key term to cutoffOffset and reads g with 1/256 interpolation.
  void ComputeAllpass1Coeffs(float cutoffOffset, float gain, float* a, float* c1, float* c2);
  void ComputeLowpass1Coeffs(float cutoffOffset, float gain, float* feedback, float* inputGain);
  void ComputeHighpass1Coeffs(float cutoffOffset, float gain, float* feedback, float* inputGain);
  void ComputeLowpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0, float* b1,
                             int16_t resonanceStep);
  void ComputeHighpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0, float* b1,
                              int16_t resonanceStep);
  void ComputeBandpass2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0, float* b1,
                              int16_t resonanceStep);
  void ComputeBandstop2Coeffs(float cutoffOffset, float gain, float* a1, float* a2, float* b0, float* b1,
                              int16_t resonanceStep);

  // One step of the key-tracking glide (kernels that call no calculator, once per block).
  void AdvanceKeyGlide() {
    if (KeyGlideBlocksLeft > 0) {
      KeyTrackIndex += KeyGlideStep;
      --KeyGlideBlocksLeft;
    }
  }
  // LinearUnitCurve("Key Sync") x KeyTrackIndex.
  float KeyTerm() const;
  // A voice that plays on after its layers ended fades its filters out over `seconds`.
  void StartTailFade(double seconds);

  // The lane path. True when the selected kernels run in lanes (a stereo cell without distortion
  // stage) and the block fits the lanes (a multiple of 4 up to the engine's longest).
  bool HasLaneKernel() const {
    return LaneCell >= 0 && blockSize > 0 && blockSize <= kMaxEngineBlock && (blockSize & 3) == 0;
  }
  // The kernel's frame up to its sample loop (a Held or Released filter); the filtered block will
  // go to y (N floats) when RunVoiceFilterLanes runs.
  void PrepareLane(float* y);
  // Once the lanes ran: the filtered block panned into out (2 N floats), written or added as the
  // kernel would.
  void MixLaneOutput(float* out, bool add) const;

  // Hot fields first: every kernel reads or writes these.
  double OnePoleState[2] = {0.0, 0.0};       // s1, s2 of the one-pole types
  double Section1State[3] = {0.0, 0.0, 0.0};  // newest first; the only section of the two-pole types
  double Section2State[3] = {0.0, 0.0, 0.0};  // second section of the cascaded types
  float SectionLink = 0.0f;                   // section 1's output, section 2's input one sample later
  float PrevCutoffIndex = 0.0f;
  float PrevEnvelope = 0.0f;
  float PrevGain = 0.0f;  // in the form the type ramps (its family says which)
  float PrevKeyTerm = 0.0f;
  float PrevPan = 0.0f;
  float PrevCoeffs[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // kernels that ramp their coefficients
  float LaggedEnvelope = 0.0f;                     // the envelope one block late; NoteOn keeps it
  float KeyTrackIndex = 0.0f;
  float KeyGlideStep = 0.0f;
  int32_t KeyGlideBlocksLeft = 0;
  int32_t FilterType = 0;
  int16_t DistortionStep = 0;
  bool RampsStarted = false;
  bool MonoAtNoteOn = false;
  bool LegatoAtNoteOn = false;
  // LaneDesign holds a design whose build left the ramps, the coefficients and the key glide as
  // they were (a cutoff, gain and key term that hold still), built with the "Key Sync" word
  // LaneKeySync: the lane path reuses it while its Block stays the same.
  bool LaneDesignSteady = false;
  float UnisonIndex = 0.0f;
  // What the bound on the two-pole and cascaded recursions (VoiceFilterKernels.h, RecursionBound)
  // keeps of the note; cleared with the recursion state. The largest input magnitude of a block,
  // and the largest gain times the type's reach (kernels without cutoff modulation).
  float ReachInput = 0.0f;
  float ReachGain = 0.0f;
  // The input's level lately (its blocks' peaks, falling as the filter rings down): what a swept
  // section's allowance follows, so that velocity and the envelopes still shape a swept note.
  float InputLevel = 0.0f;
  // The voice filter whose output this one filters (the routing's "Series"), or none.
  const CSweepingFilter2* Upstream = nullptr;
  // What a filter fed by this one takes of its input into its own range at most: the range this
  // one's bound holds it to this block, less the direct form's margin (no limit for the types
  // without a bound).
  float OutputRange = std::numeric_limits<float>::max();
  // Blocks this filter rendered again under that bound, a running count; and how often the form
  // it renders in changed (plain recursion, or held by the bound), a running count as well; and
  // the notes it started afresh (its state cleared: every note but a legato one), a count too.
  int32_t BoundedBlocks = 0;
  int32_t FormChanges = 0;
  int32_t NoteStarts = 0;
  bool FormHeld = false;
  // The velocity-scaled words of the last block and their curve values: the kernels work them
  // out again only when one of the six words or the velocity changed.
  struct ScaledWords {
    ParameterValue key[6];  // cutoff, its sensitivity, gain, its sensitivity, resonance, its sensitivity
    int16_t velocity;
    bool valid = false;
    int16_t gainWord, resonanceWord;
    float cutoffCurve, gainCurve;
  } ScaledWordCache;
  // The lane path's block: the cell (type * 2 + cutoff modulation connected; -1 without a lane
  // kernel), the pan gains (left, its step, right, its step), where the filtered block goes, and
  // the kernel's design as built at the frame's start.
  int16_t LaneCell = -1;
  ParameterValue LaneKeySync = 0;
  float LanePan[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float* LaneOutput = nullptr;
  alignas(8) unsigned char LaneDesign[kFilterLaneDesignBytes] = {};
  // The bound's kernels with cutoff modulation (here, past the fields every kernel reads): how
  // far the cutoff moved lately (SweepTravel) and the measure that chooses the form (SweepScale),
  // both fading as the resonance rings down; how long the state-variable form still stays once
  // they are low; the last block's last place (NaN before the first block), the whole index the
  // cutoff stood at there and its output's peak; what the blocks played lately (their peaks,
  // falling slowly), which the state-variable form's range keeps to at least; a change of form
  // fading: the samples left and the other form's state (both sections' values, then the link).
  float SweepTravel = 0.0f;
  float SweepScale = 0.0f;
  int32_t SweptStay = 0;
  int32_t SweptStayLeft = 0;
  int32_t SweepAge = 0;        // samples the note has played, up to the start's stretch
  int32_t DirectStayLeft = 0;  // samples a voice just back in the direct form is slower to leave it
  int32_t RampAge = 0;         // samples of the note whose cutoff the ramps moved, up to its start's stretch
  bool RampsMoved = false;     // the ramps carried the cutoff somewhere in this note (its tail is faded)
  float SweepEnd = std::numeric_limits<float>::quiet_NaN();
  // The modulated one-poles' feedback at the last block's last sample: the set their direct
  // form's values were made at (NaN before the first block).
  float OnePoleFeedback = std::numeric_limits<float>::quiet_NaN();
  int16_t SweepEndIndex = 0;
  float SweepPeak = 0.0f;
  float SweepAllow = 0.0f;
  // What the carried level (AllowanceDecay) and the shadow's energies (ShadowDecay,
  // ShadowFastDecay) keep of themselves over a block of `samples` at `rate`: a cache, kept across
  // notes.
  struct Decay {
    int32_t samples = -1;
    int32_t rate = 0;
    double value = 1.0;
  } AllowanceDecay, ShadowDecay, ShadowFastDecay;
  int32_t FadeLeft = 0;
  int32_t FadeTotal = 0;  // the fade's length, samples
  double FadeState[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  float FadeLink = 0.0f;
  // Without a modulation input, while the ramps move the cutoff: the state-variable form run
  // beside the direct one from the same state (both sections' values, then the link), which the
  // direct form's energy is held against.
  bool ShadowOn = false;
  bool ShadowTogether = false;  // the two forms played the last block together
  double ShadowState[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  float ShadowLink = 0.0f;
  // The two forms' energies (mean squares) averaged over the last few ms while the shadow runs.
  float ShadowDirectEnergy = 0.0f;
  float ShadowOwnEnergy = 0.0f;
  float ShadowDrain = 0.5f;  // the direct form's share of the two, averaged block by block
  // The two energies over a few ms only (a drain that the longer averages, held up by a louder
  // start, would see too late).
  float ShadowDirectFast = 0.0f;
  float ShadowOwnFast = 0.0f;
  // The input's peak in this block, and in the last block the shadow ran beside (the pump side's
  // floor follows what the input plays now).
  float RampInput = 0.0f;
  float RampInputLast = 0.0f;
  // The direct form's energy over the last few ms, by parts of a quarter of that each (sums of
  // squares and their samples; ShadowRecentAt fills, the others are whole), and its last block
  // (the sixth) apart.
  float ShadowRecentSum[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t ShadowRecentCount[6] = {0, 0, 0, 0, 0, 0};
  int32_t ShadowRecentAt = 0;
  // The note's release (the voice's NoteOff sets it, NoteOn clears it): what the swept types
  // played while the note was held at most, which a release may not pass; the output's peak of
  // each released block and the loudest of them (the voice ends once it has died away); the fade that ends a voice still
  // ringing at the end of its tail (1 without one: the gain now and its factor a sample).
  bool Released = false;
  float HeldPeak = 0.0f;
  // The swept types' energy (mean square) averaged over the last few ms, and the most it
  // reached while the note was held, which a release may not pass by much.
  float EnergyAvg = 0.0f;
  float HeldEnergy = 0.0f;
  float ReleaseGain = 1.0f;  // what a released block's energy is brought down by
  float SweptLevelGain = 1.0f;  // what a modulated one-pole or Analog block is brought down by
  float LastPeak = 0.0f;
  float ReleasePeak = 0.0f;  // the loudest released block
  // The loudest released block of the current stretch of 5 ms and of the one before it.
  float WindowPeak = 0.0f;
  float RecentPeak = 0.0f;
  int32_t WindowLeft = 0;
  float TailGain = 1.0f;
  float TailStep = 1.0f;

 private:
  void SecondOrderCoeffs(float cutoffOffset, int16_t resonanceStep, double* g, double* r, double* norm);
  ModuleConsumer consumerStorage_[4];
};

// Write and add kernel of one (type, layout, modulation) cell.
struct VoiceFilterKernelPair {
  RenderKernel write;
  RenderKernel add;
};
// [type 0..22][stereo][cutoff modulation connected]; SelectRenderKernels reads it.
extern const VoiceFilterKernelPair VoiceFilterKernels[kFilterTypeCount][2][2];

// The lane runners of one lane set by [type][cutoff modulation connected] (the lane units), and
// its output step (MixLaneOutputs: the blocks ys panned by pans[c] = {gl, dl, gr, dr} into out).
using VoiceFilterLaneRun = void (*)(CSweepingFilter2* const* filters, int count);
using VoiceFilterLaneMix = void (*)(const float* const* ys, const float* const* pans, int count, float* out, int n,
                                    bool add);
struct VoiceFilterLaneTable {
  VoiceFilterLaneRun run[kFilterTypeCount][2];
  VoiceFilterLaneMix mix;
};

// MixLaneOutput of each filter in turn into out (the first written or added as `add` says, the
// others added), in one pass over out where their block lengths agree. Audio thread.
void MixLaneOutputs(const CSweepingFilter2* const* filters, int count, float* out, bool add);

// Runs the sample loops of prepared filters (PrepareLane), in groups of the same cell and block
// length, in the lane set in use (GetVoiceLaneSet; the per-voice set is not a lane set, and SSE2
// stands in for it here). Reorders the array. Audio thread; allocates nothing.
void RunVoiceFilterLanes(CSweepingFilter2** filters, int count);

}  // namespace qv
