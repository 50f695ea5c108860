// The factory bank as a user meets it: the presets the build writes beside the plug-in are its
// programs, and every one of them plays through the instrument as a host drives it. Each program
// plays a melody and a chord (only numbers, audible, within full scale, without a click); a fresh
// instance opens on a program that plays the key it is given, not an arpeggio; the programs sit
// at one level whenever a chord comes (a chord within 4 dB of the bank's median, a hard two-hand
// chord below -1 dBFS); every program sounds on every key from A0 to C8, none far under both its
// neighbours, the marimba's keys alike from one to the next;
// each is in tune as a whole; and no release thumps on a low note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "VstTestRig.h"
#include "core/EngineParams.h"
#include "tools/BankMoments.h"
#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"
#include "support/SoundChecks.h"
#include "vst/VstEntry.h"

using namespace qvtest;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;

// The build's factory bank: the preset files of the "Presets" folder beside the test program.
std::vector<std::string> FactoryPresetFiles() {
  std::vector<qv::FolderListEntry> entries;
  const std::string folder = Join(ProgramFolder(), "Presets");
  std::vector<std::string> files;
  if (!qv::PlatformListFolder(folder.c_str(), entries)) return files;
  for (const qv::FolderListEntry& e : entries) {
    if (!e.isFolder && e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".tfx") == 0)
      files.push_back(e.name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A melody of single notes over two octaves, then a four-note chord held for a moment and its
// release; times in frames, the whole in host blocks of kBlock.
std::vector<PhraseEvent> MelodyAndChord(int64_t* total) {
  std::vector<PhraseEvent> e;
  const int melody[] = {48, 52, 55, 60, 64, 67, 72, 67, 60};
  int64_t t = 2205;
  for (int key : melody) {
    e.push_back({t, 0x90, uint8_t(key), 100});
    e.push_back({t + 9000, 0x80, uint8_t(key), 0});
    t += 11025;
  }
  for (int key : {60, 64, 67, 71}) e.push_back({t, 0x90, uint8_t(key), 90});
  for (int key : {60, 64, 67, 71}) e.push_back({t + 66150, 0x80, uint8_t(key), 0});
  std::stable_sort(e.begin(), e.end(), [](const PhraseEvent& a, const PhraseEvent& b) { return a.time < b.time; });
  *total = (t + 66150 + 66150) / kBlock * kBlock;
  return e;
}

// Keys struck together at `on`, held for `hold` frames.
std::vector<PhraseEvent> Struck(const std::vector<int>& keys, int velocity, int64_t on, int64_t hold) {
  std::vector<PhraseEvent> e;
  for (int key : keys) e.push_back({on, 0x90, uint8_t(key), uint8_t(velocity)});
  for (int key : keys) e.push_back({on + hold, 0x80, uint8_t(key), 0});
  return e;
}

// The chord the level rule compares: C major at middle C with the octave on top, velocity 100,
// the chord a player strikes first on any preset.
const std::vector<int> kLevelChord = {60, 64, 67, 72};
// The chord the headroom rule plays: C major across two octaves around middle C (C3 to E5, both
// hands' worth of keys) at velocity 127, as hard as a keyboard sends.
const std::vector<int> kHeadroomChord = {48, 52, 55, 60, 64, 67, 72, 76};

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-30)); }

// The level of a rendering: the loudest window of 400 ms (17640 samples at 44100 Hz), windows
// starting every 10 ms, each window's level the RMS of both channels together,
// sqrt((sum of L^2 + sum of R^2) / (2 n)); in dBFS (a full-scale sine on both channels is -3).
double LoudestWindowDb(const std::vector<float>& left, const std::vector<float>& right, int32_t rate) {
  const size_t n = size_t(rate) * 2 / 5, hop = size_t(rate) / 100;
  // Each window's sum of squares from running sums (one pass over the samples, not one a window).
  // Kept for the next take: under the sanitizers a fresh long buffer is fresh pages to fault in.
  static std::vector<double> sums;
  sums.resize(left.size() + 1);
  sums[0] = 0.0;
  for (size_t i = 0; i < left.size(); ++i)
    sums[i + 1] = sums[i] + double(left[i]) * left[i] + double(right[i]) * right[i];
  double best = 0.0;
  for (size_t a = 0; a + n <= left.size(); a += hop) best = std::max(best, (sums[a + n] - sums[a]) / double(2 * n));
  return 10.0 * std::log10(std::max(best, 1e-60));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

class FactoryPresets : public VstTest {
 protected:
  // Installs the bank as a user installs the plug-in: the presets in a "Presets" folder beside
  // it. Returns the names the programs must carry ("Category : Name").
  std::set<std::string> InstallBank() {
    const std::vector<std::string> files = FactoryPresetFiles();
    EXPECT_GE(files.size(), 16u) << "the build writes the factory bank beside the program";
    const std::string presets = Join(root_.plugin(), "Presets");
    MakeFolders(presets);
    std::set<std::string> names;
    for (const std::string& f : files) {
      const std::string bytes = ReadFileBytes(Join(ProgramFolder(), "Presets", f));
      EXPECT_TRUE(WriteFileBytes(Join(presets, f), bytes)) << f;
      qv::ChunkDataParser p;
      p.SetKind(qv::kChunkKindPreset, 0);
      EXPECT_EQ(p.LoadFromFile(Join(presets, f).c_str(), true), qv::kChunkOk) << f;
      char category[64] = {};
      p.GetString("PCT1", category, sizeof category);
      names.insert(std::string(category) + " : " + f.substr(0, f.size() - 4));
    }
    programs_ = int(files.size());
    return names;
  }

  // A take hands its buffers back to the fixture as it ends, and the next play renders into them:
  // under the sanitizers each fresh long buffer is fresh pages to fault in.
  struct Take {
    std::string name;
    std::vector<float> left, right;
    bool arpeggiator = false;  // the program's arpeggiator is on
    double cycle = 0.0;        // the longest cycle of its parts that run free of the keys (s)
    std::vector<float>* spare = nullptr;  // the fixture's two spare buffers
    Take() = default;
    Take(Take&& o) noexcept
        : name(std::move(o.name)), left(std::move(o.left)), right(std::move(o.right)),
          arpeggiator(o.arpeggiator), cycle(o.cycle), spare(o.spare) {
      o.spare = nullptr;
    }
    Take& operator=(Take&&) = delete;
    ~Take() {
      if (!spare) return;
      if (left.capacity() > spare[0].capacity()) spare[0] = std::move(left);
      if (right.capacity() > spare[1].capacity()) spare[1] = std::move(right);
    }
  };
  // A fresh instance on `program` (-1: the one it opens on) plays `phrase` for `total` frames at
  // `rate`; the program's name goes to *name.
  Take Play(int program, const std::vector<PhraseEvent>& phrase, int64_t total, int32_t rate = kRate) {
    Take t;
    t.spare = spare_;
    qvhost::CVstHost host;
    host.left.swap(spare_[0]);
    host.right.swap(spare_[1]);
    host.left.clear();
    host.right.clear();
    EXPECT_TRUE(host.Create(&VSTPluginMain));
    EXPECT_EQ(host.Effect()->numPrograms, programs_);
    if (program >= 0) host.Dispatch(vst2::effSetProgram, 0, program);
    t.name = program >= 0 ? host.GetString(vst2::effGetProgramName) : "the program it opens on";
    host.Start(float(rate), kBlock);
    PlayPhrase(host, phrase, {kBlock}, total);
    // Read once the program has been applied (at the first block): a bypassed item reads 1.
    t.arpeggiator = host.GetParameter(qv::kParamArpeggiatorBypass) < 0.5f;
    qv::CSynthEngine& engine = *EffectOf(host)->GetEngine();
    t.cycle = qvbank::FreeRunning(*engine.GetPreset(), engine.GetBeatsPerSecond(), rate).LongestCycle();
    t.left = std::move(host.left);
    t.right = std::move(host.right);
    return t;
  }

  int programs_ = 0;
  std::vector<float> spare_[2];
};

}  // namespace

TEST_F(FactoryPresets, EveryProgramPlaysAMelodyAndAChord) {
  const std::set<std::string> expectedNames = InstallBank();
  int64_t total = 0;
  const std::vector<PhraseEvent> phrase = MelodyAndChord(&total);
  std::set<std::string> names;
  for (int program = 0; program < programs_; ++program) {
    const Take t = Play(program, phrase, total);
    names.insert(t.name);
    SCOPED_TRACE(t.name);
    for (const std::vector<float>* x : {&t.left, &t.right}) {
      ASSERT_EQ(FirstNotFinite(*x), x->size());
      const float peak = PeakOf(*x);
      EXPECT_GT(peak, 0.01f) << "audible";
      EXPECT_LE(peak, 1.0f) << "within full scale";
      // Windows of 1024 samples hold a whole period of any note played, so a bright tone's own
      // steepest edge lies in every window.
      EXPECT_LT(LargestIsolatedStep(*x, 1024, peak * 1e-3f), 4.0) << "no click";
    }
  }
  EXPECT_EQ(names, expectedNames);
}

// A fresh instance opens on program 0: it must play the key pressed, as itself, at once; an
// arpeggio there turns a first key into a running pattern.
TEST_F(FactoryPresets, TheProgramAFreshInstanceOpensOnPlaysTheKeyWithoutAnArpeggio) {
  InstallBank();
  qvhost::CVstHost host;
  ASSERT_TRUE(host.Create(&VSTPluginMain));
  EXPECT_EQ(host.Dispatch(vst2::effGetProgram), 0);
  const Take t = Play(-1, Struck({60}, 100, 2205, kRate), 3 * kRate / 2);
  EXPECT_FALSE(t.arpeggiator) << "program 0 runs the arpeggiator";
  EXPECT_GT(LoudestWindowDb(t.left, t.right, kRate), -40.0) << "a held C4 sounds";
  // At the key's pitch or an octave of it, within a quarter semitone.
  const double f0 = FundamentalHz(t.left, kRate / 2, kRate + 2205, kRate, 30.0, 2000.0);
  ASSERT_GT(f0, 0.0) << "a pitch is heard";
  const double octaves = std::log2(f0 / NoteHz(60));
  EXPECT_NEAR(octaves, std::round(octaves), 0.25 / 12.0) << f0 << " Hz";
}

// Levels across the bank, whenever a chord comes. The level chord is held 2 s and rings 1.5 s; the
// headroom chord the same. Struck 50 ms into a fresh instance, and, where parts of the program run
// free of the keys (a "Monophonic" modulator, an effect's LFO: tools/BankMoments.h), again every
// quarter second over their longest cycle, each time on a fresh instance silent until then: the
// level chord's loudest and its quietest moment within 4 dB of the bank's median (of each
// program's loudest), the hard chord at or below -1 dBFS at every moment. A wandering filter once
// took a pad from -24 to -11 dBFS, and its hard chord past full scale, by the moment alone.
TEST_F(FactoryPresets, ChordsSitWithinFourDecibelsOfTheBankAndBelowMinusOneDbfs) {
  InstallBank();
  const int64_t first = 2205, hold = 2 * kRate, tail = 3 * kRate / 2;
  struct Program {
    std::string name;
    double loudest = -999.0, quietest = 999.0;
    double loudestAt = 0.0, quietestAt = 0.0;
  };
  std::vector<Program> programs;
  const double headroom = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS
  for (int program = 0; program < programs_; ++program) {
    Program p;
    std::vector<double> moments{0.0};
    for (size_t m = 0; m < moments.size(); ++m) {
      const int64_t on = first + std::lround(moments[m] * kRate);
      const Take level = Play(program, Struck(kLevelChord, 100, on, hold), on + hold + tail);
      if (m == 0) moments = qvbank::StrikeMoments(level.cycle);
      p.name = level.name;
      const double db = LoudestWindowDb(level.left, level.right, kRate);
      if (db > p.loudest) {
        p.loudest = db;
        p.loudestAt = moments[m];
      }
      if (db < p.quietest) {
        p.quietest = db;
        p.quietestAt = moments[m];
      }
      const Take hard = Play(program, Struck(kHeadroomChord, 127, on, hold), on + hold + tail);
      const float peak = std::max(PeakOf(hard.left), PeakOf(hard.right));
      EXPECT_LE(peak, headroom) << hard.name << ": the hard chord struck " << moments[m] << " s later peaks at "
                                << Db(peak) << " dBFS";
    }
    programs.push_back(p);
  }
  std::vector<double> loudest;
  for (const Program& p : programs) loudest.push_back(p.loudest);
  const double median = Median(loudest);
  for (const Program& p : programs) {
    EXPECT_NEAR(p.loudest, median, 4.0) << p.name << " struck " << p.loudestAt << " s later at " << p.loudest
                                        << " dBFS, the bank's median " << median;
    EXPECT_NEAR(p.quietest, median, 4.0) << p.name << " struck " << p.quietestAt << " s later at " << p.quietest
                                         << " dBFS, the bank's median " << median;
  }
}

// Every key from A0 to C8 at 44100 Hz, and from C6 to C8 in major thirds at 96000 Hz (where the
// tables are built for half the rate), each alone on a fresh instance, struck at 50 ms and held
// 1.5 s: its loudest 400 ms above -40 dBFS and within 15 dB of the program's median key at 44100
// Hz, and no key at 44100 Hz more than 6 dB under both its neighbours (at either end, under its
// one neighbour): a dead key among live ones, as a comb of an effect's delays or a filter's notch
// makes. A drone too: it is played low, but a user may play it anywhere.
// Every rule here is one program's, so the programs are played in four parts side by side, each
// taking every fourth program: one part alone took minutes under the sanitizers.
namespace {
constexpr int kKeyParts = 4;
class FactoryPresetKeys : public FactoryPresets, public ::testing::WithParamInterface<int> {};
}  // namespace

TEST_P(FactoryPresetKeys, EveryProgramSoundsOnEveryKeyFromA0ToC8) {
  InstallBank();
  const int part = GetParam();
  struct Key {
    int program, key;
    int32_t rate;
    double level;
  };
  std::vector<Key> keys;
  // One rate after the other: each change of rate rebuilds the shared tables.
  for (int program = part; program < programs_; program += kKeyParts)
    for (int key = 21; key <= 108; ++key) keys.push_back({program, key, kRate, 0.0});
  for (int program = part; program < programs_; program += kKeyParts)
    for (int key = 84; key <= 108; key += 4) keys.push_back({program, key, 96000, 0.0});
  std::vector<std::string> names(static_cast<size_t>(programs_));
  std::vector<std::vector<double>> atBaseRate(static_cast<size_t>(programs_));
  for (Key& k : keys) {
    const int64_t on = k.rate / 20, hold = 3 * int64_t(k.rate) / 2, total = on + hold + k.rate / 4;
    const Take t = Play(k.program, Struck({k.key}, 100, on, hold), total, k.rate);
    names[size_t(k.program)] = t.name;
    k.level = LoudestWindowDb(t.left, t.right, k.rate);
    if (k.rate == kRate) atBaseRate[size_t(k.program)].push_back(k.level);
  }
  for (const Key& k : keys) {
    const std::string& name = names[size_t(k.program)];
    const double median = Median(atBaseRate[size_t(k.program)]);
    EXPECT_GT(k.level, -40.0) << name << ", key " << k.key << " at " << k.rate << " Hz";
    EXPECT_NEAR(k.level, median, 15.0)
        << name << ", key " << k.key << " at " << k.rate << " Hz, the program's median " << median;
  }
  for (size_t program = 0; program < atBaseRate.size(); ++program) {
    const std::vector<double>& level = atBaseRate[program];
    for (size_t i = 0; i < level.size(); ++i) {
      const double below = level[i > 0 ? i - 1 : i + 1], above = level[i + 1 < level.size() ? i + 1 : i - 1];
      EXPECT_GE(level[i], std::min(below, above) - 6.0)
          << names[program] << ", key " << 21 + i << " at " << level[i] << " dBFS, its neighbours at " << below
          << " and " << above;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Part, FactoryPresetKeys, ::testing::Range(0, kKeyParts));

// A marimba's bars sound alike from one to the next: every key from C2 to C7 alone on a fresh
// instance, held half a second (a struck bar's loudest 400 ms come first), within 4 dB of the
// median of the two keys on either side. A room's early reflections once combed the near-sine of
// single keys 10 dB below their neighbours (G4, B2).
TEST_F(FactoryPresets, TheMarimbasKeysSoundAlikeFromOneToTheNext) {
  InstallBank();
  int marimba = -1;
  std::string name;
  for (int program = 0; program < programs_ && marimba < 0; ++program) {
    qvhost::CVstHost host;
    ASSERT_TRUE(host.Create(&VSTPluginMain));
    host.Dispatch(vst2::effSetProgram, 0, program);
    name = host.GetString(vst2::effGetProgramName);
    if (name.find("Marimba") != std::string::npos) marimba = program;
  }
  ASSERT_GE(marimba, 0) << "the bank has a marimba";
  std::vector<double> level;
  const int64_t on = kRate / 20, hold = kRate / 2;
  for (int key = 34; key <= 98; ++key) {
    const Take t = Play(marimba, Struck({key}, 100, on, hold), on + hold);
    level.push_back(LoudestWindowDb(t.left, t.right, kRate));
  }
  for (size_t i = 2; i + 2 < level.size(); ++i) {
    const double around = Median({level[i - 2], level[i - 1], level[i + 1], level[i + 2]});
    EXPECT_NEAR(level[i], around, 4.0) << name << ", key " << 34 + int(i) << " among its neighbours at " << around;
  }
}

// Layers a few cents apart are fine; the whole may not lean flat or sharp. C3, C4 and C5, each held
// on a fresh instance: the pitch of the whole (WholePitchCents, over the 1.5 s from a tenth of a
// second after the key, each channel's, averaged) within 3.5 cents of the note as the tuning rules
// play it (RulesNoteHz); the measure itself moves by up to about 2.5 cents with the beating of
// detuned layers or a vibrato within its window. A note already died away (both channels below
// -40 dBFS there) and a running arpeggio have no pitch of their own to judge.
TEST_F(FactoryPresets, EveryProgramIsInTuneAsAWhole) {
  InstallBank();
  const int64_t on = 2205, hold = 2 * kRate, total = on + hold;
  const size_t from = size_t(on) + size_t(kRate) / 10, span = 65536;
  for (int program = 0; program < programs_; ++program) {
    for (int key : {48, 60, 72}) {
      const Take t = Play(program, Struck({key}, 100, on, hold), total);
      if (t.arpeggiator) break;
      double s = 0.0;
      for (size_t i = from; i < from + span; ++i) s += double(t.left[i]) * t.left[i] + double(t.right[i]) * t.right[i];
      if (10.0 * std::log10(s / double(2 * span) + 1e-60) < -40.0) continue;
      const double rules = 1200.0 * std::log2(double(RulesNoteHz(key, kRate)) / NoteHz(key));
      const double cents = 0.5 * (WholePitchCents(t.left, from, kRate, NoteHz(key)) +
                                  WholePitchCents(t.right, from, kRate, NoteHz(key)));
      EXPECT_NEAR(cents, rules, 3.5) << t.name << ", key " << key;
    }
  }
}

// A release that ends a low note within a fraction of its period cuts the waveform off: a thump.
// C1 (30.6 ms a period) held 1 s and released: the period that starts half a period after the
// release may peak no more than 20 dB below the last period before it, that is, the release takes
// at least a period and a half of the note to fall by 60 dB. A note that died away before its
// release (below -60 dBFS) has nothing to release. Effects that ring on count as a listener hears
// them.
TEST_F(FactoryPresets, NoReleaseThumpsOnALowNote) {
  InstallBank();
  const int key = 24;
  const int64_t on = 2205, hold = kRate, off = on + hold, total = off + kRate / 2;
  const size_t period = size_t(std::lround(kRate / NoteHz(key)));
  for (int program = 0; program < programs_; ++program) {
    const Take t = Play(program, Struck({key}, 100, on, hold), total);
    for (const std::vector<float>* x : {&t.left, &t.right}) {
      const double held = PeakOf(*x, size_t(off) - period, size_t(off));
      if (Db(held) < -60.0) continue;
      const size_t after = size_t(off) + period / 2;
      const double released = PeakOf(*x, after, after + period);
      EXPECT_GE(Db(released) - Db(held), -20.0) << t.name << ": held at " << Db(held) << " dBFS";
    }
  }
}
