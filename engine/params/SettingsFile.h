// CSettingsFile: a keyed text file ("Type=" line, "Version=" line, then one "key=v1,v2,..."
// line per key) held whole in memory. Used for the process-wide general settings and for the
// Easy parameter presets. Keys compare without regard to ASCII case and keep the case they were
// created with; each key holds up to 16 values. Plain object, no locks: the general settings are
// used on the shells' UI threads at start-up and shut-down only.
#pragma once
#include <cstdint>

namespace qv {

constexpr int kSettingsMaxKeys = 256;
constexpr int kSettingsMaxValues = 16;
constexpr int kSettingsTextArea = 256;     // key and values, each with its NUL
constexpr int kSettingsMaxPath = 254;      // characters
constexpr int kSettingsMaxTypeName = 62;   // characters
constexpr int kSettingsLinePiece = 254;    // characters read per line piece

// Results of Load and Save.
constexpr int kSettingsOk = 0;
constexpr int kSettingsCannotOpen = 1;
constexpr int kSettingsNoPath = 2;

struct SettingsEntry {
  char* key;                                   // into text
  int32_t valueCount;                          // 0..16
  char* values[kSettingsMaxValues + 1];        // into text; null after the last value
  char text[kSettingsTextArea];
};

class CSettingsFile {
 public:
  CSettingsFile(const char* typeName, const char* path);
  CSettingsFile(const CSettingsFile&) = delete;
  CSettingsFile& operator=(const CSettingsFile&) = delete;

  // Clears the keys, takes the path when given (a path above 254 characters is not taken and
  // gives 1) and reads the file. 0 read, 1 cannot open, 2 no path.
  int Load(const char* path = nullptr);
  // Takes the path when given and writes the file in text mode: first beside it (the path and
  // ".tmp"), then in its place in one step, so a failed write leaves the old file whole.
  // 0 written, 1 the file cannot be written (nothing changed on disk), 2 no path.
  int Save(const char* path = nullptr);
  // Removes every key; type name, version and path stay.
  void Clear();

  int FindKey(const char* key) const;
  // Null-ended value list, or null when the key (index) is absent.
  const char* const* GetValues(const char* key) const;
  const char* const* GetValuesAt(int index) const;
  // First value, or null when absent or without values.
  const char* GetString(const char* key) const;
  const char* GetFirstValueAt(int index) const;
  // First value's leading decimal digits (as atoi, saturated to 32 bits); 0 when none.
  int32_t GetInt(const char* key) const;

  // Creates the key at the end or replaces its values: the list's entries up to the first null
  // or empty one, at most 16. Values that no longer fit the key's 256-byte text area are
  // dropped. Refused (false) for a 257th key, a null key or a key of 255 characters or more.
  bool SetValues(const char* key, const char* const* list);
  // Splits text (cut to 255 characters) at "," into blank-trimmed values and calls SetValues.
  bool SetString(const char* key, const char* text);
  bool SetInt(const char* key, int32_t n);
  // As SetString and SetInt, only when the key is absent.
  bool SetDefault(const char* key, const char* text);
  bool SetDefaultInt(const char* key, int32_t n);

  int GetKeyCount() const { return keyCount_; }
  const char* GetKeyAt(int index) const;
  const char* GetTypeName() const { return typeName_; }
  const char* GetPath() const { return path_; }
  // major * 256 + minor; 256 (1.0) for a new object.
  int32_t GetVersion() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }

 private:
  bool TakePath(const char* path);
  void SetTypeName(const char* name);

  int32_t keyCount_ = 0;
  char path_[kSettingsMaxPath + 1];
  char typeName_[kSettingsMaxTypeName + 1];
  int32_t version_ = 256;
  SettingsEntry entries_[kSettingsMaxKeys];
};

}  // namespace qv
