// The voice filters' cutoff swept at audio rate ("Modulator 1 + Modulator 2", modulator 1 at
// "Fixed Freq") while a four-note chord is held, over the space a user can reach: every filter
// type, resonance from none to the top, three sweep rates, a wide and a narrow sweep; the sample
// rate at both ends of what the engine takes and between, the host's block from the largest down
// to internal blocks of four samples, notes that start inside a host block, and filter 1, filter 2
// or both in each routing. The plain two-pole and cascaded recursions turn unstable under such a
// sweep; each is brought back into range smoothly. What a listener hears stays finite, never
// louder than +18 dBFS or twice what the same patch plays without the sweep (the sweep adds no
// burst, at the onset, in the held chord or in a note after a rest), at no resonance never louder
// than twice the chord without any filter (a plain filter without resonance cannot make its
// input louder), and never drops out while the notes sound.
//
// Two tables. The first holds every type at the rates between (44100 and 96000 Hz, host blocks of
// 512, filter 1), half a second of chord: the recursions run away within the first milliseconds of
// a note, and held for four seconds it gives every case the same verdict. The second moves the
// host, the rate and the routing along the axes above, for the plain types (the ones the bound
// holds), with a note after a rest. Both run in parts, which the build registers as tests of their
// own (CMakeLists.txt, QV_TEST_SHARDS_filter). The cases a listener reported are held longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "params/ParameterTable.h"
#include "params/ProgramBank.h"
#include "support/SoundChecks.h"

namespace {

using qv::MakeParameterCode;

int Param(const char* code) { return qv::ParameterIndexFromCode(MakeParameterCode(code)); }

// Silence and drop-outs count from this long after each note's start: its attack is over.
constexpr double kSoundsAfter = 0.02;

struct Sweep {
  int coarse;  // "Mod 1: Coarse Tune" in "Fixed Freq": a note number, 64 about 330 Hz, 127 about 12.5 kHz
  int depth;   // "Mod 1: Volume" and "Mod 2: Volume": 127 sweeps the whole table, 8 an octave or two
};

enum Routing { kFilter1, kFilter2, kSplit, kParallel, kSeries };
const char* const kRoutingNames[] = {"filter 1", "filter 2", "Split", "Parallel", "Series"};

// Where the patch plays: the host's rate and block, "Internal Buffer Size", where in its host block
// each note starts and how hard it is played, which filters play and how, how long the chord
// holds, and whether a single note follows after a rest.
struct Host {
  int rate = 44100;
  int block = 512;
  int internalBuffer = 64;
  int offset = 0;
  int velocity = 100;
  Routing routing = kFilter1;
  double seconds = 0.5;
  bool noteAfterRest = false;
};
std::string Describe(const Host& h) {
  return std::to_string(h.rate) + " Hz, host block " + std::to_string(h.block) + ", internal " +
         std::to_string(h.internalBuffer) + ", notes at " + std::to_string(h.offset) + " velocity " +
         std::to_string(h.velocity) + ", " + kRoutingNames[h.routing];
}

struct Rendering {
  std::vector<float> frames;  // left and right interleaved: every check takes both alike
  size_t noteAt = 0;          // the frame the note after the rest starts in (0: none)
};

// The engine a host plays through, built once for its rate, block and internal block (under the
// sanitizers building one costs more than most renders). Each render starts from the defaults,
// the process's generator seeded alike and Reset (every voice stopped hard, the ring and the
// effects anew), so that it plays as on a fresh engine; each part checks once that it does
// (ExpectKeptEnginePlaysAsFresh).
class HostEngine {
 public:
  explicit HostEngine(const Host& h) : rate_(h.rate), block_(h.block), internalBuffer_(h.internalBuffer) {
    Build(engine_);
  }
  bool Fits(const Host& h) const { return h.rate == rate_ && h.block == block_ && h.internalBuffer == internalBuffer_; }

  // Both channels of the chord (notes 48, 55, 60 and 64) held for h.seconds through the routing's
  // filters of the default patch (cutoff step 82, both alike), their cutoff modulated by the sweep
  // or not at all, or with every filter bypassed (dry); then, when asked, a rest and note 57. The
  // tables for the rate are built by the caller.
  Rendering Play(const Host& h, int type, int resonance, const Sweep* sweep, bool dry = false) {
    return Render(engine_, h, type, resonance, sweep, dry);
  }
  // The same on an engine built for this render alone.
  Rendering PlayFresh(const Host& h, int type, int resonance, const Sweep* sweep, bool dry = false) {
    qv::CSynthEngine engine;
    Build(engine);
    return Render(engine, h, type, resonance, sweep, dry);
  }

 private:
  void Build(qv::CSynthEngine& engine) {
    qv::InternalBufferSize = internalBuffer_;
    engine.BuildParts(rate_, nullptr, 0);
    EXPECT_TRUE(engine.SetHostBlockSize(block_, 1)) << rate_ << " Hz, host block " << block_ << ", internal "
                                                     << internalBuffer_;
  }
  static Rendering Render(qv::CSynthEngine& engine, const Host& h, int type, int resonance, const Sweep* sweep,
                          bool dry);

  qvtest::ProcessValuesGuard values_;  // first: it keeps the values the engine's construction changes
  int rate_, block_, internalBuffer_;
  qv::CSynthEngine engine_;
};

Rendering HostEngine::Render(qv::CSynthEngine& engine, const Host& h, int type, int resonance, const Sweep* sweep,
                             bool dry) {
  engine.GetPreset()->LoadDefaultValues();
  qv::SeedEngineRandom(7);
  engine.Reset();
  auto set = [&engine](const char* code, int step) { engine.GetPreset()->SetParameterRaw(Param(code), step, false); };
  const bool one = h.routing != kFilter2, two = h.routing != kFilter1;
  for (const char* f : {"f1", "f2"}) {
    const std::string p(f);
    set((p + "cf").c_str(), 82);
    set((p + "ft").c_str(), type);
    set((p + "re").c_str(), resonance);
    set((p + "cm").c_str(), sweep ? 4 : 0);  // "Modulator 1 + Modulator 2"
  }
  set("f1bp", one && !dry ? 0 : 1);
  set("f2bp", two && !dry ? 0 : 1);
  set("vfst", h.routing == kSplit ? 0 : (h.routing == kParallel ? 1 : 2));
  set("o2bp", h.routing == kSplit ? 0 : 1);  // Split: filter 2 filters layer 2
  set("m1lm", 1);                            // "Fixed Freq"
  if (sweep) {
    set("m1ct", sweep->coarse);
    set("m1vl", sweep->depth);
    set("m2vl", sweep->depth);
  }
  std::vector<float> left(size_t(h.block)), right(size_t(h.block));
  Rendering out;
  auto run = [&](const std::vector<qv::MidiEventRecord>& ev, bool keep) {
    engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), qv::SilentInputBlock, left.data(),
                            right.data());
    if (!keep) return;
    for (int i = 0; i < h.block; ++i) {
      out.frames.push_back(left[size_t(i)]);
      out.frames.push_back(right[size_t(i)]);
    }
  };
  run({}, false);  // the parameters take effect
  std::vector<qv::MidiEventRecord> chord, release;
  for (int note : {48, 55, 60, 64}) {
    chord.push_back(qvtest::On(h.offset, note, h.velocity));
    release.push_back(qvtest::Off(0, note));
  }
  const int blocks = std::max(1, int(h.seconds * h.rate) / h.block);
  for (int b = 0; b < blocks; ++b) run(b == 0 ? chord : std::vector<qv::MidiEventRecord>{}, true);
  if (h.noteAfterRest) {
    run(release, false);
    for (int b = 0; b < int(0.2 * h.rate) / h.block; ++b) run({}, false);
    out.noteAt = out.frames.size() / 2;
    for (int b = 0; b < std::max(1, blocks / 2); ++b)
      run(b == 0 ? std::vector<qv::MidiEventRecord>{qvtest::On(h.offset, 57, h.velocity)} : std::vector<qv::MidiEventRecord>{},
          true);
  }
  return out;
}

// The kept engine, after the renders before (which leave it otherwise than it started), plays a
// swept case as an engine built for it alone does, bit for bit.
void ExpectKeptEnginePlaysAsFresh(HostEngine& engine, const Host& h, int type, int resonance, const Sweep& sweep) {
  const Rendering kept = engine.Play(h, type, resonance, &sweep);
  const Rendering fresh = engine.PlayFresh(h, type, resonance, &sweep);
  ASSERT_TRUE(kept.frames == fresh.frames && kept.noteAt == fresh.noteAt)
      << Describe(h) << ", type " << type << " resonance " << resonance << " coarse " << sweep.coarse << " depth "
      << sweep.depth << ": the kept engine plays otherwise than a fresh one";
}

// The frame from which 64 frames in a row lie below `quiet` on both channels, once each note's
// attack is over (`settle` frames from the start of its block); the number of frames when there
// is none.
size_t FirstSilentRun(const Rendering& r, size_t settle, float quiet) {
  const std::vector<float>& out = r.frames;
  const size_t frames = out.size() / 2;
  size_t run = 0;
  for (size_t i = settle; i < frames; ++i) {
    if (r.noteAt > 0 && i >= r.noteAt && i < r.noteAt + settle) {
      run = 0;
      continue;
    }
    run = std::fabs(out[2 * i]) < quiet && std::fabs(out[2 * i + 1]) < quiet ? run + 1 : 0;
    if (run == 64) return i - 63;
  }
  return frames;
}

// The peak of the patch without the sweep (what each of its sweeps is held against).
float StillPeak(HostEngine& engine, const Host& h, int type, int resonance) {
  SCOPED_TRACE(Describe(h) + ", type " + std::to_string(type) + " resonance " + std::to_string(resonance) +
               " without the sweep");
  const Rendering still = engine.Play(h, type, resonance, nullptr);
  EXPECT_EQ(qvtest::FirstNotFinite(still.frames), still.frames.size());
  const float stillPeak = qvtest::PeakOf(still.frames);
  EXPECT_GT(stillPeak, 0.0f) << "the chord sounds";
  return stillPeak;
}

bool PlainType(int type) { return type >= qv::kFilterLowpass12 && type <= qv::kFilterBandstop12; }

// The patch's case against its bounds: finite, at most the larger of +18 dBFS (the level the
// Analog types' clipped states reach under such sweeps) and twice what it plays without the sweep
// (stillPeak: some types ring far louder at full resonance), a plain type at no resonance at most
// twice the chord with every filter bypassed (dryPeak, 0 for the others), and no drop-out while
// the notes sound.
void ExpectBoundedAndSounding(HostEngine& engine, const Host& h, int type, int resonance, const Sweep& sweep,
                              float stillPeak, float dryPeak) {
  SCOPED_TRACE(Describe(h) + ", type " + std::to_string(type) + " resonance " + std::to_string(resonance) +
               " coarse " + std::to_string(sweep.coarse) + " depth " + std::to_string(sweep.depth));
  ASSERT_TRUE(stillPeak > 0.0f && std::isfinite(stillPeak)) << "without the sweep " << stillPeak;
  const float bound = std::max(8.0f, 2.0f * stillPeak);
  // Silence: 160 dB below the patch without the sweep. What the bound or a broken state would
  // leave is nothing at all; a 24 dB low-pass swept to the bottom of the table, or two narrow
  // band-passes in series, let through a whisper of the chord 110 to 130 dB below it.
  const float quiet = stillPeak * 1e-8f;
  const Rendering out = engine.Play(h, type, resonance, &sweep);
  ASSERT_EQ(qvtest::FirstNotFinite(out.frames), out.frames.size());
  const float peak = qvtest::PeakOf(out.frames);
  EXPECT_LE(peak, bound) << "without the sweep " << stillPeak;
  if (dryPeak > 0.0f) {
    EXPECT_LE(peak, 2.0f * dryPeak) << "without a filter " << dryPeak;
  }
  const size_t settle = size_t(kSoundsAfter * h.rate) + size_t(h.offset);
  EXPECT_EQ(FirstSilentRun(out, settle, quiet), out.frames.size() / 2) << "silence from frame (of "
                                                                        << out.frames.size() / 2 << ")";
}

// Every case of a type on one host: the patch without the sweep (and without any filter where
// the resonance-0 rule applies) once, then each sweep.
void PlayCases(HostEngine& engine, const Host& h, int type, std::initializer_list<int> resonances,
               const std::vector<Sweep>& sweeps) {
  float dry = 0.0f;
  for (int resonance : resonances) {
    if (resonance == 0 && PlainType(type) && dry == 0.0f)
      dry = qvtest::PeakOf(engine.Play(h, type, 0, nullptr, true).frames);
    const float still = StillPeak(engine, h, type, resonance);
    for (const Sweep& sweep : sweeps)
      ExpectBoundedAndSounding(engine, h, type, resonance, sweep, still, resonance == 0 ? dry : 0.0f);
  }
}

const std::vector<Sweep> kSweeps = {{64, 127}, {100, 127}, {127, 127}, {64, 8}, {100, 8}, {127, 8}};

// ---- the first table: every type, filter 1, 44100 and 96000 Hz ----

struct Part {
  int rate;
  int firstType, lastType;
};
void PrintTo(const Part& p, std::ostream* os) { *os << p.rate << " Hz, types " << p.firstType << " to " << p.lastType; }

class FilterRunawayTable : public ::testing::TestWithParam<Part> {};

TEST_P(FilterRunawayTable, AudioRateSweepsStayBoundedAndNeverDropOut) {
  const Part part = GetParam();
  qvtest::BuildEngineTables(part.rate);
  Host h;
  h.rate = part.rate;
  HostEngine engine(h);
  for (int type = part.firstType; type <= part.lastType; ++type) {
    PlayCases(engine, h, type, {0, 64, 110, 127}, kSweeps);
    if (type == part.firstType) ExpectKeptEnginePlaysAsFresh(engine, h, part.lastType, 127, kSweeps[0]);
  }
}

std::string PartName(const ::testing::TestParamInfo<Part>& info) {
  return std::to_string(info.param.rate) + "_types_" + std::to_string(info.param.firstType) + "_" +
         std::to_string(info.param.lastType);
}

INSTANTIATE_TEST_SUITE_P(Parts, FilterRunawayTable,
                         ::testing::Values(Part{44100, 0, 11}, Part{44100, 12, 22}, Part{96000, 0, 11},
                                           Part{96000, 12, 22}),
                         PartName);

// ---- the second table: the host's rate and block, the notes' place and the routing ----

// A row moves one axis (or two) away from the first table and plays the plain types (or a
// family's share of them) at the resonances given, under the sweeps given, each with a note after
// a rest.
struct Axis {
  const char* name;
  Host host;
  std::vector<int> types;
  std::vector<int> resonances;
  std::vector<Sweep> sweeps;
};
void PrintTo(const Axis& a, std::ostream* os) { *os << a.name; }

const std::vector<int> kPlainTypes = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The families a routing multiplies: low-pass, high-pass, band-pass and band-stop, each shape and
// its cascade.
const std::vector<int> kRoutedTypes = {5, 6, 10, 13, 14, 15, 16};
const std::vector<Sweep> kAxisSweeps = {{64, 127}, {100, 127}, {127, 8}, {64, 8}};

Host At(int rate, int block = 512, int internal = 64, int offset = 0, Routing routing = kFilter1) {
  Host h;
  h.rate = rate;
  h.block = block;
  h.internalBuffer = internal;
  h.offset = offset;
  h.routing = routing;
  h.noteAfterRest = true;
  return h;
}

Host Hard(Host h) {
  h.velocity = 127;
  return h;
}

std::vector<Axis> Axes() {
  return {
      // The rates at both ends, every plain type at no resonance and the top one.
      {"rate_22050", At(22050), kPlainTypes, {0, 127}, kAxisSweeps},
      {"rate_192000", At(192000), kPlainTypes, {0, 127}, kAxisSweeps},
      // The largest host block with notes inside it, and internal blocks of 4 (8 above 48000 Hz),
      // at 48000 and 192000 Hz.
      {"block_4096", At(48000, 4096, 64, 333), {5, 6, 13, 15}, {0, 110, 127}, kAxisSweeps},
      {"block_4096_192000", At(192000, 4096, 64, 333), {5, 13, 14}, {0, 127}, kAxisSweeps},
      {"internal_4", At(44100, 512, 4, 5), {5, 13, 16}, {0, 127}, kAxisSweeps},
      {"internal_4_192000", At(192000, 128, 4, 77), {6, 13, 15}, {0, 127}, kAxisSweeps},
      // Short internal blocks under a sweep that fades in each release (notes played hard, the
      // modulator near 4.7 kHz): the release tails and the note after them.
      {"hard_internal_8", Hard(At(44100, 512, 8)), {5, 13, 14}, {110, 127}, {{110, 127}}},
      {"hard_internal_32", Hard(At(44100, 256, 32)), {13, 14}, {127}, {{110, 127}}},
      // Filter 2 alone, and both filters in each routing, at high resonance (and none).
      {"filter_2", At(44100, 512, 64, 0, kFilter2), kRoutedTypes, {0, 127}, kAxisSweeps},
      {"split", At(44100, 512, 64, 0, kSplit), kRoutedTypes, {110, 127}, kAxisSweeps},
      {"parallel", At(44100, 512, 64, 0, kParallel), kRoutedTypes, {110, 127}, kAxisSweeps},
      {"series", At(44100, 512, 64, 0, kSeries), kRoutedTypes, {0, 110, 127}, kAxisSweeps},
      {"series_96000", At(96000, 512, 64, 0, kSeries), kRoutedTypes, {0, 127}, kAxisSweeps},
      {"series_192000", At(192000, 512, 64, 0, kSeries), {5, 13, 15}, {0, 127}, kAxisSweeps},
      {"parallel_split_192000", At(192000, 512, 64, 0, kParallel), {13}, {127}, kAxisSweeps},
      {"split_22050", At(22050, 512, 64, 0, kSplit), {13, 14}, {127}, kAxisSweeps},
  };
}

class FilterRunawaySpace : public ::testing::TestWithParam<Axis> {};

TEST_P(FilterRunawaySpace, AudioRateSweepsStayBoundedAndNeverDropOut) {
  const Axis& axis = GetParam();
  qvtest::BuildEngineTables(axis.host.rate);
  HostEngine engine(axis.host);
  for (int type : axis.types) {
    for (int resonance : axis.resonances) {
      PlayCases(engine, axis.host, type, {resonance}, axis.sweeps);
      if (type == axis.types.front() && resonance == axis.resonances.front())
        ExpectKeptEnginePlaysAsFresh(engine, axis.host, axis.types.back(), axis.resonances.back(), axis.sweeps.front());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, FilterRunawaySpace, ::testing::ValuesIn(Axes()),
                         [](const ::testing::TestParamInfo<Axis>& info) { return std::string(info.param.name); });

// The sweeps a listener reported, held longer: at full resonance "Lowpass (24dB/Oct)" (13),
// "Bandpass (12dB/Oct)" (15) and "Lowpass (12dB/Oct)" (5) burst to +36..+76 dBFS at 44100 and
// 96000 Hz, and at none "Lowpass (12dB/Oct)" crackled with hundreds of silent stretches; at
// 192000 Hz the 24 dB low-pass burst to +42 dBFS at the chord's start (+60 with a host block of
// 4096 and notes inside it), the 12 dB low-pass and high-pass to +28; at 22050 Hz the 24 dB low-pass
// to +20; two filters in series to +34 (+96 at 96000 Hz), in parallel to +25; and at no resonance
// every plain type roared 18 dB above the chord without a filter.
TEST(FilterRunaway, ReportedSweepsHeldLongerStayBoundedAndSound) {
  struct Case {
    Host host;
    int type, resonance;
    Sweep sweep;
  };
  auto held = [](Host h, double seconds) {
    h.seconds = seconds;
    return h;
  };
  const Case cases[] = {
      {held(At(44100), 4.0), 13, 127, {100, 127}}, {held(At(44100), 4.0), 15, 127, {127, 127}},
      {held(At(96000), 4.0), 13, 127, {127, 127}}, {held(At(96000), 4.0), 5, 127, {100, 127}},
      {held(At(44100), 4.0), 5, 0, {127, 127}},    {held(At(44100), 2.0), 13, 0, {100, 127}},
      {held(At(44100), 2.0), 6, 0, {100, 127}},    {held(At(44100), 2.0), 15, 0, {100, 127}},
      {held(At(192000), 2.0), 13, 127, {127, 127}}, {held(At(192000, 4096, 64, 333), 2.0), 13, 127, {127, 127}},
      {held(At(192000, 4096, 64, 333), 2.0), 5, 127, {127, 127}},
      {held(At(192000, 4096, 64, 333), 2.0), 6, 127, {127, 127}}, {held(At(22050), 4.0), 13, 127, {100, 127}},
      {held(At(44100, 512, 64, 0, kSeries), 2.0), 5, 127, {100, 32}},
      {held(At(96000, 512, 64, 0, kSeries), 2.0), 13, 127, {100, 127}},
      {held(At(44100, 512, 64, 0, kParallel), 2.0), 13, 127, {100, 127}},
  };
  // One engine for the cases in a row on the same rate, host block and internal block.
  std::unique_ptr<HostEngine> engine;
  for (const Case& c : cases) {
    qvtest::BuildEngineTables(c.host.rate);
    if (!engine || !engine->Fits(c.host)) {
      engine.reset();  // first: each keeps the process's values it found
      engine = std::make_unique<HostEngine>(c.host);
    }
    const float dry = c.resonance == 0 ? qvtest::PeakOf(engine->Play(c.host, c.type, 0, nullptr, true).frames) : 0.0f;
    const float still = StillPeak(*engine, c.host, c.type, c.resonance);
    ExpectBoundedAndSounding(*engine, c.host, c.type, c.resonance, c.sweep, still, dry);
    if (&c == cases) ExpectKeptEnginePlaysAsFresh(*engine, At(c.host.rate), c.type, c.resonance, c.sweep);
  }
}

}  // namespace
