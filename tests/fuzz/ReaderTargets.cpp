/*
 * Pairs each fuzz target's name with its check in one table. GetReaderTargets hands out the table
 * with its length, and FindReaderTarget searches it by exact, case-sensitive name.
 */
#include <cstring>

#include "ReaderChecks.h"
#include "ReaderWorld.h"

namespace qvfuzz {

namespace {

// CheckPreset takes a third argument, so these two wrappers fix it and fit the ReaderCheck
// signature.
std::string CheckWholePreset(const uint8_t* data, size_t size) { return CheckPreset(data, size, false); }
std::string CheckPartialPreset(const uint8_t* data, size_t size) { return CheckPreset(data, size, true); }

const ReaderTarget kTargets[] = {
    {"chunk", CheckChunkParser},     {"preset", CheckWholePreset}, {"partial", CheckPartialPreset},
    {"tuning", CheckTuning},         {"links", CheckLinksFile},    {"settings", CheckSettingsFile},
    {"bank", CheckProgramBank},      {"easy", CheckEasySlots},     {"vstchunk", CheckVstChunk},
};

}  // namespace

const ReaderTarget* GetReaderTargets(int* count) {
  *count = int(sizeof kTargets / sizeof kTargets[0]);
  return kTargets;
}

const ReaderTarget* FindReaderTarget(const std::string& name) {
  for (const ReaderTarget& t : kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace qvfuzz
