// The synthesis engine of one plug-in instance.
//
// A shell constructs the engine, calls BuildParts once the sample rate is known, negotiates the
// internal block size N with SetHostBlockSize, calls Reset before audio starts and then
// ProcessHostBlock once per host block. ProcessHostBlock runs the control routine once (staged
// preset, latch and all-notes-off, engine-level parameters, the event list) and renders the host
// block as internal blocks of N samples. Within an internal block the control scanner hands out
// controllers and other messages first (ProcessControlEvents), then the note scanner hands out
// notes (ProcessNoteEvents), which play on the voice ring. Controllers glide to their values over
// about 50 ms and drive parameters through the MIDI links of the PatchImage every internal block.
//
// Threads: BuildParts, SetSampleRate, SetHostBlockSize and Reset run on the set-up thread while
// this engine does not render (any order is safe, also before BuildParts); ProcessHostBlock and
// everything it calls run on the audio thread, allocate nothing and take no lock.
// RequestAllNotesOff and the links-dialog flag may be written from any thread. The GUI side
// reads the muted flag, the last host block size and, through TakeChanges, everything the audio
// thread changed (parameter words, program, links, staged presets): no callback ever runs on the
// audio thread.
//
// Every part renders with this engine's own N (CEngineContext::GetBlockSize). The process-wide
// EngineBlockSize only tells an engine that another instance negotiated a different N: it
// follows when that N divides its host block, and otherwise mutes until its next negotiation.
//
// The voices are CComplexMidiSynth module graphs (synth/ComplexMidiSynth.h), made and rendered
// through a CVoiceFactory that tests may replace with voices of their own. Beside the voices the
// engine runs the four global modulators (a "Mod" section whose "Poly Mode" is "Monophonic" runs
// once for the engine, before the voices that read it) and the two controller LFOs, which move
// their controllers once per internal block.
//
// Mix and effect chain (EngineMix.cpp): after the voices of an internal block, the mixer adds the
// host's audio input (or puts the vocoders' output in place of the voices) with the master gain
// and the denormal noise; then the chain writes the outputs: the eight EQ bands in the routing of
// "EQ: Filter Structure", the echo, the chorus lines carrying the tremolo, the reverb. While no
// voice and no input is active the chain rings out for its computed tail, then writes zeros. The
// units are built and bound with the engine and reset by Reset, cheaply enough for a MIDI Start
// on the audio thread: no ring is cleared there, stale samples are zeroed just before a read.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/ChangeRecord.h"
#include "core/ChorusDelay.h"
#include "core/EngineContext.h"
#include "fx/EqRouting.h"
#include "params/DialogEngine.h"
#include "core/MIDISynth.h"
#include "params/EngineRandom.h"
#include "params/ParamTypes.h"
#include "params/ParameterStore.h"
#include "params/ProcessValues.h"

namespace qv {

class CCtrlLfo;
class CWaveTableOscillator;
class CArpeggiator;
class CEchoUnit;
class CEffectLfo;
class CReverb;
class CVocoder;

constexpr int kMaxBlocksPerHostBlock = 256;  // vibrato values per host block
constexpr int kEngineEventCapacity = 512;    // host events kept per host block
// Room beside the host's events for the note-offs that an all-notes-off puts before them and
// controller 123 inserts (one per ring node at most).
constexpr int kEventListCapacity = kEngineEventCapacity + 128;
constexpr int kMaxRingNodes = 64;
constexpr int kUnisonSubVoices = 7;
// One entry per controller, so that no controller can be refused a glide.
constexpr int kMaxActiveControllers = 128;

// Block-size negotiation as a pure function: the internal block size for a host block of
// hostBlock samples, or 0 when none fits. engineRate is the engine's own sample rate.
int32_t NegotiateEngineBlockSize(int32_t hostBlock, int32_t engineRate, int32_t hostKind,
                                 int32_t hostMajor, int32_t internalBufferSize);

// The engines' reference on DenormalNoiseTable: the first builds it, the last frees it.
void AcquireDenormalNoiseTable();
void ReleaseDenormalNoiseTable();

// Makes and renders the voices of an engine. The engine calls CreateVoice in BuildParts only;
// RenderVoice and RenderVoiceAdd run on the audio thread. The base class makes and renders the
// real voice (CComplexMidiSynth); tests derive voices of their own.
class CVoiceFactory {
 public:
  virtual ~CVoiceFactory();
  virtual CMIDISynth* CreateVoice(int32_t sampleRate, CSharedEngineState* shared,
                                  int16_t unisonIndex, CMIDISynth* parent);
  // The first voice of a block writes the voice mix (zeros when it is idle), every later one adds.
  virtual void RenderVoice(CMIDISynth* voice);
  virtual void RenderVoiceAdd(CMIDISynth* voice);
};

struct VoiceRingNode {
  VoiceRingNode* prev;
  VoiceRingNode* next;
  CMIDISynth* voice;
  CMIDISynth* unison[kUnisonSubVoices];
  int16_t index;
  int16_t note;  // -1 when free
  int16_t velocity;
};

class CSynthEngine : public CEngineContext, public CDialogEngine {
 public:
  CSynthEngine();
  ~CSynthEngine();
  CSynthEngine(const CSynthEngine&) = delete;
  CSynthEngine& operator=(const CSynthEngine&) = delete;

  // ---- set-up thread ----
  // Used by BuildParts; a factory set later has no effect. The engine does not own it.
  void SetVoiceFactory(CVoiceFactory* factory) { voiceFactory_ = factory; }
  void BuildParts(int32_t sampleRate, CSharedEngineState* sharedState, int32_t instanceTag);
  // A later change of the host's rate (BuildParts keeps the first one): every rate-dependent part
  // is rebuilt for the new rate and N is picked again. Call while suspended, after
  // CSharedEngineState::SetSampleRate; before BuildParts it only notes the rate.
  void SetSampleRate(int32_t sampleRate);
  // The rate slot whose tables this engine reads, -1 for none (then those published last).
  int GetRateSlot() const { return rateSlot_; }
  bool SetHostBlockSize(int32_t hostBlockSize, int32_t flag);
  void Reset();
  void BindUnitParams();
  void InitControllers();
  void StopAllVoices();
  void UpdateEchoInputMode();
  CComplexMidiSynthPreset* GetPreset() override { return preset_; }

  // Parameter clipboard forwards (UI thread).
  void CopyPreset();
  void CopyTab(int tab);
  void CopySection(int tab, int section);
  void PastePreset();
  void PasteTab(int tab);
  void PasteSection(int tab, int section);
  void ResetPreset();
  void ResetTab(int tab);
  void ResetSection(int tab, int section);
  void RandomizePreset();
  void RandomizeTab(int tab);
  void RandomizeSection(int tab, int section);

  // ---- audio thread ----
  // events: count time-ordered records (the engine does not write them); input: the mono
  // input or SilentInputBlock; left/right receive every sample of the host block.
  bool ProcessHostBlock(const MidiEventRecord* events, int32_t count, const float* input,
                        float* left, float* right);
  void ControlRoutine(const MidiEventRecord* events, int32_t count);
  void RenderBlock(const float* input, float* left, float* right);
  void ApplyParameters();

  void ProcessControlEvents(MidiEventRecord* events, int32_t& count, int32_t blockStart,
                            int32_t& position);
  void ProcessNoteEvents(MidiEventRecord* events, int32_t count, int32_t blockStart,
                         int32_t& position);
  void SetControllerTarget(int controller, int32_t value);
  // Sets the controller of controller LFO i to the LFO's output for this block.
  void ApplyCtrlLfo(int lfoIndex, float lfoValue);
  void AdvanceControllers();
  void SetPitchBend(int32_t value);
  void LoadBankProgram(int program);
  // Any thread.
  void RequestAllNotesOff() { allNotesOffRequest_.store(true, std::memory_order_relaxed); }
  // Any thread: Reset runs on the audio thread, first thing of the next host block (a host
  // may prime an instance while it renders). Before that block nothing changes.
  void RequestReset() { resetRequest_.store(true, std::memory_order_release); }
  // Appends a note-off for every held voice (count grows by at most the active node count); in
  // monophonic mode the held keys that do not sound are let go at once and only the sounding one
  // gets a note-off, so the voice is released once and never restarted. The control routine
  // emits into its empty list, so these note-offs stand before the host's events of the block.
  // The list has room for kEventListCapacity records (so has the one the scanners take:
  // controller 123 inserts note-offs into it).
  void EmitAllNotesOff(MidiEventRecord* events, int32_t& count);

  void BuildVoiceRing(int size);
  void AllocateVoice(const NoteEvent& e);
  bool ReleaseRingNode(int note);
  int FindNodeByNote(int note) const;
  int FindReleasableNode(int note) const;
  void FindLowestHeldNote();

  // ---- read by modules, shells and GUIs ----
  // The modulation sources "Audio Input" and "Audio Input Envelope" (after BuildParts).
  int32_t GetBlocksPerHostBlock() const { return blocksPerHostBlock_; }
  int32_t GetLastHostBlockSize() const { return lastHostBlockSize_; }
  bool IsMuted() const { return muted_; }
  CSharedEngineState* GetSharedState() const { return sharedState_; }
  // Ignored unless bpm is finite and positive.
  void SetTempo(double bpm);
  // The host's bypass (the RTAS "Master Bypass"; any thread). While it is set the control
  // routine takes no note start: the engine plays no new note, and note-offs still pass, so
  // that a key let go during the bypass does not hang. BuildParts clears it.
  void SetHostBypass(bool on) { hostBypass_.store(on, std::memory_order_relaxed); }
  bool GetHostBypass() const { return hostBypass_.load(std::memory_order_relaxed); }
  // For a shell that negotiates the block size on its audio thread, where no file may be
  // touched (set-up thread): while set, SetHostBlockSize counts its refusals instead of logging
  // them, and WriteDeferredLog (UI thread) writes one log line per refusal counted.
  void SetDeferLogLines(bool defer) { deferLogLines_.store(defer, std::memory_order_relaxed); }
  void WriteDeferredLog();
  int16_t GetLastProgram() const { return lastProgram_; }
  bool GetLatchState() const { return latchState_; }
  bool IsAudioInputEnabled() const { return audioInputEnabled_; }

  // Controllers (the links dialog and the tests read them).
  float GetControllerValue(int c) const { return controllerValue_[c & 127]; }
  int16_t GetLastController() const override { return lastController_.load(std::memory_order_relaxed); }
  void SetLinksDialogOpen(bool open) override { linksDialogOpen_.store(open, std::memory_order_relaxed); }
  bool IsLinksDialogOpen() const { return linksDialogOpen_.load(std::memory_order_relaxed); }
  int32_t GetActiveControllerCount() const { return activeControllerCount_; }
  int16_t GetCtrlLfoController(int i) const { return ctrlLfoController_[i & 1]; }

  // GUI side (one thread): everything the audio thread changed since the last call (see
  // core/ChangeRecord.h); true when anything did. Never blocks.
  bool TakeChanges(EngineChanges& out) { return changes_.Take(out); }

  // The standalone's render routine, on its device thread after each host block: once a block
  // applied the MIDI links of moved controllers, whether controllers moved since the last take
  // (both flags are then cleared); false, changing nothing, before that. Kept apart from the
  // change record, which the GUI side takes.
  bool TakeControllerChangeFlag();
  // Voices sounding at the end of the latest host block (any thread reads it).
  int16_t GetActiveVoiceCount() const { return activeVoiceCount_.load(std::memory_order_relaxed); }

  // Ring state.
  int GetRingSize() const { return ringSize_; }
  int GetActiveNodeCount() const { return activeNodes_; }
  const VoiceRingNode* GetRingNode(int i) const { return &nodes_[i]; }
  const VoiceRingNode* GetRingHead() const { return head_; }
  const VoiceRingNode* GetCurrentNode() const { return current_; }
  const VoiceRingNode* GetLowestNoteNode() const { return lowestNode_; }
  CMIDISynth* GetMonoVoice() const { return monoVoice_; }
  CMIDISynth* GetMonoUnisonVoice(int i) const { return monoUnison_[i]; }

  // The controller LFOs (after BuildParts).
  CCtrlLfo* GetCtrlLfo(int i) const { return ctrlLfo_[i & 1].get(); }

  bool presetLoaded = false;  // set by the shells; not read by the engine

 private:
  ParameterValue Word(int index) const;
  // f(voice) for the mono group and every ring group, voices before their unison sub-voices.
  template <class F>
  void ForEachVoice(F f);
  // The step of a word, kept within 0..maxStep.
  int Step(int index, int maxStep) const;
  void AdoptBlockSize(int32_t n);
  void HoldRateSlot(int32_t sampleRate, const CSharedEngineState* sharedState);
  // Follows another instance's N when it divides the host block; otherwise mutes.
  void FollowProcessBlockSize();
  void PrepareEventList(const MidiEventRecord* events, int32_t count);
  void ConsumeEventsWhileMuted();
  static int32_t NoteStagedWord(void* engine, int32_t index);
  static void WriteZeros(float* left, float* right, int32_t samples);
  void ApplyMouseControllers();
  // A controller LFO with controller number 0 drives none.
  bool OwnedByCtrlLfo(int c) const {
    return c != 0 && (c == ctrlLfoController_[0] || c == ctrlLfoController_[1]);
  }
  // The notes an all-notes-off releases (see EmitAllNotesOff); in monophonic mode the keys that do
  // not sound are let go here.
  void CollectNotesToRelease(int16_t* notes, int32_t& count);

  // Appends the host's events to the list (which may already hold emitted note-offs).
  void CopyHostEvents(const MidiEventRecord* events, int32_t count);
  void ScanControlEvents(MidiEventRecord* events, int32_t& count, uint32_t start, uint32_t end,
                         int32_t& position);
  void ScanNoteEvents(const MidiEventRecord* events, int32_t count, uint32_t start, uint32_t end,
                      int32_t& position);
  void RunEventList();
  void HandleNoteOff(const NoteEvent& e);
  void HandleNoteOn(const NoteEvent& e);
  void AllNotesOffAt(MidiEventRecord* events, int32_t& count, int32_t blockStart,
                     int32_t& position);
  void ActivateController(int c);
  // Takes controller c out of the active list (its value stays), keeping the others in order.
  void DeactivateController(int c);
  // The voice and, while unison is on, its first unison-count sub-voices.
  void SendToGroup(CMIDISynth* voice, CMIDISynth* const* unison, const NoteEvent& e);
  void StopGroup(CMIDISynth* voice, CMIDISynth* const* unison, bool hard, int subVoices);
  int GroupSubVoices() const { return unisonFlag_ ? unisonCount_ : 0; }
  void MoveToHead(VoiceRingNode* node);
  void Unlink(VoiceRingNode* node);
  void InsertAfter(VoiceRingNode* node, VoiceRingNode* where);
  void RenderVoices();
  void FreeFinishedVoices();
  void RingModeChanged();
  void NoteLinksApplied();
  void NoteControllersMoved();
  void CountActiveVoices();

  // The global modulators and the controller LFOs (EngineModulators.cpp), each called from one
  // place of the engine's set-up, control step or render step.
  void BuildModulators(int32_t sampleRate, CSharedEngineState* sharedState);
  void BindModulatorParams();
  void ResetModulators();
  void ApplyModulatorParameters();
  void SetModulatorBlockSize();
  void SetModulatorSampleRate(int32_t sampleRate);
  void RenderCtrlLfos();
  void RenderGlobalModulators();

  // ---- mix and effect chain (EngineMix.cpp) ----
  void BuildEffectParts();          // BuildParts: units, LFOs, arpeggiator, chorus rings
  void DeleteEffectParts();         // destructor
  void BindEffectParams();          // BindUnitParams
  void ResetEffects();              // Reset
  void AdoptEffectBlockSize();      // AdoptBlockSize, with N and the host block already stored
  void SetEffectSampleRate();       // SetSampleRate, with the new rate already stored
  void ApplyEffectParameters();     // ApplyParameters: vocoder and chorus switches, EQ, echo, LFOs
  void RenderVibratoValues();       // control routine: one vibrato value per internal block
  void RunArpeggiator();            // control routine: the host list into the block list
  void ReadAudioInput();
  void FollowInputLevel();
  void MixVoicesMono(bool voicesActive);
  void MixVoicesStereo(bool voicesActive);
  void MixVoices(bool voicesActive, int channels);
  void BuildEqRouting();
  void RenderEffects(float* left, float* right, bool add);
  void RenderEffectTails(float* left, float* right, bool add);
  void ComputeTailBlocks();
  void ResetChorus();
  // Chorus stage shared by the live chain and the tails.
  void UpdateChorusDelays();
  void ReadChorusParameters();
  void RenderEffectLfos();
  void RenderChorus(const float* const source[2]);
  DelayLineRamp ChorusRamp(int channel) const;
  void ClearStaleChorus(int channel);
  void EndChorusBlock();

  CComplexMidiSynthPreset* preset_ = nullptr;
  ParameterValue* const* words_ = nullptr;  // the store's pointer table
  CVoiceFactory* voiceFactory_ = nullptr;
  CVoiceFactory defaultFactory_;
  CSharedEngineState* sharedState_ = nullptr;

  // Voices.
  CMIDISynth* monoVoice_ = nullptr;
  CMIDISynth* monoUnison_[kUnisonSubVoices] = {};
  VoiceRingNode nodes_[kMaxRingNodes] = {};
  VoiceRingNode* head_ = nullptr;
  VoiceRingNode* current_ = nullptr;
  VoiceRingNode* lowestNode_ = nullptr;
  int16_t ringSize_ = 0;
  int16_t activeNodes_ = 0;

  // The voices render into it: a mono block at 0, or left at 0 and right at N.
  alignas(64) float voiceMixBuffer_[4096];
  // Mono input block and input envelope block: the outputs of the two audio-input source modules.
  alignas(64) float monoInput_[256];
  alignas(64) float inputEnvelopeBlock_[256];

  // Block size.
  int32_t blocksPerHostBlock_ = 0;
  // Read by the GUIs to warn about an incompatible host.
  std::atomic<int32_t> lastHostBlockSize_{-1};  // none before the first negotiation
  std::atomic<bool> muted_{false};
  // Muted because another instance's N does not divide this host block: the next
  // SetHostBlockSize negotiates again even with an unchanged size.
  bool mutedByProcessBlock_ = false;
  int32_t controllerRampBlocks_ = 1;
  float invControllerRamp_ = 1.0f;
  bool built_ = false;
  int rateSlot_ = -1;  // the rate slot held (params/RateSlots.h); -1: the tables published last
  bool controlRoutineInstalled_ = false;
  int32_t hostBlockFlag_ = 0;
  int32_t instanceTag_ = 0;

  // Event lists: the host's events of this host block (plus appended note-offs) and the list
  // the scanners read.
  MidiEventRecord hostEvents_[kEventListCapacity];
  int32_t hostEventCount_ = 0;
  MidiEventRecord blockEvents_[kEventListCapacity];
  int32_t blockEventCount_ = 0;
  int32_t controlPosition_ = 0;
  int32_t controlBlockStart_ = 0;
  int32_t notePosition_ = 0;
  int32_t noteBlockStart_ = 0;

  // Engine-level settings derived once per host block.
  bool audioInputEnabled_ = true;
  bool vocoderBypassed_ = true;
  bool chorusBypassed_ = true;
  bool arpeggiatorBypassed_ = true;
  int16_t ctrlLfoController_[2] = {0, 0};
  ParameterValue ctrlLfoBypass_[2] = {0, 0};

  std::atomic<bool> allNotesOffRequest_{false};
  std::atomic<bool> resetRequest_{false};
  std::atomic<bool> hostBypass_{false};
  std::atomic<bool> deferLogLines_{false};
  std::atomic<int32_t> refusalsToLog_{0};
  bool latchState_ = false;
  int32_t noiseIndex_ = 0;

  // Vibrato values of this host block, written by the vibrato LFO.
  float vibratoValues_[kMaxBlocksPerHostBlock] = {};
  int32_t vibratoBlockIndex_ = 0;

  // Controllers.
  float controllerValue_[kMidiControllerCount];
  float controllerStep_[kMidiControllerCount];
  int16_t controllerBlocksLeft_[kMidiControllerCount];
  int16_t activeControllers_[kMaxActiveControllers];
  int32_t activeControllerCount_ = 0;
  int32_t controllerIndex_[kMidiControllerCount];
  std::atomic<int16_t> lastController_{0};
  std::atomic<bool> linksDialogOpen_{false};
  // The store's link tables as this host block reads them (taken at its start).
  const ControllerLinkTable* renderLinks_ = nullptr;
  int16_t lastProgram_ = -1;

  CChangeRecord changes_;
  // Links-applied and controllers-moved flags of TakeControllerChangeFlag.
  std::atomic<bool> linksAppliedFlag_{false};
  std::atomic<bool> controllersMovedFlag_{false};
  std::atomic<int16_t> activeVoiceCount_{0};

  // Global modulators, each with its own output block, and the controller LFOs.
  std::unique_ptr<CWaveTableOscillator> globalMod_[kGlobalModulatorCount];
  alignas(64) float globalModBlocks_[kGlobalModulatorCount][2 * kMaxEngineBlock] = {};
  std::unique_ptr<CCtrlLfo> ctrlLfo_[2];

  // ---- mix and effect chain (EngineMix.cpp) ----
 public:
  // The units (null before BuildParts). Audio thread, or while nothing renders.
  CEchoUnit* GetEcho() const { return echo_; }
  CReverb* GetReverb() const { return reverb_; }
  CVocoder* GetVocoder(int channel) const { return vocoders_[channel & 1]; }
  CArpeggiator* GetArpeggiator() const { return arpeggiator_; }
  CEffectLfo* GetVibratoLfo() const { return vibratoLfo_; }
  CEffectLfo* GetTremoloLfo() const { return tremoloLfo_; }
  CEffectLfo* GetChorusLfo() const { return chorusLfo_; }
  CEqFilter* GetEqUnit(int channel, int band) const { return eqUnits_[channel & 1][band & 7]; }
  // Tail of the chain in internal blocks, the blocks it still rings, and its state (0 off, 1 the
  // chain ran on live input in the last block, 2 ringing out).
  int32_t GetTailBlocks() const { return tailBlocks_; }
  int32_t GetTailCounter() const { return tailCounter_; }
  int32_t GetTailState() const { return tailState_; }
  // Chorus line of a channel: write position and delay in samples.
  int32_t GetChorusWritePosition(int channel) const { return chorus_[channel & 1].line.writePos; }
  int32_t GetChorusDelay(int channel) const { return chorus_[channel & 1].delay; }

 private:
  struct ChorusLine {
    ChorusLineState line{nullptr, 0, 0, 0};  // ring (kChorusRingSize + guard) and positions
    void* raw = nullptr;
    int32_t delay = 0;      // samples, for the current delay word
    int32_t prevInc = 0;    // the previous block's 16.16 read increment
    float prevGain = 0.0f;  // the previous block's tremolo gain
  };

  CEffectLfo* chorusLfo_ = nullptr;
  CEffectLfo* vibratoLfo_ = nullptr;
  CEffectLfo* tremoloLfo_ = nullptr;
  CEchoUnit* echo_ = nullptr;
  CReverb* reverb_ = nullptr;  // a CReverbSIMD
  CVocoder* vocoders_[2] = {nullptr, nullptr};
  CArpeggiator* arpeggiator_ = nullptr;
  CEqFilter* eqUnits_[2][kEqBandCount] = {};
  EqRouting eqRouting_{};

  const float* currentInput_ = nullptr;  // this internal block's host input (or SilentInputBlock)
  float prevInputGain_ = 0.0f;
  float prevMasterGain_ = 0.0f;
  // Input follower.
  double inputLevel_ = 0.0;
  float lastPeak_ = 0.0f;
  float envelopeRampStart_ = 0.0f;

  const ParameterValue* chorusWords_ = nullptr;  // the "Chorus" block (bound with the units)
  ChorusLine chorus_[2];
  // Positions below this were written since the last Reset (kChorusRingSize: the whole ring).
  int32_t chorusFresh_ = 0;
  int16_t chorusFeedbackStep_ = 64;
  float chorusFeedback_ = 0.0f;
  float chorusWet_ = 0.0f;
  int32_t chorusInc_[2] = {0, 0};     // this block's read increments
  float tremoloGain_[2] = {0.0f, 0.0f};

  int32_t tailBlocks_ = 0;
  int32_t tailCounter_ = 0;
  int32_t tailState_ = 0;

  // EQ work and sum blocks, the vocoders' output (stereo blocks) and the echo's output halves.
  alignas(64) float eqWork_[2 * kMaxEngineBlock];
  alignas(64) float eqSum_[2 * kMaxEngineBlock];
  alignas(64) float vocoderOut_[2 * kMaxEngineBlock];
  alignas(64) float echoOut_[2][kMaxEngineBlock];
};

}  // namespace qv
