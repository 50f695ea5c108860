/*
 * Drives the Easy Parameters dialog through its window controls and checks where each edit ends
 * up: the slot table, the link table, the general settings or a preset file. Labels reach the slot
 * table as they are typed, while list choices stay in the lists until another slot is selected, a
 * preset is saved or OK is clicked. Links and settings change on OK only. Cancel closes the window
 * but leaves the slot table as it is. The tables are shared by the whole process, so the fixture
 * rebuilds them from the default settings before each test.
 */
#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestFixture.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/EasyParametersDlg.h"

using namespace qv;
using namespace qvtest;

namespace {

// The number of lists on the dialog, and so the most parameters it can show for one slot. The slot
// table itself can hold more.
constexpr int kLists = 12;

// The controls of each group have consecutive ids. Indices here count from 0, while the settings
// keys count from 1, so Slot(4) goes with "Easy 5".
int List(int i) { return IDC_EASY_PARAM_FIRST + i; }
int Slot(int s) { return IDC_EASY_SLOT_FIRST + s; }
int Label(int s) { return IDC_EASY_LABEL_FIRST + s; }

// The row of a parameter in the lists: the empty row, then the parameters that are not stepped.
int RowOf(int parameter) {
  // Starts at 1 because row 0 is the empty row. If two of the parameters 0 to 4 are stepped,
  // parameter 5 is in row 1 + 3 = 4. Pass only parameters that are not stepped: a stepped one has
  // no row and would get the row of the next one listed.
  int row = 1;
  for (int i = 0; i < parameter; ++i)
    if (!IsParameterDiscrete(i)) ++row;
  return row;
}

std::vector<int32_t> SlotParameters(int s) {
  // The result is a copy, so a list taken before the dialog runs still holds the old parameters
  // after the slot is rebuilt.
  const EasySlot& slot = GetEasySlots()[s];
  return std::vector<int32_t>(slot.parameter, slot.parameter + slot.count);
}

std::vector<int32_t> Codes(std::initializer_list<const char*> codes) {
  std::vector<int32_t> out;
  for (const char* c : codes) out.push_back(Index(c));
  return out;
}

// The preset file of the default slots, slot 1 holding `easy1` (in text mode lines end in CR LF).
std::string DefaultFile(const char* easy1 = nullptr) {
  std::string text = "Type=Easy Parameter Settings\r\nVersion=1.0\r\n";
  for (int n = 0; n < 8; ++n) {
    const auto& d = kDefaultEasySettings[n];
    // `easy1` replaces the whole value, label included, as in "Frequency,f1cf,f2cf". The other
    // slots keep their default text.
    text += std::string(d[0]) + "=" + (easy1 && n == 0 ? easy1 : d[1]) + "\r\n";
  }
  return text;
}

}  // namespace

class EasyParametersDialog : public DialogTest {
 protected:
  // The script works on the open dialog and has to close it, so each one here ends with OK or
  // Cancel. The value returned is the launcher's own result.
  INT_PTR Run(DialogDriver::Script script) {
    return driver_.RunLauncher([this] { return RunEasyParametersDialog(&engine_); }, std::move(script));
  }
};

TEST_F(EasyParametersDialog, OpensOnTheFirstSlot) {
  INT_PTR result = Run([&](HWND dialog) {
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Text(dialog, Label(s)), GetEasySlots()[s].label) << s;
    EXPECT_TRUE(IsChecked(dialog, Slot(0)));
    EXPECT_EQ(Text(dialog, IDC_EASY_GROUP), "Frequency Linked Parameters");
    // The default slot 1 holds one parameter. The remaining lists have no selection at all (-1),
    // which is not the same as having the empty row 0 selected.
    EXPECT_EQ(ComboSelection(dialog, List(0)), RowOf(Index("f1cf")));
    for (int i = 1; i < kLists; ++i) EXPECT_EQ(ComboSelection(dialog, List(i)), -1) << i;
    // Every list: the empty row (data -1), then each parameter that is not stepped, by name.
    int rows = 1;
    for (int p = 0; p < kSynthParamCount; ++p) rows += IsParameterDiscrete(p) ? 0 : 1;
    for (int i = 0; i < kLists; ++i) ASSERT_EQ(ComboCount(dialog, List(i)), rows) << i;
    EXPECT_EQ(ComboRowText(dialog, List(7), 0), "");
    EXPECT_EQ(ComboRowData(dialog, List(7), 0), -1);
    const int f1cf = Index("f1cf");
    EXPECT_EQ(ComboRowText(dialog, List(7), RowOf(f1cf)), GetParameterName(f1cf));
    EXPECT_EQ(ComboRowData(dialog, List(7), RowOf(f1cf)), f1cf);
    // The last parameters may be stepped and so have no row; stepping back finds the one that must
    // fill the final row.
    int last = kSynthParamCount - 1;
    while (IsParameterDiscrete(last)) --last;
    EXPECT_EQ(ComboRowData(dialog, List(7), rows - 1), last);
    EXPECT_NE(SendDlgItemMessageA(dialog, IDC_SAVE_PRESET, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(EasyParametersDialog, SlotsShowTheirParameters) {
  Run([&](HWND dialog) {
    Click(dialog, Slot(4));
    EXPECT_TRUE(IsChecked(dialog, Slot(4)));
    EXPECT_FALSE(IsChecked(dialog, Slot(0)));
    EXPECT_EQ(Text(dialog, IDC_EASY_GROUP), "Envelope Attack Linked Parameters");
    // Nine parameters fill lists 0 to 8, and the last three lists must lose any selection.
    std::vector<int32_t> attack = Codes({"o1va", "o2va", "o3va", "o1fa", "o2fa", "o3fa", "f1fa", "f2fa", "f3fa"});
    for (int i = 0; i < kLists; ++i)
      EXPECT_EQ(ComboSelection(dialog, List(i)), i < 9 ? RowOf(attack[size_t(i)]) : -1) << i;
    Click(dialog, IDOK);
  });
}

TEST_F(EasyParametersDialog, ListChoicesReachTheSlotWhenAnotherIsSelected) {
  // Taken before the dialog opens, because the slot itself is changed by the script.
  const std::vector<int32_t> attack = SlotParameters(4);
  Run([&](HWND dialog) {
    Click(dialog, Slot(4));
    PickComboRow(dialog, List(0), 0);                      // the empty row removes "o1va"
    PickComboRow(dialog, List(9), RowOf(Index("mvlm")));  // and a tenth parameter joins
    EXPECT_EQ(SlotParameters(4), attack) << "stored only when another slot is selected";
    Click(dialog, Slot(1));
    // Nine parameters less the first, plus one from the tenth list, make nine again with no gap
    // where "o1va" was.
    std::vector<int32_t> want(attack.begin() + 1, attack.end());
    want.push_back(Index("mvlm"));
    EXPECT_EQ(SlotParameters(4), want) << "the rest close up in list order";
    Click(dialog, IDCANCEL);
  });
}

TEST_F(EasyParametersDialog, OkWritesTheSettingsAndTheLinks) {
  // The link table has one entry per parameter: the index of the slot it is linked to, or -1. The
  // pointer is kept, so the checks after the dialog read the updated entries.
  const int32_t* links = GetEasyLinks();
  ASSERT_EQ(links[Index("f1re")], 1) << "the first parameter of slot 2, from the settings";
  // Cleared first, so that a true value at the end can only come from this run of the dialog.
  EasyLabelsChanged = false;
  INT_PTR result = Run([&](HWND dialog) {
    // Slot 2: its first list emptied, its second list given "f2re".
    Click(dialog, Slot(1));
    PickComboRow(dialog, List(0), 0);
    PickComboRow(dialog, List(1), RowOf(Index("f2re")));
    Type(dialog, Label(1), "Res 2");
    Click(dialog, IDOK);
  });
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(GetEasySlots()[1].label, "Res 2");
  EXPECT_EQ(SlotParameters(1), Codes({"f2re"}));
  // A settings value is the label followed by the parameter codes, ended by a null pointer. That
  // puts the ninth code of "Easy 5" at index 9.
  const char* const* values = settings_.GetValues("Easy 2");
  ASSERT_NE(values, nullptr);
  EXPECT_STREQ(values[0], "Res 2");
  EXPECT_STREQ(values[1], "f2re");
  EXPECT_EQ(values[2], nullptr);
  EXPECT_STREQ(settings_.GetValues("Easy 5")[9], "f3fa");
  // Only the first parameter of a slot carries its link: "o1va" points to slot index 4, while
  // "o2va", second in the same slot, stays at -1. The parameter that was removed must lose its old
  // link.
  EXPECT_EQ(links[Index("f2re")], 1);
  EXPECT_EQ(links[Index("f1re")], -1);
  EXPECT_EQ(links[Index("f1cf")], 0);
  EXPECT_EQ(links[Index("o1va")], 4);
  EXPECT_EQ(links[Index("o2va")], -1);
  EXPECT_TRUE(EasyLabelsChanged.load());
}

TEST_F(EasyParametersDialog, LabelsChangeAsTheyAreTyped) {
  Run([&](HWND dialog) {
    // The label is cut to its first 30 characters, which end inside the last word.
    Type(dialog, Label(2), "A label of more than thirty characters");
    EXPECT_EQ(std::string(GetEasySlots()[2].label), "A label of more than thirty ch");
    EXPECT_EQ(Text(dialog, IDC_EASY_GROUP), "Frequency Linked Parameters") << "slot 3 is not shown";
    Type(dialog, Label(0), "Cutoff");
    EXPECT_EQ(Text(dialog, IDC_EASY_GROUP), "Cutoff Linked Parameters");
    Click(dialog, IDCANCEL);
  });
  EXPECT_STREQ(GetEasySlots()[0].label, "Cutoff") << "Cancel does not undo the table";
  EXPECT_STREQ(settings_.GetString("Easy 1"), "Frequency") << "the settings wait for OK";
}

TEST_F(EasyParametersDialog, AMoreThanTwelveParameterSlotShowsTwelveAndKeepsTwelve) {
  std::vector<int32_t> many;
  // Collects fifteen parameters that are not stepped, three more than there are lists.
  for (int p = 300; many.size() < 15; ++p)
    if (!IsParameterDiscrete(p)) many.push_back(p);
  PublishEasySlot(6, "Many", many.data(), int32_t(many.size()));
  Run([&](HWND dialog) {
    Click(dialog, Slot(6));
    for (int i = 0; i < kLists; ++i) EXPECT_EQ(ComboSelection(dialog, List(i)), RowOf(many[size_t(i)])) << i;
    // Leaving the slot stores the twelve lists back into it, and this is where the last three
    // parameters are lost.
    Click(dialog, Slot(0));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(SlotParameters(6), std::vector<int32_t>(many.begin(), many.begin() + 12));
}

TEST_F(EasyParametersDialog, SaveWritesThePresetAndListsItByExactName) {
  std::string folder = Folder("Easy Parameter Presets");
  for (const char* name : {"Bass Heavy.qve", "Keys.qve", "Notes.txt"}) ASSERT_TRUE(WriteFileBytes(folder + "\\" + name, "Type=x\n"));
  Run([&](HWND dialog) {
    std::vector<std::string> rows = ComboRows(dialog, IDC_EASY_PRESET);
    // Compared as multisets because the order of the rows is not fixed. "Notes.txt" must be
    // missing, since its extension is not that of a preset.
    EXPECT_EQ(std::multiset<std::string>(rows.begin(), rows.end()), (std::multiset<std::string>{"Bass Heavy", "Keys"}));
    PickComboRow(dialog, List(1), RowOf(Index("f2cf")));
    // "Bass" begins "Bass Heavy" but is another name: appended.
    driver_.nextFilePath = folder + "\\Bass.qve";
    // The driver answers the save dialog with `nextFilePath`, so the path has to be set before
    // each click.
    Click(dialog, IDC_SAVE_PRESET);
    rows = ComboRows(dialog, IDC_EASY_PRESET);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "Bass");
    EXPECT_EQ(ComboSelection(dialog, IDC_EASY_PRESET), 2);
    // The same name in other letters is the same file: its row is replaced in place.
    int keys = rows[0] == "Keys" ? 0 : 1;
    driver_.nextFilePath = folder + "\\KEYS.qve";
    Click(dialog, IDC_SAVE_PRESET);
    rows = ComboRows(dialog, IDC_EASY_PRESET);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[size_t(keys)], "KEYS");
    EXPECT_EQ(ComboSelection(dialog, IDC_EASY_PRESET), keys);
    // A file saved elsewhere, or with another extension, would not load from this list.
    std::string elsewhere = MakeTempDir("elsewhere");
    driver_.nextFilePath = elsewhere + "\\Away.qve";
    Click(dialog, IDC_SAVE_PRESET);
    driver_.nextFilePath = folder + "\\Other.txt";
    Click(dialog, IDC_SAVE_PRESET);
    // Neither of the last two saves adds a row, though the file in the other folder is still
    // written.
    EXPECT_EQ(ComboCount(dialog, IDC_EASY_PRESET), 3);
    EXPECT_TRUE(FileExists((elsewhere + "\\Away.qve").c_str()));
    Click(dialog, IDCANCEL);
  });
  ASSERT_GE(driver_.fileDialogs.size(), 1u);
  EXPECT_EQ(driver_.fileDialogs[0].extension, "qve");
  EXPECT_EQ(driver_.fileDialogs[0].title, "Quillarvent Easy Parameter Settings");
  EXPECT_EQ(driver_.fileDialogs[0].folder, folder);
  // The list choice of the shown slot was stored before saving.
  EXPECT_EQ(ReadFileBytes(folder + "\\Bass.qve"), DefaultFile("Frequency,f1cf,f2cf"));
}

// Saving without any edit must give the default slots back byte for byte, so a change in key
// order, header or line ends shows up here.
TEST_F(EasyParametersDialog, DefaultPresetFileBytes) {
  std::string folder = Folder("Easy Parameter Presets");
  driver_.nextFilePath = folder + "\\Default.qve";
  Run([&](HWND dialog) {
    Click(dialog, IDC_SAVE_PRESET);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(ReadFileBytes(folder + "\\Default.qve"), DefaultFile());
}

TEST_F(EasyParametersDialog, ChoosingAPresetLoadsItAndCancelKeepsItInTheTableOnly) {
  std::string folder = Folder("Easy Parameter Presets");
  // The lines end in a bare LF, unlike the CR LF the dialog writes, and must load all the same.
  // Only two of the eight keys are present, and one code names no parameter.
  ASSERT_TRUE(WriteFileBytes(folder + "\\Pads.qve",
                             "Type=Easy Parameter Settings\nVersion=1.0\nEasy 1=Sweep,f2cf,f3cf\nEasy 2=Wide,zzzz,cham\n"));
  const int32_t* links = GetEasyLinks();
  Run([&](HWND dialog) {
    Click(dialog, Slot(3));
    PickComboRow(dialog, List(0), RowOf(Index("mvlm")));  // a pending choice the load must not store
    // This list has no empty row, so row 0 is the only preset. Choosing it loads the file and
    // returns the dialog to slot 1.
    PickComboRow(dialog, IDC_EASY_PRESET, 0);
    EXPECT_TRUE(IsChecked(dialog, Slot(0)));
    EXPECT_EQ(Text(dialog, Label(0)), "Sweep");
    EXPECT_EQ(Text(dialog, Label(1)), "Wide");
    EXPECT_EQ(Text(dialog, IDC_EASY_GROUP), "Sweep Linked Parameters");
    EXPECT_EQ(ComboSelection(dialog, List(1)), RowOf(Index("f3cf")));
    Click(dialog, IDCANCEL);
  });
  // What was loaded stays in the slot table after Cancel. Slot 4 still has its default parameter,
  // so the pending choice was dropped and not stored during the load.
  EXPECT_EQ(SlotParameters(0), Codes({"f2cf", "f3cf"}));
  EXPECT_EQ(SlotParameters(1), Codes({"cham"})) << "a code of no parameter is skipped";
  EXPECT_EQ(SlotParameters(3), Codes({"f1fv"}));
  EXPECT_STREQ(GetEasySlots()[2].label, "Filter Env Amt") << "a key the file lacks keeps its slot";
  EXPECT_EQ(links[Index("f2cf")], -1) << "links wait for OK";
  EXPECT_STREQ(settings_.GetString("Easy 1"), "Frequency");
}

TEST_F(EasyParametersDialog, LongFileNamesAreLeftOutOfTheList) {
  std::string folder = Folder("Easy Parameter Presets");
  // The limit applies to the name without its extension: 127 characters are listed, 128 are not.
  const std::string fits(127, 'f'), longer(128, 'g');
  ASSERT_TRUE(WriteFileBytes(folder + "\\" + fits + ".qve", "Type=x\n"));
  ASSERT_TRUE(WriteFileBytes(folder + "\\" + longer + ".qve", "Type=x\n"));
  Run([&](HWND dialog) {
    EXPECT_EQ(ComboRows(dialog, IDC_EASY_PRESET), std::vector<std::string>{fits});
    Click(dialog, IDCANCEL);
  });
}

// Audio threads mirror every Easy control through its slot while the dialog rebuilds the slots:
// no word outside the slots' old and new parameters may ever move ("Master Bypass" least of all).
TEST_F(EasyParametersDialog, RebuildingWhileAudioMirrors) {
  CComplexMidiSynthPreset& store = engine_.preset;
  // Marks the words that may change: the parameters the slots hold now, the twelve that the script
  // will choose, and the Easy controls that the thread writes itself.
  std::vector<bool> allowed(kStoreParamCount, false);
  for (int s = 0; s < 8; ++s)
    for (int32_t p : SlotParameters(s)) allowed[size_t(p)] = true;
  std::vector<int32_t> chosen;
  for (int p = 400; chosen.size() < 12; ++p)
    if (!IsParameterDiscrete(p)) chosen.push_back(p);
  for (int32_t p : chosen) allowed[size_t(p)] = true;
  for (int i = 0; i < kEasyParamCount; ++i) allowed[size_t(kFirstEasyParam + i)] = true;
  // The snapshot is taken before the thread starts, so it holds the untouched values.
  std::vector<int16_t> before;
  for (int p = 0; p < kStoreParamCount; ++p) before.push_back(store.GetParameterWord(p));
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    // Runs through the eight Easy controls in turn with values from 1 to 120, so that every slot
    // is mirrored again and again while it is being rebuilt.
    for (int step = 0; !stop.load(std::memory_order_relaxed); ++step)
      store.SetParameterRaw(kFirstEasyParam + step % 8, 1 + step % 120, false);
  });
  Run([&](HWND dialog) {
    for (int round = 0; round < 40; ++round) {
      int s = round % 8;
      Click(dialog, Slot(s));
      // Every third list gets the empty row, shifted by one each round. In round 0 lists 0, 3, 6
      // and 9 are empty, leaving eight parameters that must close up. The next click on another
      // slot stores them, and the final OK stores the last round. Forty rounds visit each slot
      // five times.
      for (int i = 0; i < kLists; ++i) PickComboRow(dialog, List(i), (round + i) % 3 ? RowOf(chosen[size_t(i)]) : 0);
    }
    Click(dialog, IDOK);
  });
  // The thread must end before the words are compared, and before the locals it uses by reference
  // go away.
  stop = true;
  audio.join();
  for (int p = 0; p < kStoreParamCount; ++p) {
    if (allowed[size_t(p)]) continue;
    EXPECT_EQ(store.GetParameterWord(p), before[size_t(p)]) << p << " " << GetParameterName(p);
  }
}
