/*
 * Keeps keyed settings in a fixed array of entries and moves them to and from a text file. Each
 * entry packs its key and values into one text area of its own, and the pointers the getters hand
 * out lead into that area. Load cuts lines at "=" and passes ordinary keys through SetString to
 * SetValues, where entries are created and refilled; Save joins the values again. FindKey turns a
 * key into an index, and its -1 comes out of the index getters as null.
 */
#include "params/SettingsFile.h"

#include <cstdio>
#include <cstring>

#include "params/FileHelpers.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

// Leading decimal digits with an optional sign, as atoi reads them, saturated to 32 bits.
int32_t LeadingInt(const char* s) {
  if (!s) return 0;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    // Once v reaches 2^31, further digits are read but no longer added, so v cannot overflow 64
    // bits: "99999999999" stops at 9999999999 and is then clamped to 2147483647.
    if (v < 0x80000000LL) v = v * 10 + (*s - '0');
    ++s;
  }
  if (negative) v = -v;
  if (v > 0x7fffffffLL) v = 0x7fffffffLL;
  if (v < -0x80000000LL) v = -0x80000000LL;
  return int32_t(v);
}

void StripLineEnd(char* s) {
  size_t n = std::strlen(s);
  if (n > 0 && s[n - 1] == '\n') s[n - 1] = 0;
}

}  // namespace

CSettingsFile::CSettingsFile(const char* typeName, const char* path) {
  path_[0] = 0;
  typeName_[0] = 0;
  std::memset(entries_, 0, sizeof entries_);
  SetTypeName(typeName ? typeName : "");
  TakePath(path);
}

bool CSettingsFile::TakePath(const char* path) {
  // Null keeps the current path and counts as success, which lets Load() and Save() reuse the last
  // one.
  if (!path) return true;
  if (std::strlen(path) > size_t(kSettingsMaxPath)) return false;
  std::strcpy(path_, path);
  return true;
}

void CSettingsFile::SetTypeName(const char* name) { CopyBounded(typeName_, sizeof typeName_, name); }

void CSettingsFile::Clear() {
  for (int i = 0; i < keyCount_; ++i) {
    entries_[i].key = nullptr;
    entries_[i].valueCount = 0;
    for (char*& v : entries_[i].values) v = nullptr;
  }
  keyCount_ = 0;
}

int CSettingsFile::Load(const char* path) {
  // The keys go before the path is checked, so a failed load leaves none, while type name and
  // version keep their former values.
  Clear();
  if (!TakePath(path)) return kSettingsCannotOpen;
  if (!path_[0]) return kSettingsNoPath;
  FILE* f = std::fopen(path_, "r");
  if (!f) return kSettingsCannotOpen;
  char line[kSettingsLinePiece + 1];
  // A line longer than 254 characters arrives in pieces, and each piece is parsed as a line of its
  // own.
  while (std::fgets(line, sizeof line, f)) {
    // A comment may stand behind blanks: read as a key, "'..." would be written back at the
    // start of its line and read as a comment the next time, and the key would be lost then.
    const char* first = line;
    while (*first == ' ') ++first;
    if (*first == '\'') continue;
    char copy[sizeof line];
    std::memcpy(copy, line, sizeof line);
    char* parts[4];
    // Four slots hold at most three parts, so "a=b=c" counts 3 and is skipped; "a=" counts 2 and
    // creates a key without values.
    if (SplitString(copy, '=', parts, 4) != 2) continue;
    char* key = parts[0];
    char* value = parts[1];
    StripLineEnd(value);
    if (CompareNoCase(key, "Version") == 0) {
      char* dot = std::strchr(value, '.');
      int32_t major = LeadingInt(value);
      int32_t minor = dot ? LeadingInt(dot + 1) : 0;
      // Keep the word meaningful: minor fits its byte, major its remaining bits.
      if (major < 0) major = 0;
      if (major > 0x7fffff) major = 0x7fffff;
      if (minor < 0) minor = 0;
      if (minor > 255) minor = 255;
      // Version 1.25 becomes 1 * 256 + 25 = 281, which Save splits again with / and %. The largest
      // pair, 0x7fffff and 255, gives exactly 0x7fffffff.
      version_ = major * 256 + minor;
    } else if (CompareNoCase(key, "Type") == 0) {
      SetTypeName(value);
    } else {
      SetString(key, value);
    }
  }
  std::fclose(f);
  return kSettingsOk;
}

// The file is written beside its place and then put there in one step: a full disk or a crash
// while writing leaves the previous file whole, and any failure is reported.
int CSettingsFile::Save(const char* path) {
  if (!TakePath(path)) return kSettingsCannotOpen;
  if (!path_[0]) return kSettingsNoPath;
  char temporary[kSettingsMaxPath + 8];
  std::snprintf(temporary, sizeof temporary, "%s.tmp", path_);
  FILE* f = std::fopen(temporary, "w");
  if (!f) return kSettingsCannotOpen;
  bool ok = std::fprintf(f, "Type=%s\n", typeName_) >= 0;
  ok = ok && std::fprintf(f, "Version=%ld.%ld\n", static_cast<long>(version_ / 256),
                          static_cast<long>(version_ % 256)) >= 0;
  char joined[kSettingsTextArea];
  for (int i = 0; ok && i < keyCount_; ++i) {
    JoinStrings(entries_[i].values, ',', joined, sizeof joined);
    ok = std::fprintf(f, "%s=%s\n", entries_[i].key, joined) >= 0;
  }
  // fflush and fclose stand left of && so that they run even after an earlier failure; ferror has
  // to be asked before fclose ends the stream.
  ok = std::fflush(f) == 0 && ok && !std::ferror(f);
  ok = std::fclose(f) == 0 && ok;
  if (ok && PlatformReplaceFile(temporary, path_)) return kSettingsOk;
  std::remove(temporary);
  return kSettingsCannotOpen;
}

int CSettingsFile::FindKey(const char* key) const {
  if (!key) return -1;
  for (int i = 0; i < keyCount_; ++i)
    if (CompareNoCase(entries_[i].key, key) == 0) return i;
  return -1;
}

const char* CSettingsFile::GetKeyAt(int index) const {
  if (index < 0 || index >= keyCount_) return nullptr;
  return entries_[index].key;
}

const char* const* CSettingsFile::GetValuesAt(int index) const {
  if (index < 0 || index >= keyCount_) return nullptr;
  return entries_[index].values;
}

const char* const* CSettingsFile::GetValues(const char* key) const { return GetValuesAt(FindKey(key)); }

const char* CSettingsFile::GetFirstValueAt(int index) const {
  if (index < 0 || index >= keyCount_ || entries_[index].valueCount < 1) return nullptr;
  return entries_[index].values[0];
}

const char* CSettingsFile::GetString(const char* key) const { return GetFirstValueAt(FindKey(key)); }

int32_t CSettingsFile::GetInt(const char* key) const { return LeadingInt(GetString(key)); }

bool CSettingsFile::SetValues(const char* key, const char* const* list) {
  if (!key) return false;
  size_t keyLength = std::strlen(key);
  if (keyLength >= size_t(kSettingsTextArea - 1)) return false;
  int index = FindKey(key);
  if (index < 0 && keyCount_ >= kSettingsMaxKeys) return false;
  // Build the new area aside: the list may point into this very entry.
  char area[kSettingsTextArea];
  size_t used;
  if (index >= 0) {
    // An existing entry keeps the spelling it was created with, not the caller's.
    keyLength = std::strlen(entries_[index].key);
    std::memcpy(area, entries_[index].key, keyLength + 1);
  } else {
    std::memcpy(area, key, keyLength + 1);
  }
  used = keyLength + 1;
  size_t offsets[kSettingsMaxValues];
  int count = 0;
  int wanted = CountStrings(list, kSettingsMaxValues);
  for (int i = 0; i < wanted; ++i) {
    size_t n = std::strlen(list[i]);
    // The first value that does not fit ends the list, even if a later one would fit. The key
    // "Path" takes 5 bytes and leaves 251, enough for one value of 250 characters.
    if (used + n + 1 > sizeof area) break;
    std::memcpy(area + used, list[i], n + 1);
    offsets[count++] = used;
    used += n + 1;
  }
  if (index < 0) index = keyCount_++;
  SettingsEntry& e = entries_[index];
  std::memcpy(e.text, area, used);
  e.key = e.text;
  // Filling all 17 slots ends the list with null and clears pointers left from a longer one.
  for (int i = 0; i <= kSettingsMaxValues; ++i) e.values[i] = i < count ? e.text + offsets[i] : nullptr;
  e.valueCount = count;
  return true;
}

bool CSettingsFile::SetString(const char* key, const char* text) {
  char copy[kSettingsTextArea];
  CopyBounded(copy, sizeof copy, text);
  // 255 commas give 256 parts, which fill these slots exactly together with the null entry.
  // SetValues stops at the first empty part, so "a,,b" keeps only "a".
  char* parts[kSettingsTextArea + 1];
  SplitString(copy, ',', parts, kSettingsTextArea + 1);
  return SetValues(key, parts);
}

bool CSettingsFile::SetInt(const char* key, int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(n));
  return SetString(key, text);
}

bool CSettingsFile::SetDefault(const char* key, const char* text) {
  // A key that is present without values still counts as present, and false can mean either
  // present or refused.
  if (FindKey(key) >= 0) return false;
  return SetString(key, text);
}

bool CSettingsFile::SetDefaultInt(const char* key, int32_t n) {
  if (FindKey(key) >= 0) return false;
  return SetInt(key, n);
}

}  // namespace qv
