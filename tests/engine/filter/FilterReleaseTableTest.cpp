// A released voice under a deep audio-rate sweep of its cutoff dies away as the same patch without
// its sweep does: the bound on the voice filters lets through what the note's input plays now,
// not the loudest it ever reached, so the amp envelope's release is heard whatever the sweep does.
// Each case (a resonant filter whose cutoff a "Sync to Note" modulator sweeps at audio rate, times
// a slow LFO, or with its depth rising on the modulator's envelope, or gliding with a legato line;
// short and long amp releases; resonance 64 and 127; 44100 and 96000 Hz) is judged against the same
// patch with its modulators silent (tools/ListeningRules.h): once that has fallen 40 dB under its
// held level, the render is 30 dB under its own no later than 0.5 s on; the release blooms no
// louder than the note held; the voice ends without an audible fade (a voice kept sounding until
// the engine's play-on limit cuts it fades out there); and the render stays finite.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

// (the test programs compile their sources as one unit: this file's names apart)
namespace release_table {

using qvscan::Plan;
using qvscan::Variant;

enum Sweep { kTimesLfo, kDepthRising, kGlide };
const char* const kSweepNames[] = {"audio rate times an LFO", "depth rising", "gliding"};
enum Release { kShort, kLong };

struct Case {
  Sweep sweep;
  int type;
  const char* typeName;
  int resonance;
  Release release;
};
const Case kCases[] = {
    {kTimesLfo, qv::kFilterLowpass24, "LP24", 127, kLong},      {kTimesLfo, qv::kFilterLowpass24, "LP24", 127, kShort},
    {kTimesLfo, qv::kFilterLowpass12, "LP12", 127, kShort},     {kTimesLfo, qv::kFilterHighpass12, "HP12", 127, kShort},
    {kTimesLfo, qv::kFilterBandpass12, "BP12", 127, kShort},    {kDepthRising, qv::kFilterLowpass24, "LP24", 127, kShort},
    {kGlide, qv::kFilterLowpass24, "LP24", 127, kShort},        {kTimesLfo, qv::kFilterLowpass24, "LP24", 64, kLong},
    {kTimesLfo, qv::kFilterLowpass24, "LP24", 64, kShort},      {kTimesLfo, qv::kFilterBandpass12, "BP12", 64, kShort},
};

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// Filter 1 of the default patch (a sawtooth), its cutoff on modulator 1 ("Sync to Note", an
// octave over the key), times modulator 2 (a "Low Freq Osc" about 1.8 Hz) or with its depth on
// its envelope; a key (or a legato line of three) held 0.5 s, then rung out.
Plan MakePlan(const Case& c, int rate) {
  Plan p;
  p.Set("f1ft", c.type);
  p.Set("f1re", c.resonance);
  p.Set("f1cf", 70);
  p.Set("m1lm", 0);
  p.Set("m1ct", 76);
  p.Set("m1vl", 127);
  p.Set("f1cm", c.sweep == kTimesLfo ? 5 : 2);  // "Modulator 1 * Modulator 2" or "Modulator 1"
  if (c.sweep == kTimesLfo) {
    p.Set("m2lm", 3);
    p.Set("m2ct", 80);
    p.Set("m2vl", 127);
  }
  if (c.sweep == kDepthRising) p.Set("m1ea", 62);
  if (c.release == kLong) p.Set("o1vr", 100);
  const int key = 48;
  size_t off = Frames(0.5, rate);
  if (c.sweep == kGlide) {
    p.Set("plmd", 1);  // "Monophonic", legato, portamento about 0.2 s
    p.Set("lega", 1);
    p.Set("pmtm", 55);
    const int keys[] = {key, key + 12, key - 5};
    for (int k = 0; k < 3; ++k) {
      p.On(Frames(0.2 * k, rate), keys[k], 100);
      p.Off(k < 2 ? Frames(0.2 * (k + 1) + 0.02, rate) : off, keys[k]);
    }
  } else {
    p.On(0, key, 100);
    p.Off(off, key);
  }
  p.frames = off + Frames(c.release == kLong ? 5.0 : 1.5, rate);
  p.notes = {{0, off, p.frames}};
  p.Sort();
  return p;
}

class FilterReleaseTable : public ::testing::TestWithParam<int> {};

TEST_P(FilterReleaseTable, AReleasedVoiceDiesAwayAsWithoutItsSweep) {
  const int rate = GetParam();
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(rate);
  qv::InternalBufferSize = 64;
  qv::CSynthEngine engine;
  engine.BuildParts(rate, nullptr, 0);
  ASSERT_TRUE(engine.SetHostBlockSize(512, 1));
  auto play = [&](const Plan& plan, Variant v) {
    engine.GetPreset()->LoadDefaultValues();
    qv::SeedEngineRandom(58);
    engine.Reset();
    return qvscan::Render(engine, plan, v, rate, nullptr);
  };
  for (const Case& c : kCases) {
    const Plan plan = MakePlan(c, rate);
    const qvlisten::Sound render = play(plan, Variant::kRender), resting = play(plan, Variant::kResting);
    const std::vector<qvlisten::Verdict> verdicts = {
        qvlisten::DiesAway(render, qvlisten::Renders{&resting}, plan.notes),
        qvlisten::ReleaseBloom(render, qvlisten::Renders{}, plan.notes), qvlisten::VoiceEnds(render, plan.notes),
        qvlisten::Finite(render)};
    const std::string broken = qvlisten::Broken(verdicts, rate);
    EXPECT_TRUE(broken.empty()) << kSweepNames[c.sweep] << " " << c.typeName << " resonance " << c.resonance
                                << (c.release == kLong ? " long" : " short") << " release at " << rate << " Hz"
                                << broken;
    // The die-away rule judged each case (the patch without its sweep died away within it).
    EXPECT_EQ(verdicts[0].judged, 1) << kSweepNames[c.sweep] << " " << c.typeName << " resonance " << c.resonance;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterReleaseTable, ::testing::Values(44100, 96000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace release_table
