// What the I/O setup dialog owns besides its window: the output device list (MME devices first,
// in waveOut order, then the ASIO drivers that load and initialise), the ASIO driver list object,
// the driver information record, the stored device choices, and the conversions between device,
// port and MIDI names (as the settings store them) and list positions. The dialog class derives
// from it; the playback and the settings code read and write its fields directly.
//
// Threads: UI thread only, while the playback is stopped (the list loads drivers).
#pragma once
#include <cstdint>

#include "asio/Asio.h"

namespace qv {

constexpr int32_t kMaxOutputDevices = 16;
constexpr int32_t kMaxDeviceChannels = 16;
constexpr int32_t kDeviceNameSize = 32;  // 31 characters and the NUL
constexpr int32_t kDeviceKindMme = 0;
constexpr int32_t kDeviceKindAsio = 1;

struct OutputDeviceEntry {
  char name[kDeviceNameSize];
  int32_t deviceId;  // MME: waveOut device number; ASIO: index in the driver list
  int32_t kind;
  uint8_t rateFlags[4];  // 44100, 48000, 88200, 96000 Hz usable
  int32_t inputCount;    // channels listed below (at most 16)
  int32_t outputCount;
  int32_t bufferSize;  // ASIO: preferred size
  int32_t granularity;
  char inputNames[kMaxDeviceChannels][kDeviceNameSize];
  char outputNames[kMaxDeviceChannels][kDeviceNameSize];
};

class CIOSetupModel {
 public:
  CIOSetupModel();
  virtual ~CIOSetupModel();
  CIOSetupModel(const CIOSetupModel&) = delete;
  CIOSetupModel& operator=(const CIOSetupModel&) = delete;

  // Appends the MME devices, then the ASIO drivers; at most 16 entries in all.
  void BuildDeviceList();
  void AddMmeDevices();
  void AddAsioDevices();

  int32_t GetDeviceCount() const { return deviceCount_; }
  // Null outside the list.
  const OutputDeviceEntry* GetDevice(int32_t position) const;
  OutputDeviceEntry* GetDevice(int32_t position);
  asio::CAsioDriverList* GetDriverList() { return &driverList_; }
  asio::ASIODriverInfo* GetDriverInfo() { return &driverInfo_; }

  // Name to position: the position found (also stored in the field), else the field's current
  // value. Names compare exactly.
  int32_t SelectMidiInputByName(const char* name);
  int32_t SelectMidiOutputByName(const char* name);
  int32_t SelectOutputDeviceByName(const char* name);
  int32_t SelectInputPortByName(const char* name);
  int32_t SelectOutputPortByName(const char* name, int side);
  // Position to name, NUL-ended within size; empty for a position that names nothing.
  void GetMidiInputName(char* name, int32_t size) const;
  void GetMidiOutputName(char* name, int32_t size) const;
  void GetOutputDeviceName(char* name, int32_t size) const;
  void GetInputPortName(char* name, int32_t size) const;
  void GetOutputPortName(char* name, int32_t size, int side) const;

  // The stored choices.
  int32_t midiInput = 0;  // 0 the computer keyboard, n MIDI input device n - 1
  int32_t midiChannel = 1;
  int32_t midiOutput = 0;  // 0 "No Output"
  int32_t midiOutputChannel = 1;
  bool mouseAsController = false;
  int32_t mouseXController = 29;
  int32_t mouseYController = 30;
  int32_t outputDevice = 0;
  int32_t samplingRate = 44100;
  int32_t inputChannel = 0;
  int32_t leftOutput = 0;
  int32_t rightOutput = 1;

 private:
  OutputDeviceEntry* AppendDevice();
  void AddAsioDevice(int32_t index, const char* name);

  OutputDeviceEntry devices_[kMaxOutputDevices];
  int32_t deviceCount_ = 0;
  asio::CAsioDriverList driverList_;
  asio::ASIODriverInfo driverInfo_;
};

}  // namespace qv
