/*
 * Shows the Easy slots through one set of lists that is reused for whichever slot is selected.
 * OnInitDialog fills the lists and rows_, which maps a parameter number to its list row, and then
 * ShowAllSlots puts the slots on screen. From there OnCommand routes each control's notification
 * to its method. Labels are written to the slot as they are typed, but list choices stay in the
 * controls until StoreSlotSelection collects them, so it has to run before the selected slot
 * changes, before a preset is saved and before OK. currentSlot_ names the slot the lists belong
 * to, and -1 means they belong to none.
 */
#include "params/win/EasyParametersDlg.h"

#include <cstdio>

#include "params/DialogEngine.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"

namespace qv {

CEasyParametersDlg::CEasyParametersDlg(CComplexMidiSynthPreset* preset)
    : CModalDlg(IDD_EASY_PARAMETERS), preset_(preset), presets_(PathKind::EasyParameterPresetsFolder, "qve") {}

void CEasyParametersDlg::OnInitDialog() {
  for (int i = 0; i < kParameterLists; ++i) {
    lists_[i] = Item(IDC_EASY_PARAM_FIRST + i);
    FillParameterCombo(lists_[i], true, rows_);
  }
  for (int s = 0; s < kEasySlotCount; ++s) labels_[s] = Item(IDC_EASY_LABEL_FIRST + s);
  presets_.Attach(Item(IDC_EASY_PRESET), Item(IDC_SAVE_PRESET));
  // Comes last because it writes into the label edits and selects rows through lists_ and rows_,
  // which the lines above set up.
  ShowAllSlots();
}

void CEasyParametersDlg::OnCommand(int id, int code) {
  if (id >= IDC_EASY_SLOT_FIRST && id < IDC_EASY_SLOT_FIRST + kEasySlotCount) {
    if (code == BN_CLICKED) SelectSlot(id - IDC_EASY_SLOT_FIRST);
  } else if (id >= IDC_EASY_LABEL_FIRST && id < IDC_EASY_LABEL_FIRST + kEasySlotCount) {
    if (code == EN_CHANGE) OnLabelChanged(id - IDC_EASY_LABEL_FIRST);
  } else if (id == IDC_EASY_PRESET) {
    if (code == CBN_SELCHANGE) OnPresetChosen();
  } else if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnClose();
  } else if (id == IDC_SAVE_PRESET) {
    SavePresetFile();
  }
}

void CEasyParametersDlg::FillPresetList() { presets_.Fill(); }

void CEasyParametersDlg::ShowAllSlots() {
  const EasySlot* slots = GetEasySlots();
  if (!slots) return;
  // Setting the text of a single-line edit raises EN_CHANGE, so OnLabelChanged can run inside this
  // loop and write the same label back to its slot.
  for (int s = 0; s < kEasySlotCount; ++s) SetControlText(labels_[s], slots[s].label);
  SelectSlot(0);
}

void CEasyParametersDlg::ShowGroupCaption(const char* label) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s Linked Parameters", label);
  SetControlText(Item(IDC_EASY_GROUP), caption);
}

void CEasyParametersDlg::SelectSlot(int32_t slot) {
  EasySlot* slots = GetEasySlots();
  if (!slots || slot < 0 || slot >= kEasySlotCount) return;
  // Must run while currentSlot_ still names the old slot; after the next line the old choices
  // would be stored in the new slot.
  StoreSlotSelection();
  currentSlot_ = slot;
  CheckRadioInGroup(window_, IDC_EASY_SLOT_FIRST, kEasySlotCount, slot);
  const EasySlot& s = slots[slot];
  // The count is clamped before it bounds the reads of s.parameter, so a negative count shows
  // empty lists.
  int32_t count = s.count < 0 ? 0 : (s.count > kEasySlotMaxParams ? kEasySlotMaxParams : s.count);
  for (int i = 0; i < kParameterLists; ++i) {
    int32_t p = i < count ? s.parameter[i] : -1;
    // A parameter outside the table gives row -1, which clears the list's selection.
    int row = (p >= 0 && p < kSynthParamCount) ? rows_[p] : -1;
    ComboSetCurSel(lists_[i], row);
  }
  char label[kEasyLabelLength + 1] = "";
  GetControlText(labels_[slot], label, sizeof label);
  SetEasySlotLabel(slot, label);
  ShowGroupCaption(slots[slot].label);
}

void CEasyParametersDlg::OnLabelChanged(int32_t slot) {
  EasySlot* slots = GetEasySlots();
  if (!slots || slot < 0 || slot >= kEasySlotCount) return;
  char label[kEasyLabelLength + 1] = "";
  GetControlText(labels_[slot], label, sizeof label);
  SetEasySlotLabel(slot, label);
  // The caption names the slot whose parameters it frames.
  if (slot == currentSlot_) ShowGroupCaption(slots[slot].label);
}

// Packs the choices: lists without a selection, or whose row carries no valid parameter number,
// are skipped. With parameter 5 in the first list and 9 in the fourth, {5, 9} and a count of 2 are
// published, and the next SelectSlot shows them in the first two lists.
void CEasyParametersDlg::StoreSlotSelection() {
  if (currentSlot_ < 0) return;
  int32_t parameters[kParameterLists];
  int32_t count = 0;
  for (int i = 0; i < kParameterLists; ++i) {
    LRESULT row = ComboGetCurSel(lists_[i]);
    if (row < 0) continue;
    LRESULT p = ComboGetItemData(lists_[i], int(row));
    if (p < 0 || p >= kSynthParamCount) continue;
    parameters[count++] = int32_t(p);
  }
  PublishEasySlot(currentSlot_, nullptr, parameters, count);
}

void CEasyParametersDlg::StoreSlotsInSettings() { StoreEasySlotsInSettings(GeneralSettings); }

void CEasyParametersDlg::OnOK() {
  StoreSlotSelection();
  StoreSlotsInSettings();
  OnClose();
}

bool CEasyParametersDlg::SavePresetFile() {
  // The file is written from the slots and not from the controls, so pending list choices are
  // stored first.
  StoreSlotSelection();
  // The file goes where the list looks for it, also on a machine where the folder is new.
  if (presets_.GetFolder()[0]) CreateFolderTree(presets_.GetFolder());
  char path[MAX_PATH];
  // False also when the owner ended this dialog while the file dialog was up.
  if (!SaveFileDialog(window_, "qve", "Quillarvent Easy Parameter Settings", presets_.GetFolder(), path,
                      sizeof path))
    return false;
  if (SaveEasyPresetFile(path) != 0) return false;
  presets_.PutSavedName(path);
  return true;
}

int CEasyParametersDlg::LoadPresetFile(const char* path) {
  int result = LoadEasyPresetFile(path);
  if (result != 0) return result;  // nothing changed
  // The lists still show the choices made before the load. With -1, the StoreSlotSelection inside
  // SelectSlot does nothing and cannot write them over the slot just loaded.
  currentSlot_ = -1;
  ShowAllSlots();
  return result;
}

void CEasyParametersDlg::OnPresetChosen() {
  char path[MAX_PATH];
  if (presets_.GetChosenPath(path, sizeof path)) LoadPresetFile(path);
}

INT_PTR RunEasyParametersDialog(CDialogEngine* engine) {
  if (!engine) return -1;
  CEasyParametersDlg dialog(engine->GetPreset());
  return dialog.Show();
}

}  // namespace qv
