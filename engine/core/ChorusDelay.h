// Chorus delay lines: the sample loops of the engine's chorus/tremolo stage.
//
// Per channel the engine owns a ring of kChorusRingSize floats plus one guard float (always equal
// to element 0, so an interpolated read at the last element needs no wrap) and keeps a write
// position, a read position and a 16.16 read fraction. Each call writes the input, scaled by the
// tremolo gain ramp, into the ring and reads it back at the chorus LFO's read increment, which
// ramps too; because the read position moves by the increment and the write position by one,
// the delay drifts with the LFO.
//
// Ramps span the whole engine block of blockSize samples. A caller that splits a block (at the
// end of the reverb's input ring) makes a second call with first = the samples already done, so
// the ramps continue where the first call stopped instead of starting again.
//
// Audio thread; no allocation, no lock. The routines keep no state of their own.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

constexpr int32_t kChorusRingSize = 16384;
constexpr int32_t kChorusRingMask = kChorusRingSize - 1;
// Longest nominal delay a ring holds: the interpolated read at read + 1 must stay behind the
// sample written in the same step.
constexpr int32_t kChorusMaxDelay = kChorusRingSize - 2;

// Gain ramp (tremolo) and read-increment ramp (chorus LFO) of one engine block.
struct DelayLineRamp {
  float GainStart;
  float GainEnd;
  int32_t IncStart;   // 16.16 read increment
  int32_t IncEnd;
  int32_t BlockSize;  // N: the length of both ramps
  int32_t First;      // sample of the block where this call starts (0 unless the block is split)
};

// ring: kChorusRingSize + 1 floats. n + ramp.First <= ramp.BlockSize.
void ModulatedDelayFeedbackBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                                 int32_t& readFrac, int32_t& writePos, float mix, float feedback,
                                 const DelayLineRamp& ramp);
void ModulatedDelayBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                         int32_t& readFrac, int32_t& writePos, float mix, const DelayLineRamp& ramp);
// Writes zeros while the read position keeps moving: the line empties without input.
void ModulatedDelaySilentBlock(int32_t n, float* ring, int32_t& readPos, int32_t& readFrac, int32_t& writePos,
                               const DelayLineRamp& ramp);

// One line's ring (kChorusRingSize + 1 floats) and positions, updated in place.
struct ChorusLineState {
  float* ring;
  int32_t readPos;
  int32_t readFrac;  // 0..65535
  int32_t writePos;
};
// The engine's two lines (left, right) in one pass: the same samples as a call of the routine
// above for each line (ModulatedDelayFeedbackBlock when withFeedback, else ModulatedDelayBlock,
// or ModulatedDelaySilentBlock), with the two lines' work interleaved.
void ModulatedDelayPairBlock(const float* const src[2], float* const dst[2], int32_t n, ChorusLineState* const lines[2],
                             float mix, float feedback, bool withFeedback, const DelayLineRamp ramp[2]);
void ModulatedDelaySilentPairBlock(int32_t n, ChorusLineState* const lines[2], const DelayLineRamp ramp[2]);

// Delay in samples for a "Left Delay"/"Right Delay" word: ShortTimeTable interpolated at the word
// (1 to 100 ms), clamped to what the ring holds (100 ms is longer than the ring above 163 kHz).
int32_t ChorusDelaySamples(ParameterValue word);

// Passes after which a feedback loop of the given "Feedback" step (BipolarCurve x 0.98) has
// fallen below 0.0005: FeedbackRepeatTable, except at steps 0 and 127, whose table entry is 0
// because the curve's magnitude is 1 there; the loop itself still decays by 0.98 per pass.
int32_t EffectFeedbackRepeats(int32_t step);

}  // namespace qv
