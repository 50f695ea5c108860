// The link between two voice filters in series: at note-on the voice tells each filter which
// filter feeds its audio input (CSweepingFilter2::Upstream) in the routing of that note, and the
// filter it feeds takes no more of its input into its own range than the range the feeding one
// tells (OutputRange). Through the real voice and engine, the routing set as a user sets it
// ("Voice Filter Structure", the filters' bypass words).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VoiceTestSupport.h"
#include "core/VoiceLanes.h"

namespace seriesroute {

int Param(const char* code) { return qv::ParameterIndexFromCode(qv::MakeParameterCode(code)); }

// Sets a parameter's step in an engine context's patch, by its code.
void SetStep(qv::CEngineContext& e, const char* code, int step) {
  e.GetPatchImage()->words[qv::GetParameterWordOffset(Param(code))] = qv::ParameterValue(step << 7);
}

// The step of the oscillators' modulation source lists that names "Osc 1".
int Osc1Step() {
  for (int step = 0; step < 16; ++step)
    if (qv::SourceFromOscStep(step) == qv::kSourceOsc1) return step;
  return -1;
}

// What a plain two-pole section of the second filters' types may make of an input within 1 at
// quality factor q (the sum of its impulse response's magnitudes, bounded: low-pass and
// high-pass 1.3 q + 1.7, band-pass 1.52), a cascade's two sections that squared.
double SeriesReach(int type, double q) {
  switch (type) {
    case qv::kFilterLowpass12: case qv::kFilterHighpass12: return 1.3 * q + 1.7;
    case qv::kFilterLowpass24: case qv::kFilterHighpass24: return (1.3 * q + 1.7) * (1.3 * q + 1.7);
    case qv::kFilterBandpass12: return 1.52 * 1.52;
    default: ADD_FAILURE() << "no reach for type " << type; return 0.0;
  }
}

// Restores the lane set in use at the end of a scope.
class LaneSetScope {
 public:
  explicit LaneSetScope(int32_t set) : was_(qv::GetVoiceLaneSet()) { qv::SetVoiceLaneSet(set); }
  ~LaneSetScope() { qv::SetVoiceLaneSet(was_); }
  LaneSetScope(const LaneSetScope&) = delete;
  LaneSetScope& operator=(const LaneSetScope&) = delete;

 private:
  int32_t was_;
};

// Each routing of one voice, one note after the other (the voice stopped between them, so that a
// link left from the note before shows): after note-on, filter j's Upstream is the filter that
// feeds its audio input, written out here from the structures' rules, or none. "Series" runs the
// active filters in turn on the oscillators' sum; "Split" and "Parallel" feed each filter from
// the oscillators; with layer 2's volume modulated by "Osc 1", layer 1 only modulates and filter
// 2 (in series) hears layers 2 and 3, not filter 1.
TEST(VoiceRoutingSeries, EachFilterKnowsTheFilterThatFeedsIt) {
  enum { kSplit = 0, kParallel = 1, kSeries = 2 };
  const struct Row {
    int structure;
    const char* active;  // filters 1..3: 'A' active, 'B' bypassed
    bool layer2FromOsc1;
    int upstream[3];  // the filter feeding filter j, or -1
  } rows[] = {
      {kSeries, "AAA", false, {-1, 0, 1}},  {kSplit, "AAA", false, {-1, -1, -1}},
      {kSeries, "ABA", false, {-1, -1, 0}}, {kParallel, "AAA", false, {-1, -1, -1}},
      {kSeries, "AAB", false, {-1, 0, -1}}, {kSeries, "ABB", false, {-1, -1, -1}},
      {kSeries, "BAA", false, {-1, -1, 1}}, {kSeries, "BAB", false, {-1, -1, -1}},
      {kSeries, "AAA", true, {-1, -1, 1}},  {kSplit, "AAB", false, {-1, -1, -1}},
      {kSeries, "AAB", true, {-1, -1, -1}}, {kParallel, "AAB", false, {-1, -1, -1}},
      {kSplit, "ABB", false, {-1, -1, -1}}, {kSplit, "BAB", false, {-1, -1, -1}},
  };
  const char* const structures[] = {"Split", "Parallel", "Series"};
  qvtest::BuildVoiceTables(44100);
  qvtest::VoiceContext ctx(44100, 64);
  qvtest::SinePatch(ctx);
  auto v = std::make_unique<qv::CComplexMidiSynth>(44100, 8, qv::kModuleTypeVoice, nullptr, 0, nullptr);
  v->SetSampleRate(44100);
  v->SetEngine(&ctx);
  v->SetBlockSize(64, 512);
  const int osc1 = Osc1Step();
  ASSERT_GE(osc1, 0);
  for (const Row& row : rows) {
    const std::string name = std::string(structures[row.structure]) + " " + row.active +
                             (row.layer2FromOsc1 ? ", layer 2 modulated by Osc 1" : "");
    SetStep(ctx, "vfst", row.structure);
    SetStep(ctx, "f1bp", row.active[0] == 'B');
    SetStep(ctx, "f2bp", row.active[1] == 'B');
    SetStep(ctx, "f3bp", row.active[2] == 'B');
    SetStep(ctx, "o2vm", row.layer2FromOsc1 ? osc1 : 0);
    v->Stop(true);
    ASSERT_EQ(v->HandleMidiEvent(qv::NoteEvent{0x90, 60, 100, 0, 0}), qv::kNoteAccepted) << name;
    for (int j = 0; j < 3; ++j) {
      const qv::CSweepingFilter2* want = row.upstream[j] < 0 ? nullptr : v->GetFilter(row.upstream[j]);
      EXPECT_EQ(v->GetFilter(j)->Upstream, want) << name << ": filter " << j + 1;
    }
    v->RenderVoice();  // and a block plays through the links
  }
}

// One note through an Analog filter swept at audio rate ("Modulator 1 + Modulator 2", modulator
// 1 at "Fixed Freq") feeding a plain two-pole or cascaded one in series, the second's cutoff swept
// as well or not: see the test below.
struct SeriesRow {
  int type1, resonance1, coarse, velocity;  // the Analog filter, its sweep's rate, the note
  int type2, resonance2;
  bool swept2;
  int rate;
};

void PlaySeries(const SeriesRow& row) {
  qvtest::ProcessValuesGuard values;
  qv::InternalBufferSize = 64;
  qvtest::BuildEngineTables(row.rate);
  qv::CSynthEngine engine;
  engine.BuildParts(row.rate, nullptr, 0);
  ASSERT_TRUE(engine.SetHostBlockSize(64, 1));
  engine.Reset();
  auto patch = [&engine](const char* code, int step) { engine.GetPreset()->SetParameterRaw(Param(code), step, false); };
  patch("vfst", 2);  // "Series"
  patch("f1bp", 0);
  patch("f2bp", 0);
  patch("f1ft", row.type1);
  patch("f1re", row.resonance1);
  patch("f1cf", 82);
  patch("f1cm", 4);  // "Modulator 1 + Modulator 2"
  patch("f2ft", row.type2);
  patch("f2re", row.resonance2);
  patch("f2cf", 82);
  patch("f2cm", row.swept2 ? 4 : 0);
  patch("m1lm", 1);  // "Fixed Freq"
  patch("m1ct", row.coarse);
  patch("m1vl", 127);
  patch("m2vl", 127);
  std::vector<float> left(64), right(64);
  auto run = [&](const std::vector<qv::MidiEventRecord>& ev) {
    engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), qv::SilentInputBlock, left.data(),
                            right.data());
  };
  run({});  // the parameters take effect
  run({qvtest::On(0, 48, row.velocity)});
  const qv::CComplexMidiSynth* voice = nullptr;
  for (int node = 0; node < qv::kMaxRingNodes; ++node) {
    const qv::VoiceRingNode* n = engine.GetRingNode(node);
    if (n && n->note == 48) voice = static_cast<const qv::CComplexMidiSynth*>(n->voice);
  }
  ASSERT_NE(voice, nullptr);
  const qv::CSweepingFilter2* first = voice->GetFilter(0);
  const qv::CSweepingFilter2* second = voice->GetFilter(1);
  EXPECT_EQ(second->Upstream, first);
  const double q = 0.5 * std::pow(200.0, row.resonance2 / 127.0);
  const double margin = std::min(8.0, std::max(1.0, q));
  float reach = 0.0f, raw = 0.0f;
  double passed = 1.0;  // the most the raw input's peak so far passed the held one
  for (int block = 0; block < std::lround(0.5 * row.rate / 64); ++block) {
    if (block > 0) run({});
    const float* x = second->InputBuffer(1);
    float peak = 0.0f;
    for (int i = 0; i < 64; ++i) peak = std::max(peak, std::fabs(x[i]));
    reach = std::max(reach, std::min(peak, first->OutputRange));
    raw = std::max(raw, peak);
    passed = std::max(passed, double(raw) / double(reach));
    ASSERT_EQ(second->ReachInput, reach) << "block " << block;
    if (!row.swept2) {
      const double range = double(reach) * SeriesReach(row.type2, q) + 1e-6 / margin;
      ASSERT_NEAR(second->OutputRange, range, 1e-5 * range) << "block " << block;
    }
  }
  EXPECT_GT(passed, 1.05) << "the input passes the first filter's range";
}

// What the link does: an Analog filter under an audio-rate sweep feeds a resonant plain two-pole
// or cascaded one in series. The Analog one is brought towards eight times its input by a gain
// after it, which lets a block's first samples past that level (its ringing rises within the
// block faster than the gain comes down), and tells that level as its range. After every block,
// the second filter's largest input so far (ReachInput, what its own range is made of) is the
// most of each block's input peak held to the range the first one told in that block; a second
// filter without a modulation input tells that times its reach (SeriesReach, at the gain of 1)
// as its own range. Each row's input passes the first one's range in some block (by 1.3 to 3.8
// times), so that a range taken from the raw input would be larger. A note of the default patch's
// layer 1 at 44100 and 96000 Hz, the rows taking this processor's lane sets in turn.
TEST(VoiceRoutingSeries, AFilterInSeriesTakesItsRangeFromTheOneThatFeedsIt) {
  const SeriesRow rows[] = {{qv::kFilterAnalogHighpass24, 64, 100, 100, qv::kFilterLowpass12, 110, false, 44100},
                            {qv::kFilterAnalogLowpass12, 64, 100, 30, qv::kFilterLowpass24, 90, true, 44100},
                            {qv::kFilterAnalogLowpass24, 127, 120, 30, qv::kFilterLowpass12, 127, true, 96000},
                            {qv::kFilterAnalogLowpass12, 127, 120, 100, qv::kFilterHighpass12, 110, false, 44100},
                            {qv::kFilterAnalogHighpass12, 100, 110, 60, qv::kFilterBandpass12, 100, false, 96000}};
  for (size_t r = 0; r < std::size(rows); ++r) {
    const int32_t set = int32_t(r) % (qv::WidestVoiceLaneSet() + 1);
    SCOPED_TRACE("row " + std::to_string(r + 1) + ", lane set " + std::to_string(set));
    LaneSetScope lanes(set);
    PlaySeries(rows[r]);
  }
}

}  // namespace seriesroute
