// The Easy parameters dialog: the labels and linked parameters of the eight Easy controls. Edits
// reach the process-wide Easy slots as they happen; OK also writes "Easy 1".."Easy 8" of the
// general settings and rebuilds the Easy links. Presets: "qve" files of the Easy parameter
// presets folder.
#pragma once
#include "params/win/ModalDlg.h"

namespace qv {

class CComplexMidiSynthPreset;

class CEasyParametersDlg : public CModalDlg {
 public:
  static constexpr int kParameterLists = 12;

  explicit CEasyParametersDlg(CComplexMidiSynthPreset* preset);

  void OnInitDialog() override;
  void OnCommand(int id, int code) override;

  void FillPresetList();
  void ShowAllSlots();
  void SelectSlot(int32_t slot);
  void OnLabelChanged(int32_t slot);
  void StoreSlotSelection();
  void StoreSlotsInSettings();
  void OnOK();
  // The file dialog's result: false when it was cancelled or the file could not be written.
  bool SavePresetFile();
  int LoadPresetFile(const char* path);
  void OnPresetChosen();

  int32_t GetCurrentSlot() const { return currentSlot_; }

 private:
  void ShowGroupCaption(const char* label);

  CComplexMidiSynthPreset* preset_;
  int32_t currentSlot_ = -1;
  CPresetFileList presets_;
  int16_t rows_[1034] = {};
  HWND lists_[kParameterLists] = {};
  HWND labels_[8] = {};
  bool showingSlots_ = false;
};

}  // namespace qv
