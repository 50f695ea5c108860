// Filter envelopes sweeping the voice filters' cutoff with no modulation input, as users play them:
// opening from initial level 0 with a fast attack, rising to final level 127 in the release, and
// falling at once from the top; over the families (the plain two-pole and cascaded low-pass, the
// 24 dB high-pass, band-pass, band-stop and all-pass, a shelf, the peaking type, a one-pole and an
// Analog type), resonance 64, 100 and 127, internal blocks of 16, 64 and 128 samples, at 44100 and
// 96000 Hz. Each render (a three-note chord held, released and rung out) is judged by the listening
// rules (tools/ListeningRules.h) against the same filter held still along the sweep (its envelope
// held at one level for the whole note, at levels 8 steps apart over every level it passes; every
// step where a rule fails against those: a narrow resonance held between two places can miss every
// harmonic the sweep passes over) and against the same notes in state-variable form: no burst at
// the notes' start, no peak past max(+18 dBFS, twice the loudest held still), no release past
// max(the held notes' loudest, the held-still level) + 3 dB, no cliff, click or chatter where a
// filter changes form (a change within a note's first 10 ms is the onset rule's), finite, and
// sounding while held. The filter held still plays the same at every internal block: it is
// rendered once for the three, on one engine whose internal block is negotiated anew. The build
// runs the table in parts, by rate and envelope (CMakeLists.txt, QV_TEST_SHARDS_filter).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/filter/TablePlayer.h"
#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "params/ProgramBank.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

// (the test programs compile their sources as one unit: this file's names apart)
namespace envelope_table {

using qvscan::Plan;
using qvscan::Variant;

enum Shape { kFromZero, kFinalTop, kFallingFromTop, kShapeCount };
const char* const kShapeNames[] = {"from_zero", "final_top", "falling"};

const int kTypes[] = {qv::kFilterLowpass12,  qv::kFilterLowpass24,      qv::kFilterHighpass24,   qv::kFilterBandpass12,
                      qv::kFilterBandstop12, qv::kFilterAllpass12,      qv::kFilterHighShelve12, qv::kFilterPeaking6,
                      qv::kFilterHighpass6,  qv::kFilterAnalogLowpass24};
const char* const kTypeNames[] = {"LP12", "LP24", "HP24", "BP12", "BS12", "AP12", "HS12", "P6", "HP6", "ALP24"};
bool HasGainStage(int type) { return type == qv::kFilterHighShelve12 || type == qv::kFilterPeaking6; }

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// Filter 1 of the default patch (a sawtooth), its cutoff moved by its envelope alone, under a chord
// of three notes held 0.35 s and rung out for 0.45 s.
Plan MakePlan(Shape shape, int type, int resonance, int rate) {
  Plan p;
  p.Set("f1ft", type);
  p.Set("f1re", resonance);
  p.Set("f1cm", 0);
  if (HasGainStage(type)) p.Set("f1gn", 110);
  switch (shape) {
    case kFromZero:  // from the bottom to the top in about 5 ms, down to a low sustain
      p.Set("f1cf", 20);
      p.Set("f1fi", 0);
      p.Set("f1fa", 10);
      p.Set("f1fz", 127);
      p.Set("f1fc", 55);
      p.Set("f1fs", 20);
      p.Set("f1ff", 0);
      p.Set("f1fr", 40);
      break;
    case kFinalTop:  // a low sustain, and the cutoff opening to the top in the release
      p.Set("f1cf", 30);
      p.Set("f1fi", 0);
      p.Set("f1fa", 0);
      p.Set("f1fz", 127);
      p.Set("f1fc", 40);
      p.Set("f1fs", 15);
      p.Set("f1ff", 127);
      p.Set("f1fr", 55);
      break;
    default:  // at the top from the start and falling at once
      p.Set("f1cf", 40);
      p.Set("f1fi", 127);
      p.Set("f1fa", 0);
      p.Set("f1fz", 127);
      p.Set("f1fc", 30);
      p.Set("f1fs", 10);
      p.Set("f1ff", 0);
      p.Set("f1fr", 30);
      break;
  }
  const size_t on = Frames(0.002, rate), off = on + Frames(0.35, rate);
  for (int key : {45, 52, 57}) p.On(on, key, 100);
  for (int key : {45, 52, 57}) p.Off(off, key);
  p.frames = off + Frames(0.45, rate);
  p.notes = {{on, off, p.frames}};
  p.Sort();
  return p;
}

using Player = qvtest::TablePlayer;

// A part of the table: one rate and one envelope.
struct EnvelopePart {
  int rate;
  Shape shape;
};
void PrintTo(const EnvelopePart& p, std::ostream* os) { *os << kShapeNames[p.shape] << " at " << p.rate; }

class FilterEnvelopeTable : public ::testing::TestWithParam<EnvelopePart> {};

TEST_P(FilterEnvelopeTable, AnEnvelopeSweepPlaysAsTheFilterHeldStillAlongIt) {
  const EnvelopePart part = GetParam();
  const int rate = part.rate;
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(rate);
  // (the engines of a process follow the latest block negotiated: one at a time)
  Player player(rate, 64);
  {
    // the engine negotiated anew plays as a fresh one
    const Plan plan = MakePlan(part.shape, qv::kFilterLowpass24, 127, rate);
    player.InternalBlock(16);
    player.InternalBlock(128);
    const qvlisten::Sound kept = player.Play(plan, Variant::kRender, nullptr);
    Player fresh(rate, 128);
    const qvlisten::Sound anew = fresh.Play(plan, Variant::kRender, nullptr);
    ASSERT_TRUE(kept.left == anew.left && kept.right == anew.right);
  }
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    for (int resonance : {64, 100, 127}) {
      const int type = kTypes[i];
      const Plan plan = MakePlan(part.shape, type, resonance, rate);
      // The filter held still: the same at every internal block.
      player.InternalBlock(64);
      const std::vector<qvlisten::Sound> coarse = player.HeldStill(plan, qvscan::kHeldStillSpacing);
      // (their sums and loudest peak taken once for the three internal blocks)
      const qvlisten::Measured coarseSums(coarse);
      const float coarsePeak = qvlisten::LoudestPeak(coarseSums.renders);
      std::vector<qvlisten::Sound> fine;
      qvlisten::Measured fineSums;
      float finePeak = 0.0f;
      for (int internal : {16, 64, 128}) {
        player.InternalBlock(internal);
        qvscan::Trace trace;
        const qvlisten::Sound render = player.Play(plan, Variant::kRender, &trace);
        const qvlisten::Sound reference =
            trace.changes.empty() ? render : player.Play(plan, Variant::kReference, nullptr);
        const qvlisten::Energy sums(render);
        // The rules of level against the renders held still; every step where they fail.
        auto levels = [&](const qvlisten::Measured& still, float stillPeak) {
          return std::vector<qvlisten::Verdict>{
              qvlisten::Onset(render, sums, still, plan.notes), qvlisten::ReleaseBloom(render, sums, still, plan.notes),
              qvlisten::PeakBound(render, stillPeak), qvlisten::NoSilence(render, plan.notes, stillPeak * 1e-8f)};
        };
        std::vector<qvlisten::Verdict> verdicts = levels(coarseSums, coarsePeak);
        bool pass = true;
        for (const qvlisten::Verdict& v : verdicts) pass = pass && v.pass;
        if (!pass) {
          if (fine.empty()) {
            fine = player.HeldStill(plan, 1);
            fineSums = qvlisten::Measured(fine);
            finePeak = qvlisten::LoudestPeak(fineSums.renders);
          }
          verdicts = levels(fineSums, finePeak);
        }
        // (a change within a note's first 10 ms sets the notes' start in the two forms side by side:
        // the onset rule judges that)
        const std::vector<qvlisten::Change> changes = qvlisten::PastOnsets(trace.changes, plan.notes, rate);
        verdicts.push_back(qvlisten::LevelCliff(render, sums, reference, changes));
        verdicts.push_back(qvlisten::ClicksAtChanges(render, reference, changes));
        verdicts.push_back(qvlisten::Chatter(trace.lives, rate, 0.0));
        verdicts.push_back(qvlisten::Finite(render));
        // One line a case: every rule it breaks, with its worst place.
        const std::string broken = qvlisten::Broken(verdicts, rate);
        EXPECT_TRUE(broken.empty()) << kShapeNames[part.shape] << " " << kTypeNames[i] << " resonance " << resonance
                                    << " internal " << internal << " at " << rate << " Hz (" << trace.formChanges
                                    << " changes of form)" << broken;
      }
    }
  }
}

std::vector<EnvelopePart> Parts() {
  std::vector<EnvelopePart> parts;
  for (int rate : {44100, 96000})
    for (int s = 0; s < kShapeCount; ++s) parts.push_back(EnvelopePart{rate, Shape(s)});
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Parts, FilterEnvelopeTable, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<EnvelopePart>& info) {
                           return std::string(kShapeNames[info.param.shape]) + "_" + std::to_string(info.param.rate);
                         });

}  // namespace envelope_table
