// Writes the seed corpora of every fuzz target: write_fuzz_seeds OUTDIR (OUTDIR/<target>/).
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReaderChecks.h"

namespace {
// Prepares a scratch tree in a fresh temporary directory, writes the seeds into the given one,
// then removes the scratch tree even after a failure.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds OUTDIR\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/qvseeds-XXXXXX";
  if (!mkdtemp(&root[0])) return 1;
  bool ok = qvfuzz::PrepareReaderWorld(root) && qvfuzz::WriteReaderSeeds(argv[1]);
  // FTW_DEPTH visits a directory after its contents, because remove deletes only empty
  // directories; FTW_PHYS does not follow symbolic links.
  nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (!ok) std::fprintf(stderr, "write_fuzz_seeds: could not write every seed into %s\n", argv[1]);
  return ok ? 0 : 1;
}
