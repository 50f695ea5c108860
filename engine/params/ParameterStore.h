// The parameter store of one engine: its PatchImage (every parameter word and the MIDI-link
// table of every controller) and the CComplexMidiSynthPreset that reads and writes it.
//
// Who touches what:
// - Engine units read their words in place every block through block pointers (GetUnitBlock,
//   the block layouts below) or the pointer table; they never write, except the engine's MIDI
//   links (audio thread) through StoreParameterWord.
// - Host and GUI threads write single words through SetParameterNormalized / SetParameterRaw.
//   Each word is one 16-bit store (relaxed atomic): readers see the old or the new word.
// - A whole preset is handed over through the staging area: the UI thread fills a staged
//   preset (BeginStagedPreset .. CommitStagedPreset); the audio thread applies the latest one at
//   the start of its next host block (ApplyStagedPreset). The hand-over is a triple buffer with
//   one atomic exchange on each side (release/acquire), so neither side waits and a preset is
//   never applied half-written; a newer commit replaces one that was not applied yet.
// - The MIDI-link tables are written by the UI thread alone; the engine reads whole copies of
//   them, handed over the same way (see the MIDI links below).
// - The one change callback runs on the thread that made the change, never on the audio thread:
//   what the audio thread writes (staged presets, MIDI links, program changes) reaches the GUI
//   side through the engine's change record (core/ChangeRecord.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "params/ParamTypes.h"
#include "params/MidiLinks.h"
#include "params/ParameterTable.h"
#include "params/PatchLayout.h"

namespace qv {

class ChunkDataParser;

// ---- words shared between threads ----
// Words are plain int16 so units keep `ParameterValue*` blocks; every write and every reader
// that cares goes through these single 16-bit atomic accesses.
inline ParameterValue LoadParameterWord(const ParameterValue* p) {
  return __atomic_load_n(p, __ATOMIC_RELAXED);
}
inline void StoreParameterWord(ParameterValue* p, ParameterValue w) {
  __atomic_store_n(p, w, __ATOMIC_RELAXED);
}

// ---- staging ----
struct StagedPreset {
  int16_t words[kSynthParamCount];  // -1 = leave unchanged; words[0] ("Master Bypass") stays -1
  int32_t linkCount;                // 0..128
  MidiLink links[kMaxStagedLinks];
  bool replaceLinks;  // clear the existing links before adding (whole presets with links)
};

// Returns nothing useful (the store ignores the result). May run on the UI or the audio thread.
using ParameterChangeCallback = int32_t (*)(void* context, int32_t index);

// ---- the stores ----
class CSynthPreset {
 public:
  CSynthPreset();
  virtual ~CSynthPreset();
  // Every index below the count back to its default (through the virtual SetParameter).
  virtual void Reset();
  virtual void SetParameter(int32_t index, int16_t value);
  virtual int16_t GetParameter(int32_t index);

  PatchImage* GetPatchImage() const { return image_; }
  // Copies at most 126 characters and a NUL into the image's name.
  void SetName(const char* text);
  int8_t GetDefaultStep(int32_t index) const { return GetParameterDefaultStep(index); }

 protected:
  PatchImage* image_ = nullptr;
  int32_t imageSize_ = 0;
  int32_t parameterCount_ = 0;
  int16_t* values_ = nullptr;  // the base's own values; a CComplexMidiSynthPreset has none
  char* nameField_ = nullptr;
};

class CComplexMidiSynthPreset : public CSynthPreset {
 public:
  // The engine passes 0, its own image and -1; with no image the store allocates one. Builds
  // nothing process-wide (the shared state owns those tables). Any thread, before the engine runs.
  CComplexMidiSynthPreset(int32_t ownerId, PatchImage* image, int32_t tag);
  ~CComplexMidiSynthPreset() override;
  CComplexMidiSynthPreset(const CComplexMidiSynthPreset&) = delete;
  CComplexMidiSynthPreset& operator=(const CComplexMidiSynthPreset&) = delete;

  // Drops a staged preset that was not applied yet. Any thread.
  void Reset() override;
  // The step (word >> 7); 0 outside 0..1041.
  int16_t GetParameter(int32_t index) override;

  void BuildParameterPointerTable();
  // Defaults of 0..1033 without notification.
  void LoadDefaultValues();

  // ---- single words (host, editor, RTAS controls: UI thread; never blocks) ----
  // word := step << 7 (step clamped to 0..127, discrete items to their list), then the Easy
  // mirror and, when notify is set, the callback for every word written.
  void SetParameterRaw(int32_t index, int32_t step, bool notify);
  // word × ParameterGetScale: the item index for a listed discrete parameter, else word / 16256.
  // 0 outside 0..1041.
  float GetParameterNormalized(int32_t index);
  // word := nearest(x × ParameterSetScale) (ties to even). Out-of-range x is clamped to the
  // parameter's range (items of its list), NaN to 0; an index outside 0..1041 is refused.
  void SetParameterNormalized(int32_t index, float x, bool notify);
  // Writes a word (clamped to 0..16256, discrete items to their list) without the Easy mirror;
  // calls the callback when notify is set. Used by staged loads, paste, reset and randomize.
  void WriteParameterWord(int32_t index, int32_t word, bool notify);
  // Calls the registered callback, if any.
  void NotifyParameterChanged(int32_t index);

  ParameterValue GetParameterWord(int32_t index) const;  // 0 outside 0..1041
  // Address of the word of an index 0..1041; null outside.
  ParameterValue* GetParameterPointer(int32_t index) const;
  ParameterValue* const* GetParameterPointerTable() const { return pointers_; }
  // Start of a unit's block inside the image; null outside the block range.
  ParameterValue* GetUnitBlock(int32_t block) const;

  // Registers the one listener; a later registration replaces it. UI thread.
  void SetChangeCallback(void* context, ParameterChangeCallback function);

  // ---- preset texts (UI thread; writable in place: 31, 31, 63, 63 and 4095 characters) ----
  char* GetCategory(bool second) { return second ? category2_ : category1_; }
  char* GetAuthor() { return author_; }
  char* GetCopyright() { return copyright_; }
  char* GetDescription() { return description_; }

  // ---- staging ----
  // UI thread: the slot to fill, cleared to "no word, no link, keep links". Fill it, then commit.
  // Only one thread stages into a store.
  StagedPreset& BeginStagedPreset();
  // UI thread: publishes the slot (pending := true); replaces a commit not yet applied. Its
  // links go into the link tables now (see the MIDI links below).
  void CommitStagedPreset();
  bool IsPresetPending() const;
  // Audio thread, start of every host block: applies the words of the latest committed preset in
  // index order and returns true; false when none is pending. No allocation, no lock.
  // The registered listener is not called: no change callback runs on the audio thread. Each
  // word written is reported to `written` instead (the engine's change record), when given.
  bool ApplyStagedPreset(ParameterChangeCallback written = nullptr, void* context = nullptr);

  // ---- MIDI links ----
  // The tables in the image have one writer, the UI thread (dialogs, files, chunks, staged
  // presets: a staged preset's links reach them when it is committed, its words when the audio
  // thread applies it), so the UI side (the links dialog, chunks and files) reads them whole. The
  // audio thread reads a copy: each change publishes the whole set of tables (a triple buffer,
  // one atomic exchange on each side, as for the staged presets), and the engine takes the newest
  // at the start of a host block (TakeRenderLinks), always a whole old or a whole new set.
  // Position of the parameter in the controller's table, or -1.
  int32_t FindMidiLink(int32_t controller, int32_t parameter) const;
  // Refused (false, nothing changes) for a discrete parameter, a parameter outside 0..1041, a
  // controller outside 0..127, or a 17th link on one controller. An existing link gets the new
  // origin and (when given) data.
  bool AddMidiLink(int32_t controller, int32_t parameter, uint8_t origin, const MidiLinkData* data);
  void UpdateMidiLink(int32_t controller, int32_t parameter, uint8_t origin, const MidiLinkData* data);
  void RemoveMidiLink(int32_t controller, int32_t parameter);
  void ClearMidiLinks();
  void SetDefaultMidiLinks();
  int32_t GetMidiLinkCount() const { return linkTotal_.load(std::memory_order_relaxed); }
  // Null outside 0..127.
  ControllerLinkTable* GetControllerLinks(int32_t controller) const;
  // Audio thread, start of a host block: the tables to read (128, by controller) until the next
  // call. No allocation, no lock.
  const ControllerLinkTable* TakeRenderLinks();
  // UI thread: the edits made while a batch lives reach the audio thread together, when the
  // outermost batch ends (a links file replacing every link is never seen half done).
  class LinkEditBatch {
   public:
    explicit LinkEditBatch(CComplexMidiSynthPreset& store) : store_(store) { ++store_.linkEditDepth_; }
    ~LinkEditBatch() {
      if (--store_.linkEditDepth_ == 0) store_.PublishMidiLinks();
    }
    LinkEditBatch(const LinkEditBatch&) = delete;
    LinkEditBatch& operator=(const LinkEditBatch&) = delete;

   private:
    CComplexMidiSynthPreset& store_;
  };
  // UI thread: called after each publication, the moments from which the audio thread's next
  // block may take the new set (the tests look at what it would take there). Null: none.
  void SetLinksPublishedListener(void (*listener)(void* context), void* context) {
    linksPublished_ = listener;
    linksPublishedContext_ = context;
  }

  // ---- display (UI thread) ----
  // Display text of a word for a parameter (at most 63 characters; size >= 1).
  void FormatParameterValue(int32_t value, int32_t index, char* text, int32_t size);
  // FormatParameterValue of the current word; word 0 for indices above 1041.
  void GetParameterDisplay(int32_t index, char* text, int32_t size);

  // ---- preset chunks (defined with the chunk code; each returns 0) ----
  int32_t SavePresetToChunk(ChunkDataParser& parser);
  // groups: group numbers (tab * 16 + section) ended by 255.
  int32_t SavePartialPresetToChunk(ChunkDataParser& parser, const uint8_t* groups, bool multiple);
  int32_t LoadPresetFromChunk(ChunkDataParser& parser, bool partial);

  // ---- clipboard, reset, randomize (defined with the clipboard code; UI thread) ----
  void CopyPresetToClipboard();
  void CopyTabToClipboard(int32_t tab);
  void CopySectionToClipboard(int32_t tab, int32_t section);
  void PastePresetFromClipboard();
  void PasteTabFromClipboard(int32_t tab);
  void PasteSectionFromClipboard(int32_t tab, int32_t section);
  void ResetPreset();
  void ResetTab(int32_t tab);
  void ResetSection(int32_t tab, int32_t section);
  void RandomizePreset();
  void RandomizeTab(int32_t tab);
  void RandomizeSection(int32_t tab, int32_t section);

 private:
  void StoreWord(int32_t index, ParameterValue w);
  void ApplyEasyMirror(int32_t index, ParameterValue w, bool notify);
  // Copies the image's tables into the free slot and hands it to the audio thread.
  void PublishMidiLinks();

  struct CallbackRecord {
    void* context;
    ParameterChangeCallback function;
  };

  bool ownsImage_ = false;
  CallbackRecord callbacks_[2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  std::atomic<int32_t> activeCallback_{0};
  std::atomic<int32_t> linkTotal_{0};
  char category1_[32] = {};
  char category2_[32] = {};
  char author_[64] = {};
  char copyright_[64] = {};
  char description_[4096] = {};
  // Triple buffer: the UI thread owns slot writeSlot_, the audio thread slot readSlot_; the
  // third is published in middle_ (slot index | kStagedDirty when not yet applied).
  static constexpr uint32_t kStagedDirty = 4;
  StagedPreset staged_[3];
  uint32_t writeSlot_ = 0;
  uint32_t readSlot_ = 1;
  std::atomic<uint32_t> middle_{2};
  ParameterValue* pointers_[kStoreParamCount] = {};
  // The audio thread's copies of the link tables, handed over as the staged presets are.
  ControllerLinkTable renderLinks_[3][kMidiControllerCount] = {};
  uint32_t linksWriteSlot_ = 0;
  uint32_t linksReadSlot_ = 1;
  std::atomic<uint32_t> linksMiddle_{2};
  int32_t linkEditDepth_ = 0;
  void (*linksPublished_)(void* context) = nullptr;
  void* linksPublishedContext_ = nullptr;
};

}  // namespace qv
