// Checks of every reader of outside input, shared by the fuzz targets (fuzz configuration) and
// the ordinary tests that replay what the fuzzer found (tests/fuzz/ReplayTest.cpp).
//
// A check hands one input to a reader the way the product does: as a file of exactly the
// input's bytes, or as a heap buffer of exactly its size, so a read past the end is an overrun
// the sanitizers report. It then asks more than "no crash": a refused input leaves what was
// loaded before untouched; an accepted input leaves only values inside their ranges and exactly
// those an independent reading of the input predicts; saved again and read back, it gives the
// same state. A check returns "" when the reader behaved, else what went wrong.
//
// Every check starts from the same prior state (distinct non-default words, links and texts),
// so an input gives the same verdict whatever ran before it. One thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz {

using ReaderCheck = std::string (*)(const uint8_t* data, size_t size);

struct ReaderTarget {
  const char* name;  // also the name of the fuzz program ("fuzz_" + name) and of its folders
  ReaderCheck check;
};

// Every target, in a fixed order.
const ReaderTarget* GetReaderTargets(int* count);
// Null when no target has the name.
const ReaderTarget* FindReaderTarget(const std::string& name);

// Once per process, before any check: the folder tree of the shared state under `root` (an
// existing folder of the caller's), the shared state, the stores and plug-in instances the
// checks use and the fixture presets the program bank names. False when something failed.
bool PrepareReaderWorld(const std::string& root);

// Writes the seed inputs of every target into outDir/<target>/ with the project's own writers
// (PrepareReaderWorld first). False when a folder or file could not be written.
bool WriteReaderSeeds(const std::string& outDir);

}  // namespace qvfuzz
