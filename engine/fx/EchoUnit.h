// The tempo-synchronised stereo echo of the effect chain (one per engine, after the EQ, before
// the chorus and the reverb). Two delay lines, each with its own delay in note values, a damping
// filter on the delayed signal (low-pass or high-pass from one bipolar control), feedback, an
// amount for the delayed signal and a ping-pong mode that crosses the feedback between the lines.
// The dry signal always passes: the output is dry plus amount times the delayed signal.
//
// The engine calls the unit through `render`, one of ten routines (mono/stereo input x
// low-pass/high-pass damping x ping-pong, or a copy when bypassed) that UpdateParams chooses
// once per host block, so the sample loops never branch on settings.
//
// Delays longer than a ring are clamped to it, never wrapped into a short one. Reset is cheap
// enough for the audio thread (MIDI Start): instead of clearing megabytes of ring it forgets
// what was written, and each block zeroes the few stale samples it is about to read.
//
// Threads: the constructor, the destructor and SetSampleRate run on the set-up thread while
// nothing renders; everything else on the audio thread, without allocation or locks.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;
class CEchoUnit;

using EchoRender = void (*)(CEchoUnit* unit, const float* in, float* outL, float* outR, int32_t count);

struct EchoLine {
  int32_t ringSize;  // 2^18, or 2^19 above 48000 Hz
  int32_t writePos;  // only the left line's advances: both lines write at the same place
  int32_t delay;     // samples, 1..ringSize
  int32_t readPos;
  double filterState;
  float* ring;
  int32_t mask;
  void* raw;         // what AllocateAligned returned for release
};

class CEchoUnit {
 public:
  CEchoUnit(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState);
  ~CEchoUnit();
  CEchoUnit(const CEchoUnit&) = delete;
  CEchoUnit& operator=(const CEchoUnit&) = delete;

  // The current render routine: in holds count samples (mono) or a planar stereo block of
  // 2 x count (left, then right); outL and outR receive count samples each.
  EchoRender render;

  void BindParams(const ParameterValue* block);
  // Set-up thread: the delays follow the new rate, and the rings grow or shrink when the rate
  // crosses 48000 Hz (then they start empty).
  void SetSampleRate(int32_t sampleRate);
  // Silences both lines (see the head of this file), filter states to 0, write positions to the
  // ring end; the read positions keep their delays.
  void Reset();
  // 1 = mono voice mix, otherwise stereo; takes effect at the next UpdateParams.
  void SetInputChannels(int16_t count) { inputChannels_ = count == 1 ? 1 : 2; }
  // Once per host block: delays from the tempo, damping, and the render routine.
  void UpdateParams();
  // Samples the echo keeps sounding: the longer delay times the passes its feedback needs.
  int32_t GetTailLength() const;

  int32_t GetRingSize() const { return lines_[0].ringSize; }
  int32_t GetDelay(int channel) const { return lines_[channel & 1].delay; }
  int32_t GetSampleRate() const { return sampleRate_; }

 private:
  friend struct EchoAccess;
  void AllocateRings();
  void FreeRings();
  void PlaceReadPositions();

  CEngineContext* engine_;
  [[maybe_unused]] CSharedEngineState* sharedState_;
  const ParameterValue* params_;
  int32_t sampleRate_;
  uint8_t lowpassDamping_;
  uint8_t bypassed_;
  EchoLine lines_[2];
  double dampGain_;
  float dampFeedback_;
  int16_t inputChannels_;
  int32_t written_;           // samples written since Reset, up to the ring size
  float beatsPerSecond_;      // the last valid tempo
  const float* noise_;        // the engine's denormal noise, or zeros
  int32_t noiseMask_;
};

}  // namespace qv
