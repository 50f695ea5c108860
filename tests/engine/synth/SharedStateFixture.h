// An engine test on the process's real shared state, acquired as a VST host acquires it, in a
// folder tree of its own: released and acquired again around each test, so nothing of it reaches
// the other engine tests of the process.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../params/SharedStateTestSupport.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "synth/SharedEngineState.h"

namespace qvtest {

class SharedStateTest : public ::testing::Test {
 protected:
  explicit SharedStateTest(const std::string& tag) : root_(tag) {}
  void SetUp() override {
    qv::ReleaseSharedEngine();
    savedHostKind_ = qv::HostKind;
    savedRate_ = qv::EngineSampleRate;
    state_ = qv::AcquireSharedEngine(2, 1, 0);
  }
  void TearDown() override {
    qv::ReleaseSharedEngine();
    qv::ClearProgramBank();
    qv::HostKind = savedHostKind_;
    qv::EngineSampleRate = savedRate_;
  }

  ScopedFolderRoot root_;
  qv::CSharedEngineState* state_ = nullptr;
  int32_t savedHostKind_ = 0, savedRate_ = 0;
};

}  // namespace qvtest
