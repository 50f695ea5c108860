/*
 * Drives the plug-in through a test host and checks its controls: what the host is told about
 * them, how their 32-bit values become parameter words and text, and how one change spreads to
 * others. A test builds an RtasRig, gets a process pointer from SetUp, then acts either as the
 * host, through rig.Set and host.Call, or as the plug-in's own window, through RtasRig::Process.
 * The route matters, because it decides which notifications the host gets. Controls 1 to 1042 are
 * numbered one above their parameter, so rig.Word takes the control number minus one. The dialog
 * tests install fake dialogs through SetRtasDialogs and must remove them again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <stdexcept>
#include <thread>

#include "RtasTestRig.h"
#include "params/ChunkDataParser.h"
#include "params/ContextMenu.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/ProgramBank.h"
#include "params/SectionFiles.h"
#include "rtas/QuillarventControls.h"
#include "rtas/RtasDialogs.h"

using namespace qv;
using qvtest::IndexOfParameter;
using qvtest::RtasRig;

namespace {

// The check inside is not fatal: after a failed call the caller still gets the struct as the call
// left it, zeroed before the call except for its index.
QvControlInfo Info(RtasRig& rig, void* p, int32_t index) {
  QvControlInfo info{};
  info.index = index;
  EXPECT_EQ(rig.host.Call(kQvOpGetControlInfo, p, &info), kQvOk) << index;
  return info;
}

// The size goes to the plug-in as the limit for the text, its end included: a size of 5 leaves
// four characters.
std::string Text(RtasRig& rig, void* p, int32_t index, int32_t value, int32_t size = kQvNameSize) {
  QvControlText a{};
  a.index = index;
  a.value = value;
  a.size = size;
  EXPECT_EQ(rig.host.Call(kQvOpValueToText, p, &a), kQvOk);
  return a.text;
}

// Text longer than the field is cut to fit by snprintf. The size member stays 0 here, as this
// direction passes a terminated string.
int32_t ValueOf(RtasRig& rig, void* p, int32_t index, const char* text) {
  QvControlText a{};
  a.index = index;
  std::snprintf(a.text, sizeof a.text, "%s", text);
  EXPECT_EQ(rig.host.Call(kQvOpTextToValue, p, &a), kQvOk);
  return a.value;
}

using qvtest::Control;

// What the host should be told about one control. The index is the control's number, not the
// parameter's, and the default is on the 32-bit control scale rather than a word.
struct ControlRow {
  int32_t index;
  const char* id;
  const char* name;
  int32_t steps;
  int32_t defaultValue;
  int32_t flag;
};

// Checks picked rows in full, then sweeps the whole parameter range against the parameter table,
// so a shift by one anywhere in the numbering shows up.
TEST(RtasControls, TheControlsInOrder) {
  RtasRig rig;
  void* p = rig.SetUp();
  const ControlRow rows[] = {
      {1, "mbps", "Master Bypass", 2, INT32_MIN, 1},
      {2, "mvlm", "Master Volume", 16384, 2113929216, 1},  // default step 127: word 16256
      {3, "mtun", "Master Tune", 16384, 0, 1},             // step 64: word 8192
      {4, "tntp", "Tune Spread", 16384, INT32_MIN, 1},     // continuous, with value names
      {6, "plmd", "Polyphony", 2, INT32_MIN, 0},
      {7, "vfst", "Voice Filter Structure", 3, INT32_MAX, 0},  // default "Series", the last of 3
      {52, "l1wt", "Ctrl LFO1: Wave Type", 14, INT32_MIN, 0},
      {804, "m000", "Microtune: Note 0", 128, 16909319, 0},  // no value names: 128 steps, default 64
      {1034, "unps", "Pan Spread", 16384, INT32_MIN, 1},
      {1035, "EAS1", "Easy 1", 16384, INT32_MIN, 0},
      {1042, "EAS8", "Easy 8", 16384, INT32_MIN, 0},
      {1043, "PINF", "Preset Info", 2, INT32_MIN, 0},
      {1044, "PTUN", "Tuning", 2, INT32_MIN, 0},
      {1045, "PCTR", "Midi Links", 2, INT32_MIN, 0},
      {1046, "EASY", "Easy Parameters Configuration", 2, INT32_MIN, 0},
  };
  for (const ControlRow& r : rows) {
    const QvControlInfo info = Info(rig, p, r.index);
    EXPECT_EQ(qvhost::CodeText(info.id), r.id) << r.index;
    EXPECT_STREQ(info.name, r.name) << r.index;
    EXPECT_EQ(info.steps, r.steps) << r.index;
    EXPECT_EQ(info.defaultValue, r.defaultValue) << r.index;
    EXPECT_EQ(info.flag, r.flag) << r.index;
    // Holds only on a fresh process, so nothing may set a control before this loop.
    EXPECT_EQ(rig.Get(p, r.index), r.defaultValue) << r.index;  // every control starts at its default
  }
  // Control c stands for parameter c - 1, in the table's order, of the class its kind asks.
  CQuillarventProcess* process = RtasRig::Process(p);
  // Starts at 2 because control 1, the bypass, has a class of its own and is checked after the
  // loop. The ASSERT forms stop at the first mismatch; otherwise one shifted entry would report
  // about a thousand failures.
  for (int32_t c = 2; c <= 1042; ++c) {
    const QvControlInfo info = Info(rig, p, c);
    ASSERT_EQ(info.id, GetParameterCode(c - 1)) << c;
    ASSERT_STREQ(info.name, GetParameterName(c - 1)) << c;
    CPluginControl* control = process->GetControl(c);
    if (IsParameterDiscrete(c - 1)) ASSERT_NE(dynamic_cast<CQuillarventDiscreteControl*>(control), nullptr) << c;
    else ASSERT_NE(dynamic_cast<CQuillarventContinuousControl*>(control), nullptr) << c;
  }
  // The bypass has two steps but must not be an on/off control. The difference shows in its text:
  // it displays "1" where controls 1043 to 1046 display "On".
  EXPECT_EQ(dynamic_cast<CPluginControl_OnOff*>(process->GetControl(1)), nullptr);
  EXPECT_NE(dynamic_cast<CPluginControl_Discrete*>(process->GetControl(1)), nullptr);
  for (int32_t c = 1043; c <= 1046; ++c) EXPECT_NE(dynamic_cast<CPluginControl_OnOff*>(process->GetControl(c)), nullptr);
  QvControlInfo none{};
  // One past the last control; 0 below is one before the first, since control numbers start at 1.
  none.index = 1047;
  EXPECT_EQ(rig.host.Call(kQvOpGetControlInfo, p, &none), kQvErrorUnknownObject);
  none.index = 0;
  EXPECT_EQ(rig.host.Call(kQvOpGetControlInfo, p, &none), kQvErrorUnknownObject);
}

// A 32-bit control value and the engine word it should leave in the parameter.
struct WriteCase {
  int32_t value;
  int16_t word;
};

// The conversion rounds down: -16777217 is one below the value of word 8128, and (-16777217 +
// 2^31) / 262144 is just under 8128, which gives 8127. The last two cases lie above the engine's
// top word and are kept to 16256.
TEST(RtasControls, AContinuousControlWritesItsWord) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq");
  const WriteCase cases[] = {{INT32_MIN, 0}, {-16777216, 8128}, {0, 8192}, {-16777217, 8127},
                             {2113929216, 16256}, {INT32_MAX, 16256}, {2113929216 + 262144, 16256}};
  for (const WriteCase& c : cases) {
    rig.Set(p, cutoff + 1, c.value);
    EXPECT_EQ(rig.Word(p, cutoff), c.word) << c.value;
    // The control keeps the exact value it was given, even where the word was rounded or clamped,
    // so the host reads back what it wrote.
    EXPECT_EQ(rig.Get(p, cutoff + 1), c.value);
  }
}

// The parameter is given by name and the expected result is a control value, not a word.
struct TypedCase {
  const char* parameter;
  const char* text;
  int32_t value;
};

// Text that matches no item of a discrete control gives INT32_MIN, which is also the value of step
// 0, so a miss cannot be told from the first step. In the three-step "Voice Filter Structure",
// "Parallel" is step 1, hence the value 0, and "Series" is step 2, hence INT32_MAX.
TEST(RtasControls, TypedTextGivesTheControlsValue) {
  RtasRig rig;
  void* p = rig.SetUp();
  const TypedCase cases[] = {
      // Continuous: the raw word, kept to 0..16256.
      {"Master Volume", "8128", -16777216},
      {"Master Volume", "0", INT32_MIN},
      {"Master Volume", "16256", 2113929216},
      {"Master Volume", "16383", 2113929216},
      {"Master Volume", "99999999999", 2113929216},
      {"Master Volume", "-5", INT32_MIN},
      {"Master Volume", "+12", INT32_MIN + 12 * 262144},
      {"Master Volume", "abc", INT32_MIN},
      {"Master Volume", "", INT32_MIN},
      // Discrete: the whole item, or the long name it shows.
      {"Voice Filter Structure", "Parallel\nPar", 0},
      {"Voice Filter Structure", "Parallel", 0},
      {"Voice Filter Structure", "Series", INT32_MAX},
      {"Voice Filter Structure", "Par", INT32_MIN},       // the short name is not taken
      {"Voice Filter Structure", "parallel", INT32_MIN},  // nor another case
      {"Voice Filter Structure", "Parallel\nPa", INT32_MIN},
      {"Voice Filter Structure", "", INT32_MIN},
      {"Ctrl LFO1: Wave Type", "Rev Sawtooth", DiscreteValueFromStep(2, 0, 13)},
      {"Ctrl LFO1: Wave Type", "Rev Sawtooth\nRevSaw\nRSaw", DiscreteValueFromStep(2, 0, 13)},
      {"Microtune: Note 0", "5", INT32_MIN},  // no value names: step 0
  };
  for (const TypedCase& c : cases) EXPECT_EQ(ValueOf(rig, p, Control(c.parameter), c.text), c.value) << c.text;
}

TEST(RtasControls, ValueTextsAreTheParametersDisplay) {
  RtasRig rig;
  void* p = rig.SetUp();
  EXPECT_EQ(Text(rig, p, Control("Master Tune"), 0), "0 cents, +440.0 Hz");
  // Word 76 << 7 is 12 steps above the centre, 64 << 7. Each step is one cent here, and 440 *
  // 2^(12/1200) is about 443.1 Hz.
  EXPECT_EQ(Text(rig, p, Control("Master Tune"), ControlValueFromParameterValue(76 << 7)), "12 cents, +443.1 Hz");
  EXPECT_EQ(Text(rig, p, Control("Master Tune"), 0, 5), "0 ce");  // ended at the size
  EXPECT_EQ(Text(rig, p, Control("Polyphony"), INT32_MIN), "Polyphonic");
  EXPECT_EQ(Text(rig, p, Control("Polyphony"), INT32_MAX), "Monophonic");
  // 16909319 is step 64 of 0..127. With no value names the display falls back to the word, 64 << 7
  // = 8192, not the step.
  EXPECT_EQ(Text(rig, p, Control("Microtune: Note 0"), 16909319), "8192");
  EXPECT_EQ(Text(rig, p, 1, INT32_MAX), "1");
  EXPECT_EQ(Text(rig, p, 1043, INT32_MAX), "On");
  EXPECT_EQ(Text(rig, p, 1043, INT32_MIN), "Off");
  QvControlText shortName{};
  shortName.index = 1;
  // Here the size counts characters alone: 6 gives all six letters of "Master", while the value
  // text above loses one place to the terminator.
  shortName.size = 6;
  ASSERT_EQ(rig.host.Call(kQvOpShortName, p, &shortName), kQvOk);
  EXPECT_STREQ(shortName.text, "Master");
}

// The refused characters include the direct neighbours of accepted ones: '/' and ':' on either
// side of the digits, 7 below 8, 27 and 30 around 28 and 29. A widened range would therefore fail.
TEST(RtasControls, TypedCharactersTheControlsAccept) {
  RtasRig rig;
  void* p = rig.SetUp();
  const struct {
    char c;
    int32_t accepted;
  } cases[] = {{'0', 1}, {'9', 1}, {'+', 1}, {'-', 1}, {'.', 1}, {8, 1}, {28, 1}, {29, 1},
               {'a', 0}, {' ', 0}, {'/', 0}, {':', 0}, {27, 0}, {30, 0}, {7, 0}, {',', 0}};
  // One continuous control and one discrete control, as both kinds must answer alike.
  for (int32_t control : {2, 7}) {
    for (const auto& c : cases) {
      // The result starts at -1, so a call that returns kQvOk without writing an answer fails for
      // accepted and refused characters alike.
      QvControlValue a{control, c.c, -1};
      ASSERT_EQ(rig.host.Call(kQvOpIsNumericKey, p, &a), kQvOk);
      EXPECT_EQ(a.result, c.accepted) << int(c.c) << " on " << control;
    }
  }
}

// ---- dependent parameters ----

struct RuleCase {
  // Both parameters are given by name and all three numbers are steps; a step's word is the step
  // shifted left by 7.
  const char* changed;
  int32_t step;
  const char* target;
  int32_t before;  // the target's step before the change
  int32_t after;
};

// The cases sit on the edges of the rules: LFO wave types 4 and 7 switch the sync on while 3 and 8
// leave it off, and modulator wave type 6 forces mode 2 while 5 does not. Others name a different
// LFO, oscillator or modulator, to show that a rule stays within its own unit.
TEST(RtasControls, DiscreteChangesMoveTheirDependentParameters) {
  const RuleCase cases[] = {
      {"Ctrl LFO1: Wave Type", 3, "Ctrl LFO1: Sync to Beat", 0, 0},
      {"Ctrl LFO1: Wave Type", 4, "Ctrl LFO1: Sync to Beat", 0, 1},
      {"Ctrl LFO1: Wave Type", 7, "Ctrl LFO1: Sync to Beat", 0, 1},
      {"Ctrl LFO1: Wave Type", 8, "Ctrl LFO1: Sync to Beat", 0, 0},
      {"Ctrl LFO2: Wave Type", 5, "Ctrl LFO2: Sync to Beat", 0, 1},
      {"Ctrl LFO2: Wave Type", 5, "Ctrl LFO1: Sync to Beat", 0, 0},
      {"Osc 2: Sync Mode", 1, "Osc 2: Freq Env: Mod Type", 0, 1},
      {"Osc 2: Sync Mode", 2, "Osc 2: Freq Env: Mod Type", 0, 0},
      {"Osc 3: Sync Mode", 1, "Osc 3: Freq Env: Mod Type", 0, 1},
      {"Osc 1: Sync Mode", 1, "Osc 1: Freq Env: Mod Type", 0, 0},
      {"Mod 1: Wave Type", 5, "Mod 1: Mode", 0, 0},
      {"Mod 1: Wave Type", 6, "Mod 1: Mode", 0, 2},
      {"Mod 3: Wave Type", 14, "Mod 3: Mode", 1, 2},
      {"Mod 4: Wave Type", 9, "Mod 3: Mode", 0, 0},
      {"Mod 2: Poly Mode", 1, "Mod 2: Mode", 0, 2},
      {"Mod 2: Poly Mode", 1, "Mod 2: Mode", 1, 1},  // only from "Sync to Note"
      {"Mod 2: Poly Mode", 1, "Mod 2: Vol Env: Bypass", 0, 1},
      {"Mod 2: Poly Mode", 1, "Mod 2: FM Source", 3, 0},
      {"Mod 2: Poly Mode", 0, "Mod 2: FM Source", 3, 3},
      {"Mod 4: Poly Mode", 1, "Mod 4: FM Source", 5, 0},
      {"Mod 1: Poly Mode", 1, "Mod 1: Vol Env: Bypass", 0, 1},
      {"Mod 3: Poly Mode", 1, "Mod 3: Mode", 0, 2},
  };
  RtasRig rig;
  void* p = rig.SetUp();
  CQuillarventProcess* process = RtasRig::Process(p);
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(c.changed) + " := " + std::to_string(c.step) + " -> " + c.target);
    const int32_t changed = Control(c.changed), target = Control(c.target);
    const int32_t changedSteps = Info(rig, p, changed).steps, targetSteps = Info(rig, p, target).steps;
    // One rig serves all cases, so both parameters are put back first. The target must be set
    // second: setting the changed parameter may itself move the target. The ASSERT below confirms
    // the starting point.
    rig.Set(p, changed, DiscreteValueFromStep(0, 0, changedSteps - 1));
    rig.Set(p, target, DiscreteValueFromStep(c.before, 0, targetSteps - 1));
    ASSERT_EQ(rig.Word(p, target - 1), c.before << 7);
    // Throws away whatever the preparation caused, so that the count further down covers the one
    // change under test.
    rig.host.TakeNotifications();
    // As a view of the window sets it: the host hears of this control only.
    process->SetControlValue(changed, DiscreteValueFromStep(c.step, 0, changedSteps - 1));
    EXPECT_EQ(rig.Word(p, changed - 1), c.step << 7);
    EXPECT_EQ(rig.Word(p, target - 1), c.after << 7);
    // The dependent control has to move together with its word, or the window would show the old
    // setting.
    EXPECT_EQ(rig.Get(p, target), DiscreteValueFromStep(c.after, 0, targetSteps - 1));
    const auto notes = rig.host.TakeNotifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].control, changed);
  }
}

// ---- Easy macro controls ----

const char kEasySettings[] =
    "Easy 1=Sweep,f2cf,f3cf,f1re\nEasy 2=Two\nEasy 3=Three\nEasy 4=Four\nEasy 5=Five\nEasy 6=Six\n"
    "Easy 7=Seven\nEasy 8=Eight\n";

TEST(RtasControls, AnEasyControlMovesItsSlotAndItsFirstParameterMovesIt) {
  // In the settings text the first entry after '=' is the slot's name and the rest are parameter
  // codes. Slot 1 holds f2cf, f3cf and f1re in that order, and the order counts: f2cf, being
  // first, is the one that moves the Easy control back.
  RtasRig rig(1, 0, 44100.0, kEasySettings);
  void* p = rig.SetUp();
  CQuillarventProcess* process = RtasRig::Process(p);
  const int32_t f2 = Control("Filter 2: Cutoff Frequency"), f3 = Control("Filter 3: Cutoff Freq"),
                res = Control("Filter 1: Resonance"), f1 = Control("Filter 1: Cutoff Freq");
  // The control values are 3000 * 262144 - 2^31 = -1361051648 and 9000 * 262144 - 2^31 =
  // 211812352. Both are exact multiples, so they read back as the same words.
  const int32_t v = ControlValueFromParameterValue(3000), w = ControlValueFromParameterValue(9000);
  const int32_t f1Before = rig.Get(p, f1);

  process->SetControlValue(1035, v);
  for (int32_t c : {f2, f3, res}) {
    EXPECT_EQ(rig.Get(p, c), v) << c;
    EXPECT_EQ(rig.Word(p, c - 1), 3000) << c;
  }
  EXPECT_EQ(rig.Word(p, 1034), 3000);  // "Easy 1" itself
  EXPECT_EQ(rig.Get(p, f1), f1Before);  // not in the slot

  // The slot's first parameter moves the Easy control, which then moves no other parameter.
  process->SetControlValue(f2, w);
  EXPECT_EQ(rig.Get(p, 1035), w);
  EXPECT_EQ(rig.Word(p, 1034), 9000);
  // If the mirrored Easy control passed its new value on to its slot, these two would now hold w.
  EXPECT_EQ(rig.Get(p, f3), v);
  EXPECT_EQ(rig.Get(p, res), v);
  // A parameter later in the slot moves nothing else.
  process->SetControlValue(f3, w);
  EXPECT_EQ(rig.Get(p, res), v);

  // The host's own set of the first parameter mirrors too; the host hears only of the Easy control.
  rig.host.TakeNotifications();
  // The Easy control still holds w from the mirroring above, so going back to v is a real change.
  rig.Set(p, f2, v);
  EXPECT_EQ(rig.Get(p, 1035), v);
  EXPECT_EQ(rig.Get(p, res), v);
  const auto notes = rig.host.TakeNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].control, 1035);
  EXPECT_EQ(notes[0].value, v);
}

// ---- the host's bypass ----

TEST(RtasControls, MasterBypassDropsNewNotesButLetsHeldOnesEnd) {
  RtasRig rig;
  void* p = rig.SetUp();
  CSynthEngine* engine = RtasRig::Engine(p);
  // Event times count samples from the start of the first render, not of the current block: 512
  // below opens the second block and 600 falls 88 samples into it.
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  ASSERT_EQ(engine->GetActiveNodeCount(), 1);
  rig.Set(p, 1, INT32_MAX);
  EXPECT_TRUE(engine->GetHostBypass());
  rig.host.QueueMidi(p, 0, 512, 0x90, 64, 100);
  rig.host.QueueMidi(p, 0, 600, 0x80, 60, 0);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  // The note-off must still get through under bypass, or note 60 would stay active.
  EXPECT_EQ(engine->GetActiveNodeCount(), 0);  // 64 never started; 60 was let go
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), -1);
  rig.Set(p, 1, INT32_MIN);
  EXPECT_FALSE(engine->GetHostBypass());
  // Three blocks of 512 have been rendered, so this is 10 samples into the fourth. The sound is
  // nevertheless expected from that block's first sample.
  rig.host.QueueMidi(p, 0, 1536 + 10, 0x90, 64, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), 0);
}

// A section file that sets "Master Bypass" sets the library's bypass control to the file's step
// (word 128 is on, 0 off), as a host change of that control would; the other controls follow
// their words.
TEST(RtasControls, ASectionFilesMasterBypassSetsTheBypassControlsStep) {
  RtasRig rig;
  void* p = rig.SetUp();
  CSynthEngine* engine = RtasRig::Engine(p);
  // The section that holds "Master Bypass" (parameter 0), and a continuous parameter beside it.
  int32_t tab = -1, section = -1, volume = -1;
  // Finds the section by its contents rather than by fixed numbers, so the test survives a change
  // in the grouping. Both loops stop once tab is set, and a tab and section pair without a list is
  // skipped by the null check.
  for (int32_t t = 0; t < kTabCount && tab < 0; ++t)
    for (int32_t s = 0; s < kSectionsPerTab && tab < 0; ++s) {
      const ParameterGroupList* list = GetParameterGroupList(MakeGroup(t, s));
      bool hasBypass = false;
      for (int32_t m = 0; list && m < list->count; ++m) hasBypass = hasBypass || list->members[m] == 0;
      if (!hasBypass) continue;
      tab = t, section = s;
      // Takes the first continuous parameter beside the bypass. If the section has none, volume
      // stays -1 and the ASSERT below stops the test.
      for (int32_t m = 0; m < list->count && volume < 0; ++m)
        if (list->members[m] != 0 && !IsParameterDiscrete(list->members[m])) volume = list->members[m];
    }
  ASSERT_GE(tab, 0);
  ASSERT_GT(volume, 0);
  char folder[260];
  ASSERT_TRUE(GetSectionFilesFolder(tab, section, folder, sizeof folder - 1));
  qvtest::MakeFolders(folder);
  struct Case {
    int16_t bypassWord, volumeWord;
    int32_t control;  // of "Master Bypass"
    // On, off, then on again, so that each load has to change the bypass and the volume left by
    // the one before.
    bool bypass;
  } cases[] = {{128, 1234, INT32_MAX, true}, {0, 4321, INT32_MIN, false}, {128, 16256, INT32_MAX, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bypassWord);
    ChunkDataParser file;
    file.SetKind(kChunkKindPartial, 1);
    char name[8];
    MakeParameterEntryName(GetParameterCode(0), name);
    file.SetInt16(name, c.bypassWord);
    MakeParameterEntryName(GetParameterCode(volume), name);
    file.SetInt16(name, c.volumeWord);
    const std::string path = qvtest::Join(folder, "master.tfx");
    ASSERT_EQ(file.SaveToFile(path.c_str()), kChunkOk);
    RtasRig::Process(p)->RunContextCommand(kMenuSectionFileFirst, tab, section, "master.tfx");
    // The bypass word has to go through the step mapping: 128 is step 1 of 0..1, hence INT32_MAX.
    // The continuous mapping would give 128 * 262144 - 2^31 = -2113929216, close to the bottom of
    // the range.
    EXPECT_EQ(rig.Get(p, kMasterBypassControl), c.control);
    EXPECT_EQ(engine->GetHostBypass(), c.bypass);
    EXPECT_EQ(rig.Word(p, volume), c.volumeWord);
  }
}

// ---- dialogs and keys ----

class CallRecordingDialogs : public CRtasDialogs {
 public:
  // One letter per dialog, so that a sequence of calls can be compared as a string. A null parser
  // is recorded as kind 0.
  struct Call {
    char kind;
    CSynthEngine* engine;
    uint32_t parserKind;
    int32_t control;
  };
  void PresetInfo(CSynthEngine* e) override { calls.push_back({'i', e, 0, 0}); }
  void Tuning(CSynthEngine* e, ChunkDataParser* t) override { calls.push_back({'t', e, t ? t->GetKind() : 0, 0}); }
  void EasyParameters(CSynthEngine* e) override { calls.push_back({'e', e, 0, 0}); }
  void MidiLinks(CSynthEngine* e, ChunkDataParser* l, int32_t c) override {
    calls.push_back({'l', e, l ? l->GetKind() : 0, c});
  }
  std::string Kinds() const {
    std::string s;
    for (const Call& c : calls) s += c.kind;
    return s;
  }
  std::vector<Call> calls;
};

// Installs the dialogs for one scope. Declare it after the dialogs object: locals are destroyed in
// reverse order, so the pointer is cleared before the object it refers to is gone.
struct InstalledDialogs {
  explicit InstalledDialogs(CRtasDialogs* d) { SetRtasDialogs(d); }
  ~InstalledDialogs() { SetRtasDialogs(nullptr); }
};

TEST(RtasControls, DialogControlsOpenTheirDialogEitherWayOnlyWithAWindow) {
  RtasRig rig;
  CallRecordingDialogs dialogs;
  InstalledDialogs scoped(&dialogs);
  void* p = rig.SetUp();
  // Leaves the four controls at INT32_MAX. The first set in the next loop therefore repeats the
  // value already held, and must open the dialog all the same.
  for (int32_t c = 1043; c <= 1046; ++c) rig.Set(p, c, INT32_MAX);
  EXPECT_EQ(dialogs.Kinds(), "");
  rig.OpenWindow(p);
  for (int32_t c = 1043; c <= 1046; ++c) {
    rig.Set(p, c, INT32_MAX);
    rig.Set(p, c, INT32_MIN);
  }
  // Four controls with two sets each make eight calls, so calls[2] is the first tuning call and
  // calls[4] the first MIDI links call.
  EXPECT_EQ(dialogs.Kinds(), "iittllee");
  for (const auto& call : dialogs.calls) EXPECT_EQ(call.engine, RtasRig::Engine(p));
  EXPECT_EQ(qvhost::CodeText(dialogs.calls[2].parserKind), "qvtu");
  EXPECT_EQ(qvhost::CodeText(dialogs.calls[4].parserKind), "qvml");
  EXPECT_EQ(dialogs.calls[4].control, 0);  // no control hovered
  ASSERT_EQ(rig.host.Call(kQvOpCloseWindow, p, nullptr), kQvOk);
  rig.Set(p, 1043, INT32_MAX);
  EXPECT_EQ(dialogs.calls.size(), 8u);
}

// The handled and dialog members describe the result with the window open; without it the test
// expects 0 and no dialog for each case.
struct KeyCase {
  int16_t what;
  uint16_t modifiers;
  char key;
  int32_t handled;
  const char* dialog;
};

TEST(RtasControls, KeyCommandsOpenDialogsWithExactlyTheCommandModifier) {
  const KeyCase cases[] = {
      {3, 0x0800, 'e', 1, "e"}, {3, 0x0800, 'i', 1, "i"}, {3, 0x0800, 'l', 1, "l"}, {3, 0x0800, 't', 1, "t"},
      {3, 0x0800, 'E', 0, ""},  {3, 0x0800, 'x', 0, ""},  {3, 0x0000, 'e', 0, ""},  {3, 0x0900, 'e', 0, ""},
      {3, 0x1800, 'i', 0, ""},  {3, 0x0801, 't', 0, ""},  {1, 0x0800, 'e', 0, ""},  {2, 0x0800, 'l', 0, ""},
  };
  RtasRig rig;
  CallRecordingDialogs dialogs;
  InstalledDialogs scoped(&dialogs);
  void* p = rig.SetUp();
  // The closed state has to come first, since the window stays open once opened.
  for (bool window : {false, true}) {
    if (window) rig.OpenWindow(p);
    for (const KeyCase& c : cases) {
      dialogs.calls.clear();
      QvEventArgs a{};
      a.event.what = c.what;
      // The cast to uint8_t keeps a negative char from spreading its sign over the key code bits.
      a.event.message = int32_t(0x2E00) | uint8_t(c.key);  // the key code above the character
      a.event.modifiers = c.modifiers;
      ASSERT_EQ(rig.host.Call(kQvOpKeyEvent, p, &a), kQvOk);
      EXPECT_EQ(a.handled, window ? c.handled : 0) << c.key << " " << c.modifiers << " " << window;
      EXPECT_EQ(dialogs.Kinds(), window ? c.dialog : "") << c.key << " " << c.modifiers;
    }
  }
}

class ThrowingDialogs : public CRtasDialogs {
 public:
  void PresetInfo(CSynthEngine*) override { throw std::runtime_error("dialog"); }
};

// The exception must not leave the plug-in as an exception: on both routes, control change and
// key, the host gets an error code. The log line is counted before the key event, so it belongs to
// the control change alone.
TEST(RtasControls, AFailureInAControlChangeIsLoggedAndReachesTheHostAsAnError) {
  RtasRig rig;
  ThrowingDialogs dialogs;
  InstalledDialogs scoped(&dialogs);
  void* p = rig.SetUp();
  rig.OpenWindow(p);
  QvControlValue a{1043, INT32_MAX, 0};
  EXPECT_EQ(rig.host.Call(kQvOpSetControlValue, p, &a), kQvErrorException);
  EXPECT_EQ(rig.CountLogLines("ERROR: UpdateControlValueInAlgorithm failed!"), 1);
  QvEventArgs key{};
  key.event.what = 3;
  key.event.message = 'i';
  key.event.modifiers = 0x0800;
  EXPECT_EQ(rig.host.Call(kQvOpKeyEvent, p, &key), kQvErrorException);
  // The process goes on.
  EXPECT_EQ(rig.Render(p, 512), kQvOk);
}

// A voice that holds the render until the test lets it go.
class BlockingVoiceFactory : public qvtest::TestVoiceFactory {
 public:
  // Idle voices pass straight through; the wait applies to a sounding one. The entered flag is
  // raised before waiting, so the test knows the render is truly in progress. Both flags are
  // atomic because the render and the test run on different threads.
  void RenderVoice(CMIDISynth* v) override {
    if (v->GetState() != kModuleIdle) {
      entered = true;
      while (!release) std::this_thread::yield();
    }
    TestVoiceFactory::RenderVoice(v);
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
};

TEST(RtasControls, NoDialogOpensWhileARenderIsUnderWay) {
  RtasRig rig;
  BlockingVoiceFactory blocking;
  // Set before SetUp, so that the process is created with the blocking voices.
  CQuillarventProcessType::SetVoiceFactory(&blocking);
  CallRecordingDialogs dialogs;
  InstalledDialogs scoped(&dialogs);
  void* p = rig.SetUp();
  rig.OpenWindow(p);
  // Without a sounding note no voice would block, and the wait for the entered flag below would
  // never end.
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  std::vector<float> l(512), r(512);
  // Returns while the render is still running, so both buffers must stay alive until Wait.
  rig.host.StartRenderVariable(p, 512, l.data(), r.data());
  while (!blocking.entered) std::this_thread::yield();
  EXPECT_TRUE(RtasRig::Process(p)->IsRendering());
  // Goes to the process directly, as the window would, while the host's own call is still in the
  // render.
  RtasRig::Process(p)->SetControlValue(1043, INT32_MAX);
  QvEventArgs key{};
  key.event.what = 3;
  key.event.message = 'e';
  key.event.modifiers = 0x0800;
  RtasRig::Process(p)->ShowMidiLinksDialog(7);
  const bool handled = RtasRig::Process(p)->HandleKeyCommand(
      EventRecord{key.event.what, key.event.message, 0, Point16{0, 0}, key.event.modifiers});
  // Must come before Wait, which would otherwise wait for a render that cannot finish.
  blocking.release = true;
  EXPECT_EQ(rig.host.Wait(), kQvOk);
  EXPECT_TRUE(handled);  // the key is the plug-in's even when its dialog cannot open
  EXPECT_EQ(dialogs.Kinds(), "");
  EXPECT_FALSE(RtasRig::Process(p)->IsRendering());
  // The same request as during the render now opens its dialog. The earlier one was dropped, not
  // kept for later, as the empty list above shows.
  RtasRig::Process(p)->ShowMidiLinksDialog(7);
  EXPECT_EQ(dialogs.Kinds(), "l");
  EXPECT_EQ(dialogs.calls[0].control, 7);
  // The blocking factory is destroyed before the rig, so the process has to go first, while its
  // voice factory still exists. The rig's own factory is then put back in place of the pointer to
  // a local.
  rig.host.DestroyProcess(p);
  CQuillarventProcessType::SetVoiceFactory(&rig.factory);
}

// ---- engine -> controls ----

TEST(RtasControls, LinkMovesReachTheControlsAtTheNextIdleAsTheyStand) {
  RtasRig rig(1, 0, 44100.0, kEasySettings);
  void* p = rig.SetUp();
  CSynthEngine* engine = RtasRig::Engine(p);
  // A parameter index, unlike f3 below, which is a control number; hence f2 + 1 wherever the
  // control is meant.
  const int32_t f2 = IndexOfParameter("Filter 2: Cutoff Frequency");
  // Full controller travel gives 127 * 64 / 127 + 10 = step 74, so the word is 74 << 7 = 9472 and
  // the control value 335544320.
  MidiLinkData data{64.0f / 127.0f, 10.0f};  // 10..74 over the controller's range
  ASSERT_TRUE(engine->GetPreset()->AddMidiLink(102, f2, 0, &data));  // a controller without default links
  const int32_t f3 = Control("Filter 3: Cutoff Freq");
  const int32_t easyBefore = rig.Get(p, 1035), f2Before = rig.Get(p, f2 + 1), f3Before = rig.Get(p, f3);
  rig.host.QueueMidi(p, 0, 0, 0xB0, 102, 127);
  // 8 * 512 = 4096 samples, about 93 ms at 44100 Hz.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(rig.Render(p, 512), kQvOk);  // past the 50 ms glide
  const ParameterValue word = rig.Word(p, f2);
  ASSERT_EQ(word, 74 << 7);
  // Rendering moves the engine's word alone; the control still shows its old value until the idle
  // call.
  EXPECT_EQ(rig.Get(p, f2 + 1), f2Before);
  rig.host.TakeNotifications();
  rig.Idle(p);  // no window: the controls follow all the same
  EXPECT_EQ(rig.Get(p, f2 + 1), ControlValueFromParameterValue(word));
  const auto notes = rig.host.TakeNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].control, f2 + 1);
  EXPECT_EQ(notes[0].value, ControlValueFromParameterValue(word));
  // Pushed as it stands: the Easy control whose first parameter moved, and the slot, stay.
  EXPECT_EQ(rig.Get(p, 1035), easyBefore);
  EXPECT_EQ(rig.Get(p, f3), f3Before);
  // With the window open the idle brings the Easy control in step, moving nothing else.
  rig.OpenWindow(p);
  // The link's move was already reported by the first idle, so this one has just the Easy control
  // to catch up.
  rig.Idle(p);
  EXPECT_EQ(rig.Get(p, 1035), ControlValueFromParameterValue(word));
  EXPECT_EQ(rig.Word(p, 1034), word);
  EXPECT_EQ(rig.Get(p, f3), f3Before);
  // Nothing new: nothing more to tell the host.
  rig.host.TakeNotifications();
  rig.Idle(p);
  EXPECT_TRUE(rig.host.TakeNotifications().empty());
}

}  // namespace
