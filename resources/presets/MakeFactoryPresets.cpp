// Writes the factory bank: each source file (resources/presets/factory/*.txt) becomes one preset
// file "<name>.tfx" in the output folder, through the parameter store and its chunk writer, the
// same code that saves a user's preset. Built with the build machine's compiler, so every
// configuration (cross builds included) writes the same bytes.
//
//   make_factory_presets OUTPUT_FOLDER SOURCE...
//
// A source lists what the preset changes from the default patch, one "key = value" a line:
//   name = Rubber Bass          the preset's name and file name (required)
//   category = Bass             shown before the name in the program lists
//   author = ..., description = ...
//   o1t1 = Sawtooth             a parameter by its four-letter code, or
//   Osc 1: Volume = 100         by its display name
// A value is a step 0..127, a step and a fraction of 128 ("64+32"), or, for a parameter with a
// list, one of its items by name ("Lowpass (24dB/Oct)"). '#' starts a comment. Anything that is
// not understood stops the build with the file and line.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"
#include "params/ParamTypes.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/TextHelpers.h"

using namespace qv;

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The parameter a key names: its code, else its display name (blanks around it ignored).
int32_t FindParameter(const std::string& key) {
  if (key.size() == 4) {
    const int16_t i = ParameterIndexFromCode(MakeParameterCode(key.c_str()));
    if (i >= 0 && i < kSynthParamCount) return i;
  }
  for (int32_t i = 0; i < kSynthParamCount; ++i)
    if (SameText(Trim(GetParameterName(i)), key)) return i;
  return -1;
}

// The word a value text gives a parameter, or -1.
int32_t ParseWord(int32_t index, const std::string& text) {
  if (ValueNameList list = GetParameterValueNames(index)) {
    for (int32_t k = 0; list[k] && list[k][0]; ++k) {
      const char* item = list[k];
      const char* end = std::strchr(item, '\n');
      const std::string name = end ? std::string(item, size_t(end - item)) : std::string(item);
      if (SameText(Trim(name), text)) return k << 7;
    }
  }
  int step = 0, fraction = 0;
  char rest = 0;
  const int got = std::sscanf(text.c_str(), "%d+%d%c", &step, &fraction, &rest);
  if (got == 1 || got == 2) {
    if (step < 0 || step > 127 || fraction < 0 || fraction > 127) return -1;
    if (IsParameterDiscrete(index) && fraction != 0) return -1;
    const int32_t items = GetParameterItemCount(index);
    if (IsParameterDiscrete(index) && items > 0 && step >= items) return -1;
    return step * 128 + fraction;
  }
  return -1;
}

bool Fail(const char* file, int line, const char* what, const std::string& text) {
  std::fprintf(stderr, "%s:%d: %s: %s\n", file, line, what, text.c_str());
  return false;
}

bool WritePreset(const char* source, const std::string& outDir) {
  FILE* f = std::fopen(source, "rb");
  if (!f) return Fail(source, 0, "cannot open", source);
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);

  CComplexMidiSynthPreset store(0, nullptr, -1);
  store.LoadDefaultValues();
  store.SetDefaultMidiLinks();
  std::string name;
  std::vector<bool> seen(size_t(kSynthParamCount), false);
  int lineNumber = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos) return Fail(source, lineNumber, "no '='", line);
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (value.empty()) return Fail(source, lineNumber, "no value", line);
    if (key == "name") {
      name = value;
    } else if (key == "category") {
      CopyBounded(store.GetCategory(false), 32, value.c_str());
    } else if (key == "author") {
      CopyBounded(store.GetAuthor(), 64, value.c_str());
    } else if (key == "description") {
      CopyBounded(store.GetDescription(), 4096, value.c_str());
    } else {
      const int32_t index = FindParameter(key);
      if (index <= 0) return Fail(source, lineNumber, "no such parameter", key);
      if (seen[size_t(index)]) return Fail(source, lineNumber, "set twice", key);
      seen[size_t(index)] = true;
      const int32_t word = ParseWord(index, value);
      if (word < 0) return Fail(source, lineNumber, "not a value of this parameter", line);
      store.WriteParameterWord(index, word, false);
    }
  }
  if (name.empty() || name.find_first_of("/\\:*?\"<>|") != std::string::npos)
    return Fail(source, lineNumber, "no usable name", name);
  store.SetName(name.c_str());
  ChunkDataParser parser;
  parser.SetKind(kChunkKindPreset, 0);
  store.SavePresetToChunk(parser);
  const std::string path = outDir + "/" + name + ".tfx";
  if (parser.SaveToFile(path.c_str()) != kChunkOk) return Fail(source, 0, "cannot write", path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_factory_presets OUTPUT_FOLDER SOURCE...\n");
    return 2;
  }
  BuildParameterTables();
  const std::string outDir = argv[1];
  if (!CreateFolderTree(outDir.c_str())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i)
    if (!WritePreset(argv[i], outDir)) return 1;
  return 0;
}
