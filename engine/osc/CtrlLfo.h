// Controller LFO ("Ctrl LFO1", "Ctrl LFO2"): once per internal block a value between the
// "Start Value" and "End Value" words, which the engine writes to the controller chosen by
// "Ctrl Nbr" as if that controller had moved, so its MIDI links move parameters.
//
// The engine owns two. It binds each to its section (BindParams), tells it N (SetRateScale) and
// the internal blocks per host block (SetBlockSize), restarts it at reset (Restart), calls SetMode
// once per host block when it applies the parameters, and Render once per internal block while
// the LFO drives a controller. Fourteen waves: four periodic table waves, three sampled table
// waves, random steps and glides, two patterns (stepped or gliding) and the audio-input envelope;
// SetMode picks the routine, Render runs it.
//
// Threads: audio thread only (Restart during reset, while nothing renders). Parameter words,
// the pattern words included, are read live.
#pragma once
#include <cstdint>

#include "core/PatternSteps.h"
#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;

// "Wave Type" steps of a controller LFO.
enum CtrlLfoMode : int32_t {
  kCtrlLfoTriangle = 0, kCtrlLfoSawtooth, kCtrlLfoRevSawtooth, kCtrlLfoSquare,
  kCtrlLfoTriangleSH, kCtrlLfoSawtoothSH, kCtrlLfoRevSawtoothSH,
  kCtrlLfoRandomStep, kCtrlLfoRandomGlide,
  kCtrlLfoPattern1Step, kCtrlLfoPattern1Glide, kCtrlLfoPattern2Step, kCtrlLfoPattern2Glide,
  kCtrlLfoInputEnvelope,
  kCtrlLfoModeLast = kCtrlLfoInputEnvelope,
  kCtrlLfoNoMode = 255  // after Restart: the next SetMode initialises its mode again
};

class CCtrlLfo {
 public:
  using Routine = float (*)(CCtrlLfo*);

  CCtrlLfo(int32_t sampleRate, CSharedEngineState* sharedState, CEngineContext* engine);

  void BindParams(ParameterValue* block) { params_ = block; }
  // The engine passes N.
  void SetRateScale(float n) { rateScale_ = n; }
  // The engine's rate after a rate change (the step lengths of the stepped modes follow it).
  void SetSampleRate(int32_t rate) { sampleRate_ = rate; }
  // The engine passes the internal blocks per host block after every block-size negotiation.
  void SetBlockSize(int32_t blocksPerHostBlock);
  // Routine from "Wave Type"; a mode that was not the current one starts afresh.
  void SetMode();
  void Restart();
  // The value of this internal block (parameter-word units, 0..16256 between the two words).
  float Render() { return routine_(this); }

  int32_t GetMode() const { return mode_; }
  Routine GetRoutine() const { return routine_; }
  float GetRateScale() const { return rateScale_; }
  float GetLastRate() const { return lastRate_; }
  int32_t GetCountdown() const { return countdown_; }
  int32_t GetStepIndex() const { return pattern_.index; }
  uint32_t GetRandomState() const { return randomState_; }
  void SetRandomState(uint32_t s) { randomState_ = s; }
  int32_t GetPhase() const { return phase_; }

  static float WaveRoutine(CCtrlLfo* l);
  static float SampledWaveRoutine(CCtrlLfo* l);
  static float RandomStepRoutine(CCtrlLfo* l);
  static float RandomGlideRoutine(CCtrlLfo* l);
  template <bool kGlide>
  static float PatternRoutine(CCtrlLfo* l);
  static float InputEnvelopeRoutine(CCtrlLfo* l);

 private:
  float Low() const;
  float High() const;
  int32_t BlockN() const;
  int32_t StepLength() const;
  bool NextStep() ;
  float WaveValue() const;
  uint32_t Draw();
  void SelectTable(int32_t family);
  float PatternStartValue() const;

  Routine routine_;
  ParameterValue* params_ = nullptr;
  CEngineContext* engine_;
  const float* table_;
  int32_t length_;
  double incrementPerHertz_ = 0.0;
  int32_t phaseMask_;
  int32_t phase_ = 0;
  int32_t phaseStep_ = 0;
  float sign_ = 1.0f;
  float rateScale_ = 64.0f;
  float held_ = 0.0f;
  double glideValue_ = 0.0;
  double glideTarget_ = 0.0;
  double glideStep_ = 0.0;
  int32_t countdown_ = 0;
  int32_t stepLength_ = 0;
  uint32_t randomState_ = 0;
  PatternSteps pattern_;  // of the pattern modes
  bool countdownUsed_ = false;
  int32_t mode_ = 0;
  const float* envelope_ = nullptr;
  float lastRate_ = 0.0f;
  int32_t sampleRate_;
  int32_t blocksPerHostBlock_ = 0;
};

}  // namespace qv
