#include "synth/VoiceRouting.h"

#include <cstring>
#include <initializer_list>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "filter/SweepingFilter.h"

namespace qv {

namespace {

struct PoolLayout {
  int32_t offset[kVoiceSlotCount + 1];
};

constexpr PoolLayout MakePoolLayout() {
  PoolLayout l{};
  for (int k = 0; k < kVoiceSlotCount; ++k) l.offset[k + 1] = l.offset[k] + VoiceBlockFloats(k);
  return l;
}

constexpr PoolLayout kPool = MakePoolLayout();
constexpr int32_t kPoolFloats = kPool.offset[kVoiceSlotCount];

// A block rendered aside, added into the voice mix: mono into stereo at half level on both
// sides (what a centred stereo filter gives), stereo into mono as the sum of its halves.
void AddBlockToMix(const float* block, int16_t channels, float* mix, int16_t mixChannels, int32_t n) {
  if (channels == mixChannels) {
    for (int32_t i = 0; i < channels * n; ++i) mix[i] += block[i];
  } else if (channels == 1) {
    for (int32_t i = 0; i < n; ++i) {
      const float h = 0.5f * block[i];
      mix[i] += h;
      mix[n + i] += h;
    }
  } else {
    for (int32_t i = 0; i < n; ++i) mix[i] += block[i] + block[n + i];
  }
}

int16_t OutputChannels(const CMIDISynth* m) { return m->channelMode != 1 ? 2 : 1; }

}  // namespace

VoiceSource SourceFromOscStep(int32_t step) {
  return step > 0 && step < kSourceCount ? VoiceSource(step) : kSourceNone;
}

VoiceSource SourceFromFilterStep(int32_t step) {
  // These lists have no "Audio Input": their step 1 is "Audio Input Envelope".
  return step > 0 && step + 1 <= kSourceMultiplier2 ? VoiceSource(step + 1) : kSourceNone;
}

bool ReadsLayer1(const VoiceSources& s, bool oscOnly) {
  auto reads = [oscOnly](VoiceSource v) { return v == kSourceOsc1 || (!oscOnly && v == kSourceFilter1); };
  return reads(s.oscVolume[1]) || reads(s.oscFreq[1]);
}

VoiceAudioPlan PlanAudioPaths(int32_t structure, bool l1mod, bool l1osc, const bool active[3]) {
  VoiceAudioPlan p{};
  for (int j = 0; j < 3; ++j) {
    p.feed[j] = -1;
    p.channelMode[j] = 1;
  }
  auto into = [&p](int source, int target) {
    p.intoSource[p.intoCount] = int8_t(source);
    p.intoTarget[p.intoCount++] = int8_t(target);
  };
  auto mix = [&p](int slot) { p.mix[p.mixCount++] = int8_t(slot); };
  auto feed = [&p](int j, int slot) { p.feed[j] = int8_t(slot); };
  const int o1 = OscSlot(0), o2 = OscSlot(1), o3 = OscSlot(2);

  if (!active[0] && !active[1] && !active[2]) {
    if (!l1osc) mix(o1);  // with "Osc 1" modulating layer 2, layer 1 is not heard
    mix(o2);
    mix(o3);
  } else if (structure <= kStructureSplit) {
    if (l1mod && active[0]) feed(0, o1);  // layer 1 only modulates layer 2
    for (int j = l1mod ? 1 : 0; j < 3; ++j) {
      if (!active[j]) {
        mix(OscSlot(j));
      } else {
        feed(j, OscSlot(j));
        mix(FilterSlot(j));
      }
    }
  } else if (structure == kStructureParallel) {
    if (l1mod) {
      into(o3, o2);
      if (active[0]) feed(0, o1);
      // Filters 2 and 3 both hear osc 2 + osc 3: they read osc 2's block. Connecting osc 3
      // itself would make osc 3 a writer again and wipe osc 2 out of that block.
      if (active[1]) {
        feed(1, o2);
        mix(FilterSlot(1));
      }
      if (active[2]) {
        feed(2, o2);
        mix(FilterSlot(2));
      }
      if (!active[1] && !active[2]) mix(o2);
    } else {
      into(o2, o1);
      into(o3, o1);
      for (int j = 0; j < 3; ++j) {
        if (!active[j]) continue;
        feed(j, o1);
        mix(FilterSlot(j));
      }
    }
  } else {
    int x;
    if (l1osc) {
      into(o3, o2);
      if (active[0]) feed(0, o1);
      x = o2;
      for (int j = 1; j < 3; ++j) {
        if (!active[j]) continue;
        feed(j, x);
        x = FilterSlot(j);
      }
    } else {
      into(o2, o1);
      into(o3, o1);
      x = o1;
      for (int j = 0; j < 3; ++j) {
        if (!active[j]) continue;
        feed(j, x);
        x = FilterSlot(j);
      }
    }
    mix(x);
  }
  // A filter that outputs into the mix pans in stereo; one that feeds a filter or only
  // modulates writes a mono block.
  for (int k = 0; k < p.mixCount; ++k) {
    for (int j = 0; j < 3; ++j)
      if (p.mix[k] == FilterSlot(j)) p.channelMode[j] = 2;
  }
  return p;
}

CVoiceRouting::CVoiceRouting() {
  pool_ = static_cast<float*>(AllocateAligned(kPoolFloats, &poolRaw_, int32_t(sizeof(float))));
  std::memset(pool_, 0, sizeof(float) * size_t(kPoolFloats));
}

CVoiceRouting::~CVoiceRouting() { FreeAligned(poolRaw_); }

int32_t CVoiceRouting::BlockOffset(int slot) { return kPool.offset[slot]; }

void CVoiceRouting::SetupModuleTable() {
  for (int k = 0; k < kVoiceSlotCount; ++k)
    if (table_[k]) table_[k]->SetOutputBuffer(Block(k));
  for (int j = 0; j < 3; ++j) {
    CMIDISynth* osc = table_[OscSlot(j)];
    CMIDISynth* filter = table_[FilterSlot(j)];
    if (osc && table_[AmpEnvSlot(j)]) osc->ConnectInput(table_[AmpEnvSlot(j)], 0);
    if (osc && table_[FreqEnvSlot(j)]) osc->ConnectInput(table_[FreqEnvSlot(j)], 1);
    if (filter && table_[FilterEnvSlot(j)]) filter->ConnectInput(table_[FilterEnvSlot(j)], 0);
  }
}

CMIDISynth* CVoiceRouting::SourceModule(VoiceSource s) const {
  switch (s) {
    case kSourceAudioInput: return engine_ ? engine_->GetAudioInputModule() : nullptr;
    case kSourceInputEnvelope: return engine_ ? engine_->GetInputEnvelopeModule() : nullptr;
    case kSourceMod1: case kSourceMod2: case kSourceMod3: case kSourceMod4: {
      const int i = s <= kSourceMod2 ? s - kSourceMod1 : s - kSourceMod3 + 2;
      if (sources_.global[i]) return engine_ ? engine_->GetGlobalModulator(i) : nullptr;
      return table_[ModSlot(i)];
    }
    case kSourceAdder1: return table_[kSlotAdder1];
    case kSourceMultiplier1: return table_[kSlotMultiplier1];
    case kSourceAdder2: return table_[kSlotAdder2];
    case kSourceMultiplier2: return table_[kSlotMultiplier2];
    case kSourceOsc1: return table_[OscSlot(0)];
    case kSourceFilter1: return table_[FilterSlot(0)];
    default: return nullptr;
  }
}

bool CVoiceRouting::IsVoiceModule(VoiceSource s) const {
  const CMIDISynth* m = SourceModule(s);
  if (!m) return false;
  for (CMIDISynth* t : table_)
    if (t == m) return true;
  return false;
}

// A connection the source cannot take is not made; the rest of the routing goes on.
void CVoiceRouting::Connect(CMIDISynth* consumer, int port, VoiceSource s) {
  CMIDISynth* source = SourceModule(s);
  if (consumer && source) consumer->ConnectInput(source, port);
}

const VoiceAudioPlan& CVoiceRouting::PlanChannelModes(const VoiceSources& s) {
  bool active[3];
  for (int j = 0; j < 3; ++j) {
    CMIDISynth* f = table_[FilterSlot(j)];
    active[j] = f && !f->IsInactive();
  }
  plan_ = PlanAudioPaths(s.structure, ReadsLayer1(s, false), ReadsLayer1(s, true), active);
  for (int j = 0; j < 3; ++j)
    if (CMIDISynth* f = table_[FilterSlot(j)]) f->channelMode = plan_.channelMode[j];
  return plan_;
}

void CVoiceRouting::Build(const VoiceSources& s) {
  Disconnect();
  sources_ = s;
  // A source that renders after its reader, or not at all, reads zeros rather than the blocks
  // of an earlier note.
  std::memset(pool_, 0, sizeof(float) * size_t(kPoolFloats));
  PlanChannelModes(s);
  for (int k = 0; k < kVoiceSlotCount; ++k)
    if (table_[k]) table_[k]->SetOutputBuffer(Block(k));

  Connect(table_[kSlotAdder1], 0, kSourceMod1);
  Connect(table_[kSlotAdder1], 1, kSourceMod2);
  Connect(table_[kSlotMultiplier1], 0, kSourceMod1);
  Connect(table_[kSlotMultiplier1], 1, kSourceMod2);
  Connect(table_[kSlotAdder2], 0, kSourceMod3);
  Connect(table_[kSlotAdder2], 1, kSourceMod4);
  Connect(table_[kSlotMultiplier2], 0, kSourceMod3);
  Connect(table_[kSlotMultiplier2], 1, kSourceMod4);

  for (int i = 0; i < 4; ++i)
    if (!s.global[i] && s.modFm[i] != kSourceNone) Connect(table_[ModSlot(i)], 1, s.modFm[i]);

  for (int j = 0; j < 3; ++j) {
    CMIDISynth* osc = table_[OscSlot(j)];
    if (!osc) continue;
    Connect(osc, 2, s.oscVolume[j]);
    if (j == 0 && IsVoiceModule(s.oscVolume[0])) osc->SetInactive(false);
    const bool fm = s.oscFreqType[j] != 0;
    Connect(osc, fm ? 3 : 4, s.oscFreq[j]);
    if (fm && IsVoiceModule(s.oscFreq[j]) && table_[FreqEnvSlot(j)]) table_[FreqEnvSlot(j)]->SetInactive(false);
  }

  for (int j = 0; j < 3; ++j) {
    Connect(table_[FilterEnvSlot(j)], 0, s.filterEnv[j]);
    CMIDISynth* f = table_[FilterSlot(j)];
    Connect(f, 2, s.filterCutoff[j]);
    Connect(f, 3, s.filterResonance[j]);
    Connect(f, 4, s.filterGain[j]);
    Connect(f, 5, s.filterPan[j]);
  }

  for (int i = 0; i < 4; ++i) {
    CMIDISynth* m = table_[ModSlot(i)];
    CMIDISynth* env = table_[ModEnvSlot(i)];
    if (s.global[i] || !m || !env) continue;
    if (!m->IsInactive() && !env->IsInactive()) m->ConnectInput(env, 0);
  }

  ApplyAudioPlan();
  BuildRenderList();
  KeepOutputsInBlocks();
  OrderRenderList();
  CollectMixOutputs();
  for (int32_t i = 0; i < renderCount_; ++i) render_[i]->SelectRenderKernels();
  FindLaneFilters();
}

void CVoiceRouting::ApplyAudioPlan() {
  // Blocks move before anything reads them, and the mix outputs last: a filter fed from a
  // module takes the block that module writes.
  for (int k = 0; k < plan_.intoCount; ++k) {
    CMIDISynth* source = table_[plan_.intoSource[k]];
    CMIDISynth* target = table_[plan_.intoTarget[k]];
    if (!source || !target) continue;
    source->OutputIntoBufferOf(target);
    moved_[movedCount_++] = source;
  }
  for (int j = 0; j < 3; ++j) {
    CMIDISynth* f = table_[FilterSlot(j)];
    if (f && plan_.feed[j] >= 0 && table_[plan_.feed[j]]) f->ConnectInput(table_[plan_.feed[j]], 1);
  }
  for (int k = 0; k < plan_.mixCount; ++k) {
    CMIDISynth* m = table_[plan_.mix[k]];
    if (!m) continue;
    m->OutputToEngineMix(k > 0);
    moved_[movedCount_++] = m;
  }
}

void CVoiceRouting::BuildRenderList() {
  renderCount_ = 0;
  auto add = [this](CMIDISynth* m) {
    if (m && renderCount_ < kRenderCapacity) render_[renderCount_++] = m;
  };
  auto active = [](CMIDISynth* m) { return m && !m->IsInactive(); };
  auto modulator = [&](int i) {
    CMIDISynth* m = table_[ModSlot(i)];
    if (sources_.global[i] || !active(m)) return;
    if (active(table_[ModEnvSlot(i)])) add(table_[ModEnvSlot(i)]);
    add(m);
  };
  auto combiners = [&](int adder, int multiplier) {
    if (active(table_[adder])) add(table_[adder]);
    if (active(table_[multiplier])) add(table_[multiplier]);
  };
  auto layer = [&](int j) {
    add(table_[AmpEnvSlot(j)]);
    if (active(table_[FreqEnvSlot(j)])) add(table_[FreqEnvSlot(j)]);
    add(table_[OscSlot(j)]);
  };
  auto filter = [&](int j) {
    add(table_[FilterEnvSlot(j)]);
    add(table_[FilterSlot(j)]);
  };
  modulator(0);
  modulator(1);
  combiners(kSlotAdder1, kSlotMultiplier1);
  modulator(2);
  modulator(3);
  combiners(kSlotAdder2, kSlotMultiplier2);
  const bool split = sources_.structure <= kStructureSplit;
  for (int j = 0; j < 3; ++j) {
    if (!active(table_[OscSlot(j)])) continue;
    layer(j);
    if (split && active(table_[FilterSlot(j)])) filter(j);
  }
  if (!split) {
    for (int j = 0; j < 3; ++j)
      if (active(table_[FilterSlot(j)])) filter(j);
  }
}

// Stable order with every module after the modules whose block it reads or adds into; where the
// paths make a loop, the list order decides and the reader hears the previous block.
void CVoiceRouting::OrderRenderList() {
  const float* mix = engine_ ? engine_->GetVoiceMix() : nullptr;
  const int32_t count = renderCount_;
  uint64_t needs[kRenderCapacity] = {};
  for (int32_t i = 0; i < count; ++i) {
    const CMIDISynth* m = render_[i];
    for (int p = 0; p < kModuleInputPorts; ++p) {
      const float* b = m->inputs[p].buffer;
      if (!m->inputs[p].connected || !b || b == CMIDISynth::kOwnOutputMarker || b == mix) continue;
      for (int32_t j = 0; j < count; ++j)
        if (j != i && render_[j]->outputBuffer == b) needs[i] |= uint64_t(1) << j;
    }
    if (m->addToOutput && m->outputBuffer != mix) {
      for (int32_t j = 0; j < count; ++j)
        if (j != i && render_[j]->outputBuffer == m->outputBuffer && !render_[j]->addToOutput)
          needs[i] |= uint64_t(1) << j;
    }
  }
  CMIDISynth* ordered[kRenderCapacity];
  uint64_t placed = 0;
  for (int32_t n = 0; n < count; ++n) {
    int32_t pick = -1;
    for (int32_t i = 0; i < count && pick < 0; ++i)
      if (!(placed >> i & 1) && (needs[i] & ~placed) == 0) pick = i;
    for (int32_t i = 0; i < count && pick < 0; ++i)
      if (!(placed >> i & 1)) pick = i;
    placed |= uint64_t(1) << pick;
    ordered[n] = render_[pick];
  }
  for (int32_t n = 0; n < count; ++n) render_[n] = ordered[n];
}

// An output into the mix whose own block something reads or adds into keeps rendering into
// that block (the render step adds the block into the mix).
void CVoiceRouting::KeepOutputsInBlocks() {
  for (int k = 0; k < plan_.mixCount; ++k) {
    through_[k] = false;
    CMIDISynth* m = table_[plan_.mix[k]];
    const float* block = Block(plan_.mix[k]);
    for (const CMIDISynth* t : table_) {
      if (!t || t == m) continue;
      if (t->outputBuffer == block) through_[k] = true;
      for (int p = 0; p < kModuleInputPorts; ++p)
        if (t->inputs[p].connected && t->inputs[p].buffer == block) through_[k] = true;
    }
    if (through_[k] && m) m->SetOutputBuffer(Block(plan_.mix[k]));
  }
}

// The outputs into the mix that render, in render order.
void CVoiceRouting::CollectMixOutputs() {
  mixCount_ = 0;
  for (int32_t i = 0; i < renderCount_; ++i) {
    for (int k = 0; k < plan_.mixCount; ++k) {
      if (render_[i] != table_[plan_.mix[k]]) continue;
      mixOut_[mixCount_++] = MixOutput{render_[i], plan_.mix[k], through_[k], nullptr, i, false, false};
    }
  }
}

bool CVoiceRouting::Direct(int k, int16_t mixChannels) const {
  return !mixOut_[k].throughBlock && OutputChannels(mixOut_[k].module) == mixChannels;
}

// What each module's Render() would call, for the whole list before any renders: loads of
// cache-cold modules that do not wait for one another. Nothing a list renders changes a module's
// kernels or its write or add choice (those change at set-up, between blocks and just before this).
void CVoiceRouting::GatherKernels(RenderKernel* kernels) const {
  for (int32_t i = 0; i < renderCount_; ++i) {
    const CMIDISynth* m = render_[i];
    kernels[i] = m->addToOutput ? m->renderAdd : m->renderWrite;
  }
}

void CVoiceRouting::Render(bool add) {
  float* mix = engine_->GetVoiceMix();
  const int32_t n = engine_->GetBlockSize();
  const int16_t mc = engine_->GetMixChannels() == 1 ? 1 : 2;
  bool written = add;
  if (!add && (mixCount_ == 0 || !Direct(0, mc))) {
    std::memset(mix, 0, sizeof(float) * size_t(n * mc));
    written = true;
  }
  for (int32_t k = 0; k < mixCount_; ++k) {
    CMIDISynth* m = mixOut_[k].module;
    if (Direct(k, mc)) {
      m->outputBuffer = mix;
      m->addToOutput = written;
      written = true;
    } else {
      m->outputBuffer = Block(mixOut_[k].slot);
      m->addToOutput = false;
    }
  }
  RenderKernel kernels[kRenderCapacity];
  GatherKernels(kernels);
  for (int32_t i = 0; i < renderCount_; ++i)
    if (kernels[i]) kernels[i](render_[i]);
  for (int32_t k = 0; k < mixCount_; ++k) {
    if (!Direct(k, mc)) AddBlockToMix(Block(mixOut_[k].slot), OutputChannels(mixOut_[k].module), mix, mc, n);
  }
}

// A mix output may wait for the lanes when it is one of the voice's filters and nothing it reads
// (audio, cutoff modulation) is written after it in the render list, where a loop in the paths
// makes it hear last block's values.
void CVoiceRouting::FindLaneFilters() {
  for (int32_t k = 0; k < mixCount_; ++k) {
    MixOutput& o = mixOut_[k];
    o.laneFilter = nullptr;
    int slot = -1;
    for (int j = 0; j < 3; ++j)
      if (o.module == table_[FilterSlot(j)]) slot = FilterSlot(j);
    if (slot < 0 || !o.module) continue;
    const int32_t at = o.renderAt;
    bool safe = true;
    for (int p : {1, 2}) {
      const float* b = o.module->inputs[p].connected ? o.module->inputs[p].buffer : nullptr;
      if (!b) continue;
      for (int32_t i = at + 1; i < renderCount_ && safe; ++i)
        if (render_[i]->outputBuffer == b) safe = false;
    }
    if (safe) o.laneFilter = dynamic_cast<CSweepingFilter2*>(o.module);
  }
}

bool CVoiceRouting::CanRenderInLanes() const {
  const int16_t mc = engine_->GetMixChannels() == 1 ? 1 : 2;
  for (int32_t k = 0; k < mixCount_; ++k) {
    if (!Direct(k, mc)) continue;
    if (!mixOut_[k].laneFilter || !mixOut_[k].laneFilter->HasLaneKernel()) return false;
  }
  return true;
}

void CVoiceRouting::RenderBeforeLanes(CSweepingFilter2** lanes, int32_t& count) {
  const int16_t mc = engine_->GetMixChannels() == 1 ? 1 : 2;
  for (int32_t k = 0; k < mixCount_; ++k) {
    MixOutput& o = mixOut_[k];
    o.inLanes = Direct(k, mc);
    o.laneIdle = false;
    o.module->outputBuffer = Block(o.slot);
    o.module->addToOutput = false;
  }
  RenderKernel kernels[kRenderCapacity];
  GatherKernels(kernels);
  // The mix outputs stand in render order.
  int32_t k = 0;
  while (k < mixCount_ && !mixOut_[k].inLanes) ++k;
  for (int32_t i = 0; i < renderCount_; ++i) {
    if (k == mixCount_ || i != mixOut_[k].renderAt) {
      if (kernels[i]) kernels[i](render_[i]);
      continue;
    }
    MixOutput& o = mixOut_[k];
    do ++k;
    while (k < mixCount_ && !mixOut_[k].inLanes);
    o.laneIdle = o.module->state == kModuleIdle;
    if (o.laneIdle) continue;
    o.laneFilter->PrepareLane(Block(o.slot));
    lanes[count++] = o.laneFilter;
  }
}

void CVoiceRouting::MixAfterLanes(bool add) {
  float* mix = engine_->GetVoiceMix();
  const int32_t n = engine_->GetBlockSize();
  const int16_t mc = engine_->GetMixChannels() == 1 ? 1 : 2;
  bool written = add;
  if (!add && (mixCount_ == 0 || !mixOut_[0].inLanes)) {
    std::memset(mix, 0, sizeof(float) * size_t(n * mc));
    written = true;
  }
  // The filters' blocks go into the mix together, in this order: an idle filter in the write
  // position writes zeros first, as its kernel would.
  const CSweepingFilter2* filters[3];
  int32_t count = 0;
  bool addFirst = written;
  for (int32_t k = 0; k < mixCount_; ++k) {
    const MixOutput& o = mixOut_[k];
    if (!o.inLanes) continue;
    if (o.laneIdle) {
      if (!written) std::memset(mix, 0, sizeof(float) * size_t(n * mc));
    } else {
      if (count == 0) addFirst = written;
      filters[count++] = o.laneFilter;
    }
    written = true;
  }
  if (count > 0) MixLaneOutputs(filters, count, mix, addFirst);
  for (int32_t k = 0; k < mixCount_; ++k) {
    if (!mixOut_[k].inLanes) AddBlockToMix(Block(mixOut_[k].slot), OutputChannels(mixOut_[k].module), mix, mc, n);
  }
}

bool CVoiceRouting::LayersEnded() const {
  for (int j = 0; j < 3; ++j) {
    CMIDISynth* osc = table_[OscSlot(j)];
    CMIDISynth* env = table_[AmpEnvSlot(j)];
    if (osc && env && !osc->IsInactive() && env->GetState() != kModuleIdle) return false;
  }
  return true;
}

void CVoiceRouting::Disconnect() {
  auto off = [this](int slot, int first, int last) {
    if (CMIDISynth* m = table_[slot])
      for (int p = first; p <= last; ++p) m->DisconnectInput(p);
  };
  off(kSlotAdder1, 0, 1);
  off(kSlotMultiplier1, 0, 1);
  off(kSlotAdder2, 0, 1);
  off(kSlotMultiplier2, 0, 1);
  for (int j = 0; j < 3; ++j) {
    off(OscSlot(j), 2, 4);
    off(FilterEnvSlot(j), 0, 0);
    off(FilterSlot(j), 1, 5);
  }
  for (int i = 0; i < 4; ++i) off(ModSlot(i), 0, 1);
  for (int32_t k = 0; k < movedCount_; ++k) moved_[k]->RemoveConsumer(nullptr);
  movedCount_ = 0;
  renderCount_ = 0;
  mixCount_ = 0;
}

}  // namespace qv
