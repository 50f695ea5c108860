#include "core/Arpeggiator.h"

#include <cstring>

#include "core/EngineContext.h"
#include "core/ModulatorMath.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

namespace W = ArpeggiatorWord;

// "Arpeggiator: Step n Delta" items.
enum Delta : int32_t { kFirst = 0, kSecond, kThird, kLast, kRandom, kMinus2, kMinus1, kZero, kPlus1, kPlus2 };


MidiEventRecord NoteRecord(int32_t time, uint8_t status, int note, int velocity) {
  return MidiEventRecord{time, status, uint8_t(note), uint8_t(velocity), 0};
}

}  // namespace

// The output list: kept in time order, never past its room.
class CArpeggiator::OutputList {
 public:
  OutputList(MidiEventRecord* records, int32_t capacity)
      : records_(records), capacity_(records && capacity > 0 ? capacity : 0) {}
  int32_t Count() const { return count_; }
  int32_t Free() const { return capacity_ - count_; }

  // Goes after every record that is not later. When the list is full, a record that ends notes
  // takes the place of the latest record that does not; anything else is dropped.
  void Add(const MidiEventRecord& r) {
    if (count_ >= capacity_) {
      if (!MidiEventEndsNotes(r)) return;
      int32_t j = count_ - 1;
      while (j >= 0 && MidiEventEndsNotes(records_[j])) --j;
      if (j < 0) return;
      std::memmove(records_ + j, records_ + j + 1, sizeof(MidiEventRecord) * size_t(count_ - j - 1));
      --count_;
    }
    int32_t p = count_;
    while (p > 0 && uint32_t(records_[p - 1].offset) > uint32_t(r.offset)) --p;
    std::memmove(records_ + p + 1, records_ + p, sizeof(MidiEventRecord) * size_t(count_ - p));
    records_[p] = r;
    ++count_;
  }

 private:
  MidiEventRecord* records_;
  int32_t capacity_;
  int32_t count_ = 0;
};

CArpeggiator::CArpeggiator(CEngineContext* engine, CSharedEngineState* sharedState)
    : engine_(engine), sharedState_(sharedState) {}

void CArpeggiator::BindParams(const ParameterValue* block, const ParameterValue* latchWord) {
  block_ = block;
  latchWord_ = latchWord;
  wasBypassed_ = Word(W::Bypass) != 0;
}

void CArpeggiator::SetBlockSize(int16_t internalBlock, int16_t hostBlock) {
  internalBlock_ = internalBlock;
  hostBlock_ = hostBlock;
}

void CArpeggiator::Reset() {
  heldCount_ = 0;
  noteIndex_ = -1;
  stepIndex_ = 0;
  for (uint32_t& m : ignoredKeys_) m = 0;
}

ParameterValue CArpeggiator::Word(int i) const {
  return block_ ? LoadParameterWord(&block_[i]) : ParameterValue(0);
}

int32_t CArpeggiator::Step(int i, int32_t maxStep) const {
  return block_ ? WordStep(&block_[i], maxStep) : 0;
}

void CArpeggiator::LatchSettings() {
  // Steps beyond each list are taken as its last item.
  octaves_ = Step(W::Octaves, 3);
  mode_ = Step(W::Mode, 1);
  steps_ = Step(W::NumberOfSteps, 15) + 1;
  repeat_ = Step(W::Repeat, 7) + 1;
  beats_ = Step(W::Beats, 6) + 1;
}

void CArpeggiator::AddKey(int key, int velocity, int32_t time) {
  if (heldCount_ >= kHeldCapacity) {
    ignoredKeys_[key >> 5] |= 1u << (key & 31);
    return;
  }
  if (heldCount_ == 0) {
    // The first key starts the clock: its first step at the key's time, nothing owed before it.
    nextStepTime_ = time;
    noteIndex_ = -1;
    noteOffSent_ = true;
  }
  int32_t p = heldCount_;
  while (p > 0 && heldNotes_[p - 1] > key) {  // an equal pitch goes after the one held
    heldNotes_[p] = heldNotes_[p - 1];
    heldVelocities_[p] = heldVelocities_[p - 1];
    --p;
  }
  heldNotes_[p] = int8_t(key);
  heldVelocities_[p] = int8_t(velocity);
  ++heldCount_;
}

void CArpeggiator::ReleaseKey(const MidiEventRecord& r, OutputList& out) {
  const int key = r.data1 & 0x7F;
  const uint32_t bit = 1u << (key & 31);
  if (latchWord_ && LoadParameterWord(latchWord_) != 0) {
    ignoredKeys_[key >> 5] &= ~bit;
    out.Add(r);
    return;
  }
  int32_t i = 0;
  while (i < heldCount_ && heldNotes_[i] != key) ++i;
  if (i == heldCount_) {
    if (ignoredKeys_[key >> 5] & bit) {
      ignoredKeys_[key >> 5] &= ~bit;
      return;
    }
    out.Add(r);  // a key the arpeggiator never took (held while it was bypassed)
    return;
  }
  if (currentVolume_ > 0 && !noteOffSent_ && (mode_ == kChord || heldCount_ == 1)) {
    out.Add(NoteRecord(r.offset, 0x80, mode_ == kChord ? key : currentNote_, 0));
  }
  for (int32_t j = i + 1; j < heldCount_; ++j) {
    heldNotes_[j - 1] = heldNotes_[j];
    heldVelocities_[j - 1] = heldVelocities_[j];
  }
  --heldCount_;
}

void CArpeggiator::EmitNoteOffs(OutputList& out, int32_t time, int velocity) {
  if (currentVolume_ <= 0) return;
  if (mode_ == kChord) {
    for (int32_t i = 0; i < heldCount_; ++i) out.Add(NoteRecord(time, 0x80, heldNotes_[i], velocity));
  } else {
    out.Add(NoteRecord(time, 0x80, currentNote_, velocity));
  }
}

void CArpeggiator::StartStep(OutputList& out, int32_t time, float unit) {
  if (noteIndex_ == -1) {
    stepIndex_ = 0;
    octaveIndex_ = 0;
  }
  if (stepIndex_ >= steps_) stepIndex_ = 0;
  const int32_t delta = Step(W::StepDelta1 + stepIndex_, kPlus2);
  switch (delta) {
    case kFirst:
    case kSecond:
    case kThird:
      noteIndex_ = delta - kFirst;
      octaveIndex_ = 0;
      break;
    case kLast:
      noteIndex_ = heldCount_ - 1;
      octaveIndex_ = octaves_;
      break;
    case kRandom:
      noteIndex_ = EngineRandom() % heldCount_;
      octaveIndex_ = octaves_ > 0 ? EngineRandom() % (octaves_ + 1) : 0;
      break;
    default:
      noteIndex_ += delta - kZero;
      break;
  }
  // Past the top key: the lowest key one octave up, after the top octave the base octave again.
  while (noteIndex_ >= heldCount_) {
    noteIndex_ -= heldCount_;
    octaveIndex_ = octaveIndex_ >= octaves_ ? 0 : octaveIndex_ + 1;
  }
  while (noteIndex_ < 0) {
    noteIndex_ += heldCount_;
    octaveIndex_ = octaveIndex_ <= 0 ? octaves_ : octaveIndex_ - 1;
  }

  const int32_t lengthStep = Step(W::StepLength1 + stepIndex_, 31);
  const float length = float(lengthStep + 1) * unit;
  const float duration = float(ClampParameterWord(Word(W::Duration))) * (1.0f / 16384.0f) * length;
  // A step lasts at least a sample, so the clock always moves on; a note lasts at least two
  // internal blocks, so its note-off never lands in the block of its note-on.
  const int32_t stepSamples = HoldPeriod(length);
  int32_t noteSamples = RoundClamped(duration, kMaxPhaseStep);
  if (noteSamples < 2 * internalBlock_ + 1) noteSamples = 2 * internalBlock_ + 1;

  stepStart_ = time;
  noteOffTime_ = time + noteSamples;
  nextStepTime_ = time + stepSamples;
  currentVolume_ = Step(W::StepVolume1 + stepIndex_, 127);
  stepIndex_ = stepIndex_ + 1 >= steps_ ? 0 : stepIndex_ + 1;
  currentNote_ = heldNotes_[noteIndex_] + 12 * octaveIndex_;
  if (currentNote_ > 127) currentNote_ = 127;

  if (currentVolume_ > 0) {
    const int32_t notes = mode_ == kChord ? heldCount_ : 1;
    if (out.Free() < notes) {
      currentVolume_ = 0;  // no room for the step's notes: a rest, so nothing is owed either
    } else if (mode_ == kChord) {
      for (int32_t i = 0; i < heldCount_; ++i) out.Add(NoteRecord(time, 0x90, heldNotes_[i], currentVolume_));
    } else {
      out.Add(NoteRecord(time, 0x90, currentNote_, currentVolume_));
    }
  }
  noteOffSent_ = false;
}

void CArpeggiator::Process(const MidiEventRecord* src, int32_t count, MidiEventRecord* dst,
                           int32_t capacity, int32_t& outCount) {
  OutputList out(dst, capacity);
  if (!src) count = 0;
  if (heldCount_ == 0) LatchSettings();

  const bool bypass = Word(W::Bypass) != 0;
  if (bypass && !wasBypassed_ && heldCount_ > 0) {
    EmitNoteOffs(out, 0, 0);
  } else if (!bypass && wasBypassed_) {
    Reset();
  }
  wasBypassed_ = bypass;
  if (bypass) {
    for (int32_t i = 0; i < count; ++i) out.Add(src[i]);
    outCount = out.Count();
    return;
  }

  for (int32_t i = 0; i < count; ++i) {
    const MidiEventRecord& r = src[i];
    const int kind = r.status & 0xF0;
    if (kind == 0x90 && (r.data2 & 0x7F) != 0) {
      AddKey(r.data1 & 0x7F, r.data2 & 0x7F, r.offset);
    } else if (kind == 0x80 || kind == 0x90) {
      ReleaseKey(r, out);
    } else {
      out.Add(r);
    }
  }

  if (heldCount_ > 0) {
    const int32_t spb = engine_ ? engine_->GetSamplesPerBeat() : 0;
    const float unit = float(spb > 1 ? spb : 1) * BeatMultiplierTable[beats_];
    const int32_t h = hostBlock_;
    // Every step and note-off due before the block's end, in time order. A step that comes
    // while its predecessor still sounds (steps shorter than the shortest note) ends it first.
    for (;;) {
      if (!noteOffSent_ && noteOffTime_ < h && noteOffTime_ <= nextStepTime_) {
        EmitNoteOffs(out, noteOffTime_ > 0 ? noteOffTime_ : 0, currentVolume_);
        noteOffSent_ = true;
        continue;
      }
      if (nextStepTime_ >= h) break;
      const int32_t t = nextStepTime_ > 0 ? nextStepTime_ : 0;
      if (!noteOffSent_) {
        EmitNoteOffs(out, t, currentVolume_);
        noteOffSent_ = true;
      }
      StartStep(out, t, unit);
    }
    nextStepTime_ -= h;
    noteOffTime_ -= h;
    stepStart_ -= h;
  }
  outCount = out.Count();
}

}  // namespace qv
