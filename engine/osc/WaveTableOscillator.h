// The modulator oscillator ("Mod 1".."Mod 4"): a module that plays a band-limited table of the
// 1024-sample bank, noise, random or pattern steps, or a constant, into its output block.
//
// Who owns what: every voice owns four (per voice, following its notes); the engine owns four
// more (engine-wide, 2-point, no notes) that play instead while a section's "Poly Mode" is
// "Monophonic" (the engine calls NoteOn when that starts and ApplyWaveTypeAndMode every control
// step after). Port 0 is the volume envelope, port 1 the FM/PM source the voice wires from
// "FM Source" (or the oscillator itself).
//
// Block work and sample work are apart: NoteOn, UpdatePitch and SetupWaveform pick the table,
// pitch and level; SelectRenderKernels picks one of the 23 kernels of OscillatorKernels
// (WaveTableOscillatorKernels.cpp) by wave type, mode, envelope and port 1, once the routing is
// final. The kernels keep all their state in the fields below.
//
// Threads: audio thread only (or set-up while nothing renders). Parameter words are read in place
// and may change at any time from the UI.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"
#include "core/PatternSteps.h"
#include "params/ParamTypes.h"

namespace qv {

struct WaveTableRecord;

// "Wave Type" steps.
enum ModWaveType : int32_t {
  kModWaveSine = 0, kModWaveTriangle, kModWaveSawtooth, kModWaveRevSawtooth, kModWaveSquare,
  kModWaveNoise, kModWaveTriangleSH, kModWaveSawtoothSH, kModWaveRevSawtoothSH,
  kModWaveRandomSH, kModWaveRandomGlide, kModWavePattern1SH, kModWavePattern1Glide,
  kModWavePattern2SH, kModWavePattern2Glide,
  kModWaveLast = kModWavePattern2Glide
};
// "Mode" steps.
enum ModMode : int32_t { kModSyncToNote = 0, kModFixedFreq, kModSyncToBeat, kModLowFreqOsc };
// "Modulation Type" steps.
enum ModModulationType : int32_t { kModPhaseModulation = 0, kModFrequencyModulation };
// "DC Mode" steps.
enum ModDcMode : int32_t { kModDcWaveTimesEnvelope = 0, kModDcSumTimesEnvelope };

// The 23 kernels in table order (member k of the family is index k - 1).
enum ModKernel : int32_t {
  kModKernelTable = 0, kModKernelTableEnv, kModKernelPhaseMod, kModKernelPhaseModEnv,
  kModKernelSelfPhaseMod, kModKernelSelfPhaseModEnv, kModKernelFreqMod,
  kModKernelControlTable, kModKernelControlTableEnv, kModKernelTableSH, kModKernelTableSHEnv,
  kModKernelRandomSH, kModKernelRandomSHEnv, kModKernelRandomGlide, kModKernelRandomGlideEnv,
  kModKernelPatternSH, kModKernelPatternSHEnv, kModKernelPatternGlide, kModKernelPatternGlideEnv,
  kModKernelNoise, kModKernelNoiseEnv, kModKernelConstant, kModKernelConstantEnv,
  kModKernelCount
};
extern const RenderKernel OscillatorKernels[kModKernelCount];

class CWaveTableOscillator : public CMIDISynth {
 public:
  CWaveTableOscillator(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                       CSharedEngineState* sharedState, bool perVoice, int32_t unisonIndex);

  void NoteOn() override;
  void NoteOff() override;
  bool IsInactive() override;
  bool AcceptsBlockRateInput(int port) override;
  void SelectRenderKernels() override;

  // Per-block pitch refresh of the table kernels: vibrato fade, level scale, tuning, table and
  // increment (or glide target).
  void UpdatePitch();
  // Binds the wave type's table or pattern; restart at NoteOn, not when the type changes mid-note.
  void SetupWaveform(bool restart);
  // Re-reads "Wave Type" and "Mode", rebinds the waveform and reselects the kernel.
  void ApplyWaveTypeAndMode();

  // Which of OscillatorKernels renderWrite holds (-1 none).
  int32_t GetKernelIndex() const;
  // Key level scaling of a note (0..127, clamped) from the bound block's 22 band words.
  float KeyLevel(int32_t note) const;
  // The gain the kernels apply this block: "Volume" through the unit curve, times the level
  // scale and the wave sign; 0 while Idle.
  float BlockGain() const;

  // ---- kernel state (read and written by the kernels; open for them and the tests) ----
  // Hot fields first.
  const float* readTable = nullptr;
  int32_t phase = 0;              // 16.16, includes the phase offset in effect
  int32_t phaseMask = 0;          // length * 65536 - 1
  int32_t lastIncrement = 0;      // 16.16 reached at the end of the last block
  int32_t phaseOffsetInEffect = 0;
  float previousSample = 0.0f;    // last table value; the held value of the control-rate kernels
  float previousGain = 0.0f;      // gain or envelope value at the end of the last block
  float previousPmOffset = 0.0f;
  float waveSign = 1.0f;          // -1 for the reversed sawtooth forms, 0 after NoteOff
  float levelScale = 1.0f;
  double currentIncrement = 0.0;  // 16.16 per sample before pitch bend and vibrato
  double glideStep = 0.0;         // per block
  int32_t glideBlocks = 0;
  int32_t length = 0;
  double incrementPerHertz = 0.0;

  // Random and pattern waves.
  double noiseState = 0.0;        // noise filter memory; the smoothed value of the S&H waves
  uint32_t seed = 0;
  int32_t holdCountdown = 0;
  int32_t holdPeriod = 0;
  double lineValue = 0.0;         // glide waves: value, target and step per sample
  double lineTarget = 0.0;
  double lineStep = 0.0;
  PatternSteps pattern;

  // Latched settings.
  int32_t waveType = kModWaveSine;
  int32_t mode = kModSyncToNote;
  int32_t modulationType = kModPhaseModulation;
  int32_t tableNote = 0;
  int16_t baseNote = 0;
  int16_t baseCents = 0;
  int16_t coarse = 0;
  int16_t fine = 0;
  int32_t randomPitch = 0;
  bool perVoice;
  bool mono = false;
  bool legato = false;
  int32_t unisonIndex;

  // Vibrato fade: a straight ramp from 0 to 1 over the engine's vibrato delay.
  int32_t fadeCounter = 0;
  float fade = 0.0f;

 private:
  // Pitch note, fine cents (carried into whole semitones) and sixteenth-cent factor of a note.
  struct Tuning {
    int32_t note;
    int32_t fine;
    float sixteenth;
  };
  Tuning TunePitch(int32_t p, int32_t fineCents) const;
  int32_t TableNoteFor(int32_t p) const;
  void CopyRecord(const WaveTableRecord* r);
  void SelectTable();
  // Increment before glide, pitch bend and vibrato for a tuned pitch.
  double BaseIncrement(const Tuning& t) const;
  float LevelScaleNow() const;
  const ParameterValue* Word(int32_t i) const { return parameterBlock + i; }
  int32_t Step(int32_t i, int32_t maxStep) const;

  // A per-voice oscillator can feed every port of its voice that takes a modulation source.
  static constexpr int kConsumerCapacity = 32;
  ModuleConsumer consumerStorage_[kConsumerCapacity];
};

}  // namespace qv
