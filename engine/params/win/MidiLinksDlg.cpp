#include "params/win/MidiLinksDlg.h"

#include <cstdio>
#include <cstdlib>

#include "params/ChunkDataParser.h"
#include "params/DialogEngine.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/ParameterStore.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"

namespace qv {

namespace {

constexpr const char* kValidationCaption = "Validation Error";
constexpr int kFirstDialogController = 1;
constexpr int kLastDialogController = 120;

int32_t ClampStep(int32_t v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

}  // namespace

CMidiLinksDlg::CMidiLinksDlg(CDialogEngine* engine, ChunkDataParser* links, int32_t parameterPlusOne)
    : CModalDlg(IDD_MIDI_LINKS),
      engine_(engine),
      preset_(engine ? engine->GetPreset() : nullptr),
      links_(links),
      preselected_(parameterPlusOne - 1),
      presets_(PathKind::MidiLinksPresetsFolder, "qvl") {}

INT_PTR CMidiLinksDlg::Show() {
  if (!engine_ || !preset_) return -1;
  currentRow_ = -1;
  engine_->SetLinksDialogOpen(true);
  lastController_ = engine_->GetLastController();
  mode_ = kExistingLink;
  INT_PTR result = CModalDlg::Show();
  // However the dialog ended (or failed to open), controllers drive their parameters again. A
  // dialog its owner ended cleared the flag then (Cancel), and the engine may be gone since.
  if (!IsCutOff()) engine_->SetLinksDialogOpen(false);
  return result;
}

void CMidiLinksDlg::OnClose() {
  if (engine_ && !IsCutOff()) engine_->SetLinksDialogOpen(false);
  CModalDlg::OnClose();
}

void CMidiLinksDlg::OnInitDialog() {
  list_ = Item(IDC_LINKS_LIST);
  parameters_ = Item(IDC_LINKS_PARAMETER);
  FillParameterCombo(parameters_, false, rows_);
  presets_.Attach(Item(IDC_LINKS_PRESET), Item(IDC_SAVE_PRESET));
  FillLinkList();
}

void CMidiLinksDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
      StoreCurrentLink();
      OnClose();
      break;
    case IDCANCEL: OnClose(); break;
    case IDC_SAVE_PRESET: SaveLinksFile(); break;
    case IDC_LINKS_PRESET:
      if (code == CBN_SELCHANGE) {
        char path[MAX_PATH];
        if (presets_.GetChosenPath(path, sizeof path)) LoadLinksFile(path);
      }
      break;
    case IDC_LINKS_DELETE: DeleteLink(); break;
    case IDC_LINKS_NEW: NewLink(); break;
    case IDC_LINKS_LIST:
      if (code == LBN_SELCHANGE) SelectRow();
      break;
    default: break;
  }
}

void CMidiLinksDlg::SetRow(int32_t row, int32_t controller, int32_t parameter, bool insert) {
  char head[24];
  std::snprintf(head, sizeof head, "Controller %d", int(controller));
  char text[128];
  std::snprintf(text, sizeof text, "%-20s%s", head, GetParameterName(parameter));
  LRESULT index = insert ? ListInsertString(list_, row, text) : ListAddString(list_, text);
  if (index >= 0) ListSetItemData(list_, int(index), RowData(controller, parameter));
}

void CMidiLinksDlg::FillLinkList() {
  ListResetContent(list_);
  currentRow_ = -1;
  mode_ = kExistingLink;
  int32_t rows = 0, onLastController = -1, lastOfParameter = -1;
  for (int32_t c = 0; c < kMidiControllerCount; ++c) {
    const ControllerLinkTable* t = preset_->GetControllerLinks(c);
    int32_t n = GetLinkCount(*t);
    for (int32_t i = 0; i < n; ++i) {
      int32_t p = t->parameter[i];
      SetRow(rows, c, p, false);
      if (p == preselected_) {
        if (c == lastController_) onLastController = rows;
        lastOfParameter = rows;
      }
      ++rows;
    }
  }
  if (rows > 0) {
    currentRow_ = onLastController >= 0 ? onLastController : (lastOfParameter >= 0 ? lastOfParameter : 0);
    ListSetCurSel(list_, currentRow_);
  }
  ShowRow();
}

void CMidiLinksDlg::ShowRow() {
  HWND controller = Item(IDC_LINKS_CONTROLLER);
  HWND minimum = Item(IDC_LINKS_MINIMUM);
  HWND maximum = Item(IDC_LINKS_MAXIMUM);
  bool editable = currentRow_ >= 0 && mode_ == kNewLink;
  EnableControl(controller, editable);
  EnableControl(parameters_, editable);
  if (currentRow_ < 0) {
    ComboSetCurSel(parameters_, -1);
    SetControlText(controller, "");
    SetControlText(minimum, "");
    SetControlText(maximum, "");
    return;
  }
  LRESULT data = ListGetItemData(list_, currentRow_);
  int32_t c = RowController(data), p = RowParameter(data);
  int32_t low = 0, high = 127;
  if (mode_ == kExistingLink) {
    int32_t position = preset_->FindMidiLink(c, p);
    if (position >= 0) {
      const MidiLinkData& d = preset_->GetControllerLinks(c)->data[position];
      low = int32_t(d.minimum);
      high = int32_t(d.scale * 127.0f + d.minimum + 0.5f);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(c));
  SetControlText(controller, text);
  std::snprintf(text, sizeof text, "%d", int(low));
  SetControlText(minimum, text);
  std::snprintf(text, sizeof text, "%d", int(high));
  SetControlText(maximum, text);
  ComboSetCurSel(parameters_, (p >= 0 && p < kSynthParamCount) ? rows_[p] : -1);
}

int32_t CMidiLinksDlg::ReadEditNumber(int id) const {
  char text[31] = "";
  GetControlText(Item(id), text, sizeof text);
  long v = std::strtol(text, nullptr, 10);
  return v < -100000 ? -100000 : (v > 100000 ? 100000 : int32_t(v));
}

void CMidiLinksDlg::DropNewRow() {
  // The new link never entered the table; its row is the last one, so no other row moves.
  ListDeleteString(list_, currentRow_);
  currentRow_ = -1;
  mode_ = kExistingLink;
  ShowRow();
}

void CMidiLinksDlg::StoreCurrentLink() {
  if (currentRow_ < 0) return;
  int32_t low = ClampStep(ReadEditNumber(IDC_LINKS_MINIMUM));
  int32_t high = ClampStep(ReadEditNumber(IDC_LINKS_MAXIMUM));
  MidiLinkData data{float(high - low) / 127.0f, float(low)};
  LRESULT rowData = ListGetItemData(list_, currentRow_);
  LRESULT selected = ListGetCurSel(list_);
  if (mode_ == kExistingLink) {
    // An existing link keeps its controller and parameter (their controls are disabled): a link
    // on a controller the dialog would not create (0, 121..127) is never moved.
    int32_t c = RowController(rowData), p = RowParameter(rowData);
    ListDeleteString(list_, currentRow_);
    SetRow(currentRow_, c, p, true);
    if (selected >= 0) ListSetCurSel(list_, int(selected));
    preset_->UpdateMidiLink(c, p, 0, &data);
    return;
  }
  LRESULT chosen = ComboGetCurSel(parameters_);
  if (chosen < 0) {
    DropNewRow();  // a link without a parameter is no link
    return;
  }
  int32_t p = int32_t(ComboGetItemData(parameters_, int(chosen)));
  int32_t c = ReadEditNumber(IDC_LINKS_CONTROLLER);
  if (c < kFirstDialogController) {
    ShowMessageBox(window_, kValidationCaption, "Controller Number can not be smaller than 1!");
    c = kFirstDialogController;
  } else if (c > kLastDialogController) {
    ShowMessageBox(window_, kValidationCaption, "Controller Number can not be greater than 120!");
    c = kLastDialogController;
  }
  if (IsCutOff()) return;  // ended while the box was up: the store may be gone
  bool existed = preset_->FindMidiLink(c, p) >= 0;
  if (!preset_->AddMidiLink(c, p, 0, &data)) {
    ShowMessageBox(window_, kValidationCaption, "A controller can not drive more than 16 parameters!");
    DropNewRow();
    return;
  }
  if (existed) {
    // The link was there already and took the new range; its own row stays the only one.
    DropNewRow();
    return;
  }
  ListDeleteString(list_, currentRow_);
  SetRow(currentRow_, c, p, true);
  if (selected >= 0) ListSetCurSel(list_, int(selected));
  mode_ = kExistingLink;
}

void CMidiLinksDlg::SelectRow() {
  LRESULT chosen = ListGetCurSel(list_);
  StoreCurrentLink();
  if (IsCutOff()) return;  // ended while a box was up: the store may be gone
  // Storing may have dropped the new link's row, the last one.
  LRESULT count = SendMessageA(list_, LB_GETCOUNT, 0, 0);
  if (chosen >= count) chosen = -1;
  currentRow_ = int32_t(chosen);
  ListSetCurSel(list_, currentRow_);
  ShowRow();
}

void CMidiLinksDlg::NewLink() {
  lastController_ = engine_->GetLastController();
  // Its box may be up while the owner ends the dialog: what follows touches only the dialog's
  // own controls (a new row shows no stored link).
  StoreCurrentLink();
  LRESULT row = ListAddString(list_, "New Link");
  if (row < 0) return;
  ListSetItemData(list_, int(row), RowData(lastController_, preselected_));
  ListSetCurSel(list_, int(row));
  currentRow_ = int32_t(row);
  mode_ = kNewLink;
  ShowRow();
}

void CMidiLinksDlg::DeleteLink() {
  if (currentRow_ < 0) return;
  LRESULT data = ListGetItemData(list_, currentRow_);
  // A new link was never stored: removing its controller and parameter would delete another.
  if (mode_ == kExistingLink) preset_->RemoveMidiLink(RowController(data), RowParameter(data));
  ListDeleteString(list_, currentRow_);
  currentRow_ = -1;
  mode_ = kExistingLink;
  ShowRow();
}

int CMidiLinksDlg::SaveLinksFile() {
  StoreCurrentLink();
  if (IsCutOff()) return 1;  // ended while a box was up: no file dialog for it any more
  if (!links_) return kChunkCannotRead;
  if (presets_.GetFolder()[0]) CreateFolderTree(presets_.GetFolder());
  char path[MAX_PATH];
  // False also when the owner ended this dialog while the file dialog was up.
  if (!SaveFileDialog(window_, "qvl", "Quillarvent Midi Links Settings", presets_.GetFolder(), path, sizeof path))
    return 1;
  int result = SaveMidiLinksFile(*preset_, *links_, path);
  if (result != kChunkOk) return result;
  presets_.PutSavedName(path);
  return kChunkOk;
}

int CMidiLinksDlg::LoadLinksFile(const char* path) {
  if (!links_) return kChunkCannotRead;
  int result = LoadMidiLinksFile(*preset_, *links_, path);
  if (result != kChunkOk) return result;
  FillLinkList();
  return kChunkOk;
}

INT_PTR RunMidiLinksDialog(CDialogEngine* engine, ChunkDataParser* links, int32_t parameterPlusOne) {
  CMidiLinksDlg dialog(engine, links, parameterPlusOne);
  return dialog.Show();
}

}  // namespace qv
