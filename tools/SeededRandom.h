// A small seeded generator for the tools' random streams (tools/soak.cpp, tools/filter_scan.cpp):
// splitmix64, the same numbers on every platform for the same seed.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace qvtools {

class SeededRandom {
 public:
  explicit SeededRandom(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int32_t Below(int32_t n) { return int32_t(Next() % uint64_t(n)); }     // 0..n-1
  int32_t Range(int32_t a, int32_t b) { return a + Below(b - a + 1); }  // a..b
  bool Chance(double p) { return double(Next() >> 11) * (1.0 / 9007199254740992.0) < p; }
  float Unit() { return float(double(Next() >> 11) * (1.0 / 9007199254740992.0)); }
  // One of the values, each alike likely.
  template <class T>
  T Pick(std::initializer_list<T> list) {
    return *(list.begin() + Below(int32_t(list.size())));
  }

 private:
  uint64_t s_;
};

}  // namespace qvtools
