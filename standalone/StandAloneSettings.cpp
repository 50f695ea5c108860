/*
 * Moves the standalone's choices between the settings and three holders: the I/O dialog model, the
 * running choices and the shortcut rows. Loading clamps numbers, lets the model look up devices
 * and ports by name, then copies the model's positions into the running choices. Saving goes the
 * other way and turns the model's positions back into names. Shortcut rows pass through one parse
 * and one format function that share a table of type names, so a row written here can be read
 * again. The mouse controllers and the default preset also pass through process-wide values.
 */
#include "standalone/StandAloneSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"
#include "standalone/IOSetupModel.h"
#include "standalone/StandAlonePlayback.h"

namespace qv {

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// Message type names by type 0..15 (the status byte's high nibble).
const char* const kTypeNames[16] = {
    "No Message",     "No Message",         "No Message",      "No Message",
    "No Message",     "No Message",         "No Message",      "No Message",
    "Note Off",       "Note On",            "Poly Aftertouch", "Control Change",
    "Program Change", "Channel Aftertouch", "Pitch Wheel",     "System Message",
};

// The row number is the index here, and the text is also the settings key: row 0 is "F2", row 10
// is "Shift-F2". Reordering the entries would attach saved shortcuts to other rows.
const char* const kShortcutKeys[kShortcutRows] = {
    "F2",       "F3",       "F4",       "F5",       "F6",       "F7",       "F8",
    "F9",       "F10",      "F11",      "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5",
    "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9", "Shift-F10", "Shift-F11",
};

// atoi's leading digits of one value (absent: 0), as the row's byte.
uint8_t ByteOf(const char* value) { return value ? uint8_t(std::atoi(value)) : 0; }

}  // namespace

int32_t ClampGuiRefreshInterval(int32_t ms) { return Clamp(ms, 25, 125); }

// Both limits are multiples of 128, so rounding down after the clamp cannot leave the range: 300
// gives 300 / 128 = 2, so 256; 50 gives 128; 5000 gives 1024.
int32_t ClampMmeBlockSize(int32_t samples) { return Clamp(samples, 128, 1024) / 128 * 128; }

int32_t ClampMmeBufferCount(int32_t count) { return Clamp(count, 2, 16); }

// The cut to 16 bits comes before the clamp, so large values wrap first: 65546 becomes 10 and
// stays 10, while 40000 becomes -25536 and ends as 1.
int16_t ClampMidiChannel(int32_t value) { return int16_t(Clamp(int16_t(value), 1, 16)); }

// Limits the range only; a rate between the usual ones, such as 50000, passes unchanged.
int32_t ClampSamplingRate(int32_t rate) { return Clamp(rate, 44100, 96000); }

// A row outside the table gives an empty text, not null, so the result can be used as a string
// without a test.
const char* ShortcutKeyName(int row) { return row >= 0 && row < kShortcutRows ? kShortcutKeys[row] : ""; }

// The mask keeps the index inside the 16 names for whatever type is passed: 25 & 15 = 9 reads
// "Note On".
const char* ShortcutTypeName(int type) { return kTypeNames[type & 15]; }

void ParseShortcutValues(const char* const* values, KeyboardShortcutRow* row) {
  const char* fields[3] = {nullptr, nullptr, nullptr};
  // The list ends at its first null. Values after the third are ignored, and fields not reached
  // stay null, which the lines below read as type 0 and data 0.
  for (int i = 0; values && i < 3 && values[i]; ++i) fields[i] = values[i];
  row->type = 0;
  // The first match wins, so "No Message", which stands at 0 to 7, is read as 0. The values "note
  // on", "60", "100" give type 9, data 60 and 100.
  for (int t = 0; t < 16 && fields[0]; ++t) {
    if (CompareNoCase(fields[0], kTypeNames[t]) == 0) {
      row->type = uint8_t(t);
      break;
    }
  }
  // The cast to a byte wraps and does not limit: "300" is stored as 300 - 256 = 44.
  row->data1 = ByteOf(fields[1]);
  row->data2 = ByteOf(fields[2]);
}

// Type 9 with data 60 and 100 gives "Note On,60,100". Types 1 to 7 are written as "No Message" and
// so come back as 0. A text longer than the buffer is cut but still terminated.
void FormatShortcutValue(const KeyboardShortcutRow& row, char* out, size_t size) {
  std::snprintf(out, size, "%s,%d,%d", ShortcutTypeName(row.type), int(row.data1), int(row.data2));
}

void LoadShortcutRows(const CSettingsFile& s, KeyboardShortcutRow* rows) {
  // A missing key leaves its row as it was.
  for (int r = 0; r < kShortcutRows; ++r)
    if (const char* const* values = s.GetValues(ShortcutKeyName(r))) ParseShortcutValues(values, &rows[r]);
}

void LoadStandAloneSettings(const CSettingsFile& s, CIOSetupModel& io, PlaybackChoices& running,
                            KeyboardShortcutRow* rows, char* defaultPreset, size_t defaultPresetSize) {
  // These three go to the running choices only; SaveStandAloneSettings does not write their keys.
  running.guiRefreshInterval = ClampGuiRefreshInterval(s.GetInt("GUI Refresh Interval"));
  running.mmeBlockSize = ClampMmeBlockSize(s.GetInt("MME Device Buffer Size"));
  running.mmeBufferCount = ClampMmeBufferCount(s.GetInt("MME Device Number Of Buffers"));

  // Each lookup by name must come before the copy into the running choices, which then get either
  // the position found or the one the model already had.
  if (const char* name = s.GetString("Midi Input Device")) io.SelectMidiInputByName(name);
  running.midiInput = io.midiInput;
  io.midiChannel = ClampMidiChannel(s.GetInt("Midi Input Channel"));
  running.midiChannel = int16_t(io.midiChannel);
  if (const char* name = s.GetString("Midi Output Device")) io.SelectMidiOutputByName(name);
  // The MIDI output device and channel stay in the model; no running choice is set from them here.
  io.midiOutputChannel = ClampMidiChannel(s.GetInt("Midi Output Channel"));
  if (const char* name = s.GetString("Audio Output Device")) io.SelectOutputDeviceByName(name);
  running.outputDevice = io.outputDevice;
  io.samplingRate = ClampSamplingRate(s.GetInt("Sampling Rate"));
  running.samplingRate = io.samplingRate;
  if (const char* name = s.GetString("Side Chain Input Port")) io.SelectInputPortByName(name);
  running.inputPort = io.inputChannel;
  if (const char* name = s.GetString("Audio Output Port 1")) io.SelectOutputPortByName(name, 0);
  running.leftOutput = io.leftOutput;
  if (const char* name = s.GetString("Audio Output Port 2")) io.SelectOutputPortByName(name, 1);
  running.rightOutput = io.rightOutput;
  // One read feeds the process-wide value, the running choice and the dialog field, so all three
  // start out equal.
  io.mouseXController = running.mouseXController = MouseXController = s.GetInt("Mouse X Controller");
  io.mouseYController = running.mouseYController = MouseYController = s.GetInt("Mouse Y Controller");

  LoadShortcutRows(s, rows);

  CopyBounded(defaultPreset, defaultPresetSize, DefaultPresetName);
}

void SaveStandAloneSettings(CSettingsFile& s, const CIOSetupModel& io, const PlaybackChoices& running,
                            const KeyboardShortcutRow* rows, bool mouseHookInstalled, const char* defaultPreset) {
  // One buffer serves all names and shortcut texts, so each text has to be handed to the settings
  // before the next call overwrites it.
  char name[256];
  io.GetMidiInputName(name, sizeof name);
  s.SetString("Midi Input Device", name);
  io.GetMidiOutputName(name, sizeof name);
  s.SetString("Midi Output Device", name);
  io.GetOutputDeviceName(name, sizeof name);
  s.SetString("Audio Output Device", name);
  s.SetInt("Midi Input Channel", io.midiChannel);
  s.SetInt("Midi Output Channel", io.midiOutputChannel);
  s.SetInt("Sampling Rate", io.samplingRate);
  io.GetInputPortName(name, sizeof name);
  s.SetString("Side Chain Input Port", name);
  io.GetOutputPortName(name, sizeof name, 0);
  s.SetString("Audio Output Port 1", name);
  io.GetOutputPortName(name, sizeof name, 1);
  s.SetString("Audio Output Port 2", name);
  // The mouse controllers are taken from the running choices, while the channels and the rate come
  // from the model. A controller changed only in the model is not written.
  s.SetInt("Mouse X Controller", running.mouseXController);
  s.SetInt("Mouse Y Controller", running.mouseYController);
  for (int r = 0; r < kShortcutRows; ++r) {
    FormatShortcutValue(rows[r], name, sizeof name);
    s.SetString(ShortcutKeyName(r), name);
  }
  s.SetString("Enable Mouse As Midi Controller", mouseHookInstalled ? "True" : "False");
  // The preset gets no settings key here: it goes into the same process-wide text that
  // LoadStandAloneSettings copies from.
  CopyBounded(DefaultPresetName, sizeof DefaultPresetName, defaultPreset, 255);
}

}  // namespace qv
