// Platform-free text helpers: number, integer and note-name formats for parameter displays,
// and the small list operations (count, join, trim, split, sort by name) that the settings
// file, the preset library and the dialogs share. No state; callable from any thread that owns
// the buffers (never from render code: they format text).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text/CopyBounded.h"

namespace qv {

// Every writer below takes `size`, the bytes available in `out` including the NUL; the text is
// cut to size - 1 characters and always terminated (nothing is written when size < 1).

// CopyBounded(out, outSize, text, maxLength), the one bounded copy: platform/text/CopyBounded.h.

// Sign character (blank for exactly 0, "-" or "+"), then |x| with `decimals` decimals (1..3 scale
// the value; any other non-zero count writes "." and a zero fraction of that many digits), rounded to nearest with halves away from zero; the digits after the
// sign padded with blanks on the right to `width` when width is not 0; then a blank and `unit`
// when one is given. Non-finite or huge values are clamped first (NaN formats as 0).
void FormatValue(double x, char* out, const char* unit, int decimals, int width, int size);

// n in decimal ("-" only for negatives), padded with blanks on the right to `width` when width
// is not 0, then a blank and `unit` when given.
void FormatInteger(int32_t n, char* out, const char* unit, int width, int size);

// "C", "C#", ... "B" of note % 12, then note / 12: note 0 "C0", 60 "C5", 127 "G10".
void FormatNoteName(int32_t note, char* out, int size);

// Entries of a text list before the first null or empty one, at most `limit`; 0 for no list.
int CountStrings(const char* const* list, int limit = 0x7fffffff);

// out := the counted entries joined by `separator`; empty for an empty list.
void JoinStrings(const char* const* list, char separator, char* out, int size);

// Overwrites leading and trailing blanks (the space character only) with NULs and returns the
// first non-blank character (the text's own end for an all-blank text).
char* TrimBlanks(char* text);

// Cuts `text` in place at every `separator`, trims each part, stores the parts followed by a
// null entry and returns the number stored (at least 1). `capacity` is the number of slots in
// `parts`, the null entry included (at least 2); parts past capacity - 1 are dropped.
int SplitString(char* text, char separator, char** parts, int capacity);

// Stable sort of indices[0..count) so that names[indices[i]] ascend, compared without regard to
// ASCII letter case.
void SortIndicesByName(const char* const* names, int count, int32_t* indices);

// Case-insensitive (ASCII) comparison as the settings keys and the name sort use it: <0, 0, >0.
int CompareNoCase(const char* a, const char* b);

}  // namespace qv
