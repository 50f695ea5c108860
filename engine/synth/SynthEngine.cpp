// Engine construction, block-size negotiation, reset and the per-host-block control routine.
#include "synth/SynthEngine.h"

#include <cmath>
#include <cstring>

#include "core/EngineParams.h"
#include "osc/CtrlLfo.h"
#include "osc/WaveTableOscillator.h"
#include "params/LogFile.h"
#include "params/LookupTables.h"
#include "params/MouseHook.h"
#include "params/ProcessValues.h"
#include "params/RateSlots.h"
#include "synth/ComplexMidiSynth.h"

namespace qv {

namespace {
const char kBlockSizeRefusedLine[] = "ERROR: Buffer size is not compatible with the Quillarvent engine.";
}  // namespace

// ---- voice factory ----

CVoiceFactory::~CVoiceFactory() = default;

CMIDISynth* CVoiceFactory::CreateVoice(int32_t sampleRate, CSharedEngineState* shared, int16_t unisonIndex,
                                       CMIDISynth* parent) {
  // The parent came from this factory too.
  return new CComplexMidiSynth(sampleRate, 8, kModuleTypeVoice, shared, unisonIndex,
                               static_cast<CComplexMidiSynth*>(parent));
}

void CVoiceFactory::RenderVoice(CMIDISynth* voice) { static_cast<CComplexMidiSynth*>(voice)->RenderVoice(); }

void CVoiceFactory::RenderVoiceAdd(CMIDISynth* voice) { static_cast<CComplexMidiSynth*>(voice)->RenderVoiceAdd(); }

// ---- construction ----

CSynthEngine::CSynthEngine() {
  std::memset(&image_, 0, sizeof image_);
  preset_ = new CComplexMidiSynthPreset(0, &image_, -1);
  words_ = preset_->GetParameterPointerTable();
  AcquireDenormalNoiseTable();
  for (int c = 0; c < kMidiControllerCount; ++c) {
    controllerValue_[c] = 0.0f;
    controllerStep_[c] = 0.0f;
    controllerBlocksLeft_[c] = 0;
    controllerIndex_[c] = -1;
  }
  for (int16_t& a : activeControllers_) a = -1;
  // Nodes are free from the start, so a Reset before BuildParts finds no voice to stop.
  for (int i = 0; i < kMaxRingNodes; ++i) {
    nodes_[i].index = int16_t(i);
    nodes_[i].note = -1;
  }
  std::memset(voiceMixBuffer_, 0, sizeof voiceMixBuffer_);
  std::memset(monoInput_, 0, sizeof monoInput_);
  std::memset(inputEnvelopeBlock_, 0, sizeof inputEnvelopeBlock_);
  voiceMix_ = voiceMixBuffer_;
  inputEnvelope_ = inputEnvelopeBlock_;
  noiseTable_ = DenormalNoiseTable;
}

CSynthEngine::~CSynthEngine() {
  delete audioInputSource_;
  delete inputEnvelopeSource_;
  delete monoVoice_;
  for (CMIDISynth* v : monoUnison_) delete v;
  for (VoiceRingNode& n : nodes_) {
    delete n.voice;
    for (CMIDISynth* v : n.unison) delete v;
  }
  DeleteEffectParts();
  delete preset_;
  ReleaseDenormalNoiseTable();
  ReleaseRateSlot(rateSlot_);
}

ParameterValue CSynthEngine::Word(int index) const {
  const ParameterValue* p = words_[index];
  return p ? LoadParameterWord(p) : ParameterValue(0);
}

int CSynthEngine::Step(int index, int maxStep) const {
  int s = Word(index) >> 7;
  return s < 0 ? 0 : (s > maxStep ? maxStep : s);
}

template <class F>
void CSynthEngine::ForEachVoice(F f) {
  if (monoVoice_) {
    f(monoVoice_);
    for (CMIDISynth* v : monoUnison_) f(v);
  }
  for (VoiceRingNode& node : nodes_) {
    if (!node.voice) continue;
    f(node.voice);
    for (CMIDISynth* v : node.unison) f(v);
  }
}

void CSynthEngine::BuildParts(int32_t sampleRate, CSharedEngineState* sharedState,
                              int32_t instanceTag) {
  if (built_) return;
  built_ = true;
  HoldRateSlot(sampleRate, sharedState);
  const ScopedRateSlot slot(rateSlot_);
  presetLoaded = false;
  lastProgram_ = -1;
  CVoiceFactory* f = voiceFactory_ ? voiceFactory_ : &defaultFactory_;
  auto makeGroup = [&](CMIDISynth*& voice, CMIDISynth** unison) {
    voice = f->CreateVoice(sampleRate, sharedState, 0, nullptr);
    voice->SetSampleRate(sampleRate);
    voice->SetEngine(this);
    for (int i = 0; i < kUnisonSubVoices; ++i) {
      unison[i] = f->CreateVoice(sampleRate, sharedState, int16_t(i + 1), voice);
      unison[i]->SetSampleRate(sampleRate);
      unison[i]->SetEngine(this);
    }
  };
  makeGroup(monoVoice_, monoUnison_);
  for (int i = 0; i < kMaxRingNodes; ++i) makeGroup(nodes_[i].voice, nodes_[i].unison);
  vibratoBlockIndex_ = 0;
  blockSize_ = int16_t(EngineBlockSize.load(std::memory_order_relaxed));
  BuildModulators(sampleRate, sharedState);
  // The sources "Audio Input" and "Audio Input Envelope" that voices connect to.
  audioInputSource_ = new CMIDISynth(sampleRate, 2, kModuleTypeAudioInput, sharedState);
  audioInputSource_->SetOutputBuffer(monoInput_);
  inputEnvelopeSource_ = new CMIDISynth(sampleRate, 2, kModuleTypeAudioInput, sharedState);
  inputEnvelopeSource_->SetOutputBuffer(inputEnvelopeBlock_);
  sampleRate_ = sampleRate;
  sharedState_ = sharedState;
  instanceTag_ = instanceTag;
  hostBypass_.store(false, std::memory_order_relaxed);
  activeControllerCount_ = 0;
  BuildEffectParts();
  SetHostBlockSize(512, 0);
  InitControllers();
  BindUnitParams();
  // The ring exists from here on, so that a note can never meet unlinked nodes.
  BuildVoiceRing(8 * (Step(kParamNumberOfVoices, 7) + 1));
  controlRoutineInstalled_ = true;
}

void CSynthEngine::SetSampleRate(int32_t sampleRate) {
  if (sampleRate <= 0 || sampleRate == sampleRate_) return;
  sampleRate_ = sampleRate;
  if (!built_) return;  // BuildParts takes the rate it is given
  HoldRateSlot(sampleRate, sharedState_);
  const ScopedRateSlot slot(rateSlot_);
  // Every part that depends on the rate hears it: the voices (a voice rebuilds its modules in
  // SetSampleRate), the engine-level sources and units; the tempo in samples follows.
  ForEachVoice([sampleRate](CMIDISynth* v) { v->SetSampleRate(sampleRate); });
  audioInputSource_->SetSampleRate(sampleRate);
  inputEnvelopeSource_->SetSampleRate(sampleRate);
  SetModulatorSampleRate(sampleRate);
  SetEffectSampleRate();
  SetTempo(double(beatsPerSecond_) * 60.0);
  // N depends on the rate: pick it again for the same host block, and tell every part.
  const int32_t host = lastHostBlockSize_.load(std::memory_order_relaxed);
  lastHostBlockSize_.store(-1, std::memory_order_relaxed);
  if (host >= 0) SetHostBlockSize(host, hostBlockFlag_);
}

// The slot the shared state built this rate's tables into. Without the shared state nothing
// guarantees a slot holds every table of the rate: such an engine reads the tables published
// last. A rate the shared state refused (no free slot) keeps the old rate's tables.
void CSynthEngine::HoldRateSlot(int32_t sampleRate, const CSharedEngineState* sharedState) {
  if (!sharedState) {
    ReleaseRateSlot(rateSlot_);
    rateSlot_ = -1;
    return;
  }
  const int slot = AcquireRateSlot(sampleRate);
  if (slot < 0) return;
  ReleaseRateSlot(rateSlot_);
  rateSlot_ = slot;
}

bool CSynthEngine::SetHostBlockSize(int32_t hostBlockSize, int32_t flag) {
  const ScopedRateSlot slot(rateSlot_);
  hostBlockFlag_ = flag;
  if (hostBlockSize == lastHostBlockSize_ && !mutedByProcessBlock_) return true;
  mutedByProcessBlock_ = false;
  int32_t h = hostBlockSize;
  // Sizes that do not fit a 16-bit count, or that need more internal blocks than the per-host-block
  // arrays hold, are refused like any size without a fitting N.
  int32_t n = h >= 0 && h <= 32767
                  ? NegotiateEngineBlockSize(h, sampleRate_, HostKind, HostMajorVersion, InternalBufferSize)
                  : 0;
  if (n > 0 && h / n > kMaxBlocksPerHostBlock) n = 0;
  lastHostBlockSize_ = h;
  if (n == 0) {
    if (deferLogLines_.load(std::memory_order_relaxed))
      refusalsToLog_.fetch_add(1, std::memory_order_relaxed);
    else
      WriteLogLine(kBlockSizeRefusedLine, kLogError);
    muted_ = true;
    return false;
  }
  AdoptBlockSize(n);
  EngineBlockSize.store(n, std::memory_order_relaxed);
  InvEngineBlockSize.store(GetInvBlockSize(), std::memory_order_relaxed);
  muted_ = false;
  return true;
}

void CSynthEngine::WriteDeferredLog() {
  for (int32_t n = refusalsToLog_.exchange(0, std::memory_order_relaxed); n > 0; --n)
    WriteLogLine(kBlockSizeRefusedLine, kLogError);
}

// This engine's own N: its parts, its ramps and its controller glides follow it.
void CSynthEngine::AdoptBlockSize(int32_t n) {
  blockSize_ = int16_t(n);
  for (float& v : invBlockSize4_) v = 1.0f / float(n);
  blocksPerHostBlock_ = lastHostBlockSize_ / n;
  // Internal blocks in 50 ms, at least one so the glide step stays finite.
  float blocks = float(int32_t(double(sampleRate_) * 0.05)) * (1.0f / float(n));
  int32_t r = int32_t(std::nearbyint(blocks));
  controllerRampBlocks_ = r < 1 ? 1 : r;
  invControllerRamp_ = 1.0f / float(controllerRampBlocks_);
  const int16_t host = int16_t(lastHostBlockSize_);
  ForEachVoice([n, host](CMIDISynth* v) { v->SetBlockSize(int16_t(n), host); });
  SetModulatorBlockSize();
  AdoptEffectBlockSize();
}

void CSynthEngine::FollowProcessBlockSize() {
  const int32_t n = EngineBlockSize.load(std::memory_order_relaxed);
  if (muted_ || n == blockSize_) return;
  const int32_t host = lastHostBlockSize_;
  if (n > 0 && n <= kMaxEngineBlock && n % 4 == 0 && host % n == 0 && host / n <= kMaxBlocksPerHostBlock) {
    AdoptBlockSize(n);
    return;
  }
  // That N does not fit this host's block: stay silent (keeping this engine's own N for its
  // parts) until the host negotiates again.
  mutedByProcessBlock_ = true;
  muted_ = true;
}

void CSynthEngine::Reset() {
  const ScopedRateSlot slot(rateSlot_);
  unisonCount_ = int16_t(Step(kParamUnisonVoices, 6) + 1);
  allNotesOffRequest_.store(false, std::memory_order_relaxed);
  latchState_ = false;
  linksDialogOpen_.store(false, std::memory_order_relaxed);
  arpeggiatorBypassed_ = Word(kParamArpeggiatorBypass) != 0;
  vocoderBypassed_ = Word(kParamVocoderBypass) != 0;
  chorusBypassed_ = Word(kParamChorusBypass) != 0;
  randomSeed_ = EngineRandom();
  noiseIndex_ = 0;
  beatsPerSecond_ = 2.0f;
  samplesPerBeat_ = sampleRate_ / 2;
  for (int32_t& i : controllerIndex_) i = -1;
  activeControllerCount_ = 0;
  ctrlLfoController_[0] = 0;
  for (int16_t& a : activeControllers_) a = -1;
  SetPitchBend(0x4000);
  lastProgram_ = -1;
  activeVoiceCount_.store(0, std::memory_order_relaxed);
  ringSize_ = 0;
  BuildVoiceRing(8 * (Step(kParamNumberOfVoices, 7) + 1));
  ResetModulators();
  StopAllVoices();
  ResetEffects();
}

void CSynthEngine::BindUnitParams() {
  BindModulatorParams();
  BindEffectParams();
  SetPitchBend(0x4000);
}

void CSynthEngine::InitControllers() {
  for (int c = 0; c < kMidiControllerCount; ++c) {
    int def = (c == 7 || c == 74 || c == 77) ? 127 : (c == 10 ? 64 : 0);
    controllerValue_[c] = float(def * 128);
    controllerStep_[c] = 0.0f;
    controllerBlocksLeft_[c] = 0;
  }
  for (int16_t& a : activeControllers_) a = -1;
  activeControllerCount_ = 0;
}

void CSynthEngine::StopAllVoices() {
  activeNodes_ = 0;
  head_ = current_ = lowestNode_ = nullptr;
  StopGroup(monoVoice_, monoUnison_, true, kUnisonSubVoices);
  for (VoiceRingNode& n : nodes_) {
    // Every node is free from here on, so no stale note can be taken for an active one.
    n.note = -1;
    n.velocity = 0;
    StopGroup(n.voice, n.unison, true, kUnisonSubVoices);
  }
}

void CSynthEngine::SetTempo(double bpm) {
  if (!(bpm > 0.0) || !std::isfinite(bpm)) return;
  // The sum is taken in single precision before it is rounded, as the hosts' tempo always was.
  float spb = float(double(sampleRate_) / bpm * 60.0 + 0.5);
  if (spb > 2147483520.0f) spb = 2147483520.0f;  // the largest float below 2^31
  samplesPerBeat_ = int32_t(std::nearbyint(spb));
  beatsPerSecond_ = float(bpm / 60.0);
}

// ---- per host block ----

bool CSynthEngine::ProcessHostBlock(const MidiEventRecord* events, int32_t count,
                                    const float* input, float* left, float* right) {
  // Every table read below, note starts among them, goes to this engine's own rate.
  const ScopedRateSlot slot(rateSlot_);
  const int32_t host = lastHostBlockSize_;
  if (!controlRoutineInstalled_) {  // before BuildParts: silence for a block of known size
    WriteZeros(left, right, host);
    return true;
  }
  if (!input) input = SilentInputBlock;
  FollowProcessBlockSize();
  ControlRoutine(events, count);
  if (muted_) {
    // Exactly the host's block, whatever an earlier negotiation left behind.
    WriteZeros(left, right, host);
    CountActiveVoices();
    changes_.Publish();
    return true;
  }
  const int32_t n = blockSize_;
  for (int32_t b = 0; b < blocksPerHostBlock_; ++b) {
    RenderBlock(input, left, right);
    left += n;
    right += n;
    if (input != SilentInputBlock) input += n;
  }
  // Old RTAS hosts get N = 32 without a divisibility check: the remainder is silence.
  WriteZeros(left, right, host - blocksPerHostBlock_ * n);
  CountActiveVoices();
  changes_.Publish();
  return true;
}

// Monophonic: the one voice group; polyphonic: the ring's voices that have not finished.
void CSynthEngine::CountActiveVoices() {
  int16_t count = 0;
  if (monoFlag_) {
    count = monoVoice_ && monoVoice_->GetState() != kModuleIdle ? 1 : 0;
  } else {
    const VoiceRingNode* node = head_;
    for (int k = 0; k < activeNodes_ && node; ++k, node = node->next)
      if (node->voice->GetState() != kModuleIdle) ++count;
  }
  activeVoiceCount_.store(count, std::memory_order_relaxed);
}

void CSynthEngine::WriteZeros(float* left, float* right, int32_t samples) {
  if (samples <= 0) return;
  std::memset(left, 0, sizeof(float) * size_t(samples));
  std::memset(right, 0, sizeof(float) * size_t(samples));
}

int32_t CSynthEngine::NoteStagedWord(void* engine, int32_t index) {
  static_cast<CSynthEngine*>(engine)->changes_.NoteParameter(index);
  return 0;
}

// Control step steps 2..8: staged preset, latch and all-notes-off, parameters, mouse, the
// block's event list. Note-offs of a latch release or an all-notes-off go into the list first,
// so a key the host presses again in this block is released before it starts anew.
void CSynthEngine::PrepareEventList(const MidiEventRecord* events, int32_t count) {
  changes_.Publish();  // what the previous buffer noted, for callers that render block by block
  if (preset_->ApplyStagedPreset(&CSynthEngine::NoteStagedWord, this)) {
    chorusBypassed_ = !chorusBypassed_;
    changes_.NotePresetApplied();
  }
  renderLinks_ = preset_->TakeRenderLinks();
  hostEventCount_ = 0;
  const bool latch = Word(kParamKeyboardLatch) != 0;
  if (latchState_ && !latch) {
    latchState_ = false;
    EmitAllNotesOff(hostEvents_, hostEventCount_);
  } else if (allNotesOffRequest_.load(std::memory_order_relaxed)) {
    latchState_ = false;
    EmitAllNotesOff(hostEvents_, hostEventCount_);
  } else {
    latchState_ = latch;
  }
  CopyHostEvents(events, count);
  ApplyParameters();
  ApplyMouseControllers();
  RenderVibratoValues();
  RunArpeggiator();
  controlPosition_ = notePosition_ = 0;
  controlBlockStart_ = noteBlockStart_ = 0;
}

void CSynthEngine::ControlRoutine(const MidiEventRecord* events, int32_t count) {
  if (resetRequest_.load(std::memory_order_relaxed) && resetRequest_.exchange(false, std::memory_order_acquire))
    Reset();
  const ScopedRateSlot slot(rateSlot_);
  PrepareEventList(events, count);
  if (muted_) ConsumeEventsWhileMuted();
}

// Nothing renders, but the keys still follow the host: every event of the block is handled now,
// so a note released while muted does not sound again when sound returns.
void CSynthEngine::ConsumeEventsWhileMuted() {
  ScanControlEvents(blockEvents_, blockEventCount_, 0, UINT32_MAX, controlPosition_);
  ScanNoteEvents(blockEvents_, blockEventCount_, 0, UINT32_MAX, notePosition_);
}

void CSynthEngine::ApplyMouseControllers() {
  const int32_t axes[2] = {MouseXController, MouseYController};
  for (int a = 0; a < 2; ++a) {
    int32_t c = axes[a];
    int32_t value = 0;
    if (c == 0 || !GetMouseControllerTarget(a, &value)) continue;
    if (linksDialogOpen_.load(std::memory_order_relaxed)) continue;
    if (OwnedByCtrlLfo(c)) continue;
    lastController_.store(int16_t(c & 127), std::memory_order_relaxed);
    SetControllerTarget(c, value);
  }
}

void CSynthEngine::RenderBlock(const float* input, float* left, float* right) {
  const ScopedRateSlot slot(rateSlot_);
  const int32_t n = blockSize_;
  if (muted_) {
    WriteZeros(left, right, n);
    return;
  }
  currentInput_ = input ? input : SilentInputBlock;
  ReadAudioInput();
  FollowInputLevel();
  RenderCtrlLfos();
  ProcessControlEvents(blockEvents_, blockEventCount_, controlBlockStart_, controlPosition_);
  controlBlockStart_ += n;
  ProcessNoteEvents(blockEvents_, blockEventCount_, noteBlockStart_, notePosition_);
  noteBlockStart_ += n;
  AdvanceControllers();
  RenderGlobalModulators();
  if (head_) {
    RenderVoices();
    if (mixChannels_ == 1) MixVoicesMono(true); else MixVoicesStereo(true);
    RenderEffects(left, right, false);
  } else if (audioInputEnabled_) {
    if (mixChannels_ == 1) MixVoicesMono(false); else MixVoicesStereo(false);
    RenderEffects(left, right, false);
  } else {
    RenderEffectTails(left, right, false);
  }
}

void CSynthEngine::ApplyParameters() {
  int16_t mix = (Word(kParamFilter1Bypass) && Word(kParamFilter2Bypass) && Word(kParamFilter3Bypass)) ? 1 : 2;
  if (mix != mixChannels_) {
    mixChannels_ = mix;
    UpdateEchoInputMode();
  }
  arpeggiatorBypassed_ = Word(kParamArpeggiatorBypass) != 0;
  audioInputEnabled_ = Word(kParamAudioInputEnabled) != 0;
  portamentoBlocks_ = int32_t(std::nearbyint(float(EnvelopeTimeTable[Step(kParamPortamentoTime, 127)]) *
                                             GetInvBlockSize()));
  vibratoDelayBlocks_ = int32_t(std::nearbyint(float(EnvelopeTimeTable[Step(kParamVibratoDelay, 127)]) *
                                               GetInvBlockSize()));
  legatoFlag_ = Word(kParamLegato) != 0;
  ctrlLfoBypass_[0] = Word(kParamCtrlLfo1Bypass);
  ctrlLfoBypass_[1] = Word(kParamCtrlLfo2Bypass);
  const bool mono = Step(kParamPolyphony, 127) > 0;
  const bool unison = Step(kParamUnison, 127) > 0;
  const int16_t unisonCount = int16_t(Step(kParamUnisonVoices, 6) + 1);
  if (mono != monoFlag_ || unison != unisonFlag_ || unisonCount != unisonCount_) StopAllVoices();
  monoFlag_ = mono;
  unisonFlag_ = unison;
  unisonCount_ = unisonCount;
  BuildVoiceRing(8 * (Step(kParamNumberOfVoices, 7) + 1));
  const int lfoNumber[2] = {kParamCtrlLfo1CtrlNbr, kParamCtrlLfo2CtrlNbr};
  for (int i = 0; i < 2; ++i) {
    int16_t c = int16_t(Step(lfoNumber[i], 127));
    // The LFO lets go of its controller: it leaves the active list at once, so that a message
    // for it starts one glide of its own (left in the list it would be stepped twice per block).
    if (c == 0 && ctrlLfoController_[i] > 0) DeactivateController(ctrlLfoController_[i]);
    ctrlLfoController_[i] = c;
  }
  ApplyModulatorParameters();
  ApplyEffectParameters();
}

}  // namespace qv
