// Preset, partial preset, tuning and MIDI-links files through the loaders the product opens
// them with.
#include <cstring>

#include "ReaderChecks.h"
#include "ReaderWorld.h"
#include "params/DialogPresets.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"

namespace qvfuzz {

using namespace qv;

namespace {

// Loads the input file into a container of `kind` that held the prior chunk. On a refusal the
// container must be as it was; `refused` tells the caller to stop there.
std::string LoadInput(ChunkDataParser& parser, uint32_t kind, const uint8_t* data, size_t size, bool* refused) {
  const World& w = GetWorld();
  parser.SetKind(kind);
  SetPriorParser(parser);
  ParserSnapshot before = TakeParserSnapshot(parser);
  if (!WriteBytes(w.inputPath, data, size)) return "cannot write the input file";
  int r = parser.LoadFromFile(w.inputPath.c_str(), true);
  *refused = r != kChunkOk;
  if (r == kChunkOk) return "";
  if (r != kChunkWrongMaker && r != kChunkWrongProduct && r != kChunkWrongKind && r != kChunkCannotRead)
    return Say("LoadFromFile returned %d", r);
  return CompareParsers(before, TakeParserSnapshot(parser), "refused file");
}

// The words a preset load must leave: the entry of each parameter clamped to its range; without
// an entry the default (whole) or the word before (partial).
std::string CheckPresetWords(const ChunkDataParser& parser, const StoreSnapshot& before, const StoreSnapshot& after,
                             bool partial) {
  for (int i = 1; i < kSynthParamCount; ++i) {
    int16_t v;
    int16_t expected;
    if (parser.GetInt16(CodeName(i), &v)) expected = ClampParameterWordFor(i, int32_t(v));
    else expected = partial ? before.words[i] : int16_t(GetParameterDefaultStep(i) << 7);
    if (after.words[i] != expected)
      return Say("word %d (%s) is %d, expected %d", i, CodeName(i), after.words[i], expected);
  }
  // Presets never carry "Master Bypass", and a staged load leaves the Easy controls.
  if (after.words[0] != before.words[0]) return "a preset moved \"Master Bypass\"";
  return CompareWords(before, after, kFirstEasyParam, kStoreParamCount - 1, "Easy controls after a preset");
}

// Texts of a whole preset: each entry's text up to its first NUL, cut to the store's limit.
std::string CheckPresetTexts(const ChunkDataParser& parser, const StoreSnapshot& after) {
  static const char* const kNames[kTextCount] = {"PAUT", "PCOP", "PDES", "PCT1", "PCT2"};
  static const size_t kLimits[kTextCount] = {62, 62, 4094, 30, 30};
  StoreSnapshot expected = after;
  for (int t = 0; t < kTextCount; ++t) {
    char text[4096];
    parser.GetString(kNames[t], text, sizeof text);
    expected.texts[t] = std::string(text).substr(0, kLimits[t]);
  }
  return CompareTexts(expected, after, "texts after a whole preset");
}

}  // namespace

std::string CheckPreset(const uint8_t* data, size_t size, bool partial) {
  World& w = GetWorld();
  CComplexMidiSynthPreset& store = *w.storeA;
  SetPriorState(store);
  const StoreSnapshot before = TakeSnapshot(store);
  ChunkDataParser parser;
  bool refused = false;
  std::string e = LoadInput(parser, partial ? kChunkKindPartial : kChunkKindPreset, data, size, &refused);
  if (!e.empty() || refused) return e;

  store.LoadPresetFromChunk(parser, partial);
  if (!store.ApplyStagedPreset()) return "the loaded preset was not staged";
  const StoreSnapshot after = TakeSnapshot(store);
  e = CheckStoreValid(store, after);
  if (e.empty()) e = CheckPresetWords(parser, before, after, partial);
  if (e.empty()) {
    LinkModel links = ExpectedLinks(parser, before.links, partial ? LinkLoad::kPartialPreset : LinkLoad::kWholePreset);
    e = CompareLinks(links, after.links, 0, "links after the load");
  }
  if (e.empty()) e = partial ? CompareTexts(before, after, "texts after a partial preset") : CheckPresetTexts(parser, after);
  if (!e.empty()) return e;

  // Saved again and read back into a store in the prior state.
  ChunkDataParser saver;
  saver.SetKind(partial ? kChunkKindPartial : kChunkKindPreset);
  if (partial) store.SavePartialPresetToChunk(saver, w.allGroups.data(), true);
  else store.SavePresetToChunk(saver);
  int r = saver.SaveToFile(w.savedPath.c_str());
  if (r != kChunkOk) return Say("saving the loaded preset returned %d", r);
  const std::vector<uint8_t> saved = ReadBytes(w.savedPath);
  ChunkDataParser reader;
  reader.SetKind(saver.GetKind());
  r = reader.LoadFromFile(w.savedPath.c_str(), true);
  if (r != kChunkOk) return Say("the saved preset does not load again (%d)", r);
  CComplexMidiSynthPreset& other = *w.storeB;
  SetPriorState(other);
  other.LoadPresetFromChunk(reader, partial);
  other.ApplyStagedPreset();
  const StoreSnapshot again = TakeSnapshot(other);
  if (partial) {
    // Every member of a group comes back; the rest keep the words they had.
    for (int i = 1; i < kSynthParamCount; ++i) {
      int16_t expected = w.inSomeGroup[i] ? after.words[i] : before.words[i];
      if (again.words[i] != expected)
        return Say("read back: word %d (%s) is %d, expected %d", i, CodeName(i), again.words[i], expected);
    }
    return "";
  }
  e = CompareWords(after, again, 1, kSynthParamCount - 1, "read back");
  if (e.empty()) e = CompareTexts(after, again, "read back");
  // Links of controller 0 are not written, and a preset without links keeps the links there were.
  if (e.empty() && after.links.Count(1) > 0) {
    e = CompareLinks(AsSavedInFile(after.links), again.links, 1, "links read back");
    if (e.empty() && !again.links.table[0].empty()) e = "read back: links of controller 0 survived a preset with links";
    // "Mnum" counts the links of controller 0 too, which are not written.
    if (e.empty() && after.links.table[0].empty()) {
      other.SavePresetToChunk(saver);
      if (saver.SaveToFile(w.savedPath.c_str()) != kChunkOk) e = "the preset read back cannot be saved";
      else e = CompareBytes(saved, ReadBytes(w.savedPath), "the preset read back, saved");
    }
  }
  return e;
}

namespace {

// A file the dialogs keep (tuning, MIDI links): the one loader and saver the product has for it.
struct DialogFile {
  const char* what;
  uint32_t kind;
  int (*load)(CComplexMidiSynthPreset&, ChunkDataParser&, const char*);
  int (*save)(const CComplexMidiSynthPreset&, ChunkDataParser&, const char*);
};

// Loads the input into store A in the prior state through a dialog's container, which holds the
// prior chunk (a dialog reuses its container). A refusal must leave both as they were; `refused`
// then tells the caller to stop.
std::string LoadDialogFile(const DialogFile& file, const uint8_t* data, size_t size, ChunkDataParser& parser,
                           StoreSnapshot& before, StoreSnapshot& after, bool* refused) {
  World& w = GetWorld();
  CComplexMidiSynthPreset& store = *w.storeA;
  SetPriorState(store);
  before = TakeSnapshot(store);
  parser.SetKind(file.kind);
  SetPriorParser(parser);
  const ParserSnapshot parserBefore = TakeParserSnapshot(parser);
  if (!WriteBytes(w.inputPath, data, size)) return "cannot write the input file";
  const int r = file.load(store, parser, w.inputPath.c_str());
  after = TakeSnapshot(store);
  *refused = r != kChunkOk;
  if (r != kChunkOk) {
    std::string e = CompareStores(before, after, Say("refused %s", file.what).c_str());
    return e.empty() ? CompareParsers(parserBefore, TakeParserSnapshot(parser), file.what) : e;
  }
  return CheckStoreValid(store, after);
}

// Saves store A's state through the dialog's saver and reads it back into store B in the prior
// state; `saved` receives the file's bytes.
std::string ReadBackDialogFile(const DialogFile& file, StoreSnapshot& again, std::vector<uint8_t>& saved) {
  World& w = GetWorld();
  ChunkDataParser parser;
  parser.SetKind(file.kind);
  int r = file.save(*w.storeA, parser, w.savedPath.c_str());
  if (r != kChunkOk) return Say("saving the %s returned %d", file.what, r);
  saved = ReadBytes(w.savedPath);
  SetPriorState(*w.storeB);
  ChunkDataParser reader;
  reader.SetKind(file.kind);
  r = file.load(*w.storeB, reader, w.savedPath.c_str());
  if (r != kChunkOk) return Say("the saved %s does not load again (%d)", file.what, r);
  again = TakeSnapshot(*w.storeB);
  return "";
}

// Store B's state saved again gives the same bytes.
std::string SaveAgain(const DialogFile& file, const std::vector<uint8_t>& saved) {
  World& w = GetWorld();
  ChunkDataParser parser;
  parser.SetKind(file.kind);
  if (file.save(*w.storeB, parser, w.savedPath.c_str()) != kChunkOk) return Say("the %s read back cannot be saved", file.what);
  return CompareBytes(saved, ReadBytes(w.savedPath), Say("the %s read back, saved", file.what).c_str());
}

const DialogFile kTuningFile = {"tuning file", kChunkKindTuning, LoadTuningFile, SaveTuningFile};
const DialogFile kLinksFile = {"links file", kChunkKindLinks, LoadMidiLinksFile, SaveMidiLinksFile};

}  // namespace

std::string CheckTuning(const uint8_t* data, size_t size) {
  ChunkDataParser parser;
  StoreSnapshot before, after, again;
  bool refused = false;
  std::string e = LoadDialogFile(kTuningFile, data, size, parser, before, after, &refused);
  if (!e.empty() || refused) return e;
  StoreSnapshot expected = before;
  for (int k = 0; k < kTuningParamCount; ++k) {
    int16_t v;
    const int i = kFirstTuningParam + k;
    expected.words[i] = parser.GetInt16(CodeName(i), &v) ? ClampParameterWord(v) : kTuningDefaultWord;
  }
  e = CompareStores(expected, after, "after the tuning file");
  std::vector<uint8_t> saved;
  if (e.empty()) e = ReadBackDialogFile(kTuningFile, again, saved);
  if (e.empty()) e = CompareStores(after, again, "tuning read back");
  if (e.empty()) e = SaveAgain(kTuningFile, saved);
  return e;
}

std::string CheckLinksFile(const uint8_t* data, size_t size) {
  ChunkDataParser parser;
  StoreSnapshot before, after, again;
  bool refused = false;
  std::string e = LoadDialogFile(kLinksFile, data, size, parser, before, after, &refused);
  if (!e.empty() || refused) return e;
  e = CompareWords(before, after, 0, kStoreParamCount - 1, "words after a links file");
  if (e.empty()) e = CompareTexts(before, after, "texts after a links file");
  if (e.empty()) e = CompareLinks(ExpectedLinks(parser, before.links, LinkLoad::kLinksFile), after.links, 0, "links after the file");
  std::vector<uint8_t> saved;
  if (e.empty()) e = ReadBackDialogFile(kLinksFile, again, saved);
  // Links of controller 0 are not written: without others the file brings the default links.
  if (!e.empty() || after.links.Count(1) == 0) return e;
  e = CompareLinks(AsSavedInFile(after.links), again.links, 1, "links read back");
  if (e.empty() && !again.links.table[0].empty()) e = "links read back: controller 0 kept links";
  // "Mnum" counts the links of controller 0 too.
  if (e.empty() && after.links.table[0].empty()) e = SaveAgain(kLinksFile, saved);
  return e;
}

}  // namespace qvfuzz
