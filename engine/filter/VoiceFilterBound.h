// The bound on the voice filters' recursions: how the plain two-pole and cascaded types (5..16)
// keep in range, and sound continuous, while their cutoff moves. A part of VoiceFilterKernels.h,
// which includes it after the section designs and before the frame, inside its namespace;
// nothing else includes it.
//
// The direct form's recursion values mean what they mean only at the coefficient set that made
// them. Carried to another set they scale the ringing they hold by the ratio of the two sets'
// scales, and a cutoff swept fast or far while a resonance rings pumps the recursion, up to a
// runaway. The state-variable form of the same section (two trapezoidal integrators, the same
// response at every set) keeps its integrators' values from one set to the next: a moving cutoff
// changes only how fast they integrate, so its energy grows only from its input.
//
// Modulated blocks (the cutoff follows a modulation input every sample) choose their form by
// the cause, before they render: how far the cutoff's moves (the modulation, and the ramps of
// its word, the key and the envelope: an envelope that falls fast at a note's start pumps as
// much as any modulator) carry the sets under the ringing the state holds (SweepScale: the
// change of the state's scale, in nepers, summed while it fades as the resonance's ringing
// does), or how far they carry them either way (SweepTravel, the same sum unsigned: a modulation
// that swings the cutoff back and forth within a ring cancels in the first, yet pumps the
// direct form all the same). Past kSweptEnter on either (kSweptEnterAtStart within a note's
// first kSweptStartSeconds; or, until the note first enters, a step of kSweptStep from one
// sample to the next) the block renders in state-variable form; the voice goes back to
// the direct form only once the cutoff has hardly moved (the travel under kSweptLeave) for
// kSweptStaySeconds, twice as long each time it comes back within the note (a sweep that moves
// and rests in turn stays in one form), and then stays there for kDirectStaySeconds whatever
// the measure says. The state carries over exactly either
// way; going back cross-fades all the same over kFadeSeconds between the two forms run from the
// same state (not from a form that ran away).
// Entering does not: the block that enters is the one whose sweep has begun to pump the direct
// form, which would play through the fade's first samples. Slow and narrow sweeps (an LFO on a
// gentle resonance, an envelope's gentle ramps) keep the direct form, bit for bit.
//
// While the modulation moves the cutoff, a section may play no more than kSweptReach times the
// input's level lately (InputLevel: the blocks' peaks, falling as the resting filter rings down
// and at kAllowanceFall at least; for a filter fed by another no more than that one's range)
// times its gain, or its shape's full reach where that is less (SweptCap): a resonance that a
// sweep keeps passing over harmonics would ring up from its input far past what the same note
// plays at rest, and a deep sweep pumps even the state-variable form up to whatever it is
// allowed; following the input, not the loudest it ever reached, the allowance lets velocity and
// the amplitude envelope shape the note, and a released voice die away with its input. A swept
// block is held there, or at what the voice played lately where that is more (its hold beginning
// a little under it, so that the knee keeps within 1.8 times it): that level falls at
// kAllowanceFall at most, so the bound never pulls a level down at once. A direct block past
// kDirectCap times what a swept section may play of the note's largest input X (or past X m v H
// while the cutoff holds still) plays again in state-variable form.
//
// A release settles, it does not swell: once the note is released, a modulated block past the
// loudest block the note played while held plays again in state-variable form held there (the
// knee lets the swell pass that by a fifth or so; a shelf's or peak's section gets what its input
// on top leaves of that, while it leaves any).
//
// Without a modulation input the cutoff moves only on the block ramps (the filter envelope, the
// key's glide, the word itself), and how fast it moves does not tell whether the direct form
// pumps: while it moves, the state-variable form runs beside the direct one (the shadow), and a
// direct block that plays past it or under it by far goes over to it (see "blocks without
// modulation" below). The range is X m v H (v H the largest the note met so far). A direct block
// past it (rare: the shadow sees a pump long before) is rendered again from its starting state
// with every section held within the range, sample by sample (BoundFactor: the state scaled so
// that the output keeps its slope and stays below twice the range).
//
// Only a state that is not a number starts again from rest. The one-pole types cannot grow
// (their feedback stays below 1 in magnitude) and the Analog types' states are clipped. Swept,
// though, the Analog two-pole and cascaded types ring up as the plain ones would, to their
// clipping, and a one-pole's direct form carries its value to sets of another scale as the
// two-poles' does (a sweep that goes low and high lets out what the low cutoff gathered, scaled
// by the high one). A plain one-pole block past its shape's reach renders in the trapezoidal
// form instead (RunOnePoleSwept); past kSweptReach times the input's level lately and the gain,
// the one-pole and Analog types both are brought down by a gain after the filter (HoldSweptLevel;
// that level falls at kAllowanceFall), and a release past the energy the note reached while held
// by the gain a two-pole's release meets as well (HoldReleaseEnergy). A two-pole or cascaded filter
// fed by such a one takes its input no further than the level that one is brought towards (its
// OutputRange), so that the two do not multiply their reaches.

constexpr float kRunawayFloor = 1e-6f;  // a level below any sound: silence stays within range
// How far past the reach the direct form's recursion may ring while its cutoff moves at quality
// factor q: q, between 1 and 8.
constexpr float DirectFormMargin(float q) { return q < 1.0f ? 1.0f : (q > 8.0f ? 8.0f : q); }
// Larger and smaller of two levels; a NaN first gives the second.
inline float Larger(float a, float b) { return a > b ? a : b; }
inline float Smaller(float a, float b) { return a < b ? a : b; }

// The reach of a plain two-pole shape at quality factor q: an upper bound of the sum of the
// magnitudes of its impulse response over the whole table at 22050 to 192000 Hz (low-pass and
// high-pass 4/pi q and their overshoot near Nyquist; the others do not grow with q).
template <int Type>
constexpr float ShapeReach(float q) {
  constexpr int t = PlainShape<Type>();
  if constexpr (t == 5 || t == 6 || t == 8 || t == 9) return 1.3f * q + 1.7f;
  if constexpr (t == 10 || t == 12) return 1.52f;
  if constexpr (t == 11) return 2.47f;
  return 3.94f;  // 7, the all-pass
}

template <int Type>
constexpr bool kCascadeOf = Type >= 13;

// The recursion state of a two-pole or cascaded type (a two-pole type has only the first
// section), as the filter holds it between blocks.
template <int Type>
struct RecursionStart {
  static constexpr bool kCascade = Type >= 13;
  double s1[3], s2[kCascade ? 3 : 1];
  float link;
  void Take(const CSweepingFilter2* f) {
    std::memcpy(s1, f->Section1State, sizeof s1);
    if constexpr (kCascade) {
      std::memcpy(s2, f->Section2State, sizeof s2);
      link = f->SectionLink;
    }
  }
  void Restore(CSweepingFilter2* f) const {
    std::memcpy(f->Section1State, s1, sizeof s1);
    if constexpr (kCascade) {
      std::memcpy(f->Section2State, s2, sizeof s2);
      f->SectionLink = link;
    }
  }
};

// The largest magnitude in p[0, n); NaN when a sample is not a number. Lanes = four samples.
inline float PeakMagnitude(const float* p, int n) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 peak = _mm_setzero_ps(), bad = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_and_ps(_mm_loadu_ps(p + i), absMask);
    peak = _mm_max_ps(peak, v);
    bad = _mm_or_ps(bad, _mm_cmpunord_ps(v, v));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, peak);
  float m = std::fmax(std::fmax(lanes[0], lanes[1]), std::fmax(lanes[2], lanes[3]));
  for (; i < n; ++i) {
    const float a = std::fabs(p[i]);
    if (a != a) return a;
    m = a > m ? a : m;
  }
  return _mm_movemask_ps(bad) != 0 ? std::numeric_limits<float>::quiet_NaN() : m;
}

// PeakMagnitude(p, n) and MeanSquare(p, n) (into *ms) in one pass, each worked out as they are.
QV_LANE_INLINE float PeakAndMeanSquare(const float* p, int n, float* ms) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 peak = _mm_setzero_ps(), bad = _mm_setzero_ps(), sum = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 u = _mm_loadu_ps(p + i);
    const __m128 v = _mm_and_ps(u, absMask);
    peak = _mm_max_ps(peak, v);
    bad = _mm_or_ps(bad, _mm_cmpunord_ps(v, v));
    sum = _mm_add_ps(sum, _mm_mul_ps(u, u));
  }
  alignas(16) float lanes[4], sums[4];
  _mm_store_ps(lanes, peak);
  _mm_store_ps(sums, sum);
  float m = std::fmax(std::fmax(lanes[0], lanes[1]), std::fmax(lanes[2], lanes[3]));
  float e = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  bool nan = false;
  for (; i < n; ++i) {
    const float a = std::fabs(p[i]);
    e += p[i] * p[i];
    if (a != a) nan = true;
    m = a > m ? a : m;
  }
  *ms = n > 0 ? e / float(n) : 0.0f;
  return nan || _mm_movemask_ps(bad) != 0 ? std::numeric_limits<float>::quiet_NaN() : m;
}

// What a level falling at a fixed rate keeps of itself over a block of n samples (work: from the
// block's length and the rate), worked out again only when either changes: an exp a block cost as
// much as a short filter.
template <class Work>
inline double BlockDecay(CSweepingFilter2::Decay& c, int n, int sampleRate, Work work) {
  if (c.samples != n || c.rate != sampleRate) {
    c.samples = n;
    c.rate = sampleRate;
    c.value = work(double(n), double(sampleRate > 0 ? sampleRate : 44100));
  }
  return c.value;
}

// The mean of the squares of p[0, n). Lanes = four samples.
QV_LANE_INLINE float MeanSquare(const float* p, int n) {
  __m128 sum = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(p + i);
    sum = _mm_add_ps(sum, _mm_mul_ps(v, v));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  float m = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (; i < n; ++i) m += p[i] * p[i];
  return n > 0 ? m / float(n) : 0.0f;
}

// The mean of the squares of a[i] - b[i] over [0, n). Lanes = four samples.
QV_LANE_INLINE float MeanSquareApart(const float* a, const float* b, int n) {
  __m128 sum = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
    sum = _mm_add_ps(sum, _mm_mul_ps(v, v));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  float m = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
  for (; i < n; ++i) m += (a[i] - b[i]) * (a[i] - b[i]);
  return n > 0 ? m / float(n) : 0.0f;
}

// Whether every recursion value of the two sections and the link is a number.
inline bool StateIsFinite(const CSweepingFilter2* f) {
  bool finite = f->SectionLink == f->SectionLink;
  for (double s : f->Section1State) finite = finite && s == s;
  for (double s : f->Section2State) finite = finite && s == s;
  return finite;
}

// The recursion back to rest (a state that is not a number).
inline void ClearRecursion(CSweepingFilter2* f) {
  for (double& s : f->Section1State) s = 0.0;
  for (double& s : f->Section2State) s = 0.0;
  f->SectionLink = 0.0f;
}

// Counts a change of the form a filter renders in (FormChanges).
inline void NoteForm(CSweepingFilter2* f, bool held) {
  if (held != f->FormHeld) {
    ++f->FormChanges;
    VoiceFilterFormChanges.fetch_add(1, std::memory_order_relaxed);
  }
  f->FormHeld = held;
}

// ---- the state-variable form -----------------------------------------------------------------

// One set at a whole cutoff index and resonance step, in double: the integrators' gains (g,
// k = 1/Q, a = 1/(1 + g k + g^2), the norm table's entry times Q) and the direct form's
// recursion a1, a2 and feed-forward factor b of the type's shape.
struct SweptSet {
  double g, k, a, a1, a2, b;
};
template <int Type>
inline SweptSet SweptSetAt(int index, int r, double k) {
  constexpr int t = PlainShape<Type>();
  SweptSet c;
  c.g = TanWarpTable[index];
  c.k = k;
  c.a = double(ResonanceCurve[r]) * double(BiquadNormTables[r][index]);
  const double g2 = c.g * c.g;
  c.a1 = 2.0 * (1.0 - g2) * c.a;
  c.a2 = -(1.0 - c.g * k + g2) * c.a;
  c.b = t == 5 || t == 8 ? g2 * c.a : t == 6 || t == 9 ? c.a : t == 10 || t == 12 ? c.g * k * c.a : (1.0 + g2) * c.a;
  return c;
}

// One section in state-variable form: the integrators' states and its last output (the
// section's textbook output, which the direct form gives one sample later).
template <int Type>
struct SweptSection {
  double s1 = 0.0, s2 = 0.0, last = 0.0;
  // From the direct form's values h (newest first) as set c left them:
  //   w0 = a1 h1 + a2 h2 (the recursion's next value without input),
  //   s2 = 2 g^2 a (h1 + h2), s1 = g (w0 - h2) + g s2, last = the type's sum of h at c.
  void FromDirect(const double* h, const SweptSet& c) {
    const double w0 = c.a1 * h[0] + c.a2 * h[1];
    s2 = 2.0 * c.g * c.g * c.a * (h[0] + h[1]);
    s1 = c.g * (w0 - h[1]) + c.g * s2;
    last = SectionSum<Type, ScalarPack>(Biquad{c.a1, c.a2, c.b}, h[0], h[1], h[2]);
  }
  // Back into direct-form values at set c: h1 and h2 from the states (the inverse of the above,
  // a1 - a2 + 1 = 4 a), h3 so that the next output is `last`.
  void ToDirect(double* h, const SweptSet& c) const {
    constexpr int t = PlainShape<Type>();
    const double sum = s2 / (2.0 * c.g * c.g * c.a);
    const double h1 = ((s1 - c.g * s2) / c.g - (c.a2 - 1.0) * sum) / (4.0 * c.a);
    const double h2 = sum - h1;
    double h3;
    if constexpr (t == 5 || t == 8) h3 = last / c.b - h1 - 2.0 * h2;
    if constexpr (t == 6 || t == 9) h3 = last / c.b - h1 + 2.0 * h2;
    if constexpr (t == 10 || t == 12) h3 = h1 - last / c.b;
    if constexpr (t == 11) h3 = (last + c.a1 * h2) / c.b - h1;
    if constexpr (t == 7) h3 = last + c.a2 * h1 + c.a1 * h2;
    h[0] = h1;
    h[1] = h2;
    h[2] = h3;
  }
  // One sample of input x at set c; `last` becomes this sample's output:
  //   v1 = a (s1 + g (x - s2)), v2 = s2 + g v1, s1 = 2 v1 - s1, s2 = 2 v2 - s2;
  //   low-pass v2, high-pass x - k v1 - v2, band-pass k v1, band-stop x - k v1, all-pass x - 2 k v1.
  void Step(double x, double g, double a, double k) {
    constexpr int t = PlainShape<Type>();
    const double v1 = a * (s1 + g * (x - s2));
    const double v2 = s2 + g * v1;
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    if constexpr (t == 5 || t == 8) last = v2;
    if constexpr (t == 6 || t == 9) last = x - k * v1 - v2;
    if constexpr (t == 10 || t == 12) last = k * v1;
    if constexpr (t == 11) last = x - k * v1;
    if constexpr (t == 7) last = x - 2.0 * k * v1;
  }
  void Scale(double k) {
    if (k == 1.0) return;
    s1 *= k;
    s2 *= k;
    last *= k;
  }
};

// ---- choosing the form of a modulated block -------------------------------------------------

// The change of the state's scale a table unit of cutoff makes, in nepers: the direct form's
// values stand for the integrators' through a map whose determinant goes as g^3 a^2, g growing
// by ln 2 / 768 a unit at the low end of the table.
constexpr float kScalePerUnit = 1.5f * 0.69314718f / 768.0f;
// The measure or the travel a block must pass to render in state-variable form, and the travel
// it must stay under (for kSweptStaySeconds) for the voice to go back: about 1.3 and 0.9 dB of
// the state's scale.
constexpr float kSweptEnter = 0.15f;
constexpr float kSweptLeave = 0.1f;
// Within a note's first kSweptStartSeconds the measure need pass only kSweptEnterAtStart: a
// sweep that starts with the note has had no time to add up, and entering while the note's
// attack is still quiet is heard least.
constexpr float kSweptEnterAtStart = 0.05f;
// Until a note first enters, a cutoff that steps more than kSweptStep table units from one sample
// to the next enters as well: the direct form's state jumps with its sets, and zips or rings
// before the measure has added up (the bank's sweeps step a tenth of that at most). Once the note
// has come back, the measure alone decides: a slow sawtooth's reset would go over and back again.
constexpr float kSweptStep = 0.5f;
constexpr double kSweptStartSeconds = 0.01;
constexpr double kSweptStaySeconds = 2.0;
// How long a voice just back in the direct form stays there whatever the measure says (only a
// direct block out of its range leaves it sooner).
constexpr double kDirectStaySeconds = 0.03;
// How long a change of form cross-fades.
constexpr double kFadeSeconds = 0.002;
// A form playing past this many times the other's peak in a block is not faded from.
constexpr float kFadeFromPeak = 2.0f;
// The direct form fading out into the shadow, past this many times the shadow's block, finishes
// its fade in kFadeSeconds (a pump growing under the fade would sound on through it).
constexpr float kFadeDirectPeak = 1.5f;
// How long a voice without a modulation input fades over to the shadow where the direct form has
// drifted from it (not run away): a level apart by a few dB, stepped in 2 ms, is a cliff. Within a
// note's first kShadowOnsetSeconds a direct form pumped over the shadow fades out in kFadeSeconds:
// there the pump grows with the attack, and would sound on through a long fade as a burst.
constexpr double kShadowFadeSeconds = 0.015;
constexpr double kShadowOnsetSeconds = 0.03;
// The most a swept section's output may be of its input times its gain: the reach of a
// resonance of Q 4.8.
constexpr float kSweptReach = 8.0f;
// How far past that a direct block may go (its sets carry a little of their scale) before it is
// rendered again in state-variable form.
constexpr double kDirectCap = 1.25;
// Less travel than this (in the measure's nepers) is a cutoff that holds still.
constexpr float kStillTravel = 1e-3f;
// Less travel than this holds the cutoff still enough for the shadow (blocks without modulation)
// to end.
constexpr float kShadowTravel = 0.01f;
// Where the hold begins when what the voice played lately sets the range: a little under it, so
// that the knee keeps the swept form within 1.8 times what the voice played (not twice).
constexpr double kAllowanceKnee = 0.9;
// How fast the state-variable form's range may fall: 100 dB a second.
constexpr double kAllowanceFall = 100.0;
// The time over which a voice's energy is averaged (short enough to see a swell of 10 ms), and
// how long the gain that holds a release's energy takes to come back.
constexpr double kEnergySeconds = 0.004;
constexpr double kEnergyRecover = 0.05;
constexpr float kEnergyStepFloor = 0.5f;  // the most a block brings the gain down: 6 dB
// How far a release's energy may pass the held note's before it is brought down: 2.5 dB (a
// release that opens a little as its envelope moves is the patch's own).
constexpr float kEnergyGive = 1.78f;

// How much faster than at the low end a unit of cutoff moves the state's scale where the warp
// is g: g = tan x grows by x (1 + g^2) / g times ln 2 / 768 a unit, which passes 3 (the low end's
// g^3) above about 0.37 of the rate and grows without end towards Nyquist, where a sweep of a
// few units pumps a resonant direct form. 1 below that, and at quality factors under 5 (k over
// kSteepBelowK), whose ringing is too short for it: a gentle pad swept up there keeps its form.
constexpr float kSteepBelowK = 0.2f;
inline float TopOfTableWeight(float g) {
  if (!(g > 1.5f)) return 1.0f;
  // atan g = pi / 2 - atan u, u = 1 / g under 2/3: its series to u^5 is within 1 % here
  const float u = 1.0f / g, u2 = u * u;
  const float x = 1.5707963f - u * (1.0f - u2 * (1.0f / 3.0f - u2 * 0.2f));
  const float ratio = x * (1.0f + g * g) * u * (1.0f / 3.0f);
  return ratio > 1.0f ? ratio : 1.0f;
}

inline int SamplesOf(double seconds, int32_t rate) { return int(seconds * double(rate > 0 ? rate : 44100) + 0.5); }

// How a modulation input moved the cutoff in a block: the travel the filter remembers at its end
// (SweepTravel), the largest measure of the state's scale (SweepScale) and the whole table entry
// of the last sample.
struct CutoffMotion {
  float travel, scale;
  int endIndex;
};

// What a modulated block decided before it renders: its places, how its cutoff moved, the form.
struct SweepPlan {
  alignas(16) float pos[kFilterDistortionBufferSize + 4];
  CutoffMotion mo;
  int from;      // the whole entry whose set left the state at the block's start
  bool swept;    // this block renders in state-variable form
  bool fade;     // a change of form cross-fades in this block
  bool entered;  // the state-variable form starts here
  bool first;    // the note's first block: no form played before it
  bool placed;   // pos holds the places
  float ringDecay;  // the resting filter's ring decay a sample (RingKeep: over the block)
  float step;  // until the note first enters, the largest step of the cutoff from a sample to the next
};

// What the resting filter's ring keeps of itself over the block's n samples: r^n by squaring.
inline float RingKeep(const SweepPlan& p, int n) {
  float keep = 1.0f, power = p.ringDecay;
  for (int e = n; e > 0; e >>= 1, power *= power)
    if (e & 1) keep *= power;
  return keep;
}

// The input's level as the state-variable form's allowance follows it (InputLevel): the block's
// peak x, or the last level kept by `keep` (it falls as the resting filter rings down, and at
// kAllowanceFall at least: a release falls with its input).
inline void FollowInput(CSweepingFilter2* f, float x, float keep) {
  const float kept = f->InputLevel * keep;
  f->InputLevel = x > kept ? x : kept;
}

// The places of the block (the design's Places) and how far they move the state's scale (see
// the head of this part): S = r S + w dp sample by sample (SweepScale), and the travel
// T = r T + w |dp| (SweepTravel), r the resonance's decay a sample in the middle of the block's
// range (1 - k g / (1 + g^2), at quality factor 1 / k), w = kScalePerUnit (twice for a cascade,
// whose second section carries the first's). SweepEnd keeps the last sample's place.
template <int Type, class Design>
inline void MeasureSweep(const Design& d, SweepPlan& p) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  d.Places(p.pos);
  p.placed = true;
  // The places clamped to the table (NaN to 0, as WholeIndex): q[0] the last one of the block
  // before, q[1 + i] sample i's. Lanes = four samples.
  const __m128 floor = _mm_setzero_ps(), ceiling = _mm_set1_ps(float(kCutoffIndexMax));
  auto place = [&](__m128 u) { return _mm_min_ps(_mm_max_ps(u, floor), ceiling); };
  alignas(16) float q[kFilterDistortionBufferSize + 8];
  const float before = f->SweepEnd;
  p.first = before != before;
  q[0] = _mm_cvtss_f32(place(_mm_set_ss(p.first ? (n > 0 ? p.pos[0] : 0.0f) : before)));
  __m128 lo = ceiling, hi = floor;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 c = place(_mm_loadu_ps(p.pos + i));
    _mm_storeu_ps(q + 1 + i, c);
    lo = _mm_min_ps(lo, c);
    hi = _mm_max_ps(hi, c);
  }
  for (; i < n; ++i) {
    const __m128 c = place(_mm_set_ss(p.pos[i]));
    q[1 + i] = _mm_cvtss_f32(c);
    lo = _mm_min_ss(lo, c);
    hi = _mm_max_ss(hi, c);
  }
  alignas(16) float l4[4], h4[4];
  _mm_store_ps(l4, lo);
  _mm_store_ps(h4, hi);
  const float low = Smaller(Smaller(l4[0], l4[1]), Smaller(l4[2], l4[3]));
  const float high = Larger(Larger(h4[0], h4[1]), Larger(h4[2], h4[3]));
  // The resonance's decay a sample in the middle of the block's range.
  const float k = 1.0f / ResonanceCurve[d.b.r];
  const float g = TanWarpTable[int(0.5f * (low + high) + 0.5f)];
  const float r = n > 0 ? Larger(0.0f, 1.0f - k * g / (1.0f + g * g)) : 1.0f;
  const float steep = k < kSteepBelowK ? TopOfTableWeight(TanWarpTable[int(high + 0.5f)]) : 1.0f;
  const float w = kScalePerUnit * (Type >= 13 ? 2.0f : 1.0f) * steep;
  // S_i = r S_(i-1) + w dp_i and T_i = r T_(i-1) + w |dp_i|, four samples at a time: within a
  // group the sums of the steps weighted by powers of r (a prefix in two steps), then the last
  // group's value carried in by r^(1..4).
  const float r2 = r * r;
  const __m128 vr = _mm_set1_ps(r), vr2 = _mm_set1_ps(r2), vw = _mm_set1_ps(w);
  const __m128 carry = _mm_setr_ps(r, r2, r2 * r, r2 * r2);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  auto prefix = [&](__m128 u) {
    u = _mm_add_ps(u, _mm_mul_ps(vr, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(u), 4))));
    return _mm_add_ps(u, _mm_mul_ps(vr2, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(u), 8))));
  };
  __m128 sv = _mm_set1_ps(f->SweepScale), tv = _mm_set1_ps(f->SweepTravel);
  __m128 top = _mm_and_ps(sv, absMask);
  i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 dp = _mm_sub_ps(_mm_loadu_ps(q + 1 + i), _mm_loadu_ps(q + i));
    const __m128 u = _mm_mul_ps(vw, dp);
    const __m128 s4 = _mm_add_ps(prefix(u), _mm_mul_ps(carry, _mm_shuffle_ps(sv, sv, 0xFF)));
    const __m128 t4 = _mm_add_ps(prefix(_mm_and_ps(u, absMask)), _mm_mul_ps(carry, _mm_shuffle_ps(tv, tv, 0xFF)));
    top = _mm_max_ps(top, _mm_and_ps(s4, absMask));
    sv = s4;
    tv = t4;
  }
  float s = _mm_cvtss_f32(_mm_shuffle_ps(sv, sv, 0xFF)), travel = _mm_cvtss_f32(_mm_shuffle_ps(tv, tv, 0xFF));
  alignas(16) float t4[4];
  _mm_store_ps(t4, top);
  float most = Larger(Larger(t4[0], t4[1]), Larger(t4[2], t4[3]));
  for (; i < n; ++i) {
    const float dp = q[1 + i] - q[i];
    s = r * s + w * dp;
    travel = r * travel + w * std::fabs(dp);
    most = Larger(most, std::fabs(s));
  }
  // until the note first enters (ChooseForm), the largest step from one sample to the next
  float step = 0.0f;
  if (!f->FormHeld && f->SweptStay <= 0) {
    __m128 big = _mm_setzero_ps();
    int j = 0;
    for (; j + 4 <= n; j += 4)
      big = _mm_max_ps(big, _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(q + 1 + j), _mm_loadu_ps(q + j)), absMask));
    _mm_store_ps(t4, big);
    step = Larger(Larger(t4[0], t4[1]), Larger(t4[2], t4[3]));
    for (; j < n; ++j) step = Larger(step, std::fabs(q[1 + j] - q[j]));
  }
  p.step = step;
  f->SweepScale = std::fabs(s) < 1e-20f ? 0.0f : s;
  f->SweepTravel = travel < 1e-20f ? 0.0f : travel;
  if (n > 0) f->SweepEnd = q[n];
  p.ringDecay = r;
  p.mo = CutoffMotion{travel, most, n > 0 ? WholeIndex(p.pos[n - 1]) : f->SweepEndIndex};
  p.from = f->SweepEndIndex;
}

// The state-variable form stays kSweptStaySeconds once the sweep rests; entered again within
// the note (a sweep that moves and rests in turn), twice as long each time, up to eight times.
inline void StartStay(CSweepingFilter2* f) {
  const int base = SamplesOf(kSweptStaySeconds, f->sampleRate);
  f->SweptStay = f->SweptStay <= 0 ? base : (f->SweptStay < 8 * base ? 2 * f->SweptStay : 8 * base);
  f->SweptStayLeft = f->SweptStay;
}

// The other form's state while a change of form fades (FadeState): the filter's own state now.
inline void KeepFadeState(CSweepingFilter2* f) {
  std::memcpy(f->FadeState, f->Section1State, sizeof f->Section1State);
  std::memcpy(f->FadeState + 3, f->Section2State, sizeof f->Section2State);
  f->FadeLink = f->SectionLink;
}

// The form of this block, from the measure, with the hysteresis and the stay; a change starts
// the cross-fade (the other form's state is the block's starting state). Without a modulation
// input the measure does not enter the state-variable form (the shadow beside the direct one
// does: RenderRamped); the stay and the way back are the same.
inline void ChooseForm(CSweepingFilter2* f, SweepPlan& p, bool modulated) {
  const int n = f->blockSize;
  bool swept = f->FormHeld;
  const bool fading = f->FadeLeft > 0;
  float enter = kSweptEnter;
  bool resting = false;
  if (modulated) {
    const int start = SamplesOf(kSweptStartSeconds, f->sampleRate);
    // (a block that reaches past the note's start measures more than its start)
    if (f->SweepAge + n <= start) enter = kSweptEnterAtStart;
    if (f->SweepAge < start) f->SweepAge += n;
    // just back in the direct form, the measure does not send it over again for
    // kDirectStaySeconds: a sweep that resumes as the voice went back grows past any multiple of
    // it within a few blocks (a direct block out of its range still goes over: RenderPlanned)
    if (f->DirectStayLeft > 0) {
      resting = true;
      f->DirectStayLeft -= n;
    }
  }
  if (SweptFormEverywhere) {
    swept = true;
  } else if (!swept) {
    // a sweep pumps the direct form whichever way it goes: one that swings back and forth within
    // a ring moves the measure little and the travel far
    if (modulated && !fading && !resting &&
        (p.mo.scale > enter || p.mo.travel > enter ||
         (f->SweptStay <= 0 && p.step > kSweptStep)))
      swept = true;
  } else if (p.mo.travel >= kSweptLeave) {
    f->SweptStayLeft = f->SweptStay;
  } else {
    if (f->SweptStayLeft > 0) f->SweptStayLeft -= n;  // (it may wait below 0 a long time)
    // (without a modulation input, not while the ramps move enough for the shadow to start: it
    // would start as the fade ends and could send the voice over again within a few blocks)
    if (!fading && f->SweptStayLeft <= 0 && (modulated || !(p.mo.travel > kShadowTravel))) swept = false;
  }
  p.entered = swept && !f->FormHeld;
  if (p.entered) StartStay(f);
  // Only the way back fades: the block that enters has already begun to pump the direct form,
  // which would play through the fade's first samples; the state carries over exactly either way.
  if (!swept && f->FormHeld && !SweptFormEverywhere && !p.first) {
    // the other form goes on from this block's starting state while the fade lasts
    KeepFadeState(f);
    f->FadeLeft = f->FadeTotal = SamplesOf(kFadeSeconds, f->sampleRate);
    if (modulated) f->DirectStayLeft = SamplesOf(kDirectStaySeconds, f->sampleRate);
  }
  NoteForm(f, swept);
  p.swept = swept;
  p.fade = f->FadeLeft > 0;
}

// A release does not swell in energy: a ring that a sweep leaves sounding like a sine can pass the
// energy of a held note's peakier sound without passing its peak. Past kEnergyGive times the most
// the filter's energy over kEnergySeconds reached while held, a released block is brought down by
// a gain that follows the excess at once and recovers over kEnergyRecover seconds, ramped within
// the block (a gain after the filter: its recursion rings on as it was, so that nothing steps
// where the excess ends). After a block y of n samples (its input x, its mean square ms and peak;
// shelf: the input passes on top as it is); returns the block's peak.
QV_LANE_INLINE float HoldReleaseEnergy(CSweepingFilter2* f, float* y, const float* x, int n, float ms, float peak,
                                        bool shelf) {
  const double rate = double(f->sampleRate > 0 ? f->sampleRate : 44100), span = kEnergySeconds * rate;
  const float keep = float(span / (span + double(n)));
  const float was = f->ReleaseGain, most = kEnergyGive * f->HeldEnergy;
  float gain = 1.0f;
  if (f->Released && most > 0.0f && ms > 0.0f) {
    // the gain at the block's end that keeps the output's average at `most`: a ramp from
    // `was` to g has the mean square (was^2 + was g + g^2) / 3 of the block's
    const float share = 3.0f * (most - keep * f->EnergyAvg) / ((1.0f - keep) * ms);
    if (share < was * was + was + 1.0f) {
      const float root = 4.0f * share - 3.0f * was * was;
      gain = root > 0.0f ? 0.5f * (std::sqrt(root) - was) : 0.0f;
      gain = Larger(gain, kEnergyStepFloor * was);
    }
  }
  if (gain > was) {
    const double recover = kEnergyRecover * rate;
    gain = Smaller(gain, was + (1.0f - was) * float(double(n) / (recover + double(n))));
  }
  const float ramped = (was * was + was * gain + gain * gain) * (1.0f / 3.0f);
  const float energy = keep * f->EnergyAvg + (1.0f - keep) * ms * ramped;
  f->EnergyAvg = energy;
  if (!f->Released && energy > f->HeldEnergy) f->HeldEnergy = energy;
  if (was != 1.0f || gain != 1.0f) {
    // a shelf's input passes as it is: only what its section adds is brought down
    const float step = (gain - was) / float(n);
    for (int i = 0; i < n; ++i) {
      const float dry = shelf ? x[i] : 0.0f;
      y[i] = dry + (y[i] - dry) * (was + step * float(i + 1));
    }
    peak = PeakMagnitude(y, n);
    f->ReleaseGain = gain > 0.9999f ? 1.0f : gain;
  }
  return peak;
}

// ---- rendering a modulated block ------------------------------------------------------------

// The block in state-variable form from the filter's state, which set `from` left, at the
// places p.pos; every section's output held within l (BoundFactor on the integrators), which the
// form itself keeps to unless its input leaves the range.
template <int Type, class Design>
void RunSwept(Design& d, float* out, const SweepPlan& p, const SectionBounds& l) {
  constexpr bool kCascade = Type >= 13;
  CSweepingFilter2* f = d.b.f;
  const Block& b = d.b;
  const double k = 1.0 / double(ResonanceCurve[b.r]);
  SweptSet c = SweptSetAt<Type>(p.from, b.r, k);
  SweptSection<Type> s1, s2;
  s1.FromDirect(f->Section1State, c);
  double link = 0.0;
  if constexpr (kCascade) {
    s2.FromDirect(f->Section2State, c);
    link = f->SectionLink;
  }
  const Ramp gain = d.SweptGain();
  float v = gain.v;
  int at = p.from;
  const float* warp = TanWarpTable;
  const float* norm = BiquadNormTables[b.r];
  const double q = double(ResonanceCurve[b.r]);
  for (int i = 0; i < b.n; ++i) {
    // the integrators' gains at this sample's entry (the set's a1, a2 and b only at the ends)
    at = WholeIndex(p.pos[i]);
    const double wg = double(warp[at]), wa = q * double(norm[at]);
    const double g = double(v), x = double(b.x[i]);
    if constexpr (kCascade) {
      s1.Scale(BoundFactor(g * s1.last, l.section));
      s2.Scale(BoundFactor(g * s2.last, l.output));
      const double y = g * s2.last, into = g * s1.last;
      s1.Step(x, wg, wa, k);
      s2.Step(link, wg, wa, k);
      link = double(float(into));
      out[i] = float(y);
    } else {
      s1.Scale(BoundFactor(g * s1.last, l.section));
      double y = g * s1.last;
      if constexpr (IsShelfOrPeak(Type)) y += x;
      s1.Step(x, wg, wa, k);
      out[i] = float(y);
    }
    v += gain.d;
  }
  c = SweptSetAt<Type>(at, b.r, k);
  double h[3];
  s1.ToDirect(h, c);
  for (int j = 0; j < 3; ++j) f->Section1State[j] = Flushed(h[j]);
  if constexpr (kCascade) {
    s2.ToDirect(h, c);
    for (int j = 0; j < 3; ++j) f->Section2State[j] = Flushed(h[j]);
    const float lf = float(link);
    f->SectionLink = std::fabs(lf) < float(kStateFloor) ? 0.0f : lf;
  }
}

// The range of a direct block at its sets: X m v H, a cascade's two sections, a shelf's input.
template <int Type, class Design>
SectionBounds DirectBounds(const Design& d) {
  constexpr bool kCascade = Type >= 13;
  constexpr bool kDirect = IsShelfOrPeak(Type);
  const CSweepingFilter2* f = d.b.f;
  const float q = ResonanceCurve[d.b.r];
  const float g = d.GainReach() * ShapeReach<Type>(q), m = DirectFormMargin(q);
  const float section = f->ReachInput * m * g + kRunawayFloor;
  const float output = kCascade ? f->ReachInput * m * g * g + kRunawayFloor
                                : (kDirect ? f->ReachInput * (1.0f + m * g) + kRunawayFloor : section);
  return SectionBounds{section, output};
}

// What the carried level keeps of itself over n samples: kAllowanceFall.
inline double AllowanceFall(CSweepingFilter2* f, int n) {
  return BlockDecay(f->AllowanceDecay, n, f->sampleRate,
                    [](double samples, double rate) { return std::exp(-kAllowanceFall * 0.11512925465 * samples / rate); });
}

// What a swept section may play: kSweptReach (or the shape's full reach, where less) times its
// input and gain; a cascade's output that once more, a shelf's its input on top. While the
// cutoff holds still (the measure's travel under kStillTravel) the section is a fixed filter:
// the direct form's range.
template <int Type, class Design>
SectionBounds SweptCap(const Design& d, const SweepPlan& p, float reach) {
  constexpr bool kCascade = Type >= 13;
  constexpr bool kDirect = IsShelfOrPeak(Type);
  if (!(p.mo.travel > kStillTravel)) return DirectBounds<Type>(d);
  const float v = d.GainReach();
  const float section = reach * v * Smaller(ShapeReach<Type>(ResonanceCurve[d.b.r]), kSweptReach);
  const float output = kCascade ? section * v : section + (kDirect ? reach : 0.0f);
  return SectionBounds{section + kRunawayFloor, output + kRunawayFloor};
}

// The input a swept shelf's range holds on top of its section's: the input's level lately while
// the cutoff moves, the note's largest while it holds still (the direct form's range, SweptCap).
inline float SweptDry(const CSweepingFilter2* f, const SweepPlan& p) {
  return p.mo.travel > kStillTravel ? f->InputLevel : f->ReachInput;
}

// The state-variable form's range for this block (see the head of this part): the output's and
// a cascade's first section's, the cap or what the voice played lately (SweepAllow: the blocks'
// peaks, falling at kAllowanceFall), whichever is more, so that the range never pulls a level
// down at once.
template <int Type, class Design>
SectionBounds SweptBounds(const Design& d, const SweepPlan& p, double fall, double* capOutput) {
  constexpr bool kCascade = Type >= 13;
  constexpr bool kDirect = IsShelfOrPeak(Type);
  const CSweepingFilter2* f = d.b.f;
  const SectionBounds cap = SweptCap<Type>(d, p, f->InputLevel);
  *capOutput = cap.output;
  const double carried = kAllowanceKnee * double(f->SweepAllow) * fall;
  const double output = cap.output > carried ? cap.output : carried;
  const double section = cap.section * (output / cap.output);
  return SectionBounds{kCascade ? section : output - (kDirect ? SweptDry(f, p) : 0.0f), output};
}

// What a block leaves the range of the next (SweepAllow): its peak, or the last one's falling.
inline void CarryLevel(CSweepingFilter2* f, float peak, double fall) {
  const float carried = float(double(f->SweepAllow) * fall);
  f->SweepAllow = peak > carried ? peak : carried;
}

// A block that is not a number (its state or its output): silent, and the recursion starts
// again from rest. Returns whether it was.
inline bool SilenceIfNotANumber(CSweepingFilter2* f, float* y, int n, float peak) {
  if (StateIsFinite(f) && peak == peak) return false;
  std::memset(y, 0, sizeof(float) * size_t(n));
  ClearRecursion(f);
  return true;
}

// The recursion state of a filter and a kept one (both sections' values and the link) change
// places.
inline void SwapStates(CSweepingFilter2* f, double* kept, float* keptLink) {
  for (int j = 0; j < 3; ++j) std::swap(f->Section1State[j], kept[j]);
  for (int j = 0; j < 3; ++j) std::swap(f->Section2State[j], kept[3 + j]);
  std::swap(f->SectionLink, *keptLink);
}

// Block o of a form run beside the filter's own from a kept state (the state-variable one within
// l, or the direct one), which it leaves where that form ends; the filter's state stays as it is.
template <int Type, class Design>
void RunBeside(Design& d, float* o, const SweepPlan& p, const SectionBounds& l, double* kept, float* keptLink,
               bool swept) {
  CSweepingFilter2* f = d.b.f;
  SwapStates(f, kept, keptLink);
  if (swept) {
    RunSwept<Type>(d, o, p, l);
  } else {
    d.Run(o);
  }
  SwapStates(f, kept, keptLink);
}

// The other form of a cross-fade, from its own state (FadeState) into o.
template <int Type, class Design>
void RunFadingForm(Design& d, float* o, const SweepPlan& p, const SectionBounds& l, bool swept) {
  RunBeside<Type>(d, o, p, l, d.b.f->FadeState, &d.b.f->FadeLink, swept);
}

// While a change of form fades (FadeLeft), block y of the new form mixed with the other form's
// (RunFadingForm, `swept`: the state-variable one, within l), from the other to the new over
// FadeTotal samples.
template <int Type, class Design>
void FadeForms(Design& d, float* y, const SweepPlan& p, const SectionBounds& l, bool swept) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  alignas(16) float o[kFilterDistortionBufferSize];
  RunFadingForm<Type>(d, o, p, l, swept);
  int total = f->FadeTotal;
  // A form that ran away (past twice what this block plays and what the last one played) is not
  // faded from; the direct form fading out into the shadow, past kFadeDirectPeak times the
  // shadow's block, fades the rest of the way at once.
  const float level = swept ? Larger(PeakMagnitude(y, n), f->SweepPeak) : PeakMagnitude(y, n);
  const bool away = !(PeakMagnitude(o, n) <= (swept ? kFadeFromPeak : kFadeDirectPeak) * level);
  if (total <= 0 || (away && swept)) {
    f->FadeLeft = 0;
    return;
  }
  const int quick = SamplesOf(kFadeSeconds, f->sampleRate);
  if (away && f->FadeLeft > quick) {
    // (the direct form: the rest of the way in kFadeSeconds, from where the fade stands)
    const double done = double(total - f->FadeLeft) / double(total);
    f->FadeTotal = total = int(std::lround(double(quick) / (1.0 - done)));
    f->FadeLeft = quick;
  }
  const int left = f->FadeLeft, span = left < n ? left : n;
  const float inv = 1.0f / float(total);
  for (int i = 0; i < span; ++i) {
    const float w = float(total - left + i + 1) * inv;
    y[i] = o[i] + (y[i] - o[i]) * w;
  }
  f->FadeLeft = left - span;
}

// A modulated block of a plain two-pole or cascaded type, planned (MeasureSweep, ChooseForm):
// its form into y, the other form mixed in while a change fades, held within range. `direct`:
// the direct form already ran into y (the lane path); x: the input's peak; start: the state
// before the block.
template <int Type, class Design, class Start>
void RenderPlanned(Design& d, float* y, SweepPlan& p, float x, const Start& start, bool direct = false) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  // A filter fed by another takes no more of its input than that one's range.
  if (f->Upstream && x > f->Upstream->OutputRange) x = f->Upstream->OutputRange;
  if (x > f->ReachInput) f->ReachInput = x;
  const double fall = AllowanceFall(f, n);
  // (an input at the level or over it is the level, whatever the last one keeps: no ring worked out)
  if (x >= f->InputLevel) {
    f->InputLevel = x;
  } else {
    FollowInput(f, x, Larger(float(fall), RingKeep(p, n)));
  }
  const float m = DirectFormMargin(ResonanceCurve[d.b.r]);
  const bool fadeFromSwept = p.fade && !p.swept;
  SectionBounds swept{0.0, 0.0};
  double capOutput = 0.0;  // the cap of the range last worked out (SweptBounds)
  if (p.swept || fadeFromSwept) swept = SweptBounds<Type>(d, p, fall, &capOutput);
  bool held = p.swept;
  if (held) {
    RunSwept<Type>(d, y, p, swept);
  } else {
    if (!direct) d.Run(y);
    // (just back in the direct form, a sweep still calm is held to the direct range: a resonant
    // shelf at rest plays past a swept section's reach, and went straight back)
    const bool moving = p.mo.travel > kStillTravel && !(f->DirectStayLeft > 0 && p.mo.travel < kSweptLeave);
    const SectionBounds cap = moving ? SweptCap<Type>(d, p, f->ReachInput) : DirectBounds<Type>(d);
    const double margin = moving ? kDirectCap : 1.0;
    const double range = margin * cap.output, section = margin * cap.section;
    if (!(PeakMagnitude(y, n) <= range) || (Type >= 13 && !(std::fabs(f->SectionLink) <= section))) {
      // out of its range all the same: the block again in state-variable form, at once
      start.Restore(f);
      swept = SweptBounds<Type>(d, p, fall, &capOutput);
      RunSwept<Type>(d, y, p, swept);
      f->FadeLeft = 0;
      if (!f->FormHeld) StartStay(f);
      NoteForm(f, true);
      held = true;
    }
  }
  if (f->FadeLeft > 0) FadeForms<Type>(d, y, p, swept, fadeFromSwept);
  float ms;
  float peak = PeakAndMeanSquare(y, n, &ms);
  if (f->Released && f->HeldPeak > 0.0f) {
    // A release settles, it does not swell: past what the note played while held, the block
    // again, held there. A note released before it played a block (struck and let go within
    // one, or a single voice moved to a held key as the chord is let go) has nothing to hold it
    // to: held at silence, its release would be cut.
    const float allow = f->HeldPeak + kRunawayFloor;
    if (peak > allow) {
      start.Restore(f);
      const bool entered = !held;
      SectionBounds l = held ? swept : SweptBounds<Type>(d, p, fall, &capOutput);
      l.output = l.output < allow ? l.output : double(allow);
      // A shelf's or peak's input passes on top of its section: the section has what the input
      // leaves of the range. Where the input alone fills it (the filter before it swelling as the
      // note is let go) nothing the section does can hold the release, and it keeps the state-
      // variable form's own range (the release's energy hold still brings down what it adds):
      // held at none, its ring would stop at once, a click; below none, its state was scaled by
      // a huge factor of either sign every sample, a crack ringing at Nyquist.
      if (!kCascadeOf<Type>) {
        const double room = l.output - (IsShelfOrPeak(Type) ? double(SweptDry(f, p)) : 0.0);
        if (room > 0.0) l.section = room;
      }
      RunSwept<Type>(d, y, p, l);
      swept = l;
      f->FadeLeft = 0;
      if (entered) StartStay(f);
      NoteForm(f, true);
      held = true;
      peak = PeakAndMeanSquare(y, n, &ms);
    }
  }
  if (peak == peak) peak = HoldReleaseEnergy(f, y, d.b.x, n, ms, peak, IsShelfOrPeak(Type));
  f->SweepEndIndex = int16_t(p.mo.endIndex);
  if (held) ++f->BoundedBlocks;
  if (SilenceIfNotANumber(f, y, n, peak)) {
    f->SweepPeak = 0.0f;
    f->FadeLeft = 0;
    return;
  }
  f->SweepPeak = peak;
  // A held block carries no more than its own range (its knee lets a sample pass it a little);
  // where what the voice played lately set the range, that level itself.
  float kept = float(swept.output);
  if (held && swept.output > capOutput) kept = float(swept.output / kAllowanceKnee);
  CarryLevel(f, held && kept < peak ? kept : peak, fall);
  if (!f->Released && peak > f->HeldPeak) f->HeldPeak = peak;
  f->OutputRange = (held ? float(swept.output) : float(DirectBounds<Type>(d).output)) / m;
}

// ---- blocks without modulation ------------------------------------------------------------
//
// Without a modulation input the cutoff moves on the block ramps alone (the filter envelope, the
// key's glide, the word itself). How fast it moves does not tell whether the direct form pumps:
// a pluck whose envelope snaps open in one block moves it as far as one that bursts, and what
// decides is how much ringing the state holds and how the sets carry it. So while the cutoff
// moves, the state-variable form runs beside the direct one from the same state (the shadow), and
// the direct form is held against it, either way (the direct form pumps its ringing up when the
// sets carry it to a larger scale, and drains it the other way): a block whose energy passes the
// shadow's by more than kShadowGive times and kShadowFloor times the input's (X v, squared), or
// whose energy over the last kShadowSeconds passes the shadow's over them kShadowRatio times
// (however quiet: a band-pass far under its input), goes over to the shadow; so does one drained
// the other way (kShadowDrainRatio, kShadowFastDrain), one a little past it within the note's
// first moments (kShadowOnsetPump) and one drained well under it within the attack
// (kShadowOnsetDrain). Above a quality factor of kShadowQ both allowances shrink as
// 1 / Q: what the direct form plays past the shadow rings on as long as the resonance does. The
// voice then stays in state-variable form until the cutoff has been calm for its stay, and goes
// back as a modulated voice does, once the ramps move too little to start the shadow again
// (kShadowTravel). A resonance narrower than kShadowAtOnceQ goes over as its cutoff
// starts to move within the attack. A block whose shadow started with it goes over at once (both
// forms start from the one state), and so does one whose direct form ran far away within it, or,
// past the attack, rose and parted from the shadow right after the two played together
// (kShadowParting). One pumped a few dB past the shadow after the attack, and not just risen, goes
// on from its own state in state-variable form (its level goes on where it was, and pumps no
// further); else the shadow fades in, over kFadeSeconds unless the direct form has drained far
// under it (kShadowDrainFar: over kShadowFadeSeconds). A direct block out of its range
// while the cutoff moves goes over as well. A cutoff that holds still ends the shadow: both forms
// then play alike. Gentle sweeps (the factory bank's plucks, whose direct form passes the shadow by
// a few times the input's energy, and its energy by 4.6 times, at their attack at most) keep the
// direct form, bit for bit.

// How far the direct form's energy in a block may pass the shadow's: twice it, and kShadowFloor
// times the input's energy (X v squared) on top; over the last kShadowSeconds, kShadowRatio
// times it (a trace of the input's energy, 120 dB under it, on top).
constexpr double kShadowGive = 2.0;
constexpr double kShadowFloor = 8.0;
// Once the direct form's energy lately passes the shadow's (a pump under way), the block's floor
// comes from what the input plays now (its peak in this block and the last) rather than the
// loudest the note reached: at a short internal block a pump shows in one block long before the
// averages move, and a floor from the note's reach would let it ring on to a step or a click
// where it goes over. Never under kShadowQuietInput times the reach's energy (a voice whose input
// has all but stopped keeps the old floor's trace).
constexpr double kShadowQuietInput = 1e-4;
constexpr double kShadowRatio = 6.0;
// The other way (the direct form drained under the shadow) no further than this: what it left
// out comes back as a step when the shadow takes over.
constexpr double kShadowDrainRatio = 2.0;
// The direct form's share of the two energies is averaged too, block by block (each block counts
// alike, where the two are louder than kShadowDrainQuiet times the input's energy: a release falls
// too fast for the energies' average, which its louder start holds, to see the direct form drain).
constexpr double kShadowDrainQuiet = 1e-6;
constexpr double kShadowSeconds = 0.02;
// Over the last kShadowFastSeconds the shadow's energy may pass the direct form's no more than
// kShadowFastDrain times: where the level falls fast (a release, a closing cutoff) the averages
// over kShadowSeconds, held up by what came before, see a drain only once the direct form lies
// some 10 dB under the shadow, and the hand-over then steps up by that much.
constexpr double kShadowFastSeconds = 0.005;
constexpr double kShadowFastDrain = 4.0;
// A fade to the shadow takes kFadeSeconds unless the direct form has drained far under it over the
// last kShadowFastSeconds (the shadow's energy past kShadowDrainFar times its own): caught that
// late, a quick fade steps up by what it lost, so it takes kShadowFadeSeconds. A drain caught as
// it begins (a release falling fast, an envelope falling as a key starts) fades quickly: over
// kShadowFadeSeconds the direct form, falling on from its own state, drains further under the
// fade, and the level dips.
constexpr double kShadowDrainFar = 3.0;
// A resonance narrower than kShadowAtOnceQ whose cutoff starts to move within the note's first
// kShadowOnsetSeconds goes over to the shadow as it starts (both forms start from the one state):
// there the direct form pumps a little every block under any sweep, its energy creeping past the
// narrowed allowance only once the attack has gathered it, and what it gathered rings on for long
// at that resonance, through a filter in series after it as well, which no hand-over takes back
// (an envelope from 0 at resonance 110 pumped a chord 7 dB over the filter held still before the
// averages saw it). The threshold is the quality factor where the allowances start to narrow
// (kShadowQ); the factory bank's and the bench's envelopes keep the direct form all the same.
// Later in a note the shadow starts as the cutoff does (a release): at once there, a cutoff that
// rests a moment between two moves would change form each time.
constexpr double kShadowAtOnceQ = 8.0;
// Within the note's first kFadeSeconds a direct block whose energy passes the shadow's by
// kShadowOnsetPump times goes over, floors or not: both forms started from rest a moment ago and
// the attack is at its quietest, so the hand-over costs nothing yet; the floors (there for gentle
// sweeps later in a note) would let the pump run on for blocks, and the onset then steps.
constexpr double kShadowOnsetPump = 1.5;
// Within the note's first kShadowOnsetSeconds a direct block whose energy falls under the shadow's
// by kShadowOnsetDrain times, over the last kShadowFastSeconds as well, goes over too, floors or
// not: an envelope that falls as a key starts drains the direct form within the attack, the floors
// let it drain on for blocks, and the hand-over then steps the level by what it lost.
constexpr double kShadowOnsetDrain = 2.0;
// Past the attack, where the two forms played the last block together (what parts them under
// kShadowTogether times the shadow's energy), a direct block that rises past the shadow and parts
// from it by more than kShadowParting times its energy has run away within it, floors or not (a
// filter fed by a resonant one takes its floor from what that one can reach, far over what it
// plays): the shadow's block at once. Both started the block from nearly one state, so that steps
// no more than they parted before; a fade would play the runaway through. (Within the attack the
// forms part as any pluck's envelope opens: the onset rules judge it.)
constexpr double kShadowTogether = 0.01;
constexpr double kShadowParting = 0.5;
// (and by more than kShadowPartingQuiet times what the shadow played over the last kShadowSeconds:
// a tail dying away parts unheard)
constexpr double kShadowPartingQuiet = 0.01;
// A direct form pumped past the shadow goes on from its own state (no step down to the shadow's
// level) only where its block is no louder than kShadowCarryRise times what it played over the
// last kShadowRecentSeconds: one that has just risen (a pump under way, or a beat coming back up)
// would hold the risen level, a step up from what was heard just before; it fades to the shadow.
constexpr double kShadowCarryRise = 2.0;
constexpr double kShadowRecentSeconds = 0.005;
// Above this quality factor the floor falls as 1 / Q, and the ratio's excess over 1 with it.
constexpr double kShadowQ = 8.0;

// How far the ramps carried the cutoff in this block (SweepTravel, as MeasureSweep sums it for a
// modulated block, here from the block's first and last places as one straight ramp, in closed
// form: the form is chosen by the shadow, the travel only starts it and counts the stay); the
// places themselves are worked out only when a form needs them (PlaceSweep).
template <int Type, class Design>
inline void MeasureRamp(const Design& d, SweepPlan& p) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  float first, last;
  d.Ends(&first, &last);
  const float top = float(kCutoffIndexMax);
  auto clamp = [top](float x) { return x > 0.0f ? (x < top ? x : top) : 0.0f; };  // NaN to 0, as WholeIndex
  const float before = f->SweepEnd;
  p.first = before != before;
  p.placed = false;
  const float from = clamp(p.first ? first : before), to = clamp(last);
  float travel = f->SweepTravel;
  f->RampsMoved = f->RampsMoved || from != to;
  if (n > 0 && (from != to || travel != 0.0f)) {
    // T = r T + w |dp| over n steps of (to - from) / n, r = 1 - u the ring's decay a sample: with
    // x = n u, r^n is near 1 / (1 + x + x^2 / 2) and the steps' sum w |to - from| (1 - r^n) / x.
    const float k = 1.0f / ResonanceCurve[d.b.r];
    const float g = TanWarpTable[int(0.5f * (from + to) + 0.5f)];
    const float u = k * g / (1.0f + g * g), x = float(n) * (u < 1.0f ? u : 1.0f);
    const float steep = k < kSteepBelowK ? TopOfTableWeight(TanWarpTable[int(Larger(from, to) + 0.5f)]) : 1.0f;
    const float w = kScalePerUnit * (Type >= 13 ? 2.0f : 1.0f) * steep;
    const float keep = 1.0f / (1.0f + x * (1.0f + 0.5f * x));
    travel = keep * travel + w * std::fabs(to - from) * (1.0f + 0.5f * x) * keep;
    // (far under any threshold: a cutoff that has held still a while has not moved at all)
    if (travel < 1e-4f) travel = 0.0f;
  }
  f->SweepTravel = travel;
  f->SweepScale = 0.0f;
  if (n > 0) f->SweepEnd = to;
  if (f->RampAge <= SamplesOf(kShadowOnsetSeconds, f->sampleRate)) f->RampAge += n;  // (past it once it is over)
  p.mo = CutoffMotion{travel, 0.0f, n > 0 ? WholeIndex(last) : f->SweepEndIndex};
  p.from = f->SweepEndIndex;
  p.ringDecay = 1.0f;
  p.step = 0.0f;
}

// The block's places, for a form that renders at them.
template <class Design>
inline void PlaceSweep(const Design& d, SweepPlan& p) {
  if (p.placed) return;
  d.Places(p.pos);
  p.placed = true;
}

// The range of a block whose cutoff moves only on its ramps, from the peak x of its input: X m v H
// (v H the largest gain times reach the note met so far); a filter fed by another takes its input
// no further than that one's range. Leaves what a filter fed by this one takes of it.
template <int Type, class Design>
QV_LANE_INLINE SectionBounds RampedRange(Design& d, float x) {
  constexpr bool kCascade = Type >= 13;
  constexpr bool kDirect = IsShelfOrPeak(Type);
  CSweepingFilter2* f = d.b.f;
  if (f->Upstream && x > f->Upstream->OutputRange) x = f->Upstream->OutputRange;
  if (x > f->ReachInput) f->ReachInput = x;
  f->RampInput = x;
  const float reach = f->ReachInput, v = d.GainReach();
  const float q = ResonanceCurve[d.b.r];
  const float rg = v * ShapeReach<Type>(q);
  if (rg > f->ReachGain) f->ReachGain = rg;
  const float g = f->ReachGain, m = DirectFormMargin(q);
  const float section = reach * m * g + kRunawayFloor;
  const float output = kCascade ? reach * m * g * g + kRunawayFloor : (kDirect ? reach * (1.0f + m * g) + kRunawayFloor : section);
  f->OutputRange = output / m;  // what a filter fed by this one takes of it
  return SectionBounds{section, output};
}

// The shadow from the state before the block (start), the filter's own state left as it is.
template <class Start>
inline void StartShadow(CSweepingFilter2* f, const Start& start) {
  double now[6];
  float link = f->SectionLink;
  std::memcpy(now, f->Section1State, sizeof f->Section1State);
  std::memcpy(now + 3, f->Section2State, sizeof f->Section2State);
  start.Restore(f);
  SwapStates(f, now, &link);
  std::memcpy(f->ShadowState, now, sizeof now);
  f->ShadowLink = link;
  f->ShadowOn = true;
  f->ShadowTogether = true;
  // (both forms played the last block alike)
  f->ShadowDirectEnergy = f->ShadowOwnEnergy = 0.5f * f->SweepPeak * f->SweepPeak;
  f->ShadowDrain = 0.5f;
  f->ShadowDirectFast = f->ShadowOwnFast = f->ShadowDirectEnergy;
  // (as heard before: the last block's level over the whole span)
  const int span = SamplesOf(kShadowRecentSeconds, f->sampleRate);
  for (int k = 0; k < 6; ++k) f->ShadowRecentSum[k] = 0.0f, f->ShadowRecentCount[k] = 0;
  f->ShadowRecentAt = 1;
  f->ShadowRecentSum[0] = f->ShadowDirectEnergy * float(span);
  f->ShadowRecentCount[0] = span;
}

// The direct form's last block (its sum of squares and samples, held back by one block so that
// what came before a block is at hand) taken into the parts of the last kShadowRecentSeconds.
inline void TakeRecentDirect(CSweepingFilter2* f, float sum, int n) {
  int at = f->ShadowRecentAt;
  f->ShadowRecentSum[at] += f->ShadowRecentSum[5];
  f->ShadowRecentCount[at] += f->ShadowRecentCount[5];
  f->ShadowRecentSum[5] = sum;
  f->ShadowRecentCount[5] = n;
  if (4 * f->ShadowRecentCount[at] >= SamplesOf(kShadowRecentSeconds, f->sampleRate)) {
    at = at < 4 ? at + 1 : 0;
    f->ShadowRecentSum[at] = 0.0f;
    f->ShadowRecentCount[at] = 0;
    f->ShadowRecentAt = at;
  }
}

// The direct form's mean square over the last kShadowRecentSeconds before its last block (to a
// quarter of that).
inline double RecentDirectEnergy(const CSweepingFilter2* f) {
  const int span = SamplesOf(kShadowRecentSeconds, f->sampleRate);
  const int at = f->ShadowRecentAt;
  double sum = f->ShadowRecentSum[at];
  int count = f->ShadowRecentCount[at];
  for (int k = 1; k < 5 && count < span; ++k) {
    const int slot = (at + 5 - k) % 5;
    sum += double(f->ShadowRecentSum[slot]);
    count += f->ShadowRecentCount[slot];
  }
  return count > 0 ? sum / count : 0.0;
}

// The direct block y held against the shadow (see the head of this part): the shadow's block, and
// over to it when the direct form has been pumped or drained past it. Returns whether it went over.
// `outside`: the direct block left its range (it goes over whatever the energies say).
template <int Type, class Design, class Start>
bool HoldToShadow(Design& d, float* y, SweepPlan& p, const SectionBounds& l, const Start& start, bool outside) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  const bool moving = p.mo.travel > kShadowTravel;
  const bool fresh = (moving || outside) && !f->ShadowOn;
  if (fresh) {
    StartShadow(f, start);
    f->RampInputLast = f->RampInput;
  }
  if (!f->ShadowOn) return false;
  alignas(16) float o[kFilterDistortionBufferSize];
  PlaceSweep(d, p);
  RunBeside<Type>(d, o, p, l, f->ShadowState, &f->ShadowLink, true);
  const double in = double(f->ReachInput) * double(d.GainReach());
  const double q = double(ResonanceCurve[d.b.r]);
  const double narrow = q > kShadowQ ? kShadowQ / q : 1.0;
  const double narrowFloor = kShadowFloor * narrow;
  const double floor = narrowFloor * in * in + 1e-24;
  // the pump side's floor (kShadowQuietInput)
  const double now = double(Larger(f->RampInput, f->RampInputLast)) * double(d.GainReach());
  f->RampInputLast = f->RampInput;
  const double nowEnergy = now * now > kShadowQuietInput * in * in ? now * now : kShadowQuietInput * in * in;
  const double floorUp = f->ShadowDirectEnergy > f->ShadowOwnEnergy ? narrowFloor * nowEnergy + 1e-24 : floor;
  const double direct = outside ? 0.0 : MeanSquare(y, n), shadow = MeanSquare(o, n);
  const double parted = outside ? 0.0 : double(MeanSquareApart(y, o, n));
  const bool together = f->ShadowTogether;
  f->ShadowTogether = !outside && parted <= kShadowTogether * shadow;
  TakeRecentDirect(f, float(direct * n), n);
  // the energies over the last kShadowSeconds
  const float keep = float(BlockDecay(f->ShadowDecay, n, f->sampleRate,
                                      [](double samples, double rate) { return std::exp(-samples / (kShadowSeconds * rate)); }));
  f->ShadowDirectEnergy = keep * f->ShadowDirectEnergy + (1.0f - keep) * float(direct);
  f->ShadowOwnEnergy = keep * f->ShadowOwnEnergy + (1.0f - keep) * float(shadow);
  if (direct + shadow > kShadowDrainQuiet * in * in)
    f->ShadowDrain = keep * f->ShadowDrain + (1.0f - keep) * float(direct / (direct + shadow));
  const float keepFast = float(BlockDecay(f->ShadowFastDecay, n, f->sampleRate, [](double samples, double rate) {
    return std::exp(-samples / (kShadowFastSeconds * rate));
  }));
  f->ShadowDirectFast = keepFast * f->ShadowDirectFast + (1.0f - keepFast) * float(direct);
  f->ShadowOwnFast = keepFast * f->ShadowOwnFast + (1.0f - keepFast) * float(shadow);
  const double quiet = 1e-12 * in * in + 1e-30;
  // the note's first moments (kFadeSeconds) and its attack (kShadowOnsetSeconds); the direct form
  // lately past the shadow
  const bool firstMoments = f->RampAge <= SamplesOf(kFadeSeconds, f->sampleRate);
  const bool attack = f->RampAge <= SamplesOf(kShadowOnsetSeconds, f->sampleRate);
  const bool pumped = f->ShadowDirectEnergy > f->ShadowOwnEnergy;
  const double partingFloor = kShadowPartingQuiet * double(f->ShadowOwnEnergy) + quiet;
  const bool ranAway = together && !attack && direct > shadow &&
                       f->ShadowDirectFast > f->ShadowOwnFast && parted > kShadowParting * shadow + partingFloor;
  const double ratio = 1.0 + (kShadowRatio - 1.0) * narrow, drain = 1.0 + (kShadowDrainRatio - 1.0) * narrow;
  const bool apart = double(f->ShadowDirectEnergy) > ratio * double(f->ShadowOwnEnergy) + quiet ||
                     double(f->ShadowOwnEnergy) > drain * double(f->ShadowDirectEnergy) + quiet ||
                     f->ShadowDrain < 1.0f / (1.0f + float(drain)) ||
                     double(f->ShadowOwnFast) > kShadowFastDrain * double(f->ShadowDirectFast) + quiet ||
                     (firstMoments && direct > kShadowOnsetPump * shadow + quiet) ||
                     (attack && shadow > kShadowOnsetDrain * direct + quiet && f->ShadowOwnFast > f->ShadowDirectFast);
  const bool atOnce = fresh && attack && q > kShadowAtOnceQ;
  if (atOnce || outside || apart || ranAway ||
      !(direct <= kShadowGive * shadow + floorUp && shadow <= kShadowGive * direct + floor)) {
    // Both forms start the block from nearly one state (the last block held them within the
    // give): the shadow's block at once where the direct one ran away within it, or pumped within
    // the note's first kFadeSeconds (a fade there mixes two attacks into a click).
    const bool pumpedAtOnset = pumped && firstMoments;
    // Caught early: only the pump side's floor from the input now called it, the direct form a
    // few dB past the shadow and no more; it carries even within the attack (a pump that grows
    // with the attack passes the note's floor as well, and fades).
    const bool early = !apart && direct <= kShadowGive * shadow + floor;
    if (fresh || outside || pumpedAtOnset || ranAway || !(direct <= 4.0 * (shadow + floor))) {
      std::memcpy(y, o, sizeof(float) * size_t(n));
    } else if (direct > shadow && pumped && (!attack || early) &&
               direct <= kShadowCarryRise * RecentDirectEnergy(f)) {
      // Pumped a few dB past the shadow after the attack (or caught early), and not just risen
      // (kShadowCarryRise): the direct form's own state goes on in state-variable form, which
      // carries it exactly and pumps it no further, so the level goes on where it was and what the
      // direct form gathered rings down with the resonance (a step down to the shadow's level,
      // however faded, is heard as a cliff). The direct form's output still fades out over
      // kFadeSeconds from the next block on: its sets step every few samples, an edge the
      // state-variable form's do not have, which clicks where it stops.
      KeepFadeState(f);
      f->FadeLeft = f->FadeTotal = SamplesOf(kFadeSeconds, f->sampleRate);
      f->ShadowOn = false;
      StartStay(f);
      NoteForm(f, true);
      return true;
    } else {
      // Drained under the shadow (a carry would keep what it lost), or just risen past it: the
      // direct form fades out from this block's start, over kFadeSeconds (kShadowFadeSeconds where
      // it has drained far under the shadow, unless it pumped in the attack), going on from its own
      // state while the fade lasts.
      const bool drainedFar = double(f->ShadowOwnFast) > kShadowDrainFar * double(f->ShadowDirectFast);
      const double seconds = (pumped && attack) || !drainedFar ? kFadeSeconds : kShadowFadeSeconds;
      const int total = SamplesOf(seconds, f->sampleRate), span = total < n ? total : n;
      const float inv = total > 0 ? 1.0f / float(total) : 1.0f;
      for (int i = 0; i < n; ++i) y[i] = i < span ? y[i] + (o[i] - y[i]) * (float(i + 1) * inv) : o[i];
      KeepFadeState(f);
      f->FadeLeft = total - span;
      f->FadeTotal = total;
    }
    SwapStates(f, f->ShadowState, &f->ShadowLink);
    f->ShadowOn = false;
    StartStay(f);
    NoteForm(f, true);
    return true;
  }
  if (!moving) f->ShadowOn = false;
  return false;
}

// A block without modulation, planned (MeasureRamp, ChooseForm): the direct form held against
// the shadow within its range (X m v H), or the state-variable form, the way back faded; a direct
// block out of its range renders again in state-variable form, which the voice then keeps for its
// stay. `direct`: the direct form already ran into y (the lane path), its peak directPeak; x: the
// input's peak; start: the state before the block. A direct block that stays is the direct form's,
// bit for bit.
template <int Type, class Design, class Start>
__attribute__((noinline)) void RenderRampedInForm(Design& d, float* y, SweepPlan& p, const SectionBounds& l,
                                                  const Start& start, bool direct, float directPeak) {
  constexpr bool kCascade = Type >= 13;
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  bool held = p.swept;
  if (held) {
    f->ShadowOn = false;
    PlaceSweep(d, p);
    RunSwept<Type>(d, y, p, l);
  } else {
    if (!direct) d.Run(y);
    const float peak = direct ? directPeak : PeakMagnitude(y, n);
    const bool outside = !(peak <= l.output) || (kCascade && !(std::fabs(f->SectionLink) <= l.section));
    if (outside && (p.fade || !(p.mo.travel > kShadowTravel))) {
      // Out of its range with the cutoff at rest, or while a way back fades (a cutoff that moves
      // goes over to the shadow): the block again from its starting state (the block itself may
      // have run into infinities on the way), every section held within the range sample by
      // sample.
      start.Restore(f);
      d.RunBounded(y, l);
      f->ShadowOn = false;
      ++f->BoundedBlocks;
      f->SweepEndIndex = int16_t(p.mo.endIndex);
      const float bounded = PeakMagnitude(y, n);
      f->SweepPeak = SilenceIfNotANumber(f, y, n, bounded) ? 0.0f : bounded;
      return;
    }
    if (!p.fade) held = HoldToShadow<Type>(d, y, p, l, start, outside);
    if (!held && !p.fade) {
      // the direct form as it played (a state that is not a number shows in the next block)
      f->SweepEndIndex = int16_t(p.mo.endIndex);
      f->SweepPeak = peak;
      return;
    }
  }
  if (p.fade && f->FadeLeft > 0) {
    PlaceSweep(d, p);
    FadeForms<Type>(d, y, p, l, !p.swept);
  }
  f->SweepEndIndex = int16_t(p.mo.endIndex);
  if (held) ++f->BoundedBlocks;
  const float peak = PeakMagnitude(y, n);
  f->SweepPeak = SilenceIfNotANumber(f, y, n, peak) ? 0.0f : peak;
}
template <int Type, class Design, class Start>
QV_LANE_INLINE void RenderRamped(Design& d, float* y, SweepPlan& p, float x, const Start& start, bool direct = false,
                                 float directPeak = 0.0f) {
  const SectionBounds l = RampedRange<Type>(d, x);
  CSweepingFilter2* f = d.b.f;
  // The direct form in range with nothing beside it, the common case, here.
  if (direct && !p.swept && !p.fade && !f->ShadowOn && !(p.mo.travel > kShadowTravel) && directPeak <= l.output &&
      (Type < 13 || std::fabs(f->SectionLink) <= l.section)) {
    f->SweepEndIndex = int16_t(p.mo.endIndex);
    f->SweepPeak = directPeak;
    return;
  }
  RenderRampedInForm<Type>(d, y, p, l, start, direct, directPeak);
}

// Whether a block without modulation has nothing to plan: its cutoff holds still where the last
// block left it, the ramps' travel has died away and the voice plays its direct form with nothing
// beside it (the plan is then QuietPlan's: no measure, no form to choose).
template <class Design>
QV_LANE_INLINE bool RampIsQuiet(const Design& d) {
  const CSweepingFilter2* f = d.b.f;
  float place;
  if (!d.HoldsStill(&place) || f->SweepTravel != 0.0f || f->FormHeld || f->FadeLeft > 0 || f->ShadowOn ||
      SweptFormEverywhere)
    return false;
  const float top = float(kCutoffIndexMax);
  return (place > 0.0f ? (place < top ? place : top) : 0.0f) == f->SweepEnd;
}
inline void QuietPlan(const CSweepingFilter2* f, SweepPlan& p) {
  p.mo = CutoffMotion{0.0f, 0.0f, f->SweepEndIndex};
  p.from = f->SweepEndIndex;
  p.swept = p.fade = p.entered = p.first = p.placed = false;
  p.ringDecay = 1.0f;
  p.step = 0.0f;
}

// A quiet block's direct form (the lane path: y already played, its peak `peak`) held to its range
// as RenderRamped holds it; out of it, planned (QuietPlan) and rendered again as RenderRamped does.
template <int Type, class Design, class Start>
QV_LANE_INLINE void QuietBound(Design& d, float* y, SweepPlan& p, float x, float peak, const Start& start) {
  const SectionBounds l = RampedRange<Type>(d, x);
  CSweepingFilter2* f = d.b.f;
  if (peak <= l.output && (Type < 13 || std::fabs(f->SectionLink) <= l.section)) {
    f->SweepPeak = peak;
    return;
  }
  QuietPlan(f, p);
  RenderRampedInForm<Type>(d, y, p, l, start, true, peak);
}

// A block's plan: how its cutoff moves (MeasureSweep with a modulation input, MeasureRamp
// without) and the form it renders in.
template <int Type, class Design>
QV_LANE_INLINE void PlanBlock(const Design& d, SweepPlan& p) {
  CSweepingFilter2* f = d.b.f;
  if constexpr (Design::kModulated) {
    MeasureSweep<Type>(d, p);
  } else {
    if (RampIsQuiet(d)) {
      QuietPlan(f, p);
      return;
    }
    MeasureRamp<Type>(d, p);
  }
  ChooseForm(f, p, Design::kModulated);
}

// A planned block in its form: RenderPlanned with a modulation input, RenderRamped without.
// `direct`: the direct form already ran into y (the lane path), its peak directPeak.
template <int Type, class Design, class Start>
QV_LANE_INLINE void RenderInForm(Design& d, float* y, SweepPlan& p, float x, const Start& start, bool direct = false,
                                 float directPeak = 0.0f) {
  if constexpr (Design::kModulated) {
    RenderPlanned<Type>(d, y, p, x, start, direct);
  } else {
    RenderRamped<Type>(d, y, p, x, start, direct, directPeak);
  }
}

// ---- the one-pole and Analog types under modulation ------------------------------------------

// Whether a block's modulation input moves.
inline bool ModulationMoves(const float* m, int n) {
  bool moving = false;
  for (int i = 1; i < n; ++i) moving = moving || m[i] != m[0];
  return moving;
}

// How a modulated one-pole or Analog block y (n samples, its input's peak `in` and its own
// `peak`, modulation m) is held near kSweptReach times the input's level lately (InputLevel) and
// the gain (gain: what
// the type's filtered part is scaled by; dry: a shelf's input on top) while its modulation moves
// the cutoff, or the ring a sweep left dies away: its peak passes through up to half that, and
// past it is brought towards it softly (it never reaches it), by a gain after the filter that
// ramps within the block so that the block's peak meets it, and comes back over kEnergyRecover
// seconds. A block within it, with no gain left to come back, is untouched (returns whether the
// gain touched it).
inline bool HoldSweptLevel(CSweepingFilter2* f, float* y, float in, float peak, const float* m, int n, float gain,
                           bool dry) {
  if (in > f->ReachInput) f->ReachInput = in;
  FollowInput(f, in, float(AllowanceFall(f, n)));
  const float cap = f->InputLevel * (kSweptReach * std::fabs(gain) + (dry ? 1.0f : 0.0f)) + kRunawayFloor;
  const float knee = 0.5f * cap;
  const float was = f->SweptLevelGain;
  // what a filter fed by this one takes of it: the level this one is brought towards
  f->OutputRange = cap;
  if (!(peak == peak) || n <= 0 || (peak <= knee && was == 1.0f)) return false;
  // a modulation input that holds still leaves a fixed filter: its level is the patch's
  if (!ModulationMoves(m, n) && was == 1.0f) {
    f->OutputRange = std::numeric_limits<float>::max();
    return false;
  }
  // the level the peak is let through at: itself up to the knee, then rising ever more slowly
  // towards the cap
  const float soft = peak <= knee ? peak : knee + (cap - knee) * (1.0f - std::exp((knee - peak) / (cap - knee)));
  const float want = soft / peak;
  float g;
  if (want < was) {
    // down at once: the ramp reaches `want` at the first sample it would let past that level
    // (from there on none passes it, the peak's neither), no further than a quarter of where it
    // started by the block's end
    int at = 0;
    while (at < n - 1 && !(std::fabs(y[at]) * was > soft)) ++at;
    g = was + (want - was) * float(n) / float(at + 1);
    g = Larger(g, 0.25f * was);
  } else {
    const double recover = kEnergyRecover * double(f->sampleRate > 0 ? f->sampleRate : 44100);
    g = Smaller(want, was + (1.0f - was) * float(double(n) / (recover + double(n))));
  }
  const float step = (g - was) / float(n);
  for (int i = 0; i < n; ++i) y[i] *= was + step * float(i + 1);
  f->SweptLevelGain = g > 0.9999f ? 1.0f : g;
  return true;
}

// ---- the plain one-pole types under a sweep ----------------------------------------------------
//
// The direct form's value w (w = x + p w, p = (1 - g) / (1 + g)) holds what passes the pole at
// the scale 1 / (1 - p) of the set that made it: a cutoff that moves carries it to sets of
// another scale, and a sweep that keeps going down and up lets out what the low cutoff gathered,
// scaled by the high one (a low note under an audio-rate sweep plays several times its input).
// The trapezoidal form of the same filter (one integrator, the same response at every set) keeps
// its integrator's value from one set to the next: a moving cutoff changes only how fast it
// follows the input, and it plays what a fixed one-pole plays at the cutoffs it passes. The reach
// of a shape is what the sum of its impulse response's magnitudes lets through at rest (low-pass
// and high-pass 2, the all-pass 3, times the gain; the shelves their input on top): a modulated
// block whose cutoff moves and which plays past it is rendered again from its starting state in
// that form, and the voice renders in it for the rest of the note (at a cutoff that holds still
// both forms play the same, so it stays there rather than change back and forth with the sweep).
// Sweeps within the reach keep the direct form, bit for bit.

template <int Type>
constexpr bool kOnePoleSwept = Type <= 4;
template <int Type>
constexpr float OnePoleReach() {
  return Type == 2 ? 3.0f : 2.0f;
}

// Block y of a plain one-pole design d in the trapezoidal form, from the direct form's values
// w1, w2 (newest first), made at feedback `made` (the last block's last set; NaN: this block's
// first); leaves the direct form's values that continue it at the last set. Each output is what
// the shape made of the sample before, as the direct form gives it (at the sample's own set);
// the shelves add the sample itself.
template <int Type>
void RunOnePoleSwept(const OnePoleMod<Type>& d, float* y, double w1, double w2, double made) {
  constexpr int kRoom = kFilterDistortionBufferSize + 4;
  constexpr bool kLow = Type == 0 || Type == 3, kHigh = Type == 1 || Type == 4;
  alignas(16) float gs[kRoom], ns[kRoom];
  d.Prepare(gs, ns, 0, 1);
  const int n = d.b.n;
  if (n <= 0) return;
  CSweepingFilter2* f = d.b.f;
  // At the set of feedback p (g n = (1 - p) / 2, n = (1 + p) / 2) the integrator is s = (1 - p) w1
  // and what is due next the shape's sum of w1 and w2; both at the set that made them, so that
  // the values mean the same on the way back.
  double p = made == made ? made : double((1.0f - gs[0]) * ns[0]);
  double s = (1.0 - p) * w1;
  double due = kLow ? 0.5 * (1.0 - p) * (w1 + w2) : kHigh ? 0.5 * (1.0 + p) * (w1 - w2) : p * w1 - w2;
  float t = d.r.gain.v;
  const float dt = d.r.gain.d;
  for (int i = 0; i < n; ++i) {
    const double x = d.b.x[i];
    y[i] = float((Type >= 3 ? x : 0.0) + double(t) * due);
    const double v = double(gs[i]) * double(ns[i]) * (x - s), low = v + s;
    s = low + v;
    due = kLow ? low : kHigh ? x - low : x - 2.0 * low;
    t += dt;
  }
  const float last = (1.0f - gs[n - 1]) * ns[n - 1];
  p = double(last);
  w1 = s / (1.0 - p);
  w2 = kLow ? 2.0 * due / (1.0 - p) - w1 : kHigh ? w1 - 2.0 * due / (1.0 + p) : p * w1 - due;
  f->OnePoleState[0] = Flushed(w1);
  f->OnePoleState[1] = Flushed(w2);
  f->OnePoleFeedback = last;
}

// A modulated one-pole or Analog block y held (the plain one-poles from their starting state
// `start`: the direct form's two values and the feedback they were made at, when they pass
// their reach).
template <int Type, class Design>
inline void HoldOnePoleOrAnalog(const Design& d, float* y, float gain, bool dry, const double* start) {
  CSweepingFilter2* f = d.b.f;
  const int n = d.b.n;
  const float in = PeakMagnitude(d.b.x, n);
  float ms;
  float peak = PeakAndMeanSquare(y, n, &ms);
  if constexpr (kOnePoleSwept<Type>) {
    const float reach = Larger(f->ReachInput, in) * (OnePoleReach<Type>() * std::fabs(gain) + (dry ? 1.0f : 0.0f));
    // (the two-poles' reference, the state-variable form everywhere, leaves this rule as it is)
    if (f->FormHeld || (peak > reach + kRunawayFloor && ModulationMoves(d.b.m, n))) {
      RunOnePoleSwept(d, y, start[0], start[1], start[2]);
      peak = PeakAndMeanSquare(y, n, &ms);
      NoteForm(f, true);
    }
  }
  // nor does a release swell past the energy the note reached while held (the gain that holds it
  // comes after the level's)
  if (HoldSweptLevel(f, y, in, peak, d.b.m, n, gain, dry)) peak = PeakAndMeanSquare(y, n, &ms);
  if (peak == peak) HoldReleaseEnergy(f, y, d.b.x, n, ms, peak, dry);
}
