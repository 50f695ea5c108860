// The built QuillarventPlugIn.dpm as a host meets it: loaded from its file, driven through its
// four exports, and run by rtashost.exe from a script.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dae/DaeApi.h"
#include "engine/params/SharedStateTestSupport.h"
#include "params/FileHelpers.h"
#include "rtashost/RtasHost.h"
#include "support/SoundChecks.h"
#include "support/win/ProgramRunner.h"

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

std::string ModulePath() { return ProgramFolder() + "\\QuillarventPlugIn.dpm"; }

TEST(RtasModuleFile, TheModuleExportsTheHostsEntriesAndRuns) {
  DaeSetGestaltAnswer(QV_DAE_SELECTOR_VARIABLE_BUFFERS, 1, 0);
  qvhost::ModuleEntries entries;
  std::string error;
  ASSERT_TRUE(qvhost::LoadModuleFile(ModulePath(), &entries, &error)) << error;
  {
    qvhost::CRtasHost host;
    ASSERT_EQ(host.Open(entries), kQvOk);
    const QvTypeInfo& t = host.GetTypeInfo();
    EXPECT_EQ(qvhost::CodeText(t.typeId), "qvrt");
    EXPECT_EQ(std::vector<int32_t>(t.options, t.options + t.optionCount), (std::vector<int32_t>{5, 48, 8}));
    void* a = host.SetUpProcess(0);
    void* b = host.SetUpProcess(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    QvIntArgs count{0, 0};
    ASSERT_EQ(host.Call(kQvOpGetControlCount, a, &count), kQvOk);
    EXPECT_EQ(count.result, 1046);

    // The module's own voices: whatever they play is finite.
    host.QueueMidi(a, 0, 100, 0x90, 69, 100);
    std::vector<float> l(512, -1.0f), r(512, -1.0f);
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(host.RenderVariable(a, 512, l.data(), r.data()), kQvOk);
      for (size_t k = 0; k < l.size(); ++k) ASSERT_TRUE(std::isfinite(l[k]) && std::isfinite(r[k])) << k;
    }

    // A chunk crosses from one process to the other byte for byte.
    QvControlValue move{249, 0x10000000, 0};
    ASSERT_EQ(host.Call(kQvOpSetControlValue, a, &move), kQvOk);
    QvChunkArgs size{0x656C636Bu, nullptr, 0, 0};
    ASSERT_EQ(host.Call(kQvOpGetChunkSize, a, &size), kQvOk);
    std::vector<uint8_t> chunk(size_t(size.byteCount));
    QvChunkArgs get{0x656C636Bu, chunk.data(), size.byteCount, 0};
    ASSERT_EQ(host.Call(kQvOpGetChunk, a, &get), kQvOk);
    EXPECT_EQ(std::memcmp(chunk.data() + 4, "\0\0\0\1qrdaqvstqvrtelck", 20), 0);
    QvChunkArgs compare{0, chunk.data(), int32_t(chunk.size()), -1};
    ASSERT_EQ(host.Call(kQvOpCompareChunk, b, &compare), kQvOk);
    EXPECT_EQ(compare.equal, 0);
    QvChunkArgs set{0x656C636Bu, chunk.data(), int32_t(chunk.size()), 0};
    ASSERT_EQ(host.Call(kQvOpSetChunk, b, &set), kQvOk);
    ASSERT_EQ(host.RenderVariable(b, 512, l.data(), r.data()), kQvOk);
    compare.equal = -1;
    ASSERT_EQ(host.Call(kQvOpCompareChunk, b, &compare), kQvOk);
    EXPECT_EQ(compare.equal, 1);

    ASSERT_EQ(host.Call(kQvOpReleaseEngine, a, nullptr), kQvOk);
    ASSERT_EQ(host.RenderVariable(a, 512, l.data(), r.data()), kQvOk);
    for (size_t k = 0; k < l.size(); ++k) ASSERT_EQ(l[k], 0.0f) << k;
    host.DestroyProcess(a);
    host.DestroyProcess(b);
    EXPECT_EQ(host.Call(kQvOpReleaseType, nullptr, nullptr), kQvOk);
    host.Close();
  }
  qvhost::UnloadModuleFile(&entries);
}

TEST(RtasModuleFile, RtasHostRunsAScript) {
  const std::string folder = qvtest::MakeTempDir("rtashost");
  {
    std::ofstream script(folder + "\\run.txt");
    script << "vqta 0\n"
           << "load " << ModulePath() << "\n"
           << "setup 0\n"
           << "midi 1 0 40 0x90 60 100\n"
           << "render-fixed 1 512 2\n"
           << "chunk-save 1 a.chunk\n"
           << "chunk-compare 1 a.chunk\n"
           << "wav 1 out.wav\n"
           << "release-type\n"
           << "close\n";
  }
  const std::string log = folder + "\\log.txt";
  std::string command = "\"" + ProgramFolder() + "\\rtashost.exe\" \"" + folder + "\\run.txt\" \"" + log + "\"";
  ASSERT_EQ(qvtest::RunProgram(command, folder + "\\host-output.txt"), 0);
  const std::vector<std::string> lines = qvtest::ReadLines(log);
  const std::vector<std::string> expected = {
      "vqta 0: ok",
      "load: ok",
      "  identities maker qrda product qvst type qvrt category 2048 options 5,8 stems 1/1 setting 2",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  auto begins = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(begins("render-fixed 1 512: ok frames 512 peak "), 2);
  EXPECT_TRUE(has("chunk-compare 1: equal"));
  EXPECT_TRUE(has("wav 1: 1024 frames"));
  EXPECT_TRUE(has("failures 0"));
  EXPECT_EQ(qvtest::ReadFileBytes(folder + "\\out.wav").size(), 44u + 1024 * 8);
}

// "render 1 512 512 ...": `buffers` variable-mode buffers of 512 frames.
std::string RenderLine(int buffers) {
  std::string line = "render 1";
  for (int i = 0; i < buffers; ++i) line += " 512";
  return line + "\n";
}

// rtashost.exe plays the module's default preset: A4 from frame 2048, released two seconds later;
// the recording holds the note at its pitch, without a click, and silence (below 1e-5, -100 dB)
// from a second after the release on.
TEST(RtasModuleFile, RtasHostPlaysAHeldNoteAtItsPitchThenSilence) {
  const std::string folder = qvtest::MakeTempDir("rtashost-note");
  constexpr int kHeld = 2 * 44100 / 512;
  const uint32_t on = 4 * 512, off = on + kHeld * 512;
  {
    std::ofstream script(folder + "\\note.txt");
    script << "vqta 1\n"
           << "load " << ModulePath() << "\n"
           << "setup 0\n"
           << "midi 1 0 " << on << " 0x90 69 100\n"
           << "midi 1 0 " << off << " 0x80 69 0\n"
           << RenderLine(4 + kHeld + 3 * 44100 / 512) << "wav 1 note.wav\n"
           << "release-type\n"
           << "close\n";
  }
  const std::string log = folder + "\\log.txt";
  EXPECT_EQ(qvtest::RunProgram("\"" + ProgramFolder() + "\\rtashost.exe\" \"" + folder + "\\note.txt\" \"" + log + "\"",
                               folder + "\\output.txt"),
            0);
  const std::vector<std::string> lines = qvtest::ReadLines(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "failures 0"), lines.end());
  // A float WAV: 44 bytes of header, then the frames, left and right.
  const std::string bytes = qvtest::ReadFileBytes(folder + "\\note.wav");
  ASSERT_GT(bytes.size(), 44u);
  const size_t frames = (bytes.size() - 44) / 8;
  ASSERT_EQ(frames, size_t(4 + kHeld + 3 * 44100 / 512) * 512);
  std::vector<float> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&left[i], bytes.data() + 44 + 8 * i, 4);
    std::memcpy(&right[i], bytes.data() + 48 + 8 * i, 4);
  }
  // Variable buffers of 512 take engine blocks of 64: each event starts its block.
  qvtest::ExpectHeldNote(left, right, 44100.0, 69, on, on + 64, off, 44100, 1e-5f);
}

// The About dialog shows the version the module reads from its own file at start-up: the
// module carries the version block of the VST library, 1.0.2.1.
TEST(RtasModuleFile, TheModuleFileCarriesTheProductsVersion) {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  ASSERT_TRUE(qv::GetFileVersionNumbers(ModulePath().c_str(), &major, &minor, &build, &revision));
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
                std::to_string(revision),
            "1.0.2.1");
}

}  // namespace
