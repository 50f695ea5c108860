#include "support/TestSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qvtest {

std::string MakeTempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / "qvtest";
  std::error_code ec;
  fs::create_directories(base, ec);
  for (;;) {
    fs::path p = base / (tag + "-" + std::to_string(counter++) + "-" +
                         std::to_string(reinterpret_cast<uintptr_t>(&counter) % 9973));
    if (fs::exists(p)) {
      fs::remove_all(p, ec);
    }
    if (fs::create_directories(p, ec)) return p.make_preferred().string();
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvtest
