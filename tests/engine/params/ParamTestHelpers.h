// Helpers shared by the parameter tests.
#pragma once
#include <cstdint>
#include <vector>

#include "params/ParameterTable.h"

namespace qvtest {

inline int Index(const char* code) {
  return qv::ParameterIndexFromCode(qv::MakeParameterCode(code));
}

// Records the indices a store's change callback reports, in order.
struct Recorder {
  std::vector<int32_t> calls;
  static int32_t Callback(void* context, int32_t index) {
    static_cast<Recorder*>(context)->calls.push_back(index);
    return 0;
  }
};

}  // namespace qvtest
