// The built Quillarvent.dll as a host meets it: its exports, the picture library it loads, the
// instance it makes, chunks between two instances, notes in every call size, two instances on two
// threads, and the vsthost program rendering scripts and MIDI files through it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../engine/params/SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterTable.h"
#include "support/SoundChecks.h"
#include "support/TestSupport.h"
#include "support/win/ProgramRunner.h"
#include "tools/vsthost/PluginLoader.h"
#include "tools/vsthost/VstHost.h"

using namespace qvhost;
using qvtest::RunProgram;
using namespace vst2;

namespace {

std::string Bin(const std::string& name) { return qvtest::ProgramFolder() + "\\" + name; }

// The library loaded for one test, unloaded after it.
struct Library {
  explicit Library(const std::string& path = Bin("Quillarvent.dll")) {
    std::string error;
    loaded = LoadPluginLibrary(path, lib, error);
    EXPECT_TRUE(loaded) << error;
  }
  ~Library() { UnloadPluginLibrary(lib); }
  PluginLibrary lib;
  bool loaded = false;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The plug-in and its picture library installed without presets beside them, so that it starts
// with the default patch (the build's folder holds the factory bank).
std::string BareInstall(const std::string& tag) {
  const std::string dir = qvtest::MakeTempDir(tag);
  EXPECT_TRUE(CopyFileA(Bin("Quillarvent.dll").c_str(), (dir + "\\Quillarvent.dll").c_str(), FALSE));
  EXPECT_TRUE(CopyFileA(Bin("QuillarventResources.dll").c_str(), (dir + "\\QuillarventResources.dll").c_str(), FALSE));
  return dir + "\\Quillarvent.dll";
}

// The preset files of the factory bank beside the built plug-in.
int FactoryPresetCount() {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((Bin("Presets") + "\\*.tfx").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 1;
  while (FindNextFileA(h, &data)) ++n;
  FindClose(h);
  return n;
}

std::string Text(const std::string& path) { return qvtest::ProgramText(path); }
uint32_t LE32(const std::string& b, size_t at) { return qvtest::LittleEndian32(b, at); }
// Silent voices leave at most the engine's denormal noise in the outputs (tiny positive values
// below 1.4e-20 that keep the effects' filters out of denormal numbers).
constexpr float kInaudible = 1e-15f;

// The largest magnitude among the 32-bit float samples after a WAV file's 58-byte header.
float WavPeak(const std::string& bytes) {
  float peak = 0.0f;
  for (size_t i = 58; i + 4 <= bytes.size(); i += 4) {
    float v;
    std::memcpy(&v, bytes.data() + i, 4);
    peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

}  // namespace

TEST(VstLibrary, ExportsBothEntriesAndLoadsThePictureLibrary) {
  ASSERT_EQ(GetModuleHandleA("QuillarventResources.dll"), nullptr);
  {
    Library library;
    ASSERT_TRUE(library.loaded);
    HMODULE module = static_cast<HMODULE>(library.lib.module);
    FARPROC entry = GetProcAddress(module, "VSTPluginMain");
    FARPROC main = GetProcAddress(module, "main");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, main);
    EXPECT_NE(GetModuleHandleA("QuillarventResources.dll"), nullptr);
  }
  EXPECT_EQ(GetModuleHandleA("QuillarventResources.dll"), nullptr);  // freed with the plug-in
}

// Installed as a user does, both files in a plug-in folder away from the host's own: the picture
// library is the one beside the plug-in.
TEST(VstLibrary, PictureLibraryBesideThePluginIsFoundFirst) {
  const std::string dir = qvtest::MakeTempDir("vst-install");
  const std::string plugin = dir + "\\Quillarvent.dll";
  const std::string pictures = dir + "\\QuillarventResources.dll";
  ASSERT_TRUE(CopyFileA(Bin("Quillarvent.dll").c_str(), plugin.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(Bin("QuillarventResources.dll").c_str(), pictures.c_str(), FALSE));
  Library library(plugin);
  ASSERT_TRUE(library.loaded);
  HMODULE loaded = GetModuleHandleA(pictures.c_str());
  ASSERT_NE(loaded, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(loaded, path, MAX_PATH);
  EXPECT_EQ(_stricmp(path, pictures.c_str()), 0) << path;
}

TEST(VstLibrary, InstanceAsTheHostSeesIt) {
  Library library;
  CVstHost refused;
  refused.settings.version = 0;
  EXPECT_FALSE(refused.Create(library.lib.entry));
  CVstHost host;
  ASSERT_TRUE(host.Create(library.lib.entry));
  const AEffect* e = host.Effect();
  EXPECT_EQ(e->uniqueID, FourCC('Q', 'v', 's', 'i'));
  EXPECT_EQ(e->numParams, 1042);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
  EXPECT_EQ(host.GetString(effGetEffectName), "Quillarvent Instrument");
  EXPECT_EQ(host.GetString(effGetProductString), "Quillarvent");
  EXPECT_EQ(host.GetString(effGetVendorString), "Qorda Audio");
  EXPECT_EQ(host.Dispatch(effGetVendorVersion), 1000);
  EXPECT_EQ(host.Dispatch(effGetPlugCategory), 2);
  EXPECT_EQ(host.Dispatch(effGetVstVersion), 2300);
  EXPECT_EQ(host.GetString(effGetParamName, 0), "Master Bypass");
  for (int i = 0; i < 1042; ++i) {
    host.SetParameter(i, 1.0f);
    const float v = host.GetParameter(i);
    ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i;
  }
}

// A private copy of the library with a "Presets" folder beside it: the presets are the programs.
TEST(VstLibrary, ProgramsFromThePresetsBesideTheLibrary) {
  const std::string dir = qvtest::MakeTempDir("vst-library");
  const std::string copy = dir + "\\QuillarventCopy.dll";
  ASSERT_TRUE(CopyFileA(Bin("Quillarvent.dll").c_str(), copy.c_str(), FALSE));
  CreateDirectoryA((dir + "\\Presets").c_str(), nullptr);
  ASSERT_TRUE(qvtest::WriteFixturePreset(dir + "\\Presets\\Warm.tfx", qv::kChunkKindPreset, {{"f1cf", 5000}}, "Pads"));
  ASSERT_TRUE(qvtest::WriteFixturePreset(dir + "\\Presets\\Deep.tfx", qv::kChunkKindPreset, {{"f1cf", 6000}}, "Bass"));
  Library library(copy);
  CVstHost host;
  ASSERT_TRUE(host.Create(library.lib.entry));
  ASSERT_EQ(host.Effect()->numPrograms, 2);
  char text[128] = {};
  host.Dispatch(effGetProgramNameIndexed, 0, 0, text);
  EXPECT_STREQ(text, "Bass : Deep");
  host.Dispatch(effGetProgramNameIndexed, 1, 0, text);
  EXPECT_STREQ(text, "Pads : Warm");
  host.Start(44100.0f, 512);
  host.Dispatch(effSetProgram, 0, 1);
  host.Render(512);
  EXPECT_EQ(host.GetString(effGetProgramName), "Pads : Warm");
  int cutoff = 0;
  while (qv::GetParameterCode(cutoff) != qv::MakeParameterCode("f1cf")) ++cutoff;
  EXPECT_NEAR(host.GetParameter(cutoff), 5000.0f / 16256, 1e-7);
}

TEST(VstLibrary, ChunkRoundTripBetweenTwoInstances) {
  Library library;
  CVstHost a, b;
  ASSERT_TRUE(a.Create(library.lib.entry));
  ASSERT_TRUE(b.Create(library.lib.entry));
  a.Start(44100.0f, 256);
  b.Start(48000.0f, 512);
  a.SetParameter(5, 0.25f);
  a.SetParameter(300, 0.75f);
  std::string name = "Round Trip";
  a.Dispatch(effSetProgramName, 0, 0, &name[0]);
  const std::vector<uint8_t> chunk = a.GetChunk();
  ASSERT_GT(chunk.size(), 56u);
  EXPECT_EQ(std::string(chunk.begin() + 8, chunk.begin() + 24), "qrdaqvstqvrtelck");
  EXPECT_EQ(b.SetChunk(chunk), intptr_t(chunk.size()));
  b.Render(512);
  EXPECT_EQ(b.GetChunk(), chunk);
  EXPECT_EQ(b.GetString(effGetProgramName), "Round Trip");
  EXPECT_EQ(b.GetParameter(300), a.GetParameter(300));
}

// Two notes through every call size: two instances fed alike render alike, and process adds the
// same sound to what the host had in its buffers.
TEST(VstLibrary, NotesInEveryCallSize) {
  Library library;
  CVstHost replacing, adding;
  for (CVstHost* host : {&replacing, &adding}) {
    ASSERT_TRUE(host->Create(library.lib.entry));
    host->Start(44100.0f, 512);
    host->QueueEvent(0, 0x90, 60, 100);
    host->QueueEvent(100, 0x90, 64, 100);
    host->SendEvents();
    for (int32_t n : {512, 128, 1000, 1, 300, 512}) host->Render(n);
  }
  for (int32_t n : {512, 77}) {
    replacing.Render(n);
    adding.Render(n, true, 0.25f);
  }
  const size_t replaced = 512 + 128 + 1000 + 1 + 300 + 512;
  ASSERT_EQ(adding.left.size(), replaced + 512 + 77);
  float peak = 0.0f;
  for (size_t i = 0; i < adding.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(replacing.left[i]) && std::isfinite(replacing.right[i])) << i;
    const float prior = i < replaced ? 0.0f : 0.25f;
    ASSERT_EQ(adding.left[i], prior + replacing.left[i]) << i;
    ASSERT_EQ(adding.right[i], prior + replacing.right[i]) << i;
    peak = std::max(peak, std::fabs(replacing.left[i]));
  }
  EXPECT_GT(peak, 0.01f);  // the notes sound
}

TEST(VstLibrary, TwoInstancesOnTwoThreads) {
  Library library;
  CVstHost a, b;
  ASSERT_TRUE(a.Create(library.lib.entry));
  ASSERT_TRUE(b.Create(library.lib.entry));
  a.Start(44100.0f, 512);
  b.Start(44100.0f, 512);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    for (int i = 0; !stop.load() || blocks.load() < 100; ++i) {
      a.QueueEvent(0, 0x90, uint8_t(40 + i % 40), 100);
      a.SendEvents();
      a.Render(i % 2 ? 512 : 100);
      blocks.fetch_add(1);
    }
  });
  for (float rate : {48000.0f, 96000.0f, 44100.0f, 48000.0f}) {
    b.Dispatch(effMainsChanged, 0, 0);
    b.Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    b.Dispatch(effMainsChanged, 0, 1);
    for (int k = 0; k < 20; ++k) b.Render(512);
  }
  stop = true;
  audio.join();
  // The instance that plays stays finite and bounded; the one that only changes its rate, silent.
  for (float v : a.left) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1000.0f) << v;
  for (float v : b.left) ASSERT_LT(std::fabs(v), kInaudible);
}

// Renders `blocks` process calls of 512 frames.
void RenderBlocks(CVstHost& host, int32_t blocks) {
  for (int32_t i = 0; i < blocks; ++i) host.Render(512);
}

void PlayNote(CVstHost& host, uint8_t status, uint8_t note, uint8_t velocity) {
  host.QueueEvent(0, status, note, velocity);
  host.SendEvents();
}

std::vector<float> From(const std::vector<float>& x, size_t start) {
  return std::vector<float>(x.begin() + std::ptrdiff_t(std::min(start, x.size())), x.end());
}

// The default preset as a host plays it: A4 held two seconds, the first note after the start
// (it fades in with the master gain), then A3 the same way, once the master gain stands (its
// onset is the voice's own). Silence means below 1e-5 (-100 dB) a second after each release.
TEST(VstLibrary, HeldNotesOfTheDefaultPresetSoundAtTheirPitchThenEndInSilence) {
  Library library(BareInstall("vst-default"));
  CVstHost host;
  ASSERT_TRUE(host.Create(library.lib.entry));
  host.Start(44100.0f, 512);
  constexpr int32_t kHeld = 2 * 44100 / 512, kAfter = 3 * 44100 / 512;
  RenderBlocks(host, 4);
  PlayNote(host, 0x90, 69, 100);
  RenderBlocks(host, kHeld);
  PlayNote(host, 0x80, 69, 0);
  RenderBlocks(host, kAfter);
  const size_t second = host.left.size();
  PlayNote(host, 0x90, 57, 100);
  RenderBlocks(host, kHeld);
  PlayNote(host, 0x80, 57, 64);
  RenderBlocks(host, kAfter);
  // Calls of the negotiated size render at once: each note starts in the block after its event.
  const std::vector<float> firstLeft(host.left.begin(), host.left.begin() + std::ptrdiff_t(second));
  const std::vector<float> firstRight(host.right.begin(), host.right.begin() + std::ptrdiff_t(second));
  qvtest::ExpectHeldNote(firstLeft, firstRight, 44100.0, 69, 4 * 512, 5 * 512, (4 + kHeld) * 512, 44100, 1e-5f);
  qvtest::ExpectHeldNote(From(host.left, second), From(host.right, second), 44100.0, 57, 0, 512, kHeld * 512, 44100,
                         1e-5f);
}

// Two instances in one process. One renders at 44100 Hz on its own thread holding A4; once it
// sounds, the other is suspended, changes its rate and resumes, four times, ending at 96000 Hz;
// then the first strikes E5 instead of A4 and the second plays A5 at its rate.
struct TwoRates {
  explicit TwoRates(const Library& library) {
    EXPECT_TRUE(a.Create(library.lib.entry));
    EXPECT_TRUE(b.Create(library.lib.entry));
    a.Start(44100.0f, 512);
    b.Start(44100.0f, 512);
    std::atomic<bool> changed{false}, stop{false};
    std::atomic<int32_t> rendered{0};
    std::thread audio([&] {
      PlayNote(a, 0x90, 69, 100);
      for (bool struck = false;;) {
        if (changed.load() && !struck) {
          PlayNote(a, 0x80, 69, 0);
          PlayNote(a, 0x90, 76, 100);
          second = a.left.size();
          struck = true;
        }
        a.Render(512);
        rendered.fetch_add(1);
        if (stop.load() && struck && a.left.size() >= second + 2 * 44100) break;
      }
    });
    while (rendered.load() < 8) std::this_thread::yield();
    for (float rate : {48000.0f, 96000.0f, 44100.0f, 96000.0f}) {
      b.Dispatch(effMainsChanged, 0, 0);
      b.Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
      b.Dispatch(effMainsChanged, 0, 1);
      RenderBlocks(b, 40);
    }
    changed = true;
    start = b.left.size();
    PlayNote(b, 0x90, 81, 100);
    RenderBlocks(b, kHeld);
    PlayNote(b, 0x80, 81, 0);
    RenderBlocks(b, kHeld);
    stop = true;
    audio.join();
  }
  // The pitches of the first instance's notes, in quarter seconds from half a second after each
  // start: A4 until E5 is struck, then E5.
  std::vector<double> Pitches(bool secondNote) const {
    std::vector<double> hz;
    const size_t from = (secondNote ? second : 0) + kSteady, to = secondNote ? a.left.size() : second;
    for (size_t s = from; s + kQuarter <= to; s += kQuarter)
      hz.push_back(qvtest::FundamentalHz(a.left, s, s + kQuarter, 44100.0));
    return hz;
  }
  static constexpr int32_t kHeld = 2 * 96000 / 512;
  static constexpr size_t kSteady = 44100 / 2, kQuarter = 44100 / 4;
  CVstHost a, b;
  size_t start = 0, second = 0;
};

// No crash and no table torn under the instance that plays: its held A4 stays finite, without a
// glitch and at its pitch while the other changes its rate; its E5 keeps one pitch; the other
// plays A5 at the right pitch at its own rate.
TEST(VstLibrary, TwoInstancesPlayWhileOneChangesItsRate) {
  Library library(BareInstall("vst-two-rates"));
  TwoRates t(library);
  qvtest::ExpectHeldNote(From(t.b.left, t.start), From(t.b.right, t.start), 96000.0, 81, 0, 512,
                         TwoRates::kHeld * 512, 96000, 1e-5f);
  const std::vector<float>& a = t.a.left;
  ASSERT_EQ(qvtest::FirstNotFinite(a), a.size());
  const float peak = qvtest::PeakOf(a, TwoRates::kSteady, t.second);
  EXPECT_GT(peak, 1e-3f);
  EXPECT_LT(qvtest::LargestLevelJump(a, TwoRates::kSteady, t.second, 256, peak * 1e-3f), 4.0);
  EXPECT_LT(qvtest::LargestLevelJump(a, t.second + TwoRates::kSteady, a.size(), 256, peak * 1e-3f), 4.0);
  const std::vector<double> first = t.Pitches(false), second = t.Pitches(true);
  ASSERT_GE(first.size(), 2u);
  ASSERT_GE(second.size(), 2u);
  for (double hz : first) EXPECT_NEAR(hz, 440.0, 440.0 * 0.005);
  for (double hz : second) EXPECT_NEAR(hz, second[0], second[0] * 0.005);
}

// Each instance reads the tables of its own rate: a note struck after another instance moved to
// 96000 Hz still plays at its pitch in the instance at 44100 Hz (with one set of tables for the
// process it played E5 at 302.9 Hz = 659.3 x 44100 / 96000).
TEST(VstLibrary, ANoteStruckAfterAnotherInstanceChangedItsRateKeepsItsPitch) {
  Library library(BareInstall("vst-two-rates-pitch"));
  TwoRates t(library);
  for (double hz : t.Pitches(true)) EXPECT_NEAR(hz, qvtest::NoteHz(76), qvtest::NoteHz(76) * 0.005);
}

TEST(VstLibrary, HostProgramRunsAScript) {
  const std::string dir = qvtest::MakeTempDir("vsthost-script");
  const std::string script = dir + "\\script.txt";
  const std::string wav = dir + "\\out.wav";
  ASSERT_TRUE(qvtest::WriteFileBytes(script,
                                     "load\nopen\nrate 48000\nblock 256\nresume\n"
                                     "event 0 0x90 60 100\nsend\nrender 256\nrender 100\n"
                                     "save-chunk " + dir + "\\a.chunk\nload-chunk " + dir + "\\a.chunk\n"
                                     "print info\nwrite " + wav + "\n"));
  const std::string output = dir + "\\output.txt";
  EXPECT_EQ(RunProgram(Quoted(Bin("vsthost.exe")) + " " + Quoted(Bin("Quillarvent.dll")) + " " + Quoted(script), output), 0)
      << qvtest::ReadFileBytes(output);
  const int programs = FactoryPresetCount();
  EXPECT_GE(programs, 16);  // the factory bank beside the plug-in
  EXPECT_EQ(Text(output),
            "unique-id Qvsi\nversion 1\nparameters 1042\nprograms " + std::to_string(programs) +
                "\ninputs 0\noutputs 2\nflags 0x131\n"
            "initial-delay 0\neffect-name Quillarvent Instrument\nproduct Quillarvent\nvendor Qorda Audio\n"
            "vendor-version 1000\ncategory 2\nvst-version 2300\n");
  const std::string bytes = qvtest::ReadFileBytes(wav);
  ASSERT_EQ(bytes.size(), 58u + 356 * 8);
  EXPECT_EQ(LE32(bytes, 24), 48000u);
  EXPECT_EQ(LE32(bytes, 46), 356u);  // the fact chunk's frames
  // The note sounds in the file.
  EXPECT_GT(WavPeak(bytes), 1e-3f);
}

TEST(VstLibrary, HostProgramRendersTheDemoPhrase) {
  const std::string dir = qvtest::MakeTempDir("vsthost-demo");
  const std::string wav = dir + "\\demo.wav";
  const std::string output = dir + "\\output.txt";
  EXPECT_EQ(RunProgram(Quoted(Bin("vsthost.exe")) + " " + Quoted(Bin("Quillarvent.dll")) + " --midi " +
                    Quoted(Bin("QuillarventDemo.mid")) + " --out " + Quoted(wav) + " --block 256 --tail 0.5",
                output),
            0)
      << qvtest::ReadFileBytes(output);
  const std::string bytes = qvtest::ReadFileBytes(wav);
  // 4.8 s and 0.5 s of tail at 44100 Hz: 233730 frames, in whole blocks of 256.
  const uint32_t frames = (233730 + 255) / 256 * 256;
  ASSERT_EQ(bytes.size(), 58u + frames * 8);
  EXPECT_EQ(LE32(bytes, 46), frames);
  // The phrase sounds.
  EXPECT_GT(WavPeak(bytes), 1e-3f);
}

TEST(VstLibrary, HostProgramFailures) {
  const std::string dir = qvtest::MakeTempDir("vsthost-fail");
  const std::string output = dir + "\\output.txt";
  const std::string host = Quoted(Bin("vsthost.exe"));
  EXPECT_EQ(RunProgram(host, output), 2);
  EXPECT_EQ(RunProgram(host + " " + Quoted(Bin("Quillarvent.dll")) + " --midi x.mid", output), 2);
  EXPECT_EQ(RunProgram(host + " " + Quoted(dir + "\\none.dll") + " --midi " + Quoted(Bin("QuillarventDemo.mid")) + " --out y.wav", output), 1);
  EXPECT_EQ(qvtest::ReadFileBytes(output).rfind("vsthost: cannot load " + dir + "\\none.dll (error ", 0), 0u)
      << qvtest::ReadFileBytes(output);
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "\\bad.txt", "load\nrender many\n"));
  EXPECT_EQ(RunProgram(host + " " + Quoted(Bin("Quillarvent.dll")) + " " + Quoted(dir + "\\bad.txt"), output), 1);
  EXPECT_EQ(Text(output), "vsthost: line 2: not a whole number: many\n");
}

// The render form as a user types it: a factory preset whose name has a blank, into a file whose
// name has one too, at the bank's last program; a host block the engine refuses, a program
// outside the bank and a preset that is not there each end the program with the option, its
// value and a non-zero exit, and no file.
TEST(VstLibrary, HostProgramTakesWhatAUserTypes) {
  const std::string dir = qvtest::MakeTempDir("vsthost-user");
  const std::string output = dir + "\\output.txt";
  const std::string wav = dir + "\\fm bell #1.wav";
  const std::string render = Quoted(Bin("vsthost.exe")) + " " + Quoted(Bin("Quillarvent.dll")) + " --midi " +
                             Quoted(Bin("QuillarventDemo.mid")) + " --tail 0 --out " + Quoted(wav);
  const int last = FactoryPresetCount() - 1;
  ASSERT_GE(last, 15);
  EXPECT_EQ(RunProgram(render + " --program " + std::to_string(last) + " --preset " +
                           Quoted(Bin("Presets\\FM Bell.tfx")),
                       output),
            0)
      << qvtest::ReadFileBytes(output);
  EXPECT_EQ(Text(output), "");
  EXPECT_GT(WavPeak(qvtest::ReadFileBytes(wav)), 1e-3f);  // the phrase sounds
  ASSERT_EQ(std::remove(wav.c_str()), 0);
  const std::string refused = "ERROR: Buffer size is not compatible with the Quillarvent engine. The engine is muted at a "
                              "host block size of ";
  const std::string programs = "not one of the plug-in's programs (0 to " + std::to_string(last) + ")";
  struct Case {
    std::string options;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {"--block 7", 1, "vsthost: --block \"7\": " + refused + "7 at 44100 Hz; no file written.\n"},
      {"--block 1", 1, "vsthost: --block \"1\": " + refused + "1 at 44100 Hz; no file written.\n"},
      {"--block 333", 1, "vsthost: --block \"333\": " + refused + "333 at 44100 Hz; no file written.\n"},
      {"--block 7 --rate 96000", 1, "vsthost: --block \"7\": " + refused + "7 at 96000 Hz; no file written.\n"},
      {"--program " + std::to_string(last + 1), 2,
       "vsthost: --program \"" + std::to_string(last + 1) + "\": " + programs + "\n"},
      {"--program -1", 2, "vsthost: --program \"-1\": " + programs + "\n"},
      {"--program x", 2, "vsthost: --program \"x\": " + programs + "\n"},
      {"--preset " + Quoted(dir + "\\No Such.tfx"), 1,
       "vsthost: --preset \"" + dir + "\\No Such.tfx\": cannot load (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(render + " " + c.options, output), c.code) << c.options;
    EXPECT_EQ(Text(output), c.text);
    EXPECT_EQ(qvtest::ReadFileBytes(wav), "") << c.options;  // no file
  }
}
