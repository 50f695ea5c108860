// The renders held still along a filter envelope's sweep (tools/FilterRenders.h): the places they
// stand at cover every level the envelope passes, 8 steps apart, and each holds its cutoff still
// for the whole note (its sound does not depend on the envelope's times, where the moving
// envelope's does).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "tools/FilterRenders.h"

namespace {

using qvscan::HeldPlace;
using qvscan::Plan;

TEST(HeldStill, PlacesCoverEveryLevelTheEnvelopePasses) {
  const std::vector<int> none;
  const std::vector<int> full = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 127};
  const struct Row {
    const char* name;
    std::vector<std::pair<const char*, int>> steps;
    std::vector<int> levels[3];  // each filter's, place by place (empty: left as the patch has it)
  } rows[] = {
      {"the default patch: every level 127", {}, {none, none, none}},
      {"filter 1 from initial level 0", {{"f1fi", 0}}, {full, none, none}},
      {"its amount 0", {{"f1fi", 0}, {"f1mn", 0}}, {none, none, none}},
      {"filter 1 bypassed", {{"f1fi", 0}, {"f1bp", 1}}, {none, none, none}},
      {"a final level under the rest", {{"f1ff", 3}},
       {{3, 11, 19, 27, 35, 43, 51, 59, 67, 75, 83, 91, 99, 107, 115, 123, 127}, none, none}},
      {"a sustain level under the rest", {{"f1fs", 100}}, {{100, 108, 116, 124, 127}, none, none}},
      {"an attack level over the rest", {{"f1fi", 50}, {"f1fs", 50}, {"f1ff", 50}, {"f1fz", 66}}, {{50, 58, 66}, none, none}},
      {"levels 9 apart", {{"f1fi", 9}, {"f1fz", 0}, {"f1fs", 9}, {"f1ff", 9}}, {{0, 8, 9}, none, none}},
      {"levels 1 apart", {{"f1fi", 126}}, {{126, 127}, none, none}},
      // Filter 2 (bypassed by default) and 3 join in; each is held at its own levels, place by
      // place, and stays at its largest once passed it.
      {"filter 2 alone, from 20 to 100",
       {{"f1bp", 1}, {"f2bp", 0}, {"f2fi", 40}, {"f2fz", 100}, {"f2fs", 60}, {"f2ff", 20}},
       {none, {20, 28, 36, 44, 52, 60, 68, 76, 84, 92, 100}, none}},
      {"filter 2 bypassed, its envelope moving", {{"f2fi", 0}}, {none, none, none}},
      {"filters 1 and 3 together",
       {{"f1fi", 0}, {"f3bp", 0}, {"f3fi", 60}, {"f3fz", 75}, {"f3fs", 75}, {"f3ff", 75}},
       {full, none, {60, 68, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75, 75}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plan plan;
    for (const auto& s : row.steps) plan.Set(s.first, s.second);
    const std::vector<HeldPlace> places = qvscan::HeldStillPlaces(plan);
    size_t count = 1;
    for (const std::vector<int>& l : row.levels) count = std::max(count, l.size());
    ASSERT_EQ(places.size(), count);
    for (int f = 0; f < 3; ++f) {
      for (size_t k = 0; k < places.size(); ++k) {
        const int expected = row.levels[f].empty() ? -1 : row.levels[f][k];
        EXPECT_EQ(places[k].level[f], expected) << "filter " << f + 1 << ", place " << k;
      }
    }
  }
}

// A resonant low-pass whose envelope moves the cutoff from 0 through 127 to a sustain of 30, a
// chord at two velocities, released, and a note struck again after it.
Plan SweptPlan(int attack, int decay, int release) {
  Plan p;
  p.Set("f1ft", qv::kFilterLowpass24);
  p.Set("f1re", 110);
  p.Set("f1cf", 40);
  p.Set("f1mn", 100);
  p.Set("f1fi", 0);
  p.Set("f1fs", 30);
  p.Set("f1ff", 90);
  p.Set("f1fa", attack);
  p.Set("f1fc", decay);
  p.Set("f1fr", release);
  p.Set("o1vr", 50);
  const int rate = 44100;
  p.On(0, 48, 100);
  p.On(0, 55, 40);
  p.Off(size_t(0.25 * rate), 48);
  p.Off(size_t(0.25 * rate), 55);
  p.On(size_t(0.45 * rate), 48, 70);
  p.Off(size_t(0.6 * rate), 48);
  p.frames = size_t(0.9 * rate);
  p.Sort();
  return p;
}

// An engine at 44100 Hz, internal blocks of 64 under host blocks of 512, and what starts each
// render as on a fresh engine (the defaults, the process's generator seeded alike, Reset).
struct HeldEngine {
  static constexpr int kRate = 44100;
  HeldEngine() {
    qv::InternalBufferSize = 64;
    engine.BuildParts(kRate, nullptr, 0);
    EXPECT_TRUE(engine.SetHostBlockSize(512, 1));
  }
  void Fresh() {
    engine.GetPreset()->LoadDefaultValues();
    qv::SeedEngineRandom(51);
    engine.Reset();
  }
  qv::CSynthEngine engine;
};

TEST(HeldStill, EachRenderHoldsTheCutoffStill) {
  const int rate = HeldEngine::kRate;
  qvtest::BuildEngineTables(rate);
  qvtest::ProcessValuesGuard values;
  HeldEngine rig;
  qv::CSynthEngine& engine = rig.engine;
  auto fresh = [&rig]() { rig.Fresh(); };
  auto play = [&](const Plan& plan, qvscan::Variant v) {
    fresh();
    return qvscan::Render(engine, plan, v, rate, nullptr);
  };
  auto same = [](const qvlisten::Sound& a, const qvlisten::Sound& b) { return a.left == b.left && a.right == b.right; };
  const Plan fast = SweptPlan(10, 30, 20), slow = SweptPlan(70, 90, 80);
  // The moving envelope's times change its sound.
  ASSERT_FALSE(same(play(fast, qvscan::Variant::kStill), play(slow, qvscan::Variant::kStill)));
  const std::vector<HeldPlace> places = qvscan::HeldStillPlaces(fast);
  ASSERT_EQ(places.size(), 17u);
  // Held at a place, they do not: its envelope stands still through every stage.
  std::vector<qvlisten::Sound> held;
  for (size_t k : {size_t(0), size_t(8), size_t(16)}) {
    SCOPED_TRACE("place " + std::to_string(k));
    fresh();
    const qvlisten::Sound a = qvscan::RenderHeldStill(engine, fast, places[k], rate);
    fresh();
    const qvlisten::Sound b = qvscan::RenderHeldStill(engine, slow, places[k], rate);
    EXPECT_TRUE(same(a, b));
    EXPECT_GT(qvlisten::PeakOf(a), 1e-3f);
    held.push_back(a);
  }
  // Each place its own cutoff.
  EXPECT_FALSE(same(held[0], held[1]));
  EXPECT_FALSE(same(held[1], held[2]));
  // Without the cutoff modulation: a patch whose modulator sweeps the cutoff as well is held as
  // the one without it.
  Plan swept = fast;
  swept.Set("f1cm", 2);  // Modulator 1, a sine at audio rate
  swept.Set("m1lm", 1);
  swept.Set("m1ct", 90);
  fresh();
  ASSERT_FALSE(same(qvscan::Render(engine, swept, qvscan::Variant::kRender, rate, nullptr), play(fast, qvscan::Variant::kRender)));
  fresh();
  EXPECT_TRUE(same(qvscan::RenderHeldStill(engine, swept, places[8], rate), held[1]));
  // The whole set on one engine, reset before each, as each render alone.
  const std::vector<qvlisten::Sound> all = qvscan::RenderHeldStill(engine, fast, rate, fresh);
  ASSERT_EQ(all.size(), places.size());
  EXPECT_TRUE(same(all[8], held[1]));
  EXPECT_TRUE(same(all[16], held[2]));
}

// Two envelopes at their own paces (filter 1 opening from 0 to the top, filter 2 in series falling
// at once from the top to 0): the sweep passes combinations the grid, which holds them in step,
// leaves out; the path's places hold them.
TEST(HeldStill, PathPlacesHoldWhatTwoEnvelopesPassOutOfStep) {
  const int rate = HeldEngine::kRate;
  qvtest::BuildEngineTables(rate);
  qvtest::ProcessValuesGuard values;
  HeldEngine rig;
  qv::CSynthEngine& engine = rig.engine;
  auto fresh = [&rig]() { rig.Fresh(); };
  Plan plan = SweptPlan(10, 30, 20);
  plan.Set("vfst", 2);  // "Series"
  plan.Set("f2bp", 0);
  plan.Set("f2ft", qv::kFilterBandpass12);
  plan.Set("f2mn", 100);
  plan.Set("f2fi", 127);
  plan.Set("f2fz", 127);
  plan.Set("f2fa", 0);
  plan.Set("f2fc", 10);
  plan.Set("f2fs", 0);
  plan.Set("f2ff", 0);
  const std::vector<HeldPlace> grid = qvscan::HeldStillPlaces(plan);
  ASSERT_EQ(grid.size(), 17u);
  qvscan::Trace render, low, high;
  render.recordEnvelopes = low.recordEnvelopes = high.recordEnvelopes = true;
  fresh();
  qvscan::Render(engine, plan, qvscan::Variant::kRender, rate, &render);
  fresh();
  qvscan::Render(engine, qvscan::HeldStillPlan(plan, grid.front()), qvscan::Variant::kStill, rate, &low);
  fresh();
  qvscan::Render(engine, qvscan::HeldStillPlan(plan, grid.back()), qvscan::Variant::kStill, rate, &high);
  // One envelope alone: the grid holds every level it passes.
  EXPECT_TRUE(qvscan::PathPlaces(SweptPlan(10, 30, 20), render, low, high).empty());
  const std::vector<HeldPlace> path = qvscan::PathPlaces(plan, render, low, high);
  bool start = false, crossed = false, sustain = false;
  for (const HeldPlace& p : path) {
    SCOPED_TRACE("place " + std::to_string(p.level[0]) + ", " + std::to_string(p.level[1]));
    EXPECT_EQ(p.level[2], -1);
    // 8 steps apart as the grid, or exactly where both stand still: the sustain (filter 1 at 30,
    // filter 2 at 0), and the release's end (filter 1 at its final level, 90)
    const bool onGrid = (p.level[0] == 127 || p.level[0] % 8 == 0) && (p.level[1] == 127 || p.level[1] % 8 == 0);
    sustain = sustain || (p.level[0] == 30 && p.level[1] == 0);
    EXPECT_TRUE(onGrid || ((p.level[0] == 30 || p.level[0] == 90) && p.level[1] == 0));
    for (const HeldPlace& g : grid) EXPECT_FALSE(g.level[0] == p.level[0] && g.level[1] == p.level[1]);
    // filter 1 opens while filter 2 is still at the top; filter 2 is down while 1 is still up
    start = start || (p.level[0] <= 24 && p.level[1] == 127);
    crossed = crossed || (p.level[0] >= 112 && p.level[1] <= 16);
  }
  EXPECT_TRUE(start);
  EXPECT_TRUE(crossed);
  EXPECT_TRUE(sustain);
}

// A plan kept as text (a scan case as a test's fixture) reads back as it was written; a text that
// is not one is refused whole.
TEST(PlanText, ReadsBackWhatItWroteAndRefusesWhatItDidNot) {
  Plan p;
  p.Set("f1ft", 13);
  p.Set("f1re", 127);
  p.Set("f1re", 90);
  p.On(7, 60, 100);
  p.Bend(300, -8192);
  p.Off(4410, 60);
  p.frames = 9000;
  p.notes = {{7, 4410, 9000}};
  const std::string text = qvscan::PlanText(p);
  EXPECT_EQ(text, "frames=9000 notes=7:4410:9000 steps=f1ft:13,f1re:127,f1re:90 events=7:144:60:100,300:224:0:0,4410:128:60:0");
  Plan back;
  ASSERT_TRUE(qvscan::PlanFromText(text, &back));
  EXPECT_EQ(qvscan::PlanText(back), text);
  EXPECT_EQ(back.Step("f1re"), 90);
  for (const char* bad : {"", "frames=9000 notes= steps= ",  // no events field
                          "frames=x notes= steps= events=", "frames=9 notes=1:2 steps= events=",
                          "frames=9 notes= steps=zzzz:1 events=", "frames=9 notes= steps=f1re:1 events=1:144:300:0",
                          "frames=9 notes= steps=f1r:1 events="}) {
    Plan untouched = p;
    EXPECT_FALSE(qvscan::PlanFromText(bad, &untouched)) << bad;
    EXPECT_EQ(qvscan::PlanText(untouched), text) << bad;
  }
  Plan empty;
  ASSERT_TRUE(qvscan::PlanFromText("frames=0 notes= steps= events=", &empty));
  EXPECT_TRUE(empty.events.empty() && empty.steps.empty() && empty.notes.empty());
}

}  // namespace
