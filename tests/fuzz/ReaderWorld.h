// What the reader checks share: the prepared process (stores, plug-in instances, fixture files),
// the prior state every check starts from, snapshots of a store and a container, and the
// expected MIDI links of a load worked out from the container on their own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/ParamTypes.h"

namespace qv {
class CComplexMidiSynthPreset;
class CQuillarventEffect;
class CSynthEngine;
}  // namespace qv

namespace qvfuzz {

// printf into a std::string, for failure texts (mingw's own printf knows %zu too).
#ifdef __MINGW_PRINTF_FORMAT
std::string Say(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

struct LinkEntry {
  int16_t parameter;
  float scale;
  float minimum;
};

// The MIDI links of a store as plain tables, one per controller (origins are not compared:
// files do not carry them).
struct LinkModel {
  std::vector<LinkEntry> table[qv::kMidiControllerCount];
  // AddMidiLink's rules: a parameter that may be linked, an existing link takes the new data,
  // at most 16 per controller. True when the link was added or updated.
  bool Add(int32_t controller, int32_t parameter, float scale, float minimum);
  int32_t Count(int32_t firstController) const;
};

enum TextIndex { kAuthor, kCopyright, kDescription, kCategory1, kCategory2, kTextCount };

struct StoreSnapshot {
  int16_t words[qv::kStoreParamCount];
  LinkModel links;
  std::string texts[kTextCount];
  int32_t linkTotal;
};

struct World {
  std::string root;
  std::string inputPath;  // each check writes its input here
  std::string savedPath;  // and what it saves again here
  std::string presetsFolder;
  qv::CComplexMidiSynthPreset* storeA = nullptr;  // loads the input
  qv::CComplexMidiSynthPreset* storeB = nullptr;  // reads back what storeA saved
  qv::CSynthEngine* engineA = nullptr;
  qv::CSynthEngine* engineB = nullptr;
  qv::CQuillarventEffect* effectA = nullptr;
  qv::CQuillarventEffect* effectB = nullptr;
  LinkModel defaultLinks;
  std::vector<uint8_t> priorChunk;  // memory form, what a container held before
  std::vector<uint8_t> allGroups;   // every group number, ended by 255
  bool inSomeGroup[qv::kSynthParamCount] = {};
  std::vector<int32_t> linkable;  // parameters that may be linked, in index order
  // The program bank's fixtures: files below the presets folder and a decoy beside it.
  int16_t bankWhole[qv::kSynthParamCount];    // expected slot values of the whole preset
  int16_t bankPartial[qv::kSynthParamCount];  // of the partial preset
  std::vector<uint8_t> bankWholeFile, bankPartialFile;
};

World& GetWorld();
std::string JoinPath(const std::string& a, const std::string& b);
bool WriteBytes(const std::string& path, const void* data, size_t size);
std::vector<uint8_t> ReadBytes(const std::string& path);

// The prior state: distinct words for 0..1041, links on distinct controllers (controller 0
// among them) with distinct data, and texts of their own; nothing staged.
void SetPriorState(qv::CComplexMidiSynthPreset& store);
StoreSnapshot TakeSnapshot(qv::CComplexMidiSynthPreset& store);
// The links as a file carries them: scale x 16384 truncated, so a link read back from a file
// compares equal to the link that was saved.
LinkModel AsSavedInFile(const LinkModel& links);

// "" when equal; else the first difference, prefixed with `what`.
std::string CompareWords(const StoreSnapshot& a, const StoreSnapshot& b, int first, int last, const char* what);
std::string CompareLinks(const LinkModel& a, const LinkModel& b, int firstController, const char* what);
std::string CompareTexts(const StoreSnapshot& a, const StoreSnapshot& b, const char* what);
std::string CompareStores(const StoreSnapshot& a, const StoreSnapshot& b, const char* what);
// Words inside their parameter's range, link tables inside their limits, texts inside theirs.
std::string CheckStoreValid(qv::CComplexMidiSynthPreset& store, const StoreSnapshot& s);

// A container's entries (serialized) and its whole buffer.
struct ParserSnapshot {
  std::vector<uint8_t> entries;
  std::vector<uint8_t> buffer;
};
// Puts the prior chunk into the container's buffer and parses it there.
void SetPriorParser(qv::ChunkDataParser& parser);
ParserSnapshot TakeParserSnapshot(const qv::ChunkDataParser& parser);
std::vector<uint8_t> SerializeEntries(const qv::ChunkDataParser& parser);
std::string CompareParsers(const ParserSnapshot& a, const ParserSnapshot& b, const char* what);

enum class LinkLoad { kWholePreset, kPartialPreset, kLinksFile };
// The links a load leaves, from the container's "Mnum" and link entries read as the format
// states them (8 bytes: minimum, scale x 16384, parameter, controller, each big-endian).
LinkModel ExpectedLinks(const qv::ChunkDataParser& parser, const LinkModel& before, LinkLoad mode);

// "" when equal; else where two byte strings first differ.
std::string CompareBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* what);

// The four characters of a parameter's code as an entry name (0..1041).
const char* CodeName(int32_t index);

// The checks (ReaderTargets.cpp lists them by target).
std::string CheckChunkParser(const uint8_t* data, size_t size);
// A whole (partial false) or partial preset file.
std::string CheckPreset(const uint8_t* data, size_t size, bool partial);
std::string CheckTuning(const uint8_t* data, size_t size);
std::string CheckLinksFile(const uint8_t* data, size_t size);
std::string CheckSettingsFile(const uint8_t* data, size_t size);
std::string CheckEasySlots(const uint8_t* data, size_t size);
std::string CheckProgramBank(const uint8_t* data, size_t size);
std::string CheckVstChunk(const uint8_t* data, size_t size);

}  // namespace qvfuzz
