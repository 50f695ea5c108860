// Stable resonant patches whose cutoff an envelope or a gentle low-frequency modulator sweeps
// sound through every note: an envelope's sweep rings past its input and is never silenced (where
// the direct form would pump it, the state-variable form beside it takes over; the envelope
// sweeps the bound holds are the table of tests/engine/filter/FilterEnvelopeTableTest.cpp); a
// gentle LFO keeps every block it plays, bit for bit, and deep resonant LFO sweeps play in
// state-variable form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VoiceTestSupport.h"
#include "support/SoundChecks.h"

namespace {

// A count the voices' filters of an engine keep, added up: how often they changed the form they
// render in (FormChanges), or the blocks they rendered again under the bound or in state-variable
// form (BoundedBlocks).
int32_t FilterCount(qv::CSynthEngine& e, int32_t qv::CSweepingFilter2::*count) {
  int32_t sum = 0;
  for (int node = 0; node < qv::kMaxRingNodes; ++node) {
    const qv::VoiceRingNode* n = e.GetRingNode(node);
    if (!n || !n->voice) continue;
    for (int j = 0; j < 3; ++j) sum += static_cast<qv::CComplexMidiSynth*>(n->voice)->GetFilter(j)->*count;
  }
  return sum;
}
int32_t BoundedBlocks(qv::CSynthEngine& e) { return FilterCount(e, &qv::CSweepingFilter2::BoundedBlocks); }
int32_t FormChanges(qv::CSynthEngine& e) { return FilterCount(e, &qv::CSweepingFilter2::FormChanges); }

// A stable, strongly resonant patch with its cutoff swept by a fast envelope: its resonance rings
// past the input (which peaks below 1) and no block of it is silenced. A narrow band-pass swept
// past the sine hardly builds up (the state-variable form plays it at 0.006): it must sound, not
// pump.
TEST(FilterRunaway, StableResonantEnvelopeSweepsRingAndSound) {
  // Type, resonance step, and a level the ringing reaches.
  const struct { int type, resonance; float rings; } rows[] = {{qv::kFilterLowpass12, 120, 1.0f},
                                                               {qv::kFilterHighpass12, 120, 1.0f},
                                                               {qv::kFilterLowpass24, 60, 1.0f},
                                                               {qv::kFilterBandpass12, 120, 0.003f}};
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
// four-note chord, at the host's rates from 22050 to 192000 Hz and its blocks from 64 to 4096
// samples. A gentle sweep (a slow, shallow LFO on a low resonance, as the factory pads have)
// moves the direct form's sets too little to matter: every block plays as the direct form makes
// it, bit for bit. A deep or fast sweep at a high resonance (the direct form would ring up to
// +42 dBFS where the 24 dB low-pass's sweep turns) plays in state-variable form: each voice's
// filter changes form once, at the start, stays so for the chord (no switching to and fro within
// the LFO's cycles) and stays within the larger of +18 dBFS and twice what the chord plays
// without the sweep; nothing drops out.
TEST(FilterRunaway, LowFrequencySweepsKeepTheirForm) {
  const struct { int rate, block; } hosts[] = {{44100, 512}, {22050, 512}, {96000, 512}, {192000, 4096}, {192000, 64}};
  const struct { int type, resonance, coarse, volume; bool gentle; } rows[] = {
      {qv::kFilterLowpass12, 20, 40, 40, true},    {qv::kFilterBandpass12, 15, 30, 40, true},
      {qv::kFilterBandstop12, 40, 20, 35, true},   {qv::kFilterPeaking6, 50, 52, 30, true},
      {qv::kFilterLowpass12, 127, 70, 127, false}, {qv::kFilterLowpass24, 127, 100, 60, false},
      {qv::kFilterHighpass24, 110, 70, 35, false}, {qv::kFilterBandpass6, 127, 70, 127, false},
      {qv::kFilterBandstop12, 64, 70, 127, false}, {qv::kFilterAllpass12, 127, 70, 127, false}};
  for (const auto& host : hosts)
  for (const auto& row : rows) {
    SCOPED_TRACE("rate " + std::to_string(host.rate) + " block " + std::to_string(host.block) + " type " +
                 std::to_string(row.type) + " resonance " + std::to_string(row.resonance));
    auto play = [&](bool sweep, int32_t* bounded, int32_t* changes) {
      qvtest::EngineRig rig((qvtest::BuildVoiceTables(host.rate), host.rate), host.block, 2, 0, false);
      rig.Set(248, 82);                // "Filter 1: Cutoff Freq"
      rig.Set(249, row.type);          // "Filter 1: Filter Type"
      rig.Set(247, row.resonance);     // "Filter 1: Resonance"
      rig.Set(256, sweep ? 2 : 0);     // "Filter 1: Frequency Mod Src": "Modulator 1"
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
      if (bounded) *bounded = BoundedBlocks(*rig.engine);
      if (changes) *changes = FormChanges(*rig.engine);
      return out;
    };
    int32_t bounded = 0, changes = 0;
    const std::vector<float> out = play(true, &bounded, &changes);
    ASSERT_EQ(qvtest::FirstNotFinite(out), out.size());
    EXPECT_GT(qvtest::PeakOf(out), 1e-3f);
    if (row.gentle) {
      EXPECT_EQ(bounded, 0);
      EXPECT_EQ(changes, 0);
      continue;
    }
    EXPECT_GT(bounded, 0);
    EXPECT_EQ(changes, 4) << "one change of form a voice";
    const std::vector<float> still = play(false, nullptr, nullptr);
    EXPECT_LE(qvtest::PeakOf(out), std::max(8.0f, 2.0f * qvtest::PeakOf(still)));
    // Once the chord sounds, no 64 samples in a row lie 120 dB under it.
    const float quiet = 1e-6f * qvtest::PeakOf(still);
    size_t run = 0;
    for (size_t i = size_t(host.rate) / 50; i < out.size(); ++i) {
      run = std::fabs(out[i]) < quiet ? run + 1 : 0;
      ASSERT_LT(run, 64u) << "silent from sample " << i;
    }
  }
}

}  // namespace
