// What changed in one engine since its GUI side last looked: which parameter words the audio
// thread wrote (MIDI links, program changes, a staged preset), whether a program change arrived
// (and which program), whether MIDI links moved parameters and controllers moved, and whether a
// staged preset was applied.
//
// No change callback ever runs on the audio thread. Instead the engine notes its changes here
// while it renders and publishes them once per host block; the VST editor's idle, the RTAS idle
// task and the standalone's timer take them whenever they poll (40 ms or more apart) and then do
// what a callback would have done. Nothing is lost between polls: the record accumulates until
// it is taken.
//
// Thread contract:
// - Note*() and Publish() run on the engine's audio thread only (one writer). Note* touch plain
//   fields the audio thread owns; Publish() merges them into the shared record with one
//   fetch_or (release) per touched 32-word group and one for the flags: no lock, no allocation,
//   nothing per link per block.
// - Take() runs on one GUI-side thread (one reader). It swaps every group and the flags with 0
//   (exchange, acquire), so each change is handed over exactly once, and the words it then reads
//   are at least as new as the changes it took. Never blocks.
// - Clear() runs on the set-up thread while nothing renders.
#pragma once
#include <atomic>
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

constexpr int kChangeWords = (kStoreParamCount + 31) / 32;  // bits for parameter words 0..1041

// One Take's worth of changes: a plain copy the GUI side owns.
struct EngineChanges {
  uint32_t parameters[kChangeWords];
  bool programChanged;
  int16_t program;        // the latest program change when programChanged
  bool linksApplied;      // MIDI links moved parameters
  bool controllersMoved;  // a controller value changed (MIDI, mouse or controller LFO)
  bool presetApplied;     // a staged preset was applied

  bool ParameterChanged(int32_t index) const {
    return index >= 0 && index < kStoreParamCount && (parameters[index >> 5] >> (index & 31)) & 1u;
  }
  // The first changed parameter index at or after `from`, or -1: for (i = Next(0); i >= 0; i = Next(i + 1)).
  int32_t NextParameter(int32_t from) const;
  bool Any() const;
};

class CChangeRecord {
 public:
  CChangeRecord() { Clear(); }
  CChangeRecord(const CChangeRecord&) = delete;
  CChangeRecord& operator=(const CChangeRecord&) = delete;

  // ---- audio thread ----
  void NoteParameter(int32_t index) {
    if (index < 0 || index >= kStoreParamCount) return;
    noted_[index >> 5] |= 1u << (index & 31);
    notedAny_ = true;
  }
  void NoteProgram(int16_t program) {
    program_.store(program, std::memory_order_relaxed);  // published by the flags' release
    notedFlags_ |= kProgramChanged;
    notedAny_ = true;
  }
  void NoteLinksApplied() { notedFlags_ |= kLinksApplied; notedAny_ = true; }
  void NoteControllersMoved() { notedFlags_ |= kControllersMoved; notedAny_ = true; }
  void NotePresetApplied() { notedFlags_ |= kPresetApplied; notedAny_ = true; }
  // Hands what was noted since the last Publish to the GUI side.
  void Publish();

  // ---- GUI side (one thread) ----
  // Everything published since the last Take; true when anything changed.
  bool Take(EngineChanges& out);

  // ---- set-up thread ----
  void Clear();

 private:
  enum : uint32_t { kProgramChanged = 1, kLinksApplied = 2, kControllersMoved = 4, kPresetApplied = 8 };

  std::atomic<uint32_t> parameters_[kChangeWords];
  std::atomic<uint32_t> flags_;
  std::atomic<int32_t> program_;
  // Owned by the audio thread.
  uint32_t noted_[kChangeWords];
  uint32_t notedFlags_;
  bool notedAny_;
};

}  // namespace qv
