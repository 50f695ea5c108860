/*
 * Finds the length first and copies it in one memmove, so overlapping texts survive and the NUL
 * always fits.
 */
#include "CopyBounded.h"

#include <cstring>

namespace qv {

size_t CopyBounded(char* out, size_t outSize, const char* text, size_t maxLength) {
  if (outSize == 0) return 0;
  size_t n = 0;
  const size_t limit = maxLength < outSize - 1 ? maxLength : outSize - 1;
  if (text) {
    while (n < limit && text[n]) ++n;
    std::memmove(out, text, n);
  }
  out[n] = 0;
  return n;
}

}  // namespace qv
