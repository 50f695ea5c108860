#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

struct Folders {
  std::mutex lock;
  fs::path root;
  bool made = false;
  int next = 0;
  // Made while a test ran, by a test suite's set-up (for all its tests), outside any suite.
  enum Scope { kProgram, kSuite, kTest } scope = kProgram;
  std::vector<fs::path> open[3];
  std::vector<fs::path> kept;  // of failed tests
  std::vector<fs::path> stuck;  // of passed tests, not removable yet (a file still open)
  void (*closeFiles)() = nullptr;
};

Folders& State() {
  static Folders f;
  return f;
}

fs::path RootLocked(Folders& f) {
  if (f.made) return f.root;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device device;
  std::mt19937_64 random((uint64_t(device()) << 32) ^ device() ^
                         uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "qvtest-%lu-%016llx", ProcessId(), static_cast<unsigned long long>(random()));
    fs::path p = base / name;
    // create_directory is false for a folder that exists: never one of another process.
    if (fs::create_directory(p, ec)) {
      f.root = p.make_preferred();
      f.made = true;
      return f.root;
    }
  }
  return {};
}

bool Remove(const fs::path& p) {
  std::error_code ec;
  // A file dialog leaves the current folder where it ended; Windows removes no folder in use so.
  const fs::path current = fs::current_path(ec);
  if (!ec && std::mismatch(p.begin(), p.end(), current.begin(), current.end()).first == p.end())
    fs::current_path(p.parent_path().parent_path(), ec);
  fs::remove_all(p, ec);
  return !fs::exists(p, ec);
}

void Keep(const std::vector<fs::path>& folders) {
  for (const fs::path& p : folders) std::printf("[  KEPT    ] %s\n", p.string().c_str());
  std::fflush(stdout);
}

// Removes the stuck folders that can go now.
void RetryStuck(Folders& f) {
  std::vector<fs::path> still;
  for (const fs::path& p : f.stuck)
    if (!Remove(p)) still.push_back(p);
  f.stuck.swap(still);
}

// Ends what a scope made: removed when it passed, else kept and named.
void EndScope(Folders& f, Folders::Scope scope, bool passed) {
  std::vector<fs::path> made;
  made.swap(f.open[scope]);
  if (passed) {
    f.stuck.insert(f.stuck.end(), made.begin(), made.end());
  } else {
    Keep(made);
    f.kept.insert(f.kept.end(), made.begin(), made.end());
  }
  RetryStuck(f);
}

class TempFolderKeeper : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override { Enter(Folders::kSuite); }
  void OnTestStart(const ::testing::TestInfo&) override { Enter(Folders::kTest); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    Folders& f = State();
    std::lock_guard<std::mutex> guard(f.lock);
    EndScope(f, Folders::kTest, !info.result()->Failed());
    f.scope = Folders::kSuite;
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    Folders& f = State();
    std::lock_guard<std::mutex> guard(f.lock);
    EndScope(f, Folders::kSuite, !suite.Failed() && !suite.ad_hoc_test_result().Failed());
    f.scope = Folders::kProgram;
  }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
    void (*closeFiles)() = State().closeFiles;
    if (closeFiles) closeFiles();
    EndTestRoot(unit.Passed());
  }

  static void Enter(Folders::Scope scope) {
    Folders& f = State();
    std::lock_guard<std::mutex> guard(f.lock);
    f.scope = scope;
  }
};

}  // namespace

std::string TestRoot() {
  Folders& f = State();
  std::lock_guard<std::mutex> guard(f.lock);
  return RootLocked(f).string();
}

std::string MakeTempDir(const std::string& tag) {
  Folders& f = State();
  std::lock_guard<std::mutex> guard(f.lock);
  const fs::path root = RootLocked(f);
  if (root.empty()) return {};
  std::error_code ec;
  for (;;) {
    fs::path p = root / (tag + "-" + std::to_string(f.next++));
    if (fs::create_directory(p, ec)) {
      f.open[f.scope].push_back(p);
      return p.make_preferred().string();
    }
    if (ec && !fs::exists(p)) return {};
  }
}

void EndTestRoot(bool passed) {
  Folders& f = State();
  std::lock_guard<std::mutex> guard(f.lock);
  if (!f.made) return;
  // Folders made outside any suite (a tool, an environment's set-up) go with the program's result.
  for (Folders::Scope scope : {Folders::kTest, Folders::kSuite, Folders::kProgram}) EndScope(f, scope, passed);
  if (f.kept.empty() && f.stuck.empty()) {
    Remove(f.root);
  } else {
    // The rest of the root (files a test wrote beside its folders) stays with what is kept.
    for (const fs::path& p : f.stuck) std::printf("[  LEFT    ] %s (still in use)\n", p.string().c_str());
    std::fflush(stdout);
  }
}

void InstallTempFolderKeeper(void (*closeFiles)()) {
  State().closeFiles = closeFiles;
  ::testing::UnitTest::GetInstance()->listeners().Append(new TempFolderKeeper);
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
