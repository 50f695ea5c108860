/*
 * Turns the store's current preset into named chunk entries and back. Both savers clear the
 * parser, then write parameter words, links and, for whole presets, the information texts. The
 * loader runs the other way, but it fills a staged preset with words and links and commits it
 * last. Savers and loader build entry names with the same two helpers, so a change of naming there
 * changes both directions at once. Link numbers come from a counter that the savers own and
 * WriteControllerLinks advances.
 */
#include "params/PresetChunks.h"

#include <cmath>
#include <cstring>

#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

constexpr int32_t kCtrlLfo1CtrlNbr = 50;  // "Ctrl LFO1: Ctrl Nbr"
constexpr int32_t kCtrlLfo2CtrlNbr = 59;  // "Ctrl LFO2: Ctrl Nbr"

// The limits are tested before the cast, since converting a float outside the int16 range is
// undefined in C++; NaN fails both comparisons and so needs its own test. A scale of 2.0 arrives
// here as 32768 and is stored as 32767.
int16_t TruncateToInt16(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return int16_t(x);
}

// Writes a store text whole, bounded by its buffer (an unterminated buffer cannot overrun). Only
// the description is cut (to 4094 bytes): its buffer can hold one more byte than SetString takes,
// and a refused text would be lost from the file altogether.
void SetBoundedString(ChunkDataParser& parser, const char* name, const char* text, int maxLength) {
  char buffer[kPresetDescriptionLength + 1];
  CopyBounded(buffer, sizeof buffer, text, size_t(maxLength));
  parser.SetString(name, buffer);
}

}  // namespace

bool WriteControllerLinks(ChunkDataParser& parser, const CComplexMidiSynthPreset& store, int32_t controller,
                          int32_t* n) {
  const ControllerLinkTable* t = store.GetControllerLinks(controller);
  if (!t) return true;
  int32_t count = GetLinkCount(*t);
  for (int32_t i = 0; i < count; ++i) {
    // Testing before counting keeps *n at the number of the last entry written, even when the
    // names run out.
    if (*n >= kMaxPresetLinks) return false;
    ++*n;
    MidiLinkRecord r = MakeMidiLinkRecord(controller, t->parameter[i], t->data[i].scale, t->data[i].minimum);
    uint32_t low, high;
    MidiLinkRecordToWords(r, &low, &high);
    char name[8];
    MakeLinkEntryName(*n, name);
    parser.SetInt64(name, low, high);
  }
  return true;
}

MidiLinkRecord MakeMidiLinkRecord(int32_t controller, int32_t parameter, float scale, float minimum) {
  MidiLinkRecord r;
  r.controller = int16_t(controller);
  r.parameter = int16_t(parameter);
  r.scale = TruncateToInt16(scale * 16384.0f);
  r.minimum = TruncateToInt16(minimum);
  return r;
}

// Each field passes through uint16_t so that a negative one does not sign-extend over its
// neighbour: scale -1 fills only the low half of its word, 0xFFFF. Controller 7 with parameter 300
// gives low = 0x012C0007.
void MidiLinkRecordToWords(const MidiLinkRecord& r, uint32_t* low, uint32_t* high) {
  *low = uint32_t(uint16_t(r.controller)) | (uint32_t(uint16_t(r.parameter)) << 16);
  *high = uint32_t(uint16_t(r.scale)) | (uint32_t(uint16_t(r.minimum)) << 16);
}

MidiLinkRecord MidiLinkRecordFromWords(uint32_t low, uint32_t high) {
  MidiLinkRecord r;
  r.controller = int16_t(uint16_t(low));
  r.parameter = int16_t(uint16_t(low >> 16));
  r.scale = int16_t(uint16_t(high));
  r.minimum = int16_t(uint16_t(high >> 16));
  return r;
}

void MakeLinkEntryName(int32_t n, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out[0] = 'M';
  out[1] = '0';
  out[2] = kHex[(n >> 4) & 15];
  out[3] = kHex[n & 15];
  out[4] = 0;
}

void ReadPresetWords(const ChunkDataParser& parser, bool partial, int16_t* words) {
  words[0] = -1;
  char name[8];
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    MakeParameterEntryName(GetParameterCode(i), name);
    int16_t v;
    if (parser.GetInt16(name, &v))
      words[i] = ClampParameterWordFor(i, int32_t(v));  // a file's -1 must not read as "unchanged"
    else
      words[i] = partial ? int16_t(-1) : int16_t(GetParameterDefaultStep(i) << 7);
  }
}

int32_t ReadLinkEntries(const ChunkDataParser& parser, MidiLink* links, int32_t capacity, bool* hasCount) {
  int16_t number = 0;
  *hasCount = parser.GetInt16("Mnum", &number);
  if (!*hasCount) return 0;
  // A zero or negative number gives the loop no pass and returns 0, yet *hasCount stays true.
  const int32_t last = number > kMaxPresetLinks ? kMaxPresetLinks : number;
  int32_t count = 0;
  char name[8];
  for (int32_t n = 1; n <= last && count < capacity; ++n) {
    MakeLinkEntryName(n, name);
    uint32_t words[2];
    // A missing entry leaves a gap in the numbers but does not end the scan; count moves only for
    // accepted links, so the output has no holes.
    if (!parser.GetInt64(name, words)) continue;
    MidiLinkRecord r = MidiLinkRecordFromWords(words[0], words[1]);
    // Links outside the tables are dropped here rather than trusted to later checks.
    if (r.controller < 0 || r.controller >= kMidiControllerCount) continue;
    if (r.parameter < 0 || r.parameter >= kStoreParamCount) continue;
    MidiLink& link = links[count++];
    link.controller = r.controller;
    link.parameter = r.parameter;
    // Undoes the factor of MakeMidiLinkRecord: 8192 comes back as 0.5. The int16 field limits the
    // result to -2 up to just under 2.
    link.scale = float(r.scale / 16384.0);
    link.minimum = float(r.minimum < 0 ? 0 : (r.minimum > 127 ? 127 : r.minimum));
  }
  return count;
}

void MakeParameterEntryName(ParameterCode code, char* out) {
  // The first character sits in the top byte: 0x50415554 would give "PAUT".
  out[0] = char(code >> 24);
  out[1] = char(code >> 16);
  out[2] = char(code >> 8);
  out[3] = char(code);
  out[4] = 0;
}

int32_t CComplexMidiSynthPreset::SavePresetToChunk(ChunkDataParser& parser) {
  parser.Clear();
  char name[8];
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    MakeParameterEntryName(GetParameterCode(i), name);
    parser.SetInt16(name, GetParameterWord(i));
  }
  int32_t total = GetMidiLinkCount();
  parser.SetInt16("Mnum", int16_t(total > kMaxPresetLinks ? kMaxPresetLinks : total));
  // n runs on across the controllers, so the entry names stay consecutive; a false return means
  // that no name is left and ends the loop.
  int32_t n = 0;
  for (int32_t c = 1; c < kMidiControllerCount; ++c)
    if (!WriteControllerLinks(parser, *this, c, &n)) break;
  SetBoundedString(parser, "PAUT", author_, int(sizeof author_) - 1);
  SetBoundedString(parser, "PCOP", copyright_, int(sizeof copyright_) - 1);
  SetBoundedString(parser, "PDES", description_, kPresetDescriptionLength);
  SetBoundedString(parser, "PCT1", category1_, int(sizeof category1_) - 1);
  SetBoundedString(parser, "PCT2", category2_, int(sizeof category2_) - 1);
  return 0;
}

int32_t CComplexMidiSynthPreset::SavePartialPresetToChunk(ChunkDataParser& parser, const uint8_t* groups,
                                                          bool multiple) {
  parser.Clear();
  // These stay 0 when the groups hold no LFO controller number, and 0 writes no links below. A
  // word carries its step above the low 7 bits, so 2560 >> 7 gives controller 20.
  int32_t c1 = 0, c2 = 0;
  char name[8];
  // The list ends at 255; no caller names more groups than exist.
  for (int g = 0; groups && g <= kGroupCount && groups[g] != 255; ++g) {
    const ParameterGroupList* list = GetParameterGroupList(groups[g]);
    if (!list) continue;
    int32_t count = list->count < kGroupListCapacity ? list->count : kGroupListCapacity;
    for (int32_t m = 0; m < count; ++m) {
      int32_t index = list->members[m];
      ParameterValue word = GetParameterWord(index);
      if (index == kCtrlLfo1CtrlNbr) c1 = word >> 7;
      if (index == kCtrlLfo2CtrlNbr) c2 = word >> 7;
      MakeParameterEntryName(GetParameterCode(index), name);
      parser.SetInt16(name, word);
    }
  }
  int32_t n = 0;
  for (int32_t c : {c1, c2})
    if (c != 0) WriteControllerLinks(parser, *this, c, &n);
  parser.SetInt16("Mnum", int16_t(n));
  parser.SetInt16("MULT", multiple ? 1 : 0);
  return 0;
}

int32_t CComplexMidiSynthPreset::LoadPresetFromChunk(ChunkDataParser& parser, bool partial) {
  StagedPreset& s = BeginStagedPreset();
  ReadPresetWords(parser, partial, s.words);
  bool hasCount = false;
  s.linkCount = ReadLinkEntries(parser, s.links, kMaxStagedLinks, &hasCount);
  // Without "Mnum" the flag keeps the value BeginStagedPreset left, so a whole preset that says
  // nothing about links is told apart from one that has none.
  if (hasCount) s.replaceLinks = !partial;
  if (!partial) {
    // The texts go straight into the store's members, not through the staged preset; a partial
    // preset skips them. The sizes include the NUL.
    parser.GetString("PAUT", author_, kPresetAuthorLength + 1);
    parser.GetString("PCOP", copyright_, kPresetCopyrightLength + 1);
    parser.GetString("PDES", description_, kPresetDescriptionLength + 1);
    parser.GetString("PCT1", category1_, kPresetCategoryLength + 1);
    parser.GetString("PCT2", category2_, kPresetCategoryLength + 1);
  }
  CommitStagedPreset();
  return 0;
}

}  // namespace qv
