// A first-order filter into a gain stage (a peak or a shelf), and the reverse, both cutoffs swept
// by a stepped modulator plus a sawtooth and by filter envelopes that open again in the release: a
// phrase of short notes, each let go at another place of the modulators' cycles. Every first-order
// type (the plain one-poles and the Analog ones) meets every gain-stage type (Peaking 6, the 6 and
// 12 dB shelves) both ways round; the rows take series and parallel, resonance 100 and 127, cut
// and boost, a square, a sawtooth and a sample-and-hold modulator, internal blocks of 8, 16 and
// 64 and 22050, 44100 and 96000 Hz in turn.
//
// Each render is judged against the same patch without its cutoff modulation (its envelopes as
// they are), which no sweep can pump: its peak at most max(+18 dBFS, twice that patch's), each
// note's release no louder than the note held or that patch plays over the note (3 dB give), no
// click at any note-off that the patch without its modulation does not have there, and finite.
// (A peak or shelf whose input alone passed what the note played while held once had its
// section's range fall below nothing at the note-off: cracks of +23 to +78 dBFS in 6 rows, in
// both forms alike.)
// Optimised, the table runs in the win64 tree (CMakeLists.txt, QV_TEST_SHARDS_filter).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter/TablePlayer.h"
#include "engine/synth/EngineTestVoice.h"
#include "engine/synth/VoiceTestSupport.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

// (the test programs compile their sources as one unit: this file's names apart)
namespace first_order_table {

using qvscan::Plan;
using qvscan::Variant;

struct Named {
  int type;
  const char* name;
};
const Named kFirstOrder[] = {{qv::kFilterLowpass6, "LP6"},          {qv::kFilterHighpass6, "HP6"},
                             {qv::kFilterAllpass6, "AP6"},          {qv::kFilterLowShelve6, "LS6"},
                             {qv::kFilterHighShelve6, "HS6"},       {qv::kFilterAnalogLowpass6, "ALP6"},
                             {qv::kFilterAnalogHighpass6, "AHP6"}};
const Named kGainStages[] = {{qv::kFilterPeaking6, "P6"},
                             {qv::kFilterLowShelve6, "LS6"},
                             {qv::kFilterHighShelve6, "HS6"},
                             {qv::kFilterLowShelve12, "LS12"},
                             {qv::kFilterHighShelve12, "HS12"}};
const Named kWaves[] = {{4, "square"}, {2, "sawtooth"}, {9, "random sample-and-hold"}};
const int kInternals[] = {8, 16, 64};
const int kRates[] = {22050, 44100, 96000};

bool HasGainStage(int type) {
  return type == qv::kFilterPeaking6 || type == qv::kFilterLowShelve6 || type == qv::kFilterHighShelve6 ||
         type == qv::kFilterLowShelve12 || type == qv::kFilterHighShelve12;
}

struct Row {
  Named first, second;  // filter 1, filter 2
  bool series;
  int resonance;
  bool boost;
  Named wave;
  int modulatorVolume;
  int internal, rate;
};

std::string Describe(const Row& r) {
  return std::string(r.first.name) + (r.series ? " into " : " beside ") + r.second.name + ", resonance " +
         std::to_string(r.resonance) + (r.boost ? ", boost" : ", cut") + ", " + r.wave.name + " at volume " +
         std::to_string(r.modulatorVolume) + ", internal " + std::to_string(r.internal) + " at " +
         std::to_string(r.rate) + " Hz";
}

// Every pair both ways round, the other settings in turn (each of them with every type).
std::vector<Row> Rows() {
  std::vector<Row> rows;
  int k = 0;
  for (bool reverse : {false, true})
    for (const Named& f : kFirstOrder)
      for (const Named& g : kGainStages) {
        rows.push_back(Row{reverse ? g : f, reverse ? f : g, k % 2 == 0, (k / 2) % 2 ? 127 : 100, (k / 4) % 2 == 1,
                           kWaves[k % 3], (k / 5) % 2 ? 32 : 8, kInternals[(k / 3) % 3], kRates[(k / 9) % 3]});
        ++k;
      }
  return rows;
}

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// Both cutoffs by modulator 1 (the row's wave, Fixed Freq) plus modulator 2 (a sawtooth), and by
// envelopes from 0 that fall to a sustain and open again to the top in the release; filter 1
// follows the key a little; unison of four. 24 short notes over three octaves, of 35 to 63 ms, 30
// to 46 ms apart: each let go at another place of the modulators' cycles, and rung out before the
// next key (whose sound starts with the internal block that holds its note-on).
Plan MakePlan(const Row& r) {
  Plan p;
  p.Set("vfst", r.series ? 2 : 1);
  p.Set("f1bp", 0);
  p.Set("f2bp", 0);
  p.Set("f1ft", r.first.type);
  p.Set("f2ft", r.second.type);
  p.Set("f1cf", 38);
  p.Set("f2cf", 92);
  p.Set("f1re", r.resonance);
  p.Set("f2re", r.resonance);
  p.Set("f1ks", 26);
  if (HasGainStage(r.first.type)) p.Set("f1gn", r.boost ? 100 : 32);
  if (HasGainStage(r.second.type)) p.Set("f2gn", r.boost ? 100 : 32);
  const char* const names[] = {"f1", "f2"};
  const int decay[] = {40, 61}, sustain[] = {56, 78}, amount[] = {99, 94};
  for (int f = 0; f < 2; ++f) {
    const std::string n = names[f];
    p.Set((n + "fi").c_str(), 0);
    p.Set((n + "fa").c_str(), 0);
    p.Set((n + "fz").c_str(), 127);
    p.Set((n + "fc").c_str(), decay[f]);
    p.Set((n + "fs").c_str(), sustain[f]);
    p.Set((n + "ff").c_str(), 127);
    p.Set((n + "mn").c_str(), amount[f]);
    p.Set((n + "cm").c_str(), 4);  // Modulator 1 + Modulator 2
  }
  p.Set("m1lm", 1);
  p.Set("m1ct", 76);
  p.Set("m1wt", r.wave.type);
  p.Set("m1vl", r.modulatorVolume);
  p.Set("m1dc", 61);
  p.Set("m2lm", 1);
  p.Set("m2ct", 44);
  p.Set("m2wt", 2);
  p.Set("m2vl", 96);
  p.Set("m2dc", 75);
  p.Set("unis", 1);
  p.Set("vcun", 4);
  p.Set("unps", 62);
  size_t at = Frames(0.002, r.rate);
  const size_t internal = size_t(r.internal);
  for (int k = 0; k < 24; ++k) {
    const size_t held = Frames(0.035 + 0.001 * ((k * 13) % 29), r.rate);
    const size_t gap = Frames(0.030 + 0.001 * ((k * 7) % 17), r.rate);
    const int key = 36 + (k * 7) % 37;
    p.On(at, key, 60 + (k * 11) % 60);
    p.Off(at + held, key);
    p.notes.push_back({at, at + held, (at + held + gap) / internal * internal});
    at += held + gap;
  }
  p.notes.back().end = at + Frames(0.4, r.rate);
  p.frames = p.notes.back().end;
  p.Sort();
  return p;
}

// Each note-off as a place the click rule judges: the internal block that holds it.
std::vector<qvlisten::Change> NoteOffs(const Plan& plan, int internal) {
  std::vector<qvlisten::Change> offs;
  for (const qvlisten::NoteSpan& n : plan.notes) {
    qvlisten::Change c;
    c.first = c.last = n.off / size_t(internal) * size_t(internal);
    c.step = size_t(internal);
    offs.push_back(c);
  }
  return offs;
}

// The rules above, the render against the patch without its cutoff modulation; the release rule
// and the click rule judge every note.
std::vector<qvlisten::Verdict> Judge(const Plan& plan, int internal, const qvlisten::Sound& render,
                                     const qvlisten::Sound& still) {
  return {qvlisten::PeakBound(render, qvlisten::PeakOf(still)), qvlisten::ReleaseBloom(render, still, plan.notes),
          qvlisten::ClicksAtChanges(render, still, NoteOffs(plan, internal)), qvlisten::Finite(render)};
}

TEST(FilterFirstOrderTable, NoCrackAtAnyNoteOffOfAFirstOrderFilterBesideAGainStage) {
  qvtest::ProcessValuesGuard values;
  for (const Row& r : Rows()) {
    const Plan plan = MakePlan(r);
    qvtest::BuildEngineTables(r.rate);
    qvtest::TablePlayer player(r.rate, r.internal);
    const qvlisten::Sound render = player.Play(plan, Variant::kRender);
    const qvlisten::Sound still = player.Play(plan, Variant::kStill);
    const std::vector<qvlisten::Verdict> verdicts = Judge(plan, r.internal, render, still);
    EXPECT_TRUE(qvlisten::Broken(verdicts, r.rate).empty()) << Describe(r) << qvlisten::Broken(verdicts, r.rate);
    EXPECT_EQ(verdicts[1].judged, 24) << Describe(r);
  }
}

// The case the scan found cracking (seed 33, case 157) and its loudest neighbours: an all-pass 6
// at resonance 127 into a peak 6 cut at resonance 127, both cutoffs by a square at Fixed Freq 76
// plus a sawtooth and by envelopes that open again in the release, in unison, 22050 Hz, internal
// block 16 in host blocks of 128. At the last note's note-off each played a crack of +26 to +71
// dBFS (one sample, then 1 ms near Nyquist over full scale), in both forms alike.
const char* const kAllpassIntoPeak =
    "frames=84778 notes=64:21892:33037,33037:40678:84778 steps=vfst:2,f1bp:0,f2bp:0,f1ft:2,f1cf:38,f1re:127,f1ks:"
    "26,f2ft:12,f2cf:92,f2re:127,f2gn:32,f1fi:0,f1fa:0,f1fz:127,f1fc:40,f1fs:56,f1mn:99,f2fi:0,f2fa:0,f2fz:127,f2"
    "fc:61,f2fs:78,f2mn:94,m1lm:1,m1ct:76,m1wt:4,m1vl:8,m1dc:61,m2lm:1,m2ct:44,m2wt:2,m2vl:96,m2dc:75,f1cm:4,f2cm"
    ":4,unis:1,vcun:4,unps:62,tntp:10 events=64:144:42:125,64:144:45:49,64:224:0:64,1348:224:66:63,2632:224:7:63,"
    "3916:224:80:62,5200:224:32:62,6484:224:120:61,7768:224:91:61,9052:224:73:61,10336:224:66:61,11620:224:73:61,"
    "12904:224:91:61,14188:224:120:61,15472:224:32:62,16756:224:80:62,18040:224:7:63,19324:224:66:63,20608:224:0:"
    "64,21892:128:42:0,21892:128:45:0,33037:144:43:117,40678:128:43:0";
struct Neighbour {
  const char* what;
  std::vector<std::pair<const char*, int>> steps;  // over the case's own
};
const Neighbour kNeighbours[] = {
    {"seed 33, case 157", {}},
    {"modulator 1 at volume 32", {{"m1vl", 32}}},
    {"modulator 2 at Fixed Freq 42", {{"m2ct", 42}}},
    {"modulator 1 at volume 32, modulator 2 at Fixed Freq 45", {{"m1vl", 32}, {"m2ct", 45}}},
    {"filter 2's cutoff at 127", {{"f2cf", 127}}},
};

TEST(FilterKeptCases, AnAllpassIntoAPeakCutLetsGoWithoutACrack) {
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(22050);
  qvtest::TablePlayer player(22050, 16, 128);
  for (const Neighbour& c : kNeighbours) {
    Plan plan;
    ASSERT_TRUE(qvscan::PlanFromText(kAllpassIntoPeak, &plan));
    for (const auto& step : c.steps) plan.Set(step.first, step.second);
    const qvlisten::Sound render = player.Play(plan, Variant::kRender);
    const qvlisten::Sound still = player.Play(plan, Variant::kStill);
    const std::vector<qvlisten::Verdict> verdicts = Judge(plan, 16, render, still);
    EXPECT_TRUE(qvlisten::Broken(verdicts, 22050).empty()) << c.what << qvlisten::Broken(verdicts, 22050);
    EXPECT_EQ(verdicts[1].judged, 2) << c.what;
  }
}

// The case itself across the host's rates and blocks and the internal blocks (a negative range for
// the released peak's section cracks at 8 of these, at every rate).
TEST(FilterKeptCases, AnAllpassIntoAPeakCutLetsGoWithoutACrackAtAnyRateOrBlock) {
  qvtest::ProcessValuesGuard values;
  Plan plan;
  ASSERT_TRUE(qvscan::PlanFromText(kAllpassIntoPeak, &plan));
  for (int rate : {22050, 44100, 96000, 192000}) {
    qvtest::BuildEngineTables(rate);
    for (const std::pair<int, int>& blocks : {std::make_pair(4, 128), std::make_pair(16, 128), std::make_pair(128, 128),
                                              std::make_pair(16, 4096), std::make_pair(128, 4096)}) {
      qvtest::TablePlayer player(rate, blocks.first, blocks.second);
      const qvlisten::Sound render = player.Play(plan, Variant::kRender);
      const qvlisten::Sound still = player.Play(plan, Variant::kStill);
      const std::vector<qvlisten::Verdict> verdicts = Judge(plan, blocks.first, render, still);
      EXPECT_TRUE(qvlisten::Broken(verdicts, rate).empty())
          << rate << " Hz, internal " << blocks.first << ", host block " << blocks.second << qvlisten::Broken(verdicts, rate);
      EXPECT_EQ(verdicts[1].judged, 2);
    }
  }
}

}  // namespace first_order_table
