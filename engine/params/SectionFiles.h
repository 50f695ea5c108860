// Preset, tab and section files: what the context menu's Save and Load items do, apart from any
// window, so that the VST editor and the RTAS plug-in share them.
//
// A whole preset is a chunk file of kind "elck" in the presets folder. A tab or section file is a
// partial preset (kind "qvpp") under the partial presets folder: a tab's files in the sub-folder
// of its folder name ("Osc", "Filter" ...), a section's in the sub-folder of the section's folder
// name ("Envelopes" ...), files of several sections in the partial presets folder itself.
//
// Loading a tab or section file does not write the store by itself: it computes the words and
// links the file sets (SectionFileValues), moved from the unit they were saved from onto the
// target by the sections' code prefixes, and the shell applies them its own way (the editor
// writes the words and then its controls follow; the RTAS plug-in sets its host controls). A
// whole preset found in a tab or section folder is handed to the shell in host-chunk form and
// goes through the store's staging like every other preset.
//
// Threads: a shell's UI thread. Words are written as single published words beside the audio
// thread; whole presets go through the staging area.
#pragma once
#include <cstddef>
#include <cstdint>

#include "params/ChunkDataParser.h"
#include "params/MidiLinks.h"
#include "params/ParamTypes.h"

namespace qv {

class CComplexMidiSynthPreset;

// ---- names ----

// The tab as the menu names it: "Common", "Arpeggiator", "Patterns", "MIDI LFO", "FX", "Osc 1".."Osc 3",
// "Filter 1".."Filter 3", "Mod 1".."Mod 4"; "" outside 0..14.
const char* GetTabMenuName(int32_t tab);
// The tab's sub-folder of the partial presets folder ("Osc", "Filter", "Modulator", "MIDI LFO",
// "Common", "Arpeggiator", "Patterns", "FX"); "" outside.
const char* GetTabFolderName(int32_t tab);
// A section (global 0..53) as the menu names it: the tab's kind word dropped ("General"),
// envelopes by what they shape ("Volume Envelope"), twins numbered ("Pattern 2"); "" outside.
const char* GetSectionMenuName(int32_t section);

// ---- section lists ----

constexpr uint8_t kSectionListEnd = 255;
// Group codes of one save and the end mark: the most sections one tab has, and room beyond.
constexpr int kTabSectionListSize = 17;
// What the section picker can choose: every section and the end mark.
constexpr int kPickedSectionListSize = 55;

// Every section of the tab, as group codes tab * 16 + 0, 1 ..., ending with the tab's last
// section (also for the last tab of the table), then 255. Returns the number of sections; a tab
// outside 0..14 gives the end mark alone.
int32_t MakeTabSectionList(int32_t tab, uint8_t (&list)[kTabSectionListSize]);

// ---- folders (limit characters and a NUL; a path that does not fit is refused, never cut) ----

bool GetTabFilesFolder(int32_t tab, char* out, int32_t limit);
bool GetSectionFilesFolder(int32_t tab, int32_t section, char* out, int32_t limit);
// folder, a separator and a file's path relative to it, when the relative path stays inside the
// folder and the whole fits in limit characters; false (out empty) otherwise.
bool JoinFilePath(const char* folder, const char* relativePath, char* out, int32_t limit);

// ---- loading ----

// The words and links a tab or section file sets.
struct SectionFileValues {
  int16_t words[kSynthParamCount];  // clamped to the parameter; -1 = the file sets none
  int32_t linkCount;
  MidiLink links[kMaxStagedLinks];  // to add to the links the store has
};

// What a file found in a tab or section folder turned out to be.
enum class SectionFileKind {
  kNothing,      // no preset file, unreadable, or nothing in it fits the target
  kWholePreset,  // a whole preset: `wholeParser` holds it in host-chunk form
  kValues,       // a partial preset: `values` holds what it sets on the target
};

// Reads the file at path for the target tab, or for the target section (tab, section within it)
// when section >= 0. A partial preset is read with `partialParser` (kind "qvpp"); its words are
// moved from the first candidate unit present in the file (the target first, then every other
// tab or section of the same name in table order) onto the target; other words it holds stay
// where they are. A candidate without parameters never matches. A whole preset is read with
// `wholeParser` (kind "elck") without parsing; *chunkSize is then its size. Nothing is returned
// as found when a read fails.
SectionFileKind ReadSectionFile(const char* path, int32_t tab, int32_t section, ChunkDataParser& wholeParser,
                                ChunkDataParser& partialParser, SectionFileValues& values, int32_t* chunkSize);

// Moves the words of one section onto another in place: each word of a member of the source
// section goes to the parameter whose code has the target's prefix in place of the source's and
// leaves its own place. Sections are global numbers.
void MoveSectionValues(int16_t* words, int32_t sourceSection, int32_t targetSection);

// The store's part of a load: every word the file sets, written at once (not staged, no change
// callback), then its links added (AddSectionFileLinks).
void ApplySectionFileValues(CComplexMidiSynthPreset& store, const SectionFileValues& values);
// The file's links added to the ones the store has (the store refuses what it cannot hold); a
// shell that sets the words its own way (through its host's controls) adds the links with this.
void AddSectionFileLinks(CComplexMidiSynthPreset& store, const SectionFileValues& values);

// ---- host chunks ----

// Parses a chunk in host form (header words 0..5 big-endian, byteCount bytes handed over) into
// parser: its size word must lie between the header and byteCount. Returns 0, or a chunk error
// and then the parser is left empty.
int ParseHostChunk(ChunkDataParser& parser, const void* chunk, int32_t byteCount);

// Reads a preset file into parser's buffer without parsing and turns its header to host form.
// Returns 0 and the chunk's size in *size, or the reader's error (nothing changed then).
int ReadFileAsHostChunk(ChunkDataParser& parser, const char* path, int32_t* size);

// ---- the commands, with the shell's and the user's parts behind seams ----

// What the shell does its own way.
class CPresetFileShell {
 public:
  virtual CComplexMidiSynthPreset* GetFileStore() = 0;
  // A whole preset in host-chunk form (the editor stages it through its SetChunk).
  virtual void StageWholePreset(const uint8_t* chunk, int32_t size) = 0;
  // What a tab or section file sets (the editor: ApplySectionFileValues, then its controls).
  virtual void ApplyFileValues(const SectionFileValues& values) = 0;

 protected:
  ~CPresetFileShell() = default;
};

// The user's part: file dialogs, the section picker and message boxes (Win32 in the shells,
// fakes in the tests).
class CPresetFileUi {
 public:
  // The save or open dialog for files of the extension, opening in folder. True and the chosen
  // path; false when cancelled.
  virtual bool ChooseFile(bool save, const char* extension, const char* title, const char* folder, char* path,
                          size_t size) = 0;
  // The section picker. True and the chosen group codes ended by 255 when it is confirmed.
  virtual bool ChooseSections(uint8_t (&groups)[kPickedSectionListSize]) = 0;
  virtual void ShowMessage(const char* caption, const char* text) = 0;

 protected:
  ~CPresetFileUi() = default;
};

constexpr const char* kPresetFileExtension = "tfx";
constexpr const char* kPresetFileTitle = "Quillarvent Presets";
constexpr const char* kSaveFailedText = "The file could not be saved:";
constexpr int32_t kPathLimit = 255;
constexpr int kNothingSaved = 1;

// The file commands of one editor (or RTAS process), with its four containers: the preset file
// parser and the partial file parser for files, and two for applying chunks. UI thread.
class CPresetFileCommands {
 public:
  CPresetFileCommands(CPresetFileShell& shell, CPresetFileUi& ui);
  CPresetFileCommands(const CPresetFileCommands&) = delete;
  CPresetFileCommands& operator=(const CPresetFileCommands&) = delete;

  // Each shows the save dialog in its folder (created when missing; the multi-section save shows
  // the picker first). The file's result: 0, or the writer's code after a message box captioned
  // "Quillarvent"; kNothingSaved when a dialog was cancelled or the tab or section does not exist.
  int SavePresetFile();
  int SaveTabFile(int32_t tab);
  int SaveSectionFile(int32_t tab, int32_t section);
  int SaveMultipleSectionsFile();

  // relativePath: a file inside the tab's (section's) folder; null or "" opens the dialog there.
  void LoadTabFile(int32_t tab, const char* relativePath);
  void LoadSectionFile(int32_t tab, int32_t section, const char* relativePath);

  // The editor's chunk loader: kind "elck" or "qvpp" in host form, byteSize bytes. A chunk that
  // does not parse stages nothing. Returns 0.
  int32_t SetChunk(uint32_t kind, const void* data, int32_t byteSize);

  ChunkDataParser& GetPresetFileParser() { return presetFile_; }
  ChunkDataParser& GetPartialFileParser() { return partialFile_; }

 private:
  // groups null: the whole preset.
  int Save(const char* folder, const uint8_t* groups, bool multiple);
  void Load(int32_t tab, int32_t section, const char* folder, const char* relativePath);

  CPresetFileShell& shell_;
  CPresetFileUi& ui_;
  ChunkDataParser presetFile_;    // "elck"
  ChunkDataParser partialFile_;   // "qvpp"
  ChunkDataParser applyPreset_;   // "elck"
  ChunkDataParser applyPartial_;  // "qvpp"
  SectionFileValues values_;
};

}  // namespace qv
