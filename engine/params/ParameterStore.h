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
// - The one change callback runs on the thread that made the change, never on the audio thread:
//   what the audio thread writes (staged presets, MIDI links, program changes) reaches the GUI
//   side through the engine's change record (core/ChangeRecord.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "params/ParamTypes.h"
#include "params/MidiLinks.h"
#include "params/ParameterTable.h"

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

// ---- PatchImage layout ----
// Each engine unit's words lie together in the order in which that unit reads its block; words
// a unit does not read stay unowned padding. Word positions within each kind of block:
namespace EnvelopeWord {  // 27 words: "Osc n: Vol Env", "Osc n: Freq Env", "Filter n: Envelope", "Mod n: Vol Env"
enum : int32_t {
  ModSrc = 6, Bypass = 12, Slope = 13, Amount = 14, InitialLevel = 15, AttackTime = 16,
  LengthVelSens = 17, DecayTime = 18, SustainLevel = 19, ReleaseTime = 20, FinalLevel = 21,
  KeySens = 22, VelocitySens = 23, AttackLevel = 24, ModType = 25, SyncToBeat = 26, Count = 27
};
}
namespace OscWord {  // 92 words: "Osc n" general, waves, EQ
enum : int32_t {
  Bypass = 12, EqBypass = 13, Volume = 14, FineTune = 15, CoarseTune = 16, SyncMode = 17,
  EqSaturationLevel = 18, AvgFilterLength = 19,
  Wave1 = 20,  // wave k (1..8) at Wave1 + 6 (k - 1) + one of the offsets below
  WaveHarmonic = 0, WaveVolume = 1, WaveType = 2, WavePhase = 3, WaveOperator = 4, WaveTone = 5,
  EqBand0 = 68,  // bands 0..21
  EqClip = 90, PhaseVelocitySensitivity = 91, Count = 92
};
}
namespace FilterWord {  // 32 words: "Filter n"
enum : int32_t {
  Bypass = 12, Resonance = 13, Cutoff = 14, FilterType = 15, Distortion = 16, Gain = 17,
  KeySync = 18, CutoffVelSens = 22, ResonanceVelSens = 23, GainVelSens = 24, CutoffModSrc = 25,
  ResonanceModSrc = 26, GainModSrc = 27, Pan = 28, PanVelSens = 29, PanKeySens = 30,
  PanModSrc = 31, Count = 32
};
}
namespace ModulatorWord {  // 52 words: "Mod n"
enum : int32_t {
  LevelScalingBypass = 12, WaveType = 13, Mode = 14, DcOffset = 16, DcMode = 17, Volume = 18,
  CoarseTune = 19, FineTune = 20, Phase = 21, FreqMultiplier = 22, FmAmount = 23, FmSource = 24,
  ModulationType = 25, BeatMultiplier = 26, BeatMultiplier2 = 27, PolyMode = 28, Tone = 29,
  LevelScalingBand0 = 30,  // bands 0..21
  Count = 52
};
}
namespace CtrlLfoWord {  // 21 words: "Ctrl LFO1", "Ctrl LFO2"
enum : int32_t {
  Bypass = 12, SyncToBeat = 13, Rate = 14, StartValue = 15, EndValue = 16, CtrlNbr = 17,
  WaveType = 18, BeatMultiplier = 19, BeatMultiplier2 = 20, Count = 21
};
}
namespace EffectLfoWord {  // 23 words: "Tremolo", "Vibrato", "Chorus"
enum : int32_t {
  // Engine-read words of the section that the LFO does not read.
  ChorusLeftDelay = 0, ChorusRightDelay = 1, ChorusWetAmount = 2, ChorusFeedback = 3,
  ChorusBypass = 4, VibratoDelay = 0,
  SyncToBeat = 13, Rate = 14, Amount = 15, WaveType = 17, PhaseDiff = 18, FreqRatio = 19,
  BeatMultiplier = 20, BeatMultiplier2 = 21, Bypass = 22, Count = 23
};
}
namespace ArpeggiatorWord {  // 55 words
enum : int32_t {
  Bypass = 0, Octaves = 1, Mode = 2, NumberOfSteps = 3, Repeat = 4, Duration = 5, Beats = 6,
  StepVolume1 = 7, StepLength1 = 23, StepDelta1 = 39, Count = 55
};
}
namespace PatternWord {  // 36 words: "Pattern 1", "Pattern 2"
enum : int32_t { LoopStart = 0, LoopEnd = 1, Bypass = 2, StepScale = 3, Step1Level = 4, Count = 36 };
}
namespace EqBandWord {  // 6 words per band; bands lie 32 words apart
enum : int32_t { Bypass = 0, Resonance = 1, Frequency = 2, Type = 3, Distortion = 4, Gain = 5, Count = 6, Stride = 32 };
}
namespace EchoWord {  // 8 words
enum : int32_t { Bypass = 0, Delay = 1, RightDelay = 2, Feedback = 3, LpCutoff = 4, Amount = 6, PingPong = 7, Count = 8 };
}
namespace ReverbWord {  // 11 words
enum : int32_t {
  RoomType = 0, Pan = 1, Distance = 2, Width = 3, WetAmount = 4, ReverbTime = 5, HighCut = 6,
  HighCut2 = 7, LowCut = 8, Bypass = 10, Count = 11
};
}
namespace VocoderWord {  // 23 words
enum : int32_t {
  Bypass = 0, Modulator = 1, Carrier = 2, FrequencySpacing = 3, InitialFrequency = 4,
  EnvAttackTime = 5, EnvDecayTime = 6, Band0 = 7, Count = 23
};
}
namespace MicrotuneWord { enum : int32_t { Note0 = 0, Count = 128 }; }
// Master controls, audio input, voice settings, "EQ: Bypass", "EQ: Filter Structure" and the
// Easy controls, in index order.
namespace CommonWord { enum : int32_t { Count = 29 }; }

enum PatchBlock : int32_t {
  kBlockCommon = 0,
  kBlockOsc1, kBlockOsc2, kBlockOsc3,
  kBlockOsc1VolEnv, kBlockOsc1FreqEnv, kBlockOsc2VolEnv, kBlockOsc2FreqEnv,
  kBlockOsc3VolEnv, kBlockOsc3FreqEnv,
  kBlockFilter1, kBlockFilter2, kBlockFilter3,
  kBlockFilter1Env, kBlockFilter2Env, kBlockFilter3Env,
  kBlockMod1, kBlockMod2, kBlockMod3, kBlockMod4,
  kBlockMod1Env, kBlockMod2Env, kBlockMod3Env, kBlockMod4Env,
  kBlockCtrlLfo1, kBlockCtrlLfo2,
  kBlockTremolo, kBlockVibrato, kBlockChorus,
  kBlockArpeggiator,
  kBlockPattern1, kBlockPattern2,
  kBlockEqBand1, kBlockEqBand2, kBlockEqBand3, kBlockEqBand4,
  kBlockEqBand5, kBlockEqBand6, kBlockEqBand7, kBlockEqBand8,
  kBlockEcho, kBlockReverb, kBlockVocoder, kBlockMicrotune,
  kPatchBlockCount
};

// Words reserved for a block (EQ bands reserve their 32-word stride).
constexpr int32_t PatchBlockSpan(int32_t b) {
  return b == kBlockCommon ? CommonWord::Count
       : b <= kBlockOsc3 ? OscWord::Count
       : b <= kBlockOsc3FreqEnv ? EnvelopeWord::Count
       : b <= kBlockFilter3 ? FilterWord::Count
       : b <= kBlockFilter3Env ? EnvelopeWord::Count
       : b <= kBlockMod4 ? ModulatorWord::Count
       : b <= kBlockMod4Env ? EnvelopeWord::Count
       : b <= kBlockCtrlLfo2 ? CtrlLfoWord::Count
       : b <= kBlockChorus ? EffectLfoWord::Count
       : b == kBlockArpeggiator ? ArpeggiatorWord::Count
       : b <= kBlockPattern2 ? PatternWord::Count
       : b <= kBlockEqBand8 ? EqBandWord::Stride
       : b == kBlockEcho ? EchoWord::Count
       : b == kBlockReverb ? ReverbWord::Count
       : b == kBlockVocoder ? VocoderWord::Count
       : b == kBlockMicrotune ? MicrotuneWord::Count : 0;
}
// First word of a block within PatchImage::words (blocks lie in enum order).
constexpr int32_t PatchBlockStart(int32_t b) {
  int32_t s = 0;
  for (int32_t i = 0; i < b && i < kPatchBlockCount; ++i) s += PatchBlockSpan(i);
  return s;
}
constexpr int32_t kPatchWordCount = PatchBlockStart(kPatchBlockCount);

struct PatchBlockInfo {
  const char* name;   // "Osc 1", "Osc 1: Vol Env", "EQ: Band 3", ...
  int32_t firstWord;  // PatchBlockStart
  int32_t wordCount;  // words the unit reads (6 for an EQ band), <= span
};
// Null outside 0..kPatchBlockCount-1.
const PatchBlockInfo* GetPatchBlockInfo(int32_t block);

// Process-wide, fixed layout: the word of each parameter index 0..1041 within
// PatchImage::words (-1 outside), and the parameter that owns a word (-1 = padding).
int32_t GetParameterWordOffset(int32_t index);
int32_t GetWordOwner(int32_t word);
// True when every parameter 0..1041 got exactly one word of its unit's block.
bool PatchLayoutIsValid();

constexpr int kPresetNameSize = 128;

struct PatchImage {
  char magic[4];       // "QVPF"
  uint8_t version[4];  // 1, 0, 1, 0
  int32_t size;        // bytes of the whole image
  char name[kPresetNameSize];
  ControllerLinkTable links[kMidiControllerCount];
  ParameterValue words[kPatchWordCount];
};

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
  // UI thread: publishes the slot (pending := true); replaces a commit not yet applied.
  void CommitStagedPreset();
  bool IsPresetPending() const;
  // Audio thread, start of every host block: applies the latest committed preset (words in index
  // order, then its links) and returns true; false when none is pending. No allocation, no lock.
  // The registered listener is not called: no change callback runs on the audio thread. Each
  // word written is reported to `written` instead (the engine's change record), when given.
  bool ApplyStagedPreset(ParameterChangeCallback written = nullptr, void* context = nullptr);

  // ---- MIDI links (UI thread edits; the audio thread applies staged links) ----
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
};

}  // namespace qv
