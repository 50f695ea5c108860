// Files of the test host by UTF-8 path. On Windows the path goes to the wide file API, so a name
// holding any character the file system takes opens as given (the narrow API knows only the
// code page's); bytes that are not UTF-8 are taken in the code page, as before.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvhost {

// fopen's modes; null with errno set when the file does not open.
FILE* OpenFile(const std::string& path, const char* mode);
// The whole file; false with the system's reason (its text for errno) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& reason);
// Creates or replaces the file with the bytes; false with the reason when that fails.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason);
#ifdef _WIN32
// The UTF-16 form of UTF-8 text; false when the bytes are not UTF-8 (or the text is empty).
bool Utf8ToWide(const std::string& text, std::wstring& out);
#endif

}  // namespace qvhost
