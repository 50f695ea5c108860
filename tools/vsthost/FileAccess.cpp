/*
 * Reads and writes whole files through OpenFile, with errno's text as the reason on failure. Both
 * functions zero errno first, so a stale error isn't reported.
 */
#include "tools/vsthost/FileAccess.h"

#include <cerrno>
#include <cstring>

namespace qvhost {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& reason) {
  errno = 0;
  FILE* f = OpenFile(path, "rb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  out.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool failed = std::ferror(f) != 0;
  // Taken before fclose, which may change errno.
  if (failed) reason = std::strerror(errno);
  std::fclose(f);
  return !failed;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
  errno = 0;
  FILE* f = OpenFile(path, "wb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  // An empty vector writes 0 of 0 bytes, which counts as success and leaves an empty file.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (!written) reason = std::strerror(errno);
  // Buffered bytes may reach the disk only here, so a failed close is a failed write; an earlier
  // write error keeps its own reason.
  if (std::fclose(f) != 0 && written) {
    reason = std::strerror(errno);
    return false;
  }
  return written;
}

}  // namespace qvhost
