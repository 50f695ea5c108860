// The listening judges (tools/ListeningRules.h) on signals made here: each rule passes the clean
// signal and fails the fault it names, at its threshold's edge; the click detector finds clicks
// put into tones, chords and resonant sweeps at the levels listeners reported, and flags none of
// those signals clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/ListeningRules.h"

namespace {

using qvlisten::Change;
using qvlisten::FromDb;
using qvlisten::NoteSpan;
using qvlisten::Sound;
using qvlisten::Verdict;

constexpr double kPi = 3.14159265358979323846;

size_t At(double seconds, double rate) { return size_t(std::lround(seconds * rate)); }

Sound Make(double rate, double seconds) {
  Sound s;
  s.rate = rate;
  s.left.assign(At(seconds, rate), 0.0f);
  s.right.assign(At(seconds, rate), 0.0f);
  return s;
}

// Sines of the given frequencies and levels (dBFS), the right channel a little later in phase.
Sound Sines(double rate, double seconds, const std::vector<double>& hz, const std::vector<double>& db) {
  Sound s = Make(rate, seconds);
  for (size_t i = 0; i < s.Frames(); ++i) {
    double l = 0.0, r = 0.0;
    for (size_t k = 0; k < hz.size(); ++k) {
      const double a = FromDb(db[k]), w = 2.0 * kPi * hz[k] * double(i) / rate;
      l += a * std::sin(w + 0.7 * double(k));
      r += a * std::sin(w + 0.7 * double(k) + 0.3);
    }
    s.left[i] = float(l);
    s.right[i] = float(r);
  }
  return s;
}

// Band-limited sawtooths (every harmonic below 0.45 of the rate), a chord as the patch plays one:
// each note read from a table of one period (8192 points, linear interpolation).
Sound Saws(double rate, double seconds, const std::vector<double>& hz, double db) {
  Sound s = Make(rate, seconds);
  const size_t size = 8192;
  for (size_t k = 0; k < hz.size(); ++k) {
    std::vector<double> table(size + 1, 0.0);
    for (int h = 1; h * hz[k] < 0.45 * rate && h < int(size / 2); ++h) {
      for (size_t j = 0; j <= size; ++j) table[j] += std::sin(2.0 * kPi * h * double(j) / double(size)) / h;
    }
    double phase = 0.1 * double(k);
    for (size_t i = 0; i < s.Frames(); ++i) {
      const double x = phase * double(size);
      const size_t j = size_t(x);
      const double v = table[j] + (table[j + 1] - table[j]) * (x - double(j));
      s.left[i] += float(FromDb(db) * 2.0 / kPi * v);
      phase += hz[k] / rate;
      if (phase >= 1.0) phase -= 1.0;
    }
  }
  s.right = s.left;
  return s;
}

// A sawtooth of 110 Hz through a state-variable low-pass at quality factor 8 whose cutoff the
// sweep moves: 1 kHz times 2^(2 sin(2 pi f t)) (trapezoidal integrators: at every cutoff the same
// response, a moving cutoff changes only how fast they integrate: a continuous sweep).
Sound ResonantSweep(double rate, double seconds, double sweepHz) {
  Sound saw = Saws(rate, seconds, {110.0}, -12.0);
  Sound s = Make(rate, seconds);
  double s1 = 0.0, s2 = 0.0;
  const double k = 1.0 / 8.0;
  for (size_t i = 0; i < s.Frames(); ++i) {
    const double cutoff = 1000.0 * std::exp2(2.0 * std::sin(2.0 * kPi * sweepHz * double(i) / rate));
    const double g = std::tan(kPi * cutoff / rate), a = 1.0 / (1.0 + g * (g + k));
    const double v1 = a * (s1 + g * (saw.left[i] - s2)), v2 = s2 + g * v1;
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    s.left[i] = s.right[i] = float(0.25 * v2);
  }
  return s;
}

// Test signals: smooth ones (a clean residual) and sawtooths (a residual of the waveform's own
// edges, as the patch's default oscillator has).
struct Signal {
  const char* name;
  Sound (*make)(double rate);
  bool edges;
};
const Signal kSignals[] = {
    {"tone", [](double rate) { return Sines(rate, 0.7, {220.0}, {-12.0}); }, false},
    {"chord", [](double rate) { return Sines(rate, 0.7, {130.8, 196.0, 261.6, 329.6}, {-15.0, -18.0, -16.0, -21.0}); }, false},
    {"slow resonant sweep", [](double rate) { return ResonantSweep(rate, 0.7, 2.0); }, false},
    {"audio-rate resonant sweep", [](double rate) { return ResonantSweep(rate, 0.7, 150.0); }, true},
    {"sawtooth chord", [](double rate) { return Saws(rate, 0.7, {130.8, 164.8, 196.0}, -18.0); }, true},
    {"bass sawtooth", [](double rate) { return Saws(rate, 0.7, {32.7}, -12.0); }, true},
};

// The residual's level as the detector measures it around a frame: its RMS over both channels
// within 40 ms, and at least 60 dB under the signal's own RMS there.
double ResidualLevel(const Sound& s, size_t at) {
  const size_t side = At(0.04, s.rate);
  double sum = 0.0, signal = 0.0;
  size_t n = 0;
  for (const std::vector<float>* x : {&s.left, &s.right}) {
    for (double e : qvlisten::Residual(*x, at - side, at + side, s.rate, qvlisten::ClickSettings())) {
      sum += e * e;
      ++n;
    }
    for (size_t i = at - side; i < at + side; ++i) signal += double((*x)[i]) * double((*x)[i]);
  }
  return std::max(std::sqrt(sum / double(n)), std::sqrt(signal / double(n)) * FromDb(-60.0));
}

enum ClickKind { kSpike, kStep, kPlateau };
const char* const kKindNames[] = {"spike", "step", "plateau"};

// A single-sample spike, a step that stays, or the signal held flat for 0.5 ms, at `at`.
void Inject(Sound& s, size_t at, ClickKind kind, double a) {
  for (std::vector<float>* x : {&s.left, &s.right}) {
    std::vector<float>& v = *x;
    if (kind == kSpike) v[at] += float(a);
    if (kind == kStep)
      for (size_t i = at; i < v.size(); ++i) v[i] += float(a);
    if (kind == kPlateau)
      for (size_t i = at; i < at + At(0.0005, s.rate); ++i) v[i] = v[at - 1];
  }
}

// ---- the click detector itself ----

TEST(ListeningClicks, CleanTonesChordsSawtoothsAndSweepsStandOutByLessThanTheMargin) {
  const double margin = qvlisten::ClickSettings().marginDb;
  for (double rate : {44100.0, 192000.0}) {
    for (const Signal& signal : kSignals) {
      SCOPED_TRACE(std::string(signal.name) + " at " + std::to_string(int(rate)));
      const Sound s = signal.make(rate);
      const qvlisten::Click c = qvlisten::LargestClick(s, At(0.05, rate), s.Frames());
      EXPECT_LT(c.prominenceDb, margin - 3.0) << "at " << c.at;
    }
  }
}

// Clicks 30, 40 and 62 dB over the residual (the levels the reported clicks stood over theirs)
// and at -24 and -12 dBFS (their own levels), spikes and steps of either sign, and plateaus.
// Where the residual is a sawtooth's own edges (alone, or ringing a resonance swept at audio
// rate), each stands 25 to 40 dB over the residual's RMS: a click is found once it stands over
// them by the margin, 62 dB over the RMS (a 30 dB one, and a flat 0.5 ms on a ramp, hide among
// the edges; filter_scan --calibrate finds 40 dB ones in 96 % of the patch's places).
TEST(ListeningClicks, InjectedSpikesStepsAndPlateausAreFoundWhereTheyAre) {
  const double margin = qvlisten::ClickSettings().marginDb;
  const double relative[] = {30.0, 40.0, 62.0};
  const double absolute[] = {-24.0, -12.0};
  for (double rate : {44100.0, 192000.0}) {
    for (const Signal& signal : kSignals) {
      const Sound clean = signal.make(rate);
      for (ClickKind kind : {kSpike, kStep, kPlateau}) {
        for (int level = 0; level < (kind == kPlateau ? 1 : 5); ++level) {
          if (signal.edges && (kind == kPlateau || level != 2)) continue;
          // Places apart from one another and from the edges of the sound.
          const size_t at = At(0.3 + 0.061 * level + 0.017 * kind, rate);
          const double a = level < 3 ? ResidualLevel(clean, at) * FromDb(relative[level]) : FromDb(absolute[level - 3]);
          SCOPED_TRACE(std::string(signal.name) + " at " + std::to_string(int(rate)) + ": " + kKindNames[kind] +
                       (kind == kPlateau ? std::string() : level < 3 ? " +" + std::to_string(int(relative[level])) + " dB over the residual"
                                                                     : " at " + std::to_string(int(absolute[level - 3])) + " dBFS"));
          Sound s = clean;
          Inject(s, at, kind, level % 2 ? -a : a);
          const qvlisten::Click c = qvlisten::LargestClick(s, at - At(0.005, rate), at + At(0.005, rate));
          EXPECT_GE(c.prominenceDb, margin);
          // Within a millisecond of the place (a plateau clicks where it ends, 0.5 ms on).
          EXPECT_GE(c.at + At(0.001, rate), at) << "found at " << c.at << ", put at " << at;
          EXPECT_LE(c.at, at + At(0.0015, rate)) << "found at " << c.at << ", put at " << at;
        }
      }
    }
  }
}

// A click 6 dB under a sawtooth's own edges is not one: the detector judges the bound's clicks,
// not the waveform's.
TEST(ListeningClicks, AClickUnderASawtoothsEdgesIsNotFlagged) {
  const double rate = 44100.0;
  const Sound clean = Saws(rate, 1.0, {130.8, 164.8, 196.0}, -18.0);
  const size_t at = At(0.4, rate);
  const qvlisten::Click edges = qvlisten::LargestClick(clean, at - At(0.04, rate), at + At(0.04, rate));
  Sound s = clean;
  Inject(s, at, kSpike, FromDb(edges.levelDb - 6.0));
  const qvlisten::Click c = qvlisten::LargestClick(s, at - At(0.005, rate), at + At(0.005, rate));
  EXPECT_LT(c.prominenceDb, qvlisten::ClickSettings().marginDb);
}

// ---- the rules, each on its clean signal and its fault ----

// The chord with its level times gain(t), from `from` on.
Sound Scaled(const Sound& s, size_t from, double db) {
  Sound out = s;
  const float g = float(FromDb(db));
  for (size_t i = from; i < s.Frames(); ++i) {
    out.left[i] *= g;
    out.right[i] *= g;
  }
  return out;
}

Change Exact(size_t at) {
  Change c;
  c.first = c.last = at;
  c.step = 64;
  return c;
}

// A tone whose channels are a sine and a cosine: its level over both is the same in any window,
// so that a step in it is exactly the step put there.
Sound Quadrature(double rate, double seconds, double db) {
  Sound s = Make(rate, seconds);
  for (size_t i = 0; i < s.Frames(); ++i) {
    const double w = 2.0 * kPi * 220.0 * double(i) / rate;
    s.left[i] = float(FromDb(db) * std::sin(w));
    s.right[i] = float(FromDb(db) * std::cos(w));
  }
  return s;
}

// The quadrature tone at level(i) dBFS (its peak; its RMS over both channels 3 dB under it) at
// frame i.
template <class Level>
Sound Shaped(double rate, double seconds, Level level) {
  Sound s = Quadrature(rate, seconds, 0.0);
  for (size_t i = 0; i < s.Frames(); ++i) {
    const float g = float(FromDb(level(i)));
    s.left[i] *= g;
    s.right[i] *= g;
  }
  return s;
}

TEST(ListeningRules, LevelCliff) {
  const double rate = 44100.0;
  const Sound chord = Quadrature(rate, 1.0, -12.0);
  const size_t p = At(0.5, rate);
  Change span;  // known only to lie within a host block of 512 (internal blocks of 64), at its last
  span.first = p - 7 * 64;
  span.last = p;
  span.step = 64;
  const struct Row {
    const char* name;
    Sound render, reference;
    std::vector<Change> changes;
    bool pass;
  } rows[] = {
      {"the reference itself", chord, chord, {Exact(p)}, true},
      {"a fall of 20 dB at the change", Scaled(chord, p, -20.0), chord, {Exact(p)}, false},
      {"a rise of 12 dB at the change", Scaled(chord, p, 12.0), chord, {Exact(p)}, false},
      {"a step of 2.9 dB", Scaled(chord, p, -2.9), chord, {Exact(p)}, true},
      {"a step of 3.1 dB", Scaled(chord, p, -3.1), chord, {Exact(p)}, false},
      {"a fall the reference makes too", Scaled(chord, p, -20.0), Scaled(chord, p, -19.0), {Exact(p)}, true},
      {"a fall within the span of an uncertain change", Scaled(chord, p, -20.0), chord, {span}, false},
      {"a fall 50 ms from the change", Scaled(chord, p + At(0.05, rate), -20.0), chord, {Exact(p)}, true},
      {"a fall below -80 dBFS", Scaled(Scaled(chord, 0, -90.0), p, -30.0), Scaled(chord, 0, -90.0), {Exact(p)}, true},
      {"a fall from -55 to -75 dBFS", Scaled(Scaled(chord, 0, -40.0), p, -20.0), Scaled(chord, 0, -40.0), {Exact(p)}, false},
      {"no change of form", Scaled(chord, p, -20.0), chord, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::LevelCliff(row.render, row.reference, row.changes);
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
    EXPECT_EQ(v.judged, int(row.changes.size()));
  }
}

TEST(ListeningRules, ChangesAtANotesStartAreLeftToTheOnsetRule) {
  const int rate = 44100;
  const std::vector<qvlisten::NoteSpan> notes = {{At(0.1, rate), At(0.5, rate), At(0.9, rate)},
                                                 {At(0.6, rate), At(0.7, rate), At(0.9, rate)}};
  // (a change whose block of 64 frames holds a note-on is at that note's start as well)
  const std::vector<Change> changes = {Exact(At(0.05, rate)), Exact(At(0.1, rate) - 40), Exact(At(0.1, rate)),
                                       Exact(At(0.109, rate)), Exact(At(0.111, rate)), Exact(At(0.6, rate) - 64),
                                       Exact(At(0.605, rate)), Exact(At(0.65, rate))};
  std::vector<size_t> kept;
  for (const Change& c : qvlisten::PastOnsets(changes, notes, rate)) kept.push_back(c.first);
  EXPECT_EQ(kept, (std::vector<size_t>{At(0.05, rate), At(0.111, rate), At(0.6, rate) - 64, At(0.65, rate)}));
}

TEST(ListeningRules, ChangesInAKeyThatOneRenderPlaysOnAnotherVoiceAreLeftOut) {
  const int rate = 44100;
  const std::vector<size_t> keys = {At(0.1, rate), At(0.6, rate), At(1.2, rate)};
  // (the second change's block of 64 frames holds the second key: it is that key's note's)
  const std::vector<Change> changes = {Exact(At(0.05, rate)), Exact(At(0.2, rate)), Exact(At(0.6, rate) - 10),
                                       Exact(At(0.7, rate)), Exact(At(1.3, rate))};
  struct Row {
    const char* what;
    std::vector<size_t> ends, otherEnds, kept;
    int apart;
  };
  const Row rows[] = {
      {"both voices end alike", {At(0.5, rate), At(1.0, rate)}, {At(0.5, rate), At(1.0, rate)},
       {At(0.05, rate), At(0.2, rate), At(0.6, rate) - 10, At(0.7, rate), At(1.3, rate)}, 0},
      // the other's ring lasts past the second key: that key's note alone is apart (both have let
      // their voices go by the third)
      {"the other voice sounds on into a key", {At(0.5, rate), At(1.0, rate)}, {At(1.0, rate)},
       {At(0.05, rate), At(0.2, rate), At(1.3, rate)}, 2},
      // a voice let go after a key leaves that key's note alike, and the next one apart
      {"a voice ends within a note", {At(0.65, rate)}, {},
       {At(0.05, rate), At(0.2, rate), At(0.6, rate) - 10, At(0.7, rate)}, 1},
  };
  for (const Row& r : rows) {
    int apart = -1;
    std::vector<size_t> kept;
    for (const Change& c : qvlisten::OnLikeVoices(changes, keys, r.ends, r.otherEnds, &apart)) kept.push_back(c.first);
    EXPECT_EQ(kept, r.kept) << r.what;
    EXPECT_EQ(apart, r.apart) << r.what;
  }
}

TEST(ListeningRules, ClicksAtChanges) {
  const double rate = 44100.0;
  const Sound chord = Sines(rate, 1.0, {130.8, 196.0, 261.6, 329.6}, {-15.0, -18.0, -16.0, -21.0});
  const size_t p = At(0.5, rate);
  auto with = [&](ClickKind kind, size_t at, double db = -24.0) {
    Sound s = chord;
    Inject(s, at, kind, FromDb(db));
    return s;
  };
  // A spike standing `over` dB past the margin (a small spike stands out as far as it is large; a
  // large one shapes the predictors after it).
  const double margin = qvlisten::ClickSettings().marginDb;
  const double spike = qvlisten::LargestClick(with(kSpike, p + 5, -64.0), p, p + At(0.003, rate)).prominenceDb;
  auto past = [&](double over) { return with(kSpike, p + 5, -64.0 + margin + over - spike); };
  const struct Row {
    const char* name;
    Sound render, reference;
    bool pass;
    int referenceClicks;
  } rows[] = {
      {"no click", chord, chord, true, 0},
      {"a spike at the change", with(kSpike, p + 5), chord, false, 0},
      {"a step at the change", with(kStep, p + 5), chord, false, 0},
      {"a plateau at the change", with(kPlateau, p + 40), chord, false, 0},
      {"a spike the reference has too", with(kSpike, p + 5), with(kSpike, p + 5), true, 1},
      {"the reference's own click, just under the margin there", past(0.2), past(-0.2), true, 1},
      {"3 dB past a reference just under the margin", past(3.0), past(-0.2), false, 0},
      {"a spike 100 ms from the change", with(kSpike, p + At(0.1, rate)), chord, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int referenceClicks = -1;
    const Verdict v = qvlisten::ClicksAtChanges(row.render, row.reference, {Exact(p)}, &referenceClicks);
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
    EXPECT_EQ(referenceClicks, row.referenceClicks);
  }
}

TEST(ListeningRules, Chatter) {
  const double rate = 44100.0;
  // Changes every `gap` seconds from 0.1 s on, in a note of a second.
  auto life = [rate](int count, double gap) {
    qvlisten::FilterLife l;
    l.from = 0;
    l.to = At(1.0, rate);
    for (int k = 0; k < count; ++k) l.changes.push_back(At(0.1 + gap * k, rate));
    return l;
  };
  const struct Row {
    const char* name;
    qvlisten::FilterLife life;
    double period;  // of the slowest modulator moving the cutoff
    bool pass;
  } rows[] = {
      {"no change", life(0, 0.1), 0.0, true},
      {"four changes 100 ms apart", life(4, 0.1), 0.0, true},
      {"five changes 100 ms apart, no slow modulator", life(5, 0.1), 0.0, false},
      {"two changes 29 ms apart", life(2, 0.029), 0.0, false},
      {"two changes 31 ms apart", life(2, 0.031), 0.0, true},
      {"ten changes under a modulator of 0.4 s (two and a half cycles)", life(10, 0.08), 0.4, true},
      {"eleven changes under a modulator of 0.4 s", life(11, 0.08), 0.4, false},
      {"five changes under an audio-rate modulator", life(5, 0.1), 0.003, false},
      {"a change every 23 ms (once a modulator cycle)", life(40, 0.023), 0.023, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::Chatter({row.life}, rate, row.period);
    EXPECT_EQ(v.pass, row.pass) << v.worst << ": " << v.note;
  }
}

// A held note at `held` dBFS from 0 to 0.5 s, then a release from `release` dBFS decaying by
// `decay` dB a second (a release that rises when positive) until 1.5 s.
Sound Note(double rate, double held, double release, double decay) {
  Sound s = Sines(rate, 1.5, {220.0}, {0.0});
  for (size_t i = 0; i < s.Frames(); ++i) {
    const double t = double(i) / rate;
    const double db = t < 0.5 ? held : release - decay * (t - 0.5);
    s.left[i] *= float(FromDb(db));
    s.right[i] *= float(FromDb(db));
  }
  return s;
}

TEST(ListeningRules, ReleaseBloom) {
  const double rate = 44100.0;
  const NoteSpan note{0, At(0.5, rate), At(1.5, rate)};
  const Sound quiet = Note(rate, -20.0, -20.0, 40.0), loud = Note(rate, -5.0, -5.0, 0.0);
  const struct Row {
    const char* name;
    Sound render;
    qvlisten::Renders still;
    bool pass;
  } rows[] = {
      {"a release that decays", Note(rate, -12.0, -12.0, 40.0), {&quiet}, true},
      {"a release that blooms 6 dB over the held note", Note(rate, -12.0, -12.0, -6.0), {&quiet}, false},
      {"a release 2.7 dB over the held note", Note(rate, -12.0, -9.1, 40.0), {&quiet}, true},
      {"a release 3.3 dB over the held note", Note(rate, -12.0, -8.5, 40.0), {&quiet}, false},
      {"a release settling to the still patch's level", Note(rate, -20.0, -6.0, 0.0), {&loud}, true},
      // The loudest of the renders held still counts, wherever it stands among them.
      {"a release at the loudest held-still render's level", Note(rate, -20.0, -6.0, 0.0), {&quiet, &loud}, true},
      {"a release past every held-still render", Note(rate, -20.0, -6.0, 0.0), {&quiet, &quiet}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::ReleaseBloom(row.render, row.still, {note});
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
  }
  // One still render is the set of it alone.
  EXPECT_FALSE(qvlisten::ReleaseBloom(Note(rate, -20.0, -6.0, 0.0), quiet, {note}).pass);
  EXPECT_TRUE(qvlisten::ReleaseBloom(Note(rate, -20.0, -6.0, 0.0), loud, {note}).pass);
}

// The note above, silent from `cut` seconds on.
Sound Cut(Sound s, double cut) {
  for (size_t i = At(cut, s.rate); i < s.Frames(); ++i) s.left[i] = s.right[i] = 0.0f;
  return s;
}

// The sound faded by 60 dB from `from` to `to` seconds (exponentially), and after it.
Sound Faded(Sound s, double from, double to) {
  for (size_t i = At(from, s.rate); i < s.Frames(); ++i) {
    const double t = std::min(double(i) / s.rate, to);
    const float g = float(FromDb(-60.0 * (t - from) / (to - from)));
    s.left[i] *= g;
    s.right[i] *= g;
  }
  return s;
}

// A note held at -6 dBFS (its peak; RMS -9 dBFS) to 0.5 s, then falling `decay` dB a second, faded
// by a further `fade` dB over the 20 ms from `fadeAt` seconds on (exponentially), and silent from
// their end.
Sound Ending(double rate, double decay, double fadeAt, double fade) {
  const size_t off = At(0.5, rate), from = At(fadeAt, rate), to = At(fadeAt + 0.02, rate);
  return Shaped(rate, 1.5, [=](size_t i) {
    if (i >= to) return -300.0;
    const double released = i > off ? decay * double(i - off) / rate : 0.0;
    const double faded = i > from ? fade * double(i - from) / double(to - from) : 0.0;
    return -6.0 - released - faded;
  });
}

TEST(ListeningRules, VoiceEnds) {
  const double rate = 44100.0;
  const NoteSpan note{0, At(0.5, rate), At(1.5, rate)};
  const struct Row {
    const char* name;
    Sound render;
    bool pass;
    int judged;
  } rows[] = {
      {"a release that dies away", Cut(Note(rate, -12.0, -12.0, 120.0), 1.2), true, 1},
      {"cut while it sounds", Cut(Note(rate, -12.0, -12.0, 10.0), 1.0), false, 1},
      // Levels as RMS (3 dB under the sines' peaks).
      {"cut 33 dB under the held note (-42 dBFS)", Cut(Note(rate, -6.0, -6.0, 66.0), 1.0), true, 1},
      {"cut 27 dB under the held note (-36 dBFS)", Cut(Note(rate, -6.0, -6.0, 54.0), 1.0), false, 1},
      {"cut at -48 dBFS, 5 dB under the held note", Cut(Note(rate, -40.0, -40.0, 10.0), 1.0), true, 1},
      {"cut at -39 dBFS, 6 dB under the held note", Cut(Note(rate, -30.0, -30.0, 12.0), 1.0), false, 1},
      {"still sounding at the end", Note(rate, -12.0, -12.0, 10.0), true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::VoiceEnds(row.render, {note});
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
    EXPECT_EQ(v.judged, row.judged);
  }
  // A fade of 20 ms ending a voice that sounds: its last 5 ms lie far under the limit, what it
  // fades from does not, and it falls far faster than before it. Figures worked out from the
  // levels (an exponential over a window of 5 ms is its middle's level plus the RMS of its span).
  const struct Fade {
    const char* name;
    Sound render;
    double worst;  // dB past the limit
  } fades[] = {
      // From the held level, 30 dB over the limit of -39 dBFS: its last 5 ms 50.5 dB under it,
      // the 20 ms before not falling at all; past by the nearer, 30 dB.
      {"faded 60 dB over its last 20 ms from the held level", Ending(rate, 0.0, 0.98, 60.0), 30.0},
      // Faded from -40.8 dBFS (RMS), 1.8 dB under the limit.
      {"faded 60 dB over its last 20 ms from 32 dB under the held level", Ending(rate, 32.0 / 0.48, 0.98, 60.0), -1.8},
      // Dying away at 1000 dB a second (20 dB per 20 ms) and faded from -34.8 dBFS (4.3 dB over
      // the limit): 22 dB more over the last 20 ms fall 18.5 dB further, 26 dB more 21.8 dB.
      {"falling fast, faded 22 dB more", Ending(rate, 1000.0, 0.5285, 22.0), -1.5},
      {"falling fast, faded 26 dB more", Ending(rate, 1000.0, 0.5285, 26.0), 1.8},
      // A release of its own, 700 dB a second, cut at -51 dBFS: its last 5 ms 10.2 dB under the
      // limit, and no fade (it falls 14 dB over either 20 ms).
      {"a fast release cut 42 dB under the held level", Cut(Ending(rate, 700.0, 2.0, 0.0), 0.56), -10.2},
  };
  for (const Fade& row : fades) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::VoiceEnds(row.render, {note});
    EXPECT_EQ(v.judged, 1);
    EXPECT_EQ(v.pass, row.worst <= 0.0) << v.worst << " dB: " << v.note;
    EXPECT_NEAR(v.worst, row.worst, 0.1) << v.note;
  }
}

TEST(ListeningRules, Onset) {
  const double rate = 44100.0;
  const size_t start = At(0.03, rate), ms = At(0.001, rate);
  // The note at `held` dBFS, `db` louder over frames [from, to) (and `later` louder over the 17
  // windows of 10 ms from the end of its start on).
  auto note_ = [rate, start](size_t from, size_t to, double db, double held = -20.0, double later = 0.0) {
    const size_t w = At(0.01, rate);
    return Shaped(rate, 1.0, [=](size_t i) {
      return held + (i >= from && i < to ? db : 0.0) + (i >= start && i < start + 17 * w ? later : 0.0);
    });
  };
  const Sound tone = note_(0, 0, 0.0), loud = note_(0, start, 8.0);
  const size_t w = At(0.01, rate);
  const struct Row {
    const char* name;
    Sound render;
    qvlisten::Renders still;
    bool pass;
    double worst;
    size_t off = At(0.5, 44100.0);
  } rows[] = {
      {"the note held still", tone, {&tone}, true, 0.0},
      {"6.5 dB louder over its first 30 ms", note_(0, start, 6.5), {&tone}, false, 6.5},
      {"5.5 dB louder over its first 30 ms", note_(0, start, 5.5), {&tone}, true, 5.5},
      // The loudest held-still render counts, wherever it stands among them.
      {"12 dB louder where a held-still render plays 8 dB louder", note_(0, start, 12.0), {&tone, &loud}, true, 4.0},
      {"the same, that render first", note_(0, start, 12.0), {&loud, &tone}, true, 4.0},
      {"12 dB louder from 30 ms on", note_(start, start + 10 * ms, 12.0), {&tone}, true, 0.0},
      // Half a millisecond is a peak; its 10 ms around hardly rise (2.4 dB).
      {"12 dB louder over the last 0.5 ms of its first 30 ms", note_(start - 22, start, 12.0), {&tone}, false, 12.0},
      // Held 10 dB louder than the render held still: its start against its own held level.
      {"held 10 dB over held still, its start 5.5 dB over that", note_(0, start, 5.5, -10.0), {&tone}, true, 5.5},
      {"held 10 dB over held still, its start 6.5 dB over that", note_(0, start, 6.5, -10.0), {&tone}, false, 6.5},
      // 17 of the 47 held windows 20 dB louder: the median stays at the held level (the mean
      // would lie 15.7 dB over it).
      {"a loud stretch after the start does not lift the held level", note_(0, start, 8.0, -20.0, 20.0), {&tone}, false, 8.0},
      // A note let go at 60 ms: its held level from its three windows after the start alone.
      {"held 30 ms, its start 8 dB louder", note_(0, start, 8.0), {&tone}, false, 8.0, start + 3 * w},
      // Let go at 70 ms, its last two windows 10 dB louder: the upper of the two middle windows.
      {"held 40 ms, its last 20 ms 10 dB louder", Shaped(rate, 1.0, [=](size_t i) { return i < start ? -5.0 : (i < start + 2 * w ? -20.0 : -10.0); }),
       {&tone}, true, 5.0, start + 4 * w},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NoteSpan note{0, row.off, At(1.0, rate)};
    const Verdict v = qvlisten::Onset(row.render, row.still, {note});
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
    EXPECT_NEAR(v.worst, row.worst, 0.05) << v.note;
    EXPECT_EQ(v.judged, 2);  // the peak and the RMS
  }
  // Each note from its own start: the second note's.
  const std::vector<NoteSpan> two = {{0, At(0.4, rate), At(0.6, rate)}, {At(0.6, rate), At(0.9, rate), At(1.0, rate)}};
  const Verdict v = qvlisten::Onset(note_(At(0.6, rate), At(0.6, rate) + start, 10.0), {&tone}, two);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.judged, 4);
  EXPECT_GE(v.at, At(0.6, rate));
  EXPECT_LT(v.at, At(0.6, rate) + start);
  EXPECT_NEAR(v.worst, 10.0, 0.05);
}

TEST(ListeningRules, DiesAway) {
  const double rate = 44100.0;
  const NoteSpan note{0, At(0.5, rate), At(3.0, rate)};
  // Held at `held` dBFS, `down` dB lower from `at` seconds on (-300: silent).
  auto stepped = [rate](double at, double down, double held = -20.0) {
    const size_t from = At(at, rate);
    return Shaped(rate, 3.0, [=](size_t i) { return i < from ? held : held + down; });
  };
  // Held still, silent from 0.8 s on: its last window over the level ends 9.3 ms later (windows
  // of 10 ms a quarter apart from the note-off), so the render must have died away 0.5 s after
  // that, from 1.309 s on.
  const Sound early = stepped(0.8, -300.0), late = stepped(1.2, -300.0);
  const Sound fall39 = stepped(0.8, -39.0), fall41 = stepped(0.8, -41.0);
  const Sound quiet30 = stepped(0.8, -30.0, -60.0), quiet41 = stepped(0.8, -41.0, -60.0), faint21 = stepped(0.8, -21.0, -100.0);
  const struct Row {
    const char* name;
    Sound render;
    qvlisten::Renders still;
    bool pass;
    int judged;
  } rows[] = {
      {"dies away as held still does", early, {&early}, true, 1},
      {"held on, then a fade of 20 ms at 2.5 s", Faded(stepped(3.0, 0.0), 2.5, 2.52), {&early}, false, 1},
      {"silent 20 ms before 0.5 s after held still", stepped(1.29, -300.0), {&early}, true, 1},
      {"silent 20 ms after 0.5 s after held still", stepped(1.33, -300.0), {&early}, false, 1},
      // At the limit's edge (1.30932 s): 0.3 ms before it, and 1.2 ms after it (its first window).
      {"silent just before 0.5 s after held still", stepped(1.309, -300.0), {&early}, true, 1},
      {"silent just after 0.5 s after held still", stepped(1.3105, -300.0), {&early}, false, 1},
      {"29 dB under its held level from 1 s on", stepped(1.0, -29.0), {&early}, false, 1},
      {"31 dB under its held level from 1 s on", stepped(1.0, -31.0), {&early}, true, 1},
      // The last held-still render to die away counts, wherever it stands among them.
      {"silent at 1.5 s, held still at 0.8 and 1.2 s", stepped(1.5, -300.0), {&early, &late}, true, 1},
      {"the same, the later one first", stepped(1.5, -300.0), {&late, &early}, true, 1},
      {"silent at 1.5 s, held still at 0.8 s", stepped(1.5, -300.0), {&early}, false, 1},
      // Held still not 40 dB under its held level: no end to compare with.
      {"held still falls by 39 dB", stepped(3.0, 0.0), {&fall39}, true, 0},
      {"held still falls by 41 dB", stepped(3.0, 0.0), {&fall41}, false, 1},
      // A quiet held-still render dies away 40 dB under its own level all the same (under -80
      // dBFS is not enough for it; under -120 dBFS is).
      {"held still at -60 dBFS falls by 30 dB", stepped(3.0, 0.0), {&quiet30}, true, 0},
      {"held still at -60 dBFS falls by 41 dB", stepped(3.0, 0.0), {&quiet41}, false, 1},
      {"held still at -100 dBFS falls by 21 dB", stepped(3.0, 0.0), {&faint21}, false, 1},
      // Under -80 dBFS the render has died away, however quiet the note was held.
      {"held at -65 dBFS, released at -81 dBFS", stepped(1.0, -16.0, -65.0 + 3.0), {&early}, true, 1},
      {"held at -65 dBFS, released at -79 dBFS", stepped(1.0, -14.0, -65.0 + 3.0), {&early}, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Verdict v = qvlisten::DiesAway(row.render, row.still, {note});
    EXPECT_EQ(v.pass, row.pass) << v.worst << " dB: " << v.note;
    EXPECT_EQ(v.judged, row.judged);
  }
  // Figures: dB past 30 under the held level.
  EXPECT_NEAR(qvlisten::DiesAway(stepped(3.0, 0.0), {&early}, {note}).worst, 30.0, 0.01);
  EXPECT_NEAR(qvlisten::DiesAway(stepped(1.0, -29.0), {&early}, {note}).worst, 1.0, 0.01);
  EXPECT_NEAR(qvlisten::DiesAway(stepped(1.0, -31.0), {&early}, {note}).worst, -1.0, 0.01);
  // The next note begun 5 ms before its frame (within its internal block) is not this one's.
  const Sound next = Shaped(rate, 3.0, [=](size_t i) { return i < At(1.29, rate) || i >= At(2.995, rate) ? -20.0 : -300.0; });
  EXPECT_TRUE(qvlisten::DiesAway(next, {&early}, {note}).pass);
  // A stretch ending before 0.5 s after held still died away (and a window, and the 10 ms left
  // out at its end) is not judged.
  EXPECT_EQ(qvlisten::DiesAway(stepped(3.0, 0.0), {&early}, {{0, At(0.5, rate), At(1.3, rate)}}).judged, 0);
  EXPECT_EQ(qvlisten::DiesAway(stepped(3.0, 0.0), {&early}, {{0, At(0.5, rate), At(1.33, rate)}}).judged, 1);
}

// A tail that fails to die away, window by window against the held-still renders: as loud as one
// of them at the time, within 50 ms of their end, or past both.
TEST(ListeningRules, TailAgainstStill) {
  const double rate = 44100.0;
  const NoteSpan note{0, At(0.5, rate), At(3.0, rate)};
  // Levels in dBFS from the given times on (-300: silent).
  auto shaped = [rate](std::vector<std::pair<double, double>> steps) {
    return Shaped(rate, 3.0, [=](size_t i) {
      double level = -300.0;
      for (const auto& s : steps)
        if (i >= At(s.first, rate)) level = s.second;
      return level;
    });
  };
  // Held still loud (+20 dBFS), 45 dB down at the note-off (it has died away by its own level),
  // silent at 2 s: it plays -25 dBFS over the render's whole judged stretch.
  const Sound still = shaped({{0.0, 20.0}, {0.5, -25.0}, {2.0, -300.0}});
  const Sound quieter = shaped({{0.0, 20.0}, {0.5, -35.0}, {2.0, -300.0}});
  // The render held at -20 dBFS, released at -30 (20 dB short of dying away) until `silent`.
  auto tail = [&](double silent) { return shaped({{0.0, -20.0}, {0.5, -30.0}, {silent, -300.0}}); };
  const struct Row {
    const char* name;
    Sound render;
    const Sound* held;
    bool ownEveryWindow;  // no window uncovered
    bool ringsOut;
  } rows[] = {
      {"ends with held still", tail(2.0), &still, true, false},
      {"rings on 30 ms past its end", tail(2.03), &still, true, true},
      {"rings on 100 ms past its end", tail(2.1), &still, false, true},
      {"louder than held still, ending before it", tail(1.9), &quieter, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const qvlisten::Measured held(qvlisten::Renders{row.held});
    ASSERT_FALSE(qvlisten::DiesAway(row.render, qvlisten::Energy(row.render), held, {note}).pass);
    const qvlisten::Outliving o = qvlisten::TailAgainstStill(row.render, qvlisten::Energy(row.render), held, {note});
    EXPECT_GT(o.over, 0);
    EXPECT_EQ(o.uncovered == 0, row.ownEveryWindow) << o.uncovered << " of " << o.over;
    EXPECT_EQ(o.ringOut > 0, row.ringsOut) << o.ringOut;
  }
}

TEST(ListeningRules, StillBounded) {
  const double rate = 44100.0;
  const NoteSpan note{0, At(0.5, rate), At(1.0, rate)};
  const Sound tone = Sines(rate, 1.0, {220.0}, {0.0});
  auto level = [&](double db) { return Scaled(tone, 0, db); };
  // Finite: one sample that is not a number.
  Sound nan = tone;
  nan.right[1234] = std::nanf("");
  EXPECT_TRUE(qvlisten::Finite(tone).pass);
  EXPECT_FALSE(qvlisten::Finite(nan).pass);
  // The peak: +18 dBFS, or twice the still patch's when that is louder.
  EXPECT_TRUE(qvlisten::PeakBound(level(17.9), 0.5f).pass);
  EXPECT_FALSE(qvlisten::PeakBound(level(18.2), 0.5f).pass);
  EXPECT_TRUE(qvlisten::PeakBound(level(21.5), float(FromDb(16.0))).pass);
  EXPECT_FALSE(qvlisten::PeakBound(level(22.2), float(FromDb(16.0))).pass);
  EXPECT_FALSE(qvlisten::PeakBound(nan, 0.5f).pass);
  // A resting patch (its modulators silent) louder than the still one: twice the louder.
  EXPECT_TRUE(qvlisten::PeakBound(level(21.5), 0.5f, float(FromDb(16.0))).pass);
  EXPECT_FALSE(qvlisten::PeakBound(level(22.2), 0.5f, float(FromDb(16.0))).pass);
  EXPECT_FALSE(qvlisten::PeakBound(level(22.2), float(FromDb(16.0)), 0.5f).pass);
  // The loudest of the renders held still, wherever it stands among them.
  const Sound soft = level(-6.0), loud = level(16.0);
  for (const qvlisten::Renders& still : {qvlisten::Renders{&soft, &loud}, qvlisten::Renders{&loud, &soft}}) {
    EXPECT_NEAR(qvlisten::Db(qvlisten::LoudestPeak(still)), 16.0, 0.01);
    EXPECT_TRUE(qvlisten::PeakBound(level(21.5), qvlisten::LoudestPeak(still)).pass);
    EXPECT_FALSE(qvlisten::PeakBound(level(22.2), qvlisten::LoudestPeak(still)).pass);
  }
  // Resonance 0: twice the dry chord.
  EXPECT_TRUE(qvlisten::DryBound(level(-6.0 + 5.9), float(FromDb(-6.0))).pass);
  EXPECT_FALSE(qvlisten::DryBound(level(-6.0 + 6.2), float(FromDb(-6.0))).pass);
  // Silence: 64 frames in a row under the level while the note sounds, none at its start or in
  // its release.
  auto gap = [&](double at, size_t frames) {
    Sound s = tone;
    for (size_t i = At(at, rate); i < At(at, rate) + frames; ++i) s.left[i] = s.right[i] = 0.0f;
    return s;
  };
  const float quiet = 1e-8f;
  EXPECT_TRUE(qvlisten::NoSilence(tone, {note}, quiet).pass);
  EXPECT_FALSE(qvlisten::NoSilence(gap(0.3, 64), {note}, quiet).pass);
  EXPECT_TRUE(qvlisten::NoSilence(gap(0.3, 63), {note}, quiet).pass);
  EXPECT_TRUE(qvlisten::NoSilence(gap(0.0, 500), {note}, quiet).pass);
  EXPECT_TRUE(qvlisten::NoSilence(gap(0.6, 2000), {note}, quiet).pass);
}

}  // namespace
