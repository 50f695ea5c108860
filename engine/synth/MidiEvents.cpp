// MIDI events of a host block: taking the host's list in, the control scanner, controllers with
// their glides and MIDI links, pitch bend, program changes and all-notes-off.
#include <cmath>
#include <cstring>

#include "core/Arpeggiator.h"
#include "core/EngineParams.h"
#include "synth/SynthEngine.h"
#include "params/MidiLinks.h"
#include "params/LookupTables.h"
#include "params/ProgramBank.h"

namespace qv {

namespace {
bool IsNoteOff(const MidiEventRecord& r) {
  return (r.status & 0xF0) == 0x80 || ((r.status & 0xF0) == 0x90 && r.data2 == 0);
}
// Headroom for duplicate note-offs (a key held on several nodes) in an overfull host list.
constexpr int32_t kOverflowSlack = 64;
}  // namespace

// Appends the host's list to the engine's: data bytes masked to 7 bits, times past the host
// block clamped into its last internal block, time order restored when the host broke it (the
// note-offs the control step emitted stay in front of the host's events of time 0). A list
// longer than the engine takes keeps its first events and then only what ends notes, one
// note-off per key at least, so that nothing can hang. While the host bypasses the engine its
// note starts are left out.
void CSynthEngine::CopyHostEvents(const MidiEventRecord* events, int32_t count) {
  if (!events || count <= 0) return;
  const int32_t first = hostEventCount_;
  const int32_t capacity = first + kEngineEventCapacity;
  const uint32_t limit = uint32_t(blocksPerHostBlock_) * uint32_t(blockSize_);
  const bool overfull = count > kEngineEventCapacity;
  const int32_t plainLimit = first + (overfull ? kEngineEventCapacity - kMidiControllerCount - kOverflowSlack
                                               : kEngineEventCapacity);
  bool keyKept[kMidiControllerCount] = {};
  int32_t keysKept = 0;
  const bool bypassed = hostBypass_.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count && hostEventCount_ < capacity; ++i) {
    MidiEventRecord r = events[i];
    r.data1 &= 0x7F;
    r.data2 &= 0x7F;
    r.data3 &= 0x7F;
    if (bypassed && (r.status & 0xF0) == 0x90 && r.data2 != 0) continue;
    if (limit > 0 && uint32_t(r.offset) >= limit) r.offset = int32_t(limit - 1);
    if (hostEventCount_ >= plainLimit) {
      if (!MidiEventEndsNotes(r)) continue;  // never given up while there is room
      const int32_t room = capacity - hostEventCount_;
      const int32_t reserved = kMidiControllerCount - keysKept;  // one for every key not seen yet
      const bool newKey = IsNoteOff(r) && !keyKept[r.data1];
      if (!newKey && room <= reserved) continue;
      if (newKey) {
        keyKept[r.data1] = true;
        ++keysKept;
      }
    }
    // Stable insertion: after every record that is not later than this one.
    int32_t p = hostEventCount_;
    while (p > first && uint32_t(hostEvents_[p - 1].offset) > uint32_t(r.offset)) {
      hostEvents_[p] = hostEvents_[p - 1];
      --p;
    }
    hostEvents_[p] = r;
    ++hostEventCount_;
  }
}

void CSynthEngine::ProcessControlEvents(MidiEventRecord* events, int32_t& count, int32_t blockStart,
                                        int32_t& position) {
  const uint32_t start = uint32_t(blockStart);
  ScanControlEvents(events, count, start, start + uint32_t(blockSize_), position);
}

void CSynthEngine::ScanControlEvents(MidiEventRecord* events, int32_t& count, uint32_t start,
                                     uint32_t end, int32_t& position) {
  int32_t p = position;
  while (p < count && uint32_t(events[p].offset) < start) ++p;
  while (p < count && uint32_t(events[p].offset) < end) {
    const MidiEventRecord r = events[p];
    const uint8_t d1 = r.data1 & 0x7F;
    switch (r.status >> 4) {
      case 0xB:
        if (d1 == 123) {
          AllNotesOffAt(events, count, int32_t(start), p);
          break;
        }
        lastController_.store(d1, std::memory_order_relaxed);
        if (!linksDialogOpen_.load(std::memory_order_relaxed) && !OwnedByCtrlLfo(d1))
          SetControllerTarget(d1, (r.data2 & 0x7F) * 128 + (r.data3 & 0x7F));
        break;
      case 0xC:
        LoadBankProgram(d1);
        break;
      case 0xE:
        SetPitchBend((r.data2 & 0x7F) * 256 + d1);
        break;
      case 0xF:
        if (r.status == 0xFA) Reset();
        else if (r.status == 0xFC) RequestAllNotesOff();
        break;
      default:
        break;  // notes are the note scanner's; pressure moves nothing
    }
    ++p;
  }
  position = p;
}

// Polyphonic: the notes of the held voices, in ring order from the head. Monophonic: the ring
// nodes hold the keys and the mono voice plays one of them; the keys that do not sound are let go
// here without a note start, and only the sounding key is returned, so the voice is released once
// and never jumps to another key on its way out.
void CSynthEngine::CollectNotesToRelease(int16_t* notes, int32_t& count) {
  count = 0;
  if (!monoFlag_) {
    const VoiceRingNode* node = head_;
    for (int k = 0; k < activeNodes_ && node; ++k, node = node->next)
      if (node->voice->GetState() == kModuleHeld) notes[count++] = node->voice->GetNote();
    return;
  }
  if (!monoVoice_ || monoVoice_->GetState() != kModuleHeld) return;
  const int16_t sounding = monoVoice_->GetNote();
  int16_t others[kMaxRingNodes];
  int32_t n = 0;
  bool soundingHeld = false;
  const VoiceRingNode* node = head_;
  for (int k = 0; k < activeNodes_ && node; ++k, node = node->next) {
    if (node->note == sounding) soundingHeld = true;
    else others[n++] = node->note;
  }
  for (int32_t k = 0; k < n; ++k) ReleaseRingNode(others[k]);
  if (soundingHeld) {
    notes[count++] = sounding;
  } else {
    // The sounding key was forgotten (more keys than nodes): release the voice itself.
    SendToGroup(monoVoice_, monoUnison_, NoteEvent{0x80, uint8_t(sounding), 0, 0, 0});
  }
}

// Controller 123 at position p: a note-off for every held voice, inserted at p.
void CSynthEngine::AllNotesOffAt(MidiEventRecord* events, int32_t& count, int32_t blockStart,
                                 int32_t& p) {
  if (activeNodes_ == 0) return;
  if (arpeggiator_ && !arpeggiatorBypassed_) arpeggiator_->Reset();
  int16_t notes[kMaxRingNodes];
  int32_t h = 0;
  CollectNotesToRelease(notes, h);
  if (h == 0) return;
  // Insert as many as the list has room for; the others are released at once.
  int32_t inserted = h;
  const int32_t room = kEventListCapacity - count;
  if (inserted - 1 > room) inserted = room + 1;
  std::memmove(&events[p + inserted], &events[p + 1], sizeof(MidiEventRecord) * size_t(count - p - 1));
  for (int32_t k = 0; k < inserted; ++k)
    events[p + k] = MidiEventRecord{blockStart + 1, 0x80, uint8_t(notes[k]), 0, 0};
  count += inserted - 1;
  const int32_t delay = blockSize_ > 0 ? blockStart / blockSize_ : 0;
  for (int32_t k = inserted; k < h; ++k) HandleNoteOff(NoteEvent{0x80, uint8_t(notes[k]), 0, 0, delay});
  p += inserted - 1;
}

void CSynthEngine::EmitAllNotesOff(MidiEventRecord* events, int32_t& count) {
  if (activeNodes_ > 0) {
    if (arpeggiator_ && !arpeggiatorBypassed_) arpeggiator_->Reset();
    int16_t notes[kMaxRingNodes];
    int32_t h = 0;
    CollectNotesToRelease(notes, h);
    for (int32_t k = 0; k < h && count < kEventListCapacity; ++k)
      events[count++] = MidiEventRecord{0, 0x80, uint8_t(notes[k]), 0, 0};
  }
  allNotesOffRequest_.store(false, std::memory_order_relaxed);
}

void CSynthEngine::ActivateController(int c) {
  if (controllerIndex_[c] != -1) return;
  if (activeControllerCount_ >= kMaxActiveControllers) return;  // never past the list
  controllerIndex_[c] = activeControllerCount_;
  activeControllers_[activeControllerCount_++] = int16_t(c);
}

void CSynthEngine::DeactivateController(int c) {
  const int32_t at = controllerIndex_[c];
  if (at < 0 || at >= activeControllerCount_) return;
  for (int32_t a = at + 1; a < activeControllerCount_; ++a) {
    const int moved = activeControllers_[a];
    activeControllers_[a - 1] = int16_t(moved);
    controllerIndex_[moved] = a - 1;
  }
  activeControllers_[--activeControllerCount_] = -1;
  controllerIndex_[c] = -1;
  controllerBlocksLeft_[c] = 0;
  controllerStep_[c] = 0.0f;
}

void CSynthEngine::SetControllerTarget(int controller, int32_t value) {
  const int c = controller & 0x7F;
  ActivateController(c);
  controllerBlocksLeft_[c] = int16_t(controllerRampBlocks_);
  controllerStep_[c] = (float(value) - controllerValue_[c]) * invControllerRamp_;
}

void CSynthEngine::ApplyCtrlLfo(int lfoIndex, float lfoValue) {
  const int c = ctrlLfoController_[lfoIndex & 1] & 0x7F;
  ActivateController(c);
  if (controllerValue_[c] != lfoValue) NoteControllersMoved();
  controllerValue_[c] = lfoValue;
  controllerStep_[c] = 0.0f;
  controllerBlocksLeft_[c] = 2;
}

void CSynthEngine::AdvanceControllers() {
  vibratoValue_ = Word(kParamVibratoAmount) == 0 ? 0.0f : vibratoValues_[vibratoBlockIndex_];
  if (++vibratoBlockIndex_ >= blocksPerHostBlock_) vibratoBlockIndex_ = 0;
  bool linked = false, moved = false;
  for (int32_t a = 0; a < activeControllerCount_; ++a) {
    const int c = activeControllers_[a];
    if (controllerStep_[c] != 0.0f) moved = true;
    controllerValue_[c] += controllerStep_[c];
    const float v = controllerValue_[c];
    if (!renderLinks_) continue;  // no host block yet
    const ControllerLinkTable& t = renderLinks_[c];
    const int32_t links = GetLinkCount(t);
    for (int32_t k = 0; k < links; ++k) {
      const int32_t param = t.parameter[k];
      if (param < 0 || param >= kStoreParamCount || !words_[param]) continue;
      StoreParameterWord(words_[param], ComputeLinkedWord(t.data[k], v));
      changes_.NoteParameter(param);
      linked = true;
    }
  }
  if (linked) NoteLinksApplied();
  if (moved) NoteControllersMoved();
  int32_t kept = 0;
  for (int32_t a = 0; a < activeControllerCount_; ++a) {
    const int c = activeControllers_[a];
    if (--controllerBlocksLeft_[c] <= 0) {
      controllerBlocksLeft_[c] = 0;
      controllerIndex_[c] = -1;
      continue;
    }
    controllerIndex_[c] = kept;
    activeControllers_[kept++] = int16_t(c);
  }
  for (int32_t a = kept; a < activeControllerCount_; ++a) activeControllers_[a] = -1;
  activeControllerCount_ = kept;
}

void CSynthEngine::NoteLinksApplied() {
  changes_.NoteLinksApplied();
  linksAppliedFlag_.store(true, std::memory_order_relaxed);
}

void CSynthEngine::NoteControllersMoved() {
  changes_.NoteControllersMoved();
  controllersMovedFlag_.store(true, std::memory_order_relaxed);
}

bool CSynthEngine::TakeControllerChangeFlag() {
  if (!linksAppliedFlag_.load(std::memory_order_relaxed)) return false;
  linksAppliedFlag_.store(false, std::memory_order_relaxed);
  return controllersMovedFlag_.exchange(false, std::memory_order_relaxed);
}

void CSynthEngine::SetPitchBend(int32_t value) {
  int32_t i = value >> 3;  // (v >> 3) - 2048, stored with its bias
  if (i < 0) i = 0;
  if (i > 4095) i = 4095;
  pitchBendFactor_ = PitchBendRatioTable[i];
}

void CSynthEngine::LoadBankProgram(int program) {
  const int p = program & 0x7F;
  // A whole copy: a reload on the UI thread may be rewriting the slot.
  int16_t values[kProgramBankValueCount];
  ReadProgramBankValues(p, values);
  for (int i = 1; i < kSynthParamCount; ++i) {
    const int16_t w = values[i];
    if (w == -1 || !words_[i]) continue;
    StoreParameterWord(words_[i], ClampParameterWord(w));
    changes_.NoteParameter(i);
  }
  lastProgram_ = int16_t(p);
  changes_.NoteProgram(lastProgram_);
}

}  // namespace qv
