// The MIDI program bank: 128 process-wide slots by program number, filled from the bank text
// file ("<N>=<preset file relative to the presets folder>" per line) and the presets it names.
// ReloadProgramBank runs on the UI thread (start-up, reload); the engines read the slots on the
// audio thread at a program change (CSynthEngine::LoadBankProgram) without a lock, through
// ReadProgramBankValues, which sees a slot's values wholly as they were or wholly as a load left
// them. A slot's values are written only after its preset loaded, so a failed line never
// half-fills a slot.
#pragma once
#include <cstdint>

namespace qv {

constexpr int kProgramBankSlotCount = 128;
constexpr int kProgramBankValueCount = 1072;

struct ProgramBankSlot {
  char name[128];   // the file name as written in the bank; "(No Preset)" when empty
  uint32_t kind;    // "elck" whole preset, "qvpp" partial preset, 0 empty
  int16_t value[kProgramBankValueCount];  // word to set, or -1 = leave unchanged; only 1..1033
};

extern ProgramBankSlot ProgramBankSlots[kProgramBankSlotCount];

// Reads the bank file into the slots (without emptying them first): 0 when the file was
// opened, -1 when it cannot be opened.
int LoadProgramBank(const char* path);
// Empties every slot and loads the bank file of the settings (GetProgramBankPath).
int ReloadProgramBank();
// Every slot: "(No Preset)", kind 0, all values -1.
void ClearProgramBank();

// Audio thread: slot's values as one whole, never a mix of two loads; it neither locks nor
// waits for a writer (a copy taken while a load rewrote the slot is taken again).
void ReadProgramBankValues(int slot, int16_t* values);
// UI thread: replaces slot's values so that ReadProgramBankValues sees old or new, never both.
void WriteProgramBankValues(int slot, const int16_t* values);

}  // namespace qv
