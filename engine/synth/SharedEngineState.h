// The process-wide shared engine state. One CSharedEngineState exists per process: the first
// AcquireSharedEngine creates it, every later call returns it, ReleaseSharedEngine destroys it
// when the library unloads or the program exits.
//
// It owns what all engines of the process share: the general settings (GeneralSettings), the
// parameter tables and Easy slots, the preset library, the MIDI program bank, the lookup,
// shaper, wavetable and filter tables and the log; it sits at the top of the engine because it
// builds the tables of every layer. The values kept beside it are in params/ProcessValues.h.
//
// Threads: construction, destruction and SetSampleRate run on the host's or program's UI thread.
// Construction and destruction run while no engine of the process renders; SetSampleRate may run
// while other instances render: every rate-dependent table is built aside and published whole
// (a renderer reads a complete old or a complete new table), and no table memory is released
// before teardown, so a table pointer an engine still holds stays readable. Nothing here takes
// a lock.
#pragma once
#include <cstdint>

#include "params/ProcessValues.h"

namespace qv {

class CSharedEngineState {
 public:
  int16_t ReferencePitch = 220;   // Hz of MIDI note 57
  bool RateTablesBuilt = false;   // SetSampleRate skips an unchanged rate only when set

  CSharedEngineState(int32_t hostKind, int16_t hostMajor, int16_t hostMinor);
  ~CSharedEngineState();
  CSharedEngineState(const CSharedEngineState&) = delete;
  CSharedEngineState& operator=(const CSharedEngineState&) = delete;

  // Builds the rate-dependent tables (wavetable sets, rate tables, filter tables) when the rate
  // changed or they were never built, into the rate's slot (params/RateSlots.h). A rate of 0 or
  // below is ignored; so is a rate that finds no slot (every one held by engines at other
  // rates), with a log line.
  void SetSampleRate(int32_t rate);

  // Steps of construction.
  void LoadGeneralSettings();
  void BuildLookupTables();
  void InitVersionText();
};

// hostKind 0 standalone, 1 RTAS, 2 VST; the fourth argument is unused. Later calls return the
// first object and ignore their arguments. UI thread.
CSharedEngineState* AcquireSharedEngine(int32_t hostKind, int16_t hostMajor, int16_t hostMinor,
                                        int32_t spare = 0);
// Removes the mouse hook and destroys the state (which writes the settings); nothing when no
// state exists.
void ReleaseSharedEngine();
// The state, or null when none exists.
CSharedEngineState* GetSharedEngineState();

// Sets "Default Preset" to DefaultPresetName and writes the general settings file; the result of
// CSettingsFile::Save (0 written; 1 not written, the old file kept; 2 no path), 2 without
// settings. UI thread.
int SaveDefaultPresetSetting();

}  // namespace qv
