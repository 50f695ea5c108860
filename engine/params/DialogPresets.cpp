/*
 * Moves the Easy slots, the MIDI links and the tuning words between process state and their files.
 * Easy slots travel as text: FormatEasySlotText writes it, ParseEasySlotValues reads it back, and
 * loaded slots go live through PublishEasySlot, while the Easy links change only in
 * StoreEasySlotsInSettings. Links and tuning pass through the caller's ChunkDataParser, whose
 * contents are replaced by each save or load. A loader touches the store only after the file was
 * read successfully. A links file is either written into the store directly or staged as a preset
 * of links alone.
 */
#include "params/DialogPresets.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/SettingsFile.h"
#include "platform/text/CopyBounded.h"

namespace qv {

std::atomic<bool> EasyLabelsChanged{false};

namespace {

// Keys count from 1 while slots count from 0: slot 0 is "Easy 1", slot 7 is "Easy 8". Saving and
// loading must agree on this text.
void EasyKey(int32_t slot, char (&key)[24]) { std::snprintf(key, sizeof key, "Easy %d", int(slot + 1)); }

// Order matters here: the same parameters in another order are a different list, since the first
// one decides the slot's Easy link.
bool SameParameters(const EasySlot& s, const int32_t* parameters, int32_t count) {
  if (__atomic_load_n(&s.count, __ATOMIC_RELAXED) != count) return false;
  for (int32_t i = 0; i < count; ++i)
    if (s.parameter[i] != parameters[i]) return false;
  return true;
}

}  // namespace

void PublishEasySlot(int32_t slot, const char* label, const int32_t* parameters, int32_t count) {
  EasySlot* slots = GetEasySlots();
  if (!slots || slot < 0 || slot >= kEasySlotCount) return;
  EasySlot built;
  std::memset(&built, 0, sizeof built);
  // A dropped entry takes no place: {-1, 20, 5000, 7} becomes {20, 7} with count 2. Null
  // parameters give an empty list.
  for (int32_t i = 0; parameters && i < count && built.count < kEasySlotMaxParams; ++i) {
    if (parameters[i] >= 0 && parameters[i] < kSynthParamCount) built.parameter[built.count++] = parameters[i];
  }
  SetEasySlotLabel(slot, label);
  // An unchanged list is left alone: readers never see it move.
  if (SameParameters(slots[slot], built.parameter, built.count)) return;
  // The whole slot is handed over next, so built must carry the label that is live by now: the new
  // one, or the old one when label was null.
  std::memcpy(built.label, slots[slot].label, sizeof built.label);
  PublishEasySlot(slot, built);
}

void ParseEasySlotValues(const char* const* values, char (&label)[32], int32_t (&parameters)[16],
                         int32_t* count) {
  label[0] = 0;
  *count = 0;
  if (!values || !values[0]) return;
  CopyBounded(label, sizeof label, values[0], kEasyLabelLength);
  // Value 0 is the label, so codes start at 1; the list ends at a null pointer. Skipped codes do
  // not count towards the 16.
  for (int v = 1; values[v] && *count < kEasySlotMaxParams; ++v) {
    if (std::strlen(values[v]) < 4) continue;
    int16_t index = ParameterIndexFromCode(MakeParameterCode(values[v]));
    // The sign is tested first, so an unknown code never reaches IsParameterDiscrete as a negative
    // index.
    if (index < 0 || IsParameterDiscrete(index)) continue;
    parameters[(*count)++] = index;
  }
}

void FormatEasySlotText(const EasySlot& slot, char* out, int32_t size) {
  if (size < 1) return;
  // One byte is kept for the NUL. With size 6, label "Bass" and a first code "abcd" the limit is 5
  // and the text ends as "Bass,". The cut can fall inside a code; a rest shorter than four
  // characters is skipped when parsed.
  size_t limit = size_t(size) - 1;
  size_t len = 0;
  auto put = [&](const char* text) {
    while (*text && len < limit) out[len++] = *text++;
  };
  put(slot.label);
  // The count is clamped to the array, so a count out of range cannot lead the loop past the
  // slot's 16 entries.
  int32_t count = slot.count < 0 ? 0 : (slot.count > kEasySlotMaxParams ? kEasySlotMaxParams : slot.count);
  for (int32_t i = 0; i < count; ++i) {
    if (slot.parameter[i] < 0) continue;
    char code[8];
    MakeParameterEntryName(GetParameterCode(slot.parameter[i]), code);
    put(",");
    put(code);
  }
  out[len] = 0;
}

void SetEasySlotLabel(int32_t slot, const char* label) {
  EasySlot* slots = GetEasySlots();
  if (!slots || slot < 0 || slot >= kEasySlotCount || !label) return;
  CopyBounded(slots[slot].label, sizeof slots[slot].label, label, kEasyLabelLength);
}

void StoreEasySlotsInSettings(CSettingsFile* settings) {
  const EasySlot* slots = GetEasySlots();
  int32_t* links = GetEasyLinks();
  if (!slots || !links) return;
  // The new table is completed aside before a live entry changes, so readers do not see a link
  // drop to -1 and come back.
  int32_t next[kEasyLinkCount];
  for (int32_t& l : next) l = -1;
  for (int32_t n = 0; n < kEasySlotCount; ++n) {
    const EasySlot& slot = slots[n];
    int32_t count = slot.count < 0 ? 0 : (slot.count > kEasySlotMaxParams ? kEasySlotMaxParams : slot.count);
    // Only the first parameter that fits the link table is linked, then the loop stops. Slots are
    // walked upwards, so when slots 0 and 3 both begin with parameter 20, next[20] ends as 3.
    for (int32_t i = 0; i < count; ++i) {
      if (slot.parameter[i] < 0 || slot.parameter[i] >= kEasyLinkCount) continue;
      next[slot.parameter[i]] = n;
      break;
    }
    char key[24];
    EasyKey(n, key);
    char text[kSettingsTextArea];
    FormatEasySlotText(slot, text, sizeof text);
    // Without settings only the text is dropped; the links are still rebuilt and the flag is still
    // raised.
    if (settings) settings->SetString(key, text);
  }
  for (int32_t i = 0; i < kEasyLinkCount; ++i) {
    if (links[i] != next[i]) __atomic_store_n(&links[i], next[i], __ATOMIC_RELAXED);
  }
  // Raised last and with release order: an editor that reads the flag with acquire also sees the
  // links stored above.
  EasyLabelsChanged.store(true, std::memory_order_release);
}

int SaveEasyPresetFile(const char* path) {
  const EasySlot* slots = GetEasySlots();
  if (!slots) return kSettingsNoPath;
  std::unique_ptr<CSettingsFile> file(new CSettingsFile(kEasyPresetType, path));
  for (int32_t n = 0; n < kEasySlotCount; ++n) {
    char key[24];
    EasyKey(n, key);
    char text[kSettingsTextArea];
    FormatEasySlotText(slots[n], text, sizeof text);
    file->SetString(key, text);
  }
  return file->Save();
}

int LoadEasyPresetFile(const char* path) {
  std::unique_ptr<CSettingsFile> file(new CSettingsFile(kEasyPresetType, nullptr));
  int result = file->Load(path);
  // A key the file lacks keeps its slot, so a file that cannot be read changes nothing.
  for (int32_t n = 0; n < kEasySlotCount; ++n) {
    char key[24];
    EasyKey(n, key);
    const char* const* values = file->GetValues(key);
    if (!values) continue;
    char label[32];
    int32_t parameters[kEasySlotMaxParams];
    int32_t count = 0;
    ParseEasySlotValues(values, label, parameters, &count);
    PublishEasySlot(n, label, parameters, count);
  }
  return result;
}

int32_t WriteMidiLinksPreset(const CComplexMidiSynthPreset& store, ChunkDataParser& parser) {
  parser.Clear();
  int32_t total = store.GetMidiLinkCount();
  parser.SetInt16("Mnum", int16_t(total > kMaxLinksInFile ? kMaxLinksInFile : total));
  // One running number is shared by all controllers, so entries are numbered through the file and
  // not anew for each controller. A false from WriteControllerLinks ends the whole walk.
  int32_t n = 0;
  for (int32_t c = 1; c < kMidiControllerCount; ++c)
    if (!WriteControllerLinks(parser, store, c, &n)) break;
  return n;
}

int SaveMidiLinksFile(const CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
  WriteMidiLinksPreset(store, parser);
  return parser.SaveToFile(path);
}

int LoadMidiLinksFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
  int result = parser.LoadFromFile(path, true);
  if (result != kChunkOk) return result;
  MidiLink links[kMaxLinksInFile];
  bool hasCount = false;
  const int32_t count = ReadLinkEntries(parser, links, kMaxLinksInFile, &hasCount);
  if (!hasCount) return kChunkOk;
  CComplexMidiSynthPreset::LinkEditBatch batch(store);  // the engine never sees the table half loaded
  // Every return that must keep the old links lies above this point. From here the table is
  // emptied and refilled while batch is in scope, so an early return added below would leave it
  // partly filled.
  store.ClearMidiLinks();
  int32_t added = 0;
  for (int32_t k = 0; k < count; ++k) {
    MidiLinkData data{links[k].scale, links[k].minimum};
    // The store refuses parameters that cannot be linked and a 17th link on one controller.
    if (store.AddMidiLink(links[k].controller, links[k].parameter, 0, &data)) ++added;
  }
  // Also reached when the file holds no entries, so a count of 0 ends with the default links,
  // installed while the batch is still open.
  if (added == 0) store.SetDefaultMidiLinks();
  return kChunkOk;
}

namespace {

// The links of a links file as the store's AddMidiLink would keep them: parameters that may be
// linked, at most 16 per controller, a pair named again taking the later data in its place.
struct LinksOfFile {
  bool hasNumber = false;
  int32_t count = 0;
  MidiLink read[kMaxLinksInFile];
  MidiLink links[kMaxLinksInFile];
};

// Filters the entries in file order, so the first 16 distinct parameters of a controller win. For
// (7,100), (7,200), (7,100) the result is two links, the first carrying the data of the third
// entry. The index into perController relies on ReadLinkEntries delivering controllers below
// kMidiControllerCount.
int ReadMidiLinksFile(ChunkDataParser& parser, const char* path, LinksOfFile& out) {
  int result = parser.LoadFromFile(path, true);
  if (result != kChunkOk) return result;
  const int32_t read = ReadLinkEntries(parser, out.read, kMaxLinksInFile, &out.hasNumber);
  out.count = 0;
  int32_t perController[kMidiControllerCount] = {};
  for (int32_t k = 0; k < read; ++k) {
    const MidiLink& link = out.read[k];
    if (IsParameterDiscrete(link.parameter)) continue;
    int32_t same = -1;
    for (int32_t i = 0; i < out.count && same < 0; ++i)
      if (out.links[i].controller == link.controller && out.links[i].parameter == link.parameter) same = i;
    // A repeated pair is replaced before the limit is looked at, so it still takes effect when its
    // controller already has 16 links.
    if (same >= 0) {
      out.links[same] = link;
    } else if (perController[link.controller] < kMaxLinksPerController) {
      ++perController[link.controller];
      out.links[out.count++] = link;
    }
  }
  return kChunkOk;
}

}  // namespace

int StageMidiLinksFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
  // Held on the heap: two arrays of 255 links are large for the stack.
  std::unique_ptr<LinksOfFile> file(new LinksOfFile);
  int result = ReadMidiLinksFile(parser, path, *file);
  if (result != kChunkOk || !file->hasNumber) return result;
  // Staging begins only after the file was read and found to hold a count, so each earlier return
  // leaves nothing begun. What is staged takes effect through the commit at the end.
  StagedPreset& staged = store.BeginStagedPreset();
  staged.replaceLinks = true;
  staged.linkCount = 0;
  if (file->count > 0) {
    for (int32_t i = 0; i < file->count; ++i) staged.links[staged.linkCount++] = file->links[i];
  } else {
    const DefaultMidiLink* defaults = GetDefaultMidiLinks();
    for (int32_t i = 0; i < kDefaultMidiLinkCount && staged.linkCount < kMaxStagedLinks; ++i) {
      // Default links name their parameter by code; one whose code resolves to no parameter is
      // left out and the rest move up.
      int16_t parameter = ParameterIndexFromCode(MakeParameterCode(defaults[i].code));
      if (parameter < 0) continue;
      staged.links[staged.linkCount++] = MidiLink{defaults[i].controller, parameter, defaults[i].scale, defaults[i].minimum};
    }
  }
  store.CommitStagedPreset();
  return kChunkOk;
}

void WriteTuningPreset(const CComplexMidiSynthPreset& store, ChunkDataParser& parser) {
  parser.Clear();
  // Entry k belongs to parameter 803 + k, so the loop covers 803 to 930. LoadTuningFile builds the
  // same names from the same range.
  for (int32_t k = 0; k < kTuningParamCount; ++k) {
    char name[8];
    MakeParameterEntryName(GetParameterCode(kFirstTuningParam + k), name);
    parser.SetInt16(name, store.GetParameterWord(kFirstTuningParam + k));
  }
}

int SaveTuningFile(const CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
  WriteTuningPreset(store, parser);
  return parser.SaveToFile(path);
}

int LoadTuningFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
  int result = parser.LoadFromFile(path, true);
  if (result != kChunkOk) return result;
  for (int32_t k = 0; k < kTuningParamCount; ++k) {
    char name[8];
    MakeParameterEntryName(GetParameterCode(kFirstTuningParam + k), name);
    int16_t v;
    // v is read only when GetInt16 found the entry. All 128 words are written, so a file with a
    // single entry resets the other 127 to the default instead of merging with the current tuning.
    ParameterValue word = parser.GetInt16(name, &v) ? ClampParameterWord(v) : kTuningDefaultWord;
    store.WriteParameterWord(kFirstTuningParam + k, word, false);
  }
  return kChunkOk;
}

}  // namespace qv
