// Band-limited wavetable sets: two process-wide banks of single-cycle tables (512 and 1024
// samples), five families each (sine, triangle, square, sawtooth, impulse), one record per MIDI
// note, so that a note never reads a harmonic above 20 kHz nor, from its source tables, one at or
// above the Nyquist frequency (below about 40 kHz the top notes play the plain sine, as the
// harmonic count of one asks, even where that lies above Nyquist).
//
// The tables are built from WaveSourceTables: per family 96 one-cycle tables of 1024 int16
// samples, table j band-limited for the note j semitones above the 1024-sample bank's base
// note. We generate them once per process (deterministically, by inverse FFT) instead of
// shipping them.
//
// Ownership and threads: the shared engine state calls AllocateWavetableRecords at construction,
// BuildWavetableSet512 then BuildWavetableSet1024 on every sample-rate change (UI thread, while
// other instances may render) and FreeWavetableRecords at teardown. A bank is built aside for
// each rate (records and tables of its own) and published record by record: each record pointer
// is swapped whole, so a reader sees a complete old or a complete new record and its tables. A
// rate met before republishes its build, and no build is released before teardown, so a table
// pointer an oscillator copied stays readable. Render code reads records (GetWaveTableRecord)
// and tables without locks. Each rate slot (params/RateSlots.h) also has the records of its own
// rate's build, published whole: a thread with a current slot reads those, any other the records
// published last (WavetableSets).
#pragma once
#include <cstdint>

#include "params/RateSlots.h"

namespace qv {

struct WaveTableRecord {
  float* TableStart;
  float* ReadTable;  // == TableStart when built; the additive oscillator changes its own copy
  float* TableEnd;   // TableStart + Length
  int32_t Length;    // 512 or 1024
  int32_t LoopStart;
  int32_t LoopEnd;
  float BuildRate;           // Hz the table set was built for (half the rate above 48 kHz, 1024 bank)
  double BaseFrequency;      // BuildRate / Length
  double IncrementPerHertz;  // 16.16 phase increment per output sample for 1 Hz
  int16_t BaseNote;
  int16_t BaseCents;
};

constexpr int kWaveFamilyCount = 5;  // 0 sine, 1 triangle, 2 square, 3 sawtooth, 4 impulse
constexpr int kWaveNoteCount = 128;
constexpr int kWaveGuard = 16;

struct WaveTableFamily {
  int32_t Count;                    // 128
  int32_t NoteMap[kWaveNoteCount];  // note -> record index (identity)
  WaveTableRecord* Records[kWaveNoteCount];
};

struct WaveTableBank {
  WaveTableFamily Families[kWaveFamilyCount];
};

constexpr int kWaveBank512 = 0;
constexpr int kWaveBank1024 = 1;
extern WaveTableBank WavetableSets[2];
// Per bank and rate slot: the records of the slot's build, family * 128 + note; null before
// AllocateWavetableRecords and after FreeWavetableRecords.
extern const WaveTableRecord* SlotWaveTableRecords[2][kRateSlotCount];

// Source data: index family * 128 + j for families 1..4 and j = 0..95; other entries null.
constexpr int kWaveSourceTables = 96;
constexpr int kWaveSourceLength = 1024;
extern const int16_t* WaveSourceTables[kWaveFamilyCount * 128];
// Highest harmonic that source table j (0..95) holds.
int32_t WaveSourceHarmonicLimit(int32_t j);
// Generates the source tables and binds the index, on the first call only. UI thread.
void BindWaveSourceTables();

// UI thread. Allocate is idempotent (builds call it when the state has not) and publishes records
// without tables until the first build; Free (teardown, nothing renders) releases every build
// once and leaves the banks empty (null records).
void AllocateWavetableRecords();
void FreeWavetableRecords();
// (Re)build one bank for sampleRate (Hz, > 0) and the reference pitch (Hz of note 57).
void BuildWavetableSet512(int32_t sampleRate, int16_t referencePitch);
void BuildWavetableSet1024(int32_t sampleRate, int16_t referencePitch);

// Record of a bank, family and note; family and note are clamped to their ranges.
// Reads the calling thread's rate slot (params/RateSlots.h).
inline const WaveTableRecord* GetWaveTableRecord(int bank, int family, int note) {
  const int b = bank ? 1 : 0;
  const int fi = family < 0 ? 0 : (family >= kWaveFamilyCount ? kWaveFamilyCount - 1 : family);
  const WaveTableFamily& f = WavetableSets[b].Families[fi];
  const int n = note < 0 ? 0 : (note >= kWaveNoteCount ? kWaveNoteCount - 1 : note);
  const int slot = CurrentRateSlot();
  if (slot != kLatestRateSlot) {
    const WaveTableRecord* records = __atomic_load_n(&SlotWaveTableRecords[b][slot], __ATOMIC_ACQUIRE);
    return records ? &records[fi * kWaveNoteCount + f.NoteMap[n]] : nullptr;
  }
  return __atomic_load_n(&f.Records[f.NoteMap[n]], __ATOMIC_ACQUIRE);
}

}  // namespace qv
