// Stable resonant patches whose cutoff an envelope or a low-frequency modulator sweeps keep every
// block they play, bit for bit: the bound on the voice filters' recursions (the audio-rate sweeps
// it holds are the table of tests/engine/filter/FilterRunawayTableTest.cpp) renders none of their
// blocks again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VoiceTestSupport.h"
#include "support/SoundChecks.h"

namespace {

// The blocks the voices' filters of an engine rendered again under the bound.
int32_t BoundedBlocks(qv::CSynthEngine& e) {
  int32_t bounded = 0;
  for (int node = 0; node < qv::kMaxRingNodes; ++node) {
    const qv::VoiceRingNode* n = e.GetRingNode(node);
    if (!n || !n->voice) continue;
    for (int j = 0; j < 3; ++j) bounded += static_cast<qv::CComplexMidiSynth*>(n->voice)->GetFilter(j)->BoundedBlocks;
  }
  return bounded;
}

// A stable, strongly resonant patch with its cutoff swept by a fast envelope (several times the
// level of its input at its loudest): no block of it is silenced or held.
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
    EXPECT_EQ(BoundedBlocks(e), 0);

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

// Filter 1 of the default patch, its cutoff on "Modulator 1" as a "Low Freq Osc", under a held
// four-note chord: resonant sweeps from a gentle one to a deep, fast one at the top resonance
// (the 24 dB low-pass then rings up to +42 dBFS where the sweep turns, as its formula makes it),
// at the host's rates from 22050 to 192000 Hz and its blocks from 64 to 4096 samples.
TEST(FilterRunaway, LowFrequencySweepsKeepEveryBlock) {
  const struct { int rate, block; } hosts[] = {{44100, 512}, {22050, 512}, {96000, 512}, {192000, 4096}, {192000, 64}};
  const struct { int type, resonance, coarse, volume; } rows[] = {
      {qv::kFilterLowpass12, 127, 70, 127}, {qv::kFilterLowpass24, 127, 100, 60}, {qv::kFilterHighpass24, 110, 70, 35},
      {qv::kFilterBandpass6, 127, 70, 127}, {qv::kFilterBandstop12, 64, 70, 127}, {qv::kFilterAllpass12, 127, 70, 127}};
  for (const auto& host : hosts)
  for (const auto& row : rows) {
    SCOPED_TRACE("rate " + std::to_string(host.rate) + " block " + std::to_string(host.block) + " type " +
                 std::to_string(row.type) + " resonance " + std::to_string(row.resonance));
    qvtest::EngineRig rig((qvtest::BuildVoiceTables(host.rate), host.rate), host.block, 2, 0, false);
    rig.Set(248, 82);                // "Filter 1: Cutoff Freq"
    rig.Set(249, row.type);          // "Filter 1: Filter Type"
    rig.Set(247, row.resonance);     // "Filter 1: Resonance"
    rig.Set(256, 2);                 // "Filter 1: Frequency Mod Src": "Modulator 1"
    rig.Set(528, 3);                 // "Mod 1: Mode": "Low Freq Osc"
    rig.Set(533, row.coarse);        // "Mod 1: Coarse Tune"
    rig.Set(532, row.volume);        // "Mod 1: Volume"
    rig.Run();
    std::vector<qv::MidiEventRecord> chord;
    for (int note : {48, 55, 60, 64}) chord.push_back(qvtest::On(0, note));
    std::vector<float> out;
    for (int block = 0; block < 3 * host.rate / host.block; ++block) {  // three seconds
      rig.Run(block == 0 ? chord : std::vector<qv::MidiEventRecord>{});
      out.insert(out.end(), rig.left.begin(), rig.left.begin() + host.block);
    }
    ASSERT_EQ(qvtest::FirstNotFinite(out), out.size());
    EXPECT_GT(qvtest::PeakOf(out), 1e-3f);
    EXPECT_EQ(BoundedBlocks(*rig.engine), 0);
  }
}

}  // namespace
