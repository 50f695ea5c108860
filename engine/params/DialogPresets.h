// The files the shared dialogs keep, and the process-wide tables they rewrite, apart from any
// window: Easy parameter presets ("qve", a settings file), MIDI-links presets ("qvl", kind
// "qvml") and tuning presets ("qvt", kind "qvtu"). The dialogs call these on the UI thread; the
// links and tuning loaders are also the one path by which a shell opens such a file.
//
// Threads: everything here runs on a UI thread. The Easy slots and Easy links are read by audio
// threads while they are rewritten (the store mirrors Easy words through them), so a slot is
// republished in an order a reader can follow (see PublishEasySlot); link tables and parameter
// words are written through the parameter store, whose writes are single published words.
#pragma once
#include <atomic>
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class ChunkDataParser;
class CComplexMidiSynthPreset;
class CSettingsFile;
struct EasySlot;

constexpr int kEasyLabelLength = 30;
constexpr const char* kEasyPresetType = "Easy Parameter Settings";

// Raised when the Easy labels or their parameters were stored; editors clear it when they
// have redrawn their Easy labels.
extern std::atomic<bool> EasyLabelsChanged;

// ---- Easy slots ----

// Rewrites slot s (0..7) of the process-wide table: the count falls to 0 first, the parameters
// are written, then the count is published (release). A reader that takes the count and reads
// only the entries below it sees the old slot, an empty one or the new one, never an entry that
// is not a parameter. Parameters outside 0..1033 are dropped; at most 16 are kept. A null label
// keeps the slot's label.
void PublishEasySlot(int32_t slot, const char* label, const int32_t* parameters, int32_t count);

// The label (cut to 30 characters) and the parameters of one "Easy n" value list: codes of no
// parameter, codes shorter than four characters and discrete parameters are skipped.
void ParseEasySlotValues(const char* const* values, char (&label)[32], int32_t (&parameters)[16],
                         int32_t* count);

// The text of a slot as the settings hold it: the label, then "," and the code of each
// parameter that is not negative; cut to size - 1 characters.
void FormatEasySlotText(const EasySlot& slot, char* out, int32_t size);

// Sets a slot's label (cut to 30 characters); the parameters stay.
void SetEasySlotLabel(int32_t slot, const char* label);

// Writes "Easy 1".."Easy 8" of the settings (when given) from the slots and rebuilds the Easy
// links: the first parameter of slot n links to n, every other entry to -1. Each link entry is
// written once, from its old value straight to its new one. Raises EasyLabelsChanged.
void StoreEasySlotsInSettings(CSettingsFile* settings);

// Saves the slots as an Easy parameter preset file; the settings file's result (0 written).
int SaveEasyPresetFile(const char* path);
// Loads an Easy parameter preset into the slots (labels and parameters only; the Easy links
// and the general settings wait for the dialog's OK). A missing key, or a file that cannot be
// read, leaves an empty slot. Returns the settings file's result.
int LoadEasyPresetFile(const char* path);

// ---- MIDI-links presets ----

constexpr int kMaxLinksInFile = 255;

// Fills the container: "Mnum" (the store's link count, at most 255), then one "M0xx" link entry
// per link of controllers 1..127 in table order, numbered from 1; returns the links written.
int32_t WriteMidiLinksPreset(const CComplexMidiSynthPreset& store, ChunkDataParser& parser);
// WriteMidiLinksPreset and ChunkDataParser::SaveToFile; the file's result.
int SaveMidiLinksFile(const CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);
// Loads a links file into the container and, when it holds "Mnum", replaces the store's links:
// "Mnum" 0 or less installs the default links, otherwise each entry 1..min(Mnum, 255) found is
// added (controller 0..127, a parameter that may be linked, minimum clamped to 0..127, 16 per
// controller), and the default links are installed when none was. Without "Mnum" nothing
// changes. Returns the container's result; on a failure nothing changes.
int LoadMidiLinksFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);
// The same file read, staged as a preset of links alone (its commit replaces the store's links;
// the engine takes them whole between two blocks). The default links are staged when the file
// names none that can be kept. Returns the container's result; nothing is staged on a failure or
// without "Mnum".
int StageMidiLinksFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);

// ---- tuning presets ----

constexpr int32_t kFirstTuningParam = 803;  // "Microtune: Note 0"
constexpr int32_t kTuningParamCount = 128;
constexpr ParameterValue kTuningDefaultWord = 64 << 7;  // no offset

// Fills the container with one "s_" entry per tuning parameter in parameter order.
void WriteTuningPreset(const CComplexMidiSynthPreset& store, ChunkDataParser& parser);
int SaveTuningFile(const CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);
// Loads a tuning file: each tuning word := the file's entry of its code (clamped to
// 0..16256), or 8192 when the file lacks it; written straight into the store's words without
// the change callback. Returns the container's result; on a failure nothing changes.
int LoadTuningFile(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);

}  // namespace qv
