// A4 on a plain sine patch, played by an engine with its own voices on the real shared state, at
// 44100, 48000, 88200 and 96000 Hz, measured to a thousandth of a cent and compared with the
// pitch the tuning rules give at that rate, worked out here from the rules themselves.
//
// The rules keep the wavetables' base pitch in whole cents, truncated toward zero, so A4 is not
// exactly 440 Hz and differs between rate families: 439.6327 Hz (-1.446 cents) at 44100 and
// 88200 Hz, 440.0668 Hz (+0.263 cents) at 48000 and 96000 Hz. Rounding the cents instead, a base
// note off by one, the wrong bank or half-rate rule each move A4 by a cent or more.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../params/SharedStateTestSupport.h"
#include "VoiceTestSupport.h"
#include "params/LookupTables.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "support/SoundChecks.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr int32_t kBlock = 512;

// A4 as the tuning rules give it at `rate`, in long double, with every tuning word at its centre
// ("Master Tune" and the note's microtune at step 64, "Tune Spread" 0, no bend or vibrato):
// - the 1024-sample bank is built for the rate, or for half of it above 48000 Hz: base frequency
//   b = F' / 1024;
// - its base note and cents: x = 57 + 12 log2(b / 220), note = trunc(x + 0.5),
//   cents = trunc((x - note) * 100 + 0.5); above 48000 Hz the base note is raised by 12;
// - the phase increment, 16.16 table units per sample: the semitone step of (69 - base note),
//   the nearest integer of 2^(i / 12) * 65536, times 2^((0 - cents) / 1200); the frequency
//   envelope (at 1.0) hands it over as a float and the kernel truncates it to a whole unit;
// - the table of 1024 samples then plays increment / 65536 / 1024 cycles per sample.
long double RulesA4(int32_t rate) {
  const long double tableRate = rate > 48000 ? rate / 2.0L : rate;
  const long double b = tableRate / 1024.0L;
  const long double x = 57.0L + 12.0L * std::log2(b / 220.0L);
  int baseNote = int(x + 0.5L);
  const int baseCents = int((x - baseNote) * 100.0L + 0.5L);
  if (rate > 48000) baseNote += 12;
  const long double semitoneStep = std::nearbyint(std::exp2((69 - baseNote) / 12.0L) * 65536.0L);
  const float increment = float(semitoneStep * std::exp2((0 - baseCents) / 1200.0L));
  const long double whole = std::trunc(static_cast<long double>(increment));
  return whole / 65536.0L * rate / 1024.0L;
}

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

class ConcertPitch : public ::testing::Test {
 protected:
  ConcertPitch() : root_("concert-pitch") {}
  void SetUp() override {
    ReleaseSharedEngine();
    savedHostKind_ = HostKind;
    savedRate_ = EngineSampleRate;
    state_ = AcquireSharedEngine(2, 1, 0);
  }
  void TearDown() override {
    ReleaseSharedEngine();
    ClearProgramBank();
    HostKind = savedHostKind_;
    EngineSampleRate = savedRate_;
  }

  ScopedFolderRoot root_;
  CSharedEngineState* state_ = nullptr;
  int32_t savedHostKind_ = 0, savedRate_ = 0;
};

}  // namespace

TEST_F(ConcertPitch, TheRulesFiguresAtEachRate) {
  // The derivation above, pinned: what a listener measures at each rate.
  EXPECT_NEAR(double(RulesA4(44100)), 439.632726, 1e-6);
  EXPECT_NEAR(double(RulesA4(88200)), 439.632726, 1e-6);
  EXPECT_NEAR(double(RulesA4(48000)), 440.066814, 1e-6);
  EXPECT_NEAR(double(RulesA4(96000)), 440.066814, 1e-6);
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
    const double rules = double(RulesA4(rate));
    // The rules' own spread between rates is 1.7 cents and their truncation costs 1.4; even the
    // increment's last unit (a rounded instead of a truncated one) is 0.0026 cents.
    EXPECT_NEAR(Cents(measured / rules), 0.0, 0.001) << "measured " << measured << " Hz, the rules give " << rules;
  }
}
