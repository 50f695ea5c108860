// Basic parameter and event types shared by every part of the engine and the shells.
#pragma once
#include <cmath>
#include <cstdint>

namespace qv {

// Index into the parameter table: 0..1033 synthesis parameters, 1034..1041 "Easy 1".."Easy 8",
// 1042..1047 editor dialog commands.
using ParameterIndex = int16_t;
// step << 7 | 7-bit fraction, 0..16256.
using ParameterValue = int16_t;
// Four ASCII characters, first letter in the top byte ('f1cf').
using ParameterCode = uint32_t;

constexpr int kSynthParamCount = 1034;    // 0..1033
constexpr int kFirstEasyParam = 1034;     // "Easy 1"
constexpr int kEasyParamCount = 8;
constexpr int kStoreParamCount = 1042;    // words held by the store: 0..1041
constexpr int kParamListCount = 1048;     // rows of the parameter list, dialog commands included
constexpr int kMaxParameterWord = 16256;  // 127 << 7
constexpr int kMidiControllerCount = 128;

constexpr ParameterCode MakeParameterCode(char a, char b, char c, char d) {
  return (ParameterCode(uint8_t(a)) << 24) | (ParameterCode(uint8_t(b)) << 16) |
         (ParameterCode(uint8_t(c)) << 8) | ParameterCode(uint8_t(d));
}
// From a 4-character text in reading order ("f1cf").
constexpr ParameterCode MakeParameterCode(const char* s) {
  return MakeParameterCode(s[0], s[1], s[2], s[3]);
}

// Every word that enters from outside (hosts, files, settings, links, dialogs) passes here.
constexpr ParameterValue ClampParameterWord(int32_t w) {
  return ParameterValue(w < 0 ? 0 : (w > kMaxParameterWord ? kMaxParameterWord : w));
}
// Float to word without UB: NaN gives 0, the range is clamped before conversion; rounds to nearest even.
inline ParameterValue ClampParameterWordF(double w) {
  if (!(w > 0.0)) return 0;  // NaN and negatives
  if (w >= double(kMaxParameterWord)) return ParameterValue(kMaxParameterWord);
  return ParameterValue(std::nearbyint(w));
}

// What a shell hands to the engine for each MIDI message of a host block.
struct MidiEventRecord {
  int32_t offset;  // samples from the start of the host block
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t data3;
};

// Events that end notes (note-off, note-on at velocity 0, all-notes-off, Stop): event lists that
// run full keep these, so that no note can hang. Data bytes count with their low 7 bits.
inline bool MidiEventEndsNotes(const MidiEventRecord& r) {
  const uint8_t kind = r.status & 0xF0;
  return kind == 0x80 || (kind == 0x90 && (r.data2 & 0x7F) == 0) || r.status == 0xFC ||
         (kind == 0xB0 && (r.data1 & 0x7F) == 123);
}

}  // namespace qv
