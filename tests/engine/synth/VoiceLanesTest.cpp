// The voices' lane path against their own kernels: the same notes through the same patches with
// the lanes off and in every lane set this processor runs give the same output, bit for bit.
// The patches cover every filter type with and without cutoff modulation in the stereo outputs
// the lanes take, the filter structures whose filters feed each other or are read as sources
// (which the lanes leave to the voice), a distortion stage, every filter bypassed (a mono mix),
// unison (also eight voices to a group, more than sixty-four voices in a block), and monophonic
// mode with legato and glide; the notes start and end at different points of different blocks,
// overlap, and outnumber the ring so that voices are stolen; parameters changed between notes
// leave voices of unlike render lists side by side. A cutoff swept at audio rate makes the filters'
// recursions run away, and the lanes bring each voice back as its own kernels do. Filters whose
// cutoff, gain and pan hold still while notes hold get their words and modulation inputs changed
// under them (a block may reuse the last one's design only while nothing it reads has moved).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VoiceTestSupport.h"
#include "core/VoiceLanes.h"
#include "params/EngineRandom.h"

using namespace qv;
using namespace qvtest;

namespace {

// Attack, decay to the sustain level, release; a filter envelope sweeps by its amount.
void Envelope(CEngineContext& e, int32_t block, int attack, int decay, int sustain, int release, int amount = 127) {
  namespace W = EnvelopeWord;
  SetWord(e, block, W::Slope, 0);
  SetWord(e, block, W::InitialLevel, 0);
  SetWord(e, block, W::AttackLevel, 127);
  SetWord(e, block, W::SustainLevel, sustain);
  SetWord(e, block, W::FinalLevel, 0);
  SetWord(e, block, W::AttackTime, attack);
  SetWord(e, block, W::DecayTime, decay);
  SetWord(e, block, W::ReleaseTime, release);
  SetWord(e, block, W::Amount, amount);
  SetWord(e, block, W::ModSrc, 0);
}

struct FilterSetting {
  int type;
  bool modulated;  // cutoff modulated by "Modulator 1"
};

// Three layers of computed tables through three filters in the given structure, modulator 1 a
// slow sine on every layer's pitch and on the cutoff of the modulated filters.
void LanePatch(EngineRig& rig, const FilterSetting (&f)[3], int structure) {
  CEngineContext& e = *rig.engine;
  for (int j = 0; j < 3; ++j) {
    LayerOn(e, j, {1 + j, 2 + j, 3 + 2 * j}, 90 - 10 * j);
    SetWord(e, kBlockOsc1 + j, OscWord::CoarseTune, 64 + 7 * j);
    Envelope(e, kBlockOsc1VolEnv + 2 * j, 5 + 3 * j, 40, 90, 20 + 5 * j);
    SetWord(e, kBlockOsc1FreqEnv + 2 * j, EnvelopeWord::ModType, 1);
    SetWord(e, kBlockOsc1FreqEnv + 2 * j, EnvelopeWord::ModSrc, kSourceMod1);
    const int32_t b = kBlockFilter1 + j;
    namespace F = FilterWord;
    SetWord(e, b, F::Bypass, 0);
    SetWord(e, b, F::FilterType, f[j].type);
    SetWord(e, b, F::Cutoff, 50 + 15 * j);
    SetWord(e, b, F::Resonance, 20 + 15 * j);
    SetWord(e, b, F::Gain, 64);
    SetWord(e, b, F::Distortion, 0);
    SetWord(e, b, F::KeySync, 64);
    SetWord(e, b, F::CutoffModSrc, f[j].modulated ? 2 : 0);  // "Modulator 1"
    SetWord(e, b, F::Pan, 30 + 30 * j);
    SetWord(e, b, F::PanVelSens, 80);
    SetWord(e, b, F::PanKeySens, 50);
    Envelope(e, kBlockFilter1Env + j, 4 + 2 * j, 50, 40, 30, 90 - 20 * j);
  }
  namespace M = ModulatorWord;
  SetWord(e, kBlockMod1, M::WaveType, 0);
  SetWord(e, kBlockMod1, M::Mode, 3);
  SetWord(e, kBlockMod1, M::CoarseTune, 70);
  SetWord(e, kBlockMod1, M::Volume, 30);
  SetWord(e, kBlockMod1, M::PolyMode, 0);
  SetWord(e, kBlockMod1, M::FmSource, 0);
  rig.Set(kParamVoiceFilterStructure, structure);
  rig.Set(kParamPolyphony, 0);
  rig.Set(kParamUnison, 0);
  rig.Set(kParamNumberOfVoices, 0);  // 8 voices: the ninth note steals
}

struct Case {
  std::string name;
  std::function<void(EngineRig&)> patch;
  int hostBlock = 512;
  bool lanesRun = true;  // some filter of some block runs in lanes
  int blocks = 36;
  int held = 4;  // the blocks a note holds before its release
  std::function<void(EngineRig&, int)> during = nullptr;  // before each block (its number)
  bool bounded = false;  // some voice's filter recursion is brought back into range (or swept)
};

// A change before block 5 that the notes from then on take, so the voices of a block differ.
Case BetweenNotes(const std::string& name, std::function<void(EngineRig&)> patch,
                  std::function<void(EngineRig&)> change) {
  Case c{name, std::move(patch)};
  c.during = [change](EngineRig& r, int b) {
    if (b == 5) change(r);
  };
  return c;
}

// A word set before the block of that number.
struct WordChange {
  int block;
  int32_t unit, word, value;
};

// Filters 2 and 3 without envelope, so that their cutoff, gain and pan hold still while the notes
// hold (each block's design can be the last one's), and the words set under them as the blocks
// go by; from block lanesOff to before lanesOn the voices render with their own kernels. A block
// must hear every change, in the lanes as in the kernels.
Case SteadyCase(const std::string& name, const FilterSetting (&f)[3], const std::vector<WordChange>& changes,
                int blocks = 36, int lanesOff = -1, int lanesOn = -1) {
  const std::vector<FilterSetting> fs(f, f + 3);
  Case c{name, [fs](EngineRig& r) {
           const FilterSetting g[3] = {fs[0], fs[1], fs[2]};
           LanePatch(r, g, kStructureSplit);
           for (int j = 1; j < 3; ++j) SetWord(*r.engine, kBlockFilter1Env + j, EnvelopeWord::Amount, 0);
         }};
  c.blocks = blocks;
  c.held = 24;
  c.during = [changes, lanesOff, lanesOn, set = int32_t(0)](EngineRig& r, int b) mutable {
    for (const WordChange& w : changes) {
      if (w.block == b) SetWord(*r.engine, w.unit, w.word, w.value);
    }
    if (b == lanesOff) {
      set = GetVoiceLaneSet();
      SetVoiceLaneSet(kVoiceLanesOff);
    }
    if (b == lanesOn) SetVoiceLaneSet(set);
  };
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Every type in each filter slot, modulated and not (Split: all three filters pan into the mix).
  for (int t = 0; t < kFilterTypeCount; ++t) {
    for (int m = 0; m < 2; ++m) {
      const FilterSetting f[3] = {{t, m == 0}, {(t + 8) % kFilterTypeCount, m == 1}, {(t + 16) % kFilterTypeCount, m == 0}};
      cases.push_back({"types " + std::to_string(f[0].type) + "/" + std::to_string(f[1].type) + "/" +
                           std::to_string(f[2].type) + (m ? " second modulated" : " first and third modulated"),
                       [f](EngineRig& r) { LanePatch(r, f, kStructureSplit); }});
    }
  }
  const FilterSetting plain[3] = {{5, false}, {13, true}, {0, false}};
  const FilterSetting analog[3] = {{19, true}, {21, false}, {17, false}};
  cases.push_back({"parallel", [plain](EngineRig& r) { LanePatch(r, plain, kStructureParallel); }});
  cases.push_back({"series: mono filters feed the last", [analog](EngineRig& r) { LanePatch(r, analog, kStructureSeries); }});
  cases.push_back({"filter 1 modulates layer 2's level",
                   [plain](EngineRig& r) {
                     LanePatch(r, plain, kStructureSplit);
                     SetWord(*r.engine, kBlockOsc1VolEnv + 2, EnvelopeWord::ModSrc, kSourceFilter1);
                   }});
  // A filter with a distortion stage pans through its shaper: its voice renders whole.
  cases.push_back({"a distortion stage on filter 2",
                   [analog](EngineRig& r) {
                     LanePatch(r, analog, kStructureSplit);
                     SetWord(*r.engine, kBlockFilter1 + 1, FilterWord::Distortion, 3);
                   },
                   512, false});
  cases.push_back({"every filter bypassed: a mono mix",
                   [plain](EngineRig& r) {
                     LanePatch(r, plain, kStructureSplit);
                     for (int j = 0; j < 3; ++j) FilterBypass(*r.engine, j, true);
                   },
                   512, false});
  cases.push_back({"unison of five with pan spread",
                   [analog](EngineRig& r) {
                     LanePatch(r, analog, kStructureSplit);
                     r.Set(kParamUnison, 1);
                     r.Set(kParamUnisonVoices, 3);
                     r.Set(kParamPanSpread, 100);
                   }});
  // Nine long notes of eight unison voices: up to 72 voices in a block.
  cases.push_back({"unison of eight, sixteen voices, long releases",
                   [analog](EngineRig& r) {
                     LanePatch(r, analog, kStructureSplit);
                     for (int j = 0; j < 3; ++j)
                       SetWord(*r.engine, kBlockOsc1VolEnv + 2 * j, EnvelopeWord::ReleaseTime, 127);
                     r.Set(kParamNumberOfVoices, 1);
                     r.Set(kParamUnison, 1);
                     r.Set(kParamUnisonVoices, 6);
                   }});
  // Voices whose render lists differ in length, or in a filter at the same place, share blocks.
  auto unison = [analog](int voices) {
    return [analog, voices](EngineRig& r) {
      LanePatch(r, analog, kStructureSplit);
      r.Set(kParamUnison, 1);
      r.Set(kParamUnisonVoices, voices);
    };
  };
  cases.push_back(BetweenNotes("layer 3 silenced between notes",
                               [plain](EngineRig& r) { LanePatch(r, plain, kStructureSplit); },
                               [](EngineRig& r) { SetWord(*r.engine, kBlockOsc1 + 2, OscWord::Volume, 0); }));
  cases.push_back(BetweenNotes("filter 2's type changed between notes, in unison", unison(2), [](EngineRig& r) {
    SetWord(*r.engine, kBlockFilter1 + 1, FilterWord::FilterType, 4);
  }));
  // The group's voices compute new tables while their sub-voices play them.
  cases.push_back(BetweenNotes("unison, layer 1's second wave changed while notes hold", unison(3), [](EngineRig& r) {
    SetWord(*r.engine, kBlockOsc1, OscWord::Wave1 + 6 + OscWord::WaveVolume, 40);
  }));
  cases.push_back({"monophonic, legato with glide",
                   [plain](EngineRig& r) {
                     LanePatch(r, plain, kStructureSplit);
                     r.Set(kParamPolyphony, 1);
                     r.Set(kParamLegato, 1);
                     r.Set(kParamPortamentoTime, 40);
                   }});
  cases.push_back({"host blocks of 300 (internal 60)", [analog](EngineRig& r) { LanePatch(r, analog, kStructureSplit); },
                   300});
  // A cutoff swept at audio rate: the recursions run away and are brought back into range, in
  // some voices of a lane group and not in others (the notes' velocities move their cutoffs).
  cases.push_back({"filter 1 swept at audio rate until it runs away",
                   [](EngineRig& r) {
                     r.Set(248, 82);   // "Filter 1: Cutoff Freq"
                     r.Set(247, 100);  // "Filter 1: Resonance"
                     r.Set(253, 127);  // "Filter 1: Frequency Vel Sens"
                     r.Set(256, 4);    // "Filter 1: Frequency Mod Src": "Modulator 1 + Modulator 2"
                     r.Set(528, 1);    // "Mod 1: Mode": "Fixed Freq"
                     r.Set(533, 127);  // "Mod 1: Coarse Tune": its top
                   },
                   512, true, 160});
  cases.back().bounded = true;
  // Words and modulation inputs that change while notes hold still.
  const FilterSetting mixed[3] = {{2, true}, {14, false}, {18, false}};
  const struct {
    const char* name;
    FilterSetting f[3];
  } steady[] = {{"two-pole, cascade, one-pole", {{5, false}, {13, false}, {0, false}}},
                {"Analog", {{19, false}, {21, false}, {17, false}}},
                {"modulated all-pass, high-pass cascade, Analog high-pass", {mixed[0], mixed[1], mixed[2]}}};
  namespace F = FilterWord;
  const int32_t f2 = kBlockFilter1 + 1, f3 = kBlockFilter1 + 2, env3 = kBlockFilter1Env + 2;
  const std::vector<WordChange> words = {
      {14, f2, F::Cutoff, 72},      {16, f3, F::KeySync, 100},          {18, f2, F::Resonance, 95},
      {20, f3, F::Gain, 90},        {22, f2, F::Pan, 110},              {24, f3, F::CutoffVelSens, 100},
      {26, f2, F::GainVelSens, 20}, {28, f3, F::ResonanceVelSens, 110}, {30, f2, F::PanVelSens, 10},
      {31, f3, F::Cutoff, 40},      {33, f3, F::KeySync, 64}};
  // "Modulator 1" (2) connected to a port and taken away again; filter 3's envelope wakes up.
  const std::vector<WordChange> inputs = {
      {14, f2, F::GainModSrc, 2}, {17, f3, F::ResonanceModSrc, 2}, {20, f2, F::PanModSrc, 2},
      {23, f3, F::CutoffModSrc, 2}, {25, env3, EnvelopeWord::Amount, 60}, {27, f2, F::GainModSrc, 0},
      {27, f3, F::ResonanceModSrc, 0}, {27, f2, F::PanModSrc, 0}, {27, f3, F::CutoffModSrc, 0},
      {30, env3, EnvelopeWord::Amount, 0}};
  // The voices' own kernels render blocks 14..17 (the lanes off) while a cutoff and a gain move;
  // they come back to LanePatch's words as the lanes take over, whose first block still ramps.
  const std::vector<WordChange> own = {{15, f2, F::Cutoff, 110}, {16, f3, F::Gain, 100}, {18, f2, F::Cutoff, 65},
                                       {18, f3, F::Gain, 64}};
  for (const auto& p : steady) {
    cases.push_back(SteadyCase(std::string("steady filters, words change while notes hold: ") + p.name, p.f, words));
    cases.push_back(SteadyCase(std::string("steady filters, modulation inputs come and go: ") + p.name, p.f, inputs));
    cases.push_back(SteadyCase(std::string("steady filters, their own kernels render a few blocks: ") + p.name, p.f,
                               own, 22, 14, 18));
  }
  return cases;
}

// The blocks each voice's filters rendered again under the bound on their recursions, by ring
// node and voice (the main voice, then its unison voices).
std::vector<int32_t> BoundedBlocksOfVoices(EngineRig& rig) {
  std::vector<int32_t> counts;
  for (int node = 0; node < kMaxRingNodes; ++node) {
    const VoiceRingNode* n = rig.engine->GetRingNode(node);
    if (!n) continue;
    std::vector<CMIDISynth*> voices = {n->voice};
    for (CMIDISynth* u : n->unison) voices.push_back(u);
    for (CMIDISynth* v : voices) {
      if (!v) continue;
      int32_t blocks = 0;
      for (int j = 0; j < 3; ++j) blocks += static_cast<CComplexMidiSynth*>(v)->GetFilter(j)->BoundedBlocks;
      counts.push_back(blocks);
    }
  }
  return counts;
}

// Notes that start and end at different points of different blocks, overlap, and number nine.
std::vector<float> PlayCase(const Case& c, int32_t laneSet, int32_t* lanesRun, std::vector<int32_t>* bounded) {
  EXPECT_TRUE(SetVoiceLaneSet(laneSet));
  SeedEngineRandom(20261214u);  // the denormal noise and each note's random pitch
  EngineRig rig((BuildVoiceTables(44100), 44100), c.hostBlock, 2, 0, false);
  c.patch(rig);
  rig.Run();  // the parameters take effect
  const int h = c.hostBlock;
  std::vector<float> out;
  *lanesRun = 0;
  for (int b = 0; b < c.blocks; ++b) {
    std::vector<MidiEventRecord> ev;
    if (b < 9) ev.push_back(On((b * 37) % h, 40 + 3 * b, 60 + 7 * b));
    if (b >= c.held && b < c.held + 9) ev.push_back(Off((b * 53 + 11) % h, 40 + 3 * (b - c.held)));
    if (b == 20) ev.push_back(On(h - 4, 70, 127));
    if (b == 27) ev.push_back(Off(3, 70));
    if (c.during) c.during(rig, b);
    rig.Run(ev);
    *lanesRun += rig.engine->GetLaneFilterCount();
    out.insert(out.end(), rig.left.begin(), rig.left.begin() + h);
    out.insert(out.end(), rig.right.begin(), rig.right.begin() + h);
  }
  *bounded = BoundedBlocksOfVoices(rig);
  return out;
}

TEST(VoiceLanes, EveryLaneSetRendersTheVoicesOwnBits) {
  const int32_t was = GetVoiceLaneSet();
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    int32_t ran = 0;
    std::vector<int32_t> ownBounded, lanesBounded;
    const std::vector<float> own = PlayCase(c, kVoiceLanesOff, &ran, &ownBounded);
    EXPECT_EQ(ran, 0);
    // The bound acts where the case says (and, where a modulator moves a cutoff, may play a block
    // in state-variable form), in the same voices and blocks in every lane set (each voice
    // brought back in some blocks and not in others: its notes' counts differ).
    if (c.bounded) {
      EXPECT_GT(*std::max_element(ownBounded.begin(), ownBounded.end()), 0);
    }
    double peak = 0.0;
    for (float v : own) peak = std::max(peak, double(std::fabs(v)));
    ASSERT_GT(peak, 1e-3) << "the patch sounds";
    for (int32_t set = kVoiceLanesSse2; set <= WidestVoiceLaneSet(); ++set) {
      const std::vector<float> lanes = PlayCase(c, set, &ran, &lanesBounded);
      ASSERT_EQ(lanes.size(), own.size());
      EXPECT_EQ(lanesBounded, ownBounded) << "lane set " << set;
      size_t first = 0;
      while (first < own.size() && std::memcmp(&own[first], &lanes[first], sizeof(float)) == 0) ++first;
      EXPECT_EQ(first, own.size()) << "lane set " << set << ": first different sample " << first << " of "
                                   << own.size();
      if (c.lanesRun) {
        EXPECT_GT(ran, 0) << "lane set " << set;
      } else {
        EXPECT_EQ(ran, 0) << "lane set " << set;
      }
    }
  }
  SetVoiceLaneSet(was);
}

}  // namespace
