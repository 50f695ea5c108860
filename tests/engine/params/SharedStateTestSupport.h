// Helpers for the folder, bank, library and shared-state tests: a private folder root per
// test, path joining with the platform's separator, and fixture preset files.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParamTypes.h"
#include "support/TestSupport.h"

namespace qvtest {

inline std::string Join(std::string a, const std::string& b) {
  a += qv::kPathSeparator;
  a += b;
  return a;
}
template <typename... Rest>
std::string Join(std::string a, const std::string& b, const Rest&... rest) {
  return Join(Join(std::move(a), b), rest...);
}

inline void MakeFolders(const std::string& path) { qv::CreateFolderTree(path.c_str()); }

// Points the common folder and the plug-in folder at a fresh temporary tree for one test and
// restores the platform's folders afterwards.
class ScopedFolderRoot {
 public:
  explicit ScopedFolderRoot(const std::string& tag) : root_(MakeTempDir(tag)) {
    common_ = Join(root_, "Common Files");
    plugin_ = Join(root_, "Plugin");
    MakeFolders(common_);
    MakeFolders(plugin_);
    qv::SetCommonFilesFolderOverride(common_.c_str());
    qv::SetPluginFolderOverride(plugin_.c_str());
    qv::PluginPresetsFolderExists = false;
    qv::PluginPartialPresetsFolderExists = false;
  }
  ~ScopedFolderRoot() {
    qv::SetCommonFilesFolderOverride(nullptr);
    qv::SetPluginFolderOverride(nullptr);
    qv::PluginPresetsFolderExists = false;
    qv::PluginPartialPresetsFolderExists = false;
  }
  const std::string& root() const { return root_; }
  const std::string& common() const { return common_; }
  const std::string& plugin() const { return plugin_; }
  std::string base() const { return Join(common_, "Qorda Audio", "Quillarvent"); }

 private:
  std::string root_, common_, plugin_;
};

struct FixtureWord {
  const char* code;
  int16_t value;
};

// Writes a preset file of the kind with the given words and information texts.
inline bool WriteFixturePreset(const std::string& path, uint32_t kind,
                               const std::vector<FixtureWord>& words, const char* category1 = nullptr,
                               const char* category2 = nullptr) {
  qv::ChunkDataParser parser;
  parser.SetKind(kind);
  for (const FixtureWord& w : words) parser.SetInt16(w.code, w.value);
  if (category1) parser.SetString("PCT1", category1);
  if (category2) parser.SetString("PCT2", category2);
  return parser.SaveToFile(path.c_str()) == 0;
}

// Lines of a text file without their line ends (either form).
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string bytes = ReadFileBytes(path), line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace qvtest
