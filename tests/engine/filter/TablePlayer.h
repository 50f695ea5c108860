// The listening tables' engine: one engine at a rate, host blocks of 512 (or as asked), its
// internal block negotiated anew when asked (InternalBlock). Each render starts from the defaults, the process's
// generator seeded alike and Reset, so that it plays as on a fresh engine.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "params/EngineRandom.h"
#include "synth/SynthEngine.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"

namespace qvtest {

class TablePlayer {
 public:
  TablePlayer(int rate, int internal, int hostBlock = 512) : rate_(rate), hostBlock_(hostBlock) {
    qv::InternalBufferSize = internal;
    engine_.BuildParts(rate, nullptr, 0);
    EXPECT_TRUE(engine_.SetHostBlockSize(hostBlock_, 1));
  }
  void InternalBlock(int internal) {
    if (qv::InternalBufferSize == internal) return;
    qv::InternalBufferSize = internal;
    EXPECT_TRUE(engine_.SetHostBlockSize(2 * hostBlock_, 1));
    EXPECT_TRUE(engine_.SetHostBlockSize(hostBlock_, 1));
  }
  qvlisten::Sound Play(const qvscan::Plan& plan, qvscan::Variant v, qvscan::Trace* trace = nullptr) {
    Prepare();
    return qvscan::Render(engine_, plan, v, rate_, trace);
  }
  // The plan on the engine as the last render left it (its voices, their filters' state and the
  // generator's place), not from a fresh start.
  qvlisten::Sound PlayOn(const qvscan::Plan& plan, qvscan::Variant v) { return qvscan::Render(engine_, plan, v, rate_, nullptr); }
  // The plan held still at each place (places `spacing` steps apart).
  std::vector<qvlisten::Sound> HeldStill(const qvscan::Plan& plan, int spacing = qvscan::kHeldStillSpacing) {
    return qvscan::RenderHeldStill(
        engine_, plan, rate_, [this]() { Prepare(); }, spacing);
  }

 private:
  void Prepare() {
    engine_.GetPreset()->LoadDefaultValues();
    qv::SeedEngineRandom(58);
    engine_.Reset();
  }
  int rate_, hostBlock_;
  qv::CSynthEngine engine_;
};

}  // namespace qvtest
