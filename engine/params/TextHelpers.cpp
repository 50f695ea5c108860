/*
 * Writes numbers and note names as text into the caller's buffers, and takes text lists apart and
 * joins them again. The writers share append helpers that carry the current length along and drop
 * what does not fit. Lists are pointer arrays ended by null: SplitString makes one inside the
 * caller's own text, and JoinStrings walks one as far as CountStrings reaches. CompareNoCase
 * supplies the order for the index sort.
 */
#include "params/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Appends text to out[0..size), keeping the NUL; `len` tracks the current length.
void Append(char* out, int size, int& len, const char* text) {
  if (!text) return;
  while (*text && len < size - 1) out[len++] = *text++;
  out[len] = 0;
}

void AppendChar(char* out, int size, int& len, char c) {
  if (len < size - 1) {
    out[len++] = c;
    out[len] = 0;
  }
}

// Decimal digits of a non-negative value, at least `minDigits` (zero-filled on the left).
void AppendDigits(char* out, int size, int& len, int64_t v, int minDigits) {
  char tmp[24];
  int n = 0;
  do {
    // The lowest digit is stored first and the last loop turns the order round: 5 with minDigits 3
    // is stored as 5, 0, 0 and written "005".
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 20);
  while (n < minDigits && n < 20) tmp[n++] = '0';
  while (n > 0) AppendChar(out, size, len, tmp[--n]);
}

int LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

void FormatValue(double x, char* out, const char* unit, int decimals, int width, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  int len = 0;
  // Only 1..3 decimals scale the value; any other non-zero count still writes "." and a zero
  // fraction filled to that many digits.
  int64_t scale = decimals == 1 ? 10 : (decimals == 2 ? 100 : (decimals == 3 ? 1000 : 1));
  int places = decimals;
  if (std::isnan(x)) x = 0.0;
  char sign = '+';
  // Taking the sign off first is what rounds halves away from zero: -1.25 with one decimal gives
  // "-", then 1.25 * 10 + 0.5 = 13, written "-1.3".
  if (x == 0.0) {
    sign = ' ';
  } else if (x < 0.0) {
    sign = '-';
    x = -x;
  }
  AppendChar(out, size, len, sign);
  // Clamp before converting: a display never needs more than 15 digits.
  double scaled = x * double(scale) + 0.5;
  if (!(scaled < 1e15)) scaled = 1e15;
  int64_t n = int64_t(std::floor(scaled));
  // Counting from behind the sign makes width cover digits and point alone, whereas FormatInteger
  // counts its "-" in the width.
  int start = len;
  AppendDigits(out, size, len, n / scale, 1);
  if (places) {
    AppendChar(out, size, len, '.');
    AppendDigits(out, size, len, n % scale, places);
  }
  while (width > 0 && len - start < width && len < size - 1) AppendChar(out, size, len, ' ');
  if (unit) {
    AppendChar(out, size, len, ' ');
    Append(out, size, len, unit);
  }
}

void FormatInteger(int32_t n, char* out, const char* unit, int width, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  int len = 0;
  if (n < 0) AppendChar(out, size, len, '-');
  // Widening before the negation keeps -2147483648 in range.
  AppendDigits(out, size, len, n < 0 ? -int64_t(n) : int64_t(n), 1);
  while (width > 0 && len < width && len < size - 1) AppendChar(out, size, len, ' ');
  if (unit) {
    AppendChar(out, size, len, ' ');
    Append(out, size, len, unit);
  }
}

void FormatNoteName(int32_t note, char* out, int size) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  if (!out || size < 1) return;
  out[0] = 0;
  int len = 0;
  // Floor division keeps the name index inside the table for any note.
  int32_t octave = note >= 0 ? note / 12 : -((11 - int64_t(note)) / 12);
  // Note -1 gives octave -((11 + 1) / 12) = -1 and pitch -1 + 12 = 11, so "B-1"; plain division
  // would give octave 0 and a negative index.
  int32_t pitch = int32_t(int64_t(note) - int64_t(octave) * 12);
  Append(out, size, len, kNames[pitch]);
  if (octave < 0) AppendChar(out, size, len, '-');
  AppendDigits(out, size, len, octave < 0 ? -int64_t(octave) : int64_t(octave), 1);
}

int CountStrings(const char* const* list, int limit) {
  if (!list) return 0;
  int n = 0;
  while (n < limit && list[n] && list[n][0]) ++n;
  return n;
}

void JoinStrings(const char* const* list, char separator, char* out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  int len = 0;
  int count = CountStrings(list);
  for (int i = 0; i < count; ++i) {
    if (i) AppendChar(out, size, len, separator);
    Append(out, size, len, list[i]);
  }
}

char* TrimBlanks(char* text) {
  if (!text) return text;
  char* first = text;
  while (*first == ' ') *first++ = 0;
  size_t len = std::strlen(first);
  while (len > 0 && first[len - 1] == ' ') first[--len] = 0;
  return first;
}

int SplitString(char* text, char separator, char** parts, int capacity) {
  if (!parts || capacity < 1) return 0;
  if (capacity < 2 || !text) {
    parts[0] = nullptr;
    return 0;
  }
  int count = 0;
  char* part = text;
  for (;;) {
    char* cut = std::strchr(part, separator);
    // strchr finds the closing NUL when asked for 0, and the loop would then run on past the text;
    // a zero separator therefore leaves one part.
    if (separator == 0) cut = nullptr;
    if (cut) *cut = 0;
    // The separator is already a NUL here, so trimming stays within this part. Cutting goes on
    // even when the slots are full.
    if (count < capacity - 1) parts[count++] = TrimBlanks(part);
    if (!cut) break;
    part = cut + 1;
  }
  parts[count] = nullptr;
  return count;
}

// Neither text may be null. The closing NUL sorts lowest, so "Osc" comes before "Osc 1".
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = LowerAscii(static_cast<unsigned char>(*a));
    int cb = LowerAscii(static_cast<unsigned char>(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void SortIndicesByName(const char* const* names, int count, int32_t* indices) {
  if (!names || !indices || count < 2) return;
  // Null names compare as empty and come first; equal names keep the order they had in indices.
  std::stable_sort(indices, indices + count, [names](int32_t a, int32_t b) {
    return CompareNoCase(names[a] ? names[a] : "", names[b] ? names[b] : "") < 0;
  });
}

}  // namespace qv
