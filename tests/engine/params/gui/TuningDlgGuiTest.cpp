/*
 * Runs the tuning dialog on an engine whose 128 tuning words are known, and checks which of them
 * each button, arrow, preset or way of closing changes. A word holds (offset + 64) * 128, so
 * offsets run from -64 to 63 and the dialog's text can be worked out from the word and back. Edits
 * reach the preset's patch image directly: the tests read the words while the dialog is still
 * open, and Cancel has to put the old ones back. File tests go through the driver, which answers
 * the save dialog with a path set beforehand.
 */
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "DialogTestFixture.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/PresetChunks.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/TuningDlg.h"

using namespace qv;
using namespace qvtest;

namespace {

// Note buttons count semitones from C. Octave buttons start at octave 1, so index 3 is octave 4,
// and A4 is MIDI note 4 * 12 + 9 = 57.
constexpr int kNoteA = IDC_TUNING_NOTE_FIRST + 9;
constexpr int kNoteD = IDC_TUNING_NOTE_FIRST + 2;
constexpr int kOctave4 = IDC_TUNING_OCTAVE_FIRST + 3;
// This button follows the eight single octaves and makes an edit apply to the chosen note in all
// rows.
constexpr int kOctaveAll = IDC_TUNING_OCTAVE_FIRST + 8;
constexpr int kQuickMinus5 = IDC_TUNING_QUICK_FIRST + 0;
constexpr int kQuick2 = IDC_TUNING_QUICK_FIRST + 6;

// What the up-down control tells its dialog before its position changes.
void SendDeltaPos(HWND dialog, int position, int delta) {
  // The notification is built by hand so that positions and steps can be tried that the real
  // control, with its own limits, might not produce.
  NMUPDOWN change = {};
  change.hdr.hwndFrom = GetDlgItem(dialog, IDC_TUNING_UPDOWN);
  change.hdr.idFrom = IDC_TUNING_UPDOWN;
  change.hdr.code = UINT(UDN_DELTAPOS);
  change.iPos = position;
  change.iDelta = delta;
  SendMessageA(dialog, WM_NOTIFY, IDC_TUNING_UPDOWN, reinterpret_cast<LPARAM>(&change));
}

}  // namespace

class TuningDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Distinct words per note, so a wrong row or note shows.
    for (int k = 0; k < 128; ++k) Word(k) = int16_t((k % 50 + 30) * 128 + k % 7);
  }
  // The word of MIDI note k.
  int16_t& Word(int k) { return engine_.preset.GetPatchImage()->words[GetParameterWordOffset(kFirstTuningParam + k)]; }
  // Copies the values, which makes the result a snapshot that later edits don't touch.
  std::vector<int16_t> Words() {
    std::vector<int16_t> w;
    for (int k = 0; k < 128; ++k) w.push_back(Word(k));
    return w;
  }
  INT_PTR Run(DialogDriver::Script script) {
    return driver_.RunLauncher([this] { return RunTuningDialog(&engine_, &tuning_); }, std::move(script));
  }
};

TEST_F(TuningDialog, OpensOnC5) {
  INT_PTR result = Run([&](HWND dialog) {
    EXPECT_TRUE(IsChecked(dialog, IDC_TUNING_NOTE_FIRST));
    EXPECT_TRUE(IsChecked(dialog, IDC_TUNING_OCTAVE_FIRST + 4));
    EXPECT_EQ(Text(dialog, IDC_TUNING_NOTE_NAME), "C5");
    // The shift drops the low seven bits: 5124 >> 7 is 40, and 40 - 64 shows as "-24".
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), std::to_string((Word(60) >> 7) - 64));
    EXPECT_NE(SendDlgItemMessageA(dialog, IDC_SAVE_PRESET, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(TuningDialog, NoteOctaveAndQuickButtons) {
  std::vector<int16_t> before = Words();
  Run([&](HWND dialog) {
    Click(dialog, kNoteA);
    Click(dialog, kOctave4);
    EXPECT_EQ(Text(dialog, IDC_TUNING_NOTE_NAME), "A4");
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), std::to_string((Word(57) >> 7) - 64));
    Click(dialog, kQuick2);
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), "22");
    Click(dialog, IDOK);
  });
  std::vector<int16_t> want = before;
  // Offset 22 is stored as (22 + 64) * 128 = 11008. The low bits that the note had before are
  // gone, and the other 127 words must be untouched.
  want[57] = 86 * 128;
  EXPECT_EQ(Words(), want);
}

TEST_F(TuningDialog, AllOctavesMoveTogether) {
  std::vector<int16_t> before = Words();
  Run([&](HWND dialog) {
    Click(dialog, kNoteD);
    Click(dialog, kOctaveAll);
    EXPECT_EQ(Text(dialog, IDC_TUNING_NOTE_NAME), "D");
    // With all octaves chosen the notes may differ, so the display needs one of them: the lowest
    // row, here note 2.
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), std::to_string((Word(2) >> 7) - 64)) << "row 0 shows";
    Click(dialog, kQuickMinus5);
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), "-55");
    Click(dialog, IDOK);
  });
  std::vector<int16_t> want = before;
  // Ten rows of twelve notes, so D is written at 2, 14 and so on up to 110. Offset -55 becomes
  // (-55 + 64) * 128 = 9 * 128.
  for (int row = 0; row < 10; ++row) want[size_t(row * 12 + 2)] = 9 * 128;
  EXPECT_EQ(Words(), want) << "notes 2..110 of D; note 122 is not edited";
}

TEST_F(TuningDialog, UpDownChangesStayWithinTheRange) {
  // The sum of position and step is held between -64 and 63: 60 + 5 gives 63, and -60 - 10 gives
  // -64. Without the limit, 255 + 1 would need the word 320 * 128 = 40960, more than an int16_t
  // can hold.
  const struct {
    int position, delta, offset;
  } cases[] = {{10, -1, 9},       {62, 1, 63},     {63, 1, 63},         {60, 5, 63},
               {-63, -1, -64},    {-64, -1, -64},  {-60, -10, -64},
               // A position typed into the edit far outside the range: as a word it would wrap.
               {255, 1, 63},      {-300, -1, -64}};
  for (const auto& c : cases) {
    // The dialog is opened anew for each case and so starts on C5, which is why note 60 is the one
    // to check.
    Run([&](HWND dialog) {
      SendDeltaPos(dialog, c.position, c.delta);
      Click(dialog, IDOK);
    });
    EXPECT_EQ(Word(60), (c.offset + 64) * 128) << c.position << " " << c.delta;
  }
}

TEST_F(TuningDialog, UpArrowOfTheControl) {
  Word(60) = 70 * 128;
  Run([&](HWND dialog) {
    // The arrow keys of the buddy edit step the up-down control, which notifies the dialog.
    HWND edit = GetDlgItem(dialog, IDC_TUNING_OFFSET);
    // The edit gets the focus first, as it would have when a user presses the key.
    SetFocus(edit);
    SendMessageA(edit, WM_KEYDOWN, VK_UP, 0);
    SendMessageA(edit, WM_KEYUP, VK_UP, 0);
    // The word 70 * 128 stands for offset 6, so one step up shows 7 and stores 71 * 128.
    EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), "7");
    Click(dialog, IDOK);
  });
  EXPECT_EQ(Word(60), 71 * 128);
}

TEST_F(TuningDialog, CancelRestoresCloseBoxAndOkKeep) {
  std::vector<int16_t> before = Words();
  // The three ways of ending differ in one point: Cancel puts the words back, while OK and the
  // close box both keep the edit.
  const struct {
    const char* how;
    UINT message;
    WPARAM wParam;
    bool restored;
  } ends[] = {
      {"Cancel", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), true},
      {"OK", WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), false},
      {"close box", WM_CLOSE, 0, false},
  };
  for (const auto& end : ends) {
    // The words are reset for each case, because OK and the close box leave note 60 changed.
    for (int k = 0; k < 128; ++k) Word(k) = before[size_t(k)];
    INT_PTR result = Run([&](HWND dialog) {
      Click(dialog, kQuick2);
      SendMessageA(dialog, end.message, end.wParam, 0);
      // A close that follows the end (queued, or the window's destruction) restores nothing more.
      SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(result, 0) << end.how;
    std::vector<int16_t> want = before;
    if (!end.restored) want[60] = 86 * 128;
    EXPECT_EQ(Words(), want) << end.how;
  }
}

TEST_F(TuningDialog, SaveWritesTheFileAndListsIt) {
  std::string folder = Folder("Tuning Presets");
  // All notes start at offset 0, so the single edited note stands out in the file.
  for (int k = 0; k < 128; ++k) Word(k) = int16_t(64 * 128);
  driver_.nextFilePath = folder + "\\Bright.qvt";
  Run([&](HWND dialog) {
    Click(dialog, kNoteA);
    Click(dialog, kOctave4);
    Click(dialog, kQuick2);
    Click(dialog, IDC_SAVE_PRESET);
    EXPECT_EQ(ComboRows(dialog, IDC_TUNING_PRESET), std::vector<std::string>{"Bright"});
    EXPECT_EQ(ComboSelection(dialog, IDC_TUNING_PRESET), 0);
    Click(dialog, IDOK);
  });
  ASSERT_EQ(driver_.fileDialogs.size(), 1u);
  EXPECT_TRUE(driver_.fileDialogs[0].save);
  EXPECT_EQ(driver_.fileDialogs[0].extension, "qvt");
  EXPECT_EQ(driver_.fileDialogs[0].title, "Quillarvent Tuning Settings");
  EXPECT_EQ(driver_.fileDialogs[0].folder, folder);
  std::string file = ReadFileBytes(folder + "\\Bright.qvt");
  // A 60-byte head and 128 entries of 12 bytes: 60 + 1536 = 1596.
  ASSERT_EQ(file.size(), 1596u);
  for (int k = 0; k < 128; ++k) {
    std::string entry = file.substr(60 + size_t(k) * 12, 12);
    // The last four bytes of an entry hold the word high byte first, then two zero bytes. 86 * 128
    // is 0x2B00 and 64 * 128 is 0x2000. The lengths are given because the strings contain zero
    // bytes.
    EXPECT_EQ(entry.substr(8), k == 57 ? std::string("\x2B\0\0\0", 4) : std::string("\x20\0\0\0", 4)) << k;
  }
  EXPECT_EQ(file.substr(60 + 57 * 12, 8), std::string("s_m057\0\0", 8));
}

TEST_F(TuningDialog, ChoosingAPresetLoadsItAndCancelUndoesIt) {
  std::string folder = Folder("Tuning Presets");
  // "Bright" holds offset 22 on every note but lacks note 60; "Dark" is written too.
  ChunkDataParser file;
  file.SetKind(kChunkKindTuning);
  for (int k = 0; k < 128; ++k) {
    // Leaving one note out shows what a load does with an entry it can't find: the note goes to
    // offset 0 instead of keeping its old word.
    if (k == 60) continue;
    char code[8];
    MakeParameterEntryName(GetParameterCode(kFirstTuningParam + k), code);
    file.SetInt16(code, 86 * 128);
  }
  ASSERT_EQ(file.SaveToFile((folder + "\\Bright.qvt").c_str()), 0);
  ASSERT_EQ(file.SaveToFile((folder + "\\Dark.qvt").c_str()), 0);
  std::vector<int16_t> before = Words();
  for (bool cancel : {false, true}) {
    for (int k = 0; k < 128; ++k) Word(k) = before[size_t(k)];
    Run([&](HWND dialog) {
      std::vector<std::string> rows = ComboRows(dialog, IDC_TUNING_PRESET);
      ASSERT_EQ(rows.size(), 2u);
      // The test doesn't depend on the order in which the folder's files are listed.
      int bright = rows[0] == "Bright" ? 0 : 1;
      Click(dialog, kNoteA);  // a load starts again on C5
      PickComboRow(dialog, IDC_TUNING_PRESET, bright);
      EXPECT_EQ(Text(dialog, IDC_TUNING_NOTE_NAME), "C5");
      EXPECT_EQ(Text(dialog, IDC_TUNING_OFFSET), "0") << "a missing entry is no offset";
      // Checked while the dialog is open: a load writes to the preset at once, which is what gives
      // Cancel something to undo.
      EXPECT_EQ(Word(61), 86 * 128);
      Click(dialog, cancel ? IDCANCEL : IDOK);
    });
    if (cancel) {
      // Cancel has to bring back all 128 words, beyond the note that is on display.
      EXPECT_EQ(Words(), before);
    } else {
      EXPECT_EQ(Word(60), 64 * 128);
      EXPECT_EQ(Word(127), 86 * 128) << "notes 120..127 load with the others";
    }
  }
}

TEST_F(TuningDialog, CancelledSaveChangesNothing) {
  std::string folder = Folder("Tuning Presets");
  // An empty path makes the driver act as a user who dismisses the save dialog. The dialog must
  // still have been asked for once, with no file and no list row as the outcome.
  driver_.nextFilePath.clear();
  Run([&](HWND dialog) {
    Click(dialog, IDC_SAVE_PRESET);
    EXPECT_EQ(ComboCount(dialog, IDC_TUNING_PRESET), 0);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(driver_.fileDialogs.size(), 1u);
  EXPECT_FALSE(FileExists((folder + "\\Bright.qvt").c_str()));
}
