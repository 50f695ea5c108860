/*
 * Edits the tuning words of a preset in place. The note and octave buttons choose a word through
 * CurrentParameter, the up-down control and the quick buttons change it through SetOffset, and
 * ShowOffset reads it back. The words found at opening are kept for Cancel, while OK merely
 * closes. Loading a file replaces the words and goes back to the first selection.
 */
#include "params/win/TuningDlg.h"

#include <commctrl.h>

#include <cstdio>

#include "params/ChunkDataParser.h"
#include "params/DialogEngine.h"
#include "params/FileHelpers.h"
#include "params/ParameterStore.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"

namespace qv {

namespace {

constexpr int32_t kNoteNames = 12;
constexpr int32_t kOctaveButtons = 9;
constexpr int32_t kQuickButtons = 10;
// Rows of twelve notes: 10 x 12 = 120.
constexpr int32_t kEditedRows = 10;  // notes 0..119; 120..127 travel with the files only
const char* const kNoteName[kNoteNames] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const int32_t kQuickOffset[kQuickButtons] = {-55, -44, -33, -22, -11, 11, 22, 33, 44, 55};

}  // namespace

CTuningDlg::CTuningDlg(CComplexMidiSynthPreset* preset, ChunkDataParser* tuning)
    : CModalDlg(IDD_TUNING), preset_(preset), tuning_(tuning), presets_(PathKind::TuningPresetsFolder, "qvt") {}

void CTuningDlg::OnInitDialog() {
  upDown_ = Item(IDC_TUNING_UPDOWN);
  UpDownSetBuddy(upDown_, Item(IDC_TUNING_OFFSET));
  UpDownSetRange(upDown_, kMaxOffset, kMinOffset);
  presets_.Attach(Item(IDC_TUNING_PRESET), Item(IDC_SAVE_PRESET));
  // The copy must be taken before the first edit, as OnCancel writes it back. It covers all tuning
  // words, since a loaded file can also change notes that the buttons do not reach.
  for (int32_t k = 0; k < kTuningParamCount; ++k) opening_[k] = preset_->GetParameterWord(kFirstTuningParam + k);
  ResetSelection();
}

void CTuningDlg::OnCommand(int id, int code) {
  // The ids of each button group are consecutive, so subtracting the first one gives the note,
  // octave or quick position.
  if (id >= IDC_TUNING_NOTE_FIRST && id < IDC_TUNING_NOTE_FIRST + kNoteNames) {
    if (code != BN_CLICKED) return;
    note_ = id - IDC_TUNING_NOTE_FIRST;
    ShowNoteName();
    ShowOffset();
  } else if (id >= IDC_TUNING_OCTAVE_FIRST && id < IDC_TUNING_OCTAVE_FIRST + kOctaveButtons) {
    if (code != BN_CLICKED) return;
    octave_ = id - IDC_TUNING_OCTAVE_FIRST;
    ShowNoteName();
    ShowOffset();
  } else if (id >= IDC_TUNING_QUICK_FIRST && id < IDC_TUNING_QUICK_FIRST + kQuickButtons) {
    if (code == BN_CLICKED) ApplyQuickOffset(id - IDC_TUNING_QUICK_FIRST);
  } else if (id == IDC_TUNING_PRESET) {
    char path[MAX_PATH];
    // Only a new choice in the list loads a file; the list's other notifications are ignored.
    if (code == CBN_SELCHANGE && presets_.GetChosenPath(path, sizeof path)) LoadTuningFile(path);
  } else if (id == IDOK) {
    OnClose();
  } else if (id == IDCANCEL) {
    OnCancel();
  } else if (id == IDC_SAVE_PRESET) {
    SaveTuningFile();
  }
}

void CTuningDlg::OnNotify(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || header->idFrom != IDC_TUNING_UPDOWN || header->code != UINT(UDN_DELTAPOS)) return;
  const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(lParam);
  // The notification comes before the control moves, so the new position is iPos + iDelta. At 63 a
  // step up asks for 64, which SetOffset clamps back to 63.
  SetOffset(change->iPos + change->iDelta);
}

void CTuningDlg::ResetSelection() {
  CheckRadioInGroup(window_, IDC_TUNING_NOTE_FIRST, kNoteNames, 0);
  // Button 4 is octave_ 4, which ShowNoteName shows as "C5" and CurrentParameter maps to note 60.
  CheckRadioInGroup(window_, IDC_TUNING_OCTAVE_FIRST, kOctaveButtons, 4);
  note_ = 0;
  octave_ = 4;
  ShowNoteName();
  ShowOffset();
}

void CTuningDlg::ShowNoteName() {
  char text[8];
  if (octave_ == kAllOctaves)
    std::snprintf(text, sizeof text, "%s", kNoteName[note_]);
  else
    std::snprintf(text, sizeof text, "%s%d", kNoteName[note_], int(octave_ + 1));
  SetControlText(Item(IDC_TUNING_NOTE_NAME), text);
}

int32_t CTuningDlg::CurrentParameter() const {
  // Octaves 0..7 stand for rows 1..8; rows 0 and 9 are changed only through "All", which shows row
  // 0 for all ten. Octave 4 with note 9 gives 5 x 12 + 9 = 69.
  int32_t row = octave_ == kAllOctaves ? 0 : octave_ + 1;
  return kFirstTuningParam + row * kNoteNames + note_;
}

void CTuningDlg::ShowOffset() {
  // The step sits above the low 7 bits: 8192 >> 7 = 64, shown as offset 0.
  UpDownSetPos(upDown_, (preset_->GetParameterWord(CurrentParameter()) >> 7) - 64);
}

void CTuningDlg::SetOffset(int32_t offset) {
  offset = offset < kMinOffset ? kMinOffset : (offset > kMaxOffset ? kMaxOffset : offset);
  // The inverse of ShowOffset: -11 gives 53 x 128 = 6784, and the clamp keeps the word within
  // 0..16256.
  ParameterValue word = ParameterValue((offset + 64) * 128);
  if (octave_ == kAllOctaves) {
    for (int32_t row = 0; row < kEditedRows; ++row)
      preset_->WriteParameterWord(kFirstTuningParam + row * kNoteNames + note_, word, false);
  } else {
    preset_->WriteParameterWord(CurrentParameter(), word, false);
  }
}

void CTuningDlg::ApplyQuickOffset(int32_t position) {
  if (position < 0 || position >= kQuickButtons) return;
  SetOffset(kQuickOffset[position]);
  // The up-down control did not cause this change, so it has to be moved to the new value.
  ShowOffset();
}

void CTuningDlg::OnCancel() {
  // Restores before closing, and so also undoes a tuning file loaded meanwhile.
  for (int32_t k = 0; k < kTuningParamCount; ++k) preset_->WriteParameterWord(kFirstTuningParam + k, opening_[k], false);
  OnClose();
}

int CTuningDlg::SaveTuningFile() {
  if (!tuning_) return kChunkCannotRead;
  if (presets_.GetFolder()[0]) CreateFolderTree(presets_.GetFolder());
  char path[MAX_PATH];
  // False also when the owner ended this dialog while the file dialog was up (the store may be
  // gone then): nothing after it runs.
  if (!SaveFileDialog(window_, "qvt", "Quillarvent Tuning Settings", presets_.GetFolder(), path, sizeof path)) return 1;
  // The qv:: picks the free function; the bare name would find this method.
  int result = qv::SaveTuningFile(*preset_, *tuning_, path);
  if (result != kChunkOk) return result;
  // Reached only after a successful write, so a failed save adds no row.
  presets_.PutSavedName(path);
  return kChunkOk;
}

int CTuningDlg::LoadTuningFile(const char* path) {
  if (!tuning_) return kChunkCannotRead;
  int result = qv::LoadTuningFile(*preset_, *tuning_, path);
  if (result != kChunkOk) return result;
  // Shows the loaded values from the starting selection; after a failed load the selection stays.
  ResetSelection();
  return kChunkOk;
}

INT_PTR RunTuningDialog(CDialogEngine* engine, ChunkDataParser* tuning) {
  CComplexMidiSynthPreset* preset = engine ? engine->GetPreset() : nullptr;
  if (!preset) return -1;
  CTuningDlg dialog(preset, tuning);
  return dialog.Show();
}

}  // namespace qv
