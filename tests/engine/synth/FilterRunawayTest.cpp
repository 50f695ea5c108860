// A modulator at audio rate sweeping a two-pole filter's cutoff changes the recursion's
// coefficients every sample, and far-apart cutoffs in turn make it unstable. A recursion that runs
// away is restarted from rest before its burst reaches the mix: the output stays within what the
// patch plays when the sweep is stable, the effect chain never takes an infinity or a NaN into its
// rings (that would silence the instance for good), and the filter plays again once the sweep
// ends. A resonant patch that is stable keeps every block it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VoiceTestSupport.h"
#include "support/SoundChecks.h"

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
      // +24 dBFS: what four notes of this patch never reach while the recursion stays stable.
      ASSERT_TRUE(std::fabs(rig.left[size_t(i)]) <= 16.0f && std::fabs(rig.right[size_t(i)]) <= 16.0f)
          << "block " << block << " sample " << i << ": " << rig.left[size_t(i)] << " " << rig.right[size_t(i)];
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

// A stable, strongly resonant patch with its cutoff swept by a fast envelope (several times the
// level of its input at its loudest): no block of it is silenced.
TEST(FilterRunaway, StableResonantSweepsKeepEveryBlock) {
  // Type, resonance step, and a level the ringing reaches (the input peaks below 1).
  const struct { int type, resonance; float rings; } rows[] = {{qv::kFilterLowpass12, 120, 4.0f},
                                                               {qv::kFilterHighpass12, 120, 4.0f},
                                                               {qv::kFilterLowpass24, 60, 4.0f},
                                                               {qv::kFilterBandpass12, 120, 0.02f}};
  for (const auto& row : rows) {
    const int type = row.type;
    SCOPED_TRACE(type);
    qvtest::EngineRig rig((qvtest::BuildVoiceTables(44100), 44100), 512, 2, 0, false);
    qvtest::SinePatch(*rig.engine);
    qvtest::LayerOn(*rig.engine, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    qvtest::FilterBypass(*rig.engine, 0, false);
    qv::CSynthEngine& e = *rig.engine;
    qvtest::SetWord(e, qv::kBlockFilter1, qv::FilterWord::FilterType, type);
    qvtest::SetWord(e, qv::kBlockFilter1, qv::FilterWord::Cutoff, 40);
    qvtest::SetWord(e, qv::kBlockFilter1, qv::FilterWord::Resonance, row.resonance);
    qvtest::SetWord(e, qv::kBlockFilter1, qv::FilterWord::Gain, 64);
    // The envelope opens the cutoff from its bottom to far up in a few milliseconds, and back.
    namespace W = qv::EnvelopeWord;
    const int32_t env = qv::kBlockFilter1Env;
    qvtest::SetWord(e, env, W::Amount, 127);
    qvtest::SetWord(e, env, W::Slope, 2);
    qvtest::SetWord(e, env, W::InitialLevel, 0);
    qvtest::SetWord(e, env, W::AttackLevel, 127);
    qvtest::SetWord(e, env, W::AttackTime, 10);
    qvtest::SetWord(e, env, W::DecayTime, 30);
    qvtest::SetWord(e, env, W::SustainLevel, 20);
    qvtest::SetWord(e, env, W::ReleaseTime, 20);
    qvtest::PassMixThrough(&e);
    std::vector<float> out;
    for (int k = 0; k < 6; ++k) {
      const int note = 36 + 7 * k;
      rig.Run({qvtest::On(0, note)});
      out.insert(out.end(), rig.left.begin(), rig.left.begin() + 512);
      for (int block = 0; block < 30; ++block) {
        rig.Run(block == 20 ? std::vector<qv::MidiEventRecord>{qvtest::Off(0, note)} : std::vector<qv::MidiEventRecord>{});
        out.insert(out.end(), rig.left.begin(), rig.left.begin() + 512);
      }
    }
    ASSERT_EQ(qvtest::FirstNotFinite(out), out.size());

    const float peak = qvtest::PeakOf(out);
    EXPECT_GT(peak, 0.05f);
    EXPECT_GT(peak, row.rings);
    // Within each held note (once its computed table sounds, two host blocks in), no block of the
    // filter is silenced: its quietest stretches still hold sound, far above the mixer's noise.
    for (int k = 0; k < 6; ++k) {
      const size_t start = size_t(k) * 31 * 512 + 2 * 512, end = start + 18 * 512;
      for (size_t w = start; w + 64 <= end; w += 64) {
        ASSERT_GT(qvtest::PeakOf(out, w, w + 64), 1e-9f) << "note " << k << " sample " << w - start;
      }
    }
  }
}

}  // namespace
