// The one bounded copy of a text into a fixed buffer, shared by the engine, the shells and our
// platform stand-ins (which depend on nothing of the engine, hence its place here; library
// qvtext).
#pragma once
#include <cstddef>

namespace qv {

// At most maxLength characters of text (fewer when its NUL comes first; null copies nothing),
// cut to outSize - 1, then a NUL. Returns the characters copied; nothing is written when outSize
// is 0. Reads no byte of text past the first NUL or the limit; out and text may overlap.
size_t CopyBounded(char* out, size_t outSize, const char* text, size_t maxLength = size_t(-1));

}  // namespace qv
