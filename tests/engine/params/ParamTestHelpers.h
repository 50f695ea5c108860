// Helpers shared by the parameter tests.
#pragma once
#include <cstdint>
#include <vector>

#include "params/ParameterTable.h"

namespace qvtest {

inline int Index(const char* code) {
  return qv::ParameterIndexFromCode(qv::MakeParameterCode(code));
}

// The "Easy 1".."Easy 8" keys the general settings hold by default.
constexpr const char* kDefaultEasySettings[8][2] = {
    {"Easy 1", "Frequency,f1cf"},
    {"Easy 2", "Resonance,f1re"},
    {"Easy 3", "Filter Env Amt,f1mn"},
    {"Easy 4", "Filter Vel Sens,f1fv"},
    {"Easy 5", "Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa"},
    {"Easy 6", "Envelope Release,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr,f2fr,f3fr"},
    {"Easy 7", "Chorus Amount,cham"},
    {"Easy 8", "Reverb Amount,rvam"},
};

// Records the indices a store's change callback reports, in order.
struct Recorder {
  std::vector<int32_t> calls;
  static int32_t Callback(void* context, int32_t index) {
    static_cast<Recorder*>(context)->calls.push_back(index);
    return 0;
  }
};

}  // namespace qvtest
