/*
 * Builds one list of output devices and translates the user's choices between names and positions
 * in it. BuildDeviceList comes first: each usable waveOut device or ASIO driver becomes an entry
 * through AppendDevice, and a driver stays loaded only while its entry is filled. The Select
 * methods then look a name up and store its position in a field, and the name getters read that
 * field back. Port lookups go through the entry at outputDevice, so the device has to be selected
 * before its ports.
 */
#include "standalone/IOSetupModel.h"

#include <cstring>

#include "params/LogFile.h"
#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"
#include "standalone/StandAlonePlatform.h"

namespace qv {

namespace {
// These texts are compared exactly on the way in and written unchanged on the way out, so changing
// one stops names saved earlier from matching.
constexpr char kPcKeyboard[] = "PC Keyboard";
constexpr char kNoOutput[] = "No Output";

bool IsYes(const char* text) {
  return text && (CompareNoCase(text, "Yes") == 0 || CompareNoCase(text, "True") == 0 || std::strcmp(text, "1") == 0);
}

// The winmm MIDI input (or output) device of that name, in device order; -1 when none.
int32_t FindMidiDevice(bool input, const char* name) {
  CMidiDevices* m = GetMidiDevices();
  const int32_t n = input ? m->GetInputCount() : m->GetOutputCount();
  for (int32_t d = 0; d < n; ++d) {
    char device[kDeviceNameSize] = {};
    const bool ok = input ? m->GetInputName(d, device, kDeviceNameSize) : m->GetOutputName(d, device, kDeviceNameSize);
    // A device whose name cannot be read is skipped but still uses up its number, so the result
    // stays a valid winmm device number. Of equal names the first wins.
    if (ok && std::strcmp(device, name) == 0) return d;
  }
  return -1;
}

// Position of name among count NUL-ended names of a device, or -1.
int32_t FindName(const char (*names)[kDeviceNameSize], int32_t count, const char* name) {
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}
}  // namespace

CIOSetupModel::CIOSetupModel() {
  std::memset(devices_, 0, sizeof devices_);
  std::memset(&driverInfo_, 0, sizeof driverInfo_);
}

CIOSetupModel::~CIOSetupModel() = default;

const OutputDeviceEntry* CIOSetupModel::GetDevice(int32_t position) const {
  return position >= 0 && position < deviceCount_ ? &devices_[position] : nullptr;
}

OutputDeviceEntry* CIOSetupModel::GetDevice(int32_t position) {
  return position >= 0 && position < deviceCount_ ? &devices_[position] : nullptr;
}

OutputDeviceEntry* CIOSetupModel::AppendDevice() {
  if (deviceCount_ >= kMaxOutputDevices) return nullptr;
  OutputDeviceEntry* e = &devices_[deviceCount_++];
  // Zeroing lets callers fill just the fields they know: MME entries keep bufferSize and
  // granularity at 0.
  std::memset(e, 0, sizeof *e);
  return e;
}

// MME goes first, so on equal names SelectOutputDeviceByName finds the MME entry. Nothing is
// emptied beforehand: a second call would append the same devices again.
void CIOSetupModel::BuildDeviceList() {
  AddMmeDevices();
  AddAsioDevices();
}

void CIOSetupModel::AddMmeDevices() {
  const int32_t n = PlatformWaveOutDeviceCount();
  for (int32_t d = 0; d < n && deviceCount_ < kMaxOutputDevices; ++d) {
    WaveOutDeviceCaps caps;
    std::memset(&caps, 0, sizeof caps);
    if (!PlatformGetWaveOutDeviceCaps(d, &caps)) continue;
    OutputDeviceEntry* e = AppendDevice();
    CopyBounded(e->name, kDeviceNameSize, caps.name, sizeof caps.name);
    // Skipped devices leave no gap in the list, so position and deviceId can differ: if device 0
    // fails its query, device 1 lands at position 0 with deviceId 1.
    e->deviceId = d;
    e->kind = kDeviceKindMme;
    e->rateFlags[0] = caps.stereo16At44100;
    e->rateFlags[1] = caps.stereo16At48000;
    // The caps have no 88200 Hz flag, so index 2 takes the answer for 96000 Hz.
    e->rateFlags[2] = caps.stereo16At96000;
    e->rateFlags[3] = caps.stereo16At96000;
    e->inputCount = 1;
    CopyBounded(e->inputNames[0], kDeviceNameSize, "No Input");
    e->outputCount = 2;
    CopyBounded(e->outputNames[0], kDeviceNameSize, "Output 1");
    CopyBounded(e->outputNames[1], kDeviceNameSize, "Output 2");
  }
}

void CIOSetupModel::AddAsioDevices() {
  int32_t n = driverList_.GetCount();
  // Testing n first keeps the warning away when there is no ASIO driver to disable.
  if (n > 0 && GeneralSettings && IsYes(GeneralSettings->GetString("Use MME Devices Only"))) {
    n = 0;
    ShowBox(nullptr, "You chose to disable ASIO devices, therefore real-time audio input will not be available.",
            "Quillarvent", kBoxOk | kBoxIconWarning);
  }
  for (int32_t i = 0; i < n && deviceCount_ < kMaxOutputDevices; ++i) {
    char name[kDeviceNameSize] = {};
    driverList_.GetName(i, name, kDeviceNameSize);
    // An exception from one driver is logged and the driver unloaded, so the loop still reaches
    // the remaining ones.
    try {
      AddAsioDevice(i, name);
    } catch (...) {
      WriteLogText("The driver for ", kLogMessage);
      WriteLogText(name, kLogMessage);
      WriteLogLine(" could not be loaded", kLogError);
      driverList_.removeCurrentDriver();
    }
  }
}

// The caller's loop guarantees the free entry that AppendDevice needs here. A driver that does not
// load or initialise returns before that call, so it leaves no entry behind.
void CIOSetupModel::AddAsioDevice(int32_t index, const char* name) {
  if (!driverList_.loadDriver(name)) return;
  if (asio::ASIOInit(&driverInfo_) != asio::ASE_OK) {
    driverList_.removeCurrentDriver();
    return;
  }
  OutputDeviceEntry* e = AppendDevice();
  static const double rates[4] = {44100.0, 48000.0, 88200.0, 96000.0};
  for (int r = 0; r < 4; ++r) e->rateFlags[r] = asio::ASIOCanSampleRate(rates[r]) == asio::ASE_OK;
  e->kind = kDeviceKindAsio;
  e->deviceId = index;
  CopyBounded(e->name, kDeviceNameSize, name);
  int32_t inputs = 0, outputs = 0;
  asio::ASIOGetChannels(&inputs, &outputs);
  // The entry holds 16 names per direction: the channels past them cannot be chosen.
  e->inputCount = inputs < 0 ? 0 : (inputs > kMaxDeviceChannels ? kMaxDeviceChannels : inputs);
  e->outputCount = outputs < 0 ? 0 : (outputs > kMaxDeviceChannels ? kMaxDeviceChannels : outputs);
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t count = side == 0 ? e->inputCount : e->outputCount;
    for (int32_t j = 0; j < count; ++j) {
      asio::ASIOChannelInfo info;
      std::memset(&info, 0, sizeof info);
      info.channel = j;
      info.isInput = side == 0 ? asio::ASIOTrue : asio::ASIOFalse;
      asio::ASIOGetChannelInfo(&info);
      CopyBounded(side == 0 ? e->inputNames[j] : e->outputNames[j], kDeviceNameSize, info.name, sizeof info.name);
    }
  }
  // Just the preferred size and the granularity are kept; the limits are dropped. The ASIO queries
  // speak to the loaded driver, so unloading it has to come last.
  int32_t minSize = 0, maxSize = 0;
  asio::ASIOGetBufferSize(&minSize, &maxSize, &e->bufferSize, &e->granularity);
  driverList_.removeCurrentDriver();
}

// Device numbers shift up by one because 0 means the computer keyboard: winmm device 2 is stored
// as 3, and GetMidiInputName subtracts the 1 again.
int32_t CIOSetupModel::SelectMidiInputByName(const char* name) {
  if (!name) return midiInput;
  if (std::strcmp(name, kPcKeyboard) == 0) return midiInput = 0;
  const int32_t d = FindMidiDevice(true, name);
  return d >= 0 ? (midiInput = d + 1) : midiInput;
}

int32_t CIOSetupModel::SelectMidiOutputByName(const char* name) {
  if (!name) return midiOutput;
  if (std::strcmp(name, kNoOutput) == 0) return midiOutput = 0;
  const int32_t d = FindMidiDevice(false, name);
  return d >= 0 ? (midiOutput = d + 1) : midiOutput;
}

// Only outputDevice changes. The port fields keep their numbers, which may lie past the new
// device's channels until ports are selected too.
int32_t CIOSetupModel::SelectOutputDeviceByName(const char* name) {
  if (!name) return outputDevice;
  for (int32_t i = 0; i < deviceCount_; ++i)
    if (std::strcmp(devices_[i].name, name) == 0) return outputDevice = i;
  return outputDevice;
}

int32_t CIOSetupModel::SelectInputPortByName(const char* name) {
  const OutputDeviceEntry* e = GetDevice(outputDevice);
  if (!name || !e) return inputChannel;
  const int32_t i = FindName(e->inputNames, e->inputCount, name);
  return i >= 0 ? (inputChannel = i) : inputChannel;
}

int32_t CIOSetupModel::SelectOutputPortByName(const char* name, int side) {
  int32_t& field = side == 0 ? leftOutput : rightOutput;
  const OutputDeviceEntry* e = GetDevice(outputDevice);
  if (!name || !e) return field;
  const int32_t i = FindName(e->outputNames, e->outputCount, name);
  return i >= 0 ? (field = i) : field;
}

void CIOSetupModel::GetMidiInputName(char* name, int32_t size) const {
  if (!name || size <= 0) return;
  CopyBounded(name, size_t(size), midiInput == 0 ? kPcKeyboard : "");
  if (midiInput != 0) GetMidiDevices()->GetInputName(midiInput - 1, name, size);
}

void CIOSetupModel::GetMidiOutputName(char* name, int32_t size) const {
  if (!name || size <= 0) return;
  CopyBounded(name, size_t(size), midiOutput == 0 ? kNoOutput : "");
  if (midiOutput != 0) GetMidiDevices()->GetOutputName(midiOutput - 1, name, size);
}

void CIOSetupModel::GetOutputDeviceName(char* name, int32_t size) const {
  const OutputDeviceEntry* e = GetDevice(outputDevice);
  if (name && size > 0) CopyBounded(name, size_t(size), e ? e->name : "");
}

void CIOSetupModel::GetInputPortName(char* name, int32_t size) const {
  const OutputDeviceEntry* e = GetDevice(outputDevice);
  // Guards against a channel number kept from a device with more inputs: channel 5 on an MME
  // entry, whose inputCount is 1, gives an empty name.
  const bool ok = e && inputChannel >= 0 && inputChannel < e->inputCount;
  if (name && size > 0) CopyBounded(name, size_t(size), ok ? e->inputNames[inputChannel] : "");
}

void CIOSetupModel::GetOutputPortName(char* name, int32_t size, int side) const {
  const OutputDeviceEntry* e = GetDevice(outputDevice);
  const int32_t port = side == 0 ? leftOutput : rightOutput;
  const bool ok = e && port >= 0 && port < e->outputCount;
  if (name && size > 0) CopyBounded(name, size_t(size), ok ? e->outputNames[port] : "");
}

}  // namespace qv
