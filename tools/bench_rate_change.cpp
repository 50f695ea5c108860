// Times a full sample-rate change as the shared state runs it: both wavetable banks, the rate
// tables and the filter tables. Usage: bench_rate_change [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"

using namespace qv;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  using Clock = std::chrono::steady_clock;

  const auto t0 = Clock::now();
  BuildLookupTables();
  AllocateWavetableRecords();
  AllocateBiquadNormTables();
  BindWaveSourceTables();  // first call generates the source tables
  const auto t1 = Clock::now();

  const int rates[] = {44100, 48000, 88200, 96000, 22050, 192000};
  double total = 0.0, worst = 0.0;
  double parts[4] = {0, 0, 0, 0};
  int changes = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int fs : rates) {
      const auto a = Clock::now();
      BuildWavetableSet512(fs, 220);
      const auto b = Clock::now();
      BuildWavetableSet1024(fs, 220);
      const auto c = Clock::now();
      BuildRateTables(fs);
      const auto d = Clock::now();
      BuildFilterTables(fs, 220);
      const auto e = Clock::now();
      const double ms = std::chrono::duration<double, std::milli>(e - a).count();
      parts[0] += std::chrono::duration<double, std::milli>(b - a).count();
      parts[1] += std::chrono::duration<double, std::milli>(c - b).count();
      parts[2] += std::chrono::duration<double, std::milli>(d - c).count();
      parts[3] += std::chrono::duration<double, std::milli>(e - d).count();
      total += ms;
      if (ms > worst) worst = ms;
      ++changes;
    }
  }
  std::printf("start-up tables (lookup, records, source generation): %.2f ms\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count());
  std::printf("full rate change: mean %.3f ms, worst %.3f ms over %d changes\n", total / changes, worst, changes);
  std::printf("  wavetables 512 %.3f ms, 1024 %.3f ms, rate tables %.3f ms, filter tables %.3f ms (means)\n",
              parts[0] / changes, parts[1] / changes, parts[2] / changes, parts[3] / changes);
  FreeWavetableRecords();
  FreeBiquadNormTables();
  return 0;
}
