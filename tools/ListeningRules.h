// Listening judges: whether a render of the voice filters breaks what a listener accepts where the
// bound on their recursions acts (a change of the form a filter renders in), at a note's start, in
// a release and at a voice's end, and whether it stays bounded. Plain loops over the samples,
// independent of the engine's code; the tests of tests/tools/listening and tools/filter_scan.cpp
// use them.
//
// Every rule compares a render with renders of the same notes that cannot show the fault:
//   reference   every modulated block in state-variable form (a filter that a moving cutoff cannot
//               pump: what the render should sound like where the bound acts);
//   held still  the same patch with its cutoff held still: without its cutoff modulation, and its
//               filter envelope held at one level at a time (levels a few steps apart over every
//               place the envelope passes; tools/FilterRenders.h). Where a rule takes them, it
//               takes the loudest of them in each quantity it measures. A patch whose envelope does
//               not move has one: the still patch (without its cutoff modulation);
//   still       the patch without its cutoff modulation (its envelope as it is);
//   dry         the same notes with every filter bypassed (resonance 0 only).
// so that it judges the bound, not the patch. Levels are RMS over both channels alike; a note's
// held level is the median of its 10 ms windows (side by side) from 30 ms after its start to its
// note-off (the upper one of an even count), so that a burst does not lift it.
//
// The rules and their thresholds:
//   cliff    across a change of form, the level of the 10 ms before and the 10 ms after differ by
//            at most 3 dB more than the reference's differ at the same place (levels below
//            -80 dBFS count as -80: nobody hears a cliff below that). A change known only to lie
//            within a span (a host call, an internal block) is judged at every candidate place of
//            the span and the worst counts: a level step the reference does not share, within the
//            span that holds the change, is the change's.
//   click    a linear predictor's residual (order 12, fitted by the autocorrelation method over
//            the 20 ms before each 2.5 ms hop, so a click never shapes its own predictor) stands
//            at least 12 dB over the largest residual within 40 ms on either side of it (leaving
//            out 1 ms around it), near a change of form (from 1 ms before its span to 2 ms after),
//            and at least 6 dB more than the reference's largest does there. A waveform's own
//            edges (a sawtooth's) recur within 40 ms for notes above 25 Hz and so stand out from
//            nothing; the residual counts as at least 60 dB under the signal's own level there
//            and -120 dBFS (a pure tone's rounding is no residual a click hides in). Calibration
//            (filter_scan --calibrate, 300 cases, held stretches away from note events): the still
//            patch's largest 6.5 dB, the dry notes' 6.0 dB; clicks injected there 40 dB over the
//            residual's RMS are found in 96 to 100 % of places, 62 dB in all; 30 dB ones in 75 to
//            93 % (the rest lie under a sawtooth's own edges). tests/tools/listening holds it to
//            tones, chords, sawtooths and resonant sweeps.
//   chatter  one filter changes form at most once within 30 ms, and over one note at most
//            max(4, 4 x the cycles of the slowest modulator moving the cutoff whose period is
//            longer than 60 ms). A form chosen by how fast the cutoff moves follows the sweep's
//            speed, which peaks twice in a cycle of a two-sided modulator: entering and leaving
//            the fast form at each peak is four changes a cycle; four a note cover a sweep that
//            starts, rises, fades and stops. A modulator faster than two stays of 30 ms gives no
//            reason to change at all.
//   onset    no burst at a note's start: over the first 30 ms after its note-on, the render's
//            peak and its loudest 10 ms (RMS) each at most 6 dB over the larger of the held-still
//            renders' loudest there (in the same quantity) and the note's own held level in that
//            quantity (the median of its windows' peaks, or of their RMS).
//   release  after note-off the level (10 ms windows) never rises more than 3 dB above the
//            larger of the loudest the note played while held and the loudest the held-still
//            renders play over the same note.
//   dies away  a released note dies away as the patch held still does: once every held-still
//            render has fallen 40 dB under its own held level (or under -120 dBFS) for the rest of
//            the note's stretch, the render is, from 0.5 s later to the stretch's end, 30 dB under
//            its own held level (or under -80 dBFS) in every 10 ms window. Figure: dB past that
//            at the worst window. A note whose stretch ends before that is not judged; its last
//            10 ms are left out (a next note may start within its internal block, before its
//            own frame).
//   end      the 5 ms before a voice falls silent (the last sample above -100 dBFS) lie at least
//            30 dB under its held level (RMS from 20 ms after its start to its note-off) or under
//            -40 dBFS. Nor does a fade of 20 ms hide a voice cut while it sounds: where the 5 ms
//            ending 20 ms before it falls silent lie over that limit, its last 20 ms fall at most
//            20 dB further than the 20 ms before them did (5 ms stretches 20 ms apart: a release
//            dying away at its own pace, however fast, falls alike over both; the engine's fade
//            of 60 dB in 20 ms from a held level falls some 50 dB further).
//   bounded  every sample finite; the peak at most max(+18 dBFS, twice the loudest held-still
//            peak; with a modulator on the cutoff as well, twice the still patch's where that is
//            louder); at resonance 0 on a type without a gain stage, at most twice the dry
//            chord's peak; no 64 frames in a row below 160 dB under the loudest held-still peak
//            (both channels) from 20 ms after a note's start to its note-off.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qvlisten {

// Long buffers of the judges' sounds and sums, kept for the next ones: a table renders and sums
// the same lengths case after case, and a fresh allocation of that size comes from (and goes back
// to) the system on the heaps the tests run on (the sanitizers', wine's), its pages faulted in
// anew each time.
template <class T>
class KeptBuffers {
 public:
  static std::vector<T> Take() {
    KeptBuffers& k = Instance();
    std::lock_guard<std::mutex> hold(k.lock_);
    if (k.kept_.empty()) return std::vector<T>();
    std::vector<T> v = std::move(k.kept_.back());
    k.kept_.pop_back();
    k.bytes_ -= v.capacity() * sizeof(T);
    return v;
  }
  static void Give(std::vector<T>&& v) {
    const size_t bytes = v.capacity() * sizeof(T);
    if (bytes == 0) return;
    KeptBuffers& k = Instance();
    std::lock_guard<std::mutex> hold(k.lock_);
    if (k.kept_.size() >= kKept || k.bytes_ + bytes > kKeptBytes) return;
    k.bytes_ += bytes;
    k.kept_.push_back(std::move(v));
  }

 private:
  static constexpr size_t kKept = 64, kKeptBytes = size_t(64) << 20;
  // (never destroyed: a buffer may come back after the program's statics are gone)
  static KeptBuffers& Instance() {
    static KeptBuffers* kept = new KeptBuffers;
    return *kept;
  }
  std::mutex lock_;
  std::vector<std::vector<T>> kept_;
  size_t bytes_ = 0;
};

// Both channels of a render (their buffers kept for the next sound when it ends).
struct Sound {
  std::vector<float> left, right;
  double rate = 44100.0;
  size_t Frames() const { return std::min(left.size(), right.size()); }
  Sound() = default;
  Sound(const Sound&) = default;
  Sound(Sound&&) noexcept = default;
  Sound& operator=(const Sound&) = default;
  Sound& operator=(Sound&&) noexcept = default;
  ~Sound() {
    KeptBuffers<float>::Give(std::move(left));
    KeptBuffers<float>::Give(std::move(right));
  }
};

inline double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }
// A figure for the notes: one decimal.
inline std::string Figure(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}
inline double FromDb(double db) { return std::pow(10.0, db / 20.0); }
inline size_t FramesOf(double seconds, double rate) { return size_t(std::lround(seconds * rate)); }

// Frames [from, to).
struct Span {
  size_t from = 0, to = 0;
};

// A rule's verdict over one render: pass, the places it judged and how many broke it, and its
// figure at the worst place (in the rule's unit, usually dB past or under its limit).
struct Verdict {
  std::string rule;
  bool pass = true;
  int judged = 0;
  int failures = 0;
  double worst = -std::numeric_limits<double>::infinity();  // the figure at the worst place
  double limit = 0.0;                                        // the figure's limit (fail above)
  size_t at = 0;                                             // frame of the worst place
  std::string note;                                          // what the worst place shows
  // Records one judged place: figure against the limit.
  void Judge(double figure, size_t frame, const std::string& what = std::string()) {
    ++judged;
    if (figure > limit) {
      ++failures;
      pass = false;
    }
    if (figure > worst) {
      worst = figure;
      at = frame;
      note = what;
    }
  }
};

// Every rule the verdicts break, a line each with its worst place ("" when all pass).
inline std::string Broken(const std::vector<Verdict>& verdicts, double rate) {
  std::string broken;
  for (const Verdict& v : verdicts) {
    if (v.pass) continue;
    char figures[96];
    std::snprintf(figures, sizeof figures, ": %d of %d places, worst %.1f (limit %.1f) at %.3f s: ", v.failures,
                  v.judged, v.worst, v.limit, double(v.at) / rate);
    broken += "\n  " + v.rule + figures + v.note;
  }
  return broken;
}

// ---- levels ----------------------------------------------------------------------------------

// Running sums of the squares of both channels: the RMS of any stretch in constant time.
class Energy {
 public:
  explicit Energy(const Sound& s) : sums_(KeptBuffers<double>::Take()) {
    sums_.resize(s.Frames() + 1);
    sums_[0] = 0.0;
    for (size_t i = 0; i < s.Frames(); ++i) {
      const double l = s.left[i], r = s.right[i];
      sums_[i + 1] = sums_[i] + l * l + r * r;
    }
  }
  Energy(const Energy& o) : sums_(KeptBuffers<double>::Take()) { sums_ = o.sums_; }
  Energy(Energy&& o) noexcept : sums_(std::move(o.sums_)) {}
  Energy& operator=(const Energy& o) {
    sums_ = o.sums_;
    return *this;
  }
  Energy& operator=(Energy&& o) noexcept {
    sums_.swap(o.sums_);
    return *this;
  }
  ~Energy() { KeptBuffers<double>::Give(std::move(sums_)); }
  // RMS over both channels of [from, to) (clipped to the sound; 0 when empty).
  double Rms(size_t from, size_t to) const {
    const size_t n = sums_.size() - 1;
    from = std::min(from, n);
    to = std::min(to, n);
    if (to <= from) return 0.0;
    return std::sqrt(std::max(0.0, sums_[to] - sums_[from]) / (2.0 * double(to - from)));
  }
  size_t Frames() const { return sums_.size() - 1; }

 private:
  std::vector<double> sums_;
};

// The loudest RMS of windows of `window` frames (hop a quarter of it) within [from, to).
inline double LoudestWindow(const Energy& e, size_t from, size_t to, size_t window, size_t* where = nullptr) {
  double loudest = 0.0;
  to = std::min(to, e.Frames());
  if (to <= from) return 0.0;
  if (to - from <= window) {
    if (where) *where = from;
    return e.Rms(from, to);
  }
  const size_t hop = std::max<size_t>(1, window / 4);
  for (size_t w = from; w + window <= to; w += hop) {
    const double r = e.Rms(w, w + window);
    if (r > loudest) {
      loudest = r;
      if (where) *where = w;
    }
  }
  return loudest;
}

inline float PeakOf(const Sound& s, size_t from = 0, size_t to = size_t(-1)) {
  float peak = 0.0f;
  to = std::min(to, s.Frames());
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::max(std::fabs(s.left[i]), std::fabs(s.right[i])));
  return peak;
}

// Renders a rule takes the loudest of (the held-still renders), not owned.
using Renders = std::vector<const Sound*>;
inline Renders RendersOf(const std::vector<Sound>& sounds) {
  Renders r;
  for (const Sound& s : sounds) r.push_back(&s);
  return r;
}

// The loudest peak of any of them.
inline float LoudestPeak(const Renders& renders) {
  float peak = 0.0f;
  for (const Sound* s : renders) peak = std::max(peak, PeakOf(*s));
  return peak;
}

// Renders with their running sums, built once where several rules or several renders judge
// against the same sounds (each sum is a pass over a whole sound, and an allocation).
struct Measured {
  Renders renders;
  std::vector<Energy> energy;  // of each render, in order
  Measured() = default;
  explicit Measured(const Renders& r) : renders(r) {
    energy.reserve(r.size());
    for (const Sound* s : r) energy.emplace_back(*s);
  }
  explicit Measured(const std::vector<Sound>& sounds) : Measured(RendersOf(sounds)) {}
};

// One note (or a chord struck and released together) of a render: frames of its start, its
// note-off and the end of the stretch that belongs to it (the next note's start or the render's
// end).
struct NoteSpan {
  size_t on = 0, off = 0, end = 0;
};

// What a level is measured as: RMS over both channels, or the peak of either.
enum class Quantity { kRms, kPeak };

inline double LevelOf(const Sound& s, const Energy& e, size_t from, size_t to, Quantity q) {
  return q == Quantity::kRms ? e.Rms(from, to) : double(PeakOf(s, from, to));
}

// A note's held level: the median of its windows' levels (windows side by side from `settle`
// after its start, each whole before its note-off; the upper median of an even count). A note
// held too short for one window: its level over [on, off).
inline double HeldLevel(const Sound& s, const Energy& e, const NoteSpan& n, Quantity q, double windowSeconds = 0.010,
                        double settleSeconds = 0.030) {
  const size_t w = std::max<size_t>(1, FramesOf(windowSeconds, s.rate));
  const size_t off = std::min(n.off, s.Frames());
  std::vector<double> levels;
  for (size_t at = n.on + FramesOf(settleSeconds, s.rate); at + w <= off; at += w) levels.push_back(LevelOf(s, e, at, at + w, q));
  if (levels.empty()) return LevelOf(s, e, n.on, off, q);
  std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// ---- changes of form ---------------------------------------------------------------------------

// Where a filter changed the form it renders in: at one of the places first, first + step, ...,
// last (an exact place has first == last). A change applies from the start of an internal block,
// so the candidates are the internal blocks of the span that holds it.
struct Change {
  size_t first = 0, last = 0;
  size_t step = 1;
  int filter = 0;  // which filter (an index the caller gives)
  int into = -1;   // the form it changed into, for the notes: 1 state-variable, 0 direct, -1 not known
};

// The form a change went into, as the notes name it ("" when not known).
inline std::string Into(const Change& c) {
  return c.into == 1 ? ", into state-variable form" : (c.into == 0 ? ", into direct form" : "");
}

// The places a change may lie at.
inline std::vector<size_t> Candidates(const Change& c) {
  std::vector<size_t> at;
  const size_t step = std::max<size_t>(1, c.step);
  for (size_t p = c.first; p <= c.last; p += step) at.push_back(p);
  if (at.empty()) at.push_back(c.first);
  return at;
}

// ---- the cliff ---------------------------------------------------------------------------------

struct CliffSettings {
  double windowSeconds = 0.010;
  double floorDb = -80.0;
  double marginDb = 3.0;
};

// The level step (dB, magnitude) across place p: 10 ms before against 10 ms after.
inline double StepAcross(const Energy& e, size_t p, size_t w, double floor) {
  const double before = std::max(e.Rms(p >= w ? p - w : 0, p), floor);
  const double after = std::max(e.Rms(p, p + w), floor);
  return std::fabs(Db(after / before));
}

// The changes of form whose 10 ms before reach back past no note-on, nor whose block holds one:
// across one that does, the step is the note's own start against the silence before it (the onset
// rule judges that stretch).
inline std::vector<Change> PastOnsets(const std::vector<Change>& changes, const std::vector<NoteSpan>& notes, int rate,
                                      const CliffSettings& c = CliffSettings()) {
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, rate));
  std::vector<Change> kept;
  for (const Change& ch : changes) {
    bool atOnset = false;
    const size_t end = ch.last + std::max<size_t>(1, ch.step);
    for (const NoteSpan& n : notes) atOnset = atOnset || (n.on < end && ch.first < n.on + w);
    if (!atOnset) kept.push_back(ch);
  }
  return kept;
}

// The changes within notes that two renders start on a like voice: a key that comes after one
// render has let a voice go since the key before and the other has not (the reference's ring
// lasting on under any sound, say) starts from another voice in each (in a mono line the one plays
// it legato, the other afresh), and the changes within its note are not held against the other
// render. `keys`: the note-on frames in order; `ends`, `otherEnds`: where each render's voices went
// idle; `apart` counts the changes left out.
inline std::vector<Change> OnLikeVoices(const std::vector<Change>& changes, const std::vector<size_t>& keys,
                                        const std::vector<size_t>& ends, const std::vector<size_t>& otherEnds,
                                        int* apart = nullptr) {
  // the voices each render let go between the key before and this one
  auto endedBetween = [](const std::vector<size_t>& e, size_t from, size_t to) {
    return std::count_if(e.begin(), e.end(), [&](size_t f) { return f >= from && f < to; });
  };
  std::vector<Change> kept;
  if (apart) *apart = 0;
  for (const Change& ch : changes) {
    // (the key whose note the change's block begins, or holds)
    size_t key = 0, before = 0;
    for (size_t k : keys)
      if (k < ch.first + std::max<size_t>(1, ch.step) && k > key) {
        before = key;
        key = k;
      }
    if (endedBetween(ends, before, key) == endedBetween(otherEnds, before, key)) kept.push_back(ch);
    else if (apart) ++*apart;
  }
  return kept;
}

// Every change of form against the reference's step at the same place: the figure is how many dB
// the render's step exceeds the reference's (worst candidate of each change).
// The render's sums given (the reference's are built only where there is a change to judge).
inline Verdict LevelCliff(const Sound& render, const Energy& er, const Sound& reference,
                          const std::vector<Change>& changes, const CliffSettings& c = CliffSettings()) {
  Verdict v;
  v.rule = "cliff";
  v.limit = c.marginDb;
  if (changes.empty()) return v;
  const Energy eq(reference);
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const double floor = FromDb(c.floorDb);
  for (const Change& ch : changes) {
    double worst = -std::numeric_limits<double>::infinity();
    size_t where = ch.first;
    double stepRender = 0.0, stepReference = 0.0;
    for (size_t p : Candidates(ch)) {
      if (p == 0 || p >= render.Frames()) continue;
      const double a = StepAcross(er, p, w, floor), b = StepAcross(eq, p, w, floor);
      if (a - b > worst) {
        worst = a - b;
        where = p;
        stepRender = a;
        stepReference = b;
      }
    }
    if (!std::isfinite(worst)) continue;
    v.Judge(worst, where,
            "step " + Figure(stepRender) + " dB, reference " + Figure(stepReference) + " dB, levels " +
                Figure(Db(std::max(er.Rms(where >= w ? where - w : 0, where), floor))) + " -> " +
                Figure(Db(std::max(er.Rms(where, where + w), floor))) + " dBFS" + Into(ch));
  }
  return v;
}
inline Verdict LevelCliff(const Sound& render, const Sound& reference, const std::vector<Change>& changes,
                          const CliffSettings& c = CliffSettings()) {
  return LevelCliff(render, Energy(render), reference, changes, c);
}

// ---- clicks ------------------------------------------------------------------------------------

struct ClickSettings {
  int order = 12;
  double fitSeconds = 0.020;    // the predictor of a hop is fitted on this much before it
  double hopSeconds = 0.0025;
  double levelSeconds = 0.040;  // the residual around: this much on either side
  double guardSeconds = 0.001;  // leaving out this much around the sample judged
  double signalFloorDb = -60.0; // the level counts as at least this far under the signal's own
  double floorDb = -120.0;      // and at least this, in dBFS
  double marginDb = 12.0;       // a click stands out at least this far
  double overReferenceDb = 6.0; // and this much more than the reference's at the same place
  double sameDb = 0.5;          // a click within this of the reference's is the reference's
};

// The residual of one channel over [from, to) (from >= the first frame the caller needs): each
// hop predicted by an order-p predictor fitted (autocorrelation method, Hann window, Levinson)
// on the frames just before the hop. Frames before 0 are silence.
inline std::vector<double> Residual(const std::vector<float>& x, size_t from, size_t to, double rate,
                                    const ClickSettings& s) {
  const int p = s.order;
  const size_t fit = std::max<size_t>(size_t(4 * p), FramesOf(s.fitSeconds, rate));
  const size_t hop = std::max<size_t>(1, FramesOf(s.hopSeconds, rate));
  to = std::min(to, x.size());
  std::vector<double> e(to > from ? to - from : 0, 0.0);
  const double pi = 3.14159265358979323846;
  std::vector<double> w(fit), seg(fit), r(size_t(p) + 1), a(size_t(p) + 1), tmp(size_t(p) + 1);
  for (size_t i = 0; i < fit; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * pi * (double(i) + 0.5) / double(fit));
  auto at = [&x](ptrdiff_t i) -> double { return i < 0 || size_t(i) >= x.size() ? 0.0 : double(x[size_t(i)]); };
  for (size_t h = from; h < to; h += hop) {
    // Autocorrelation of the windowed stretch before the hop.
    for (size_t i = 0; i < fit; ++i) seg[i] = w[i] * at(ptrdiff_t(h) - ptrdiff_t(fit) + ptrdiff_t(i));
    for (int k = 0; k <= p; ++k) {
      double sum = 0.0;
      for (size_t i = size_t(k); i < fit; ++i) sum += seg[i] * seg[i - size_t(k)];
      r[size_t(k)] = sum;
    }
    std::fill(a.begin(), a.end(), 0.0);
    if (r[0] > 0.0) {
      // Levinson-Durbin, with the zero lag lifted by a hair so that a pure tone stays solvable.
      double err = r[0] * (1.0 + 1e-9);
      for (int i = 1; i <= p; ++i) {
        double acc = r[size_t(i)];
        for (int j = 1; j < i; ++j) acc -= a[size_t(j)] * r[size_t(i - j)];
        const double k = acc / err;
        if (!(std::fabs(k) < 1.0)) break;
        tmp = a;
        a[size_t(i)] = k;
        for (int j = 1; j < i; ++j) a[size_t(j)] = tmp[size_t(j)] - k * tmp[size_t(i - j)];
        err *= 1.0 - k * k;
        if (!(err > 0.0)) break;
      }
    }
    for (size_t n = h; n < std::min(h + hop, to); ++n) {
      double pred = 0.0;
      for (int k = 1; k <= p; ++k) pred += a[size_t(k)] * at(ptrdiff_t(n) - k);
      e[n - from] = at(ptrdiff_t(n)) - pred;
    }
  }
  return e;
}

struct Click {
  double prominenceDb = -std::numeric_limits<double>::infinity();  // over the largest residual around
  double overRmsDb = -std::numeric_limits<double>::infinity();     // over the residual's RMS around
  size_t at = 0;
  double levelDb = -std::numeric_limits<double>::infinity();  // the residual there, dBFS
};

// Largest values of ranges in constant time (a sparse table of maxima).
class RangeMax {
 public:
  explicit RangeMax(const std::vector<double>& v) : levels_(1, v) {
    for (size_t width = 1; 2 * width <= v.size(); width *= 2) {
      const std::vector<double>& below = levels_.back();
      std::vector<double> next(v.size() - 2 * width + 1);
      for (size_t i = 0; i < next.size(); ++i) next[i] = std::max(below[i], below[i + width]);
      levels_.push_back(std::move(next));
    }
  }
  // The largest of [from, to); 0 when empty.
  double Max(size_t from, size_t to) const {
    if (to <= from) return 0.0;
    size_t k = 0;
    while ((size_t(2) << k) <= to - from) ++k;
    return std::max(levels_[k][from], levels_[k][to - (size_t(1) << k)]);
  }

 private:
  std::vector<std::vector<double>> levels_;
};

// The sample of [from, to) whose residual stands out most from the residual around it, over
// both channels: its magnitude against the larger of the largest residual in the 40 ms before
// and in the 40 ms after (leaving out 1 ms on either side of it). A waveform's own edges (a
// sawtooth's, a pulse's) recur within 40 ms for notes down to 25 Hz and so stand out from
// nothing; a click stands out from everything around it.
inline Click LargestClick(const Sound& s, size_t from, size_t to, const ClickSettings& c = ClickSettings()) {
  Click best;
  to = std::min(to, s.Frames());
  if (to <= from) return best;
  const size_t side = std::max<size_t>(1, FramesOf(c.levelSeconds, s.rate));
  const size_t guard = FramesOf(c.guardSeconds, s.rate);
  const size_t a = from > side ? from - side : 0, b = std::min(s.Frames(), to + side);
  const double signalFloor = FromDb(c.signalFloorDb), floor = FromDb(c.floorDb);
  for (const std::vector<float>* x : {&s.left, &s.right}) {
    const std::vector<double> e = Residual(*x, a, b, s.rate, c);
    std::vector<double> magnitude(e.size()), sq(e.size() + 1, 0.0), sig(e.size() + 1, 0.0);
    for (size_t i = 0; i < e.size(); ++i) {
      magnitude[i] = std::fabs(e[i]);
      sq[i + 1] = sq[i] + e[i] * e[i];
      const double v = (*x)[a + i];
      sig[i + 1] = sig[i] + v * v;
    }
    const RangeMax around(magnitude);
    for (size_t n = from; n < to; ++n) {
      const size_t i = n - a;
      const size_t lo = i > side ? i - side : 0, hi = std::min(e.size(), i + side + 1);
      const size_t gl = i > guard ? i - guard : 0, gh = std::min(e.size(), i + guard + 1);
      const double level = std::max(around.Max(lo, gl), around.Max(gh, hi));
      const double signal = hi > lo ? std::sqrt(std::max(0.0, sig[hi] - sig[lo]) / double(hi - lo)) : 0.0;
      const double lift = std::max(floor, signalFloor * signal);
      const double prominence = Db(magnitude[i] / std::max(level, lift));
      if (prominence > best.prominenceDb) {
        const size_t count = (gl - lo) + (hi - gh);
        const double rms = count > 0 ? std::sqrt(std::max(0.0, (sq[gl] - sq[lo]) + (sq[hi] - sq[gh])) / double(count)) : 0.0;
        best.prominenceDb = prominence;
        best.overRmsDb = Db(magnitude[i] / std::max(rms, lift));
        best.at = n;
        best.levelDb = Db(magnitude[i]);
      }
    }
  }
  return best;
}

// Where the render changes form it must not click more than the reference does there: the figure
// is how far the render's largest click near each change stands out (dB over its residual), and
// a change fails when that passes the margin and the reference's stands at least 6 dB less.
// A reference that stands out within half a dB of the render's clicks there as well, even just
// under the margin (the patch's own click, rendered the same both ways, is no click of the
// change's). `referenceClicks` counts the changes where the reference clicks as well (not failed).
inline Verdict ClicksAtChanges(const Sound& render, const Sound& reference, const std::vector<Change>& changes,
                               int* referenceClicks = nullptr, const ClickSettings& c = ClickSettings()) {
  Verdict v;
  v.rule = "click";
  v.limit = c.marginDb;
  if (referenceClicks) *referenceClicks = 0;
  const size_t before = FramesOf(0.001, render.rate), after = FramesOf(0.002, render.rate);
  // Changes close together share one judged stretch (named by the form of its first change).
  struct Stretch {
    size_t from, to;
    std::string into;
  };
  std::vector<Stretch> spans;
  for (const Change& ch : changes) {
    const size_t from = ch.first > before ? ch.first - before : 0, to = ch.last + std::max<size_t>(1, ch.step) + after;
    if (!spans.empty() && from <= spans.back().to) spans.back().to = std::max(spans.back().to, to);
    else spans.push_back(Stretch{from, to, Into(ch)});
  }
  for (const Stretch& span : spans) {
    const Click r = LargestClick(render, span.from, span.to, c);
    const Click q = LargestClick(reference, span.from, span.to, c);
    if (!std::isfinite(r.prominenceDb)) continue;
    const bool alsoReference = (q.prominenceDb >= c.marginDb || r.prominenceDb <= q.prominenceDb + c.sameDb) &&
                               r.prominenceDb < q.prominenceDb + c.overReferenceDb;
    if (alsoReference && referenceClicks && r.prominenceDb > c.marginDb) ++*referenceClicks;
    // A click the reference shares is judged as the patch's: its figure stays under the limit.
    const double figure = alsoReference ? std::min(r.prominenceDb, c.marginDb) : r.prominenceDb;
    v.Judge(figure, r.at,
            "click " + std::to_string(int(std::lround(r.prominenceDb))) + " dB over the residual (" +
                std::to_string(int(std::lround(r.levelDb))) + " dBFS), reference " +
                std::to_string(int(std::lround(q.prominenceDb))) + " dB" + span.into);
  }
  return v;
}

// ---- chatter -----------------------------------------------------------------------------------

// The changes of one filter through one note (a voice's life, from its start to its end).
struct FilterLife {
  std::vector<size_t> changes;  // frames, in order
  size_t from = 0, to = 0;
};

struct ChatterSettings {
  double minStaySeconds = 0.030;
  int perCycle = 4;
  int perNote = 4;
};

// slowestPeriodSeconds: the period of the slowest periodic modulator moving the cutoff (0: none,
// only envelopes). Figures: the count past its allowance, or the gap short of 30 ms (in ms).
inline Verdict Chatter(const std::vector<FilterLife>& lives, double rate, double slowestPeriodSeconds,
                       const ChatterSettings& c = ChatterSettings()) {
  Verdict v;
  v.rule = "chatter";
  v.limit = 0.0;
  const size_t stay = FramesOf(c.minStaySeconds, rate);
  for (const FilterLife& life : lives) {
    // The slowest modulator's cycles over the note, when its period is longer than two stays.
    double cycles = 0.0;
    if (slowestPeriodSeconds > 2.0 * c.minStaySeconds)
      cycles = double(life.to > life.from ? life.to - life.from : 0) / rate / slowestPeriodSeconds;
    const int allowed = std::max(c.perNote, int(std::ceil(c.perCycle * cycles)));
    const int count = int(life.changes.size());
    // The shortest stay between two changes.
    size_t shortest = size_t(-1), where = life.from;
    for (size_t i = 1; i < life.changes.size(); ++i) {
      const size_t gap = life.changes[i] - life.changes[i - 1];
      if (gap < shortest) {
        shortest = gap;
        where = life.changes[i];
      }
    }
    const double shortBy = shortest == size_t(-1) ? -1e9 : double(stay) - double(shortest);
    const double over = double(count - allowed);
    // One figure per life: changes past the allowance, or ms short of the stay, the larger.
    const double figure = std::max(over, shortBy > 0.0 ? shortBy * 1000.0 / rate : -1.0);
    v.Judge(figure, count > allowed ? life.from : where,
            std::to_string(count) + " changes (allowed " + std::to_string(allowed) + "), shortest stay " +
                (shortest == size_t(-1) ? std::string("-") : std::to_string(int(std::lround(double(shortest) * 1000.0 / rate)))) +
                " ms");
  }
  return v;
}

// ---- onsets ------------------------------------------------------------------------------------

struct OnsetSettings {
  double spanSeconds = 0.030;    // a note's start
  double windowSeconds = 0.010;  // RMS windows
  double marginDb = 6.0;
  double floorDb = -100.0;
};

// Each note's first 30 ms, its peak and its loudest 10 ms (RMS, hop a quarter window), against the
// larger of the held-still renders' loudest over the same 30 ms and the note's own held level in
// the same quantity: dB over that (two judged places a note, the peak first).
// With the sums built by the caller: the render's (er) and the held-still renders'.
inline Verdict Onset(const Sound& render, const Energy& er, const Measured& heldRenders,
                     const std::vector<NoteSpan>& notes, const OnsetSettings& c = OnsetSettings()) {
  Verdict v;
  v.rule = "onset";
  v.limit = c.marginDb;
  const Renders& heldStill = heldRenders.renders;
  const std::vector<Energy>& still = heldRenders.energy;
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const double floor = FromDb(c.floorDb);
  for (const NoteSpan& n : notes) {
    const size_t to = std::min(n.on + FramesOf(c.spanSeconds, render.rate), std::min(n.end, render.Frames()));
    if (to <= n.on) continue;
    for (Quantity q : {Quantity::kPeak, Quantity::kRms}) {
      size_t where = n.on;
      double start;
      if (q == Quantity::kPeak) {
        start = 0.0;
        for (size_t i = n.on; i < to; ++i) {
          const double m = std::max(std::fabs(double(render.left[i])), std::fabs(double(render.right[i])));
          if (m > start || m != m) {
            start = m != m ? std::numeric_limits<double>::infinity() : m;
            where = i;
          }
        }
      } else {
        start = LoudestWindow(er, n.on, to, w, &where);
      }
      double reference = 0.0;
      for (size_t k = 0; k < still.size(); ++k)
        reference = std::max(reference, q == Quantity::kPeak ? double(PeakOf(*heldStill[k], n.on, to))
                                                             : LoudestWindow(still[k], n.on, to, w));
      const double held = HeldLevel(render, er, n, q, c.windowSeconds);
      const double allowed = std::max(std::max(reference, held), floor);
      const char* what = q == Quantity::kPeak ? "peak " : "10 ms ";
      v.Judge(Db(std::max(start, floor) / allowed), where,
              std::string(what) + Figure(Db(std::max(start, floor))) + " dBFS in the first 30 ms, held still " +
                  Figure(Db(std::max(reference, floor))) + ", held " + Figure(Db(std::max(held, floor))) + " dBFS");
    }
  }
  return v;
}
inline Verdict Onset(const Sound& render, const Renders& heldStill, const std::vector<NoteSpan>& notes,
                     const OnsetSettings& c = OnsetSettings()) {
  return Onset(render, Energy(render), Measured(heldStill), notes, c);
}

// ---- releases and ends -------------------------------------------------------------------------

struct ReleaseSettings {
  double windowSeconds = 0.010;
  double marginDb = 3.0;
  double floorDb = -100.0;
};

// After note-off, the loudest 10 ms of the render against the larger of the loudest it played
// while held and the loudest any held-still render plays over the whole note: dB past that.
// With the sums built by the caller: the render's (er) and the held-still renders'.
inline Verdict ReleaseBloom(const Sound& render, const Energy& er, const Measured& heldStill,
                            const std::vector<NoteSpan>& notes, const ReleaseSettings& c = ReleaseSettings()) {
  Verdict v;
  v.rule = "release";
  v.limit = c.marginDb;
  const std::vector<Energy>& still = heldStill.energy;
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const double floor = FromDb(c.floorDb);
  for (const NoteSpan& n : notes) {
    if (n.end <= n.off) continue;
    size_t where = n.off;
    const double released = LoudestWindow(er, n.off, n.end, w, &where);
    const double held = LoudestWindow(er, n.on, n.off, w);
    double quiet = 0.0;
    for (const Energy& es : still) quiet = std::max(quiet, LoudestWindow(es, n.on, n.end, w));
    const double allowed = std::max(std::max(held, quiet), floor);
    v.Judge(Db(std::max(released, floor) / allowed), where,
            "release " + std::to_string(int(std::lround(Db(std::max(released, floor))))) + " dBFS, held " +
                std::to_string(int(std::lround(Db(std::max(held, floor))))) + ", held still " +
                std::to_string(int(std::lround(Db(std::max(quiet, floor))))) + " dBFS");
  }
  return v;
}
inline Verdict ReleaseBloom(const Sound& render, const Renders& heldStill, const std::vector<NoteSpan>& notes,
                            const ReleaseSettings& c = ReleaseSettings()) {
  return ReleaseBloom(render, Energy(render), Measured(heldStill), notes, c);
}
// Against one render held still (the still patch, where the envelope does not move).
inline Verdict ReleaseBloom(const Sound& render, const Sound& still, const std::vector<NoteSpan>& notes,
                            const ReleaseSettings& c = ReleaseSettings()) {
  return ReleaseBloom(render, Renders{&still}, notes, c);
}

struct DiesAwaySettings {
  double windowSeconds = 0.010;
  double stillUnderDb = 40.0;  // the held-still renders have died away this far under their held level
  double underDb = 30.0;       // the render this far under its own
  double laterSeconds = 0.5;   // this long after them
  double floorDb = -80.0;      // or the render under this, in dBFS
  double stillFloorDb = -120.0;  // and they under this (a quiet patch's release is its own)
  double endGuardSeconds = 0.010;  // left out at the stretch's end (a next note may start within
                                   // its internal block, before its own frame)
};

// The frame from which a sound stays under `level` in every window (hop a quarter of one) up to
// `to`: the end of its last window above it (`from` when none is).
inline size_t StaysUnderFrom(const Energy& e, size_t from, size_t to, size_t window, double level) {
  const size_t hop = std::max<size_t>(1, window / 4);
  size_t under = from;
  for (size_t w = from; w + window <= to; w += hop)
    if (e.Rms(w, w + window) > level) under = w + window;
  return under;
}

// Each released note's stretch judged for dying away: from 0.5 s after the held-still renders have
// all fallen 40 dB under their own held levels for good, to the stretch's end; and the render's
// allowance there, 30 dB under its own held level. None where that leaves no window.
struct DyingStretch {
  size_t off = 0, died = 0, from = 0, to = 0;
  double held = 0.0, allowed = 0.0;
};
inline std::vector<DyingStretch> DyingStretches(const Sound& render, const Energy& er, const Measured& heldRenders,
                                                const std::vector<NoteSpan>& notes, const DiesAwaySettings& c) {
  std::vector<DyingStretch> stretches;
  const Renders& heldStill = heldRenders.renders;
  const std::vector<Energy>& still = heldRenders.energy;
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const size_t guard = FramesOf(c.endGuardSeconds, render.rate);
  for (const NoteSpan& n : notes) {
    const size_t end = std::min(n.end > guard ? n.end - guard : 0, render.Frames());
    if (end <= n.off || still.empty()) continue;
    // When the last of the held-still renders has died away (one still sounding where the
    // stretch ends leaves no window after 0.5 s later).
    size_t died = n.off;
    for (size_t k = 0; k < still.size(); ++k) {
      const double level =
          std::max(HeldLevel(*heldStill[k], still[k], n, Quantity::kRms) * FromDb(-c.stillUnderDb), FromDb(c.stillFloorDb));
      died = std::max(died, StaysUnderFrom(still[k], n.off, end, w, level));
    }
    const size_t from = died + FramesOf(c.laterSeconds, render.rate);
    if (from + w > end) continue;
    DyingStretch d;
    d.off = n.off;
    d.died = died;
    d.from = from;
    d.to = end;
    d.held = HeldLevel(render, er, n, Quantity::kRms);
    d.allowed = std::max(d.held * FromDb(-c.underDb), FromDb(c.floorDb));
    stretches.push_back(d);
  }
  return stretches;
}

// Each released note against the held-still renders: once all of them have fallen 40 dB under
// their own held levels for good, the render is 30 dB under its own from 0.5 s later on (figure:
// dB past that at the worst window). Judged where that time and a window after it lie within the
// note's stretch.
// With the sums built by the caller: the render's (er) and the held-still renders'.
inline Verdict DiesAway(const Sound& render, const Energy& er, const Measured& heldRenders,
                        const std::vector<NoteSpan>& notes, const DiesAwaySettings& c = DiesAwaySettings()) {
  Verdict v;
  v.rule = "dies away";
  v.limit = 0.0;
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const size_t hop = std::max<size_t>(1, w / 4);
  for (const DyingStretch& d : DyingStretches(render, er, heldRenders, notes, c)) {
    double loudest = 0.0;
    size_t where = d.from;
    for (size_t at = d.from; at + w <= d.to; at += hop) {
      const double r = er.Rms(at, at + w);
      if (r > loudest) {
        loudest = r;
        where = at;
      }
    }
    v.Judge(Db(std::max(loudest, 1e-30) / d.allowed), where,
            "held still died away " + Figure(double(d.died - d.off) / render.rate) + " s after note-off; " +
                Figure(double(where - d.off) / render.rate) + " s after it " + Figure(Db(std::max(loudest, 1e-30))) +
                " dBFS, held " + Figure(Db(std::max(d.held, 1e-30))) + " dBFS");
  }
  return v;
}

inline Verdict DiesAway(const Sound& render, const Renders& heldStill, const std::vector<NoteSpan>& notes,
                        const DiesAwaySettings& c = DiesAwaySettings()) {
  return DiesAway(render, Energy(render), Measured(heldStill), notes, c);
}

struct EndSettings {
  double silentDb = -100.0;     // the voice has fallen silent below this
  double lastSeconds = 0.005;   // the stretch before it judged (and the stretches a fade is read from)
  double fadeSeconds = 0.020;   // a fade this long
  double fallMarginDb = 20.0;   // falling this much more over it than over as long before it
  double underHeldDb = 30.0;
  double quietDb = -40.0;
  double attackSeconds = 0.020;
};

// The frame after the last sample of [from, to) above the silent level on either channel (from
// when none is).
inline size_t FallsSilentAt(const Sound& s, size_t from, size_t to, double silent) {
  to = std::min(to, s.Frames());
  for (size_t i = to; i > from; --i)
    if (std::fabs(s.left[i - 1]) > silent || std::fabs(s.right[i - 1]) > silent) return i;
  return from;
}

// Where a tail that fails to die away stands against the held-still renders, window by window
// over the windows past its allowance: those where one of them plays as loud at that time, and
// those where none does, apart from a ring-out of at most 50 ms after every one of them has fallen
// silent (a held-still voice ends as its amp does; one whose filter envelope still moves in its
// release lets its filter ring out).
struct Outliving {
  int over = 0;       // windows past the allowance
  int uncovered = 0;  // of them, none as loud and no ring-out
  int ringOut = 0;    // of them, in the ring-out
};
inline Outliving TailAgainstStill(const Sound& render, const Energy& er, const Measured& heldRenders,
                                  const std::vector<NoteSpan>& notes, const DiesAwaySettings& c = DiesAwaySettings(),
                                  double ringOutSeconds = 0.050, double silentDb = -100.0) {
  const size_t w = std::max<size_t>(1, FramesOf(c.windowSeconds, render.rate));
  const size_t hop = std::max<size_t>(1, w / 4);
  Outliving o;
  for (const DyingStretch& d : DyingStretches(render, er, heldRenders, notes, c)) {
    size_t silentAt = d.off;
    for (const Sound* s : heldRenders.renders) silentAt = std::max(silentAt, FallsSilentAt(*s, d.off, d.to, FromDb(silentDb)));
    for (size_t at = d.from; at + w <= d.to; at += hop) {
      const double r = er.Rms(at, at + w);
      if (r <= d.allowed) continue;
      ++o.over;
      bool asLoud = false;
      for (const Energy& e : heldRenders.energy) asLoud = asLoud || e.Rms(at, at + w) >= r;
      if (asLoud) continue;
      if (at + w > silentAt && at + w <= silentAt + FramesOf(ringOutSeconds, render.rate))
        ++o.ringOut;
      else
        ++o.uncovered;
    }
  }
  return o;
}

// Each note's end: the 5 ms before its sound falls silent (after its note-off, within its span)
// against the larger limit of held level - 30 dB and -40 dBFS: dB past it. And a fade: the 5 ms
// that end 20 ms before it falls silent (where a fade of 20 ms starts) past that limit, while its
// last 20 ms fall more than 20 dB further than the 20 ms before them did (5 ms stretches 20 ms
// apart; a release that dies away at its own pace falls alike over both): dB past the nearer of
// the two. The figure is the larger. A note still sounding at the end of its span is not judged
// (it has not ended).
// With the render's sums built by the caller.
inline Verdict VoiceEnds(const Sound& render, const Energy& e, const std::vector<NoteSpan>& notes,
                         const EndSettings& c = EndSettings()) {
  Verdict v;
  v.rule = "end";
  v.limit = 0.0;
  const double silent = FromDb(c.silentDb);
  const size_t last = std::max<size_t>(1, FramesOf(c.lastSeconds, render.rate));
  const size_t fade = FramesOf(c.fadeSeconds, render.rate);
  const size_t attack = FramesOf(c.attackSeconds, render.rate);
  const size_t tail = std::max<size_t>(1, FramesOf(0.002, render.rate));
  for (const NoteSpan& n : notes) {
    // Still sounding where its span ends (the last 2 ms): no end to judge.
    if (PeakOf(render, n.end > tail ? n.end - tail : 0, n.end) > silent) continue;
    const size_t silentAt = FallsSilentAt(render, n.off, n.end, silent);
    if (silentAt <= n.off) continue;  // silent from its note-off on
    const double held = e.Rms(n.off - n.on > 2 * attack ? n.on + attack : n.on, n.off);
    // The 5 ms before it falls silent, and the 5 ms 20 and 40 ms before them (not before its start).
    auto level = [&](size_t before) {
      const size_t to = silentAt > n.on + before ? silentAt - before : n.on;
      return Db(std::max(e.Rms(to > n.on + last ? to - last : n.on, to), 1e-30));
    };
    const double end = level(0), from = level(fade), before = level(2 * fade);
    const double limit = std::max(Db(std::max(held, 1e-30)) - c.underHeldDb, c.quietDb);
    const double faded = std::min(from - limit, (from - end) - (before - from) - c.fallMarginDb);
    v.Judge(std::max(end - limit, faded), silentAt,
            "last 5 ms at " + Figure(end) + " dBFS, 20 ms before them " + Figure(from) + ", 40 ms before " + Figure(before) +
                " dBFS, held " + Figure(Db(std::max(held, 1e-30))) + " dBFS");
  }
  return v;
}
inline Verdict VoiceEnds(const Sound& render, const std::vector<NoteSpan>& notes, const EndSettings& c = EndSettings()) {
  return VoiceEnds(render, Energy(render), notes, c);
}

// ---- still bounded -----------------------------------------------------------------------------

inline size_t FirstNotFinite(const Sound& s) {
  for (size_t i = 0; i < s.Frames(); ++i)
    if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return i;
  return s.Frames();
}

// Every sample a number (figure: the count of those that are not).
inline Verdict Finite(const Sound& s) {
  Verdict v;
  v.rule = "finite";
  v.limit = 0.0;
  size_t bad = 0;
  for (size_t i = 0; i < s.Frames(); ++i) bad += !std::isfinite(s.left[i]) || !std::isfinite(s.right[i]);
  v.Judge(double(bad), bad ? FirstNotFinite(s) : 0, std::to_string(bad) + " samples not finite");
  return v;
}

// The peak at most max(+18 dBFS, twice the still peak): dB past that. The still peak is the
// loudest held-still render's (LoudestPeak), and the still patch's where a modulator moves the
// cutoff as well and that is louder. `resting`, when given: the peak of the patch whose
// modulation stays connected but does not move (its modulators silent), which a swept cutoff
// rests at where they fall silent; the bound is twice the louder of the two. `resting` names that
// other render in the verdict's note.
inline Verdict PeakBound(const Sound& s, float stillPeak, float restingPeak = -1.0f, const char* resting = "resting") {
  Verdict v;
  v.rule = "peak";
  v.limit = 0.0;
  float peak = 0.0f;
  size_t where = 0;
  for (size_t i = 0; i < s.Frames(); ++i) {
    const float l = std::fabs(s.left[i]), r = std::fabs(s.right[i]);
    // A sample that is not a number is no bounded peak.
    const float m = l != l || r != r ? std::numeric_limits<float>::infinity() : std::max(l, r);
    if (m > peak) {
      peak = m;
      where = i;
    }
  }
  const double bound = std::max(FromDb(18.0), 2.0 * std::max(double(stillPeak), double(restingPeak)));
  v.Judge(Db(double(peak) / bound), where,
          "peak " + Figure(Db(peak)) + " dBFS, still " + Figure(Db(stillPeak)) + " dBFS" +
              (restingPeak >= 0.0f ? ", " + std::string(resting) + " " + Figure(Db(restingPeak)) + " dBFS" : ""));
  return v;
}

// At resonance 0, a type without a gain stage at most twice the dry chord's peak: dB past that.
inline Verdict DryBound(const Sound& s, float dryPeak) {
  Verdict v;
  v.rule = "resonance 0";
  v.limit = 0.0;
  const float peak = PeakOf(s);
  v.Judge(Db(double(peak) / (2.0 * double(dryPeak))), 0,
          "peak " + std::to_string(int(std::lround(Db(peak)))) + " dBFS, dry " +
              std::to_string(int(std::lround(Db(dryPeak)))) + " dBFS");
  return v;
}

// No run of 64 frames below `quiet` on both channels from 20 ms after each note's start to its
// note-off: figure, the number of such runs.
inline Verdict NoSilence(const Sound& s, const std::vector<NoteSpan>& notes, float quiet, double settleSeconds = 0.020) {
  Verdict v;
  v.rule = "silence";
  v.limit = 0.0;
  size_t runs = 0, first = 0;
  for (const NoteSpan& n : notes) {
    size_t run = 0;
    for (size_t i = n.on + FramesOf(settleSeconds, s.rate); i < std::min(n.off, s.Frames()); ++i) {
      run = std::fabs(s.left[i]) < quiet && std::fabs(s.right[i]) < quiet ? run + 1 : 0;
      if (run == 64) {
        if (runs++ == 0) first = i - 63;
      }
    }
  }
  v.Judge(double(runs), first, std::to_string(runs) + " silent runs of 64 frames while sounding");
  return v;
}

}  // namespace qvlisten
