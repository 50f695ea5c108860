// The wiring of a voice, checked with fixture modules of known constant output: which module
// feeds which, channel modes, the render order, the outputs into the voice mix and the engine's
// sources. The expected paths are written out by hand from the filter structures' rules.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/AdderMultiplier.h"
#include "core/EngineContext.h"
#include "params/ParameterTable.h"
#include "synth/VoiceRouting.h"

using namespace qv;

namespace {

constexpr int16_t kN = 16;

enum class Kind { Osc, Filter, Env, Mod };

int clockTick = 0;

// Oscillators and modulators write their value plus every connected modulation port (full
// blocks); a filter writes gain * its audio port plus its modulation ports, mono or as a stereo
// pair (left a quarter, right three quarters); an envelope writes its value in element 0.
class Fixture : public CMIDISynth {
 public:
  Fixture(Kind k, float v, float g = 1.0f) : CMIDISynth(44100, 8, 1, nullptr), kind(k), value(v), gain(g) {
    SetConsumerStorage(storage_, 64);
    blockSize = kN;
    state = kModuleHeld;
  }
  // Modulators and envelopes report inactive as the real ones do; the rest keep their flag.
  bool IsInactive() override {
    if (kind != Kind::Mod) return inactive;
    const ModuleConsumer* c = GetConsumers();
    bool all = GetConsumerCount() <= 2;
    for (int i = 0; all && i < GetConsumerCount(); ++i) all = c[i].module && c[i].module->IsInactive();
    inactive = all;
    return inactive;
  }
  bool AddConsumer(CMIDISynth* m, int16_t port) override {
    const bool was = inactive;
    const bool added = CMIDISynth::AddConsumer(m, port);
    if (kind == Kind::Filter || kind == Kind::Env) inactive = was;
    return added;
  }
  void SelectRenderKernels() override {
    renderWrite = &Write;
    renderAdd = &Add;
  }
  static void Write(CMIDISynth* m) { static_cast<Fixture*>(m)->Run(false); }
  static void Add(CMIDISynth* m) { static_cast<Fixture*>(m)->Run(true); }

  float Port(int p, int i) const {
    const float* b = InputBuffer(p);
    return b ? b[i] : 0.0f;
  }
  void Run(bool add) {
    renderedAt = ++clockTick;
    float* out = outputBuffer;
    if (kind == Kind::Env) {
      out[0] = add ? out[0] + value : value;
      return;
    }
    for (int i = 0; i < kN; ++i) {
      float v;
      if (kind == Kind::Filter) {
        v = gain * Port(1, i) + Port(2, i) + Port(3, 0) + Port(4, 0) + Port(5, 0);
      } else {
        v = value;
        for (int p = kind == Kind::Osc ? 2 : 1; p <= (kind == Kind::Osc ? 4 : 1); ++p) v += Port(p, i);
      }
      if (kind == Kind::Filter && channelMode != 1) {
        out[i] = (add ? out[i] : 0.0f) + 0.25f * v;
        out[kN + i] = (add ? out[kN + i] : 0.0f) + 0.75f * v;
      } else {
        out[i] = (add ? out[i] : 0.0f) + v;
      }
    }
  }

  Kind kind;
  float value;
  float gain;
  int renderedAt = 0;

 private:
  ModuleConsumer storage_[64];
};

// Engine-level sources with blocks of their own.
class Context : public CEngineContext {
 public:
  Context() {
    blockSize_ = kN;
    for (float& v : invBlockSize4_) v = 1.0f / kN;
    voiceMix_ = mix;
    mixChannels_ = 2;
    audioInput.SetOutputBuffer(aiBlock);
    inputEnvelope.SetOutputBuffer(aieBlock);
    audioInputSource_ = &audioInput;
    inputEnvelopeSource_ = &inputEnvelope;
    for (int i = 0; i < 4; ++i) {
      global[i].reset(new Fixture(Kind::Mod, 0.0f));
      global[i]->SetOutputBuffer(globalBlock[i]);
      globalModulators_[i] = global[i].get();
      for (int k = 0; k < kN; ++k) globalBlock[i][k] = 4000.0f + 1000.0f * float(i);
    }
    for (int k = 0; k < kN; ++k) {
      aiBlock[k] = 0.5f;
      aieBlock[k] = 0.25f;
    }
  }
  void SetMixChannels(int16_t c) { mixChannels_ = c; }
  void SetPolyMode(int i, int16_t s) { modulatorPolyMode_[i] = s; }

  alignas(64) float mix[4096] = {};
  alignas(64) float aiBlock[256] = {};
  alignas(64) float aieBlock[256] = {};
  alignas(64) float globalBlock[4][256] = {};
  Fixture audioInput{Kind::Mod, 0.0f};
  Fixture inputEnvelope{Kind::Mod, 0.0f};
  std::unique_ptr<Fixture> global[4];
};

const float kOsc[3] = {1.0f, 10.0f, 100.0f};
const float kGain[3] = {2.0f, 3.0f, 5.0f};
const float kMod[4] = {0.001f, 0.002f, 0.004f, 0.008f};

struct Rig {
  Rig() {
    auto make = [this](int slot, Kind k, float v, float g = 1.0f) {
      owned.emplace_back(new Fixture(k, v, g));
      routing.SetModule(slot, owned.back().get());
      return owned.back().get();
    };
    for (int i = 0; i < 4; ++i) {
      mod[i] = make(ModSlot(i), Kind::Mod, kMod[i]);
      make(ModEnvSlot(i), Kind::Env, 0.0f);
    }
    for (int j = 0; j < 3; ++j) {
      osc[j] = make(OscSlot(j), Kind::Osc, kOsc[j]);
      filter[j] = make(FilterSlot(j), Kind::Filter, 0.0f, kGain[j]);
      ampEnv[j] = make(AmpEnvSlot(j), Kind::Env, 1.0f);
      make(FreqEnvSlot(j), Kind::Env, 1.0f);
      make(FilterEnvSlot(j), Kind::Env, 0.0f);
    }
    for (int k = 0; k < 2; ++k) {
      adder[k].reset(new CAdder(44100, 8, 1, nullptr));
      multiplier[k].reset(new CMultiplier(44100, 8, 1, nullptr));
      adder[k]->SetBlockSize(kN, 0);
      multiplier[k]->SetBlockSize(kN, 0);
    }
    routing.SetModule(kSlotAdder1, adder[0].get());
    routing.SetModule(kSlotMultiplier1, multiplier[0].get());
    routing.SetModule(kSlotAdder2, adder[1].get());
    routing.SetModule(kSlotMultiplier2, multiplier[1].get());
    routing.SetEngine(&ctx);
    routing.SetupModuleTable();
  }
  // "A": active, "B": bypassed, for filters 1..3; the mix is mono when all three are bypassed.
  void Filters(const char* pattern) {
    for (int j = 0; j < 3; ++j) filter[j]->SetInactive(pattern[j] == 'B');
    ctx.SetMixChannels(std::string(pattern) == "BBB" ? 1 : 2);
  }
  // One block as the engine renders it: global modulators first, then this voice.
  void Render(bool add = false, float prior = 12345.0f) {
    for (float& v : ctx.mix) v = prior;
    routing.Render(add);
  }
  std::string Name(const CMIDISynth* m) const {
    for (int j = 0; j < 3; ++j) {
      if (m == osc[j]) return "O" + std::to_string(j + 1);
      if (m == filter[j]) return "F" + std::to_string(j + 1);
    }
    for (int i = 0; i < 4; ++i)
      if (m == mod[i]) return "M" + std::to_string(i + 1);
    return "?";
  }
  std::string SlotName(int slot) const { return Name(routing.GetModule(slot)); }

  Context ctx;
  std::vector<std::unique_ptr<Fixture>> owned;
  std::unique_ptr<CAdder> adder[2];
  std::unique_ptr<CMultiplier> multiplier[2];
  Fixture* mod[4];
  Fixture* osc[3];
  Fixture* filter[3];
  Fixture* ampEnv[3];
  CVoiceRouting routing;
};

enum SourceCase { kNoLayer1, kLayer1Osc, kLayer1Filter };

VoiceSources SourcesFor(int structure, SourceCase c) {
  VoiceSources s;
  s.structure = int16_t(structure);
  if (c == kLayer1Osc) s.oscVolume[1] = kSourceOsc1;  // layer 2's amplitude from "Osc 1"
  if (c == kLayer1Filter) s.oscFreq[1] = kSourceFilter1;  // layer 2's phase from "Filter 1"
  return s;
}

// The plan in the notation of the table below.
std::string Describe(const Rig& rig, const VoiceAudioPlan& p) {
  std::ostringstream o;
  const char* sep = "";
  for (int j = 0; j < 3; ++j) {
    if (p.feed[j] < 0) continue;
    o << sep << "F" << j + 1 << "<" << rig.SlotName(p.feed[j]);
    sep = ",";
  }
  o << "|";
  sep = "";
  for (int k = 0; k < p.intoCount; ++k) {
    o << sep << rig.SlotName(p.intoSource[k]) << ">" << rig.SlotName(p.intoTarget[k]);
    sep = ",";
  }
  o << "|";
  sep = "";
  for (int k = 0; k < p.mixCount; ++k) {
    o << sep << rig.SlotName(p.mix[k]);
    sep = ",";
  }
  o << "|" << int(p.channelMode[0]) << int(p.channelMode[1]) << int(p.channelMode[2]);
  return o.str();
}

struct PathCase {
  int structure;
  const char* filters;
  SourceCase source;
  // feeds | blocks added into another | outputs into the mix, first the output module | modes
  const char* paths;
};

const PathCase kPaths[] = {
    // All filters bypassed, any structure: the oscillators straight into the mix.
    {kStructureSplit, "BBB", kNoLayer1, "||O1,O2,O3|111"},
    {kStructureParallel, "BBB", kNoLayer1, "||O1,O2,O3|111"},
    {kStructureSeries, "BBB", kNoLayer1, "||O1,O2,O3|111"},
    {kStructureSplit, "BBB", kLayer1Osc, "||O2,O3|111"},
    {kStructureSeries, "BBB", kLayer1Osc, "||O2,O3|111"},
    {kStructureParallel, "BBB", kLayer1Filter, "||O1,O2,O3|111"},
    // Split: each layer through its own filter.
    {kStructureSplit, "AAA", kNoLayer1, "F1<O1,F2<O2,F3<O3||F1,F2,F3|222"},
    {kStructureSplit, "AAB", kNoLayer1, "F1<O1,F2<O2||F1,F2,O3|221"},
    {kStructureSplit, "ABA", kNoLayer1, "F1<O1,F3<O3||F1,O2,F3|212"},
    {kStructureSplit, "ABB", kNoLayer1, "F1<O1||F1,O2,O3|211"},
    {kStructureSplit, "BAA", kNoLayer1, "F2<O2,F3<O3||O1,F2,F3|122"},
    {kStructureSplit, "BAB", kNoLayer1, "F2<O2||O1,F2,O3|121"},
    {kStructureSplit, "BBA", kNoLayer1, "F3<O3||O1,O2,F3|112"},
    // Split, layer 1 only modulating layer 2.
    {kStructureSplit, "AAA", kLayer1Osc, "F1<O1,F2<O2,F3<O3||F2,F3|122"},
    {kStructureSplit, "AAB", kLayer1Filter, "F1<O1,F2<O2||F2,O3|121"},
    {kStructureSplit, "ABA", kLayer1Osc, "F1<O1,F3<O3||O2,F3|112"},
    {kStructureSplit, "ABB", kLayer1Filter, "F1<O1||O2,O3|111"},
    {kStructureSplit, "BAA", kLayer1Osc, "F2<O2,F3<O3||F2,F3|122"},
    {kStructureSplit, "BAB", kLayer1Osc, "F2<O2||F2,O3|121"},
    {kStructureSplit, "BBA", kLayer1Filter, "F3<O3||O2,F3|112"},
    // Parallel: every active filter hears the sum of the three oscillators.
    {kStructureParallel, "AAA", kNoLayer1, "F1<O1,F2<O1,F3<O1|O2>O1,O3>O1|F1,F2,F3|222"},
    {kStructureParallel, "AAB", kNoLayer1, "F1<O1,F2<O1|O2>O1,O3>O1|F1,F2|221"},
    {kStructureParallel, "ABA", kNoLayer1, "F1<O1,F3<O1|O2>O1,O3>O1|F1,F3|212"},
    {kStructureParallel, "ABB", kNoLayer1, "F1<O1|O2>O1,O3>O1|F1|211"},
    {kStructureParallel, "BAA", kNoLayer1, "F2<O1,F3<O1|O2>O1,O3>O1|F2,F3|122"},
    {kStructureParallel, "BAB", kNoLayer1, "F2<O1|O2>O1,O3>O1|F2|121"},
    {kStructureParallel, "BBA", kNoLayer1, "F3<O1|O2>O1,O3>O1|F3|112"},
    // Parallel, layer 1 only modulating: filters 2 and 3 both hear osc 2 + osc 3.
    {kStructureParallel, "AAA", kLayer1Osc, "F1<O1,F2<O2,F3<O2|O3>O2|F2,F3|122"},
    {kStructureParallel, "AAB", kLayer1Filter, "F1<O1,F2<O2|O3>O2|F2|121"},
    {kStructureParallel, "ABA", kLayer1Osc, "F1<O1,F3<O2|O3>O2|F3|112"},
    {kStructureParallel, "ABB", kLayer1Osc, "F1<O1|O3>O2|O2|111"},
    {kStructureParallel, "BAA", kLayer1Filter, "F2<O2,F3<O2|O3>O2|F2,F3|122"},
    {kStructureParallel, "BAB", kLayer1Osc, "F2<O2|O3>O2|F2|121"},
    {kStructureParallel, "BBA", kLayer1Osc, "F3<O2|O3>O2|F3|112"},
    // Series: the sum of the oscillators through the active filters in turn.
    {kStructureSeries, "AAA", kNoLayer1, "F1<O1,F2<F1,F3<F2|O2>O1,O3>O1|F3|112"},
    {kStructureSeries, "AAB", kNoLayer1, "F1<O1,F2<F1|O2>O1,O3>O1|F2|121"},
    {kStructureSeries, "ABA", kLayer1Filter, "F1<O1,F3<F1|O2>O1,O3>O1|F3|112"},
    {kStructureSeries, "ABB", kNoLayer1, "F1<O1|O2>O1,O3>O1|F1|211"},
    {kStructureSeries, "BAA", kNoLayer1, "F2<O1,F3<F2|O2>O1,O3>O1|F3|112"},
    {kStructureSeries, "BAB", kLayer1Filter, "F2<O1|O2>O1,O3>O1|F2|121"},
    {kStructureSeries, "BBA", kNoLayer1, "F3<O1|O2>O1,O3>O1|F3|112"},
    // Series with "Osc 1" modulating layer 2: osc 2 + osc 3 through filters 2 and 3.
    {kStructureSeries, "AAA", kLayer1Osc, "F1<O1,F2<O2,F3<F2|O3>O2|F3|112"},
    {kStructureSeries, "AAB", kLayer1Osc, "F1<O1,F2<O2|O3>O2|F2|121"},
    {kStructureSeries, "ABA", kLayer1Osc, "F1<O1,F3<O2|O3>O2|F3|112"},
    {kStructureSeries, "ABB", kLayer1Osc, "F1<O1|O3>O2|O2|111"},
    {kStructureSeries, "BAA", kLayer1Osc, "F2<O2,F3<F2|O3>O2|F3|112"},
    {kStructureSeries, "BAB", kLayer1Osc, "F2<O2|O3>O2|F2|121"},
    {kStructureSeries, "BBA", kLayer1Osc, "F3<O2|O3>O2|F3|112"},
};

// What the mix should hold in each half, computed from a row's paths: an oscillator's block is
// its value plus what is added into it; a filter scales its input; a stereo filter gives its
// left a quarter and its right three quarters; a mono output into a stereo mix goes to both
// halves at half level, a stereo one into a mono mix as the sum of its halves.
struct Expected {
  float left;
  float right;
};

Expected ExpectedMix(const std::string& paths, int16_t mixChannels, float layer2Extra = 0.0f) {
  std::vector<std::string> parts;
  std::stringstream ss(paths);
  std::string part;
  while (std::getline(ss, part, '|')) parts.push_back(part);
  while (parts.size() < 4) parts.push_back("");
  auto items = [](const std::string& s) {
    std::vector<std::string> v;
    std::stringstream t(s);
    std::string x;
    while (std::getline(t, x, ',')) v.push_back(x);
    return v;
  };
  std::map<std::string, float> block;
  for (int j = 0; j < 3; ++j) block["O" + std::to_string(j + 1)] = kOsc[j] + (j == 1 ? layer2Extra : 0.0f);
  std::map<std::string, float> own = block;
  for (const std::string& i : items(parts[1])) block[i.substr(3)] += own[i.substr(0, 2)];
  std::map<std::string, std::string> feed;
  for (const std::string& f : items(parts[0])) feed[f.substr(0, 2)] = f.substr(3);
  for (int j = 0; j < 3; ++j) {  // feeds only come from earlier filters
    const std::string f = "F" + std::to_string(j + 1);
    if (feed.count(f)) block[f] = kGain[j] * block[feed[f]];
  }
  Expected e{0.0f, 0.0f};
  for (const std::string& m : items(parts[2])) {
    const bool stereo = m[0] == 'F' && parts[3][size_t(m[1] - '1')] == '2';
    const float y = block[m];
    if (mixChannels == 1) {
      e.left += y;  // a stereo pair sums back to y
    } else if (stereo) {
      e.left += 0.25f * y;
      e.right += 0.75f * y;
    } else {
      e.left += 0.5f * y;
      e.right += 0.5f * y;
    }
  }
  return e;
}

std::string CaseName(const PathCase& c) {
  static const char* s[] = {"Split", "Parallel", "Series"};
  static const char* src[] = {"no layer 1 source", "layer 2 from Osc 1", "layer 2 from Filter 1"};
  return std::string(s[c.structure]) + " " + c.filters + " " + src[c.source];
}

void ExpectMix(const Rig& rig, const Expected& e, const std::string& what) {
  const int16_t mc = rig.ctx.GetMixChannels();
  for (int i = 0; i < kN; ++i) {
    ASSERT_FLOAT_EQ(rig.ctx.mix[i], e.left) << what << " sample " << i;
    if (mc == 2) {
      ASSERT_FLOAT_EQ(rig.ctx.mix[kN + i], e.right) << what << " right sample " << i;
    }
  }
}

}  // namespace

TEST(VoiceRouting, SourceNumbersFollowTheValueLists) {
  // Each item's name in the lists the voice reads gives the source it must connect.
  const std::map<std::string, VoiceSource> byName = {
      {"None", kSourceNone}, {"Audio Input", kSourceAudioInput},
      {"Audio Input Envelope", kSourceInputEnvelope}, {"Audio Input Env", kSourceInputEnvelope},
      {"Modulator 1", kSourceMod1}, {"Mod1", kSourceMod1}, {"Modulator 2", kSourceMod2}, {"Mod2", kSourceMod2},
      {"Modulator 1 + Modulator 2", kSourceAdder1}, {"Mod1+Mod2", kSourceAdder1},
      {"Modulator 1 * Modulator 2", kSourceMultiplier1}, {"Mod1*Mod2", kSourceMultiplier1},
      {"Modulator 3", kSourceMod3}, {"Mod3", kSourceMod3}, {"Modulator 4", kSourceMod4},
      {"Modulator 3 + Modulator 4", kSourceAdder2}, {"Modulator 3 * Modulator 4", kSourceMultiplier2},
      {"Osc 1", kSourceOsc1}, {"Filter 1", kSourceFilter1}};
  struct List {
    const char* code;
    bool filterList;
  };
  const List lists[] = {{"o1vm", false}, {"o2vm", false}, {"o3vm", false}, {"o1fm", false}, {"o2fm", false},
                        {"o3fm", false}, {"m1fs", false}, {"m2fs", false}, {"m3fs", false}, {"m4fs", false},
                        {"f1fm", true},  {"f2cm", true},  {"f3rm", true},  {"f1gm", true}};
  BuildParameterTables();
  for (const List& l : lists) {
    const int16_t index = ParameterIndexFromCode(MakeParameterCode(l.code));
    ASSERT_GE(index, 0) << l.code;
    ValueNameList names = GetParameterValueNames(index);
    ASSERT_NE(names, nullptr) << l.code;
    int step = 0;
    for (; names[step][0] != '\0'; ++step) {
      std::string name = names[step];
      name = name.substr(0, name.find('\n'));
      ASSERT_TRUE(byName.count(name)) << l.code << " item " << step << " " << name;
      const VoiceSource got = l.filterList ? SourceFromFilterStep(step) : SourceFromOscStep(step);
      EXPECT_EQ(got, byName.at(name)) << l.code << " step " << step;
    }
  }
  // Past the longest lists (13 and 10 items): nothing.
  EXPECT_EQ(SourceFromOscStep(12), kSourceFilter1);
  EXPECT_EQ(SourceFromOscStep(13), kSourceNone);
  EXPECT_EQ(SourceFromFilterStep(9), kSourceMultiplier2);
  EXPECT_EQ(SourceFromFilterStep(10), kSourceNone);
  EXPECT_EQ(SourceFromOscStep(-1), kSourceNone);
  EXPECT_EQ(SourceFromFilterStep(-1), kSourceNone);
}

TEST(VoiceRouting, PathsOfEveryStructureAndBypassPattern) {
  for (const PathCase& c : kPaths) {
    Rig rig;
    rig.Filters(c.filters);
    const VoiceSources s = SourcesFor(c.structure, c.source);
    rig.routing.Build(s);
    EXPECT_EQ(Describe(rig, rig.routing.GetPlan()), c.paths) << CaseName(c);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(rig.filter[j]->channelMode, c.paths[std::string(c.paths).size() - 3 + size_t(j)] - '0')
          << CaseName(c) << " filter " << j + 1;
  }
}

TEST(VoiceRouting, EveryPathSoundsAsPlannedAndFillsTheWholeMix) {
  for (const PathCase& c : kPaths) {
    Rig rig;
    rig.Filters(c.filters);
    rig.routing.Build(SourcesFor(c.structure, c.source));
    // Layer 2's modulation adds what it reads (osc 1's value, or filter 1's output) to osc 2.
    float extra = 0.0f;
    const bool f1 = c.filters[0] == 'A';
    if (c.source == kLayer1Osc) extra = kOsc[0];
    if (c.source == kLayer1Filter && f1) {
      // Filter 1 hears osc 1 alone except in Series, where it hears the sum that contains
      // osc 2 itself: that loop is heard one block late, so the first block reads zeros.
      extra = c.structure == kStructureSeries ? 0.0f : kGain[0] * kOsc[0];
    }
    rig.Render(false, 12345.0f);  // stale data everywhere in the mix
    ExpectMix(rig, ExpectedMix(c.paths, rig.ctx.GetMixChannels(), extra), CaseName(c) + " write");
    rig.Render(true, 7.0f);  // a later voice adds
    Expected e = ExpectedMix(c.paths, rig.ctx.GetMixChannels(), extra);
    if (c.source == kLayer1Filter && f1 && c.structure == kStructureSeries) {
      // The loop: osc 2 now hears filter 1's previous block.
      continue;
    }
    e.left += 7.0f;
    e.right += 7.0f;
    ExpectMix(rig, e, CaseName(c) + " add");
  }
}

TEST(VoiceRouting, ModulesRenderAfterTheSourcesTheyRead) {
  for (const PathCase& c : kPaths) {
    Rig rig;
    rig.Filters(c.filters);
    VoiceSources s = SourcesFor(c.structure, c.source);
    s.filterCutoff[2] = kSourceAdder2;  // a modulator pair into filter 3
    s.modFm[3] = kSourceMod3;
    rig.routing.Build(s);
    clockTick = 0;
    rig.Render();
    const CVoiceRouting& r = rig.routing;
    for (int i = 0; i < r.GetRenderCount(); ++i) {
      const CMIDISynth* m = r.GetRenderModule(i);
      for (int p = 0; p < kModuleInputPorts; ++p) {
        const float* b = m->inputs[p].buffer;
        if (!m->inputs[p].connected || !b) continue;
        for (int k = 0; k < r.GetRenderCount(); ++k) {
          const CMIDISynth* src = r.GetRenderModule(k);
          if (src == m || src->outputBuffer != b) continue;
          const bool loop = c.structure == kStructureSeries && c.source == kLayer1Filter && c.filters[0] == 'A';
          if (loop) continue;
          EXPECT_LT(k, i) << CaseName(c) << ": " << rig.Name(src) << " renders after its reader " << rig.Name(m);
        }
      }
    }
  }
}

TEST(VoiceRouting, Layer2ReadsFilter1AfterItRendersInEveryStructure) {
  // Filter 1 renders before osc 2 whenever it does not hear osc 2 itself.
  const int structures[] = {kStructureSplit, kStructureParallel};
  for (int st : structures) {
    Rig rig;
    rig.Filters("AAA");
    rig.routing.Build(SourcesFor(st, kLayer1Filter));
    clockTick = 0;
    rig.Render();
    EXPECT_LT(rig.filter[0]->renderedAt, rig.osc[1]->renderedAt) << st;
    EXPECT_LT(rig.osc[0]->renderedAt, rig.filter[0]->renderedAt) << st;
  }
}

TEST(VoiceRouting, AnUnrenderedSourceReadsZeros) {
  Rig rig;
  // A first note leaves filter 1's block full.
  rig.Filters("AAA");
  rig.routing.Build(SourcesFor(kStructureSplit, kLayer1Filter));
  rig.Render();
  ASSERT_NE(rig.routing.Block(FilterSlot(0))[0], 0.0f);
  // Filter 1 bypassed: it does not render, and layer 2 reading it hears nothing.
  rig.Filters("BAA");
  rig.routing.Build(SourcesFor(kStructureSplit, kLayer1Filter));
  rig.filter[0]->renderedAt = 0;
  rig.Render();
  EXPECT_EQ(rig.filter[0]->renderedAt, 0);
  EXPECT_EQ(rig.routing.Block(FilterSlot(0))[0], 0.0f);
  ExpectMix(rig, ExpectedMix("F2<O2,F3<O3||F2,F3|122", 2, 0.0f), "filter 1 bypassed");
}

TEST(VoiceRouting, AnInactiveOutputModuleStillLeavesTheMixWritten) {
  // All filters bypassed and osc 1 silent: osc 1 is the output module but does not render.
  Rig rig;
  rig.Filters("BBB");
  rig.osc[0]->SetInactive(true);
  rig.routing.Build(SourcesFor(kStructureSplit, kNoLayer1));
  EXPECT_EQ(rig.routing.GetOutputModule(), rig.osc[0]);
  rig.Render(false, 999.0f);
  ExpectMix(rig, Expected{kOsc[1] + kOsc[2], 0.0f}, "osc 1 silent");
  // Nothing renders at all: the first voice still clears the mix.
  for (Fixture* o : rig.osc) o->SetInactive(true);
  rig.routing.Build(SourcesFor(kStructureSplit, kNoLayer1));
  EXPECT_EQ(rig.routing.GetRenderCount(), 0);
  rig.Render(false, 999.0f);
  ExpectMix(rig, Expected{0.0f, 0.0f}, "all silent");
}

TEST(VoiceRouting, BypassToggledMidNoteKeepsTheMixWhole) {
  // Built stereo, then every filter bypassed (the mix turns mono): each stereo filter output
  // reaches the mono mix as the sum of its halves.
  Rig rig;
  rig.Filters("AAA");
  rig.routing.Build(SourcesFor(kStructureSplit, kNoLayer1));
  rig.ctx.SetMixChannels(1);
  rig.Render(false, 555.0f);
  ExpectMix(rig, ExpectedMix("F1<O1,F2<O2,F3<O3||F1,F2,F3|222", 1), "stereo into mono");
  // Built mono (all bypassed), then a filter switched on (the mix turns stereo): the mono
  // outputs fill both halves.
  rig.Filters("BBB");
  rig.routing.Build(SourcesFor(kStructureParallel, kNoLayer1));
  rig.ctx.SetMixChannels(2);
  rig.Render(false, 555.0f);
  const float half = 0.5f * (kOsc[0] + kOsc[1] + kOsc[2]);
  ExpectMix(rig, Expected{half, half}, "mono into stereo");
  rig.Render(true, 1.0f);
  ExpectMix(rig, Expected{1.0f + half, 1.0f + half}, "mono into stereo, added");
}

TEST(VoiceRouting, AnOutputThatOthersReadRendersThroughItsBlock) {
  // Split without layer-1 modulation: filter 1 goes to the mix, and layer 3's amplitude source
  // is "Filter 1" (its list offers it). Layer 3 hears filter 1, and filter 1 is heard once.
  Rig rig;
  rig.Filters("AAA");
  VoiceSources s = SourcesFor(kStructureSplit, kNoLayer1);
  s.oscVolume[2] = kSourceFilter1;
  rig.routing.Build(s);
  ASSERT_EQ(rig.routing.GetMixOutputCount(), 3);
  EXPECT_TRUE(rig.routing.MixesThroughBlock(0));
  EXPECT_FALSE(rig.routing.MixesThroughBlock(1));
  rig.Render(false, 31.0f);
  const float f1 = kGain[0] * kOsc[0];
  const float f2 = kGain[1] * kOsc[1];
  const float f3 = kGain[2] * (kOsc[2] + 0.25f * f1);  // osc 3 reads filter 1's left half
  ExpectMix(rig, Expected{0.25f * (f1 + f2 + f3), 0.75f * (f1 + f2 + f3)}, "filter 1 read by layer 3");
}

TEST(VoiceRouting, MonophonicModulatorsComeFromTheEngine) {
  Rig rig;
  rig.Filters("BBB");
  VoiceSources s = SourcesFor(kStructureSplit, kNoLayer1);
  s.global[0] = true;
  s.oscVolume[0] = kSourceMod1;   // the engine's modulator 1
  s.oscVolume[1] = kSourceMod2;   // the voice's own modulator 2
  s.oscFreq[2] = kSourceAdder1;   // engine's mod 1 + voice's mod 2
  s.modFm[0] = kSourceAudioInput;  // ignored: modulator 1 does not run in the voice
  rig.routing.Build(s);
  EXPECT_EQ(rig.osc[0]->inputs[2].source, rig.ctx.global[0].get());
  EXPECT_EQ(rig.osc[1]->inputs[2].source, rig.mod[1]);
  EXPECT_EQ(rig.adder[0]->inputs[0].source, rig.ctx.global[0].get());
  EXPECT_FALSE(rig.mod[0]->inputs[1].connected);
  EXPECT_EQ(rig.ctx.global[0]->GetConsumerCount(), 3);  // osc 1, adder 1, multiplier 1
  for (int i = 0; i < rig.routing.GetRenderCount(); ++i) EXPECT_NE(rig.routing.GetRenderModule(i), rig.mod[0]);
  rig.Render();
  const float g1 = rig.ctx.globalBlock[0][0];
  EXPECT_FLOAT_EQ(rig.ctx.mix[0], (kOsc[0] + g1) + (kOsc[1] + kMod[1]) + (kOsc[2] + g1 + kMod[1]));
  // The engine's source keeps no connection of this voice once it is undone.
  rig.routing.Disconnect();
  EXPECT_EQ(rig.ctx.global[0]->GetConsumerCount(), 0);
}

TEST(VoiceRouting, EngineSourcesAndEveryPortOfTheLayers) {
  Rig rig;
  rig.Filters("AAA");
  VoiceSources s = SourcesFor(kStructureSplit, kNoLayer1);
  s.oscVolume[0] = kSourceAudioInput;
  s.oscFreq[0] = kSourceInputEnvelope;  // phase modulation: port 4
  s.oscFreqType[1] = 1;
  s.oscFreq[1] = kSourceMod4;           // frequency modulation: port 3
  s.filterEnv[0] = kSourceMultiplier1;
  s.filterCutoff[0] = kSourceMod1;
  s.filterResonance[1] = kSourceMod2;
  s.filterGain[2] = kSourceMod3;
  s.filterPan[2] = kSourceAdder2;
  rig.routing.Build(s);
  struct Port {
    int slot;
    int port;
    const CMIDISynth* source;
    bool fixed;  // made once with the module table, kept between notes
  };
  const Port ports[] = {
      {OscSlot(0), 2, &rig.ctx.audioInput, false},
      {OscSlot(0), 4, &rig.ctx.inputEnvelope, false},
      {OscSlot(0), 3, nullptr, false},
      {OscSlot(1), 3, rig.mod[3], false},
      {OscSlot(1), 4, nullptr, false},
      {FilterEnvSlot(0), 0, rig.multiplier[0].get(), false},
      {FilterSlot(0), 2, rig.mod[0], false},
      {FilterSlot(1), 3, rig.mod[1], false},
      {FilterSlot(2), 4, rig.mod[2], false},
      {FilterSlot(2), 5, rig.adder[1].get(), false},
      {FilterSlot(0), 1, rig.osc[0], false},
      {FilterSlot(0), 0, rig.routing.GetModule(FilterEnvSlot(0)), true},
      {OscSlot(2), 0, rig.ampEnv[2], true},
      {OscSlot(2), 1, rig.routing.GetModule(FreqEnvSlot(2)), true},
  };
  for (const Port& p : ports) {
    const CMIDISynth* m = rig.routing.GetModule(p.slot);
    EXPECT_EQ(m->inputs[p.port].source, p.source) << "slot " << p.slot << " port " << p.port;
    EXPECT_EQ(m->inputs[p.port].connected, p.source != nullptr) << "slot " << p.slot << " port " << p.port;
  }
  // Undone: only the fixed envelope connections stay, and no source keeps a consumer.
  rig.routing.Disconnect();
  for (const Port& p : ports) {
    const CMIDISynth* m = rig.routing.GetModule(p.slot);
    EXPECT_EQ(m->inputs[p.port].connected, p.fixed) << "slot " << p.slot << " port " << p.port;
  }
  EXPECT_EQ(rig.ctx.audioInput.GetConsumerCount(), 0);
  EXPECT_EQ(rig.ctx.inputEnvelope.GetConsumerCount(), 0);
  EXPECT_EQ(rig.mod[3]->GetConsumerCount(), 0);
  EXPECT_EQ(rig.osc[0]->GetConsumerCount(), 0);
}

TEST(VoiceRouting, RepeatedNotesLeaveNoConsumersBehind) {
  // Many notes over the same modules: every consumer list ends where it started.
  Rig rig;
  const PathCase& a = kPaths[6];   // Split AAA: filters into the mix
  const PathCase& b = kPaths[20];  // Parallel AAA: oscillators added into osc 1
  for (int k = 0; k < 50; ++k) {
    const PathCase& c = k % 2 ? a : b;
    rig.Filters(c.filters);
    VoiceSources s = SourcesFor(c.structure, kNoLayer1);
    s.oscVolume[2] = kSourceFilter1;
    s.filterCutoff[1] = kSourceMod1;
    rig.routing.Build(s);
  }
  rig.routing.Disconnect();
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(rig.filter[j]->GetConsumerCount(), 0) << j;
    EXPECT_EQ(rig.osc[j]->GetConsumerCount(), 0) << j;
  }
  EXPECT_EQ(rig.mod[0]->GetConsumerCount(), 0);
  EXPECT_EQ(rig.ampEnv[0]->GetConsumerCount(), 1);  // the fixed connection to osc 1
}

TEST(VoiceRouting, SourcesOutsideTheirListsStillRenderFirst) {
  // Words moved by a MIDI link are not held to their lists: a modulator reading a later
  // modulator or filter 1 must still render after it.
  Rig rig;
  rig.Filters("AAA");
  VoiceSources s = SourcesFor(kStructureParallel, kNoLayer1);
  s.modFm[0] = kSourceMod2;
  s.oscVolume[0] = kSourceMod1;  // somebody reads modulator 1
  rig.routing.Build(s);
  clockTick = 0;
  rig.Render();
  EXPECT_LT(rig.mod[1]->renderedAt, rig.mod[0]->renderedAt);
  EXPECT_FLOAT_EQ(rig.routing.Block(ModSlot(0))[0], kMod[0] + kMod[1]);

  s = SourcesFor(kStructureSplit, kNoLayer1);
  s.modFm[1] = kSourceFilter1;
  s.oscVolume[1] = kSourceMod2;
  rig.routing.Build(s);
  clockTick = 0;
  rig.Render();
  EXPECT_LT(rig.filter[0]->renderedAt, rig.mod[1]->renderedAt);
  EXPECT_LT(rig.mod[1]->renderedAt, rig.osc[1]->renderedAt);
}

TEST(VoiceRouting, OneSumReadByEveryPortIsConnectedEverywhere) {
  // "Modulator 1 + Modulator 2" at every port that offers it: no connection may be dropped.
  Rig rig;
  rig.Filters("AAA");
  VoiceSources s = SourcesFor(kStructureSplit, kNoLayer1);
  for (int j = 0; j < 3; ++j) {
    s.oscVolume[j] = s.oscFreq[j] = kSourceAdder1;
    s.oscFreqType[j] = int16_t(j % 2);
    s.filterEnv[j] = s.filterCutoff[j] = s.filterResonance[j] = s.filterGain[j] = s.filterPan[j] = kSourceAdder1;
  }
  s.modFm[2] = s.modFm[3] = kSourceAdder1;
  rig.routing.Build(s);
  CAdder* sum = rig.adder[0].get();
  EXPECT_EQ(sum->GetConsumerCount(), 6 + 3 + 12 + 2);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(rig.osc[j]->inputs[2].source, sum) << j;
    EXPECT_EQ(rig.osc[j]->inputs[j % 2 ? 3 : 4].source, sum) << j;
    EXPECT_EQ(rig.routing.GetModule(FilterEnvSlot(j))->inputs[0].source, sum) << j;
    for (int p = 2; p <= 5; ++p) EXPECT_EQ(rig.filter[j]->inputs[p].source, sum) << j << " " << p;
  }
  EXPECT_EQ(rig.mod[3]->inputs[1].source, sum);
  // Heard: every layer adds the sum of modulators 1 and 2 at both its ports.
  rig.Render();
  const double m12 = double(kMod[0]) + kMod[1];
  double filters = 0.0;
  for (int j = 0; j < 3; ++j) filters += kGain[j] * (kOsc[j] + 2.0 * m12) + 4.0 * m12;
  EXPECT_NEAR(rig.ctx.mix[3], 0.25 * filters, 1e-4);
  EXPECT_NEAR(rig.ctx.mix[kN + 3], 0.75 * filters, 1e-4);
}

TEST(VoiceRouting, Layer1ModulatedByTheVoiceRendersEvenWhenSilent) {
  // A silent layer 1 whose amplitude source is one of the voice's own modules renders (it may
  // feed layer 2); with an engine source it stays out of the list.
  struct Case {
    VoiceSource source;
    bool renders;
  };
  const Case cases[] = {{kSourceMod1, true}, {kSourceAdder2, true}, {kSourceAudioInput, false},
                        {kSourceNone, false}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Filters("BBB");
    rig.osc[0]->SetInactive(true);
    VoiceSources s = SourcesFor(kStructureSplit, kNoLayer1);
    s.oscVolume[0] = c.source;
    rig.routing.Build(s);
    bool listed = false;
    for (int i = 0; i < rig.routing.GetRenderCount(); ++i) listed |= rig.routing.GetRenderModule(i) == rig.osc[0];
    EXPECT_EQ(listed, c.renders) << c.source;
  }
}
