// The standalone's keys in the general settings: read once at start into the running choices,
// the I/O setup dialog's fields and the keyboard-shortcut rows, written back into the
// in-memory settings before the shared state is released (which writes the file).
//
// Threads: the UI thread, while nothing plays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "standalone/MidiQueues.h"

namespace qv {

class CSettingsFile;
class CIOSetupModel;
struct PlaybackChoices;

// The clamps of the loader.
int32_t ClampGuiRefreshInterval(int32_t ms);   // 25..125
int32_t ClampMmeBlockSize(int32_t samples);    // 128..1024, then down to a multiple of 128
int32_t ClampMmeBufferCount(int32_t count);    // 2..16
int16_t ClampMidiChannel(int32_t value);       // taken as 16 bits, then 1..16
int32_t ClampSamplingRate(int32_t rate);       // 44100..96000

// The settings key of shortcut row 0..19 ("F2".."F11", "Shift-F2".."Shift-F11").
const char* ShortcutKeyName(int row);
// The name of a row type as the settings write it ("No Message" for 0..7).
const char* ShortcutTypeName(int type);
// A key's values into a row: the type by name (letter case ignored; 0 when none matches), data 1
// and data 2 by their leading digits (0 when absent), each kept as its low 8 bits.
void ParseShortcutValues(const char* const* values, KeyboardShortcutRow* row);
// "type name,data 1,data 2".
void FormatShortcutValue(const KeyboardShortcutRow& row, char* out, size_t size);

// The twenty function-key rows from their keys; a missing key leaves its row as it was.
void LoadShortcutRows(const CSettingsFile& settings, KeyboardShortcutRow* rows);

// Reads the standalone's keys, in the order of the table. A device, port or MIDI name that is
// absent or not found leaves the dialog's position as it was; the running choices then take the
// dialog's. The mouse controllers also go to the process-wide values; the default preset text
// (process-wide, read by the shared state) is copied into defaultPreset.
void LoadStandAloneSettings(const CSettingsFile& settings, CIOSetupModel& ioSetup, PlaybackChoices& running,
                            KeyboardShortcutRow* rows, char* defaultPreset, size_t defaultPresetSize);
// Writes every key of the written order (existing keys in place, new ones appended) and puts the
// default preset path (at most 255 characters) into the process-wide text.
void SaveStandAloneSettings(CSettingsFile& settings, const CIOSetupModel& ioSetup, const PlaybackChoices& running,
                            const KeyboardShortcutRow* rows, bool mouseHookInstalled, const char* defaultPreset);

}  // namespace qv
