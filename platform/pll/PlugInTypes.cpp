/*
 * Copies text between NUL-terminated and length-prefixed strings and duplicates names, cutting
 * what does not fit.
 */
#include "pll/PlugInTypes.h"

#include <cstring>

void CopyCStringToPString(const char* text, Str255& out) {
  size_t n = text ? std::strlen(text) : 0;
  // The cut must come before the length byte is written: 256 would wrap to 0 there.
  if (n > 255) n = 255;
  out.bytes[0] = uint8_t(n);
  if (n) std::memcpy(out.bytes + 1, text, n);
}

void CopyPStringToCString(const Str255& text, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = text.bytes[0];
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text.bytes + 1, n);
  out[n] = 0;
}

char* CopyPlugInName(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  if (n > 255) n = 255;
  char* copy = new char[n + 1];
  if (n) std::memcpy(copy, name, n);
  copy[n] = 0;
  return copy;
}
