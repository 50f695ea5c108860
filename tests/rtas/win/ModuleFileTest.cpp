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
#include "rtashost/RtasHost.h"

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
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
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

}  // namespace
