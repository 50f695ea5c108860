#include "synth/ComplexMidiSynth.h"

#include <cstring>

#include "core/AdderMultiplier.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "core/EnvelopeGenerator.h"
#include "filter/SweepingFilter.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/WaveTableOscillator.h"
#include "params/ParameterStore.h"
#include "params/ProcessValues.h"

namespace qv {

namespace {

// The filter envelope's value is an offset in cutoff-index units.
constexpr float kFilterEnvelopeScale = 8191.0f;

int16_t KeptBlockSize(int32_t n) {
  const int32_t k = n & ~3;
  return int16_t(k < 4 ? 4 : (k > kMaxEngineBlock ? kMaxEngineBlock : k));
}

}  // namespace

CComplexMidiSynth::CComplexMidiSynth(int32_t rate, int16_t points, int32_t type, CSharedEngineState* shared,
                                     int16_t unisonIndex, CComplexMidiSynth* parent)
    : CMIDISynth(rate, points, type, shared), parent_(parent), unisonIndex_(unisonIndex) {
  for (int j = 0; j < 3; ++j) {
    osc_[j].reset(new CAdditiveWaveTableSynth(rate, points, kModuleTypeLayerOsc, shared, unisonIndex,
                                              parent ? parent->osc_[j].get() : nullptr));
    ampEnv_[j].reset(new CEnvelopeGenerator(rate, points, kModuleTypeAmpEnvelope, shared, kEnvelopeAmplitude));
    freqEnv_[j].reset(
        new CFrequencyEnvelopeGenerator(rate, points, kModuleTypeFreqEnvelope, shared, osc_[j].get()));
    filterEnv_[j].reset(new CEnvelopeGenerator(rate, points, kModuleTypeFilterEnvelope, shared, kEnvelopeFilter));
    filterEnv_[j]->SetLevelScale(kFilterEnvelopeScale);
    filter_[j].reset(new CSweepingFilter2(rate, points, kModuleTypeMath, shared, unisonIndex));
  }
  for (int k = 0; k < 2; ++k) {
    adder_[k].reset(new CAdder(rate, points, kModuleTypeMath, shared));
    multiplier_[k].reset(new CMultiplier(rate, points, kModuleTypeMath, shared));
  }
  for (int i = 0; i < 4; ++i) {
    mod_[i].reset(new CWaveTableOscillator(rate, points, kModuleTypeModulatorOsc, shared, true, unisonIndex));
    modEnv_[i].reset(new CEnvelopeGenerator(rate, points, kModuleTypeAmpEnvelope, shared, kEnvelopeAmplitude));
  }
  SetupModuleTable();
  hostBlockSize = 0;
  SetBlockSize(int16_t(EngineBlockSize.load(std::memory_order_relaxed)), 512);
}

CComplexMidiSynth::~CComplexMidiSynth() = default;

template <class F>
void CComplexMidiSynth::ForEachModule(F f) {
  for (int j = 0; j < 3; ++j) {
    f(osc_[j].get());
    f(ampEnv_[j].get());
    f(freqEnv_[j].get());
    f(filterEnv_[j].get());
    f(filter_[j].get());
  }
  for (int k = 0; k < 2; ++k) {
    f(adder_[k].get());
    f(multiplier_[k].get());
  }
  for (int i = 0; i < 4; ++i) {
    f(mod_[i].get());
    f(modEnv_[i].get());
  }
}

void CComplexMidiSynth::SetupModuleTable() {
  for (int i = 0; i < 4; ++i) {
    routing_.SetModule(ModSlot(i), mod_[i].get());
    routing_.SetModule(ModEnvSlot(i), modEnv_[i].get());
  }
  routing_.SetModule(kSlotAdder1, adder_[0].get());
  routing_.SetModule(kSlotMultiplier1, multiplier_[0].get());
  routing_.SetModule(kSlotAdder2, adder_[1].get());
  routing_.SetModule(kSlotMultiplier2, multiplier_[1].get());
  for (int j = 0; j < 3; ++j) {
    routing_.SetModule(OscSlot(j), osc_[j].get());
    routing_.SetModule(FilterSlot(j), filter_[j].get());
    routing_.SetModule(AmpEnvSlot(j), ampEnv_[j].get());
    routing_.SetModule(FreqEnvSlot(j), freqEnv_[j].get());
    routing_.SetModule(FilterEnvSlot(j), filterEnv_[j].get());
  }
  routing_.SetupModuleTable();
}

void CComplexMidiSynth::SetEngine(CEngineContext* e) {
  if (e == engine) return;
  engine = e;
  routing_.SetEngine(e);
  ForEachModule([e](CMIDISynth* m) { m->SetEngine(e); });
}

void CComplexMidiSynth::SetSampleRate(int32_t rate) {
  sampleRate = rate;
  ForEachModule([rate](CMIDISynth* m) { m->SetSampleRate(rate); });
  // Some modules derive their control step from the rate when they take the block size.
  ForwardBlockSize();
}

void CComplexMidiSynth::SetBlockSize(int16_t n, int16_t host) {
  const int16_t kept = KeptBlockSize(n);
  if (kept == blockSize && host == hostBlockSize) return;
  blockSize = kept;
  hostBlockSize = host;
  ForwardBlockSize();
}

void CComplexMidiSynth::ForwardBlockSize() {
  const int16_t n = blockSize, host = hostBlockSize;
  if (n <= 0) return;
  ForEachModule([n, host](CMIDISynth* m) { m->SetBlockSize(n, host); });
}

void CComplexMidiSynth::SetInterpolationPoints(int16_t n) {
  interpolationPoints = n;
  for (auto& o : osc_) o->SetInterpolationPoints(n);
}

void CComplexMidiSynth::ResetNoteState() {
  CMIDISynth::ResetNoteState();
  ForEachModule([](CMIDISynth* m) { m->ResetNoteState(); });
}

void CComplexMidiSynth::CacheSources() {
  CEngineContext* e = engine;
  auto step = [e](int32_t block, int32_t word) {
    const ParameterValue* b = e->GetUnitBlock(block);
    return b ? int32_t(LoadParameterWord(b + word) >> 7) : 0;
  };
  VoiceSources& s = sources_;
  const int32_t structure = e->ReadWord(kParamVoiceFilterStructure) >> 7;
  s.structure = int16_t(structure < kStructureSplit ? kStructureSplit
                                                    : (structure > kStructureSeries ? kStructureSeries : structure));
  for (int j = 0; j < 3; ++j) {
    s.oscVolume[j] = SourceFromOscStep(step(kBlockOsc1VolEnv + 2 * j, EnvelopeWord::ModSrc));
    s.oscFreq[j] = SourceFromOscStep(step(kBlockOsc1FreqEnv + 2 * j, EnvelopeWord::ModSrc));
    s.oscFreqType[j] = int16_t(step(kBlockOsc1FreqEnv + 2 * j, EnvelopeWord::ModType) != 0);
    s.filterEnv[j] = SourceFromFilterStep(step(kBlockFilter1Env + j, EnvelopeWord::ModSrc));
    s.filterCutoff[j] = SourceFromFilterStep(step(kBlockFilter1 + j, FilterWord::CutoffModSrc));
    s.filterResonance[j] = SourceFromFilterStep(step(kBlockFilter1 + j, FilterWord::ResonanceModSrc));
    s.filterGain[j] = SourceFromFilterStep(step(kBlockFilter1 + j, FilterWord::GainModSrc));
    s.filterPan[j] = SourceFromFilterStep(step(kBlockFilter1 + j, FilterWord::PanModSrc));
  }
  for (int i = 0; i < 4; ++i) {
    s.modFm[i] = SourceFromOscStep(step(kBlockMod1 + i, ModulatorWord::FmSource));
    s.global[i] = e->GetModulatorPolyMode(i) == 1;
  }
}

void CComplexMidiSynth::BindParams(ParameterValue* words) {
  parameterBlock = words;
  CacheSources();
  CEngineContext* e = engine;
  for (int j = 0; j < 3; ++j) {
    filter_[j]->BindParams(e->GetUnitBlock(kBlockFilter1 + j));
    osc_[j]->BindParams(e->GetUnitBlock(kBlockOsc1 + j));
    ampEnv_[j]->BindParams(e->GetUnitBlock(kBlockOsc1VolEnv + 2 * j));
    freqEnv_[j]->BindParams(e->GetUnitBlock(kBlockOsc1FreqEnv + 2 * j));
    filterEnv_[j]->BindParams(e->GetUnitBlock(kBlockFilter1Env + j));
    osc_[j]->SetSyncMaster(j == 0 ? nullptr : osc_[0].get());
  }
  // The adders and multipliers read no parameter.
  for (int i = 0; i < 4; ++i) {
    if (sources_.global[i]) continue;
    mod_[i]->BindParams(e->GetUnitBlock(kBlockMod1 + i));
    modEnv_[i]->BindParams(e->GetUnitBlock(kBlockMod1Env + i));
  }
}

void CComplexMidiSynth::NoteOn() {
  if (!engine) return;
  tailLeft_ = -1;
  const NoteEvent e{0x90, uint8_t(note & 0x7F), uint8_t(velocity & 0x7F), 0, startDelay};
  state = kModuleHeld;
  BindParams(engine->GetPatchImage()->words);
  // The filters know whether they pan before they take the note.
  routing_.PlanChannelModes(sources_);
  for (int j = 0; j < 3; ++j) {
    osc_[j]->HandleMidiEvent(e);
    ampEnv_[j]->SetLevelScale(osc_[j]->GetEnvelopeLevelScale());
    ampEnv_[j]->HandleMidiEvent(e);
    freqEnv_[j]->HandleMidiEvent(e);
    filterEnv_[j]->HandleMidiEvent(e);
    filter_[j]->HandleMidiEvent(e);
  }
  for (int i = 0; i < 4; ++i) {
    if (sources_.global[i]) continue;
    mod_[i]->HandleMidiEvent(e);
    modEnv_[i]->HandleMidiEvent(e);
  }
  BuildVoiceRouting();
}

// Oscillators and filters keep running: the envelopes shape the release.
void CComplexMidiSynth::NoteOff() {
  const NoteEvent e{0x80, uint8_t(note & 0x7F), uint8_t(velocity & 0x7F), 0, startDelay};
  state = kModuleReleased;
  for (int j = 0; j < 3; ++j) {
    filter_[j]->Released = true;
    ampEnv_[j]->HandleMidiEvent(e);
    freqEnv_[j]->HandleMidiEvent(e);
    filterEnv_[j]->HandleMidiEvent(e);
  }
  for (auto& env : modEnv_) env->HandleMidiEvent(e);
}

void CComplexMidiSynth::Stop(bool hard) {
  state = kModuleIdle;
  tailLeft_ = -1;
  runningPosition = 0;
  if (hard) {
    noteChannel = -1;
    velocity = 0;
    note = -1;
  }
  for (int j = 0; j < 3; ++j) {
    osc_[j]->Stop(hard);
    ampEnv_[j]->Stop(hard);
    freqEnv_[j]->Stop(hard);
    filterEnv_[j]->Stop(hard);
    filter_[j]->Stop(hard);
  }
  for (int i = 0; i < 4; ++i) {
    if (sources_.global[i]) continue;
    mod_[i]->Stop(hard);
    modEnv_[i]->Stop(hard);
  }
  DisconnectRouting();
  if (hard) hardState = kModuleIdle;
}

void CComplexMidiSynth::BuildVoiceRouting() {
  routing_.Build(sources_);
  // A filter fed by another (in series) takes its range from that one's.
  const VoiceAudioPlan& plan = routing_.GetPlan();
  for (int j = 0; j < 3; ++j) {
    filter_[j]->Upstream = nullptr;
    for (int k = 0; k < 3; ++k)
      if (plan.feed[j] == FilterSlot(k)) filter_[j]->Upstream = filter_[k].get();
  }
}

void CComplexMidiSynth::DisconnectRouting() { routing_.Disconnect(); }

namespace {
// The first voice of a block leaves the mix clear even when it is silent.
void ClearMixIfFirst(CEngineContext* engine, bool add) {
  if (add || !engine) return;
  const int32_t n = engine->GetBlockSize() * (engine->GetMixChannels() == 1 ? 1 : 2);
  std::memset(engine->GetVoiceMix(), 0, sizeof(float) * size_t(n));
}
}  // namespace

void CComplexMidiSynth::Render(bool add) {
  if (state == kModuleIdle) {
    ClearMixIfFirst(engine, add);
    return;
  }
  hardState = state;
  routing_.Render(add);
  if (routing_.LayersEnded() && !PlaysOn()) state = kModuleIdle;
}

void CComplexMidiSynth::RenderBeforeLanes(CSweepingFilter2** lanes, int32_t& count) {
  idleBeforeLanes_ = state == kModuleIdle;
  if (idleBeforeLanes_) return;
  hardState = state;
  routing_.RenderBeforeLanes(lanes, count);
}

// A voice whose layers ended while a filter still rings (its last 5 ms no more than kTailLoud
// under the loudest block of its release) plays on until every filter it mixes is kTailQuiet
// under it, for kTailSeconds at most; then it fades out over kTailFadeSeconds. A voice that ends
// quietly ends as it always did. Under a peaky release kTailQuiet can still be over kTailCutHeard:
// there it fades out over kSweptTailSeconds rather than stop. A voice whose cutoff moved (its ramps
// or a modulation input) rings on where the sweep left it (at a low cutoff a high resonance decays
// a few dB a second), a ring the filter held still never plays: over kTailCutHeard when its layers
// end, it fades out over kSweptTailSeconds.
namespace {
constexpr float kTailLoud = 0.0282f;   // -31 dB
constexpr float kTailQuiet = 1e-3f;    // -60 dB
constexpr float kTailFloor = 1e-5f;    // -100 dBFS: nothing left to hear
constexpr double kTailSeconds = 2.0;
constexpr double kTailFadeSeconds = 0.02;
constexpr float kTailCutHeard = 0.002f;  // -54 dBFS: a few voices cut together at once are heard
constexpr double kSweptTailSeconds = 0.4;
}  // namespace

bool CComplexMidiSynth::PlaysOn() {
  // What the voice plays: the filters that put their output into the mix.
  float loudest = 0.0f, lately = 0.0f, release = 0.0f;
  bool faded = true, fading = false, swept = false;
  for (int k = 0; k < routing_.GetMixOutputCount(); ++k) {
    for (int j = 0; j < 3; ++j) {
      const CSweepingFilter2& f = *filter_[j];
      if (routing_.GetMixOutput(k) != &f || f.state == kModuleIdle) continue;
      loudest = f.LastPeak > loudest ? f.LastPeak : loudest;
      const float recent = f.RecentPeak > f.WindowPeak ? f.RecentPeak : f.WindowPeak;
      lately = recent > lately ? recent : lately;
      release = f.ReleasePeak > release ? f.ReleasePeak : release;
      faded = faded && f.TailGain <= 0.0f;
      fading = fading || f.TailStep < 1.0f;
    }
  }
  // (a filter in series before the mix leaves its ring in the one it feeds; a modulation input
  // that moves the cutoff leaves its travel, which falls as the filter rings down, or the bound's
  // hold, which lasts a while after it)
  for (int j = 0; j < 3; ++j) {
    const CSweepingFilter2& f = *filter_[j];
    swept = swept || (f.state != kModuleIdle && (f.RampsMoved || f.SweepTravel > 0.0f || f.FormHeld));
  }
  // A fade once begun runs to its end: ended on its level it would cut.
  if (fading) return !faded;
  if (tailLeft_ < 0 && swept && lately > kTailCutHeard) {
    tailLeft_ = 0;
    for (int j = 0; j < 3; ++j) filter_[j]->StartTailFade(kSweptTailSeconds);
    return true;
  }
  if (tailLeft_ < 0) {
    // Its last 5 ms (or a little more) against the loudest of its release.
    if (!(lately > kTailLoud * release && lately > kTailFloor)) return false;
    tailLeft_ = int32_t(kTailSeconds * double(sampleRate > 0 ? sampleRate : 44100));
    return true;
  }
  if (faded) return false;
  if (!(loudest > kTailQuiet * release && loudest > kTailFloor)) {
    // quiet against a peaky release is not always quiet: a cut there is heard
    if (!(loudest > kTailCutHeard)) return false;
    for (int j = 0; j < 3; ++j) filter_[j]->StartTailFade(kSweptTailSeconds);
    return true;
  }
  tailLeft_ = tailLeft_ > blockSize ? tailLeft_ - blockSize : 0;
  if (tailLeft_ == 0)
    for (int j = 0; j < 3; ++j) filter_[j]->StartTailFade(kTailFadeSeconds);
  return true;
}

void CComplexMidiSynth::MixAfterLanes(bool add) {
  if (idleBeforeLanes_) {
    ClearMixIfFirst(engine, add);
    return;
  }
  routing_.MixAfterLanes(add);
  // After the lanes ran: whether the voice plays on reads its filters' blocks of this block.
  if (routing_.LayersEnded() && !PlaysOn()) state = kModuleIdle;
}

}  // namespace qv
