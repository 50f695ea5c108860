// The I/O setup dialog's window over the stored choices of CIOSetupModel.
#include <string>

#include "asio/Asio.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/win/StandAloneDialogs.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

namespace {
// Counts devices only. "PC Keyboard" takes position 0 of the box, so device d stands at position d
// + 1 and the list has at most 17 lines.
constexpr int kMaxMidiInputsListed = 16;

// The index is also the offset from IDC_IO_RATE_44, so the four button ids must be consecutive and
// in this order.
const int32_t kRates[4] = {44100, 48000, 88200, 96000};

// Selects a stored position; one outside the box leaves it without a selection, as Windows does
// (wine would keep the previous one).
void Select(mfc::CComboBox& box, int32_t position) {
  box.SetCurSel(position >= 0 && position < box.GetCount() ? int(position) : -1);
}

void ShowError(HWND owner, const char* text) {
  ShowBox(owner, text, "Quillarvent", kBoxOk | kBoxIconError);
}
}  // namespace

// The range entry sends clicks on the ids from IDC_IO_RATE_44 to IDC_IO_RATE_96 to one handler.
// kEndOfMessages closes the table, so new entries belong above it.
const mfc::MessageEntry CIOSetupDialog::messageEntries[] = {
    mfc::OnCommand<&CIOSetupDialog::OnOutputDeviceChanged>(IDC_IO_OUTPUT_DEVICE, CBN_SELCHANGE),
    mfc::OnCommand<&CIOSetupDialog::OnMouseControllerToggled>(IDC_IO_MOUSE, BN_CLICKED),
    mfc::OnCommand<&CIOSetupDialog::OnControlPanel>(IDC_IO_CONTROL_PANEL, BN_CLICKED),
    mfc::OnCommand<&CIOSetupDialog::OnOkButton>(IDC_IO_OK, BN_CLICKED),
    mfc::OnCommand<&CIOSetupDialog::OnCancelButton>(IDC_IO_CANCEL, BN_CLICKED),
    mfc::OnCommandRange<&CIOSetupDialog::OnRateClicked>(BN_CLICKED, IDC_IO_RATE_44, IDC_IO_RATE_96),
    mfc::kEndOfMessages,
};
// The link to the base table lets messages without an entry here reach CDialog's handlers.
const mfc::MessageTable CIOSetupDialog::messageTable = {&mfc::CDialog::messageTable, CIOSetupDialog::messageEntries};

void CIOSetupDialog::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Control(dx, IDC_IO_MIDI_INPUT, midiInputBox_);
  mfc::DDX_Control(dx, IDC_IO_MIDI_CHANNEL, channelBox_);
  mfc::DDX_Control(dx, IDC_IO_MOUSE, mouseCheck_);
  mfc::DDX_Control(dx, IDC_IO_MOUSE_X_LABEL, mouseXLabel_);
  mfc::DDX_Control(dx, IDC_IO_MOUSE_Y_LABEL, mouseYLabel_);
  mfc::DDX_Control(dx, IDC_IO_MOUSE_X, mouseXBox_);
  mfc::DDX_Control(dx, IDC_IO_MOUSE_Y, mouseYBox_);
  mfc::DDX_Control(dx, IDC_IO_OUTPUT_DEVICE, outputDeviceBox_);
  mfc::DDX_Control(dx, IDC_IO_INPUT_PORT, inputPortBox_);
  mfc::DDX_Control(dx, IDC_IO_LEFT_OUTPUT, leftOutputBox_);
  mfc::DDX_Control(dx, IDC_IO_RIGHT_OUTPUT, rightOutputBox_);
  mfc::DDX_Control(dx, IDC_IO_CONTROL_PANEL, controlPanelButton_);
  mfc::DDX_Control(dx, IDC_IO_ASIO_GROUP, asioGroup_);
  mfc::DDX_Control(dx, IDC_IO_BUFFER_SIZE, bufferSizeEdit_);
  mfc::DDX_Control(dx, IDC_IO_GRANULARITY, granularityEdit_);
  mfc::DDX_Control(dx, IDC_IO_BUFFER_SIZE_LABEL, bufferSizeLabel_);
  mfc::DDX_Control(dx, IDC_IO_GRANULARITY_LABEL, granularityLabel_);
}

BOOL CIOSetupDialog::OnInitDialog() {
  mfc::CDialog::OnInitDialog();

  outputDeviceBox_.ResetContent();
  for (int32_t i = 0; i < GetDeviceCount(); ++i) outputDeviceBox_.AddString(GetDevice(i)->name);
  Select(outputDeviceBox_, outputDevice);
  // Called directly to fill the port boxes for the stored device. It also resets the rate to 44.1
  // kHz and the ports to the first entries, so the stored rate and ports have to be selected after
  // this call.
  OnOutputDeviceChanged();

  mouseCheck_.SetCheck(mouseAsController ? BST_CHECKED : BST_UNCHECKED);
  UpdateMouseControllerControls();

  // The rate shown; the field itself changes only by OK.
  int32_t rate = samplingRate;
  const OutputDeviceEntry* chosen = GetDevice(outputDevice);
  // For a device without the high rates, a stored 88200 or 96000 is shown as 48000, since those
  // buttons are disabled.
  if (chosen && !chosen->rateFlags[3] && rate > 48000) rate = 48000;
  for (int k = 0; k < 4; ++k) {
    // A rate that is none of the four matches nothing, and the 44.1 kHz button marked by
    // OnOutputDeviceChanged stays checked.
    if (kRates[k] != rate) continue;
    for (int j = 0; j < 4; ++j) CheckDlgButton(IDC_IO_RATE_44 + j, j == k ? BST_CHECKED : BST_UNCHECKED);
  }

  midiInputBox_.ResetContent();
  midiInputBox_.AddString("PC Keyboard");
  CMidiDevices* midi = GetMidiDevices();
  const int32_t inputs = midi->GetInputCount();
  for (int32_t d = 0; d < inputs && d < kMaxMidiInputsListed; ++d) {
    // Starts empty, and the result of the name call is not tested: each device gets a line, which
    // keeps box positions in step with device numbers.
    char name[kDeviceNameSize] = "";
    midi->GetInputName(d, name, kDeviceNameSize);
    midiInputBox_.AddString(name);
  }
  Select(midiInputBox_, midiInput);

  channelBox_.ResetContent();
  for (int c = 1; c <= 16; ++c) channelBox_.AddString(std::to_string(c).c_str());
  // Channels 1 to 16 stand at positions 0 to 15; OnOkButton adds the 1 back.
  Select(channelBox_, midiChannel - 1);

  for (mfc::CComboBox* box : {&mouseXBox_, &mouseYBox_}) {
    box->ResetContent();
    // "None" takes position 0, so a position equals its controller number: 64 is found at position
    // 64.
    box->AddString("None");
    for (int c = 1; c <= 127; ++c) box->AddString(std::to_string(c).c_str());
  }
  Select(mouseXBox_, mouseXController);
  Select(mouseYBox_, mouseYController);

  Select(inputPortBox_, inputChannel);
  Select(leftOutputBox_, leftOutput);
  Select(rightOutputBox_, rightOutput);
  return TRUE;
}

// Runs at start and whenever the user picks another device. Rate and port picks made for the
// previous device are dropped, because the new one may offer other rates and ports.
void CIOSetupDialog::OnOutputDeviceChanged() {
  const OutputDeviceEntry* entry = SelectedEntry();
  // A single flag governs both the 88.2 and the 96 kHz button; without a selected device both are
  // disabled.
  const bool high = entry && entry->rateFlags[3];
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IO_RATE_44 + 2), high);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_IO_RATE_44 + 3), high);
  for (int j = 0; j < 4; ++j) CheckDlgButton(IDC_IO_RATE_44 + j, j == 0 ? BST_CHECKED : BST_UNCHECKED);

  inputPortBox_.ResetContent();
  leftOutputBox_.ResetContent();
  rightOutputBox_.ResetContent();
  const bool asio = entry && entry->kind == kDeviceKindAsio;
  if (asio) {
    for (int32_t i = 0; i < entry->inputCount; ++i) inputPortBox_.AddString(entry->inputNames[i]);
  } else {
    // The placeholder gives the box an entry at position 0 for the selection below.
    inputPortBox_.AddString("No Input");
  }
  inputPortBox_.SetCurSel(0);
  if (asio) {
    // Loaded now so that "Control Panel" reaches it.
    GetDriverList()->loadDriver(entry->name);
    // Both boxes get the same full list, so left and right can be any two outputs, or the same
    // one.
    for (mfc::CComboBox* box : {&leftOutputBox_, &rightOutputBox_})
      for (int32_t i = 0; i < entry->outputCount; ++i) box->AddString(entry->outputNames[i]);
  } else {
    for (mfc::CComboBox* box : {&leftOutputBox_, &rightOutputBox_}) {
      box->AddString("Output 1");
      box->AddString("Output 2");
    }
  }
  // Left and right start on the first two outputs. When the dialog opens, OnInitDialog then
  // replaces them with the stored ports.
  leftOutputBox_.SetCurSel(0);
  rightOutputBox_.SetCurSel(1);
  UpdateAsioControls();
}

// Buffer size and granularity are shown for ASIO devices only. asio is true only with an entry
// present, which is what allows the reads through entry below.
void CIOSetupDialog::UpdateAsioControls() {
  const OutputDeviceEntry* entry = SelectedEntry();
  const bool asio = entry && entry->kind == kDeviceKindAsio;
  mfc::CWnd* controls[] = {&asioGroup_,        &controlPanelButton_, &bufferSizeLabel_,
                           &granularityLabel_, &bufferSizeEdit_,     &granularityEdit_};
  for (mfc::CWnd* control : controls) control->EnableWindow(asio);
  bufferSizeEdit_.SetWindowText(asio ? std::to_string(entry->bufferSize).c_str() : "");
  granularityEdit_.SetWindowText(asio ? std::to_string(entry->granularity).c_str() : "");
}

void CIOSetupDialog::OnMouseControllerToggled() {
  // The field follows at OK, so that Cancel leaves it as it was.
  UpdateMouseControllerControls();
}

void CIOSetupDialog::UpdateMouseControllerControls() {
  // Follows the check box, not the stored field, so the controls react before OK is pressed.
  const BOOL on = mouseCheck_.GetCheck() == BST_CHECKED;
  mfc::CWnd* controls[] = {&mouseXBox_, &mouseYBox_, &mouseXLabel_, &mouseYLabel_};
  for (mfc::CWnd* control : controls) control->EnableWindow(on);
}

void CIOSetupDialog::OnControlPanel() {
  // May be null when no device is selected; the panel is still tried, and the test further down
  // ends the method before the entry is used.
  OutputDeviceEntry* entry = GetDevice(outputDeviceBox_.GetCurSel());
  // The ASIO calls carry no device argument: they act on the driver that OnOutputDeviceChanged
  // loaded. It has to be initialized before its panel can be opened.
  if (asio::ASIOInit(GetDriverInfo()) != asio::ASE_OK) {
    ShowError(m_hWnd, "Could not initialize the current ASIO device!");
    return;
  }
  if (asio::ASIOControlPanel() != asio::ASE_OK) {
    ShowError(m_hWnd, "Could not show the control panel for the current ASIO device!");
    return;
  }
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  // The sizes are asked for after the panel call because the user may have changed them there. If
  // the query fails, the old values stay, without a message.
  if (asio::ASIOGetBufferSize(&minimum, &maximum, &preferred, &granularity) != asio::ASE_OK || !entry) return;
  // Written into the device list's entry at once, unlike the dialog's fields, which wait for OK.
  entry->bufferSize = preferred;
  entry->granularity = granularity;
  bufferSizeEdit_.SetWindowText(std::to_string(preferred).c_str());
}

void CIOSetupDialog::OnOkButton() {
  // A box without a selection keeps its field: -1 would be no device, channel 0 or port -1.
  const auto read = [](const mfc::CComboBox& box, int32_t& field, int32_t offset) {
    const int s = box.GetCurSel();
    if (s >= 0) field = s + offset;
  };
  // The offset turns a position into the field's value: position 9 in the channel box gives
  // channel 10, while the other boxes use the position itself. An offset here must match the one
  // used for selecting in OnInitDialog.
  read(midiInputBox_, midiInput, 0);
  read(channelBox_, midiChannel, 1);
  read(mouseXBox_, mouseXController, 0);
  read(mouseYBox_, mouseYController, 0);
  read(outputDeviceBox_, outputDevice, 0);
  read(inputPortBox_, inputChannel, 0);
  read(leftOutputBox_, leftOutput, 0);
  read(rightOutputBox_, rightOutput, 0);
  mouseAsController = mouseCheck_.GetCheck() == BST_CHECKED;
  // This is where a rate lowered for display becomes the stored one. With no button checked, the
  // old rate stays.
  for (int k = 0; k < 4; ++k)
    if (IsDlgButtonChecked(IDC_IO_RATE_44 + k) == BST_CHECKED) samplingRate = kRates[k];
  // Comes last because the base call ends the dialog, and the caller then reads the fields.
  mfc::CDialog::OnOK();
}

}  // namespace qv
