// The switch between the two forms a plain two-pole or cascaded voice filter with a cutoff
// modulation input renders in (VoiceFilterBound.h): how long the state-variable form stays once
// a sweep rests, twice as long each time the voice comes back to it within a note, and the
// cross-fade on the way back, which blends the two forms run from the block's one starting state.
// The rows of each table take the filter's own kernels and this processor's lane sets in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "FilterRig.h"

namespace formswitch {

using namespace qv;
using namespace qvtest;

constexpr double kPi = 3.14159265358979323846;

// A filter rig at `rate` with its cutoff word, resonance and gain, started on a modulated type.
void StartAt(FilterRig& rig, int rate, int type, int cutoff, int resonance, int gain, bool stereo) {
  rig.filter.SetSampleRate(rate);
  rig.Set(FilterWord::Cutoff, cutoff);
  rig.Set(FilterWord::Resonance, resonance);
  rig.Set(FilterWord::Gain, gain);
  rig.Start(type, stereo, true);
}

// The frequency of the cutoff word's place on the table (the modulation input at 1).
double CutoffHz(int cutoff) { return double(GridFrequency(1.0L + 8190.0L * cutoff / 127.0L)); }

// The next block of a note that has played `at` samples: two sines of 0.2 at `tone` and 3 times
// the cutoff's frequency hz, and the modulation input at mod(t), t in seconds. A tone of 0.3
// keeps both far from the resonance (a low-pass or high-pass resonance struck at its own
// frequency rings past what a swept section may play, and the range would hold the
// state-variable form); the band shapes, whose reach is within that, take a tone at the cutoff.
template <class Mod>
void Feed(FilterRig& rig, int rate, double hz, long at, Mod mod, double tone = 0.3) {
  for (int i = 0; i < rig.blockSize; ++i) {
    const double t = double(at + i) / rate;
    rig.audio[i] = float(0.2 * std::sin(2.0 * kPi * tone * hz * t) + 0.2 * std::sin(2.0 * kPi * 3.0 * hz * t));
    rig.mod[i] = float(mod(t));
  }
}

// The filtered block of the last render (left + right of a stereo rig: its pan is the same in
// every rig here).
std::vector<double> Block(const FilterRig& rig) {
  std::vector<double> y(size_t(rig.blockSize));
  for (int i = 0; i < rig.blockSize; ++i)
    y[size_t(i)] = rig.Channels() == 1 ? rig.out[i] : double(rig.out[i]) + double(rig.out[rig.blockSize + i]);
  return y;
}

// The sample-loop path of row r of a table: the rows take this processor's paths in turn
// (FilterSimdPaths: the filter's own kernels, then each lane set), a mono row its own kernels
// (the lanes take only stereo cells).
int PathOf(size_t r, bool stereo) {
  const std::vector<int> paths = FilterSimdPaths();
  return stereo ? paths[r % paths.size()] : kVoiceLanesOff;
}

std::string Describe(int type, int resonance, int rate, int block, int path) {
  return "type " + std::to_string(type) + " resonance " + std::to_string(resonance) + ", " + std::to_string(rate) +
         " Hz in blocks of " + std::to_string(block) + ", " + FilterSimdPathName(path);
}

class VoiceFilterBound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFilterTestTables(44100); }
  void TearDown() override {
    SweptFormEverywhere = false;
    BuildFilterTables(44100, 220);
  }
};

// ---- the stay ----

struct StayRow {
  int type, resonance, gain, rate, block;
  bool stereo;
};

// One row of the test below: five entries within one note, then one in a new note.
void PlayStays(const StayRow& row, int path) {
  FilterSimdPathScope scope(path);
  const double hz = CutoffHz(90);
  const long base = std::lround(2.0 * row.rate);
  const int n = row.block;
  FilterRig rig(n);
  StartAt(rig, row.rate, row.type, 90, row.resonance, row.gain, row.stereo);
  long at = 0;    // samples of the note so far
  long calm = 0;  // blocks in a row whose travel is under the leave threshold
  auto render = [&] {
    rig.Render();
    at += n;
    calm = rig.filter.SweepTravel < 0.1f ? calm + 1 : 0;
  };
  const long stays[] = {base, 2 * base, 4 * base, 8 * base, 8 * base, base};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k == 5 ? "a new note" : "entry " + std::to_string(k + 1) + " within the note");
    if (k == 5) {
      StartAt(rig, row.rate, row.type, 90, row.resonance, row.gain, row.stereo);
      at = 0;
    }
    const double from = double(at) / row.rate;
    for (const long end = at + std::lround(0.025 * row.rate); at < end;) {
      Feed(rig, row.rate, hz, at, [from](double t) {
        return t < from + 0.025 ? 1.0 + 0.3 * std::sin(2.0 * kPi * 40.0 * (t - from)) : 1.0;
      });
      render();
    }
    ASSERT_TRUE(rig.filter.FormHeld) << "the sweep enters the state-variable form";
    const long most = (stays[k] + std::lround(0.5 * row.rate)) / n;
    for (long b = 0; rig.filter.FormHeld; ++b) {
      ASSERT_LT(b, most) << "the voice goes back";
      Feed(rig, row.rate, hz, at, [](double) { return 1.0; });
      render();
    }
    EXPECT_EQ(calm, (stays[k] + n - 1) / n) << "blocks of " << n << " at rest before the voice goes back";
    // 60 ms at rest (past the fade, and the time a voice just back is slower to leave the direct
    // form): the direct form holds.
    for (const long end = at + std::lround(0.06 * row.rate); at < end;) {
      Feed(rig, row.rate, hz, at, [](double) { return 1.0; });
      render();
      ASSERT_FALSE(rig.filter.FormHeld);
    }
  }
}

// A sweep that moves and rests in turn within one note: 25 ms of a 40 Hz sine through a third
// of the cutoff either way (the voice enters the state-variable form), then the cutoff still.
// The stay starts with the first block whose travel (SweepTravel, which fades as the resonance
// rings down) is under the leave threshold of 0.1, and the voice goes back in the block that
// ends it: ceil(stay / N) blocks in a row at rest. The stay is 2 s on the note's first entry and
// twice the last one on each entry after it, up to eight times 2 s: 2, 4, 8, 16 and 16 s. A new
// note starts again at 2 s. Types of each family, resonances low to top, 22050 to 96000 Hz,
// blocks of 8 to 128 (whose stays are whole blocks or not).
TEST_F(VoiceFilterBound, TheStateVariableFormStaysTwiceAsLongEachTimeTheNoteComesBack) {
  const StayRow rows[] = {{kFilterLowpass12, 127, 64, 44100, 16, false},
                          {kFilterLowpass24, 100, 64, 96000, 64, true},
                          {kFilterBandpass12, 40, 64, 22050, 128, true},
                          {kFilterHighShelve12, 127, 100, 48000, 32, true},
                          {kFilterHighpass12, 90, 64, 32000, 8, true}};
  for (size_t r = 0; r < std::size(rows); ++r) {
    const StayRow& row = rows[r];
    const int path = PathOf(r, row.stereo);
    SCOPED_TRACE(Describe(row.type, row.resonance, row.rate, row.block, path) + (row.stereo ? "" : ", mono"));
    BuildFilterTables(row.rate, 220);
    PlayStays(row, path);
  }
}

// ---- the fade back ----

struct FadeRow {
  int type, resonance, gain, cutoff, rate, block;
  double depth, hz;  // the modulation input 1 + depth sin(2 pi hz t) once the note has entered
  double tone = 0.3;
};

// One row of the test below.
void PlayFade(const FadeRow& row, int path) {
  FilterSimdPathScope scope(path);
  const double hz = CutoffHz(row.cutoff);
  const int n = row.block;
  const long fade = std::lround(0.002 * row.rate);
  // the note's first block raises the cutoff by two thirds; then a slow sine
  auto mod = [&row](double t) {
    return t < double(row.block) / row.rate ? 0.6 + 0.4 * t * row.rate / row.block
                                            : 1.0 + row.depth * std::sin(2.0 * kPi * row.hz * t);
  };
  FilterRig voice(n), swept(n), direct(n);
  for (FilterRig* r : {&voice, &swept, &direct}) StartAt(*r, row.rate, row.type, row.cutoff, row.resonance, row.gain, true);
  long back = -1;                     // the sample where the voice goes back
  std::vector<double> got, from, to;  // from there on: the voice, the state-variable form, the direct form
  for (long at = 0; back < 0 || at < back + fade + 2 * n; at += n) {
    ASSERT_LT(at, 3L * row.rate) << "the voice goes back";
    for (FilterRig* r : {&voice, &swept, &direct}) Feed(*r, row.rate, hz, at, mod, row.tone);
    const bool held = voice.filter.FormHeld;
    voice.Render();
    if (at == 0) {
      ASSERT_TRUE(voice.filter.FormHeld) << "the note enters at once";
    }
    if (held && !voice.filter.FormHeld) back = at;
    SweptFormEverywhere = true;
    swept.Render();
    SweptFormEverywhere = back < 0;
    if (at == back) direct.filter.FormHeld = false;
    direct.Render();
    SweptFormEverywhere = false;
    const std::vector<double> y = Block(voice), s = Block(swept), d = Block(direct);
    if (back < 0) {
      for (int i = 0; i < n; ++i) ASSERT_EQ(y[size_t(i)], s[size_t(i)]) << "sample " << at + i << " of the note";
      continue;
    }
    got.insert(got.end(), y.begin(), y.end());
    from.insert(from.end(), s.begin(), s.end());
    to.insert(to.end(), d.begin(), d.end());
  }
  double level = 0.0, apart = 0.0;
  for (size_t i = 0; i < got.size(); ++i) level = std::max({level, std::fabs(from[i]), std::fabs(to[i])});
  const double tolerance = 1e-6 * level;  // float rounding of the blend and the pan
  for (size_t i = 0; i < got.size(); ++i) {
    const long k = long(i) + 1;
    const double w = k < fade ? double(k) / double(fade) : 1.0;
    apart = std::max(apart, std::fabs(to[i] - from[i]) * (1.0 - w));
    if (k <= fade) {
      ASSERT_NEAR(got[i], from[i] + (to[i] - from[i]) * w, tolerance) << "sample " << k << " of the fade";
    } else {
      ASSERT_EQ(got[i], to[i]) << "sample " << k - fade << " after the fade";
    }
  }
  EXPECT_GT(apart, 100.0 * tolerance) << "the two forms differ within the fade";
}

// A voice goes back to the direct form with a cross-fade of 2 ms: on the block where it goes
// back, its output moves from what the state-variable form plays to what the direct form plays,
// both run from that block's one starting state, sample k of the fade (from 1) weighing the
// direct form by k / F (F = 2 ms of samples, 88 at 44100 Hz), and from there on it plays the
// direct form alone. The references are two more rigs given the same notes: one in state-variable
// form all along (SweptFormEverywhere), which until the voice goes back plays what the voice
// plays, bit for bit, and goes on in that form; and one that plays the same, then from the block
// where the voice goes back renders in the direct form (handed the direct form as a voice whose
// stay ran out, without the fade). Each note enters the state-variable form in its first block
// and then its cutoff moves a little (a slow sine on the modulation input, too little to keep
// the voice in the state-variable form), so that where it goes back the two forms differ: the
// direct form's values carried from one set to the next stand 4e-4 to 5e-3 of the output apart
// from the state-variable form's within the fade. Every plain type at a high resonance, at 22050
// to 96000 Hz, the fade within one block or spread over twelve.
TEST_F(VoiceFilterBound, GoingBackCrossFadesFromTheStateVariableFormToTheDirectForm) {
  const FadeRow rows[] = {{kFilterLowpass12, 127, 64, 100, 44100, 64, 0.004, 20.0},
                          {kFilterHighpass12, 100, 64, 100, 96000, 16, 0.02, 20.0},
                          {kFilterAllpass12, 127, 64, 100, 44100, 128, 0.02, 3.0},
                          {kFilterLowShelve12, 127, 100, 100, 22050, 64, 0.02, 3.0},
                          {kFilterHighShelve12, 100, 30, 70, 44100, 32, 0.004, 20.0},
                          {kFilterBandpass6, 127, 64, 100, 44100, 64, 0.004, 20.0, 1.0},
                          {kFilterBandstop6, 100, 64, 100, 96000, 128, 0.02, 20.0},
                          {kFilterPeaking6, 127, 127, 100, 44100, 64, 0.004, 20.0, 1.0},
                          {kFilterLowpass24, 127, 64, 100, 44100, 64, 0.004, 3.0},
                          {kFilterHighpass24, 100, 64, 100, 96000, 16, 0.02, 3.0},
                          {kFilterBandpass12, 127, 64, 100, 22050, 128, 0.004, 20.0, 1.0},
                          {kFilterBandstop12, 100, 64, 70, 44100, 32, 0.004, 20.0}};
  for (size_t r = 0; r < std::size(rows); ++r) {
    const FadeRow& row = rows[r];
    const int path = PathOf(r, true);
    SCOPED_TRACE(Describe(row.type, row.resonance, row.rate, row.block, path));
    BuildFilterTables(row.rate, 220);
    PlayFade(row, path);
  }
}

}  // namespace formswitch
