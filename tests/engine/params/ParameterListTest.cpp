// The 1048 rows of the parameter list: invariants over the whole table, and sampled rows of every
// unit checked against values typed from the list as written (not from the generator).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "params/ParameterTable.h"

namespace qv {
namespace {

// Counts by adding up comparisons, each worth 0 or 1. The section table is one flat run with a tab
// number in each entry, so the size of a tab has to be counted. EveryRowIsWellFormed uses the
// result as the upper limit for a group's section number.
int SectionsOfTab(int tab) {
  int n = 0;
  for (int s = 0; s < kSectionCount; ++s) n += GetSectionInfo(s)->tab == tab;
  return n;
}

// Unpacks the four characters of a code, highest byte first, so the text reads in the order the
// tests write it, such as "mbps". An index outside the list has code 0 and would give four zero
// bytes, not an empty string.
std::string Code(int index) {
  ParameterCode c = GetParameterCode(index);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((c >> shift) & 0xFF);
  return s;
}

std::string Item(int index, int item) {
  ValueNameList list = GetParameterValueNames(index);
  return list ? std::string(list[item]) : std::string("<none>");
}

// Checks rules that hold across the whole table, whatever the single values are. It catches slips
// that the sampled rows further down could miss, such as a repeated code or a group that points at
// a section its tab doesn't have.
TEST(ParameterList, EveryRowIsWellFormed) {
  std::set<ParameterCode> codes;
  for (int i = 0; i < kParamListCount; ++i) {
    SCOPED_TRACE(i);
    const ParameterInfo& r = GetParameterInfo(i);
    std::string code = Code(i);
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char ch : code) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << code;
    // insert reports false in `second` if the code is already in the set, so the duplicate is
    // reported at the later of the two rows.
    EXPECT_TRUE(codes.insert(r.code).second) << "duplicate code " << code;
    // This has to be an ASSERT, since strlen on the next line would read through a null name.
    ASSERT_NE(r.name, nullptr);
    EXPECT_GT(std::strlen(r.name), 0u);
    EXPECT_GE(r.defaultStep, 0);
    EXPECT_GE(r.displayType, 0);
    EXPECT_LE(r.displayType, 25);
    // A group packs two numbers as tab * kSectionsPerTab + section, so division and remainder take
    // it apart again. With 16 sections per tab, 69 is tab 4, section 5. Rows marked kNoGroup, such
    // as the Microtune notes, have nothing to unpack.
    if (r.group != kNoGroup) {
      int tab = r.group / kSectionsPerTab, section = r.group % kSectionsPerTab;
      ASSERT_LT(tab, kTabCount);
      // The remainder is always below kSectionsPerTab, but a tab can have fewer sections than
      // that, so the limit is the tab's own count.
      EXPECT_LT(section, SectionsOfTab(tab)) << "group " << tab << "." << section;
      EXPECT_LT(i, kSynthParamCount) << "only synthesis parameters belong to sections";
    }
    int items = GetParameterItemCount(i);
    // For a discrete row the default step is an item number and must lie inside the list.
    // Continuous rows are left out even if they have a list, as row 59 does with its 128 numbers.
    if (r.discrete && r.valueNames) {
      EXPECT_LT(r.defaultStep, items) << "default outside its list";
    }
    // Discrete rows without a list are exactly the Microtune notes.
    EXPECT_EQ(r.discrete && !r.valueNames, i >= 803 && i <= 930);
    // displayMode is the index of another row, with 0 meaning none. Row 0 can therefore never
    // serve as a display mode.
    if (r.displayMode != 0) {
      // Display modes name a stepped switch of the same unit.
      EXPECT_TRUE(IsParameterDiscrete(r.displayMode));
      // The second character of a code carries the unit's number: "o1va" and its switch "o1vb"
      // both have 1 there. A row of oscillator 2 that named a switch of oscillator 1 would fail
      // here.
      EXPECT_EQ(Code(r.displayMode)[1], code[1]);
    }
  }
  // The set drops repeats, so its size equals the row count only if no code occurs twice.
  EXPECT_EQ(codes.size(), size_t(kParamListCount));
}

// Samples one row for each list named in the comments and checks the count, both ends and the
// closing entry. An item can hold several spellings of one name, parted by line feeds and getting
// shorter, such as "Split" and "Spl". The whole string is compared, so the short forms are checked
// too.
TEST(ParameterList, ListLengthsAsWritten) {
  struct { int index; int items; const char* first; const char* last; } cases[] = {
      {0, 2, "On\n1", "Off\n0"},                                     // L1
      {3, 11, "None", "10 cents"},                                   // L2
      {6, 3, "Split\nSpl", "Series\nSer"},                           // L4
      {19, 4, "Sine\nSin", "Sawtooth\nSqr"},                         // L8, misspelt short name kept
      {51, 14, "Triangle\nTrn", "Audio Input Env\nSC Env"},           // L13
      {59, 128, "0", "127"},                                         // L14
      {74, 23, "Lowpass (6dB/Oct)\nLP6", "Analog Highpass (24dB/Oct)\nHP24"},  // L16
      {75, 19, "No Distortion", "ATan Soft Clipper"},                // L17
      {119, 5, "Parallel\nPar", "1 + 8 Series"},                     // L18
      {121, 18, "1/1", "1/32 triplet"},                              // L19
      {132, 33, "0", "32"},                                          // L21
      {140, 5, "Sine\nSin", "White Noise\nNoise"},                   // L22
      {141, 4, "Sine\nSin", "Sawtooth\nSaw"},                        // L23
      {181, 11, "None\n--", "Modulator 3 * Modulator 4\nMod3*Mod4\nM3*M4\x03*4"},  // L25
      {234, 10, "None\n--", "Modulator 3 * Modulator 4\nMod3*Mod4\nM3*M4\x03*4"},  // L28
      {315, 13, "None\n--", "Filter 1\nFlt1"},                       // L29 (Osc 2: Vol Env: Mod Src)
      {527, 15, "Sine\nSin", "Pattern 2 Glide\nP2 Gld"},             // L30
      {529, 16, "1", "16"},                                          // L32
      {733, 32, "1", "32"},                                          // L39
      {935, 8, "1", "8"},                                            // L42
      {976, 10, "First\nF", "+2"},                                   // L44
      {1031, 8, " 8 Voices", "64 Voices"},                           // L46
      {1032, 7, "2 Voices", "8 Voices"},                             // L47
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // The count has to be right before the checks below go on, because they use it as an index and
    // Item doesn't check its range.
    ASSERT_EQ(GetParameterItemCount(c.index), c.items);
    EXPECT_EQ(Item(c.index, 0), c.first);
    EXPECT_EQ(Item(c.index, c.items - 1), c.last);
    // The entry after the last item is an empty string. With 2 items, items 0 and 1 are names and
    // entry 2 is the end mark.
    EXPECT_EQ(Item(c.index, c.items), "");
  }
  // The byte 1 in "M1+M2\1+2".
  EXPECT_EQ(Item(181, 5), std::string("Modulator 1 + Modulator 2\nMod1+Mod2\nM1+M2\x01+2"));
}

// One expected row, in a form that is easy to type and compare. The display mode is given by its
// code instead of its index, so an entry says which switch it means. A group of -1 stands for
// kNoGroup.
struct Row {
  int index;
  const char* code;
  const char* name;
  int def;
  bool discrete;
  int type;
  const char* mode;  // code, or null
  int items;         // 0 = no list
  int group;         // tab * 16 + section, -1 none
};

// Builds the packed group number for a tab and a section within it: G(4, 5) is 4 * 16 + 5 = 69.
// The 16 is written out here, so the test also fails if the table's packing changes.
constexpr int G(int tab, int section) { return tab * 16 + section; }

// Rows of every unit, typed from the list and the units' rules.
const Row kRows[] = {
    {0, "mbps", "Master Bypass", 0, true, 0, nullptr, 2, G(0, 0)},
    {6, "vfst", "Voice Filter Structure", 2, true, 0, nullptr, 3, G(0, 1)},
    {15, "sceh", "Audio Input: Env High Cut Freq", 127, false, 5, nullptr, 0, G(0, 2)},
    {22, "trb3", "Tremolo: LFO Beat Multiplier2", 0, true, 0, nullptr, 3, G(4, 4)},
    {30, "vbb3", "Vibrato: LFO Beat Multiplier2", 0, true, 0, nullptr, 3, G(4, 0)},
    {42, "chph", "Chorus: L-R Phase Diff", 32, false, 7, nullptr, 0, G(4, 5)},
    {46, "l1rt", "Ctrl LFO1: Rate", 64, false, 25, "l1md", 0, G(3, 0)},
    {50, "l1cn", "Ctrl LFO1: Ctrl Nbr", 0, false, 0, nullptr, 0, G(3, 0)},
    {52, "l2bp", "Ctrl LFO2: Bypass", 1, true, 0, nullptr, 2, G(3, 1)},
    {55, "l2rt", "Ctrl LFO2: Rate", 64, false, 25, "l2md", 0, G(3, 1)},
    {59, "l2cn", "Ctrl LFO2: Ctrl Nbr", 0, false, 0, nullptr, 128, G(3, 1)},
    {60, "l2wt", "Ctrl LFO2: Wave Type", 0, true, 0, nullptr, 14, G(3, 1)},
    {64, "rvwd", "Reverb:  L-R Width", 32, false, 0, nullptr, 0, G(4, 6)},
    {65, "rvam", "Reverb : Wet Amount", 0, false, 3, nullptr, 0, G(4, 6)},
    {68, "rvlp", "Reverb : High Cut Frequency", 120, false, 22, nullptr, 0, G(4, 6)},
    {71, "eq1b", "EQ: Band 1: Bypass", 0, true, 0, nullptr, 2, G(4, 2)},
    {74, "eq1t", "EQ: Band 1: Type", 5, true, 0, nullptr, 23, G(4, 2)},
    {86, "eq3t", "EQ: Band 3: Type", 2, true, 0, nullptr, 23, G(4, 2)},
    {89, "eq4b", "EQ: Band 4: Bypass", 1, true, 0, nullptr, 2, G(4, 2)},
    {113, "eq8b", "EQ: Band 8: Bypass", 1, true, 0, nullptr, 2, G(4, 2)},
    {116, "eq8t", "EQ: Band 8: Type", 1, true, 0, nullptr, 23, G(4, 2)},
    {118, "eq8g", "EQ: Band 8: Gain", 64, false, 12, nullptr, 0, G(4, 2)},
    {121, "ecdl", "Echo: Delay", 9, true, 0, nullptr, 18, G(4, 3)},
    {129, "o1ct", "Osc 1: Coarse Tune", 64, false, 14, "o1sn", 0, G(5, 0)},
    {132, "o1h1", "Osc 1: Wave 1: Harmonic Number", 1, true, 0, nullptr, 33, G(5, 1)},
    {139, "o1h8", "Osc 1: Wave 8: Harmonic Number", 8, true, 0, nullptr, 33, G(5, 1)},
    {140, "o1t1", "Osc 1: Wave 1: Wave Type", 3, true, 0, nullptr, 5, G(5, 1)},
    {148, "o1v1", "Osc 1: Wave 1: Volume", 127, false, 3, nullptr, 0, G(5, 1)},
    {149, "o1v2", "Osc 1: Wave 2: Volume", 0, false, 3, nullptr, 0, G(5, 1)},
    {163, "o1p8", "Osc 1: Wave 8: Phase", 0, false, 7, nullptr, 0, G(5, 1)},
    {171, "o1o8", "Osc 1: Wave 8: Operator", 0, true, 0, nullptr, 3, G(5, 1)},
    {179, "o1n8", "Osc 1: Wave 8: Tone", 127, false, 0, nullptr, 0, G(5, 1)},
    {181, "o1vm", "Osc 1: Vol Env: Mod Src", 0, true, 0, nullptr, 11, G(0, 1)},
    {196, "o1fi", "Osc 1: Freq Env: Initial Level", 127, false, 0, nullptr, 0, G(5, 4)},
    {201, "o1fr", "Osc 1: Freq Env: Release Time", 64, false, 17, "o1fb", 0, G(5, 4)},
    {210, "o100", "Osc 1: EQ: Band 0 Gain", 0, false, 19, nullptr, 0, G(5, 2)},
    {211, "o101", "Osc 1: EQ: Band 1 Gain", 64, false, 19, nullptr, 0, G(5, 2)},
    {231, "o121", "Osc 1: EQ: Band 21 Gain", 0, false, 19, nullptr, 0, G(5, 2)},
    {243, "f1fv", "Filter 1: Envelope: Velocity Sens", 96, false, 16, nullptr, 0, G(8, 1)},
    {248, "f1cf", "Filter 1: Cutoff Freq", 0, false, 5, nullptr, 0, G(8, 0)},
    {253, "f1cv", "Filter 1: Frequency Vel Sens", 64, false, 16, nullptr, 0, G(8, 0)},
    {259, "o2bp", "Osc 2: Bypass", 1, true, 0, nullptr, 2, G(6, 0)},
    {263, "o2ct", "Osc 2: Coarse Tune", 64, false, 14, "o2sn", 0, G(6, 0)},
    {274, "o2t1", "Osc 2: Wave 1: Wave Type", 0, true, 0, nullptr, 5, G(6, 1)},
    {315, "o2vm", "Osc 2: Vol Env: Mod Src", 0, true, 0, nullptr, 13, G(0, 1)},
    {321, "o2vr", "Osc 2: Vol Env: Release Time", 63, false, 17, "o2vb", 0, G(6, 3)},
    {329, "o2fm", "Osc 2: Freq Env: Mod Src", 0, true, 0, nullptr, 13, G(0, 1)},
    {335, "o2fr", "Osc 2: Freq Env: Release Time", 63, false, 17, "o2fb", 0, G(6, 4)},
    {365, "o221", "Osc 2: EQ: Band 21 Gain", 0, false, 19, nullptr, 0, G(6, 2)},
    {366, "f2mn", "Filter 2: Envelope: Amount", 127, false, 3, nullptr, 0, G(9, 0)},
    {377, "f2fv", "Filter 2: Envelope: Velocity Sens", 64, false, 16, nullptr, 0, G(9, 1)},
    {380, "f2bp", "Filter 2: Bypass", 1, true, 0, nullptr, 2, G(9, 0)},
    {382, "f2cf", "Filter 2: Cutoff Frequency", 0, false, 5, nullptr, 0, G(9, 0)},
    {383, "f2ft", "Filter 2: Filter Type", 0, true, 0, nullptr, 23, G(9, 0)},
    {387, "f2cv", "Filter 2: Cutoff Vel Sens", 64, false, 16, nullptr, 0, G(9, 0)},
    {392, "f2gm", "Filter 2: Gain Mod Src", 0, true, 0, nullptr, 10, G(0, 1)},
    {393, "o3bp", "Osc 3: Bypass", 1, true, 0, nullptr, 2, G(7, 0)},
    {408, "o3t1", "Osc 3: Wave 1: Wave Type", 0, true, 0, nullptr, 5, G(7, 1)},
    {449, "o3vm", "Osc 3: Vol Env: Mod Src", 0, true, 0, nullptr, 13, G(0, 1)},
    {455, "o3vr", "Osc 3: Vol Env: Release Time", 63, false, 17, "o3vb", 0, G(7, 3)},
    {463, "o3fm", "Osc 3: Freq Env: Mod Src", 0, true, 0, nullptr, 11, G(0, 1)},
    {500, "f3mn", "Filter 3: Envelope: Amount", 127, false, 19, nullptr, 0, G(10, 0)},
    {511, "f3fv", "Filter 3: Envelope: Velocity Sens", 64, false, 16, nullptr, 0, G(10, 1)},
    {516, "f3cf", "Filter 3: Cutoff Freq", 0, false, 5, nullptr, 0, G(10, 0)},
    {521, "f3cv", "Filter 3: Cutoff Vel Sens", 64, false, 16, nullptr, 0, G(10, 0)},
    {533, "m1ct", "Mod 1: Coarse Tune", 64, false, 15, "m1lm", 0, G(11, 0)},
    {536, "m1fm", "Mod 1: Beat Multiplier ", 0, true, 0, nullptr, 8, G(11, 0)},
    {539, "m1fs", "Mod 1: FM Source", 0, true, 0, nullptr, 4, G(0, 1)},
    {556, "m100", "Mod 1: Level Scaling: Band 0 ", 0, false, 19, nullptr, 0, -1},
    {557, "m101", "Mod 1: Level Scaling: Band 1 ", 64, false, 19, nullptr, 0, G(11, 1)},
    {558, "m102", "Mod 1: Level Scaling: Band 2", 64, false, 19, nullptr, 0, G(11, 1)},
    {577, "m121", "Mod 1: Level Scaling: Band 21", 0, false, 19, nullptr, 0, -1},
    {578, "m2wt", "Mod 2: Wave Type", 0, true, 0, nullptr, 15, G(12, 0)},
    {590, "m2fs", "Mod 2: FM Source", 0, true, 0, nullptr, 5, G(0, 1)},
    {600, "m2er", "Mod 2: Vol Env: Release Time", 64, false, 17, "m2eb", 0, G(12, 2)},
    {618, "m3fs", "Mod 3: FM Source", 0, true, 0, nullptr, 8, G(0, 1)},
    {621, "m3ep", "Mod 3: Vol Env: Bypass", 0, true, 0, nullptr, 2, G(13, 2)},
    {640, "m4ct", "Mod 4: Coarse Tune", 64, false, 15, "m4lm", 0, G(14, 0)},
    {646, "m4fs", "Mod 4: FM Source", 0, true, 0, nullptr, 9, G(0, 1)},
    {662, "m2bp", "Mod 2: Level Scaling: Bypass", 0, true, 0, nullptr, 2, G(12, 1)},
    {663, "m200", "Mod 2: Level Scaling: Band 0 ", 0, false, 19, nullptr, 0, -1},
    {684, "m221", "Mod 2: Level Scaling: Band 21", 0, false, 19, nullptr, 0, -1},
    {730, "m421", "Mod 4: Level Scaling: Band 21", 0, false, 19, nullptr, 0, -1},
    {731, "p1bp", "Pattern 1: Bypass", 0, false, 0, nullptr, 2, G(2, 0)},
    {735, "p101", "Pattern 1: Step 1 Level", 127, false, 21, "p1ss", 0, G(2, 0)},
    {767, "p2bp", "Pattern 2: Bypass", 0, false, 0, nullptr, 2, G(2, 1)},
    {770, "p2le", "Pattern 2: Loop End", 0, true, 0, nullptr, 32, G(2, 1)},
    {802, "p232", "Pattern 2: Step 32 Level", 127, false, 21, "p2ss", 0, G(2, 1)},
    {803, "m000", "Microtune: Note 0", 64, true, 13, nullptr, 0, -1},
    {902, "m099", "Microtune: Note 99", 64, true, 13, nullptr, 0, -1},
    {903, "mt00", "Microtune: Note 100", 64, true, 13, nullptr, 0, -1},
    {930, "mt27", "Microtune: Note 127", 64, true, 13, nullptr, 0, -1},
    {933, "arpn", "Arpeggiator: Beats", 3, true, 0, nullptr, 7, G(1, 0)},
    {938, "av00", "Arpeggiator: Step 1 Volume", 127, false, 0, nullptr, 0, G(1, 1)},
    {969, "al15", "Arpeggiator: Step 16 Length", 0, true, 0, nullptr, 32, G(1, 2)},
    {970, "ad00", "Arpeggiator: Step 1 Delta", 8, true, 0, nullptr, 10, G(1, 3)},
    {985, "ad15", "Arpeggiator: Step 16 Delta", 8, true, 0, nullptr, 10, G(1, 3)},
    {988, "vocc", "Vocoder: Carrier", 1, true, 0, nullptr, 2, G(4, 1)},
    {993, "vo00", "Vocoder: Band 0", 64, false, 0, nullptr, 0, G(4, 1)},
    {1008, "vo15", "Vocoder: Band 15", 64, false, 0, nullptr, 0, G(4, 1)},
    {1009, "trtd", "Tremolo: L-R Freq Ratio", 64, false, 24, nullptr, 0, G(4, 5)},
    {1012, "rvl2", "Reverb : High Cut Frequency 2", 120, false, 22, nullptr, 0, G(4, 6)},
    {1016, "m2mt", "Mod 2: Modulation Type", 0, true, 0, nullptr, 2, G(12, 0)},
    {1018, "m4mt", "Mod 4: Modulation Type", 0, true, 0, nullptr, 2, G(14, 0)},
    {1019, "f1pa", "Filter 1: Pan", 64, false, 18, nullptr, 0, G(8, 0)},
    {1023, "f2pa", "Filter 2: Pan", 64, false, 18, nullptr, 0, G(9, 0)},
    {1030, "f3pm", "Filter 3: Pan Modulation Source", 0, true, 0, nullptr, 10, G(0, 1)},
    {1031, "vcpl", "Number of Voices", 7, true, 0, nullptr, 8, G(0, 0)},
    {1033, "unps", "Pan Spread", 0, false, 0, nullptr, 0, G(0, 0)},
    {1034, "EAS1", "Easy 1", 0, false, 0, nullptr, 0, -1},
    {1041, "EAS8", "Easy 8", 0, false, 0, nullptr, 0, -1},
    {1042, "IDLG", "Preset Info", 0, true, 0, nullptr, 1, -1},
    {1046, "SDLG", "About Quillarvent", 0, true, 0, nullptr, 1, -1},
    {1047, "KDLG", "About QordaAudio", 0, true, 0, nullptr, 1, -1},
};

// Compares each field of the sampled rows with kRows. The checks are EXPECTs, so one wrong field
// doesn't hide others in the same row, and the trace adds the row's index to each failure.
TEST(ParameterList, SampledRowsOfEveryUnit) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.index);
    const ParameterInfo& r = GetParameterInfo(row.index);
    EXPECT_EQ(Code(row.index), row.code);
    // Names are compared character by character, including odd spacing: "Mod 1: Level Scaling:
    // Band 1 " ends in a space, while Band 2 has none.
    EXPECT_STREQ(r.name, row.name);
    EXPECT_EQ(r.defaultStep, row.def);
    EXPECT_EQ(r.discrete != 0, row.discrete);
    EXPECT_EQ(r.displayType, row.type);
    // A displayMode of 0 has to become an empty string before Code is called. Code(0) would return
    // "mbps", the code of row 0, and rows without a mode would fail. The index 0 and the null in
    // kRows thus meet as equal empty strings.
    EXPECT_EQ(r.displayMode == 0 ? std::string() : Code(r.displayMode), row.mode ? row.mode : "");
    EXPECT_EQ(GetParameterItemCount(row.index), row.items);
    // kNoGroup is turned into the -1 used by kRows; other groups are compared as the packed number
    // that G builds.
    EXPECT_EQ(r.group == kNoGroup ? -1 : int(r.group), row.group);
  }
}

// These rows stand for commands, not values, and their list holds a single item: the text shown in
// place of a value. The display tests expect the same texts for 1042 and 1046 from
// GetParameterDisplay.
TEST(ParameterList, DialogCommandTexts) {
  EXPECT_EQ(Item(1042, 0), "Click here to edit preset information");
  EXPECT_EQ(Item(1043, 0), "Click here to edit tuning for the preset");
  EXPECT_EQ(Item(1044, 0), "Click here to edit midi links");
  EXPECT_EQ(Item(1045, 0), "Click here to edit easy parameters");
  EXPECT_EQ(Item(1046, 0), "Click here to see the \"About Quillarvent\" dialog");
}

// Tries the index just below the list, the first one past its 1048 rows, and one far outside. The
// lookups must give harmless results: code 0, an empty name rather than null, no value list, and
// kNoGroup. Callers can therefore print a name without a null check, but must test a value list
// before using it.
TEST(ParameterList, OutOfRangeRowsAreEmpty) {
  for (int index : {-1, 1048, 30000}) {
    EXPECT_EQ(GetParameterCode(index), 0u);
    EXPECT_STREQ(GetParameterName(index), "");
    EXPECT_EQ(GetParameterValueNames(index), nullptr);
    EXPECT_EQ(GetParameterGroup(index), kNoGroup);
  }
}

// Sections are numbered in one run across the tabs, unlike the section number inside a group,
// which starts again at 0 in each tab. Section 10, for example, has prefix "l200" and tab 3, and
// the Ctrl LFO2 rows in kRows name the same place as G(3, 1).
TEST(ParameterList, Sections) {
  struct { int section; const char* name; const char* folder; const char* prefix; int tab; } cases[] = {
      {0, "Master Controls", "Master Controls", "0000", 0},
      {7, "Pattern", "Patterns", "p100", 2},
      {10, "Controller LFO", "MIDI LFO", "l200", 3},
      {17, "Reverb", "Reverb", "0000", 4},
      {21, "Envelope", "Envelopes", "o1v0", 5},
      {32, "Envelope", "Envelopes", "o3f0", 7},
      {41, "Modulation Source", "Filter Modulation Sources", "f3m0", 10},
      {46, "Modulator Key Scaling", "Modulator Key Scaling", "m200", 12},
      {53, "Envelope", "Envelopes", "m4e0", 14},
  };
  for (const auto& c : cases) {
    const SectionInfo* s = GetSectionInfo(c.section);
    // Stops the test on a missing section, since the lines below read through the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->displayName, c.name);
    EXPECT_STREQ(s->folderName, c.folder);
    EXPECT_STREQ(s->codePrefix, c.prefix);
    EXPECT_EQ(s->tab, c.tab);
  }
  // The two lookups report a bad index differently: section 54, one past the last, gives a null
  // pointer, while tab 15 gives an empty string.
  EXPECT_EQ(GetSectionInfo(54), nullptr);
  EXPECT_STREQ(GetTabName(3), "Ctrl LFOs");
  EXPECT_STREQ(GetTabName(10), "Filter");
  EXPECT_STREQ(GetTabName(15), "");
}

}  // namespace
}  // namespace qv
