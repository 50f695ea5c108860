/*
 * Saves and loads presets, tabs and single sections as files, and takes chunks from the host. A
 * load classifies the file first: a whole preset goes to the shell as raw bytes in file byte
 * order, while a partial file becomes an array of parameter words plus MIDI links, with the words
 * moved onto the tab or section the user chose. In that array -1 means "not in the file", and both
 * the search for a source and the final write to the store rely on it. Saves share one path that
 * picks the folder, asks for a file name and reports a failure.
 */
#include "params/SectionFiles.h"

#include <cstring>

#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/LogFile.h"
#include "params/ParameterClipboard.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/PresetFileCheck.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

const char* const kTabMenuNames[kTabCount] = {"Common",   "Arpeggiator", "Patterns", "MIDI LFO", "FX",
                                              "Osc 1",    "Osc 2",       "Osc 3",    "Filter 1", "Filter 2",
                                              "Filter 3", "Mod 1",       "Mod 2",    "Mod 3",    "Mod 4"};
// Tabs of one kind share a folder, so a file saved from "Osc 1" is also offered by the Load menu
// of "Osc 2"; MoveFromCandidate then shifts its values to the tab that loads it.
const char* const kTabFolderNames[kTabCount] = {"Common", "Arpeggiator", "Patterns",  "MIDI LFO",  "FX",
                                                "Osc",    "Osc",         "Osc",       "Filter",    "Filter",
                                                "Filter", "Modulator",   "Modulator", "Modulator", "Modulator"};

#define QV_OSC_MENU_NAMES "General", "Waveform", "EQ", "Volume Envelope", "Frequency Envelope"
#define QV_FILTER_MENU_NAMES "General", "Cutoff Envelope", "Modulation Source"
#define QV_MOD_MENU_NAMES "General", "Key Scaling", "Volume Envelope"
// Indexed by global section, tab after tab: the three Common entries take 0 to 2 and "General" of
// Osc 1 is 18. Inserting an entry out of order would shift the names of all sections after it.
const char* const kSectionMenuNames[kSectionCount] = {
    "Master Controls", "Connections", "Audio Input",
    "General", "Step Volumes", "Step Lengths", "Step Deltas",
    "Pattern 1", "Pattern 2",
    "Controller LFO 1", "Controller LFO 2",
    "Vibrato", "Vocoder", "Parametric EQ", "Echo", "Tremolo", "Chorus", "Reverb",
    QV_OSC_MENU_NAMES, QV_OSC_MENU_NAMES, QV_OSC_MENU_NAMES,
    QV_FILTER_MENU_NAMES, QV_FILTER_MENU_NAMES, QV_FILTER_MENU_NAMES,
    QV_MOD_MENU_NAMES, QV_MOD_MENU_NAMES, QV_MOD_MENU_NAMES, QV_MOD_MENU_NAMES,
};
#undef QV_OSC_MENU_NAMES
#undef QV_FILTER_MENU_NAMES
#undef QV_MOD_MENU_NAMES

bool ValidTab(int32_t tab) { return tab >= 0 && tab < kTabCount && GetFirstSectionOfTab(tab) >= 0; }

// The members of a global section; null when it does not exist or the tables are not built.
const ParameterGroupList* MembersOf(int32_t section) {
  const SectionInfo* info = GetSectionInfo(section);
  if (!info) return nullptr;
  // Groups are addressed by tab and position within the tab, so the tab's first section is
  // subtracted: global section 20 in a tab that starts at 18 is position 2.
  const int32_t first = GetFirstSectionOfTab(info->tab);
  if (first < 0) return nullptr;
  return GetParameterGroupList(MakeGroup(info->tab, section - first));
}

// A candidate is in the file when the first member of its (first) section is; a section without
// members never is.
bool SectionPresent(const int16_t* words, int32_t section) {
  const ParameterGroupList* members = MembersOf(section);
  return members && members->count > 0 && words[members->members[0]] >= 0;
}

// The target tab when the file holds it, else the first other tab of the same name that it holds.
int32_t FindSourceTab(const int16_t* words, int32_t target) {
  // The target is tried first so that a file holding several tabs of one name loads each into its
  // own place instead of shifting the lowest one.
  if (SectionPresent(words, GetFirstSectionOfTab(target))) return target;
  for (int32_t t = 0; t < kTabCount; ++t) {
    if (t != target && CompareNoCase(GetTabName(t), GetTabName(target)) == 0 &&
        SectionPresent(words, GetFirstSectionOfTab(t)))
      return t;
  }
  return -1;
}

int32_t FindSourceSection(const int16_t* words, int32_t target) {
  if (SectionPresent(words, target)) return target;
  // The target must be an existing section, since its info is used without a null test;
  // ReadSectionFile turns away a bad tab or section before coming here.
  const char* name = GetSectionInfo(target)->displayName;
  for (int32_t s = 0; s < kSectionCount; ++s) {
    if (s != target && CompareNoCase(GetSectionInfo(s)->displayName, name) == 0 && SectionPresent(words, s))
      return s;
  }
  return -1;
}

// Moves the file's words from the first candidate present onto the target; false when none is.
bool MoveFromCandidate(int16_t* words, int32_t tab, int32_t section) {
  // A negative section asks for the whole tab. Its sections are then paired by position, and a
  // position that either tab lacks is skipped.
  if (section < 0) {
    const int32_t source = FindSourceTab(words, tab);
    if (source < 0) return false;
    for (int32_t k = 0; k < kSectionsPerTab; ++k) {
      const int32_t from = GetGlobalSection(source, k), to = GetGlobalSection(tab, k);
      if (from >= 0 && to >= 0) MoveSectionValues(words, from, to);
    }
    return true;
  }
  const int32_t target = GetGlobalSection(tab, section);
  const int32_t source = FindSourceSection(words, target);
  if (source < 0) return false;
  MoveSectionValues(words, source, target);
  return true;
}

}  // namespace

// ---- names ----

const char* GetTabMenuName(int32_t tab) { return tab >= 0 && tab < kTabCount ? kTabMenuNames[tab] : ""; }
const char* GetTabFolderName(int32_t tab) { return tab >= 0 && tab < kTabCount ? kTabFolderNames[tab] : ""; }
const char* GetSectionMenuName(int32_t section) {
  return section >= 0 && section < kSectionCount ? kSectionMenuNames[section] : "";
}

// ---- section lists ----

int32_t MakeTabSectionList(int32_t tab, uint8_t (&list)[kTabSectionListSize]) {
  int32_t n = 0;
  if (ValidTab(tab)) {
    // GetGlobalSection ends the walk at the tab's last section, also at the end of the table.
    for (int32_t k = 0; n < kTabSectionListSize - 1 && GetGlobalSection(tab, k) >= 0; ++k)
      list[n++] = uint8_t(MakeGroup(tab, k));
  }
  // The loop stops one entry short of the array, which leaves room for this end mark. A bad tab
  // yields the mark alone and a count of 0, which SaveTabFile takes as nothing to save.
  list[n] = kSectionListEnd;
  return n;
}

// ---- folders ----

namespace {

bool PartialFolderWith(const char* name, char* out, int32_t limit) {
  if (!out || limit < 0) return false;
  if (GetFolderPath(out, limit, PathKind::PartialPresetsFolder) && name[0] && JoinPath(out, size_t(limit), name))
    return true;
  // The base folder may already be in the buffer when the name is empty or does not fit. It is
  // cleared because the save commands ignore the result and go by the text alone.
  out[0] = 0;
  return false;
}

}  // namespace

bool GetTabFilesFolder(int32_t tab, char* out, int32_t limit) {
  return PartialFolderWith(ValidTab(tab) ? GetTabFolderName(tab) : "", out, limit);
}

bool GetSectionFilesFolder(int32_t tab, int32_t section, char* out, int32_t limit) {
  const SectionInfo* info = GetSectionInfo(GetGlobalSection(tab, section));
  return PartialFolderWith(info ? info->folderName : "", out, limit);
}

bool JoinFilePath(const char* folder, const char* relativePath, char* out, int32_t limit) {
  if (!out || limit < 0) return false;
  // Cleared up front so that each failure past this point leaves an empty path, not an old or
  // half-joined one.
  out[0] = 0;
  if (!folder || !folder[0] || !IsRelativePathInside(relativePath)) return false;
  if (AppendPathPiece(out, size_t(limit), folder) && JoinPath(out, size_t(limit), relativePath)) return true;
  out[0] = 0;
  return false;
}

// ---- loading ----

void MoveSectionValues(int16_t* words, int32_t sourceSection, int32_t targetSection) {
  // Each word travels by parameter code: index to code, code moved to the target section, moved
  // code back to an index. Parameters the file did not carry are skipped, so they don't overwrite
  // the target with -1.
  const ParameterGroupList* members = MembersOf(sourceSection);
  if (!members || !GetSectionInfo(targetSection)) return;
  for (int32_t k = 0; k < members->count; ++k) {
    const int32_t p = members->members[k];
    if (words[p] < 0) continue;
    const int16_t value = words[p];
    // Cleared before the write, not after: when source and target are the same section the moved
    // code leads back to p, and clearing last would lose the value.
    words[p] = -1;
    const int16_t q = ParameterIndexFromCode(MoveCodeToSection(GetParameterCode(p), sourceSection, targetSection));
    // A negative index means the target has no such parameter, and the word is dropped.
    if (q >= 0) words[q] = value;  // a like role has a like range: the word read was clamped for it
  }
}

SectionFileKind ReadSectionFile(const char* path, int32_t tab, int32_t section, ChunkDataParser& wholeParser,
                                ChunkDataParser& partialParser, SectionFileValues& values, int32_t* chunkSize) {
  // A negative section is valid here and stands for the whole tab; only a section number that the
  // tab does not have is refused.
  if (!ValidTab(tab) || (section >= 0 && GetGlobalSection(tab, section) < 0)) return SectionFileKind::kNothing;
  bool partial = false;
  if (!IsPresetFile(path, &partial)) return SectionFileKind::kNothing;
  if (!partial) {
    // A whole preset ignores tab and section. Its bytes stay in wholeParser in file byte order,
    // and values is not touched.
    return ReadFileAsHostChunk(wholeParser, path, chunkSize) == kChunkOk ? SectionFileKind::kWholePreset
                                                                        : SectionFileKind::kNothing;
  }
  if (partialParser.LoadFromFile(path, true) != kChunkOk) return SectionFileKind::kNothing;
  ReadPresetWords(partialParser, true, values.words);
  // A "Master Controls" section carries "Master Bypass", which whole presets leave out.
  char name[8];
  MakeParameterEntryName(GetParameterCode(0), name);
  int16_t bypass;
  if (partialParser.GetInt16(name, &bypass)) values.words[0] = ClampParameterWordFor(0, int32_t(bypass));
  // The words may already be filled when this fails, so a caller must go by the returned kind and
  // not by what values contains.
  if (!MoveFromCandidate(values.words, tab, section)) return SectionFileKind::kNothing;
  bool hasCount = false;
  values.linkCount = ReadLinkEntries(partialParser, values.links, kMaxStagedLinks, &hasCount);
  return SectionFileKind::kValues;
}

void ApplySectionFileValues(CComplexMidiSynthPreset& store, const SectionFileValues& values) {
  for (int32_t p = 0; p < kSynthParamCount; ++p) {
    // Goes through all parameters, not just the target's: words of other sections in the file that
    // were not moved are written at their own index. A word of -1 leaves the store's value as it
    // is.
    if (values.words[p] >= 0) store.WriteParameterWord(p, values.words[p], false);
  }
  AddSectionFileLinks(store, values);
}

void AddSectionFileLinks(CComplexMidiSynthPreset& store, const SectionFileValues& values) {
  // Capped at the room ReadSectionFile gave ReadLinkEntries, so a larger linkCount cannot carry
  // the loop past it.
  const int32_t count = values.linkCount < kMaxStagedLinks ? values.linkCount : kMaxStagedLinks;
  // One batch spans the whole loop, so the links are added as a single edit of the store.
  CComplexMidiSynthPreset::LinkEditBatch batch(store);
  for (int32_t k = 0; k < count; ++k) {
    const MidiLink& link = values.links[k];
    MidiLinkData data{link.scale, link.minimum};
    store.AddMidiLink(link.controller, link.parameter, 0, &data);
  }
}

// ---- host chunks ----

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  // Most significant byte first: 00 00 01 20 gives 288. The casts come before the shifts because a
  // byte of 0x80 or more, promoted to a signed int, would not fit when shifted by 24.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

int ParseHostChunk(ChunkDataParser& parser, const void* chunk, int32_t byteCount) {
  const auto* bytes = static_cast<const uint8_t*>(chunk);
  int result = kChunkParseFailed;
  if (bytes && byteCount >= kChunkHeaderSize) {
    const uint32_t total = ReadBE32(bytes);
    // The size in the header is checked against the bytes really supplied before anything is
    // copied. With 300 bytes supplied, a stated 288 copies 288 and ignores the rest, while a
    // stated 400 is refused.
    if (total >= uint32_t(kChunkHeaderSize) && total <= uint32_t(byteCount) && total <= uint32_t(kChunkMaxSize) &&
        parser.ReserveBuffer(int32_t(total))) {
      uint8_t* own = parser.GetBuffer();
      // The header is converted in place, so that happens on the parser's own copy and the
      // caller's chunk stays unchanged.
      std::memmove(own, bytes, total);
      ChunkHeaderToMemoryOrder(own);
      result = parser.Parse(own, false, int32_t(total));
    }
  }
  // Also reached when the size was refused, so after a failure the parser does not keep an earlier
  // chunk.
  if (result != kChunkOk) parser.Clear();
  return result;
}

int ReadFileAsHostChunk(ChunkDataParser& parser, const char* path, int32_t* size) {
  const int result = parser.LoadFromFile(path, false);
  if (result != kChunkOk) return result;
  uint8_t* bytes = parser.GetBuffer();
  uint32_t total;
  // The size must be read before the header goes to file order. On a little-endian machine a size
  // of 288 read afterwards would come out as 536936448.
  std::memcpy(&total, bytes, 4);
  ChunkHeaderToFileOrder(bytes);
  *size = int32_t(total);
  return kChunkOk;
}

// ---- commands ----

CPresetFileCommands::CPresetFileCommands(CPresetFileShell& shell, CPresetFileUi& ui) : shell_(shell), ui_(ui) {
  // Files and host chunks have separate parsers, so a SetChunk call does not parse into the buffer
  // that Load hands to StageWholePreset.
  presetFile_.SetKind(kChunkKindPreset, 0);
  partialFile_.SetKind(kChunkKindPartial, 1);
  applyPreset_.SetKind(kChunkKindPreset, 0);
  applyPartial_.SetKind(kChunkKindPartial, 1);
}

// Null groups save the whole preset; otherwise groups is a list closed by kSectionListEnd and only
// those sections are saved. A missing store or a cancelled dialog returns kNothingSaved without a
// message.
int CPresetFileCommands::Save(const char* folder, const uint8_t* groups, bool multiple) {
  CComplexMidiSynthPreset* store = shell_.GetFileStore();
  if (!store) return kNothingSaved;
  // Files saved where the Load menus look show up there.
  if (folder[0]) CreateFolderTree(folder);
  char path[kPathLimit + 1];
  if (!ui_.ChooseFile(true, kPresetFileExtension, kPresetFileTitle, folder, path, sizeof path)) return kNothingSaved;
  ChunkDataParser& parser = groups ? partialFile_ : presetFile_;
  if (groups) store->SavePartialPresetToChunk(parser, groups, multiple);
  else store->SavePresetToChunk(parser);
  const int result = parser.SaveToFile(path);
  if (result != kChunkOk) {
    char text[kPathLimit + 64];
    const size_t n = CopyBounded(text, sizeof text, kSaveFailedText);
    // The newline replaces the terminator of the first copy, and the second copy continues right
    // after it, ending the text again.
    text[n] = '\n';
    CopyBounded(text + n + 1, sizeof text - n - 1, path);
    ui_.ShowMessage("Quillarvent", text);
  }
  return result;
}

int CPresetFileCommands::SavePresetFile() {
  char folder[kPathLimit + 1];
  GetFolderPath(folder, kPathLimit, PathKind::PresetsFolder);  // empty when it does not fit
  return Save(folder, nullptr, false);
}

int CPresetFileCommands::SaveTabFile(int32_t tab) {
  uint8_t list[kTabSectionListSize];
  if (MakeTabSectionList(tab, list) == 0) return kNothingSaved;
  char folder[kPathLimit + 1];
  // The result may be ignored: on failure the folder is empty, so Save creates none and passes the
  // empty text to the file dialog.
  GetTabFilesFolder(tab, folder, kPathLimit);
  return Save(folder, list, false);
}

int CPresetFileCommands::SaveSectionFile(int32_t tab, int32_t section) {
  if (GetGlobalSection(tab, section) < 0) return kNothingSaved;
  const uint8_t list[2] = {uint8_t(MakeGroup(tab, section)), kSectionListEnd};
  char folder[kPathLimit + 1];
  GetSectionFilesFolder(tab, section, folder, kPathLimit);
  return Save(folder, list, false);
}

int CPresetFileCommands::SaveMultipleSectionsFile() {
  uint8_t groups[kPickedSectionListSize];
  if (!ui_.ChooseSections(groups)) return kNothingSaved;
  // Set whatever the dialog filled in, so the walk over the list ends inside the array even if
  // each entry was used.
  groups[kPickedSectionListSize - 1] = kSectionListEnd;
  char folder[kPathLimit + 1];
  GetFolderPath(folder, kPathLimit, PathKind::PartialPresetsFolder);
  return Save(folder, groups, true);
}

void CPresetFileCommands::Load(int32_t tab, int32_t section, const char* folder, const char* relativePath) {
  char path[kPathLimit + 1];
  // A path from a menu is joined to the folder and must stay inside it; without one the user picks
  // a file, which may lie anywhere.
  if (relativePath && relativePath[0]) {
    if (!JoinFilePath(folder, relativePath, path, kPathLimit)) return;
  } else if (!ui_.ChooseFile(false, kPresetFileExtension, kPresetFileTitle, folder, path, sizeof path)) {
    return;
  }
  int32_t size = 0;
  switch (ReadSectionFile(path, tab, section, presetFile_, partialFile_, values_, &size)) {
    case SectionFileKind::kWholePreset:
      // The shell gets the parser's own buffer, in file byte order only until the next line
      // converts it back. Whatever it needs later it must have copied before it returns.
      shell_.StageWholePreset(presetFile_.GetBuffer(), size);
      ChunkHeaderToMemoryOrder(presetFile_.GetBuffer());  // the parser keeps the file in its own form
      break;
    case SectionFileKind::kValues: shell_.ApplyFileValues(values_); break;
    case SectionFileKind::kNothing: break;
  }
}

void CPresetFileCommands::LoadTabFile(int32_t tab, const char* relativePath) {
  char folder[kPathLimit + 1];
  // Unlike a save, a load stops here when the folder cannot be formed, and no file dialog opens.
  if (!GetTabFilesFolder(tab, folder, kPathLimit)) return;
  Load(tab, -1, folder, relativePath);
}

void CPresetFileCommands::LoadSectionFile(int32_t tab, int32_t section, const char* relativePath) {
  char folder[kPathLimit + 1];
  if (!GetSectionFilesFolder(tab, section, folder, kPathLimit)) return;
  Load(tab, section, folder, relativePath);
}

int32_t CPresetFileCommands::SetChunk(uint32_t kind, const void* data, int32_t byteSize) {
  // An unknown kind selects no parser and the chunk is ignored. The result is 0 in that case too,
  // so a caller cannot tell from it whether the chunk was taken.
  ChunkDataParser* parser = kind == kChunkKindPreset ? &applyPreset_ : kind == kChunkKindPartial ? &applyPartial_ : nullptr;
  CComplexMidiSynthPreset* store = shell_.GetFileStore();
  if (!parser || !store) return 0;
  try {
    // A chunk that does not parse stages nothing: what was staged or loaded stays.
    if (ParseHostChunk(*parser, data, byteSize) == kChunkOk) store->LoadPresetFromChunk(*parser, kind == kChunkKindPartial);
  } catch (...) {
    WriteLogLine("ERROR: SetChunk failed!", kLogMessage);
    // Rethrown after logging, so the caller still has to deal with the exception.
    throw;
  }
  return 0;
}

}  // namespace qv
