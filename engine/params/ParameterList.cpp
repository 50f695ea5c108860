// The rows of the parameter table, the section table and the tab names.
//
// Repeated units (Ctrl LFO 2, EQ bands, Osc/Filter 2 and 3, Mods 2..4, patterns, waves, bands,
// steps, microtune notes) are generated from their first unit by the units' rules, with each
// listed difference applied after the copy. Rows are built once, on first use (function-local
// static: thread-safe), and never change afterwards.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "params/ParameterTable.h"

namespace qv {
namespace {

// ---- value-name lists ----
const char* const L1[] = {"On\n1", "Off\n0", ""};
// An entry's position is its value: a discrete word shifted right by 7 picks the entry. Inserting
// or reordering entries therefore changes what existing words and the default steps below mean.
// The closing empty string ends the list for GetParameterItemCount.
const char* const L2[] = {"None", "1 cent", "2 cents", "3 cents", "4 cents", "5 cents", "6 cents",
                          "7 cents", "8 cents", "9 cents", "10 cents", ""};
// The text before the first newline is the full name, and the forms after it are shorter ones.
// FormatParameterValue prints up to that first newline.
const char* const L3[] = {"Polyphonic\nPoly", "Monophonic\nMono", ""};
const char* const L4[] = {"Split\nSpl", "Parallel\nPar", "Series\nSer", ""};
// Item 0 is Off here but On in the bypass list L7, so the two lists cannot be exchanged without
// inverting the meaning of the stored value.
const char* const L5[] = {"Off\n0", "On\n1", ""};
const char* const L6[] = {"No", "Yes", ""};
// Used by the bypass rows: item 0 means the unit runs and item 1 means it is bypassed, so a
// default step of 1 starts the unit switched off.
const char* const L7[] = {"On (Active)", "Off (Bypassed)", ""};
const char* const L8[] = {"Sine\nSin", "Triangle\nTrn", "Square\nSqr", "Sawtooth\nSqr", ""};
const char* const L9[] = {"Not Synced", "Synced", ""};
// Each item halves the one before it, from 2/1 down to 1/64. The companion row with list L11
// offers the factors 1.5 and one third.
const char* const L10[] = {"2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", ""};
const char* const L11[] = {"times 1", "times 1.5", "divided by 3", ""};
const char* const L12[] = {"Sine\nSin", "Triangle\nTrn", "Square\nSqr", ""};
const char* const L13[] = {"Triangle\nTrn", "Sawtooth\nSaw", "Rev Sawtooth\nRevSaw\nRSaw", "Square\nSqr",
                           "Triangle Sample&Hold\nTrn SH", "Sawtooth Sample&Hold\nSaw SH",
                           "Rev Sawtooth Sample&Hold\nRevSaw SH\nRSaw SH", "Random Sample&Hold\nRnd SH",
                           "Random Glide\nRnd Gld", "Pattern 1 Sample&Hold\nP1 SH", "Pattern 1 Glide\nP1 Gld",
                           "Pattern 2 Sample&Hold\nP2 SH", "Pattern 2 Glide\nP2 Gld", "Audio Input Env\nSC Env",
                           ""};
const char* const L15[] = {"Room 1\nRom1", "Room 2\nRom2", "Room 3\nRom3", "Room 4\nRom4",
                           "Hall 1\nHal1", "Hall 2\nHal2", "Hall 3\nHal3", "Hall 4\nHal4", ""};
// The default steps of the EQ bands and filters are positions in this list: 0 is Lowpass 6, 1
// Highpass 6, 2 Allpass 6 and 5 Lowpass 12. New types therefore belong at the end.
const char* const L16[] = {"Lowpass (6dB/Oct)\nLP6", "Highpass (6dB/Oct)\nHP6", "Allpass (6dB/Oct)\nAP6",
                           "LowShelve (6dB/Oct)\nLS6", "HighShelve (6dB/Oct)\nHS6", "Lowpass (12dB/Oct)\nLP12",
                           "Highpass (12dB/Oct)\nHP12", "Allpass (12dB/Oct)\nAP12", "LowShelve (12dB/Oct)\nLS12",
                           "HighShelve (12dB/Oct)\nHS12", "Bandpass (6dB/Oct)\nBP6", "Bandstop (6dB/Oct)\nBS6",
                           "Peaking (6dB/Oct)\nP6", "Lowpass (24dB/Oct)\nLP24", "Highpass (24dB/Oct)\nHP24",
                           "Bandpass (12dB/Oct)\nBP12", "Bandstop (12dB/Oct)\nBS12",
                           "Analog Lowpass (6dB/Oct)\nLP6", "Analog Highpass (6dB/Oct)\nHP6",
                           "Analog Lowpass (12dB/Oct)\nLP12", "Analog Highpass (12dB/Oct)\nHP12",
                           "Analog Lowpass (24dB/Oct)\nLP24", "Analog Highpass (24dB/Oct)\nHP24", ""};
const char* const L17[] = {"No Distortion", "Limiter", "Half Wave Rectifier", "Half Wave Rectifier + Limiter",
                           "Full Wave Rectifier", "Full Wave Rectifier + Limiter", "x*x", "x*x + Limiter",
                           "x*abs(x)", "x*abs(x) + Limiter", "x^0.5", "x^0.5 + Limiter", "Sin(x)",
                           "4 Step Quantizer", "8 Step Quantizer", "16 Step Quantizer", "32 Step Quantizer",
                           "Tanh Soft Clipper", "ATan Soft Clipper", ""};
const char* const L18[] = {"Parallel\nPar", "Series\nSer", "4 Par + 4 Ser", "4 Ser + 4 Par", "1 + 8 Series", ""};
// Three entries per note length, in the order plain, dotted, triplet. The echo default 9 is 3 * 3
// + 0, the plain 1/8.
const char* const L19[] = {"1/1", "1/1 dotted", "1/1 triplet", "1/2", "1/2 dotted", "1/2 triplet",
                           "1/4", "1/4 dotted", "1/4 triplet", "1/8", "1/8 dotted", "1/8 triplet",
                           "1/16", "1/16 dotted", "1/16 triplet", "1/32", "1/32 dotted", "1/32 triplet", ""};
// Item 2 is the mode that display type 14 tests to show a note name instead of octaves and
// semitones, so its position must agree with the formatter.
const char* const L20[] = {"Sync to Note\nSyncNote", "Sync to Osc1\nSyncOsc1", "Fixed Freq Osc\nFixedOsc", ""};
// The same first four waves as L23, with noise added at the end, so a wave number keeps its
// meaning under both lists. Wave 1 of an oscillator uses this one, waves 2 to 8 use L23.
const char* const L22[] = {"Sine\nSin", "Triangle\nTrn", "Square\nSqr", "Sawtooth\nSaw", "White Noise\nNoise", ""};
const char* const L23[] = {"Sine\nSin", "Triangle\nTrn", "Square\nSqr", "Sawtooth\nSaw", ""};
const char* const L24[] = {"Add", "Subtract\nSub", "Multiply\nMul", ""};
const char* const L25[] = {"None\n--", "Audio Input", "Audio Input Envelope\nAudio Input Env",
                           "Modulator 1\nMod1\nM1", "Modulator 2\nMod2\nM2",
                           "Modulator 1 + Modulator 2\nMod1+Mod2\nM1+M2\1+2",
                           "Modulator 1 * Modulator 2\nMod1*Mod2\nM1*M2\1*2", "Modulator 3\nMod3\nM3",
                           "Modulator 4\nMod4\nM4", "Modulator 3 + Modulator 4\nMod3+Mod4\nM3+M4\3+4",
                           "Modulator 3 * Modulator 4\nMod3*Mod4\nM3*M4\3*4", ""};
const char* const L26[] = {"Linear Exponential\nLinExp", "Exponential\nExp", "Linear\nLin", ""};
const char* const L27[] = {"Phase Modulation\nPM", "Frequency Modulation\nFM", ""};
// This list has no plain "Audio Input" entry, so its numbers run one lower than those of L25:
// Modulator 1 is item 2 here and item 3 there. A stored source number cannot be carried from one
// list to the other unchanged.
const char* const L28[] = {"None\n--", "Audio Input Envelope\nSC Env", "Modulator 1\nMod1", "Modulator 2\nMod1",
                           "Modulator 1 + Modulator 2\nMod1+Mod2\nM1+M2\1+2",
                           "Modulator 1 * Modulator 2\nMod1*Mod2\nM1*M2\1*2", "Modulator 3\nMod1",
                           "Modulator 4\nMod1", "Modulator 3 + Modulator 4\nMod3+Mod4\nM3+M4\3+4",
                           "Modulator 3 * Modulator 4\nMod3*Mod4\nM3*M4\3*4", ""};
// L25 with Osc 1 and Filter 1 appended as items 11 and 12. The first eleven items keep their
// numbers, so a source number valid under L25 means the same here.
const char* const L29[] = {"None\n--", "Audio Input", "Audio Input Envelope\nAudio Input Env",
                           "Modulator 1\nMod1\nM1", "Modulator 2\nMod2\nM2",
                           "Modulator 1 + Modulator 2\nMod1+Mod2\nM1+M2\1+2",
                           "Modulator 1 * Modulator 2\nMod1*Mod2\nM1*M2\1*2", "Modulator 3\nMod3\nM3",
                           "Modulator 4\nMod4\nM4", "Modulator 3 + Modulator 4\nMod3+Mod4\nM3+M4\3+4",
                           "Modulator 3 * Modulator 4\nMod3*Mod4\nM3*M4\3*4", "Osc 1\nOsc1", "Filter 1\nFlt1",
                           ""};
const char* const L30[] = {"Sine\nSin", "Triangle\nTrn", "Sawtooth\nSaw", "Rev Sawtooth\nRevSaw\nRSaw",
                           "Square\nSqr", "White Noise\nNos", "Triangle Sample&Hold\nTrn SH",
                           "Sawtooth Sample&Hold\nSaw SH", "Rev Sawtooth Sample&Hold\nRevSaw SH\nRSaw SH",
                           "Random Sample&Hold\nRnd SH", "Random Glide\nRnd Gld", "Pattern 1 Sample&Hold\nP1 SH",
                           "Pattern 1 Glide\nP1 Gld", "Pattern 2 Sample&Hold\nP2 SH", "Pattern 2 Glide\nP2 Gld",
                           ""};
// Display type 15 branches on these positions: 0 shows octaves and semitones, 1 a note name, 2 the
// bare step and 3 a rate in Hz.
const char* const L31[] = {"Sync to Note\nSyncNote", "Fixed Freq\nFixed", "Sync to Beat Clock\nSyncBeat",
                           "Low Freq Osc\nLFO", ""};
const char* const L33[] = {"Wave * Envelope + Dc", "(Dc + Wave) * Envelope", ""};
// The FM source lists of Mod 1 to Mod 4 are this one and L35, L36 and L37. Each stops at its own
// modulator, so a unit offers itself and the units before it but no later one.
const char* const L34[] = {"None\n--", "Audio Input", "Audio Input Envelope\nAudio Input Env",
                           "Modulator 1\nMod1\nM1", ""};
const char* const L35[] = {"None\n--", "Audio Input", "Audio Input Envelope\nAudio Input Env",
                           "Modulator 1\nMod1\nM2", "Modulator 2\nMod2\nM2", ""};
const char* const L36[] = {"None", "Audio Input", "Audio Input Env", "Mod1\nM1", "Mod2\nM2",
                           "Mod1+Mod2\nM1+M2", "Mod1*Mod2\nM1*M2", "Mod3\nM3", ""};
const char* const L37[] = {"None", "Audio Input", "Audio Input Env", "Modulator 1\nMod1\nM1",
                           "Modulator 2\nMod2\nM2", "Mod1+Mod2\nM1+M2", "Mod1*Mod2\nM1*M2",
                           "Modulator 3\nMod3\nM3", "Modulator 4\nMod4\nM3", ""};
// Item 1 switches the pattern step levels to the dB and octave display of type 21; item 0 leaves
// them as plain values.
const char* const L38[] = {"Linear\nLine", "Logarithmic\nLog", ""};
const char* const L40[] = {"1 Octave\n1", "2 Octaves\n2", "3 Octaves\n3", "4 Octaves\n4", ""};
// L10 without its "2/1" entry, so the numbers are shifted by one: "1/8" is item 3 here and item 4
// in L10.
const char* const L41[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", ""};
const char* const L43[] = {"Arpeggiate\nArpg", "Chord", ""};
// Items 0 to 4 name a note and items 5 to 9 are relative moves from -2 to +2. The step default of
// 8 is thus "+1".
const char* const L44[] = {"First\nF", "Second\nS", "Third\nT", "Last\nL", "Random\nRnd\nR",
                           "-2", "-1", "0", "+1", "+2", ""};
const char* const L45[] = {"Audio Input", "Synth", ""};
// Item n stands for 8 * (n + 1) voices, so the default 7 is 64 voices.
const char* const L46[] = {" 8 Voices", "16 Voices", "24 Voices", "32 Voices", "40 Voices", "48 Voices",
                           "56 Voices", "64 Voices", ""};
// Item n stands for n + 2 voices; item 0 already means two.
const char* const L47[] = {"2 Voices", "3 Voices", "4 Voices", "5 Voices", "6 Voices", "7 Voices",
                           "8 Voices", ""};
// The dialog rows have a single entry, so whatever word they are formatted from within item 0
// shows this prompt as the value, while the row name gives the title.
const char* const kInfoDialogList[] = {"Click here to edit preset information", ""};
const char* const kTuningDialogList[] = {"Click here to edit tuning for the preset", ""};
const char* const kLinksDialogList[] = {"Click here to edit midi links", ""};
const char* const kEasyDialogList[] = {"Click here to edit easy parameters", ""};
const char* const kAboutDialogList[] = {"Click here to see the \"About Quillarvent\" dialog", ""};
const char* const kMakerDialogList[] = {"Click here to visit the QordaAudio web site", ""};

// The numeric lists: L14 "0".."127", L21 "0".."32", L32 "1".."16", L39 "1".."32", L42 "1".."8".
struct NumberLists {
  char text[129][12];  // room for any int: the compiler need not prove the range
  // The five lists point into text above and share its strings. Each array has one place more than
  // it has numbers, for the closing empty string. A copy of this struct would still point into the
  // original's text, so it has to stay where it was built.
  const char* l14[129];
  const char* l21[34];
  const char* l32[17];
  const char* l39[33];
  const char* l42[9];
  NumberLists() {
    for (int i = 0; i < 129; ++i) std::snprintf(text[i], sizeof text[i], "%d", i);
    // Writes the numbers first to last from index 0 and then the terminator. A list that starts at
    // 1 is therefore offset from its item number: item 0 of l39 reads "1".
    auto fill = [this](const char** list, int first, int last) {
      int n = 0;
      for (int v = first; v <= last; ++v) list[n++] = text[v];
      list[n] = "";
    };
    fill(l14, 0, 127);
    fill(l21, 0, 32);
    fill(l32, 1, 16);
    fill(l39, 1, 32);
    fill(l42, 1, 8);
  }
};

// The size includes the NUL, so a name is cut after 47 characters.
constexpr int kNameSize = 48;
// Passed to set as the tab of a row that belongs to no tab or section; set tests for a negative
// tab and stores kNoGroup.
constexpr int kNone = -1;

// Holds the rows together with the storage they point into: row names point into names, and the
// numeric value lists point into numbers. The object must therefore not be copied or moved, and
// GetTable keeps the one instance in place for the life of the process.
struct Table {
  ParameterInfo rows[kParamListCount];
  char names[kParamListCount][kNameSize];
  // A row often names a mode row that comes later, as the rate in row 46 does with "l1md" in row
  // 47. Keeping the code here lets the constructor look up the index once all rows exist.
  ParameterCode modeCode[kParamListCount];  // display mode by code until resolved
  // As a member it is fully built before the constructor body runs, so the set calls there can
  // already hand out its lists.
  NumberLists numbers;
  // What GetParameterInfo returns for an index outside the table: code 0, an empty name, no group
  // and no list.
  ParameterInfo empty;
  Table();
};

ParameterCode Code(const char* s) { return MakeParameterCode(s); }

// Unit digit of a code: the second character.
ParameterCode WithUnitDigit(ParameterCode c, int n) {
  // A code of 0 means "none" and must remain 0. Without this test a copied row with no display
  // mode would get a code made of the unit digit alone, and the final pass would search for it.
  if (c == 0) return 0;
  // The first character is the top byte, so the second sits in bits 16 to 23. The mask clears it
  // and the new digit goes in: "o1vl" with n = 2 becomes "o2vl". One character is replaced, so n
  // has to be a single digit.
  return (c & 0xFF00FFFFu) | (ParameterCode(uint8_t('0' + n)) << 16);
}

// The order matters: blank rows first, then the hand-written rows, then the copies made from
// finished first units, then the differences of single copies, and last the lookup of the display
// modes. An override placed before its copy would be lost, and a change made to a first unit after
// its copies would not reach them.
Table::Table() {
  empty = ParameterInfo{0, "", 0, 0, 0, kNoGroup, 0, nullptr};
  // Every row gets a valid name pointer here, before set runs, so set has only to fill the buffer
  // and a row that is not set reads as an empty name.
  for (int i = 0; i < kParamListCount; ++i) {
    rows[i] = empty;
    names[i][0] = 0;
    rows[i].name = names[i];
    modeCode[i] = 0;
  }
  auto set = [this](int i, const char* code, const char* name, int def, bool d, int type,
                    const char* mode, ValueNameList list, int tab, int sec) {
    ParameterInfo& r = rows[i];
    r.code = Code(code);
    std::snprintf(names[i], kNameSize, "%s", name);
    // For a continuous row this is a step from 0 to 127, for a discrete one the item number. 127,
    // the largest default used here, is also the largest value an int8_t holds.
    r.defaultStep = int8_t(def);
    r.discrete = d ? 1 : 0;
    // Zero means no display mode until the last pass of the constructor puts the row index in.
    r.displayMode = 0;
    r.group = tab < 0 ? kNoGroup : MakeGroup(tab, sec);
    r.displayType = type;
    r.valueNames = list;
    modeCode[i] = mode ? Code(mode) : 0;
  };
  // Copies row `from` to `to` as the same row of unit n: second code character, the unit's
  // name prefix and the display-mode code follow the unit; groups other than "Connections"
  // (0.1) move to `tab`.
  auto copyUnit = [this](int from, int to, int n, const char* oldPrefix, const char* newPrefix, int tab) {
    rows[to] = rows[from];
    // The struct copy also brought over the pointer to the source row's name. Without this line
    // the new row would show the first unit's name, whatever is written into its own buffer.
    rows[to].name = names[to];
    rows[to].code = WithUnitDigit(rows[from].code, n);
    // The mode has to follow the unit too: Osc 2's attack time must read the beat sync of its own
    // envelope, "o2vb", not that of Osc 1.
    modeCode[to] = WithUnitDigit(modeCode[from], n);
    size_t len = std::strlen(oldPrefix);
    // When the source name does not start with the old prefix, nothing is stripped and the whole
    // name follows the new prefix.
    const char* rest = std::strncmp(names[from], oldPrefix, len) == 0 ? names[from] + len : names[from];
    // The new prefix and the rest, cut to the name's room (every unit's name fits).
    const size_t head = std::min(std::strlen(newPrefix), size_t(kNameSize - 1));
    // The tail is limited to what the prefix leaves of the 47 characters, so the NUL written last
    // still falls inside the buffer.
    const size_t tail = std::min(std::strlen(rest), size_t(kNameSize - 1) - head);
    std::memcpy(names[to], newPrefix, head);
    std::memcpy(names[to] + head, rest, tail);
    names[to][head + tail] = 0;
    // Rows without a group stay without one, and Connections rows stay in 0.1 for every unit. The
    // others keep their section and change tab: the Osc 1 EQ at 5.2 becomes 6.2 for Osc 2.
    if (rows[from].group != kNoGroup && rows[from].group != MakeGroup(0, 1)) {
      rows[to].group = MakeGroup(tab, rows[from].group % kSectionsPerTab);
    }
  };
  // Short names for the discrete argument of set: D makes the stored word an item number in its
  // upper bits, C a continuous control shown through its display type.
  const bool D = true, C = false;
  // Work buffers for the generated rows. set turns the code into a number and copies the name
  // before it returns, so the loops can overwrite both on the next turn.
  char code[16], name[kNameSize];

  // Master controls and audio input (tab 0).
  set(0, "mbps", "Master Bypass", 0, D, 0, nullptr, L1, 0, 0);
  set(1, "mvlm", "Master Volume", 127, C, 0, nullptr, nullptr, 0, 0);
  set(2, "mtun", "Master Tune", 64, C, 1, nullptr, nullptr, 0, 0);
  set(3, "tntp", "Tune Spread", 0, C, 20, nullptr, L2, 0, 0);
  set(4, "pmtm", "Portamento Time", 0, C, 2, nullptr, nullptr, 0, 0);
  set(5, "plmd", "Polyphony", 0, D, 0, nullptr, L3, 0, 0);
  set(6, "vfst", "Voice Filter Structure", 2, D, 0, nullptr, L4, 0, 1);
  set(7, "latc", "Keyboard Latch", 0, D, 0, nullptr, L5, 0, 0);
  set(8, "unis", "Unison", 0, D, 0, nullptr, L5, 0, 0);
  set(9, "lega", "Legato", 0, D, 0, nullptr, L5, 0, 0);
  set(10, "scao", "Audio Input: Enabled", 0, D, 0, nullptr, L6, 0, 2);
  set(11, "scvl", "Audio Input: Volume", 127, C, 3, nullptr, nullptr, 0, 2);
  set(12, "scea", "Audio Input: Env Attack", 32, C, 4, nullptr, nullptr, 0, 2);
  set(13, "sced", "Audio Input: Env Decay", 64, C, 4, nullptr, nullptr, 0, 2);
  set(14, "scel", "Audio Input: Env Low Cut Freq", 0, C, 5, nullptr, nullptr, 0, 2);
  set(15, "sceh", "Audio Input: Env High Cut Freq", 127, C, 5, nullptr, nullptr, 0, 2);
  // The voice settings added later to the master controls.
  set(1031, "vcpl", "Number of Voices", 7, D, 0, nullptr, L46, 0, 0);
  set(1032, "vcun", "Unison Voices", 0, D, 0, nullptr, L47, 0, 0);
  set(1033, "unps", "Pan Spread", 0, C, 0, nullptr, nullptr, 0, 0);

  // Tremolo, vibrato and chorus (tab 4).
  set(16, "trbp", "Tremolo: Bypass", 1, D, 0, nullptr, L7, 4, 4);
  set(17, "tram", "Tremolo: Amount", 0, C, 23, nullptr, nullptr, 4, 4);
  set(18, "trrt", "Tremolo: Rate", 64, C, 6, nullptr, nullptr, 4, 4);
  set(19, "trwt", "Tremolo: Wave Type", 0, D, 0, nullptr, L8, 4, 4);
  set(20, "trsm", "Tremolo: LFO Sync to Beat", 0, D, 0, nullptr, L9, 4, 4);
  set(21, "trbm", "Tremolo: LFO Beat Multiplier", 0, D, 0, nullptr, L10, 4, 4);
  set(22, "trb3", "Tremolo: LFO Beat Multiplier2", 0, D, 0, nullptr, L11, 4, 4);
  set(23, "trph", "Tremolo: L-R Phase Diff", 64, C, 7, nullptr, nullptr, 4, 4);
  set(1009, "trtd", "Tremolo: L-R Freq Ratio", 64, C, 24, nullptr, nullptr, 4, 5);
  set(24, "vbbp", "Vibrato: Bypass", 1, D, 0, nullptr, L7, 4, 0);
  set(25, "vbam", "Vibrato: Amount", 0, C, 23, nullptr, nullptr, 4, 0);
  set(26, "vbrt", "Vibrato: Rate", 64, C, 6, nullptr, nullptr, 4, 0);
  set(27, "vbwt", "Vibrato: Wave Type", 0, D, 0, nullptr, L8, 4, 0);
  set(28, "vbsm", "Vibrato: LFO Sync to Beat", 0, D, 0, nullptr, L9, 4, 0);
  set(29, "vbbm", "Vibrato: LFO Beat Multiplier", 0, D, 0, nullptr, L10, 4, 0);
  set(30, "vbb3", "Vibrato: LFO Beat Multiplier2", 0, D, 0, nullptr, L11, 4, 0);
  set(1010, "vbdl", "Vibrato: Delay", 0, C, 17, nullptr, nullptr, 4, 0);
  set(31, "chbp", "Chorus: Bypass", 1, D, 0, nullptr, L7, 4, 5);
  set(32, "chma", "Chorus: Mod Amount", 64, C, 23, nullptr, nullptr, 4, 5);
  set(33, "chmr", "Chorus: Mod Rate", 64, C, 6, nullptr, nullptr, 4, 5);
  set(34, "chdl", "Chorus: Left Delay", 32, C, 8, nullptr, nullptr, 4, 5);
  set(35, "chdr", "Chorus: Right Delay", 32, C, 8, nullptr, nullptr, 4, 5);
  set(36, "cham", "Chorus: Wet Amount", 64, C, 9, nullptr, nullptr, 4, 5);
  set(37, "chsm", "Chorus: LFO Sync to Beat", 0, D, 0, nullptr, L9, 4, 5);
  set(38, "chbm", "Chorus: LFO Beat Multiplier", 0, D, 0, nullptr, L10, 4, 5);
  set(39, "chb3", "Chorus: LFO Beat Multiplier2", 0, D, 0, nullptr, L11, 4, 5);
  set(40, "chwt", "Chorus: LFO Wave Type", 0, D, 0, nullptr, L12, 4, 5);
  set(41, "chfb", "Chorus: Feedback", 64, C, 9, nullptr, nullptr, 4, 5);
  set(42, "chph", "Chorus: L-R Phase Diff", 32, C, 7, nullptr, nullptr, 4, 5);
  set(1011, "chtd", "Chorus: L-R Freq Ratio", 64, C, 24, nullptr, nullptr, 4, 5);

  // Controller LFOs (tab 3): LFO 2 repeats LFO 1 at index + 9.
  set(43, "l1bp", "Ctrl LFO1: Bypass", 1, D, 0, nullptr, L7, 3, 0);
  set(44, "l1sv", "Ctrl LFO1: Start Value", 0, C, 0, nullptr, nullptr, 3, 0);
  set(45, "l1ev", "Ctrl LFO1: End Value", 127, C, 0, nullptr, nullptr, 3, 0);
  set(46, "l1rt", "Ctrl LFO1: Rate", 64, C, 25, "l1md", nullptr, 3, 0);
  set(47, "l1md", "Ctrl LFO1: Sync to Beat", 0, D, 0, nullptr, L9, 3, 0);
  set(48, "l1bm", "Ctrl LFO1: Beat Multiplier", 0, D, 0, nullptr, L10, 3, 0);
  set(49, "l1b3", "Ctrl LFO1: Beat Multiplier2", 0, D, 0, nullptr, L11, 3, 0);
  set(50, "l1cn", "Ctrl LFO1: Ctrl Nbr", 0, C, 0, nullptr, nullptr, 3, 0);
  set(51, "l1wt", "Ctrl LFO1: Wave Type", 0, D, 0, nullptr, L13, 3, 0);
  // Rows 43 to 51 become rows 52 to 60. The mode code changes with the unit, so row 55, the rate
  // of LFO 2, ends up governed by row 56.
  for (int i = 43; i <= 51; ++i) copyUnit(i, i + 9, 2, "Ctrl LFO1: ", "Ctrl LFO2: ", 3);
  // copyUnit keeps the section number of the source, but both LFOs share tab 3 and differ by
  // section. The copies have to be moved from 3.0 to 3.1 afterwards.
  for (int i = 52; i <= 60; ++i) rows[i].group = MakeGroup(3, 1);
  // Row 59 is the controller number of LFO 2 (50 + 9). It carries the list "0" to "127", which row
  // 50 does not have, so the line must follow the copy.
  rows[59].valueNames = numbers.l14;

  // Reverb (tab 4).
  set(61, "rvbp", "Reverb : Bypass", 1, D, 0, nullptr, L7, 4, 6);
  set(62, "rvds", "Reverb : Distance", 0, C, 0, nullptr, nullptr, 4, 6);
  set(63, "rvpn", "Reverb : Pan", 64, C, 18, nullptr, nullptr, 4, 6);
  set(64, "rvwd", "Reverb:  L-R Width", 32, C, 0, nullptr, nullptr, 4, 6);
  set(65, "rvam", "Reverb : Wet Amount", 0, C, 3, nullptr, nullptr, 4, 6);
  set(66, "rvrt", "Reverb : Room Type", 0, D, 0, nullptr, L15, 4, 6);
  set(67, "rvtm", "Reverb : Reverb Time", 64, C, 10, nullptr, nullptr, 4, 6);
  set(68, "rvlp", "Reverb : High Cut Frequency", 120, C, 22, nullptr, nullptr, 4, 6);
  set(69, "rvhp", "Reverb : Low Cut Frequency", 32, C, 5, nullptr, nullptr, 4, 6);
  set(1012, "rvl2", "Reverb : High Cut Frequency 2", 120, C, 22, nullptr, nullptr, 4, 6);

  // Parametric EQ (group 4.2): band k at 71 + 6 (k - 1).
  set(70, "eqbp", "EQ: Bypass", 0, D, 0, nullptr, L7, 4, 2);
  for (int k = 1; k <= 8; ++k) {
    // Six rows per band: band 1 starts at 71 and band 8 at 113, ending at 118, just before the
    // filter structure in row 119.
    int b = 71 + 6 * (k - 1);
    // The position in this array is the row offset within the band, so reordering it would
    // renumber parameters. By default band 1 is active as a 12 dB lowpass and the other bands are
    // bypassed; bands 2 to 7 are set to allpass and band 8 to a 6 dB highpass.
    struct { char letter; const char* name; int def; bool d; int type; ValueNameList list; } band[6] = {
        {'b', "Bypass", k == 1 ? 0 : 1, D, 0, L7},
        {'r', "Resonance", 0, C, 11, nullptr},
        {'f', "Frequency", 127, C, 5, nullptr},
        {'t', "Type", k == 1 ? 5 : (k == 8 ? 1 : 2), D, 0, L16},
        {'d', "Distortion", 0, D, 0, L17},
        {'g', "Gain", 64, C, 12, nullptr}};
    for (int j = 0; j < 6; ++j) {
      // Band 3 Frequency, with k = 3 and j = 2, gets the code "eq3f" and row 71 + 12 + 2 = 85.
      std::snprintf(code, sizeof code, "eq%d%c", k, band[j].letter);
      std::snprintf(name, sizeof name, "EQ: Band %d: %s", k, band[j].name);
      set(b + j, code, name, band[j].def, band[j].d, band[j].type, nullptr, band[j].list, 4, 2);
    }
  }
  set(119, "eqfs", "EQ: Filter Structure", 0, D, 0, nullptr, L18, 4, 2);

  // Echo (tab 4).
  set(120, "ecbp", "Echo: Bypass", 1, D, 0, nullptr, L7, 4, 3);
  set(121, "ecdl", "Echo: Delay", 9, D, 0, nullptr, L19, 4, 3);
  set(122, "ecfb", "Echo: Feedback", 64, C, 9, nullptr, nullptr, 4, 3);
  set(123, "eclp", "Echo: LP Cutoff Frequency", 127, C, 5, nullptr, nullptr, 4, 3);
  set(124, "ecam", "Echo: Amount", 0, C, 3, nullptr, nullptr, 4, 3);
  set(1013, "ecd2", "Echo: Right Delay", 9, D, 0, nullptr, L19, 4, 3);
  set(1014, "ecpp", "Echo: Ping Pong", 0, D, 0, nullptr, L5, 4, 3);

  // Osc 1 (tab 5).
  set(125, "o1bp", "Osc 1: Bypass", 0, D, 0, nullptr, L7, 5, 0);
  set(126, "o1vl", "Osc 1: Volume", 127, C, 3, nullptr, nullptr, 5, 0);
  set(127, "o1av", "Osc 1: Avg Filter Length", 0, C, 0, nullptr, nullptr, 5, 0);
  set(128, "o1fn", "Osc 1: Fine Tune", 64, C, 13, nullptr, nullptr, 5, 0);
  set(129, "o1ct", "Osc 1: Coarse Tune", 64, C, 14, "o1sn", nullptr, 5, 0);
  set(130, "o1sn", "Osc 1: Sync Mode", 0, D, 0, nullptr, L20, 5, 0);
  set(131, "o1pv", "Osc 1: Phase Velocity Sensitivity", 64, C, 16, nullptr, nullptr, 5, 0);
  // The 48 wave rows are ordered by attribute first and wave second: eight harmonic numbers, then
  // eight wave types, and so on through row 179. Volume of wave 3 has a = 2 and k = 3, which gives
  // row 132 + 16 + 2 = 150 and the code "o1v3".
  for (int k = 1; k <= 8; ++k) {
    // Wave k starts on harmonic k, and since l21 begins at "0" the item number is the harmonic
    // itself. Wave 1 alone has a default volume above zero, starts as a sawtooth and offers noise.
    struct { char letter; const char* name; int def; bool d; int type; ValueNameList list; } attr[6] = {
        {'h', "Harmonic Number", k, D, 0, numbers.l21},
        {'t', "Wave Type", k == 1 ? 3 : 0, D, 0, k == 1 ? L22 : L23},
        {'v', "Volume", k == 1 ? 127 : 0, C, 3, nullptr},
        {'p', "Phase", 0, C, 7, nullptr},
        {'o', "Operator", 0, D, 0, L24},
        {'n', "Tone", 127, C, 0, nullptr}};
    for (int a = 0; a < 6; ++a) {
      std::snprintf(code, sizeof code, "o1%c%d", attr[a].letter, k);
      std::snprintf(name, sizeof name, "Osc 1: Wave %d: %s", k, attr[a].name);
      set(132 + 8 * a + (k - 1), code, name, attr[a].def, attr[a].d, attr[a].type, nullptr, attr[a].list, 5, 1);
    }
  }
  set(180, "o1vz", "Osc 1: Vol Env: Attack Level", 127, C, 3, nullptr, nullptr, 5, 3);
  set(181, "o1vm", "Osc 1: Vol Env: Mod Src", 0, D, 0, nullptr, L25, 0, 1);
  set(182, "o1vi", "Osc 1: Vol Env: Initial Level", 0, C, 3, nullptr, nullptr, 5, 3);
  set(183, "o1va", "Osc 1: Vol Env: Attack Time", 0, C, 17, "o1vb", nullptr, 5, 3);
  set(184, "o1vh", "Osc 1: Vol Env: Length Vel Sens", 64, C, 16, nullptr, nullptr, 5, 3);
  set(185, "o1vc", "Osc 1: Vol Env: Decay Time", 0, C, 17, "o1vb", nullptr, 5, 3);
  set(186, "o1vs", "Osc 1: Vol Env: Sustain Level", 127, C, 3, nullptr, nullptr, 5, 3);
  set(187, "o1vr", "Osc 1: Vol Env: Release Time", 64, C, 17, "o1vb", nullptr, 5, 3);
  set(188, "o1vf", "Osc 1: Vol Env: Final Level", 0, C, 3, nullptr, nullptr, 5, 3);
  set(189, "o1vk", "Osc 1: Vol Env: Key Sens", 0, C, 3, nullptr, nullptr, 5, 3);
  set(190, "o1vv", "Osc 1: Vol Env: Velocity Sens", 64, C, 16, nullptr, nullptr, 5, 3);
  set(191, "o1vy", "Osc 1: Vol Env: Slope", 0, D, 0, nullptr, L26, 5, 3);
  set(192, "o1vb", "Osc 1: Vol Env: Sync to Beat", 0, D, 0, nullptr, L9, 5, 3);
  set(193, "o1fo", "Osc 1: Freq Env: Mod Type", 0, D, 0, nullptr, L27, 0, 1);
  set(194, "o1fz", "Osc 1: Freq Env: Attack Level", 127, C, 3, nullptr, nullptr, 5, 4);
  set(195, "o1fm", "Osc 1: Freq Env: Mod Src", 0, D, 0, nullptr, L25, 0, 1);
  set(196, "o1fi", "Osc 1: Freq Env: Initial Level", 127, C, 0, nullptr, nullptr, 5, 4);
  set(197, "o1fa", "Osc 1: Freq Env: Attack Time", 0, C, 17, "o1fb", nullptr, 5, 4);
  set(198, "o1fh", "Osc 1: Freq Env: Length Vel Sens", 64, C, 16, nullptr, nullptr, 5, 4);
  set(199, "o1fc", "Osc 1: Freq Env: Decay Time", 0, C, 17, "o1fb", nullptr, 5, 4);
  set(200, "o1fs", "Osc 1: Freq Env: Sustain Level", 127, C, 3, nullptr, nullptr, 5, 4);
  set(201, "o1fr", "Osc 1: Freq Env: Release Time", 64, C, 17, "o1fb", nullptr, 5, 4);
  set(202, "o1ff", "Osc 1: Freq Env: Final Level", 127, C, 3, nullptr, nullptr, 5, 4);
  set(203, "o1fk", "Osc 1: Freq Env: Key Sens", 0, C, 3, nullptr, nullptr, 5, 4);
  set(204, "o1fv", "Osc 1: Freq Env: Velocity Sens", 64, C, 16, nullptr, nullptr, 5, 4);
  set(205, "o1fy", "Osc 1: Freq Env: Slope", 0, D, 0, nullptr, L26, 5, 4);
  set(206, "o1fb", "Osc 1: Freq Env: Sync to Beat", 0, D, 0, nullptr, L9, 5, 4);
  set(207, "o1eb", "Osc 1: EQ: Bypass", 0, D, 0, nullptr, L7, 5, 2);
  set(208, "o1es", "Osc 1: EQ: Saturation Level", 64, C, 0, nullptr, nullptr, 5, 2);
  set(209, "o1ec", "Osc 1: EQ: Clip", 0, D, 0, nullptr, L17, 5, 2);
  // Twenty-two bands with two-digit codes from "o100" to "o121" fill rows 210 to 231, the last of
  // the oscillator. The outermost bands default to 0 and the inner ones to the middle step 64.
  for (int b = 0; b <= 21; ++b) {
    std::snprintf(code, sizeof code, "o1%02d", b);
    std::snprintf(name, sizeof name, "Osc 1: EQ: Band %d Gain", b);
    set(210 + b, code, name, (b == 0 || b == 21) ? 0 : 64, C, 19, nullptr, nullptr, 5, 2);
  }

  // Filter 1 (tab 8).
  set(232, "f1mn", "Filter 1: Envelope: Amount", 127, C, 3, nullptr, nullptr, 8, 0);
  set(233, "f1fz", "Filter 1: Envelope: Attack Level", 127, C, 3, nullptr, nullptr, 8, 1);
  set(234, "f1fm", "Filter 1: Envelope: Mod Src", 0, D, 0, nullptr, L28, 0, 1);
  set(235, "f1fi", "Filter 1: Envelope: Initial Level", 127, C, 3, nullptr, nullptr, 8, 1);
  set(236, "f1fa", "Filter 1: Envelope: Attack Time", 0, C, 17, "f1fb", nullptr, 8, 1);
  set(237, "f1fh", "Filter 1: Envelope: Length Vel Sens", 64, C, 16, nullptr, nullptr, 8, 1);
  set(238, "f1fc", "Filter 1: Envelope: Decay Time", 0, C, 17, "f1fb", nullptr, 8, 1);
  set(239, "f1fs", "Filter 1: Envelope: Sustain Level", 127, C, 3, nullptr, nullptr, 8, 1);
  set(240, "f1fr", "Filter 1: Envelope: Release Time", 64, C, 17, "f1fb", nullptr, 8, 1);
  set(241, "f1ff", "Filter 1: Envelope: Final Level", 127, C, 3, nullptr, nullptr, 8, 1);
  set(242, "f1fk", "Filter 1: Envelope: Key Sens", 0, C, 3, nullptr, nullptr, 8, 1);
  set(243, "f1fv", "Filter 1: Envelope: Velocity Sens", 96, C, 16, nullptr, nullptr, 8, 1);
  set(244, "f1fy", "Filter 1: Envelope: Slope", 2, D, 0, nullptr, L26, 8, 1);
  set(245, "f1fb", "Filter 1: Envelope: Sync to Beat", 0, D, 0, nullptr, L9, 8, 1);
  set(246, "f1bp", "Filter 1: Bypass", 0, D, 0, nullptr, L7, 8, 0);
  set(247, "f1re", "Filter 1: Resonance", 0, C, 11, nullptr, nullptr, 8, 0);
  set(248, "f1cf", "Filter 1: Cutoff Freq", 0, C, 5, nullptr, nullptr, 8, 0);
  set(249, "f1ft", "Filter 1: Filter Type", 5, D, 0, nullptr, L16, 8, 0);
  set(250, "f1dt", "Filter 1: Distortion", 0, D, 0, nullptr, L17, 8, 0);
  set(251, "f1gn", "Filter 1: Gain", 64, C, 12, nullptr, nullptr, 8, 0);
  set(252, "f1ks", "Filter 1: Key Sync", 0, C, 0, nullptr, nullptr, 8, 0);
  set(253, "f1cv", "Filter 1: Frequency Vel Sens", 64, C, 16, nullptr, nullptr, 8, 0);
  set(254, "f1rv", "Filter 1: Resonance Vel Sens", 64, C, 16, nullptr, nullptr, 8, 0);
  set(255, "f1gv", "Filter 1: Gain Vel Sens", 64, C, 16, nullptr, nullptr, 8, 0);
  set(256, "f1cm", "Filter 1: Frequency Mod Src", 0, D, 0, nullptr, L28, 0, 1);
  set(257, "f1rm", "Filter 1: Resonance Mod Src", 0, D, 0, nullptr, L28, 0, 1);
  set(258, "f1gm", "Filter 1: Gain Mod Src", 0, D, 0, nullptr, L28, 0, 1);

  // Osc 2/3 and Filter 2/3 at index + 134 (n - 1).
  for (int n = 2; n <= 3; ++n) {
    // An oscillator has 107 rows (125 to 231) and a filter 27 (232 to 258), together 134. Osc 2
    // therefore starts at 259, Filter 2 at 366, Osc 3 at 393 and Filter 3 at 500, ending at 526,
    // right before Mod 1.
    int off = 134 * (n - 1);
    char oscPrefix[24], filterPrefix[24];
    std::snprintf(oscPrefix, sizeof oscPrefix, "Osc %d: ", n);
    std::snprintf(filterPrefix, sizeof filterPrefix, "Filter %d: ", n);
    // The tab is 4 + n for an oscillator and 7 + n for a filter, so unit 2 lands on tabs 6 and 9.
    // The Connections rows in these ranges are left where they are by copyUnit.
    for (int i = 125; i <= 231; ++i) copyUnit(i, i + off, n, "Osc 1: ", oscPrefix, 4 + n);
    for (int i = 232; i <= 258; ++i) copyUnit(i, i + off, n, "Filter 1: ", filterPrefix, 7 + n);
    // From here on the copies depart from unit 1. Index arithmetic uses the row of the first unit
    // plus off, so each line applies to both unit 2 and unit 3. Bypass 1 starts these oscillators
    // switched off.
    rows[125 + off].defaultStep = 1;                    // Bypass
    // Wave 1 of Osc 1 defaults to item 3, sawtooth; the other two oscillators begin with item 0,
    // sine.
    rows[140 + off].defaultStep = 0;                    // Wave 1: Wave Type
    rows[187 + off].defaultStep = 63;                   // Vol Env: Release Time
    rows[201 + off].defaultStep = 63;                   // Freq Env: Release Time
    rows[243 + off].defaultStep = 64;                   // Envelope: Velocity Sens
    rows[246 + off].defaultStep = 1;                    // Bypass
    // Item 0 is the 6 dB lowpass, where Filter 1 starts with item 5, the 12 dB one.
    rows[249 + off].defaultStep = 0;                    // Filter Type
    // Only the label differs: the copied code, such as "f2cv", still marks the same role as in
    // Filter 1.
    std::snprintf(names[253 + off], kNameSize, "Filter %d: Cutoff Vel Sens", n);
  }
  // With L29 the later oscillators can also take Osc 1 or Filter 1 as a source. The list extends
  // L25 at its end, so the default 0 still means "None".
  rows[181 + 134].valueNames = L29;  // Osc 2: Vol Env: Mod Src
  rows[195 + 134].valueNames = L29;  // Osc 2: Freq Env: Mod Src
  rows[181 + 268].valueNames = L29;  // Osc 3: Vol Env: Mod Src
  // Row 232 + 268. Type 19 shows twice the curve value that type 3 shows for the same step; the
  // stored word is the same in both cases.
  rows[500].displayType = 19;        // Filter 3: Envelope: Amount
  // Row 248 + 134, the cutoff, which is labelled "Cutoff Freq" in the other two filters.
  std::snprintf(names[382], kNameSize, "Filter 2: Cutoff Frequency");

  // Pan of Filter 1..3 (added after the units, at 1019 + 4 (n - 1)).
  for (int n = 1; n <= 3; ++n) {
    // Four rows per filter, 1019 to 1030, ending just before the voice settings at 1031. They lie
    // outside the ranges copied above, so all three filters are written directly with their own
    // digit in the code.
    int b = 1019 + 4 * (n - 1);
    struct { char letter; const char* name; int def; bool d; int type; ValueNameList list; } pan[4] = {
        {'a', "Pan", 64, C, 18, nullptr},
        {'v', "Pan Vel Sens", 64, C, 18, nullptr},
        {'k', "Pan Key Sens", 64, C, 18, nullptr},
        {'m', "Pan Modulation Source", 0, D, 0, L28}};
    for (int j = 0; j < 4; ++j) {
      std::snprintf(code, sizeof code, "f%dp%c", n, pan[j].letter);
      std::snprintf(name, sizeof name, "Filter %d: %s", n, pan[j].name);
      // The modulation source goes to the Connections section 0.1, like the other source rows,
      // while the three pan values go to section 0 of the filter's own tab.
      bool connection = j == 3;
      set(b + j, code, name, pan[j].def, pan[j].d, pan[j].type, nullptr, pan[j].list, connection ? 0 : 7 + n,
          connection ? 1 : 0);
    }
  }

  // Mod 1 (tab 11): general and envelope 527..554, key scaling 555..577, modulation type 1015.
  set(527, "m1wt", "Mod 1: Wave Type", 0, D, 0, nullptr, L30, 11, 0);
  set(528, "m1lm", "Mod 1: Mode", 0, D, 0, nullptr, L31, 11, 0);
  set(529, "m1hn", "Mod 1: Freq Multiplier", 0, D, 0, nullptr, numbers.l32, 11, 0);
  set(530, "m1dc", "Mod 1: DC Offset", 0, C, 3, nullptr, nullptr, 11, 0);
  set(531, "m1dm", "Mod 1: DC Mode", 0, D, 0, nullptr, L33, 11, 0);
  set(532, "m1vl", "Mod 1: Volume", 127, C, 3, nullptr, nullptr, 11, 0);
  set(533, "m1ct", "Mod 1: Coarse Tune", 64, C, 15, "m1lm", nullptr, 11, 0);
  set(534, "m1ft", "Mod 1: Fine Tune", 64, C, 13, nullptr, nullptr, 11, 0);
  set(535, "m1ph", "Mod 1: Phase", 0, C, 7, nullptr, nullptr, 11, 0);
  set(536, "m1fm", "Mod 1: Beat Multiplier ", 0, D, 0, nullptr, L10, 11, 0);
  set(537, "m1f3", "Mod 1: Beat Multiplier2", 0, D, 0, nullptr, L11, 11, 0);
  set(538, "m1fl", "Mod 1: FM Amount", 0, C, 3, nullptr, nullptr, 0, 1);
  set(539, "m1fs", "Mod 1: FM Source", 0, D, 0, nullptr, L34, 0, 1);
  set(540, "m1pm", "Mod 1: Poly Mode", 0, D, 0, nullptr, L3, 11, 0);
  set(541, "m1tn", "Mod 1: Tone", 127, C, 0, nullptr, nullptr, 11, 0);
  set(542, "m1ep", "Mod 1: Vol Env: Bypass", 0, D, 0, nullptr, L7, 11, 2);
  set(543, "m1ez", "Mod 1: Vol Env: Attack Level", 127, C, 3, nullptr, nullptr, 11, 2);
  set(544, "m1ei", "Mod 1: Vol Env: Initial Level", 0, C, 3, nullptr, nullptr, 11, 2);
  set(545, "m1ea", "Mod 1: Vol Env: Attack Time", 0, C, 17, "m1eb", nullptr, 11, 2);
  set(546, "m1eh", "Mod 1: Vol Env: Length Vel Sens", 64, C, 16, nullptr, nullptr, 11, 2);
  set(547, "m1ec", "Mod 1: Vol Env: Decay Time", 0, C, 17, "m1eb", nullptr, 11, 2);
  set(548, "m1es", "Mod 1: Vol Env: Sustain Level", 127, C, 3, nullptr, nullptr, 11, 2);
  set(549, "m1er", "Mod 1: Vol Env: Release Time", 64, C, 17, "m1eb", nullptr, 11, 2);
  set(550, "m1ef", "Mod 1: Vol Env: Final Level", 0, C, 3, nullptr, nullptr, 11, 2);
  set(551, "m1ek", "Mod 1: Vol Env: Key Sens", 0, C, 3, nullptr, nullptr, 11, 2);
  set(552, "m1ev", "Mod 1: Vol Env: Velocity Sens", 64, C, 16, nullptr, nullptr, 11, 2);
  set(553, "m1ey", "Mod 1: Vol Env: Slope", 0, D, 0, nullptr, L26, 11, 2);
  set(554, "m1eb", "Mod 1: Vol Env: Sync to Beat", 0, D, 0, nullptr, L9, 11, 2);
  set(555, "m1bp", "Mod 1: Level Scaling: Bypass", 0, D, 0, nullptr, L7, 11, 1);
  // Bands 0 to 21 take rows 556 to 577 with the codes "m100" to "m121". This range of codes is
  // what forces the microtune notes to change their code pattern from note 100 on.
  for (int b = 0; b <= 21; ++b) {
    std::snprintf(code, sizeof code, "m1%02d", b);
    std::snprintf(name, sizeof name, b < 2 ? "Mod 1: Level Scaling: Band %d " : "Mod 1: Level Scaling: Band %d", b);
    // The two outermost bands default to 0 and get no group; the twenty between them belong to
    // 11.1. copyUnit passes kNoGroup on, so the same holds for Mods 2 to 4.
    bool edge = (b == 0 || b == 21);
    set(556 + b, code, name, edge ? 0 : 64, C, 19, nullptr, nullptr, edge ? kNone : 11, 1);
  }
  set(1015, "m1mt", "Mod 1: Modulation Type", 0, D, 0, nullptr, L27, 11, 0);
  for (int n = 2; n <= 4; ++n) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Mod %d: ", n);
    // Mod 1 has its two blocks side by side, but for the others the general blocks come first
    // (578, 606, 634) and the key scaling blocks after them (662, 685, 708). The last one ends at
    // 730, right before the patterns.
    int general = 578 + 28 * (n - 2), keyScaling = 662 + 23 * (n - 2);
    for (int i = 0; i < 28; ++i) copyUnit(527 + i, general + i, n, "Mod 1: ", prefix, 10 + n);
    for (int i = 0; i < 23; ++i) copyUnit(555 + i, keyScaling + i, n, "Mod 1: ", prefix, 10 + n);
    // The modulation type sits apart from both blocks: row 1015 for Mod 1, then 1016 to 1018 for
    // Mods 2 to 4.
    copyUnit(1015, 1014 + n, n, "Mod 1: ", prefix, 10 + n);
    // Offset 12 is row 539 of Mod 1. Each modulator needs its own list because the choice of
    // sources grows with the unit number.
    rows[general + 12].valueNames = n == 2 ? L35 : (n == 3 ? L36 : L37);  // FM Source
    // Offset 15 is row 542. L1 keeps item 0 as "On" and item 1 as "Off", so the meaning of the
    // value is that of L7 with shorter words.
    if (n == 3) rows[general + 15].valueNames = L1;                        // Vol Env: Bypass
  }

  // Patterns (tab 2).
  for (int p = 1; p <= 2; ++p) {
    // A pattern takes 36 rows, four settings and 32 steps: 731 to 766 for the first and 767 to 802
    // for the second.
    int b = 731 + 36 * (p - 1);
    char pc[8], pn[24], mode[8];
    // Builds the code and the full name from the pattern number, so both patterns go through the
    // same calls. The section within tab 2 is p - 1.
    auto row = [&](int i, const char* suffix, const char* label, int def, bool d, int type, const char* m,
                   ValueNameList list) {
      std::snprintf(pc, sizeof pc, "p%d%s", p, suffix);
      std::snprintf(pn, sizeof pn, "Pattern %d: ", p);
      std::snprintf(name, sizeof name, "%s%s", pn, label);
      set(i, pc, name, def, d, type, m, list, 2, p - 1);
    };
    row(b, "bp", "Bypass", 0, C, 0, nullptr, L7);
    row(b + 1, "ss", "Step Scale", 0, D, 0, nullptr, L38);
    // Loop Start and Loop End are items counted from 0 that read from "1": item 0 is step 1 and
    // item 31 is step 32.
    row(b + 2, "ls", "Loop Start", 0, D, 0, nullptr, numbers.l39);
    row(b + 3, "le", "Loop End", 0, D, 0, nullptr, numbers.l39);
    // The step levels name their own pattern's Step Scale as display mode, so changing that row
    // switches the text of all 32 steps between plain values and dB.
    std::snprintf(mode, sizeof mode, "p%dss", p);
    for (int s = 1; s <= 32; ++s) {
      // Two digits with a leading zero keep the code four characters long: step 7 of pattern 1 is
      // "p107", in row 731 + 3 + 7 = 741.
      const char suffix[3] = {char('0' + s / 10), char('0' + s % 10), 0};
      char label[24];
      std::snprintf(label, sizeof label, "Step %d Level", s);
      row(b + 3 + s, suffix, label, 127, C, 21, mode, nullptr);
    }
  }

  // Microtune (no group).
  for (int k = 0; k < 128; ++k) {
    // Note 100 would otherwise become "m100", which is already the code of Mod 1's key scaling
    // band 0. Notes 100 to 127 therefore use "mt00" to "mt27", so that a code still identifies one
    // parameter.
    if (k < 100) std::snprintf(code, sizeof code, "m%03d", k);
    else std::snprintf(code, sizeof code, "mt%02d", k - 100);
    std::snprintf(name, sizeof name, "Microtune: Note %d", k);
    set(803 + k, code, name, 64, D, 13, nullptr, nullptr, kNone, 0);
  }

  // Arpeggiator (tab 1).
  set(931, "arpb", "Arpeggiator: Bypass", 1, D, 0, nullptr, L7, 1, 0);
  set(932, "arpr", "Arpeggiator: Octaves", 0, D, 0, nullptr, L40, 1, 0);
  set(933, "arpn", "Arpeggiator: Beats", 3, D, 0, nullptr, L41, 1, 0);
  set(934, "arpl", "Arpeggiator: Number Of Steps", 0, D, 0, nullptr, numbers.l32, 1, 0);
  set(935, "arpi", "Arpeggiator: Repeat", 0, D, 0, nullptr, numbers.l42, 1, 0);
  set(936, "arpm", "Arpeggiator: Mode", 0, D, 0, nullptr, L43, 1, 0);
  set(937, "arpd", "Arpeggiator: Duration", 127, C, 3, nullptr, nullptr, 1, 0);
  // Three blocks of sixteen rows: volumes 938 to 953, lengths 954 to 969 and deltas 970 to 985.
  // Codes count the steps from 0 and names from 1, so "av00" is Step 1 Volume.
  for (int k = 1; k <= 16; ++k) {
    std::snprintf(code, sizeof code, "av%02d", k - 1);
    std::snprintf(name, sizeof name, "Arpeggiator: Step %d Volume", k);
    set(937 + k, code, name, 127, C, 0, nullptr, nullptr, 1, 1);
    // The default item 0 reads "1" in l39, the shortest of the 32 lengths.
    std::snprintf(code, sizeof code, "al%02d", k - 1);
    std::snprintf(name, sizeof name, "Arpeggiator: Step %d Length", k);
    set(953 + k, code, name, 0, D, 0, nullptr, numbers.l39, 1, 2);
    // The default item 8 is "+1" in L44; "0", no move, is item 7.
    std::snprintf(code, sizeof code, "ad%02d", k - 1);
    std::snprintf(name, sizeof name, "Arpeggiator: Step %d Delta", k);
    set(969 + k, code, name, 8, D, 0, nullptr, L44, 1, 3);
  }

  // Vocoder (tab 4, group 4.1).
  set(986, "vocb", "Vocoder: Bypass", 1, D, 0, nullptr, L7, 4, 1);
  set(987, "vocm", "Vocoder: Modulator", 0, D, 0, nullptr, L45, 4, 1);
  set(988, "vocc", "Vocoder: Carrier", 1, D, 0, nullptr, L45, 4, 1);
  set(989, "voci", "Vocoder: Initial Frequency", 64, C, 0, nullptr, nullptr, 4, 1);
  set(990, "vocf", "Vocoder: Frequency Spacing", 64, C, 0, nullptr, nullptr, 4, 1);
  set(991, "voca", "Vocoder: Env Attack Time", 32, C, 4, nullptr, nullptr, 4, 1);
  set(992, "vocd", "Vocoder: Env Decay Time", 64, C, 4, nullptr, nullptr, 4, 1);
  // Rows 993 to 1008 with the codes "vo00" to "vo15". Here the names count from 0 as the codes do,
  // unlike the arpeggiator steps.
  for (int b = 0; b < 16; ++b) {
    std::snprintf(code, sizeof code, "vo%02d", b);
    std::snprintf(name, sizeof name, "Vocoder: Band %d", b);
    set(993 + b, code, name, 64, C, 0, nullptr, nullptr, 4, 1);
  }

  // Easy controls and dialog commands.
  for (int e = 1; e <= 8; ++e) {
    // Rows 1034 to 1041. The easy controls and the dialog commands after them use capital letters
    // in their codes and belong to no tab or section.
    std::snprintf(code, sizeof code, "EAS%d", e);
    std::snprintf(name, sizeof name, "Easy %d", e);
    set(1033 + e, code, name, 0, C, 0, nullptr, nullptr, kNone, 0);
  }
  set(1042, "IDLG", "Preset Info", 0, D, 0, nullptr, kInfoDialogList, kNone, 0);
  set(1043, "TDLG", "Tuning", 0, D, 0, nullptr, kTuningDialogList, kNone, 0);
  set(1044, "MDLG", "Midi Links", 0, D, 0, nullptr, kLinksDialogList, kNone, 0);
  set(1045, "EDLG", "Easy Parameters", 0, D, 0, nullptr, kEasyDialogList, kNone, 0);
  set(1046, "SDLG", "About Quillarvent", 0, D, 0, nullptr, kAboutDialogList, kNone, 0);
  set(1047, "KDLG", "About QordaAudio", 0, D, 0, nullptr, kMakerDialogList, kNone, 0);

  // Display-mode codes to indices.
  for (int i = 0; i < kParamListCount; ++i) {
    // A row without a mode keeps displayMode 0, which the formatter takes as "no governing row".
    if (modeCode[i] == 0) continue;
    // The search covers the first kSynthParamCount rows and stops at the first match, so codes
    // have to be unique there. A code that is not found leaves displayMode at 0 and the row is
    // shown in its plain form.
    for (int j = 0; j < kSynthParamCount; ++j) {
      if (rows[j].code == modeCode[i]) {
        // An index is stored so that the formatter can read the governing word directly. Row 0
        // could not serve as a mode, since 0 means none.
        rows[i].displayMode = j;
        break;
      }
    }
  }
}

const Table& GetTable() {
  // Built in place by the first caller, whichever accessor that is. The references and name
  // pointers handed out by the accessors stay valid because this object is neither moved nor
  // changed.
  static const Table table;
  return table;
}

// The position is the global section number, 0 to 53. Entries are ordered by tab and, within a
// tab, by the section number used in the groups, so Osc 2's EQ is 18 + 5 + 2 = 25. The third field
// is the code prefix, with '0' where the characters differ from row to row: moving "o1va" from
// "o1v0" to "f1f0" gives "f1fa", the attack time of the filter envelope.
const SectionInfo kSections[kSectionCount] = {
    {"Master Controls", "Master Controls", "0000", 0},
    {"Connections", "Connections", "0000", 0},
    {"Audio Input", "Audio Input", "0000", 0},
    {"Arpeggiator General", "Arpeggiator General", "0000", 1},
    {"Arpeggiator Step Volumes", "Arpeggiator Step Volumes", "0000", 1},
    {"Arpeggiator Step Lengths", "Arpeggiator Step Lengths", "0000", 1},
    {"Arpeggiator Step Deltas", "Arpeggiator Step Deltas", "0000", 1},
    {"Pattern", "Patterns", "p100", 2},
    {"Pattern", "Patterns", "p200", 2},
    {"Controller LFO", "MIDI LFO", "l100", 3},
    {"Controller LFO", "MIDI LFO", "l200", 3},
    {"Vibrato", "Vibrato", "0000", 4},
    {"Vocoder", "Vocoder", "0000", 4},
    {"Parametric EQ", "Parametric EQ", "0000", 4},
    {"Echo", "Echo", "0000", 4},
    {"Tremolo", "Tremolo", "0000", 4},
    {"Chorus", "Chorus", "0000", 4},
    {"Reverb", "Reverb", "0000", 4},
#define QV_OSC_SECTIONS(n, tab)                                  \
  {"Osc General", "Osc General", "o" #n "00", tab},              \
  {"Osc Waveform", "Osc Waveform", "o" #n "00", tab},            \
  {"Osc EQ", "Osc EQ", "o" #n "00", tab},                        \
  {"Envelope", "Envelopes", "o" #n "v0", tab},                   \
  {"Envelope", "Envelopes", "o" #n "f0", tab}
    QV_OSC_SECTIONS(1, 5), QV_OSC_SECTIONS(2, 6), QV_OSC_SECTIONS(3, 7),
#undef QV_OSC_SECTIONS
#define QV_FILTER_SECTIONS(n, tab)                                   \
  {"Filter General", "Filter General", "f" #n "00", tab},            \
  {"Envelope", "Envelopes", "f" #n "f0", tab},                       \
  {"Modulation Source", "Filter Modulation Sources", "f" #n "m0", tab}
    QV_FILTER_SECTIONS(1, 8), QV_FILTER_SECTIONS(2, 9), QV_FILTER_SECTIONS(3, 10),
#undef QV_FILTER_SECTIONS
#define QV_MOD_SECTIONS(n, tab)                                              \
  {"Modulator General", "Modulator General", "m" #n "00", tab},              \
  {"Modulator Key Scaling", "Modulator Key Scaling", "m" #n "00", tab},      \
  {"Envelope", "Envelopes", "m" #n "e0", tab}
    QV_MOD_SECTIONS(1, 11), QV_MOD_SECTIONS(2, 12), QV_MOD_SECTIONS(3, 13), QV_MOD_SECTIONS(4, 14),
#undef QV_MOD_SECTIONS
};

// Indexed by tab number. Repeated names are intended: a tab copy is accepted by a tab of the same
// name, so the units of one kind must share theirs.
const char* const kTabNames[kTabCount] = {"Common", "Arpeggiator", "Patterns", "Ctrl LFOs", "FX",
                                          "Osc", "Osc", "Osc", "Filter", "Filter", "Filter",
                                          "Mod", "Mod", "Mod", "Mod"};

}  // namespace

const ParameterInfo& GetParameterInfo(int32_t index) {
  const Table& t = GetTable();
  // Callers get a valid reference for a bad index, so the one-line accessors below need no range
  // test of their own; they return 0, an empty name, kNoGroup or null.
  if (index < 0 || index >= kParamListCount) return t.empty;
  return t.rows[index];
}
ParameterCode GetParameterCode(int32_t index) { return GetParameterInfo(index).code; }
const char* GetParameterName(int32_t index) { return GetParameterInfo(index).name; }
int8_t GetParameterDefaultStep(int32_t index) { return GetParameterInfo(index).defaultStep; }
bool IsParameterDiscrete(int32_t index) { return GetParameterInfo(index).discrete != 0; }
int32_t GetParameterDisplayMode(int32_t index) { return GetParameterInfo(index).displayMode; }
uint16_t GetParameterGroup(int32_t index) { return GetParameterInfo(index).group; }
int32_t GetParameterDisplayType(int32_t index) { return GetParameterInfo(index).displayType; }
ValueNameList GetParameterValueNames(int32_t index) { return GetParameterInfo(index).valueNames; }
// Counts the entries again on each call, up to the empty string or a null entry. A list without
// such an end would be read past its last element. Rows without a list give 0, as does an index
// outside the table.
int32_t GetParameterItemCount(int32_t index) {
  ValueNameList list = GetParameterValueNames(index);
  if (!list) return 0;
  int32_t n = 0;
  while (list[n] && list[n][0]) ++n;
  return n;
}

const SectionInfo* GetSectionInfo(int32_t section) {
  // Unlike the parameter accessors this one returns null outside the range, so the result has to
  // be tested before use.
  return (section < 0 || section >= kSectionCount) ? nullptr : &kSections[section];
}
// Gives an empty string outside the range, so the result can be printed or compared without a null
// test.
const char* GetTabName(int32_t tab) { return (tab < 0 || tab >= kTabCount) ? "" : kTabNames[tab]; }

}  // namespace qv
