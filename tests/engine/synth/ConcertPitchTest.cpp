// A4 on a plain sine patch, played by an engine with its own voices on the real shared state, at
// 44100, 48000, 88200 and 96000 Hz, measured to a thousandth of a cent and compared with the
// pitch the tuning rules give at that rate, worked out from the rules themselves (RulesNoteHz).
//
// The rules keep the wavetables' base pitch in whole cents, truncated toward zero, so A4 is not
// exactly 440 Hz and differs between rate families: 439.6327 Hz (-1.446 cents) at 44100 and
// 88200 Hz, 440.0668 Hz (+0.263 cents) at 48000 and 96000 Hz. Rounding the cents instead, a base
// note off by one, the wrong bank or half-rate rule each move A4 by a cent or more.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SharedStateFixture.h"
#include "VoiceTestSupport.h"
#include "params/LookupTables.h"
#include "params/ProcessValues.h"
#include "support/SoundChecks.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr int32_t kBlock = 512;

// The frequency of a steady tone from its rising zero crossings (each placed by linear
// interpolation between the samples around it), by a least-squares line through their times: its
// slope is the period. Over seconds of a tone the error is far below a thousandth of a cent.
double CrossingFrequency(const std::vector<float>& x, size_t begin, size_t end, double rate) {
  std::vector<double> t;
  for (size_t i = begin + 1; i < end; ++i)
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) t.push_back(double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]));
  if (t.size() < 3) return 0.0;
  const double n = double(t.size()), meanK = (n - 1.0) / 2.0;
  double meanT = 0.0;
  for (double v : t) meanT += v / n;
  double sxy = 0.0, sxx = 0.0;
  for (size_t k = 0; k < t.size(); ++k) {
    sxy += (double(k) - meanK) * (t[k] - meanT);
    sxx += (double(k) - meanK) * (double(k) - meanK);
  }
  return rate / (sxy / sxx);
}

double Cents(double ratio) { return 1200.0 * std::log2(ratio); }

class ConcertPitch : public SharedStateTest {
 protected:
  ConcertPitch() : SharedStateTest("concert-pitch") {}
};

}  // namespace

TEST_F(ConcertPitch, TheRulesFiguresAtEachRate) {
  // The derivation above, pinned: what a listener measures at each rate.
  EXPECT_NEAR(double(RulesNoteHz(69, 44100)), 439.632726, 1e-6);
  EXPECT_NEAR(double(RulesNoteHz(69, 88200)), 439.632726, 1e-6);
  EXPECT_NEAR(double(RulesNoteHz(69, 48000)), 440.066814, 1e-6);
  EXPECT_NEAR(double(RulesNoteHz(69, 96000)), 440.066814, 1e-6);
}

TEST_F(ConcertPitch, A4OnASinePlaysTheRulesPitchAtEveryRate) {
  for (int32_t rate : {44100, 48000, 88200, 96000}) {
    SCOPED_TRACE(rate);
    state_->SetSampleRate(rate);
    std::unique_ptr<CSynthEngine> engine(new CSynthEngine);
    engine->BuildParts(rate, state_, 0);
    ASSERT_TRUE(engine->SetHostBlockSize(kBlock, 1));
    engine->Reset();
    SinePatch(*engine);
    std::vector<float> out, right(kBlock);
    const size_t total = size_t(rate) * 3;
    std::vector<MidiEventRecord> on = {On(0, 69)};
    while (out.size() < total) {
      const size_t at = out.size();
      out.resize(at + kBlock);
      engine->ProcessHostBlock(on.data(), int32_t(on.size()), SilentInputBlock, out.data() + at, right.data());
      on.clear();
    }
    ASSERT_EQ(FirstNotFinite(out), out.size());
    const size_t from = size_t(rate) / 2;  // the attack is long over
    ASSERT_GT(PeakOf(out, from), 0.05f);
    const double measured = CrossingFrequency(out, from, out.size(), rate);
    const double rules = double(RulesNoteHz(69, rate));
    // The rules' own spread between rates is 1.7 cents and their truncation costs 1.4; even the
    // increment's last unit (a rounded instead of a truncated one) is 0.0026 cents.
    EXPECT_NEAR(Cents(measured / rules), 0.0, 0.001) << "measured " << measured << " Hz, the rules give " << rules;
  }
}
