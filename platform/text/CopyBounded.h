// The one bounded copy of a text into a fixed buffer, shared by the engine, the shells and our
// platform stand-ins (which depend on nothing of the engine, hence its place here).
#pragma once
#include <cstddef>
#include <cstring>

namespace qv {

// At most maxLength characters of text (fewer when its NUL comes first; null copies nothing),
// cut to outSize - 1, then a NUL. Returns the characters copied; nothing is written when outSize
// is 0. Reads no byte of text past the first NUL or the limit.
inline size_t CopyBounded(char* out, size_t outSize, const char* text, size_t maxLength = size_t(-1)) {
  if (outSize == 0) return 0;
  size_t n = 0;
  const size_t limit = maxLength < outSize - 1 ? maxLength : outSize - 1;
  if (text) {
    const void* nul = std::memchr(text, 0, limit);
    n = nul ? size_t(static_cast<const char*>(nul) - text) : limit;
    std::memmove(out, text, n);
  }
  out[n] = 0;
  return n;
}

}  // namespace qv
