// Times a sample-rate change as the shared state runs it: both wavetable banks, the rate tables
// and the filter tables. A rate met for the first time is built aside; a rate met before is only
// published again. Usage: bench_rate_change [rounds]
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
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };

  const auto t0 = Clock::now();
  BuildLookupTables();
  AllocateWavetableRecords();
  BindWaveSourceTables();  // first call generates the source tables
  const auto t1 = Clock::now();

  const int rates[] = {44100, 48000, 88200, 96000, 22050, 192000};
  double total = 0.0, worst = 0.0, cached = 0.0;
  double parts[4] = {0, 0, 0, 0};
  int changes = 0, switches = 0;
  for (int r = 0; r < rounds; ++r) {
    // Fresh builds: every set released first, as at a first start.
    FreeWavetableRecords();
    FreeFilterTables();
    FreeRateTables();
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
      parts[0] += ms(a, b);
      parts[1] += ms(b, c);
      parts[2] += ms(c, d);
      parts[3] += ms(d, e);
      total += ms(a, e);
      if (ms(a, e) > worst) worst = ms(a, e);
      ++changes;
    }
    // Switches between rates met before.
    for (int fs : rates) {
      const auto a = Clock::now();
      BuildWavetableSet512(fs, 220);
      BuildWavetableSet1024(fs, 220);
      BuildRateTables(fs);
      BuildFilterTables(fs, 220);
      cached += ms(a, Clock::now());
      ++switches;
    }
  }
  std::printf("start-up tables (lookup, records, source generation): %.2f ms\n", ms(t0, t1));
  std::printf("rate change, new rate: mean %.3f ms, worst %.3f ms over %d changes\n", total / changes, worst, changes);
  std::printf("  wavetables 512 %.3f ms, 1024 %.3f ms, rate tables %.3f ms, filter tables %.3f ms (means)\n",
              parts[0] / changes, parts[1] / changes, parts[2] / changes, parts[3] / changes);
  std::printf("rate change, rate met before: mean %.4f ms over %d changes\n", cached / switches, switches);
  FreeWavetableRecords();
  FreeFilterTables();
  FreeRateTables();
  return 0;
}
