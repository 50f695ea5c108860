// A modulator at audio rate sweeping a two-pole filter's cutoff changes the recursion's
// coefficients every sample, and far-apart cutoffs in turn make it unstable. What runs away is
// silenced before the effect chain, which never takes an infinity or a NaN into its rings (that
// would silence the instance for good), and the filter plays again once the sweep ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VoiceTestSupport.h"

namespace {

TEST(FilterRunaway, AudioRateCutoffModulationStaysFinite) {
  qvtest::EngineRig rig((qvtest::BuildVoiceTables(44100), 44100), 512, 2, 0, false);
  rig.Set(248, 82);   // "Filter 1: Cutoff Freq"
  rig.Set(256, 4);    // "Filter 1: Frequency Mod Src": "Modulator 1 + Modulator 2"
  rig.Set(528, 1);    // "Mod 1: Mode": "Fixed Freq"
  rig.Set(533, 127);  // "Mod 1: Coarse Tune": its top
  std::vector<qv::MidiEventRecord> chord;
  for (int note : {48, 55, 60, 64}) chord.push_back(qvtest::On(0, note));
  rig.Run(chord);
  for (int block = 0; block < 400; ++block) {
    rig.Run();
    for (int i = 0; i < 512; ++i) {
      ASSERT_TRUE(std::fabs(rig.left[size_t(i)]) < 1e6f && std::fabs(rig.right[size_t(i)]) < 1e6f)
          << "block " << block << " sample " << i << ": " << rig.left[size_t(i)];
    }
  }
  // Once the sweep ends, the filter plays again: a new note sounds, finite.
  rig.Set(256, 0);
  std::vector<qv::MidiEventRecord> offs;
  for (int note : {48, 55, 60, 64}) offs.push_back(qvtest::Off(0, note));
  rig.Run(offs);
  for (int block = 0; block < 200; ++block) rig.Run();
  rig.Run({qvtest::On(0, 60)});
  float peak = 0.0f;
  for (int block = 0; block < 20; ++block) {
    rig.Run();
    for (int i = 0; i < 512; ++i) {
      ASSERT_TRUE(std::isfinite(rig.left[size_t(i)])) << "block " << block << " sample " << i;
      peak = std::max(peak, std::fabs(rig.left[size_t(i)]));
    }
  }
  EXPECT_GT(peak, 1e-3f);
  EXPECT_LT(peak, 100.0f);
}

}  // namespace
