// Where the bound on the voice filters' recursions steps in or lets go, a listener hears nothing of
// it: the transitions a user plays (a sweep whose depth rises on its modulator's envelope, a depth
// that a slow LFO swells and fades, a "Sync to Note" modulator gliding with a legato line, a sweep
// that fades through a long release, a sweep that stops while the note holds) over the plain
// families and the shelf and peaking types, at resonance 0, 64 and 127, at 44100 and 96000 Hz,
// each held to every listening rule (tools/ListeningRules.h): no level cliff and no click where a
// filter changes form (against the same note rendered wholly in state-variable form), no
// switching back and forth, no release that blooms, no voice cut while it sounds, and still
// bounded. One note each (its release and end are its own), rendered as short as shows the
// transition; the patch without its sweep (and, at resonance 0, without filters) is rendered
// once for the transitions that play the same note. The build runs the table in parts
// (CMakeLists.txt, QV_TEST_SHARDS_filter).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "params/ProgramBank.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

namespace {

using qvscan::Plan;
using qvscan::Variant;

enum Transition { kDepthRising, kLfoDepth, kGlide, kLongRelease, kSweepStops, kTransitionCount };
const char* const kTransitionNames[] = {"depth_rising", "lfo_depth", "glide", "long_release", "sweep_stops"};

// The note each transition plays: one key held 0.6 s (the depth rising or under the LFO, the
// sweep that stops), a legato line of three keys over 0.75 s (the glide), one key held 0.3 s (the
// long release); each rings out until its voice has ended.
enum Phrase { kHeld, kLegato, kShortHeld };
Phrase PhraseOf(Transition t) { return t == kGlide ? kLegato : (t == kLongRelease ? kShortHeld : kHeld); }

// The types: the plain families (low-pass as a section and a cascade, high-pass, band-pass,
// band-stop, all-pass) and a shelf and the peaking type, boosted.
const int kTypes[] = {qv::kFilterLowpass12, qv::kFilterLowpass24, qv::kFilterHighpass12, qv::kFilterBandpass12,
                      qv::kFilterBandstop6, qv::kFilterAllpass12, qv::kFilterLowShelve12, qv::kFilterPeaking6};
const char* const kTypeNames[] = {"LP12", "LP24", "HP12", "BP12", "BS6", "AP12", "LS12", "P6"};
bool HasGainStage(int type) {
  return type == qv::kFilterLowShelve12 || type == qv::kFilterPeaking6 || type == qv::kFilterHighShelve12;
}

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// Filter 1 of the default patch (a sawtooth), cutoff step 82, its cutoff on modulator 1 (or 1
// times 2), played by the transition's note.
Plan MakePlan(Transition t, int type, int resonance, int rate) {
  Plan p;
  p.Set("f1ft", type);
  p.Set("f1re", resonance);
  p.Set("f1cf", 82);
  if (HasGainStage(type)) p.Set("f1gn", 110);
  p.Set("f1cm", t == kLfoDepth ? 5 : 2);  // "Modulator 1 * Modulator 2" or "Modulator 1"
  // Modulator 1: a sine at audio rate ("Fixed Freq" note 76, about 660 Hz) at full depth.
  p.Set("m1lm", 1);
  p.Set("m1ct", 76);
  p.Set("m1vl", 127);
  switch (t) {
    case kDepthRising:
      p.Set("m1ea", 62);  // its envelope rises over about 0.3 s
      break;
    case kLfoDepth:
      p.Set("m2lm", 3);  // "Low Freq Osc", about 1.8 Hz
      p.Set("m2ct", 80);
      p.Set("m2vl", 127);
      break;
    case kGlide:
      p.Set("plmd", 1);  // "Monophonic", legato, portamento about 0.2 s
      p.Set("lega", 1);
      p.Set("pmtm", 55);
      p.Set("m1lm", 0);  // "Sync to Note", an octave above the key
      p.Set("m1ct", 76);
      break;
    case kLongRelease:
      p.Set("o1vr", 76);  // the amplitude falls over about 0.7 s, the sweep over about 0.3 s
      p.Set("m1er", 62);
      break;
    case kSweepStops:
      p.Set("m1ec", 58);  // the sweep's depth decays to nothing over about 0.2 s
      p.Set("m1es", 0);
      break;
    default:
      break;
  }
  const int key = 48, velocity = 100;
  switch (PhraseOf(t)) {
    case kHeld: {
      const size_t off = Frames(0.6, rate);
      p.On(0, key, velocity);
      p.Off(off, key);
      p.frames = off + Frames(0.45, rate);
      p.notes = {{0, off, p.frames}};
      break;
    }
    case kLegato: {
      // Three keys, each pressed 20 ms before the last is let go.
      const int keys[] = {key, key + 12, key - 5};
      for (int k = 0; k < 3; ++k) {
        p.On(Frames(0.25 * k, rate), keys[k], velocity);
        p.Off(Frames(0.25 * (k + 1) + (k < 2 ? 0.02 : 0.0), rate), keys[k]);
      }
      p.frames = Frames(0.75 + 0.45, rate);
      p.notes = {{0, Frames(0.75, rate), p.frames}};
      break;
    }
    case kShortHeld: {
      const size_t off = Frames(0.3, rate);
      p.On(0, key, velocity);
      p.Off(off, key);
      p.frames = off + Frames(1.0, rate);
      p.notes = {{0, off, p.frames}};
      break;
    }
  }
  p.Sort();
  return p;
}

// The engine of a part, built once (building one costs more than a render): host blocks of 512,
// internal blocks of 64 (128 above 48000 Hz). Each render starts from the defaults, the process's
// generator seeded alike and Reset (every voice stopped hard, the ring and the effects anew), so
// that it plays as on a fresh engine; the first render of each part checks that it does.
class Player {
 public:
  explicit Player(int rate) : rate_(rate) {
    qv::InternalBufferSize = 64;
    engine_.BuildParts(rate, nullptr, 0);
    EXPECT_TRUE(engine_.SetHostBlockSize(512, 1));
  }
  qvlisten::Sound Play(const Plan& plan, Variant v, qvscan::Trace* trace) { return Play(engine_, plan, v, trace); }
  qvlisten::Sound PlayFresh(const Plan& plan, Variant v, qvscan::Trace* trace) {
    qv::CSynthEngine engine;
    engine.BuildParts(rate_, nullptr, 0);
    EXPECT_TRUE(engine.SetHostBlockSize(512, 1));
    return Play(engine, plan, v, trace);
  }

 private:
  qvlisten::Sound Play(qv::CSynthEngine& engine, const Plan& plan, Variant v, qvscan::Trace* trace) {
    engine.GetPreset()->LoadDefaultValues();
    qv::SeedEngineRandom(51);
    engine.Reset();
    return qvscan::Render(engine, plan, v, rate_, trace);
  }
  qvtest::ProcessValuesGuard values_;
  int rate_;
  qv::CSynthEngine engine_;
};

// The period of the slowest modulator moving the cutoff (the LFO's, 0.1 Hz x 100^(80 / 127)).
double SlowestPeriod(Transition t) { return t == kLfoDepth ? 1.0 / (0.1 * std::pow(100.0, 80.0 / 127.0)) : 0.0; }

// A part of the table: one rate and one note, with the transitions that play it (the patch
// without its sweep is the same for all of them).
struct TransitionPart {
  int rate;
  Phrase phrase;
};
const char* const kPhraseNames[] = {"held", "legato", "short"};
void PrintTo(const TransitionPart& p, std::ostream* os) { *os << kPhraseNames[p.phrase] << " at " << p.rate; }

class FilterTransitionTable : public ::testing::TestWithParam<TransitionPart> {};

TEST_P(FilterTransitionTable, TheBoundIsNotHeardWhereItActs) {
  const TransitionPart part = GetParam();
  const int rate = part.rate;
  std::vector<Transition> transitions;
  for (int t = 0; t < kTransitionCount; ++t)
    if (PhraseOf(Transition(t)) == part.phrase) transitions.push_back(Transition(t));
  qvtest::BuildEngineTables(rate);
  Player player(rate);
  // The engine kept from render to render plays as a fresh one (after a render that leaves it
  // otherwise than it started).
  {
    const Plan plan = MakePlan(transitions.back(), qv::kFilterLowpass24, 127, rate);
    player.Play(MakePlan(transitions[0], kTypes[0], 64, rate), Variant::kReference, nullptr);
    const qvlisten::Sound kept = player.Play(plan, Variant::kRender, nullptr);
    const qvlisten::Sound fresh = player.PlayFresh(plan, Variant::kRender, nullptr);
    ASSERT_TRUE(kept.left == fresh.left && kept.right == fresh.right);
  }
  // The dry note (every filter bypassed) is the same for every type.
  const float dryPeak = qvlisten::PeakOf(player.Play(MakePlan(transitions[0], kTypes[0], 0, rate), Variant::kDry, nullptr));
  for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i) {
    for (int resonance : {0, 64, 127}) {
      const int type = kTypes[i];
      const qvlisten::Sound still = player.Play(MakePlan(transitions[0], type, resonance, rate), Variant::kStill, nullptr);
      const float stillPeak = qvlisten::PeakOf(still);
      const qvlisten::Measured stillSums(qvlisten::Renders{&still});  // (for every transition)
      ASSERT_GT(stillPeak, 0.0f) << "the note sounds";
      for (Transition t : transitions) {
        const Plan plan = MakePlan(t, type, resonance, rate);
        qvscan::Trace trace;
        const qvlisten::Sound render = player.Play(plan, Variant::kRender, &trace);
        // The reference is judged against only where the render changes form.
        const qvlisten::Sound reference = trace.changes.empty() ? render : player.Play(plan, Variant::kReference, nullptr);
        const qvlisten::Energy sums(render);
        std::vector<qvlisten::Verdict> verdicts = {
            qvlisten::LevelCliff(render, sums, reference, trace.changes),
            qvlisten::ClicksAtChanges(render, reference, trace.changes),
            qvlisten::Chatter(trace.lives, rate, SlowestPeriod(t)),
            qvlisten::ReleaseBloom(render, sums, stillSums, plan.notes),
            qvlisten::VoiceEnds(render, sums, plan.notes),
            qvlisten::Finite(render),
            qvlisten::PeakBound(render, stillPeak),
            qvlisten::NoSilence(render, plan.notes, stillPeak * 1e-8f),
        };
        if (resonance == 0 && !HasGainStage(type)) verdicts.push_back(qvlisten::DryBound(render, dryPeak));
        // One line a case: every rule it breaks, with its worst place.
        const std::string broken = qvlisten::Broken(verdicts, rate);
        EXPECT_TRUE(broken.empty()) << kTransitionNames[t] << " " << kTypeNames[i] << " resonance " << resonance << " at "
                                    << rate << " Hz (" << trace.formChanges << " changes of form)" << broken;
      }
    }
  }
}

std::vector<TransitionPart> Parts() {
  std::vector<TransitionPart> parts;
  for (int rate : {44100, 96000})
    for (Phrase p : {kHeld, kLegato, kShortHeld}) parts.push_back(TransitionPart{rate, p});
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Parts, FilterTransitionTable, ::testing::ValuesIn(Parts()),
                         [](const ::testing::TestParamInfo<TransitionPart>& info) {
                           return std::string(kPhraseNames[info.param.phrase]) + "_" + std::to_string(info.param.rate);
                         });

}  // namespace
