// One fuzz program per reader: this file is built once per target with QV_FUZZ_TARGET naming
// it. A failed check prints what went wrong and aborts, so libFuzzer keeps the input.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReaderChecks.h"

namespace {

const qvfuzz::ReaderTarget* g_target = nullptr;
std::string g_root;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

void RemoveRoot() {
  if (!g_root.empty()) nftw(g_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_target = qvfuzz::FindReaderTarget(QV_FUZZ_TARGET);
  // Files are written and replaced for every input: in memory (/dev/shm) a disk's write-back on
  // truncation and rename does not set the pace.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && tmp[0] ? tmp : "/tmp");
  std::string pattern = base + "/qvfuzz-" QV_FUZZ_TARGET "-XXXXXX";
  if (!g_target || !mkdtemp(&pattern[0])) {
    std::fprintf(stderr, "fuzz_" QV_FUZZ_TARGET ": cannot prepare\n");
    std::abort();
  }
  g_root = pattern;
  std::atexit(RemoveRoot);
  if (!qvfuzz::PrepareReaderWorld(g_root)) {
    std::fprintf(stderr, "fuzz_" QV_FUZZ_TARGET ": cannot prepare the folder tree under %s\n", g_root.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failure = g_target->check(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "fuzz_" QV_FUZZ_TARGET ": %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
