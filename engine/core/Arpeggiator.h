// The engine's arpeggiator.
//
// Once per host block, before any internal block renders, the engine's control routine passes
// the block's event list through Process. Note-ons and note-offs feed a list of held keys in
// ascending pitch; in their place the arpeggiator writes stepped notes: each step picks a key
// (and octave) by its delta, lasts its length in beat units and sounds for the "Duration" share
// of it. Every other event passes through. Steps are timed in samples from the engine's tempo,
// and every step that falls due within a host block is played in it, however short the steps.
//
// The output is in time order (the engine's event scanners rely on it) and never longer than the
// room the caller gives. When room runs short, records that end notes (note-offs, all-notes-off)
// are kept first: other records make way for them, and a step whose note-ons do not fit is a
// rest.
//
// Threads: Process and Reset run on the audio thread; the constructor, BindParams and
// SetBlockSize on the set-up thread while nothing renders. The parameter words are read live
// (other threads write them); octaves, mode, steps, repeat and beats are taken only while no key
// is held.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;

class CArpeggiator {
 public:
  static constexpr int kHeldCapacity = 16;
  // Room beyond the input count with which nothing Process emits is ever given up while one step
  // falls due per host block: the note-offs of a chord at a bypass switch or carried over from
  // the previous block, one step's note-ons and its note-offs.
  static constexpr int32_t kExtraRoom = 3 * kHeldCapacity;

  enum Mode : int32_t { kArpeggiate = 0, kChord = 1 };

  // Neither is owned. The engine gives the tempo (samples per beat).
  CArpeggiator(CEngineContext* engine, CSharedEngineState* sharedState);

  // The 55 words of the "Arpeggiator" section and the "Keyboard Latch" word.
  void BindParams(const ParameterValue* block, const ParameterValue* latchWord);
  void SetBlockSize(int16_t internalBlock, int16_t hostBlock);
  // No key held; the next key starts the pattern from its first step.
  void Reset();
  // src: count records of one host block, times from its start. dst: room for capacity records
  // (count + kExtraRoom keeps everything). outCount receives the number written.
  void Process(const MidiEventRecord* src, int32_t count, MidiEventRecord* dst, int32_t capacity,
               int32_t& outCount);

  int32_t GetHeldCount() const { return heldCount_; }
  int GetHeldNote(int i) const { return heldNotes_[i]; }
  int GetCurrentNote() const { return currentNote_; }
  int32_t GetSteps() const { return steps_; }
  int32_t GetOctaves() const { return octaves_; }
  int32_t GetBeats() const { return beats_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetRepeat() const { return repeat_; }

 private:
  class OutputList;

  ParameterValue Word(int i) const;
  // The step of word i within 0..maxStep (0 while unbound).
  int32_t Step(int i, int32_t maxStep) const;
  void LatchSettings();
  void AddKey(int key, int velocity, int32_t time);
  void ReleaseKey(const MidiEventRecord& r, OutputList& out);
  // The note-offs of the sounding step: its note ("Arpeggiate") or every held key ("Chord").
  void EmitNoteOffs(OutputList& out, int32_t time, int velocity);
  void StartStep(OutputList& out, int32_t time, float unit);

  CEngineContext* engine_;
  [[maybe_unused]] CSharedEngineState* sharedState_;
  const ParameterValue* block_ = nullptr;
  const ParameterValue* latchWord_ = nullptr;
  int16_t hostBlock_ = 0;
  int16_t internalBlock_ = 0;

  int32_t heldCount_ = 0;
  int8_t heldNotes_[kHeldCapacity] = {};
  int8_t heldVelocities_[kHeldCapacity] = {};
  // Keys that found the list full: their note-offs are swallowed like their note-ons were.
  uint32_t ignoredKeys_[4] = {};

  // Settings taken while no key is held.
  int32_t octaves_ = 1;  // extra octaves, 0..3
  int32_t mode_ = kArpeggiate;
  int32_t steps_ = 1;    // 1..16
  int32_t repeat_ = 1;   // 1..8, not used by the stepping
  int32_t beats_ = 1;    // 1..7, index into BeatMultiplierTable

  int32_t stepIndex_ = 0;
  int32_t noteIndex_ = -1;  // -1 before the first step
  int32_t octaveIndex_ = 0;
  int32_t currentNote_ = 0;
  int32_t currentVolume_ = 0;  // 0: the step is a rest

  // Clock, in samples from the start of the host block being processed.
  int32_t nextStepTime_ = 0;
  int32_t noteOffTime_ = 0;
  int32_t stepStart_ = 0;
  bool noteOffSent_ = true;
  bool wasBypassed_ = false;
};

}  // namespace qv
