// The command line of tools/bench.cpp:
//   bench PATCH NOTES SECONDS [-r RATE] [-b BLOCK] [-u UNISON] [-l LANES]
// The options may stand anywhere: before, between or after the three positional arguments.
// Header-only and free of the engine, so that its test reads it without the benchmark's program.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {

// The voices' lane sets by the numbers SetVoiceLaneSet takes.
constexpr const char* kBenchLaneSetNames[4] = {"off", "sse2", "avx2", "avx512"};

struct BenchArguments {
  std::string patch;   // "voice", "analog", "full" or "swept"
  int notes = 0;
  double seconds = 0.0;
  int32_t rate = 44100;
  int32_t block = 512;
  int unison = 1;      // "full" without -u: 8
  int laneSet = -1;    // -1: the widest this processor runs
};

namespace bench_detail {

inline bool WholeNumber(const char* text, long& out) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0';
}

inline bool Number(const char* text, double& out) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && *end == '\0';
}

// An option is a dash and a letter; "-5" is a (negative) number.
inline bool IsOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9'); }

// A whole number within [low, high] for the argument called name, or what is wrong with it.
inline std::string Ranged(const char* name, const char* text, long low, long high, long& out) {
  if (!WholeNumber(text, out)) return std::string(name) + " is not a whole number: " + text;
  if (out < low || out > high)
    return std::string(name) + " " + text + " is out of range (" + std::to_string(low) + ".." + std::to_string(high) + ")";
  return {};
}

}  // namespace bench_detail

// Reads argv[1..argc-1] into out; NOTES may be 1..maxNotes (the engine's ring). Returns an empty
// string when the line is valid, else one line that says what is wrong (an unknown option, an
// option without its value, a missing or extra argument, a value out of range).
inline std::string ParseBenchArguments(int argc, const char* const* argv, int maxNotes, BenchArguments& out) {
  using namespace bench_detail;
  out = BenchArguments();
  const char* positional[3] = {nullptr, nullptr, nullptr};
  int positionals = 0;
  const char *rate = nullptr, *block = nullptr, *unison = nullptr, *lanes = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!IsOption(arg)) {
      if (positionals == 3) return std::string("one argument too many: ") + arg;
      positional[positionals++] = arg;
      continue;
    }
    const char** value = !std::strcmp(arg, "-r")   ? &rate
                         : !std::strcmp(arg, "-b") ? &block
                         : !std::strcmp(arg, "-u") ? &unison
                         : !std::strcmp(arg, "-l") ? &lanes
                                                   : nullptr;
    if (!value) return std::string("unknown option ") + arg;
    if (i + 1 >= argc) return std::string("option ") + arg + " needs a value";
    *value = argv[++i];  // a later one of the same option wins
  }
  if (positionals < 3) return "PATCH, NOTES and SECONDS are needed";

  out.patch = positional[0];
  if (out.patch != "voice" && out.patch != "analog" && out.patch != "full" && out.patch != "swept")
    return "unknown patch " + out.patch;
  long n = 0;
  std::string e = Ranged("NOTES", positional[1], 1, maxNotes, n);
  if (!e.empty()) return e;
  out.notes = int(n);
  if (!Number(positional[2], out.seconds)) return std::string("SECONDS is not a number: ") + positional[2];
  if (!(out.seconds > 0.0)) return std::string("SECONDS ") + positional[2] + " is not above 0";
  if (rate) {
    if (!(e = Ranged("-r", rate, 22050, 192000, n)).empty()) return e;
    out.rate = int32_t(n);
  }
  if (block) {
    if (!(e = Ranged("-b", block, 4, 8192, n)).empty()) return e;
    out.block = int32_t(n);
  }
  out.unison = out.patch == "full" ? 8 : 1;
  if (unison) {
    if (!(e = Ranged("-u", unison, 1, 8, n)).empty()) return e;
    out.unison = int(n);
  }
  if (lanes) {
    for (int k = 0; k < 4; ++k)
      if (!std::strcmp(lanes, kBenchLaneSetNames[k])) out.laneSet = k;
    if (out.laneSet < 0) return std::string("unknown lane set ") + lanes + " (off, sse2, avx2, avx512)";
  }
  return {};
}

}  // namespace qv
