// The MIDI links dialog: every link of an engine, one row each; edits one link at a time,
// creates links from the controller that moved last (a simple MIDI learn), deletes them, and
// keeps "qvl" presets in the MIDI links presets folder. While it is open the engine's learning
// flag is set, so controllers only update the engine's last controller; it is cleared however the
// dialog ends. Changes reach the engine's link table as they are stored; Cancel keeps them.
#pragma once
#include "params/win/ModalDlg.h"

namespace qv {

class CDialogEngine;
class CComplexMidiSynthPreset;
class ChunkDataParser;

class CMidiLinksDlg : public CModalDlg {
 public:
  enum Mode : int32_t { kNewLink = 0, kExistingLink = 1 };

  // parameterPlusOne: the parameter to preselect plus 1, 0 for none.
  CMidiLinksDlg(CDialogEngine* engine, ChunkDataParser* links, int32_t parameterPlusOne);

  INT_PTR Show() override;
  void OnInitDialog() override;
  void OnClose() override;
  void OnCommand(int id, int code) override;

  void FillLinkList();
  void ShowRow();
  void StoreCurrentLink();
  void SelectRow();
  void NewLink();
  void DeleteLink();
  // The links file's result: 0 written, the container's code otherwise; 1 when cancelled.
  int SaveLinksFile();
  int LoadLinksFile(const char* path);

  int32_t GetCurrentRow() const { return currentRow_; }
  Mode GetMode() const { return mode_; }

  // A row's item data: the controller in the high half, the parameter (as 16 bits) in the low.
  static LPARAM RowData(int32_t controller, int32_t parameter) {
    return LPARAM(controller) * 65536 + LPARAM(parameter & 0xFFFF);
  }
  static int32_t RowController(LPARAM data) { return int32_t((data >> 16) & 0xFFFF); }
  static int32_t RowParameter(LPARAM data) { return int16_t(data & 0xFFFF); }

 private:
  void SetRow(int32_t row, int32_t controller, int32_t parameter, bool insert);
  int32_t ReadEditNumber(int id) const;
  void DropNewRow();

  CDialogEngine* engine_;
  CComplexMidiSynthPreset* preset_;
  ChunkDataParser* links_;
  int32_t preselected_;
  int16_t lastController_ = 0;
  int32_t currentRow_ = -1;
  Mode mode_ = kExistingLink;
  CPresetFileList presets_;
  int16_t rows_[1034] = {};
  HWND list_ = nullptr;
  HWND parameters_ = nullptr;
};

}  // namespace qv
