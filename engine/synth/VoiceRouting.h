// The wiring of one voice for a note: which module feeds which, the order the modules render in,
// and how the voice's outputs reach the engine's voice mix.
//
// CComplexMidiSynth owns the modules and hands them to a CVoiceRouting by slot (the voice's
// module table); the routing owns the voice's block pool and works on the modules through the
// module base only, so tests can wire modules of their own. At each note the voice caches the
// source steps (VoiceSources), the routing plans the audio paths of the filter structure
// (PlanAudioPaths: a pure function of the structure, the layer-1 modulation and the filter
// bypasses), connects the modulation sources and the paths, and builds the render list: every
// active module once, each after every module whose block it reads or adds into (where the
// paths make a loop, the reader hears its source one block late).
//
// The voice mix is always fully written: the first output of the voice's block writes it (or
// clears it first), later ones add. An output renders straight into the mix when its channel
// count matches the mix and nothing else reads or adds into its own block; otherwise it renders
// into its own block, which is then added into the mix (a mono block to both halves at half
// level, a stereo pair summed to mono), so a bypass toggled mid-note or an output that other
// modules read never leaves stale or one-sided audio.
//
// Audio thread only (construction while the engine builds its parts); nothing here allocates
// after construction.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"
#include "params/ProcessValues.h"

namespace qv {

class CEngineContext;
class CSweepingFilter2;

// Module table slots (source numbers) of a voice.
enum VoiceSlot : int32_t {
  kSlotMod1 = 0,  // modulators 1..4 at 0..3
  kSlotAdder1 = 4,
  kSlotMultiplier1 = 5,
  kSlotAdder2 = 6,
  kSlotMultiplier2 = 7,
  kSlotOsc1 = 8,      // layer j oscillator at 8 + 2 (j - 1)
  kSlotFilter1 = 9,   // filter j at 9 + 2 (j - 1)
  kSlotAmpEnv1 = 14,  // layer j amplitude envelope at 14 + 2 (j - 1)
  kSlotFreqEnv1 = 15, // layer j frequency envelope at 15 + 2 (j - 1)
  kSlotFilterEnv1 = 23,
  kSlotModEnv1 = 26,
  kVoiceSlotCount = 36,
};
constexpr int ModSlot(int i) { return kSlotMod1 + i; }  // i = 0..3
constexpr int ModEnvSlot(int i) { return kSlotModEnv1 + i; }
constexpr int OscSlot(int j) { return kSlotOsc1 + 2 * j; }  // j = 0..2
constexpr int FilterSlot(int j) { return kSlotFilter1 + 2 * j; }
constexpr int AmpEnvSlot(int j) { return kSlotAmpEnv1 + 2 * j; }
constexpr int FreqEnvSlot(int j) { return kSlotFreqEnv1 + 2 * j; }
constexpr int FilterEnvSlot(int j) { return kSlotFilterEnv1 + j; }

// Floats of a slot's block in the pool: audio blocks hold N (at most 128) samples, a filter's a
// stereo pair; envelopes write one value per block (16 floats keep the blocks 64-byte aligned).
constexpr int32_t VoiceBlockFloats(int slot) {
  if (slot < 0) return 0;
  if (slot <= kSlotMultiplier2) return kMaxEngineBlock;  // modulators, adders, multipliers
  if (slot <= FilterSlot(2)) return (slot - kSlotOsc1) % 2 ? 2 * kMaxEngineBlock : kMaxEngineBlock;
  if (slot <= FreqEnvSlot(2) || (slot >= kSlotFilterEnv1 && slot <= ModEnvSlot(3))) return 16;
  return 0;
}

// Modulation sources, numbered as in the oscillators' source lists ("None", "Audio Input",
// "Audio Input Envelope", "Modulator 1", ...); the filters' lists lack "Audio Input" and the
// modulators' "FM Source" lists stop early, both map onto these numbers.
enum VoiceSource : int16_t {
  kSourceNone = 0, kSourceAudioInput, kSourceInputEnvelope, kSourceMod1, kSourceMod2,
  kSourceAdder1, kSourceMultiplier1, kSourceMod3, kSourceMod4, kSourceAdder2,
  kSourceMultiplier2, kSourceOsc1, kSourceFilter1, kSourceCount
};
// A step of the oscillator and "FM Source" lists; a step of the filter and filter-envelope lists.
// Steps past the list are "None".
VoiceSource SourceFromOscStep(int32_t step);
VoiceSource SourceFromFilterStep(int32_t step);

// "Voice Filter Structure" steps.
enum FilterStructure : int16_t { kStructureSplit = 0, kStructureParallel = 1, kStructureSeries = 2 };

// What the routing of a note reads, cached by the voice at note-on.
struct VoiceSources {
  int16_t structure = kStructureSplit;
  VoiceSource oscVolume[3] = {};    // "Vol Env: Mod Src" -> oscillator port 2
  VoiceSource oscFreq[3] = {};      // "Freq Env: Mod Src" -> port 3 (FM) or 4 (PM)
  int16_t oscFreqType[3] = {};      // "Freq Env: Mod Type": 0 phase, else frequency
  VoiceSource modFm[4] = {};        // "FM Source" -> modulator port 1
  VoiceSource filterEnv[3] = {};    // "Envelope: Mod Src" -> filter envelope port 0
  VoiceSource filterCutoff[3] = {}; // -> filter port 2
  VoiceSource filterResonance[3] = {};  // port 3
  VoiceSource filterGain[3] = {};   // port 4
  VoiceSource filterPan[3] = {};    // port 5
  bool global[4] = {};              // the modulator runs once for the engine ("Monophonic")
};

// The audio paths of a filter structure, by slot.
struct VoiceAudioPlan {
  int8_t feed[3];          // slot feeding filter j's audio port; -1 none
  int8_t intoSource[2];    // intoSource[k] adds its output into intoTarget[k]'s block
  int8_t intoTarget[2];
  int8_t intoCount;
  int8_t mix[3];           // outputs into the voice mix in order; mix[0] is the output module
  int8_t mixCount;
  int8_t channelMode[3];   // of each filter: 2 (stereo) when it outputs into the mix, else 1
};
// l1mod: layer 2 reads "Osc 1" or "Filter 1"; l1osc: it reads "Osc 1". structure is clamped.
VoiceAudioPlan PlanAudioPaths(int32_t structure, bool l1mod, bool l1osc, const bool filterActive[3]);
bool ReadsLayer1(const VoiceSources& s, bool oscOnly);

class CVoiceRouting {
 public:
  static constexpr int kRenderCapacity = 40;

  CVoiceRouting();
  ~CVoiceRouting();
  CVoiceRouting(const CVoiceRouting&) = delete;
  CVoiceRouting& operator=(const CVoiceRouting&) = delete;

  // Set-up: the module of each slot (not owned; null = empty) and the engine. SetupModuleTable
  // gives every module its block and makes the fixed connections (oscillator ports 0 and 1 from
  // its amplitude and frequency envelopes, filter port 0 from its envelope).
  void SetModule(int slot, CMIDISynth* module) { table_[slot] = module; }
  CMIDISynth* GetModule(int slot) const { return table_[slot]; }
  void SetEngine(CEngineContext* engine) { engine_ = engine; }
  void SetupModuleTable();
  float* Block(int slot) const { return pool_ + BlockOffset(slot); }

  // Plans the audio paths from the sources and the filters' inactive flags and sets the
  // filters' channel modes; the voice calls it before the modules take the note.
  const VoiceAudioPlan& PlanChannelModes(const VoiceSources& s);
  // Connects everything for the note (first undoing what an earlier note left) and builds the
  // render list; kernels are selected last.
  void Build(const VoiceSources& s);
  // Undoes the connections of Build; the fixed connections stay.
  void Disconnect();
  // One block: the render list, with the outputs into the voice mix. add: the mix already holds
  // earlier voices of this block.
  void Render(bool add);
  // True when every layer whose oscillator is active has an idle amplitude envelope.
  bool LayersEnded() const;

  // ---- the lane path: Render in two halves around the lane loops of the voice filters ----
  // True when every output that renders straight into the mix this block is a filter whose
  // kernel runs in lanes (and whose inputs are all rendered before it).
  bool CanRenderInLanes() const;
  // The render list, with the frames of those filters only prepared (CSweepingFilter2::PrepareLane;
  // appended to lanes) where they would have rendered. RunVoiceFilterLanes runs them next.
  void RenderBeforeLanes(CSweepingFilter2** lanes, int32_t& count);
  // Then the outputs into the mix, in the order and form Render gives them.
  void MixAfterLanes(bool add);

  // ---- what the last Build made (tests and the engine's inspection) ----
  int32_t GetRenderCount() const { return renderCount_; }
  CMIDISynth* GetRenderModule(int i) const { return render_[i]; }
  const VoiceAudioPlan& GetPlan() const { return plan_; }
  // The output module (the first output into the mix in the plan), null when none.
  CMIDISynth* GetOutputModule() const { return plan_.mixCount > 0 ? table_[plan_.mix[0]] : nullptr; }
  // Outputs into the mix that render, in render order, and whether each goes through its block.
  int32_t GetMixOutputCount() const { return mixCount_; }
  CMIDISynth* GetMixOutput(int k) const { return mixOut_[k].module; }
  bool MixesThroughBlock(int k) const { return mixOut_[k].throughBlock; }

 private:
  static int32_t BlockOffset(int slot);
  CMIDISynth* SourceModule(VoiceSource s) const;
  bool IsVoiceModule(VoiceSource s) const;
  void Connect(CMIDISynth* consumer, int port, VoiceSource s);
  void ApplyAudioPlan();
  void BuildRenderList();
  void OrderRenderList();
  void KeepOutputsInBlocks();
  void CollectMixOutputs();
  bool Direct(int k, int16_t mixChannels) const;

  struct MixOutput {
    CMIDISynth* module;
    int16_t slot;
    bool throughBlock;  // something else reads or adds into its block
    // The module as a filter whose inputs are all written before it renders: the lane path may
    // run its sample loop after the voice's render list. Null otherwise.
    CSweepingFilter2* laneFilter;
    int32_t renderAt;  // its index in the render list
    bool inLanes;   // this block: prepared for the lanes (or idle) instead of rendered
    bool laneIdle;  // ... and idle, so it writes nothing
  };
  void FindLaneFilters();
  void GatherKernels(RenderKernel* kernels) const;

  CMIDISynth* render_[kRenderCapacity] = {};
  int32_t renderCount_ = 0;
  MixOutput mixOut_[3] = {};
  int32_t mixCount_ = 0;
  bool through_[3] = {};  // by plan mix index
  CEngineContext* engine_ = nullptr;
  float* pool_ = nullptr;
  CMIDISynth* table_[kVoiceSlotCount] = {};
  // Modules whose output Build moved (into the mix or another block): their consumer list holds
  // one empty entry that Disconnect takes away again.
  CMIDISynth* moved_[6] = {};
  int32_t movedCount_ = 0;
  VoiceSources sources_{};
  VoiceAudioPlan plan_{};
  void* poolRaw_ = nullptr;
};

}  // namespace qv
