// Preset entries in a tagged chunk: one "s_" entry per parameter 1..1033 under its 4-character
// code, "s_Mnum" and the "d_M001".. link entries, and the five information texts (whole presets
// only). CComplexMidiSynthPreset::SavePresetToChunk, SavePartialPresetToChunk and
// LoadPresetFromChunk (declared with the store) are defined beside these helpers; they run on
// the UI thread and hand presets to the audio thread through the store's staging area.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class ChunkDataParser;
class CComplexMidiSynthPreset;
struct MidiLink;

constexpr int kMaxPresetLinks = 255;  // link entry names run from "M001" to "M0FF"
// Text limits of a preset as the loader reads them back (characters, without the NUL).
constexpr int kPresetAuthorLength = 62;
constexpr int kPresetCopyrightLength = 62;
constexpr int kPresetDescriptionLength = 4094;
constexpr int kPresetCategoryLength = 30;

// The 64-bit value of a link entry: four int16 fields, least significant first. Written as one
// big-endian unit, so the entry's 8 bytes read minimum, scale, parameter, controller.
struct MidiLinkRecord {
  int16_t controller;
  int16_t parameter;
  int16_t scale;    // scale x 16384, truncated
  int16_t minimum;  // a step, truncated
};

// From link data: scale x 16384 and the minimum truncated toward zero (clamped to int16 first,
// NaN to 0).
MidiLinkRecord MakeMidiLinkRecord(int32_t controller, int32_t parameter, float scale, float minimum);
// The two words ChunkDataParser::SetInt64 takes and GetInt64 gives (low first).
void MidiLinkRecordToWords(const MidiLinkRecord& r, uint32_t* low, uint32_t* high);
MidiLinkRecord MidiLinkRecordFromWords(uint32_t low, uint32_t high);

// The one reader of preset words out of a container: words[i] for i = 1..1033 := the entry
// "s_" + code clamped to the parameter (ClampParameterWordFor), or, when the entry is absent, -1
// for a partial preset and the default (step << 7) for a whole one; words[0] ("Master Bypass",
// never carried by presets) := -1. words holds kSynthParamCount entries.
void ReadPresetWords(const ChunkDataParser& parser, bool partial, int16_t* words);

// The one reader of link entries (whole presets, partial presets, MIDI-links presets): for
// n = 1 .. min("s_Mnum", 255) the entry "d_M0xx" when present, with a controller 0..127 and a
// parameter 0..1041 (others are skipped), the minimum clamped to 0..127 and the scale field
// divided by 16384; at most `capacity` links. *hasCount tells whether "s_Mnum" is present.
// Returns the links read.
int32_t ReadLinkEntries(const ChunkDataParser& parser, MidiLink* links, int32_t capacity, bool* hasCount);

// "M0" and n (1..255) as two uppercase hexadecimal digits; out holds at least 5 bytes.
void MakeLinkEntryName(int32_t n, char* out);
// The four characters of a code in reading order; out holds at least 5 bytes.
void MakeParameterEntryName(ParameterCode code, char* out);

// Writes the links of one controller, in table order, as link entries numbered from *n + 1
// (whole presets, partial presets and MIDI-links presets); false once 255 names are used up.
bool WriteControllerLinks(ChunkDataParser& parser, const CComplexMidiSynthPreset& store, int32_t controller,
                          int32_t* n);

}  // namespace qv
