// Effect LFOs: compact wavetable LFOs in 16.16 fixed-point phase that give one value (or one
// stereo pair) per internal block for the engine's global effects. The engine owns three:
//   tremolo - float gains around 1.0, left and right (the chorus lines' input gain ramps);
//   chorus  - integer 16.16 read increments around 65536, left and right;
//   vibrato - one pitch deviation around 0 per internal block, a whole host block at a time.
// Each reads its section's words (EffectLfoWord) live and the engine's tempo for synced rates.
// The waveform is the widest-band record (note 0) of a family of the 1024-sample wavetable bank,
// taken again by SetWaveform whenever the engine applies its parameters, so a rate change (which
// rebuilds the bank's increments) reaches the LFO at the next host block.
//
// Audio thread (the engine's control routine and effect stage); no allocation, no lock.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;

enum class EffectLfoKind : int32_t { kTremolo = 0, kChorus = 1, kVibrato = 2 };

class CEffectLfo {
 public:
  // Starts silent (a flat waveform, an all-zero parameter block) until BindParams and Reset.
  CEffectLfo(EffectLfoKind kind, int32_t sampleRate, CSharedEngineState* sharedState, CEngineContext* engine);

  void BindParams(const ParameterValue* block) { params_ = block; }
  // Values RenderBlock writes.
  void SetBlockSize(int16_t count) { count_ = count < 0 ? 0 : count; }
  // Multiplies RenderBlock's per-value phase step (the engine sets N for the vibrato).
  void SetScale(float scale) { scale_ = scale; }

  // Takes the record of the "Wave Type" family; the phases stay.
  void SetWaveform();
  // SetWaveform, then both phases to 0.
  void Reset();

  // One value pair per internal block: out[0] left, out[1] right.
  void RenderStereo(float* out);
  // The same values, each to the nearest integer (the chorus read increments).
  void RenderStereoInt(int32_t* out);
  // count values from the left phase, one per internal block.
  void RenderBlock(float* out);

  float GetLastRate() const { return lastRate_; }
  int32_t GetWaveformNumber() const { return waveformNumber_; }
  int32_t GetLeftPhase() const { return int32_t(leftPhase_); }
  int32_t GetRightPhase() const { return int32_t(rightPhase_); }

 private:
  double Rate();
  float Depth() const;
  float Wave(uint32_t phase) const;
  void StereoValues(float* left, float* right);

  float scale_;
  float depthFactor_;
  float offset_;
  bool hasBypassWord_;  // the chorus section has no "Bypass" word at that place
  const ParameterValue* params_;
  int32_t count_ = 0;
  const float* table_;
  int32_t length_;
  double incrementPerHertz_;
  uint32_t phaseMask_;
  uint32_t leftPhase_ = 0;
  uint32_t rightPhase_ = 0;
  float lastRate_ = 0.0f;
  int32_t waveformNumber_ = 0;
  float beatsPerSecond_ = 2.0f;  // the last valid tempo
  CEngineContext* engine_;
};

}  // namespace qv
