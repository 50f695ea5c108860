/*
 * Runs the process-wide shared state through acquire and release against a throwaway folder tree,
 * and checks what each step leaves on disk and in the process's globals. A typical test writes a
 * settings file, acquires the state, compares globals, tables, log or preset library with expected
 * values, then releases and looks again. Acquiring reads the settings and adds absent keys to the
 * file, while releasing saves them, so a settings file has to be written while no state is held.
 * The later tests change the sample rate, once with a second thread reading the tables meanwhile,
 * and choose between two preset folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../params/SharedStateTestSupport.h"
#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/MouseHook.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"

using namespace qv;
using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

// Every general setting with its default, in file order.
const Lines kDefaultKeyLines = {
    "Internal Buffer Size=64",
    "Use MME Devices Only=No",
    "GUI Refresh Interval=50",
    "MME Device Buffer Size=512",
    "MME Device Number Of Buffers=8",
    "Oversample=False",
    "Filter Table=Exponential",
    "Log Level=None",
    "Plug-in Presets Folder=Default",
    "Midi Program Bank=Default",
    "Mouse X Controller=29",
    "Mouse Y Controller=30",
    "F2=Program Change,1,0",
    "F3=Program Change,2,0",
    "F4=Program Change,3,0",
    "F5=Program Change,4,0",
    "F6=Program Change,5,0",
    "F7=Program Change,6,0",
    "F8=Program Change,7,0",
    "F9=Program Change,8,0",
    "F10=Program Change,9,0",
    "F11=Program Change,10,0",
    "Shift-F2=Program Change,11,0",
    "Shift-F3=Program Change,12,0",
    "Shift-F4=Program Change,13,0",
    "Shift-F5=Program Change,14,0",
    "Shift-F6=Program Change,15,0",
    "Shift-F7=Program Change,16,0",
    "Shift-F8=Program Change,17,0",
    "Shift-F9=Program Change,18,0",
    "Shift-F10=Program Change,19,0",
    "Shift-F11=Program Change,20,0",
    "Easy 1=Frequency,f1cf",
    "Easy 2=Resonance,f1re",
    "Easy 3=Filter Env Amt,f1mn",
    "Easy 4=Filter Vel Sens,f1fv",
    "Easy 5=Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa",
    "Easy 6=Envelope Release,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr,f2fr,f3fr",
    "Easy 7=Chorus Amount,cham",
    "Easy 8=Reverb Amount,rvam",
    "Default Preset=Default",
    "Enable Mouse As Midi Controller=False",
    "Log Stack Level=3",
    "Restart Playback HostName=Cubase VST",
    "Restart Playback HostVersion=6060",
    "Last VST Host Name=Unknown",
    "Last VST Host Version=0",
};

// Puts the two header lines in front of the keys, so the result can be compared with a whole saved
// file or written out as one.
Lines WithHeader(const Lines& keys) {
  Lines all = {"Type=Quillarvent General Settings", "Version=1.0"};
  all.insert(all.end(), keys.begin(), keys.end());
  return all;
}

// Each test starts and ends without a shared state. The folder root is a member, so it is built
// before SetUp and destroyed after TearDown; the release in TearDown still saves its settings into
// this tree.
class SharedState : public ::testing::Test {
 protected:
  SharedState() : root_("shared") {}
  void SetUp() override { ReleaseSharedEngine(); }
  void TearDown() override {
    ReleaseSharedEngine();
    EXPECT_FALSE(MouseHookInstalled.load());
  }
  std::string ConfigPath() const { return Join(root_.base(), "Config", "QuillarventConfig.txt"); }
  std::string LogPath() const { return Join(root_.base(), "Logs", "QuillarventLog.txt"); }
  void WriteConfig(const Lines& lines) {
    MakeFolders(Join(root_.base(), "Config"));
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller runs on
    // and fails at its own checks.
    ASSERT_TRUE(WriteFileBytes(ConfigPath(), text));
  }

  ScopedFolderRoot root_;
};

}  // namespace

// A hand-edited "Internal Buffer Size" is kept to what N may be where it is read; huge values
// used to overflow the doubling of the block negotiation.
TEST_F(SharedState, InternalBufferSizeIsKeptToAMultipleOfFourUpTo128) {
  // Values are rounded down to a multiple of four and held between 4 and 128: 127 gives 124, 66
  // gives 64, 3 is raised to 4. Text that is no number ends at 4 as "0" does, and numbers too
  // large for 32 bits end at the nearer limit instead of wrapping.
  struct Case { const char* text; int32_t expected; } cases[] = {
      {"99999999999", 128}, {"-99999999999", 4}, {"abc", 4}, {"0", 4}, {"3", 4}, {"4", 4}, {"5", 4},
      {"66", 64}, {"127", 124}, {"128", 128}, {"129", 128}, {"2147483647", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The release must come before the write, since it saves the previous case's settings over the
    // same file. Without it the next acquire would also just return the existing state and read
    // nothing.
    ReleaseSharedEngine();
    WriteConfig({"Type=Quillarvent General Settings", "Version=1.0", std::string("Internal Buffer Size=") + c.text});
    AcquireSharedEngine(kHostVst, 1, 0);
    EXPECT_EQ(InternalBufferSize, c.expected);
    // The engine negotiates with it at a rate that doubles the first candidate.
    CSynthEngine engine;
    // The engine lives only for this pass of the loop, so it is gone before the next pass releases
    // the state it was built on.
    engine.BuildParts(96000, GetSharedEngineState(), 0);
    EXPECT_TRUE(engine.SetHostBlockSize(512, 1));
    // The doubled size is capped at 128: 4 gives 8, 64 gives 128, and 124 would give 248 but stays
    // at 128.
    EXPECT_EQ(engine.GetBlockSize(), c.expected * 2 > 128 ? 128 : c.expected * 2);
  }
  // The last case leaves 128 in this process-wide value and TearDown does not reset it, so the
  // default is put back by hand.
  InternalBufferSize = 64;
}

TEST_F(SharedState, FirstAcquireInAFreshTreeWritesEveryDefault) {
  CSharedEngineState* state = AcquireSharedEngine(kHostVst, 1, 0);
  ASSERT_NE(state, nullptr);
  // Read while the state is still held: the defaults reach the disk during the acquire and do not
  // wait for the save at release.
  EXPECT_EQ(ReadLines(ConfigPath()), WithHeader(kDefaultKeyLines));
  EXPECT_EQ(HostKind, kHostVst);
  EXPECT_EQ(InternalBufferSize, 64);
  EXPECT_EQ(MouseXController, 29);
  EXPECT_EQ(MouseYController, 30);
  EXPECT_STREQ(DefaultPresetName, "Default");
  EXPECT_EQ(state->ReferencePitch, 220);
  // The rate already reads 44100 although no rate tables exist, so the stored rate alone cannot
  // tell whether a build is needed; this flag does.
  EXPECT_FALSE(state->RateTablesBuilt);
  EXPECT_EQ(EngineSampleRate, 44100);
  EXPECT_FALSE(MouseHookInstalled.load());
#if defined(__x86_64__)
  EXPECT_EQ(ProcessorHasSse, 1);  // every x86-64 processor has SSE
#endif
  // "Log Level" None: the log exists and stays empty.
  EXPECT_TRUE(FileExists(LogPath().c_str()));
  EXPECT_EQ(ReadFileBytes(LogPath()), "");
  // The tables of construction exist.
  EXPECT_TRUE(ParameterTablesBuilt());
  ASSERT_NE(GetEasySlots(), nullptr);
  EXPECT_STREQ(GetEasySlots()[0].label, "Frequency");
  ASSERT_NE(PresetLibrary, nullptr);
  EXPECT_EQ(PresetLibrary->GetEntryCount(), 0);
  EXPECT_STREQ(ProgramBankSlots[0].name, "(No Preset)");
  EXPECT_FLOAT_EQ(GainCurve[64], 1.0f);
  EXPECT_NE(GetWaveTableRecord(kWaveBank1024, 1, 60), nullptr);
  EXPECT_NE(BiquadNormTables[127], nullptr);
  // The version text has four numbers.
  std::string version = VersionText;
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;

  // A second acquisition returns the same state and ignores its arguments.
  EXPECT_EQ(AcquireSharedEngine(kHostRtas, 7, 0, 99), state);
  EXPECT_EQ(HostKind, kHostVst);

  // Changes only the value in memory. The file receives it at the release below, which is what the
  // comparison after it relies on.
  std::snprintf(DefaultPresetName, sizeof DefaultPresetName, "%s", "My Preset");
  ReleaseSharedEngine();
  EXPECT_EQ(GetSharedEngineState(), nullptr);
  EXPECT_EQ(GeneralSettings, nullptr);
  EXPECT_EQ(PresetLibrary, nullptr);
  EXPECT_FALSE(ParameterTablesBuilt());
  EXPECT_EQ(BiquadNormTables[0][100], 0.0f);  // the zero tables again, never released memory
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 1, 60), nullptr);
  // Exactly one line may differ from the defaults; the others must come back unchanged and in the
  // same order.
  Lines want = kDefaultKeyLines;
  for (std::string& l : want)
    if (l == "Default Preset=Default") l = "Default Preset=My Preset";
  EXPECT_EQ(ReadLines(ConfigPath()), WithHeader(want));
  ReleaseSharedEngine();  // nothing left to release
}

TEST_F(SharedState, UserKeysKeepTheirValuesAndOrder) {
  Lines user = {"Type=Quillarvent General Settings", "Version=1.0", "Log Level=Debug",
                "Zed=1,2", "Easy 1=Mine,f1re", "Mouse X Controller=7", "Default Preset=Warm Pad"};
  WriteConfig(user);
  AcquireSharedEngine(kHostStandalone, 1, 0);
  // The expected file is the user's lines in their own order, then the defaults whose key is
  // absent, in default order. "Log Level=Debug" keeps "Log Level=None" out, and the unknown
  // "Zed=1,2" stays where it was.
  Lines want = user;
  for (const std::string& l : kDefaultKeyLines) {
    std::string key = l.substr(0, l.find('='));
    bool present = false;
    for (const std::string& u : user) present |= u.substr(0, u.find('=')) == key;
    if (!present) want.push_back(l);
  }
  EXPECT_EQ(ReadLines(ConfigPath()), want);
  EXPECT_EQ(MouseXController, 7);
  EXPECT_STREQ(DefaultPresetName, "Warm Pad");
  // The text before the first comma of an "Easy" setting is the slot's label, so "Mine,f1re" shows
  // as "Mine".
  EXPECT_STREQ(GetEasySlots()[0].label, "Mine");
  // "Debug" is above the header lines' level: nothing in the log.
  EXPECT_EQ(ReadFileBytes(LogPath()), "");
  ReleaseSharedEngine();
  // The save at release must reproduce the same lines: no default is appended a second time and no
  // user key moves.
  EXPECT_EQ(ReadLines(ConfigPath()), want);
}

TEST_F(SharedState, CompleteSettingsFileIsNotRewrittenAtStart) {
  WriteConfig(WithHeader(kDefaultKeyLines));
  // Mark the file so a rewrite would show: a comment line is dropped by any save.
  std::string bytes = ReadFileBytes(ConfigPath()) + "'comment\n";
  ASSERT_TRUE(WriteFileBytes(ConfigPath(), bytes));
  AcquireSharedEngine(kHostVst, 1, 0);
  EXPECT_EQ(ReadFileBytes(ConfigPath()), bytes);
  ReleaseSharedEngine();
  // The release does save, and the comment line is gone. This confirms that the marker would have
  // exposed a rewrite at start.
  EXPECT_EQ(ReadLines(ConfigPath()), WithHeader(kDefaultKeyLines));
}

TEST_F(SharedState, LogLevelFollowsTheSettings) {
  // Level names match in either case. "Error" lets no header lines through, and the unknown "Loud"
  // leaves the log as empty as "None" does.
  struct Case {
    const char* level;
    bool headerWritten;
  } cases[] = {{"Message", true}, {"message", true}, {"Error", false}, {"Loud", false}, {"None", false}};
  for (const Case& c : cases) {
    WriteConfig({"Type=Quillarvent General Settings", "Version=1.0", std::string("Log Level=") + c.level});
    AcquireSharedEngine(kHostVst, 1, 0);
    // Read before the release, so the lines must be in the file already. Exactly two lines on the
    // second pass, and none on the third, also show that each acquire starts the log afresh.
    Lines log = ReadLines(LogPath());
    if (c.headerWritten) {
      EXPECT_EQ(log, (Lines{"Platform: Windows XP", "P4 asm optimized routines are ON"})) << c.level;
    } else {
      EXPECT_TRUE(log.empty()) << c.level;
    }
    ReleaseSharedEngine();
  }
}

TEST_F(SharedState, MouseHookOnlyForYesOrTrue) {
  // Only the words yes and true count, in upper or lower case; "1" and "On" leave the hook out.
  struct Case {
    const char* value;
    bool installed;
  } cases[] = {{"Yes", true}, {"yes", true}, {"TRUE", true}, {"1", false}, {"False", false}, {"On", false}};
  for (const Case& c : cases) {
    WriteConfig({"Type=Quillarvent General Settings", "Version=1.0",
                 std::string("Enable Mouse As Midi Controller=") + c.value});
    AcquireSharedEngine(kHostVst, 1, 0);
    EXPECT_EQ(MouseHookInstalled.load(), c.installed) << c.value;
    if (c.installed) {
      EXPECT_EQ(MouseCursorX.load(), -1);
      EXPECT_EQ(MouseCursorY.load(), -1);
    }
    ReleaseSharedEngine();
    EXPECT_FALSE(MouseHookInstalled.load()) << c.value;
  }
}

TEST_F(SharedState, SampleRateBuildsOnceAndPublishesTablesBuiltAside) {
  CSharedEngineState* state = AcquireSharedEngine(kHostVst, 1, 0);
  state->SetSampleRate(44100);  // 44100 is already stored, but nothing was built yet
  EXPECT_TRUE(state->RateTablesBuilt);
  EXPECT_EQ(EnvelopeTimeTable[0], 256);  // 0.005 * 44100 = 220.5 -> 220, raised to 256
  // 44 here and 96 at 96000 below both equal a thousandth of the rate with the fraction dropped.
  EXPECT_EQ(ShortTimeTable[0], 44);
  EXPECT_NEAR(TanWarpTable[0], 0.00087651f, 1e-7f);

  // The same rate again does nothing: the same tables stay published.
  const float* warp = TanWarpTable;
  const int32_t* times = EnvelopeTimeTable;
  state->SetSampleRate(44100);
  EXPECT_EQ(TanWarpTable.Get(), warp);
  EXPECT_EQ(EnvelopeTimeTable.Get(), times);

  // A rate change publishes new tables; what an engine still holds stays whole and readable.
  const WaveTableRecord* record = GetWaveTableRecord(kWaveBank1024, 3, 60);
  const float* table = record->TableStart;
  const float* norm = BiquadNormTables[10];
  // A copy of the contents this time, to show that the old table is not written to when the rate
  // changes.
  const std::vector<float> normBefore(norm, norm + 1024);
  state->SetSampleRate(96000);
  EXPECT_EQ(EngineSampleRate, 96000);
  EXPECT_EQ(ShortTimeTable[0], 96);
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 3, 60)->BaseNote, 42);  // 30 + 12 above 48 kHz
  EXPECT_EQ(record->BaseNote, 29);
  EXPECT_EQ(std::vector<float>(norm, norm + 1024), normBefore);
  // volatile keeps the compiler from dropping the loop, so the old samples really are read after
  // the change.
  volatile float sum = 0;
  for (int i = 0; i < 1024; ++i) sum = sum + table[i];
  // Back to a rate met before: its tables return without a rebuild.
  state->SetSampleRate(44100);
  EXPECT_EQ(TanWarpTable.Get(), warp);
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 3, 60), record);
  EXPECT_EQ(BiquadNormTables[10], norm);

  // Rates of 0 or below are ignored.
  state->SetSampleRate(0);
  state->SetSampleRate(-44100);
  EXPECT_EQ(EngineSampleRate, 44100);
}

// Another instance changes the rate while this one renders: whatever it reads is a complete
// table of one rate or the other (tables used to be rewritten in place in two passes, and the
// wavetable source index passed through null).
TEST_F(SharedState, RateChangesWhileAnotherInstanceRendersNeverShowATornTable) {
  CSharedEngineState* state = AcquireSharedEngine(kHostVst, 1, 0);
  struct Snapshot {
    std::vector<float> warp, record;
    std::vector<int32_t> times;
  };
  // Each published pointer is read once into a local and copied from there, so a change during the
  // copy cannot mix two tables. The three tables may still come from different rates, which is why
  // the renderer matches them separately.
  auto take = [] {
    Snapshot s;
    const float* w = TanWarpTable;
    s.warp.assign(w, w + kCutoffGridSize);
    const int32_t* t = EnvelopeTimeTable;
    s.times.assign(t, t + kCurveLength);
    const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, 3, 60);
    s.record.assign(r->TableStart, r->TableStart + 1024);
    // The base note travels with the samples, so a record with the right samples but another
    // rate's note counts as torn.
    s.record.push_back(float(r->BaseNote));
    return s;
  };
  // What each rate's tables hold, taken once; then a fresh state builds them again while the
  // renderer reads.
  const int32_t rates[] = {44100, 96000, 48000, 88200};
  std::vector<Snapshot> whole;
  for (int32_t fs : rates) {
    state->SetSampleRate(fs);
    whole.push_back(take());
  }
  // Tables of rates already met are kept by the state, so without this release the second round
  // would only republish finished ones and build nothing.
  ReleaseSharedEngine();
  state = AcquireSharedEngine(kHostVst, 1, 0);
  // Set before the thread starts, so its first read already finds tables that match one of the
  // references.
  state->SetSampleRate(rates[0]);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  // Use no ASSERT between here and the join: an early return would destroy a running std::thread,
  // which ends the process.
  std::thread renderer([&] {
    while (!done.load(std::memory_order_acquire)) {
      const Snapshot s = take();
      bool warp = false, times = false, record = false;
      for (const Snapshot& w : whole) {
        warp = warp || s.warp == w.warp;
        times = times || s.times == w.times;
        record = record || s.record == w.record;
      }
      if (!warp || !times || !record) torn.fetch_add(1);
      // These source entries must stay non-null throughout the changes; the indices are 168, 296,
      // 424 and 552.
      for (int f = 1; f <= 4; ++f)
        if (!WaveSourceTables[f * 128 + 40]) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  while (reads.load() < 2) std::this_thread::yield();
  // The first call repeats 44100 and does nothing, the next three build new rates, and the other
  // eight return to known ones. The waits around the loop make sure the renderer is reading before
  // the changes begin and goes on afterwards.
  for (int k = 0; k < 12; ++k) state->SetSampleRate(rates[k % 4]);  // new rates, then known ones
  while (reads.load() < 20) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  // The join comes before the count is read and before TearDown releases the tables the thread
  // reads.
  renderer.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(SharedState, PresetsBesideThePluginFeedTheLibrary) {
  std::string beside = Join(root_.plugin(), "Presets");
  MakeFolders(beside);
  ASSERT_TRUE(WriteFixturePreset(Join(beside, "near.tfx"), kChunkKindPreset, {{"f1cf", 5000}}, "Near"));
  std::string dae = Join(root_.common(), "Digidesign", "DAE", "Plug-In Settings", "Quillarvent");
  MakeFolders(dae);
  ASSERT_TRUE(WriteFixturePreset(Join(dae, "far.tfx"), kChunkKindPreset, {}, "Far"));
  MakeFolders(Join(root_.base(), "Midi Programs"));
  ASSERT_TRUE(WriteFileBytes(Join(root_.base(), "Midi Programs", "QuillarventDefaultBank.bnk"), "9=near.tfx\n"));

  AcquireSharedEngine(kHostVst, 1, 0);
  EXPECT_TRUE(PluginPresetsFolderExists);
  EXPECT_FALSE(PluginPartialPresetsFolderExists);
  // Two preset files exist, but only the one beside the plug-in is listed: that folder takes the
  // place of the common one and is not merged with it.
  ASSERT_EQ(PresetLibrary->GetEntryCount(), 1);
  char name[64];
  PresetLibrary->GetEntryName(0, name, CPresetLibrary::kCategoryOrder, true, sizeof name);
  EXPECT_STREQ(name, "Near : near");
  EXPECT_STREQ(ProgramBankSlots[9].name, "near.tfx");
  // The bank line "9=near.tfx" fills slot 9 with the preset's parameter words, and word 248 is the
  // 5000 written for "f1cf".
  EXPECT_EQ(ProgramBankSlots[9].value[248], 5000);
  ReleaseSharedEngine();

  // The folder is looked for during an acquire, so it is made after the release and the state
  // acquired anew.
  MakeFolders(Join(beside, "Partial Presets"));
  AcquireSharedEngine(kHostVst, 1, 0);
  EXPECT_TRUE(PluginPartialPresetsFolderExists);
  ReleaseSharedEngine();
}

TEST_F(SharedState, CommonPresetsFolderWhenNothingIsBesideThePlugin) {
  // The same common folder as in the test above, now with no Presets folder beside the plug-in, so
  // its one file becomes the library.
  std::string dae = Join(root_.common(), "Digidesign", "DAE", "Plug-In Settings", "Quillarvent");
  MakeFolders(dae);
  ASSERT_TRUE(WriteFixturePreset(Join(dae, "far.tfx"), kChunkKindPreset, {}, "Far"));
  AcquireSharedEngine(kHostVst, 1, 0);
  EXPECT_FALSE(PluginPresetsFolderExists);
  ASSERT_EQ(PresetLibrary->GetEntryCount(), 1);
}
