// A released voice under a deep audio-rate sweep of its cutoff dies away as the same patch without
// its sweep does: the bound on the voice filters lets through what the note's input plays now,
// not the loudest it ever reached, so the amp envelope's release is heard whatever the sweep does.
// Each case plays a sine (key 64) through a resonant filter whose cutoff an audio-rate modulator
// sweeps: "Sync to Note" at the key's pitch or "Fixed Freq" an octave over it, times a slow LFO;
// alone with its depth rising on its envelope; or under a legato line gliding onto the key. The
// modulators' envelopes hold full level through the release, so the sweep goes on while the note
// dies. Lowpass 24 at resonance 127 (its sweep pumps the state-variable form up to the bound's
// allowance, which the release must then bring down) with amp releases of about 4 s and 2.5 s;
// Lowpass 12 at 127 and Lowpass 24 at 64 with the 4 s one; 44100 and 96000 Hz. Each is judged
// against the same patch with its modulators silent (tools/ListeningRules.h): once that has fallen
// 40 dB under its held level, the render is 30 dB under its own no later than 0.5 s on; the release
// blooms no louder than the note held; the voice ends without an audible fade (a voice kept sounding
// until the engine's play-on limit cuts it fades out there); and the render stays finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter/TablePlayer.h"
#include "engine/synth/VoiceTestSupport.h"
#include "params/EngineRandom.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

// (the test programs compile their sources as one unit: this file's names apart)
namespace release_table {

using qvscan::Plan;
using qvscan::Variant;

enum Sweep { kTimesLfo, kFixedTimesLfo, kDepthRising, kGlide };
const char* const kSweepNames[] = {"sync to note times an LFO", "fixed frequency times an LFO", "depth rising",
                                   "gliding"};

// An amp envelope release: its "Release Time" step and how long the render goes on after note-off.
struct Release {
  const char* name;
  int step;
  double tail;  // seconds rendered after note-off: the voice ends within them
};
const Release kLong = {"4 s", 102, 5.2};
const Release kMedium = {"2.5 s", 95, 3.4};

struct Case {
  Sweep sweep;
  int type;
  const char* typeName;
  int resonance;
  int cutoff;
  Release release;
};
const Case kCases[] = {
    {kTimesLfo, qv::kFilterLowpass24, "LP24", 127, 110, kLong},
    {kTimesLfo, qv::kFilterLowpass24, "LP24", 127, 110, kMedium},
    {kFixedTimesLfo, qv::kFilterLowpass24, "LP24", 127, 110, kLong},
    {kFixedTimesLfo, qv::kFilterLowpass24, "LP24", 127, 110, kMedium},
    {kDepthRising, qv::kFilterLowpass24, "LP24", 127, 110, kLong},
    {kDepthRising, qv::kFilterLowpass24, "LP24", 127, 110, kMedium},
    {kGlide, qv::kFilterLowpass24, "LP24", 127, 110, kLong},
    {kGlide, qv::kFilterLowpass24, "LP24", 127, 110, kMedium},
    {kTimesLfo, qv::kFilterLowpass12, "LP12", 127, 90, kLong},
    {kTimesLfo, qv::kFilterLowpass24, "LP24", 64, 110, kLong},
};

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// Filter 1 of the default patch, oscillator 1 a sine; the cutoff on modulator 1, times modulator
// 2 (a "Low Freq Osc" about 1.8 Hz) or alone (its depth rising on its envelope for that sweep);
// key 64 (or a legato line of three ending on it) held 0.5 s, then released and rendered until
// the voice has ended.
Plan MakePlan(const Case& c, int rate) {
  Plan p;
  p.Set("o1t1", 0);  // "Sine"
  p.Set("o1vr", c.release.step);
  p.Set("f1ft", c.type);
  p.Set("f1re", c.resonance);
  p.Set("f1cf", c.cutoff);
  const bool fixed = c.sweep == kFixedTimesLfo, lfo = c.sweep == kTimesLfo || fixed;
  p.Set("m1lm", fixed ? 1 : 0);  // "Fixed Freq" an octave over the key, or "Sync to Note" at it
  p.Set("m1ct", fixed ? 76 : 64);
  p.Set("m1vl", 127);
  p.Set("f1cm", lfo ? 5 : 2);  // "Modulator 1 * Modulator 2" or "Modulator 1"
  if (lfo) {
    p.Set("m2lm", 3);
    p.Set("m2ct", 80);
    p.Set("m2vl", 127);
  }
  if (c.sweep == kDepthRising) p.Set("m1ea", 62);
  // The modulators' envelopes release over 20 s to full level: the sweep outlasts the note.
  for (const char* code : {"m1er", "m1ef", "m2er", "m2ef"}) p.Set(code, 127);
  const int key = 64;
  const size_t off = Frames(0.5, rate);
  if (c.sweep == kGlide) {
    p.Set("plmd", 1);  // "Monophonic", legato, portamento about 0.2 s
    p.Set("lega", 1);
    p.Set("pmtm", 55);
    const int keys[] = {key - 12, key + 7, key};
    for (int k = 0; k < 3; ++k) {
      p.On(Frames(0.2 * k, rate), keys[k], 100);
      p.Off(k < 2 ? Frames(0.2 * (k + 1) + 0.02, rate) : off, keys[k]);
    }
  } else {
    p.On(0, key, 100);
    p.Off(off, key);
  }
  p.frames = off + Frames(c.release.tail, rate);
  p.notes = {{0, off, p.frames}};
  p.Sort();
  return p;
}

std::string Describe(const Case& c) {
  return std::string(kSweepNames[c.sweep]) + " " + c.typeName + " resonance " + std::to_string(c.resonance) + ", " +
         c.release.name + " release";
}

using Player = qvtest::TablePlayer;

class FilterReleaseTable : public ::testing::TestWithParam<int> {};

TEST_P(FilterReleaseTable, AReleasedVoiceDiesAwayAsWithoutItsSweep) {
  const int rate = GetParam();
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(rate);
  Player player(rate, 64);
  auto play = [&](const Plan& plan, Variant v) { return player.Play(plan, v); };
  for (const Case& c : kCases) {
    const Plan plan = MakePlan(c, rate);
    const qvlisten::Sound render = play(plan, Variant::kRender), resting = play(plan, Variant::kResting);
    const qvlisten::Energy sums(render);
    const std::vector<qvlisten::Verdict> verdicts = {
        qvlisten::DiesAway(render, sums, qvlisten::Measured(qvlisten::Renders{&resting}), plan.notes),
        qvlisten::ReleaseBloom(render, sums, qvlisten::Measured(), plan.notes), qvlisten::VoiceEnds(render, sums, plan.notes),
        qvlisten::Finite(render)};
    std::string broken;
    for (const qvlisten::Verdict& v : verdicts) {
      if (v.pass) continue;
      char figures[96];
      std::snprintf(figures, sizeof figures, ": %d of %d places, worst %.1f (limit %.1f) at %.3f s: ", v.failures,
                    v.judged, v.worst, v.limit, double(v.at) / rate);
      broken += "\n  " + v.rule + figures + v.note;
    }
    EXPECT_TRUE(broken.empty()) << Describe(c) << " at " << rate << " Hz" << broken;
    // The die-away and end rules judged each case (the patch without its sweep died away within
    // it, and the voice ended).
    EXPECT_EQ(verdicts[0].judged, 1) << Describe(c) << " at " << rate << " Hz";
    EXPECT_EQ(verdicts[2].judged, 1) << Describe(c) << " at " << rate << " Hz";
  }
}

// A voice whose filter envelope alone moves its cutoff rings where the sweep leaves it: a high
// resonance carried down to a low cutoff decays there a few dB a second, a ring the filter held
// still never plays (and one left to the engine's play-on limit ends in its fade). Each case: a
// sawtooth chord (keys 40 and 52) held 0.6 s through a filter whose deep envelope falls at once
// from the top to a low sustain and rises a little in the release, rendered 3 s on; judged against
// the filter held still along the sweep by the same rules.
struct EnvelopeCase {
  int type;
  const char* typeName;
  int resonance;
  int cutoff;
};
const EnvelopeCase kEnvelopeCases[] = {
    {qv::kFilterLowpass24, "LP24", 127, 19},
    {qv::kFilterLowpass24, "LP24", 100, 19},
    {qv::kFilterLowpass12, "LP12", 127, 19},
    {qv::kFilterHighShelve12, "HS12", 127, 19},
    {qv::kFilterAnalogHighpass24, "AHP24", 127, 19},
    {qv::kFilterAnalogLowpass12, "ALP12", 127, 19},
    {qv::kFilterBandstop6, "BS6", 127, 19},
};

Plan MakeEnvelopePlan(const EnvelopeCase& c, int rate) {
  Plan p;
  p.Set("f1ft", c.type);
  p.Set("f1re", c.resonance);
  p.Set("f1cf", c.cutoff);
  p.Set("f1cm", 0);
  if (c.type == qv::kFilterHighShelve12) p.Set("f1gn", 110);
  p.Set("f1mn", 111);
  p.Set("f1cv", 41);
  p.Set("f1fi", 127);
  p.Set("f1fa", 0);
  p.Set("f1fz", 127);
  p.Set("f1fc", 28);
  p.Set("f1fs", 2);
  p.Set("f1ff", 6);
  p.Set("f1fr", 10);
  const size_t off = Frames(0.6, rate);
  for (int key : {40, 52}) p.On(0, key, 120);
  for (int key : {40, 52}) p.Off(off, key);
  p.frames = off + Frames(3.0, rate);
  p.notes = {{0, off, p.frames}};
  p.Sort();
  return p;
}

TEST_P(FilterReleaseTable, AnEnvelopeSweptVoiceDiesAwayAsHeldStill) {
  const int rate = GetParam();
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(rate);
  Player player(rate, 32);
  for (const EnvelopeCase& c : kEnvelopeCases) {
    const Plan plan = MakeEnvelopePlan(c, rate);
    const qvlisten::Sound render = player.Play(plan, Variant::kRender);
    const std::vector<qvlisten::Sound> held = player.HeldStill(plan);
    const qvlisten::Measured still(held);
    const qvlisten::Energy sums(render);
    const std::vector<qvlisten::Verdict> verdicts = {
        qvlisten::DiesAway(render, sums, still, plan.notes), qvlisten::ReleaseBloom(render, sums, still, plan.notes),
        qvlisten::VoiceEnds(render, sums, plan.notes), qvlisten::Finite(render)};
    const std::string broken = qvlisten::Broken(verdicts, rate);
    EXPECT_TRUE(broken.empty()) << c.typeName << " resonance " << c.resonance << " at " << rate << " Hz" << broken;
    EXPECT_EQ(verdicts[0].judged, 1) << c.typeName << " resonance " << c.resonance << " at " << rate << " Hz";
  }
}

// What a swept note leaves on its voices is the note's own: the same chord with its envelope held
// still (all four levels at the sustain's) ends as on a fresh engine when it follows a swept chord
// on the same voices, its tail neither faded as the swept one's was nor cut sooner.
TEST_P(FilterReleaseTable, AStillNoteAfterASweptOneEndsAsOnAFreshEngine) {
  const int rate = GetParam();
  qvtest::ProcessValuesGuard values;
  qvtest::BuildEngineTables(rate);
  Player player(rate, 32);
  for (const EnvelopeCase& c : {kEnvelopeCases[0], kEnvelopeCases[3]}) {
    const Plan swept = MakeEnvelopePlan(c, rate);
    Plan still = swept;
    for (const char* level : {"f1fi", "f1fz", "f1ff"}) still.Set(level, still.Step("f1fs"));
    const qvlisten::Sound fresh = player.Play(still, Variant::kRender);
    player.Play(swept, Variant::kRender);
    const qvlisten::Sound after = player.PlayOn(still, Variant::kRender);
    const double silent = 1e-5;  // -100 dBFS
    const size_t off = still.notes[0].off, ends = qvlisten::FallsSilentAt(fresh, off, fresh.Frames(), silent);
    ASSERT_GT(ends, off + Frames(0.05, rate)) << c.typeName << ": the still chord rings on past its note-off";
    const size_t endsAfter = qvlisten::FallsSilentAt(after, off, after.Frames(), silent);
    EXPECT_NEAR(double(endsAfter), double(ends), double(Frames(0.01, rate)))
        << c.typeName << " at " << rate << " Hz: silent " << double(endsAfter - ends) / rate << " s from the fresh one's end";
    // and as loud on the way there: its last 50 ms before the fresh one falls silent
    const size_t from = ends - Frames(0.05, rate);
    EXPECT_NEAR(qvlisten::Db(qvlisten::Energy(after).Rms(from, ends)), qvlisten::Db(qvlisten::Energy(fresh).Rms(from, ends)), 1.0)
        << c.typeName << " at " << rate << " Hz";
  }
}

// Three voices of a band-stop 6 into an Analog high-pass 24 at resonance 127, both by envelope,
// ending together: each quiet against its peaky release, together over -40 dBFS.
const char* const kTogether =
       "frames=690190 notes=329:204520:277319,277319:337390:690190 steps=vfst:2,f1bp:0,f2bp:0,f1ft:11,f1cf:1"
       "23,f1re:92,f1ks:41,f1cm:0,f1mn:118,f1fv:4,f1fi:0,f1fa:13,f1fz:123,f1fc:39,f1fs:46,f1ff:65,f1fr:79,f2"
       "ft:22,f2cf:11,f2re:127,f2cm:0,f2mn:91,f2fi:0,f2fa:27,f2fz:108,f2fc:94,f2fs:127,f2ff:0,f2fr:59 events"
       "=329:144:60:97,329:144:74:61,204520:128:60:0,204520:128:74:0,277319:144:73:20,337390:128:73:0";

// Releases the scan once found wrong, kept as its plans (filter_scan --case K --plan): voices that
// ended in a cut at -40 dBFS or louder (the tail of a peaky release, or a modulated ring left to
// the play-on limit), and swept voices that died away slower than the patch held still. Each is
// judged by the end rule, and the dying away against the reference named (none where it is the
// render itself).
struct KeptCase {
  const char* what;
  int rate, internal;
  Variant reference;
  const char* plan;
  std::vector<std::pair<const char*, int>> steps;  // set over the plan's
};
const KeptCase kKeptCases[] = {
    {"three voices through a band-stop 6 into an Analog high-pass 24 ending together", 176400, 4,
     qvscan::Variant::kRender, kTogether, {}},
    {"the same at resonance 120, its cutoff lower", 176400, 4, qvscan::Variant::kRender, kTogether,
     {{"f2re", 120}, {"f2cf", 6}}},
    {"a legato glide through high-pass 24 into low-pass 24, both at resonance 127 under two audio-rate modulators",
     176400, 8, qvscan::Variant::kRender,
       "frames=841580 notes=183:284988:368317,368317:488780:841580 steps=vfst:2,f1bp:0,f2bp:0,f1ft:14,f1cf:8"
       "4,f1re:127,f2ft:13,f2cf:30,f2re:127,plmd:1,lega:1,pmtm:40,m1lm:0,m1ct:85,m1wt:0,m1vl:64,m1dc:58,m2lm"
       ":0,m2ct:63,m2wt:0,m2vl:96,m2dc:70,f1cm:4,f2cm:4,o1vr:64 events=183:144:84:98,95118:144:86:70,98646:1"
       "28:84:0,190053:144:96:86,193581:128:86:0,284988:128:96:0,368317:144:49:83,488780:128:49:0", {}},
    {"a low shelf and a high-pass 12 side by side at resonance 127, by envelope, a legato line",
     22050, 32, qvscan::Variant::kStill,
       "frames=102262 notes=887:30476:43337,43337:58162:102262 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:8,f1cf"
       ":116,f1re:127,f1gn:127,f1cm:0,f1mn:96,f1fi:0,f1fa:16,f1fz:90,f1fc:44,f1fs:40,f1ff:87,f1fr:35,f2ft:6,"
       "f2cf:1,f2re:127,f2ks:42,f2cm:0,f2mn:92,f2fi:0,f2fa:16,f2fz:115,f2fc:41,f2fs:0,f2ff:2,f2fr:80,plmd:1,"
       "lega:1,o1vr:71 events=887:144:52:38,10750:144:64:125,11191:128:52:0,20613:144:60:59,21054:128:64:0,3"
       "0476:128:60:0,43337:144:71:35,58162:128:71:0", {}},
    {"a low shelf into a low-pass 12 at resonance 127 whose modulation depth rises on its envelope",
     22050, 128, qvscan::Variant::kResting,
       "frames=119387 notes=50:44720:62779,62779:75287:119387 steps=vfst:2,f1bp:0,f2bp:0,f1ft:8,f1cf:97,f1re"
       ":127,f1gn:32,f2ft:5,f2cf:105,f2re:127,f2ks:62,m1lm:1,m1ct:112,m1wt:1,m1vl:32,m1ea:76,m2lm:1,m2ct:47,"
       "m2wt:0,m2vl:16,m2dc:36,f1cm:5,f2cm:5 events=50:144:78:112,44720:128:78:0,62779:144:51:52,75287:128:5"
       "1:0", {}},
};

TEST(FilterKeptCases, ReleasesEndAndDieAway) {
  qvtest::ProcessValuesGuard values;
  for (const KeptCase& c : kKeptCases) {
    Plan plan;
    ASSERT_TRUE(qvscan::PlanFromText(c.plan, &plan)) << c.what;
    for (const auto& step : c.steps) plan.Set(step.first, step.second);
    qvtest::BuildEngineTables(c.rate);
    Player player(c.rate, c.internal);
    const qvlisten::Sound render = player.Play(plan, Variant::kRender);
    std::vector<qvlisten::Verdict> verdicts = {qvlisten::VoiceEnds(render, plan.notes), qvlisten::Finite(render)};
    if (c.reference == Variant::kStill) {
      const std::vector<qvlisten::Sound> held = player.HeldStill(plan);
      verdicts.push_back(qvlisten::DiesAway(render, qvlisten::RendersOf(held), plan.notes));
    } else if (c.reference == Variant::kResting) {
      const qvlisten::Sound resting = player.Play(plan, Variant::kResting);
      verdicts.push_back(qvlisten::DiesAway(render, qvlisten::Renders{&resting}, plan.notes));
    }
    EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << qvlisten::Broken(verdicts, c.rate);
    EXPECT_GT(verdicts[0].judged, 0) << c.what;
  }
}

// Note onsets the scan once found clicking where the direct form handed over to the
// state-variable one in the note's first 2 ms: a fade there mixed two attacks; and where the
// direct form, pumped a few dB past the state-variable one within the attack, went over only once
// the averages saw it (the onset then differs from the reference's for a ms); and a legato line
// through a low-pass 12 into a high shelf at resonance 125 whose envelopes drain the direct form as
// its first key starts, which goes over within the attack; and a legato line through a band-stop
// 12 at resonance 127, which goes over as its cutoff starts to move; and, under a modulation, a
// peak filter at full gain whose cutoff moves a table unit a sample and a resonant high-pass whose
// cutoff jumps, which zipped or rang in the direct form before the measure called the
// state-variable one. Judged at each change of form
// against the reference, as the scan judges them, with the level across the later changes and each
// voice's end.
struct OnsetCase {
  const char* what;
  int rate, internal;
  const char* plan;
  int hostBlock = 512;
};
// A band-stop 12 into a low-pass 12 at resonance 107 by an envelope from 0, a legato line.
const char* const kLegatoBandStop =
    "frames=725452 notes=122:205514:293739,293739:372652:725452 steps=vfst:2,f1bp:0,f2bp:0,f1ft:16,f1cf:8"
    ",f1re:107,f1cv:119,f1cm:0,f1mn:83,f1fi:0,f1fa:27,f1fz:105,f1fc:26,f1fs:101,f1ff:101,f1fr:64,f2ft:5,f"
    "2cf:26,f2re:107,f2cv:90,f2cm:0,f2mn:91,f2fv:94,f2fi:0,f2fa:6,f2fz:95,f2fc:43,f2fs:45,f2ff:97,f2fr:63"
    ",plmd:1,lega:1 events=122:144:36:91,68586:144:37:117,72114:128:36:0,137050:144:40:96,140578:128:37:0"
    ",205514:128:40:0,293739:144:68:26,372652:128:68:0";
// A low-pass 12 at resonance 127 into a high-pass 24 at 123 by envelopes from 0, a chord.
const char* const kChordLowHigh =
    "frames=106330 notes=20:13013:28679,28679:42330:106330 steps=vfst:2,f1bp:1,f2bp:0,f1ft:5,f1cf:79,f1re:127,f1cm:0"
    ",f1mn:116,f1fi:0,f1fa:29,f1fz:127,f1fc:16,f1fs:117,f1ff:0,f1fr:85,f2ft:14,f2cf:97,f2re:123,f2cm:0,f2mn:126,f2fi"
    ":0,f2fa:0,f2fz:111,f2fc:29,f2fs:77,f2ff:0,f2fr:34 events=20:144:70:53,20:144:56:88,13013:128:70:0,13013:128:56:"
    "0,28679:144:43:115,42330:128:43:0";
// A low-pass 12 at resonance 107 by an envelope from 0 with a fast attack, one key.
const char* const kFastLowPass =
    "frames=40000 notes=104:30000:40000 steps=vfst:2,f1bp:0,f2bp:1,f1ft:5,f1cf:31,f1re:107,f1cm:0,f1mn:95,f1fv:58,f1f"
    "i:0,f1fa:3,f1fz:95,f1fc:81,f1fs:86,f1ff:0,f1fr:25,f2ft:6,f2cf:26,f2re:107,f2ks:99,f2cm:0,f2mn:105,f2fi:0,f2fa:1"
    "6,f2fz:119,f2fc:63,f2fs:120,f2ff:94,f2fr:31,o1vr:46 events=104:144:61:109,30000:128:61:0";
// A split all-pass 12 and a peak 6 at full gain, resonance 0, by an audio-rate modulator times a
// slow one, one key.
const char* const kSplitPeakZip =
    "frames=40000 notes=114:30000:40000 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:7,f1cf:61,f1re:0,f1cv:90,f2ft:12,f2cf:71"
    ",f2re:0,f2gn:127,m1lm:1,m1ct:112,m1wt:4,m1vl:8,m2lm:3,m2ct:5,m2wt:1,m2vl:116,f1cm:5,f2cm:5 events=114:144:45:40"
    ",114:224:0:64,18818:224:119:65,30000:128:45:0";
// A split Analog low-pass 12 and a high-pass 24 at resonance 110 by an audio-rate sawtooth (its
// cutoff jumps at each reset) times a slow modulator, a key and a quiet one after it.
const char* const kSplitHighPassSaw =
    "frames=190000 notes=117:20000:110000,110000:150000:190000 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:19,f1cf:88,f1re"
    ":110,f1cv:44,f2ft:14,f2cf:44,f2re:110,m1lm:1,m1ct:93,m1wt:2,m1vl:16,m2lm:3,m2ct:2,m2wt:1,m2vl:121,m2dc:58,f1cm:5"
    ",f2cm:5,o1vr:76 events=117:144:46:55,20000:128:46:0,110000:144:50:26,150000:128:50:0";
// A band-pass 12 into a band-stop 6, both at resonance 0, by an audio-rate modulator and a slow
// one, a mono chord in host blocks of 4096: the cutoff steps more than a unit a sample only past
// the note's first 10 ms, and the band-stop zipped there in the direct form before the measure
// added up.
const char* const kSeriesBandStopWide =
    "frames=40000 notes=2530:30000:40000 steps=vfst:2,f1bp:0,f2bp:0,f1ft:15,f1cf:94,f1re:0,f2ft:11,f2cf:64,f2re:0,m1lm"
    ":1,m1ct:42,m1wt:1,m1vl:16,m1dc:78,m2lm:3,m2ct:42,m2wt:1,m2vl:121,f1cm:5,f2cm:4,plmd:1,o1vr:64 events=2530:144:79"
    ":72,2530:144:38:111,2530:144:74:57,30000:128:79:0,30000:128:38:0,30000:128:74:0";
const OnsetCase kOnsetCases[] = {
    {"a band-stop 12 into a low-pass 12 by an envelope from 0", 176400, 16, kLegatoBandStop},
    {"the same, internal block 4", 176400, 4, kLegatoBandStop},
    {"the same, internal block 8", 176400, 8, kLegatoBandStop},
    {"the same at 192 kHz, internal block 4", 192000, 4, kLegatoBandStop},
    {"a chord through a low-pass 12 into a high-pass 24, both resonant, by envelopes from 0", 32000, 8, kChordLowHigh},
    {"a low-pass 12 at resonance 107 by a fast envelope from 0", 192000, 8, kFastLowPass},
    {"the same, internal block 16", 192000, 16, kFastLowPass},
    {"the same at 176.4 kHz", 176400, 8, kFastLowPass},
    {"a low-pass 12 into a high shelf at resonance 125 by envelopes rising in the release, a legato line", 48000, 4,
     "frames=220190 notes=1019:50138:92308,92308:124190:220190 steps=vfst:2,f1bp:0,f2bp:0,f1ft:5,f1cf:32,f1re:125,"
     "f1cm:0,f1mn:119,f1fi:49,f1fa:38,f1fz:6,f1fc:30,f1fs:25,f1ff:127,f1fr:31,f2ft:9,f2cf:48,f2re:125,f2gn:127,f2k"
     "s:5,f2cm:0,f2mn:102,f2fi:58,f2fa:24,f2fz:17,f2fc:33,f2fs:50,f2ff:127,f2fr:14,plmd:1,lega:1,pmtm:73,unis:1,vc"
     "un:0,unps:14,tntp:2,o1vr:46 events=1019:144:51:81,17392:144:61:68,18352:128:51:0,33765:144:68:106,34725:128:"
     "61:0,50138:128:68:0,92308:144:50:91,124190:128:50:0"},
    {"a band-stop 12 by an envelope rising in the release, a legato line", 48000, 32,
     "frames=229619 notes=3494:61691:106249,106249:133619:229619 steps=vfst:2,f1bp:0,f2bp:1,f1ft:16,f1cf:4"
     "2,f1re:127,f1cm:0,f1mn:66,f1fi:98,f1fa:20,f1fz:32,f1fc:78,f1fs:4,f1ff:127,f1fr:79,f2ft:9,f2cf:103,f2"
     "re:100,f2gn:32,f2ks:6,f2cv:74,f2cm:0,f2mn:112,f2fi:24,f2fa:50,f2fz:24,f2fc:64,f2fs:30,f2ff:127,f2fr:"
     "39,plmd:1,lega:1,pmtm:72,o1vr:67 events=3494:144:67:123,22893:144:69:88,23853:128:67:0,42292:144:74:"
     "110,43252:128:69:0,61691:128:74:0,106249:144:55:121,133619:128:55:0"},
    {"a peak 6 at full gain by an audio-rate modulator", 176400, 32, kSplitPeakZip},
    {"the same, internal block 8", 176400, 8, kSplitPeakZip},
    {"the same at 192 kHz, internal block 64", 192000, 64, kSplitPeakZip},
    {"a high-pass 24 at resonance 110 by an audio-rate sawtooth", 176400, 4, kSplitHighPassSaw},
    {"a band-pass 12 into a band-stop 6 by an audio-rate modulator, a chord", 88200, 64, kSeriesBandStopWide,
     4096},
    {"the same at 96 kHz", 96000, 64, kSeriesBandStopWide, 4096},
};

// A kept case played and judged against the reference across its changes of form: the click at
// each (kAcrossClicks), the level step across each past a note's start (kAcrossCliff), each
// voice's end, that every sample is finite, and that no filter changes form too often (an envelope
// moves its cutoff: no modulator's period). With `onset`, each note's start as well, against the
// filter held still along its sweep and the reference (kAcrossOnset), as the scan judges an
// envelope's onset.
enum { kAcrossClicks, kAcrossCliff, kAcrossOnset = 5 };
// The case's plan, the engine's tables built for its rate.
Plan CasePlan(const OnsetCase& c) {
  Plan plan;
  EXPECT_TRUE(qvscan::PlanFromText(c.plan, &plan)) << c.what;
  qvtest::BuildEngineTables(c.rate);
  return plan;
}
std::vector<qvlisten::Verdict> JudgedAcrossChanges(const OnsetCase& c, bool onset = false) {
  const Plan plan = CasePlan(c);
  Player player(c.rate, c.internal, c.hostBlock);
  qvscan::Trace trace;
  const qvlisten::Sound render = player.Play(plan, Variant::kRender, &trace);
  const qvlisten::Sound reference = player.Play(plan, Variant::kReference);
  std::vector<qvlisten::Verdict> verdicts = {
      qvlisten::ClicksAtChanges(render, reference, trace.changes),
      qvlisten::LevelCliff(render, reference, qvlisten::PastOnsets(trace.changes, plan.notes, c.rate)),
      qvlisten::VoiceEnds(render, plan.notes), qvlisten::Finite(render), qvlisten::Chatter(trace.lives, c.rate, 0.0)};
  if (onset) {
    const std::vector<qvlisten::Sound> held = player.HeldStill(plan);
    qvlisten::Renders still = qvlisten::RendersOf(held);
    still.push_back(&reference);
    verdicts.push_back(qvlisten::Onset(render, still, plan.notes));
  }
  return verdicts;
}

TEST(FilterKeptCases, OnsetsStartWithoutAClick) {
  qvtest::ProcessValuesGuard values;
  for (const OnsetCase& c : kOnsetCases) {
    // (and across every later change of form, to each voice's end: no step in level, no cut)
    const std::vector<qvlisten::Verdict> verdicts = JudgedAcrossChanges(c);
    EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << qvlisten::Broken(verdicts, c.rate);
    EXPECT_GT(verdicts[kAcrossClicks].judged, 0) << c.what;
  }
}

// Envelopes from 0 at a resonance of 110 and 119 the scan once found bursting as a note starts:
// their cutoff starts to move within the attack, where the direct form pumps a little every block
// and its energy passes the state-variable form's by the allowance only once the attack has
// gathered it, 6 to 7 dB over the filter held still; and envelopes from near 0 at resonance 72
// (a quality factor of 10) into a shelf at full gain, which pumped a mono line's keys some 13 dB
// over the filter held still, stepping and clicking where they went over; and an envelope falling
// from the top at resonance 118 at internal block 4, whose direct form pumped to a click 35 dB over
// the residual, at +32 dBFS, 9 ms into a chord. Judged as the scan judges an envelope's
// onset: against the filter held still along the sweep and the reference, with the clicks and the
// level across the changes of form.
const OnsetCase kEnvelopeOnsets[] = {
    {"a chord through a low-pass 24 into a band-stop 6, both at resonance 110", 32000, 32,
     "frames=45267 notes=736:23051:45267 steps=vfst:2,f1bp:0,f2bp:0,f1ft:13,f1cf:99,f1re:110,f1ks:111,f1cm:0,f1mn:81,"
     "f1fi:0,f1fa:25,f1fz:117,f1fc:98,f1fs:89,f1ff:0,f1fr:12,f2ft:11,f2cf:0,f2re:110,f2cv:25,f2cm:0,f2mn:122,f2fi:0,"
     "f2fa:25,f2fz:127,f2fc:70,f2fs:44,f2ff:0,f2fr:66,unis:1,vcun:0,unps:115,tntp:6,o1vr:53 events=736:144:43:49,736:"
     "144:59:45,736:144:58:107,736:144:63:90,23051:128:43:0,23051:128:59:0,23051:128:58:0,23051:128:63:0",
     4096},
    {"a band-pass 12 beside a band-stop 12, both at resonance 119, a key after a chord", 22050, 8,
     "frames=102949 notes=483:20707:41538,41538:58849:102949 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:15,f1cf:45,f1re:"
     "119,f1cv:62,f1cm:0,f1mn:106,f1fv:67,f1fi:0,f1fa:6,f1fz:126,f1fc:91,f1fs:95,f1ff:0,f1fr:55,f2ft:16,f2cf:31,f2re:"
     "119,f2cm:0,f2mn:101,f2fv:81,f2fi:0,f2fa:21,f2fz:98,f2fc:20,f2fs:61,f2ff:0,f2fr:33 events=483:144:50:58,483:144:"
     "79:52,20707:128:50:0,20707:128:79:0,41538:144:70:121,58849:128:70:0",
     1024},
    {"a low shelf at full gain into a high-pass 12, both at resonance 72, a mono line and a key", 32000, 16,
     "frames=143689 notes=1257:37089:54518,54518:79689:143689 steps=vfst:2,f1bp:0,f2bp:0,f1ft:8,f1cf:38,f1re:72,f1gn:1"
     "27,f1cm:0,f1mn:109,f1fi:7,f1fa:34,f1fz:122,f1fc:81,f1fs:27,f1ff:127,f1fr:74,f2ft:6,f2cf:120,f2re:72,f2cv:108,f2c"
     "m:0,f2mn:127,f2fi:107,f2fa:21,f2fz:35,f2fc:71,f2fs:58,f2ff:127,f2fr:87,plmd:1,lega:0,pmtm:83,unis:1,vcun:6,unps:"
     "1,tntp:8 events=1257:144:51:25,13201:144:50:65,13841:128:51:0,25145:144:59:78,25785:128:50:0,37089:128:59:0,545"
     "18:144:49:83,79689:128:49:0",
     4096},
    {"a low-pass 24 at resonance 118 into a band-stop 12 by envelopes falling from the top, a bent chord in unison",
     96000, 4,
     "frames=178771 notes=21:92479:178771 steps=vfst:2,f1bp:0,f2bp:0,f1ft:13,f1cf:99,f1re:118,f1ks:61,f1cm:0,f1mn:100,"
     "f1fi:127,f1fa:0,f1fz:127,f1fc:24,f1fs:12,f1ff:40,f1fr:32,f2ft:16,f2cf:56,f2re:114,f2ks:36,f2cm:0,f2mn:97,f2fi:127"
     ",f2fa:0,f2fz:127,f2fc:4,f2fs:3,f2ff:38,f2fr:58,unis:1,vcun:3,unps:76,tntp:3,o1vr:55 events=21:144:84:67,21:144:4"
     "0:88,21:224:0:64,5459:224:78:57,10898:224:58:51,16337:224:100:45,21775:224:104:40,27214:224:94:36,32653:224:90:3"
     "3,38091:224:107:31,43530:224:26:31,48969:224:107:31,54408:224:90:33,59846:224:94:36,65285:224:104:40,70724:224:1"
     "00:45,76162:224:58:51,81601:224:78:57,87040:224:0:64,92479:128:84:0,92479:128:40:0",
     1024},
};

TEST(FilterKeptCases, EnvelopeOnsetsPlayAsTheFilterHeldStill) {
  qvtest::ProcessValuesGuard values;
  for (const OnsetCase& c : kEnvelopeOnsets) {
    const std::vector<qvlisten::Verdict> verdicts = JudgedAcrossChanges(c, true);
    EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << qvlisten::Broken(verdicts, c.rate);
    EXPECT_GT(verdicts[kAcrossOnset].judged, 0) << c.what;
  }
}

// The same kept onsets, and the chord whose cutoff starts jumping past the note's first 10 ms, at
// every rate from 22050 to 192000 Hz and at a short and a long internal block, in host blocks of
// 4096: the pump and the jump are no artefacts of the setting the scan found them at (without the
// narrow resonances' hand-over at the attack nine of these settings fail, without the step rule
// past the note's start one, beside the kept ones).
TEST(FilterKeptCases, KeptOnsetsHoldAtEveryRateAndBlock) {
  qvtest::ProcessValuesGuard values;
  std::vector<std::pair<OnsetCase, bool>> cases;  // (the case, whether its onset is an envelope's)
  for (const OnsetCase& c : kEnvelopeOnsets) cases.push_back({c, true});
  cases.push_back({{"a band-pass 12 into a band-stop 6 by an audio-rate modulator, a chord", 0, 0, kSeriesBandStopWide},
                   false});
  for (const auto& entry : cases) {
    for (int rate : {22050, 44100, 96000, 192000}) {
      for (int internal : {16, 128}) {
        OnsetCase c = entry.first;
        c.rate = rate;
        c.internal = internal;
        c.hostBlock = 4096;
        const std::vector<qvlisten::Verdict> verdicts = JudgedAcrossChanges(c, entry.second);
        EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty())
            << c.what << " at " << rate << " Hz, internal " << internal << qvlisten::Broken(verdicts, c.rate);
      }
    }
  }
}

// Releases under a modulation through an Analog filter the scan once found swelling past the
// held note as the modulation moved on after note-off (an Analog type has no state-variable
// form to hold it: a gain after the filter holds its release to the energy the note reached
// while held). Judged as the scan judges a modulated release: against the patch without its
// cutoff modulation and with its modulators resting.
const OnsetCase kSwellCases[] = {
    {"a high-pass 24 beside an Analog high-pass 12 under an audio-rate sawtooth times a triangle", 88200, 4,
     "frames=120000 notes=11:69214:120000 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:14,f1cf:53,f1re:96,f1ks:79,f2ft:20,"
     "f2cf:96,f2re:96,m1lm:1,m1ct:125,m1wt:2,m1vl:32,m2lm:1,m2ct:65,m2wt:1,m2vl:127,f1cm:5,f2cm:2 events=11:144:72:1"
     "01,69214:128:72:0"},
    {"an Analog high-pass 12 at resonance 127 beside an all-pass 12 under a modulator times a slow one", 22050, 32,
     "frames=57000 notes=46:12959:57000 steps=vfst:1,f1bp:0,f2bp:0,f1ft:20,f1cf:41,f1re:127,f1cv:48,f2ft:7,f2cf:96,f2"
     "re:96,f2ks:23,m1lm:1,m1ct:41,m1wt:1,m1vl:8,m1dc:93,m2lm:3,m2ct:6,m2wt:1,m2vl:66,m2dc:41,f1cm:5,f2cm:5,o1vr:64 "
     "events=46:144:77:28,12959:128:77:0"},
};

TEST(FilterKeptCases, ModulatedAnalogReleasesDoNotSwell) {
  qvtest::ProcessValuesGuard values;
  for (const OnsetCase& c : kSwellCases) {
    const Plan plan = CasePlan(c);
    Player player(c.rate, c.internal);
    const qvlisten::Sound render = player.Play(plan, Variant::kRender);
    const qvlisten::Sound still = player.Play(plan, Variant::kStill), resting = player.Play(plan, Variant::kResting);
    const std::vector<qvlisten::Verdict> verdicts = {
        qvlisten::ReleaseBloom(render, qvlisten::Renders{&still, &resting}, plan.notes), qvlisten::Finite(render)};
    EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << qvlisten::Broken(verdicts, c.rate);
    EXPECT_GT(verdicts[0].judged, 0) << c.what;
  }
}

// A low shelf and an Analog high-pass 12 split at resonance 82 by envelopes from 0, a bent chord.
const char* const kSplitShelfAnalog =
    "frames=422633 notes=72:94428:171253,171253:230633:422633 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:8,f1cf:19,f1"
    "re:82,f1gn:96,f1ks:72,f1cv:51,f1cm:0,f1mn:69,f1fi:0,f1fa:18,f1fz:90,f1fc:44,f1fs:7,f1ff:0,f1fr:19,f2ft:20,f2"
    "cf:23,f2re:82,f2cm:0,f2mn:121,f2fi:0,f2fa:10,f2fz:124,f2fc:63,f2fs:46,f2ff:0,f2fr:52,o1vr:70 events=72:144:6"
    "5:87,72:144:64:37,72:144:53:36,72:144:49:28,72:224:0:64,5622:224:25:63,11172:224:54:62,16723:224:91:61,22273"
    ":224:10:61,27823:224:73:60,33374:224:24:60,38924:224:122:59,44474:224:111:59,50025:224:122:59,55575:224:24:6"
    "0,61125:224:73:60,66676:224:10:61,72226:224:91:61,77776:224:54:62,83327:224:25:63,88877:224:0:64,94428:128:6"
    "5:0,94428:128:64:0,94428:128:53:0,94428:128:49:0,171253:144:70:27,230633:128:70:0";

// A band-stop 12 at resonance 66 by an envelope from 0 (filter 1 bypassed), one key in unison.
const char* const kUnisonLetGo =
    "frames=120000 notes=9:35609:120000 steps=vfst:2,f1bp:1,f2bp:0,f1ft:13,f1cf:20,f1re:66,f1cm:0,f1mn:108,f1fi:0,"
    "f1fa:28,f1fz:120,f1fc:91,f1fs:118,f1ff:117,f1fr:84,f2ft:16,f2cf:12,f2re:66,f2ks:20,f2cm:0,f2mn:84,f2fi:0,f2fa:4,"
    "f2fz:90,f2fc:94,f2fs:105,f2ff:14,f2fr:12,unis:1,vcun:6,unps:9,tntp:2,o1vr:52 events=9:144:69:28,35609:128:69:0";

// A low-pass 24 into a band-stop 12 near the top of the band, both at resonance 108, by envelopes
// from 0, a bent chord in unison.
const char* const kSeriesBandStopTop =
    "frames=96637 notes=614:23219:45201,45201:52537:96637 steps=vfst:2,f1bp:0,f2bp:0,f1ft:13,f1cf:51,f1re:108,f1c"
    "m:0,f1mn:125,f1fv:108,f1fi:0,f1fa:23,f1fz:106,f1fc:100,f1fs:92,f1ff:55,f1fr:42,f2ft:16,f2cf:101,f2re:108,f2c"
    "m:0,f2mn:66,f2fi:0,f2fa:14,f2fz:123,f2fc:20,f2fs:125,f2ff:0,f2fr:60,unis:1,vcun:6,unps:114,tntp:4 events=614"
    ":144:52:98,614:144:54:30,614:224:0:64,1943:224:8:68,3273:224:125:71,4603:224:75:75,5932:224:95:78,7262:224:4"
    "4:81,8592:224:34:83,9921:224:58:84,11251:224:110:84,12581:224:58:84,13911:224:34:83,15240:224:44:81,16570:22"
    "4:95:78,17900:224:75:75,19229:224:125:71,20559:224:8:68,21889:224:0:64,23219:128:52:0,23219:128:54:0,45201:1"
    "44:68:127,52537:128:68:0";

// A high shelf (bypassed) and a low-pass 12 at resonance 88 by envelopes that fall as each key
// starts, a line of retriggered keys in unison.
const char* const kRetriggeredShelfLowPass =
    "frames=200743 notes=228:63087:80490,80490:104743:200743 steps=vfst:2,f1bp:1,f2bp:0,f1ft:9,f1cf:121,f1re:88,f"
    "1gn:127,f1ks:49,f1cv:40,f1cm:0,f1mn:64,f1fi:82,f1fa:46,f1fz:108,f1fc:32,f1fs:41,f1ff:127,f1fr:80,f2ft:5,f2cf"
    ":12,f2re:88,f2cm:0,f2mn:122,f2fi:96,f2fa:7,f2fz:2,f2fc:25,f2fs:16,f2ff:127,f2fr:31,plmd:1,lega:0,unis:1,vcun"
    ":6,unps:102,tntp:4 events=228:144:80:48,21181:144:87:32,22141:128:80:0,42134:144:90:110,43094:128:87:0,63087"
    ":128:90:0,80490:144:46:114,104743:128:46:0";

// A low-pass 12 at resonance 77 into an all-pass 6 by envelopes, a line of retriggered keys.
const char* const kRetriggeredLowPassSeries =
    "frames=196737 notes=395:59795:94415,94415:108537:196737 steps=vfst:2,f1bp:0,f2bp:0,f1ft:5,f1cf:0,f1re:77,f1c"
    "v:123,f1cm:0,f1mn:88,f1fi:43,f1fa:55,f1fz:9,f1fc:50,f1fs:52,f1ff:127,f1fr:60,f2ft:2,f2cf:35,f2re:77,f2cm:0,f"
    "2mn:108,f2fi:1,f2fa:58,f2fz:100,f2fc:93,f2fs:33,f2ff:127,f2fr:68,plmd:1,lega:0,pmtm:83 events=395:144:37:73,"
    "20195:144:48:95,21077:128:37:0,39995:144:42:87,40877:128:48:0,59795:128:42:0,94415:144:40:37,108537:128:40:0";

// A high-pass 24 at resonance 81 (a band-pass 24 bypassed after it) by an envelope falling from
// the top, a chord.
const char* const kFallingHighPassChord =
    "frames=85858 notes=641:18361:29367,29367:41758:85858 steps=vfst:2,f1bp:0,f2bp:1,f1ft:14,f1cf:15,f1re:81,f1cm"
    ":0,f1mn:85,f1fi:127,f1fa:0,f1fz:127,f1fc:6,f1fs:21,f1ff:0,f1fr:15,f2ft:15,f2cf:15,f2re:127,f2ks:116,f2cm:0,f"
    "2mn:122,f2fv:98,f2fi:127,f2fa:0,f2fz:127,f2fc:25,f2fs:1,f2ff:22,f2fr:53 events=641:144:84:23,641:144:81:21,6"
    "41:144:73:106,18361:128:84:0,18361:128:81:0,18361:128:73:0,29367:144:66:22,41758:128:66:0";

// An all-pass 12 at resonance 111 by an envelope falling from the top, a chord in unison, let go:
// as each voice's release falls fast the direct form begins to drain under the shadow.
const char* const kUnisonAllPassRelease =
    "frames=186539 notes=499:49601:70409,70409:90539:186539 steps=vfst:2,f1bp:0,f2bp:1,f1ft:7,f1cf:2,f1re:111"
    ",f1ks:22,f1cm:0,f1mn:121,f1fi:127,f1fa:0,f1fz:127,f1fc:46,f1fs:33,f1ff:23,f1fr:25,f2ft:10,f2cf:64,f2re:1"
    "11,f2ks:113,f2cm:0,f2mn:82,f2fv:86,f2fi:127,f2fa:0,f2fz:127,f2fc:23,f2fs:5,f2ff:14,f2fr:82,unis:1,vcun:6"
    ",unps:74,tntp:10,o1vr:59 events=499:144:54:27,499:144:43:127,499:144:77:39,499:144:61:92,49601:128:54:0,"
    "49601:128:43:0,49601:128:77:0,49601:128:61:0,70409:144:58:63,90539:128:58:0";
// A low-pass 6 into a peak 6 at resonance 116 by envelopes falling from the top, a chord, let go.
const char* const kSeriesPeakRelease =
    "frames=137485 notes=110:36899:50836,50836:73485:137485 steps=vfst:2,f1bp:0,f2bp:0,f1ft:0,f1cf:119,f1re:9"
    "7,f1cm:0,f1mn:89,f1fi:127,f1fa:0,f1fz:127,f1fc:44,f1fs:16,f1ff:23,f1fr:75,f2ft:12,f2cf:6,f2re:116,f2gn:1"
    "27,f2cm:0,f2mn:71,f2fi:127,f2fa:0,f2fz:127,f2fc:17,f2fs:31,f2ff:21,f2fr:33 events=110:144:38:55,110:144:"
    "68:20,110:144:70:104,110:144:47:83,36899:128:38:0,36899:128:68:0,36899:128:70:0,36899:128:47:0,50836:144"
    ":74:71,73485:128:74:0";

// A low-pass 24 at resonance 126 into a high-pass 24 by envelopes rising in the release, a bent
// legato line: the low-pass's direct form pumps a little every block from the note's start.
const char* const kSeriesNarrowLegato =
    "frames=204843 notes=133:55303:76829,76829:108843:204843 steps=vfst:2,f1bp:0,f2bp:0,f1ft:13,f1cf:8,f1re:1"
    "26,f1cm:0,f1mn:124,f1fi:39,f1fa:59,f1fz:111,f1fc:22,f1fs:32,f1ff:127,f1fr:24,f2ft:14,f2cf:39,f2re:92,f2c"
    "m:0,f2mn:69,f2fi:22,f2fa:58,f2fz:114,f2fc:20,f2fs:29,f2ff:127,f2fr:75,plmd:1,lega:0 events=133:144:50:45"
    ",133:224:0:64,3378:224:116:66,6623:224:89:69,9868:224:35:72,13114:224:68:74,16359:224:49:76,18523:144:49"
    ":76,19483:128:50:0,19604:224:97:77,22850:224:78:78,26095:224:115:78,29340:224:78:78,32585:224:97:77,3583"
    "1:224:49:76,36913:144:54:98,37873:128:49:0,39076:224:68:74,42321:224:35:72,45567:224:89:69,48812:224:116"
    ":66,52057:224:0:64,55303:128:54:0,76829:144:49:51,108843:128:49:0";
// A low-pass 24 at resonance 127 by an envelope falling from the top, a chord: its cutoff rests a
// moment and moves again in the release.
const char* const kNarrowLowPassChord =
    "frames=359375 notes=113:102222:137278,137278:182975:359375 steps=vfst:2,f1bp:0,f2bp:1,f1ft:13,f1cf:82,f1"
    "re:127,f1cm:0,f1mn:74,f1fi:127,f1fa:0,f1fz:127,f1fc:16,f1fs:23,f1ff:14,f1fr:81,f2ft:7,f2cf:68,f2re:84,f2"
    "cv:84,f2cm:0,f2mn:86,f2fi:127,f2fa:0,f2fz:127,f2fc:39,f2fs:16,f2ff:37,f2fr:23,o1vr:70 events=113:144:57:"
    "113,113:144:36:99,102222:128:57:0,102222:128:36:0,137278:144:41:118,182975:128:41:0";

// A low shelf 12 and an Analog high-pass 24 split, by envelopes falling from the top, a bent legato
// line: its last note's direct form drains within the attack.
const char* const kSplitShelfFalling =
    "frames=107666 notes=3003:44148:52602,52602:63566:107666 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:8,f1cf:32"
    ",f1re:89,f1gn:127,f1cm:0,f1mn:113,f1fi:127,f1fa:0,f1fz:127,f1fc:11,f1fs:3,f1ff:13,f1fr:10,f2ft:22,f2cf:4"
    "7,f2re:89,f2cm:0,f2mn:125,f2fi:127,f2fa:0,f2fz:127,f2fc:14,f2fs:39,f2ff:25,f2fr:25,plmd:1,lega:0,pmtm:57"
    ",unis:1,vcun:2,unps:122,tntp:5,o1vr:54 events=3003:144:64:117,3003:224:0:64,5423:224:121:60,7843:224:0:5"
    "8,10263:224:37:55,12684:224:117:52,15104:224:123:50,16718:144:74:84,17159:128:64:0,17524:224:65:49,19945"
    ":224:79:48,22365:224:40:48,24785:224:79:48,27205:224:65:49,29626:224:123:50,30433:144:71:68,30874:128:74"
    ":0,32046:224:117:52,34466:224:37:55,36887:224:0:58,39307:224:121:60,41727:224:0:64,44148:128:71:0,52602:"
    "144:78:124,63566:128:78:0";

// A low-pass 12 at resonance 64 (a bypassed Analog low-pass 12 after it) by an envelope rising in
// the release, a bent chord and a key: the key's direct form pumps a few dB past the shadow 20 ms in.
const char* const kEarlyCarryLowPass =
    "frames=82859 notes=402:16493:28953,28953:38759:82859 steps=vfst:2,f1bp:0,f2bp:1,f1ft:5,f1cf:12,f1re:6"
    "4,f1cm:0,f1mn:83,f1fv:63,f1fi:27,f1fa:26,f1fz:63,f1fc:54,f1fs:17,f1ff:127,f1fr:74,f2ft:20,f2cf:25,f2r"
    "e:64,f2ks:71,f2cm:0,f2mn:104,f2fv:1,f2fi:86,f2fa:24,f2fz:86,f2fc:52,f2fs:8,f2ff:127,f2fr:13 events=40"
    "2:144:72:70,402:144:49:39,402:224:0:64,1348:224:118:75,2295:224:49:87,3241:224:122:97,4188:224:27:107"
    ",5134:224:104:114,6081:224:59:120,7027:224:120:123,7974:224:15:125,8920:224:120:123,9867:224:59:120,1"
    "0813:224:104:114,11760:224:27:107,12706:224:122:97,13653:224:49:87,14599:224:118:75,15546:224:0:64,16"
    "493:128:72:0,16493:128:49:0,28953:144:44:91,38759:128:44:0";

// A band-pass 6 at resonance 58 by an envelope from 0 with a slower attack, a chord: 15 ms in, its
// direct form has pumped to some 13 dB past the shadow, and the averages have seen it.
const char* const kGrowingPumpBandPass =
    "frames=17684 notes=44:7761:17684 steps=f1ft:10,f1re:58,f1cm:0,f1cf:20,f1fi:0,f1fa:28,f1fz:127,f1fc:55"
    ",f1fs:20,f1ff:0,f1fr:40 events=44:144:45:100,44:144:52:100,44:144:57:100,7761:128:45:0,7761:128:52:0,"
    "7761:128:57:0";

// Hand-overs the scan once found stepping the level where the direct form, pumped a few dB past
// the state-variable form run beside it after the attack, went over to it in a fade: a chord
// through an all-pass and a high shelf split, by envelopes from 0, and envelopes that open in the
// release; and two where the direct form had just risen when it went over (a pump under way, a
// beat coming back up), which going on from its own state would hold at the risen level; and one
// at a short internal block where the direct form pumped within a block or two while the averages
// of the two forms had barely moved (it must go over then, not once its ringing has grown: a
// step, or a click); and one caught that early within the attack, a few dB past the shadow, which
// a fade to the shadow steps down by 4 dB (a low-pass 12 at resonance 64, a key 20 ms in, at three
// rates and three internal blocks; the split shelf and Analog high-pass at resonance 82 once
// showed it, and now go over as their envelopes start), where a pump the averages have seen fades
// all the same (a band-pass 6 at resonance 58 15 ms into a chord, some 13 dB past the shadow,
// which going on from its own state held 3 dB past the reference's rise; at two rates); and a
// release whose direct form drained some 10 dB under the shadow within 25 ms, which the longer
// averages, held up by the louder note before it, saw only then (at two rates and four internal
// blocks; a quick fade there steps up by what it lost); and a band-stop fed by a resonant
// low-pass, whose direct form runs away within one block as the release opens both near the top
// of the band while its floor, taken from what the low-pass can reach, hides it (a fade played
// the runaway through; at four internal blocks and two rates); and keys whose envelopes fall as
// they start, draining the direct form within the attack under floors that let it drain on for
// blocks, so that the hand-over stepped the level back up by what it lost (retriggered lines and
// a chord, at several blocks and rates);
// and direct forms that had begun to drain under the shadow, no more than three times, when they
// went over, draining on under a long fade into a dip: releases falling fast (a chord in unison
// through an all-pass, and a low-pass into a peak, at two and three rates) and a key whose
// envelopes fall as it starts (a low shelf beside an Analog high-pass); and a low-pass at
// resonance 126 into a resonant high-pass whose direct form pumped a little every block of the
// attack, gathering a ring that the high-pass after it took up and that the hand-over, late in the
// attack, could not take back (at three internal blocks and three rates); and a low-pass at
// resonance 127 whose cutoff rests a moment between two moves in the release, which must not
// change form at each.
// Judged at each change of form against the reference, as the scan judges cliffs and clicks. (A
// narrow resonance whose envelope moves within the attack now goes over as it starts to move:
// those cases hand over at the note's start, judged by its click, with no change past it.)
const OnsetCase kHandOverCases[] = {
    {"an all-pass 12 and a high shelf split, by envelopes from 0, a chord", 44100, 32,
     "frames=189397 notes=73:34291:67579,67579:101197:189397 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:7,f1cf"
     ":5,f1re:99,f1cm:0,f1mn:69,f1fi:0,f1fa:20,f1fz:120,f1fc:96,f1fs:75,f1ff:0,f1fr:20,f2ft:9,f2cf:69,f2re"
     ":70,f2gn:127,f2cm:0,f2mn:97,f2fi:0,f2fa:23,f2fz:94,f2fc:66,f2fs:3,f2ff:91,f2fr:79 events=73:144:38:8"
     "8,73:144:78:113,73:144:45:105,34291:128:38:0,34291:128:78:0,34291:128:45:0,67579:144:75:92,101197:12"
     "8:75:0"},
    {"a low shelf into a band-stop 6 by envelopes rising in the release", 32000, 4,
     "frames=111062 notes=25:14932:29112,29112:47062:111062 steps=vfst:2,f1bp:0,f2bp:0,f1ft:8,f1cf:18,f1re"
     ":115,f1gn:127,f1cm:0,f1mn:106,f1fv:109,f1fi:58,f1fa:31,f1fz:32,f1fc:54,f1fs:28,f1ff:127,f1fr:28,f2ft"
     ":11,f2cf:96,f2re:115,f2cm:0,f2mn:89,f2fv:97,f2fi:124,f2fa:0,f2fz:82,f2fc:85,f2fs:11,f2ff:127,f2fr:33"
     ",o1vr:50 events=25:144:45:101,25:144:79:56,14932:128:45:0,14932:128:79:0,29112:144:73:24,47062:128:"
     "73:0"},
    {"an Analog high-pass 24 into a high-pass 12 by envelopes rising in the release, a bent legato line", 44100, 32,
     "frames=224764 notes=58:68293:107261,107261:136564:224764 steps=vfst:2,f1bp:1,f2bp:0,f1ft:22,f1cf:123,"
     "f1re:118,f1ks:26,f1cm:0,f1mn:96,f1fi:109,f1fa:58,f1fz:56,f1fc:49,f1fs:20,f1ff:127,f1fr:73,f2ft:6,f2cf:16,"
     "f2re:72,f2cm:0,f2mn:75,f2fi:30,f2fa:2,f2fz:24,f2fc:93,f2fs:6,f2ff:127,f2fr:12,plmd:1,lega:0,o1vr:51 "
     "events=58:144:65:118,58:224:0:64,4071:224:25:60,8085:224:69:56,12099:224:21:53,16113:224:26:50,20127:224"
     ":99:47,22803:144:56:52,23685:128:65:0,24140:224:125:45,28154:224:110:44,32168:224:62:44,36182:224:110:44,"
     "40196:224:125:45,44210:224:99:47,45548:144:62:40,46430:128:56:0,48223:224:26:50,52237:224:21:53,56251:224"
     ":69:56,60265:224:25:60,64279:224:0:64,68293:128:62:0,107261:144:77:39,136564:128:77:0"},
    {"a low-pass 24 into a band-pass 6 by envelopes falling from the top, a bent legato line", 32000, 32,
     "frames=163491 notes=78:56349:82225,82225:99491:163491 steps=vfst:2,f1bp:1,f2bp:0,f1ft:13,f1cf:100,f1re:1"
     "03,f1ks:54,f1cm:0,f1mn:100,f1fv:72,f1fi:127,f1fa:0,f1fz:127,f1fc:17,f1fs:26,f1ff:26,f1fr:68,f2ft:10,f2cf:"
     "109,f2re:103,f2cm:0,f2mn:73,f2fi:127,f2fa:0,f2fz:127,f2fc:33,f2fs:17,f2ff:32,f2fr:45,plmd:1,lega:0,pmtm:6"
     "1 events=78:144:74:87,78:224:0:64,3388:224:112:55,6698:224:7:48,10008:224:109:40,13318:224:68:34,16628:2"
     "24:45:29,18835:144:73:87,19475:128:74:0,19938:224:64:25,23248:224:16:23,26558:224:41:22,29868:224:16:23,"
     "33178:224:64:25,36488:224:45:29,37592:144:63:88,38232:128:73:0,39798:224:68:34,43108:224:109:40,46418:22"
     "4:7:48,49728:224:112:55,53038:224:0:64,56349:128:63:0,82225:144:59:120,99491:128:59:0"},
    {"a low-pass 24 into a low shelf at resonance 127 by envelopes falling from the top, a chord in unison", 22050,
     16,
     "frames=84865 notes=44:12974:25175,25175:40765:84865 steps=vfst:2,f1bp:0,f2bp:0,f1ft:13,f1cf:68,f1re:127,f1cm:0,"
     "f1mn:101,f1fi:127,f1fa:0,f1fz:127,f1fc:19,f1fs:13,f1ff:28,f1fr:16,f2ft:8,f2cf:14,f2re:127,f2gn:0,f2ks:39,f2cv:65,"
     "f2cm:0,f2mn:108,f2fi:127,f2fa:0,f2fz:127,f2fc:34,f2fs:18,f2ff:30,f2fr:16,unis:1,vcun:4,unps:113,tntp:3 events=44:"
     "144:62:81,44:144:37:32,44:144:40:61,12974:128:62:0,12974:128:37:0,12974:128:40:0,25175:144:69:95,40765:128:69:0"},
    {"a low shelf and an Analog high-pass 12 split at resonance 82 by envelopes from 0, a bent chord", 96000, 64,
     kSplitShelfAnalog},
    {"the same at 88.2 kHz", 88200, 64, kSplitShelfAnalog},
    {"a low-pass 12 at resonance 64 by an envelope rising in the release, a bent chord and a key", 22050, 32,
     kEarlyCarryLowPass, 4096},
    {"the same at 44.1 kHz, internal 64", 44100, 64, kEarlyCarryLowPass, 4096},
    {"the same at 96 kHz, internal 64", 96000, 64, kEarlyCarryLowPass, 4096},
    {"the same at 96 kHz, internal 128", 96000, 128, kEarlyCarryLowPass, 4096},
    {"a band-pass 6 at resonance 58 by an envelope from 0, a chord", 22050, 32, kGrowingPumpBandPass},
    {"the same at 24 kHz, internal 16", 24000, 16, kGrowingPumpBandPass},
    {"a band-stop 12 by an envelope from 0, a key in unison, let go", 88200, 8, kUnisonLetGo},
    {"the same at 192 kHz", 192000, 16, kUnisonLetGo},
    {"the same at 192 kHz, internal 32", 192000, 32, kUnisonLetGo},
    {"the same at 88.2 kHz, internal 16", 88200, 16, kUnisonLetGo},
    {"the same at internal 4", 88200, 4, kUnisonLetGo},
    {"a low-pass 24 into a band-stop 12 near the top of the band, by envelopes from 0, a bent chord in unison",
     22050, 64, kSeriesBandStopTop},
    {"the same at internal 16", 22050, 16, kSeriesBandStopTop},
    {"the same at internal 32", 22050, 32, kSeriesBandStopTop},
    {"the same at internal 128", 22050, 128, kSeriesBandStopTop},
    {"the same at 24 kHz", 24000, 64, kSeriesBandStopTop},
    {"a high shelf (bypassed) and a low-pass 12 by envelopes that fall as each key starts, retriggered", 48000,
     32, kRetriggeredShelfLowPass},
    {"the same at internal 16", 48000, 16, kRetriggeredShelfLowPass},
    {"the same at internal 64", 48000, 64, kRetriggeredShelfLowPass},
    {"a low-pass 12 into an all-pass 6 by envelopes, retriggered keys", 44100, 8, kRetriggeredLowPassSeries},
    {"the same at 48 kHz", 48000, 8, kRetriggeredLowPassSeries},
    {"the same at internal 16", 44100, 16, kRetriggeredLowPassSeries},
    {"a high-pass 24 by an envelope falling from the top, a chord", 22050, 32, kFallingHighPassChord},
    {"an all-pass 12 at resonance 111 by an envelope falling from the top, a chord in unison, let go", 48000, 128,
     kUnisonAllPassRelease},
    {"the same at 44.1 kHz", 44100, 128, kUnisonAllPassRelease},
    {"a low-pass 6 into a peak 6 at resonance 116 by envelopes falling from the top, a chord, let go", 32000, 128,
     kSeriesPeakRelease},
    {"the same at 44.1 kHz", 44100, 128, kSeriesPeakRelease},
    {"the same at 22.05 kHz", 22050, 128, kSeriesPeakRelease},
    {"a low-pass 24 at resonance 126 into a high-pass 24 by envelopes rising in the release, a bent legato line",
     48000, 16, kSeriesNarrowLegato},
    {"the same at internal 8", 48000, 8, kSeriesNarrowLegato},
    {"the same at internal 64", 48000, 64, kSeriesNarrowLegato},
    {"the same at 44.1 kHz", 44100, 16, kSeriesNarrowLegato},
    {"the same at 96 kHz", 96000, 16, kSeriesNarrowLegato},
    {"a low-pass 24 at resonance 127 by an envelope falling from the top, a chord", 88200, 64, kNarrowLowPassChord},
    {"the same at internal 32", 88200, 32, kNarrowLowPassChord},
    {"a low shelf 12 and an Analog high-pass 24 split, by envelopes falling from the top, a bent legato line", 22050,
     64, kSplitShelfFalling},
};

TEST(FilterKeptCases, HandOversKeepTheLevel) {
  qvtest::ProcessValuesGuard values;
  for (const OnsetCase& c : kHandOverCases) {
    // (the click where the direct form's output fades out, and each voice's end, as well)
    const std::vector<qvlisten::Verdict> verdicts = JudgedAcrossChanges(c);
    EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << qvlisten::Broken(verdicts, c.rate);
    EXPECT_GT(verdicts[kAcrossClicks].judged, 0) << c.what;
  }
}

// Mono lines that retrigger (not legato) the scan once counted as chatter: every key starts its
// note afresh, the filter's state cleared and in the direct form again, so each note's changes of
// form are its own (a sweep falling from the top at every key of a split pair; a parallel pair by
// envelopes from 0, four voices in unison).
const OnsetCase kRetriggeredLines[] = {
    {"a split Analog low-pass 24 and low-pass 12 by envelopes falling from the top", 48000, 32,
     "frames=310182 notes=77:56465:87631,87631:118182:310182 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:21,f1cf:1"
     "2,f1re:105,f1cm:0,f1mn:75,f1fv:108,f1fi:127,f1fa:0,f1fz:127,f1fc:13,f1fs:35,f1ff:21,f1fr:86,f2ft:5,f2cf:"
     "32,f2re:105,f2ks:2,f2cv:39,f2cm:0,f2mn:67,f2fi:127,f2fa:0,f2fz:127,f2fc:5,f2fs:23,f2ff:19,f2fr:62,plmd:1,"
     "lega:0,pmtm:54,o1vr:87 events=77:144:79:109,77:224:0:64,3393:224:110:67,6710:224:73:71,10027:224:127:74"
     ",13344:224:127:77,16661:224:58:80,18873:144:90:65,19833:128:79:0,19978:224:36:82,23295:224:52:83,26612:"
     "224:101:83,29929:224:52:83,33246:224:36:82,36563:224:58:80,37669:144:96:20,38629:128:90:0,39880:224:127"
     ":77,43197:224:127:74,46514:224:73:71,49831:224:110:67,53148:224:0:64,56465:128:96:0,87631:144:60:76,118"
     "182:128:60:0"},
    {"a parallel low-pass 12 and band-stop 12 by envelopes from 0, four voices in unison", 88200, 4,
     "frames=547514 notes=450:91695:140716,140716:194714:547514 steps=vfst:1,f1bp:0,f2bp:0,f1ft:5,f1cf:47,f1re"
     ":123,f1cv:61,f1cm:0,f1mn:112,f1fi:0,f1fa:7,f1fz:92,f1fc:71,f1fs:32,f1ff:78,f1fr:36,f2ft:16,f2cf:117,f2re"
     ":101,f2cv:4,f2cm:0,f2mn:84,f2fv:9,f2fi:0,f2fa:4,f2fz:99,f2fc:12,f2fs:120,f2ff:0,f2fr:68,plmd:1,lega:0,pm"
     "tm:38,unis:1,vcun:4,unps:73,tntp:3,o1vr:100 events=450:144:48:97,30865:144:46:111,32629:128:48:0,61280:"
     "144:40:24,63044:128:46:0,91695:128:40:0,140716:144:40:121,194714:128:40:0"},
};

TEST(FilterKeptCases, RetriggeredKeysStartNotesOfTheirOwn) {
  qvtest::ProcessValuesGuard values;
  for (const OnsetCase& c : kRetriggeredLines) {
    Plan plan;
    ASSERT_TRUE(qvscan::PlanFromText(c.plan, &plan)) << c.what;
    qvtest::BuildEngineTables(c.rate);
    Player player(c.rate, c.internal);
    qvscan::Trace trace;
    player.Play(plan, Variant::kRender, &trace);
    // every key starts lives of its own (to an internal block), each within what a note may change
    for (const qvscan::Event& e : plan.events) {
      if (e.status != 0x90) continue;
      bool started = false;
      for (const qvlisten::FilterLife& life : trace.lives)
        started = started || (life.from <= e.frame + size_t(c.internal) && e.frame <= life.from + size_t(c.internal));
      EXPECT_TRUE(started) << c.what << ": no life starts at the key at frame " << e.frame;
    }
    const qvlisten::Verdict chatter = qvlisten::Chatter(trace.lives, c.rate, 0.0);
    EXPECT_TRUE(qvlisten::Broken({chatter}, c.rate).empty()) << c.what << qvlisten::Broken({chatter}, c.rate);
  }
}

// Voices the scan once found changing form back within a few ms, faster than any sweep a listener
// could follow: a legato line's release (a high shelf into a high-pass 24 at resonance 103, by
// envelopes from 0) whose state-variable form's stay ran out while the envelope still moved the
// cutoff slowly, so that the shadow started as the way back's fade ended and sent it over again
// 6 ms later, 116 dB under its input; and a band-pass 6 held at the top of the table through a
// slow modulator's quiet phase, which went back after its stay 12 ms before the sweep resumed and
// left again on the resumed sweep. Judged across their changes of form, the chatter rule among
// them; each keeps a change of form to judge.
const OnsetCase kChatterCases[] = {
    {"a high shelf into a high-pass 24 by envelopes from 0, a legato line in unison, let go", 48000, 32,
     "frames=113617 notes=119:83120:113617 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:9,f1cf:97,f1re:103,f1gn:127,f1ks:"
     "5,f1cm:0,f1mn:100,f1fi:0,f1fa:19,f1fz:106,f1fc:70,f1fs:62,f1ff:0,f1fr:51,f2ft:14,f2cf:37,f2re:103,f2ks:31,f2cm"
     ":0,f2mn:116,f2fi:0,f2fa:0,f2fz:100,f2fc:79,f2fs:74,f2ff:0,f2fr:79,plmd:1,lega:1,pmtm:30,unis:1,vcun:6,unps:116"
     ",tntp:1,o1vr:57 events=119:144:79:94,119:224:0:64,5001:224:115:66,9883:224:88:69,14766:224:33:72,19648:224:6"
     "5:74,24531:224:46:76,27786:144:70:42,28746:128:79:0,29413:224:94:77,34295:224:74:78,39178:224:111:78,44060:2"
     "24:74:78,48943:224:94:77,53825:224:46:76,55453:144:73:23,56413:128:70:0,58707:224:65:74,63590:224:33:72,6847"
     "2:224:88:69,73355:224:115:66,78237:224:0:64,83120:128:73:0",
     128},
    {"a band-pass 6 beside an all-pass 12 at resonance 0 by an audio-rate modulator times a slow one, a chord", 32000,
     16,
     "frames=99386 notes=5:74932:99386 steps=vfst:0,f1bp:0,f2bp:0,o2bp:0,f1ft:10,f1cf:97,f1re:0,f2ft:7,f2cf:37,f2re:"
     "0,f2ks:47,m1lm:1,m1ct:100,m1wt:0,m1vl:8,m1dc:93,m2lm:3,m2ct:14,m2wt:0,m2vl:122,m2dc:49,f1cm:5,f2cm:5 events=5:1"
     "44:50:69,5:144:48:38,5:144:44:55,5:144:65:30,74932:128:50:0,74932:128:48:0,74932:128:44:0,74932:128:65:0",
     256},
};

TEST(FilterKeptCases, VoicesBackInTheDirectFormStayThere) {
  qvtest::ProcessValuesGuard values;
  // Where each was found, and across the host's rates and blocks and the internal blocks (each
  // half of the way back's rules fails three of these without it; an internal block of 8 under a
  // host block of 4096 is one the engine refuses).
  for (const OnsetCase& kept : kChatterCases)
    for (int rate : {22050, kept.rate, 96000, 192000})
      for (const std::pair<int, int>& blocks : {std::make_pair(8, kept.hostBlock), std::make_pair(kept.internal, kept.hostBlock),
                                                std::make_pair(128, kept.hostBlock), std::make_pair(kept.internal, 4096),
                                                std::make_pair(128, 4096)}) {
        OnsetCase c = kept;
        c.rate = rate;
        c.internal = blocks.first;
        c.hostBlock = blocks.second;
        const std::vector<qvlisten::Verdict> verdicts = JudgedAcrossChanges(c);
        EXPECT_TRUE(qvlisten::Broken(verdicts, c.rate).empty()) << c.what << " at " << rate << " Hz, internal "
                                                                << c.internal << ", host block " << c.hostBlock
                                                                << qvlisten::Broken(verdicts, c.rate);
        if (rate == kept.rate && c.internal == kept.internal && c.hostBlock == kept.hostBlock) {
          EXPECT_GT(verdicts[kAcrossClicks].judged, 0) << c.what;
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterReleaseTable, ::testing::Values(44100, 96000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace release_table
