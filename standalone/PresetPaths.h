// Paths and names of the standalone's preset tree, apart from the tree control: the tree's
// relative paths ("Folder\Name.tfx", joined by "\" as Windows writes them) put on the presets
// folder, labels the user types, the preset-name edit's text, the program combo's rows and the
// kinds of files the tree lists.
//
// Nothing here lets a path leave the presets folder: a label is one name (no "\", "/", ":" or
// ".."), a relative path has no absolute start and no ".." part, and a path longer than
// kPresetPathLimit characters is refused whole, never cut into another path.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qv {

constexpr int32_t kPresetPathLimit = 255;

// True when text may name a file or folder inside its parent folder.
bool IsPresetTreeLabel(const char* text);
// folder, "\" and relative (relative alone when folder is empty) into out (kPresetPathLimit + 1
// bytes or more); false, with out empty, when relative could leave the folder or the path
// would be longer than kPresetPathLimit.
bool BuildPresetFilePath(const char* folder, const char* relative, char* out, size_t size);
// The part of path below folder (letter case ignored in the folder part, as Windows compares
// paths): false unless path lies inside folder.
bool RelativePathInFolder(const char* path, const char* folder, char* out, size_t size);
// The preset-name edit's text for a loaded file: its name without folder and extension; false
// (out untouched) when the path has no "\" or no ".".
bool PresetNameOfPath(const char* path, char* out, size_t size);
// A program combo row: the slot as three digits, "-", and the slot's name, cut at its last "."
// and then taken after its last "\" when it has a "." ("005-(No Preset)", "012-Warm Pad").
void FormatProgramEntry(int32_t slot, const char* name, char* out, size_t size);
// The kind of a file the tree lists (whole, partial, tuning, MIDI-links or arpeggiator preset,
// of this maker and product by its header), or 0 for any other file.
uint32_t PresetLeafKind(const char* path);

}  // namespace qv
