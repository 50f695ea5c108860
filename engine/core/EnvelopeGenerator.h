// Envelope generators of a voice.
//
// CEnvelopeGenerator is the five-stage control-rate envelope (attack, decay, sustain, release,
// end) behind every layer's amplitude and filter and every modulator's amplitude.
// CFrequencyEnvelopeGenerator derives from it and turns the envelope into its layer oscillator's
// phase increment, together with the note's glide, the faded-in vibrato and the pitch bend.
//
// Both produce one value per internal block, written to element 0 of the output buffer; every
// consumer reads only that element. The voice hands them notes through HandleMidiEvent and
// renders them in its render list; their kernel only runs UpdateControl. Stage lengths come from
// the time words, the note (key tracking) and the velocity, and follow them every block (worked
// out again only when one of them changed), so a time word that moves while a stage runs re-aims
// the rest of the stage.
//
// Audio thread only (construction and BindParams also while nothing renders). Parameter words
// are read in place and may change at any time.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"

namespace qv {

class CPitchSource;

enum EnvelopeKind : int32_t { kEnvelopeAmplitude = 0, kEnvelopeFilter = 1, kEnvelopeFrequency = 2 };

enum EnvelopeStage : int32_t {
  kStageAttack = 0,
  kStageDecay = 1,
  kStageSustain = 2,
  kStageRelease = 3,
  kStageEnd = 4,
};

// "Slope" items.
enum EnvelopeSlope : int32_t { kSlopeLinearExponential = 0, kSlopeExponential = 1, kSlopeLinear = 2 };

class CEnvelopeGenerator : public CMIDISynth {
 public:
  static constexpr int kConsumerCapacity = 4;

  CEnvelopeGenerator(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                     CSharedEngineState* sharedState, EnvelopeKind kind);

  void NoteOn() override;
  void NoteOff() override;
  // Unlike the base, a new consumer leaves the inactive flag as it is.
  bool AddConsumer(CMIDISynth* module, int16_t port) override;
  // Stage, value and counters stay, so that a soft stop followed by a legato note goes on.
  void Stop(bool hard) override;
  // The bypass word is not read: an envelope runs whenever its voice renders it.
  void BindParams(ParameterValue* block) override;
  void SelectRenderKernels() override;
  // Advances the envelope by one block and writes its value.
  virtual void UpdateControl();

  // The filter envelopes' value offsets a cutoff index (8191); an amplitude envelope takes its
  // oscillator's level scale at every note-on.
  void SetLevelScale(float scale) { levelScale = scale; }
  float GetLevelScale() const { return levelScale; }

  // Fields open to the voice and the tests, as the base's are; the ones every block touches first.
  double value = 0.0;             // current value
  double linearProgress = 0.0;    // 0 at a stage's start, climbs to 1
  double exponentialFactor = 1.0; // 1 at a stage's start, falls towards 0
  double linearIncrement = 0.0;   // of the running stage
  double decayPerBlock = 1.0;     // of the running stage
  int32_t stage = kStageAttack;
  int32_t counter = 0;            // blocks into the running stage
  int32_t stageBlocks = 0;        // the running stage's length as last computed; 0 = not yet
  int32_t slopeMode = kSlopeLinearExponential;
  float levelScale = 1.0f;
  float releaseStartLevel = 0.0f;
  float legatoStartLevel = 0.0f;
  EnvelopeKind kind;
  uint16_t timeVelocity = 0;      // velocity latched when the envelope (re)started
  bool hasAmount;
  bool legatoStart = false;       // the attack starts from legatoStartLevel
  bool finished = false;
  bool monophonic = false;
  bool legatoMode = false;
  bool syncToBeat = false;

  // What the last block's stage values were made of and came to. While the envelope's words,
  // its stage, the note, the velocities, the level scale, N and the time table stay the same, so
  // do the stage's start and target levels and its length, and UpdateControl takes them from
  // here instead of working them out again.
  struct StageCache {
    // The words (key, length and velocity sensitivities, amount, the stage's start, target and
    // time), the stage, the note and velocities, N and the level scale, packed.
    uint64_t key[4];
    const int32_t* timeTable;
    int32_t samplesPerBeat;
    bool valid = false;
    double start;   // the start level from its word, times the level factor
    double target;  // the target level, times the level factor
    int32_t blocks; // the stage's length in blocks, plus one
  } stageCache;

 protected:
  // The word at index i of the bound block, and its step within 0..maxStep (0 while unbound).
  ParameterValue Word(int i) const;
  int32_t Step(int i, int32_t maxStep) const;
  void WriteOutput(float v) {
    if (outputBuffer) outputBuffer[0] = v;
  }

 private:
  ModuleConsumer consumerStorage_[kConsumerCapacity];
};

class CFrequencyEnvelopeGenerator : public CEnvelopeGenerator {
 public:
  CFrequencyEnvelopeGenerator(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                              CSharedEngineState* sharedState, CPitchSource* layerOscillator);

  void NoteOn() override;
  void Stop(bool hard) override;
  void SelectRenderKernels() override;
  // The envelope, then: output = envelope * (1 + vibrato * fade) * bend * glide increment.
  void UpdateControl() override;

  CPitchSource* layerOscillator;  // not owned
  double glideValue = 0.0;        // phase increment the glide has reached; 0 = no pitch yet
  double glideStep = 0.0;
  int32_t glideBlocksLeft = 0;
  int32_t fadeCounter = 0;
  float fadeValue = 0.0f;         // vibrato depth 0..1
};

}  // namespace qv
