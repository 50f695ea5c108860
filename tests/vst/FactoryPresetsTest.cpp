// The factory bank as a user meets it: the presets the build writes beside the plug-in are its
// programs, and every one of them plays a melody and a chord through the instrument as a host
// drives it: only numbers, audible, within full scale, and without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "VstTestRig.h"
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

class FactoryPresets : public VstTest {};

}  // namespace

TEST_F(FactoryPresets, EveryProgramPlaysAMelodyAndAChord) {
  const std::vector<std::string> files = FactoryPresetFiles();
  ASSERT_GE(files.size(), 16u) << "the build writes the factory bank beside the program";
  // Installed as a user installs the plug-in: the presets in a "Presets" folder beside it.
  const std::string presets = Join(root_.plugin(), "Presets");
  MakeFolders(presets);
  std::set<std::string> expectedNames;
  for (const std::string& f : files) {
    const std::string bytes = ReadFileBytes(Join(ProgramFolder(), "Presets", f));
    ASSERT_TRUE(WriteFileBytes(Join(presets, f), bytes)) << f;
    qv::ChunkDataParser p;
    p.SetKind(qv::kChunkKindPreset, 0);
    ASSERT_EQ(p.LoadFromFile(Join(presets, f).c_str(), true), qv::kChunkOk) << f;
    char category[64] = {};
    p.GetString("PCT1", category, sizeof category);
    expectedNames.insert(std::string(category) + " : " + f.substr(0, f.size() - 4));
  }
  int64_t total = 0;
  const std::vector<PhraseEvent> phrase = MelodyAndChord(&total);

  std::set<std::string> names;
  int programs = -1;
  for (int program = 0; program == 0 || program < programs; ++program) {
    qvhost::CVstHost host;
    ASSERT_TRUE(host.Create(&VSTPluginMain));
    programs = host.Effect()->numPrograms;
    ASSERT_EQ(programs, int(files.size()));
    host.Dispatch(vst2::effSetProgram, 0, program);
    const std::string name = host.GetString(vst2::effGetProgramName);
    names.insert(name);
    SCOPED_TRACE(name);
    host.Start(float(kRate), kBlock);
    PlayPhrase(host, phrase, {kBlock}, total);
    for (const std::vector<float>* x : {&host.left, &host.right}) {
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
