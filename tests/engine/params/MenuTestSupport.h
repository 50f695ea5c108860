// What the context menu and file tests share: a shell and a user that record what they are asked
// (the user answers the file dialogs and the section picker from what the test put in), a store
// whose words all differ from their defaults and from each other, and the partial presets folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/params/ParamTestHelpers.h"
#include "engine/params/SharedStateTestSupport.h"
#include "params/ContextMenu.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SectionFiles.h"

namespace qvtest {

struct FakeFileUi final : qv::CPresetFileUi {
  struct Dialog {
    bool save;
    std::string extension, title, folder;
  };
  std::vector<Dialog> dialogs;
  std::string answer;                  // the path the dialog gives; empty: cancelled
  std::vector<uint8_t> sections;       // what the picker gives (without the end mark)
  bool confirmSections = true;
  int pickerShown = 0;
  std::vector<std::pair<std::string, std::string>> messages;  // caption, text

  bool ChooseFile(bool save, const char* extension, const char* title, const char* folder, char* path,
                  size_t size) override {
    dialogs.push_back({save, extension, title, folder});
    if (answer.empty() || answer.size() >= size) return false;
    std::snprintf(path, size, "%s", answer.c_str());
    return true;
  }
  bool ChooseSections(uint8_t (&groups)[qv::kPickedSectionListSize]) override {
    ++pickerShown;
    if (!confirmSections) return false;
    size_t n = 0;
    for (; n < sections.size() && n < qv::kPickedSectionListSize - 1; ++n) groups[n] = sections[n];
    groups[n] = qv::kSectionListEnd;
    return true;
  }
  void ShowMessage(const char* caption, const char* text) override { messages.emplace_back(caption, text); }
};

struct FakeMenuShell final : qv::CContextMenuShell {
  qv::CComplexMidiSynthPreset store{0, nullptr, -1};
  qv::CPresetFileCommands* files = nullptr;
  int applied = 0;
  int staged = 0;
  std::vector<std::pair<int32_t, std::string>> libraryLoads;
  int linkDialogs = 0;

  qv::CComplexMidiSynthPreset* GetFileStore() override { return &store; }
  void StageWholePreset(const uint8_t* chunk, int32_t size) override {
    ++staged;
    files->SetChunk(qv::kChunkKindPreset, chunk, size);
  }
  void ApplyFileValues(const qv::SectionFileValues& values) override {
    ++applied;
    qv::ApplySectionFileValues(store, values);
  }
  void LoadLibraryPreset(int32_t index, const char* path) override { libraryLoads.emplace_back(index, path); }
  void LinkControlUnderMouse() override { ++linkDialogs; }
};

inline std::vector<int> Words(const qv::CComplexMidiSynthPreset& s) {
  std::vector<int> w(qv::kSynthParamCount);
  for (int i = 0; i < qv::kSynthParamCount; ++i) w[i] = s.GetParameterWord(i);
  return w;
}

// Every word 1..1033 to a value that depends on the index and the salt (within the parameter's
// range, so stepped parameters take one of their items); returns the words as stored.
inline std::vector<int> Scramble(qv::CComplexMidiSynthPreset& s, int salt) {
  for (int i = 1; i < qv::kSynthParamCount; ++i) {
    const int items = qv::GetParameterItemCount(i);
    const int w = qv::IsParameterDiscrete(i) ? ((i + salt) % (items > 1 ? items : 1)) << 7
                                             : (i * 37 + salt * 1013) % 16257;
    s.WriteParameterWord(i, w, false);
  }
  return Words(s);
}

// The tab a parameter belongs to; -1 for none.
inline int TabOf(int index) {
  const uint16_t g = qv::GetParameterGroup(index);
  return g == qv::kNoGroup ? -1 : g / qv::kSectionsPerTab;
}
inline int GroupOf(int index) {
  const uint16_t g = qv::GetParameterGroup(index);
  return g == qv::kNoGroup ? -1 : g;
}

// The parameter whose code is index's code with character `at` replaced.
inline int Counterpart(int index, int at, char c) {
  const qv::ParameterCode code = qv::GetParameterCode(index);
  const int shift = 8 * (3 - at);
  return qv::ParameterIndexFromCode((code & ~(qv::ParameterCode(0xFF) << shift)) | (qv::ParameterCode(uint8_t(c)) << shift));
}

inline std::string PartialFolder() {
  char path[256] = "";
  qv::GetFolderPath(path, 255, qv::PathKind::PartialPresetsFolder);
  return path;
}

}  // namespace qvtest
