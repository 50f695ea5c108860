/*
 * Computes the lookups the filters read: tangents and terms derived from them over a logarithmic
 * frequency grid, plus tables by note and by semitone step that ignore the sample rate.
 * BuildFilterTables refreshes the second kind when the reference pitch changes, then finds or
 * builds the set of its rate and publishes that set's four tables into the rate's slot.
 * FreeFilterTables points the slots back at zeros and releases the sets.
 */
#include "filter/FilterTables.h"

#include "core/DspPrimitives.h"
#include "params/LookupTables.h"

namespace qv {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// One set of rate-dependent tables per sample rate met, kept until teardown.
struct alignas(64) FilterRateSet {
  float tanWarp[kCutoffGridSize];
  float tanWarpSquared[kCutoffGridSize];
  float tanWarpNorm[kCutoffGridSize];
  const float* norm[kResonanceSteps];
  void* normRaw;
  int32_t rate;
  FilterRateSet* next;
};
BuiltTableSets<FilterRateSet> g_filterSets;

// What readers see before the first build and after teardown: zeros, never null.
alignas(64) const float kZeroGrid[kCutoffGridSize] = {};
// Filled by a constexpr constructor, so the pointers are valid before any run-time initialisation.
// All of them share one zero grid, which is long enough for a norm table.
struct ZeroNormPointers {
  const float* p[kResonanceSteps];
  constexpr ZeroNormPointers() : p() {
    for (const float*& t : p) t = kZeroGrid;
  }
};
constexpr ZeroNormPointers kZeroNorm{};

int16_t g_keyTablesPitch = 0;  // reference pitch the rate-free tables were built for; 0 none

void BuildRateFreeTables(int16_t referencePitch) {
  const double fMin = CutoffGridLowestFrequency();
  const double ratio = std::pow(20000.0 / fMin, 1.0 / 8191.0);
  for (float& v : KeyCutoffIndexTable) v = 0.0f;
  double f = fMin;
  int highest = 0;
  for (int i = 0; i < kCutoffGridSize; ++i) {
    int16_t note, cents;
    FrequencyToNote(f, referencePitch, &note, &cents);
    if (note > highest) {
      // Keeps the first grid point that falls on the note; later points of the same note fail the
      // test above. Notes the grid never meets, and note 0, stay at index 0.
      if (note < 128) KeyCutoffIndexTable[note] = float(i);
      highest = note;
    }
    f *= ratio;
  }
  // Starts at 1 because j = 0 would put the tangent at its pole, pi/2.
  for (int j = 1; j < 128; ++j) {
    const float g = float(std::tan(kPiL / 2.0L * std::exp2(-j / 12.0L)));
    float b0, a1;
    ComputeOnePoleLowpassCoeffs(g, 1.0f, &b0, &a1);
    RingSmootherGainTable[j] = b0;
    RingSmootherFeedbackTable[j] = a1;
    // |B| < 1 for every j; B = 0 (j = 12) gives 7 / inf = 0.
    const long double decay = -7.0L / std::log(std::fabs(static_cast<long double>(a1)));
    // Samples until the feedback's power falls to e^-7, about 0.0009: a feedback of 0.5 gives
    // 10.1, stored as 10.
    RingSmootherWarmupTable[j] = decay < 1e9L ? int32_t(0.5L + decay) : 1000000000;
  }
  g_keyTablesPitch = referencePitch;
}

FilterRateSet* BuildRateSet(int32_t sampleRate) {
  FilterRateSet* set = new FilterRateSet();
  set->rate = sampleRate;
  const double fMin = CutoffGridLowestFrequency();
  const double ratio = std::pow(20000.0 / fMin, 1.0 / 8191.0);
  const long double fs = sampleRate;
  const long double fLimit = kMaxWarpFraction * fs;
  double f = fMin;
  for (int i = 0; i < kCutoffGridSize; ++i) {
    // Past Nyquist tan() would pass its pole and turn negative: warp at the limit instead.
    const long double fw = f < fLimit ? f : fLimit;
    const long double g = std::tan(kPiL * fw / fs);
    set->tanWarp[i] = float(g);
    set->tanWarpSquared[i] = float(g * g);
    set->tanWarpNorm[i] = float(1.0L / (1.0L + g));
    f *= ratio;
  }
  // One allocation holds the norm tables of all resonance steps; normRaw keeps the pointer that
  // FreeAligned needs later.
  float* block = static_cast<float*>(
      AllocateAligned(kResonanceSteps * kBiquadNormTableSize, &set->normRaw, int32_t(sizeof(float))));
  for (int k = 0; k < kResonanceSteps; ++k) {
    float* t = block + k * kBiquadNormTableSize;
    const double r = ResonanceCurve[k];
    // One entry fewer than the grid is enough: lookups stop at index 8190 and its successor.
    for (int i = 0; i < kBiquadNormTableSize; ++i) {
      const double g = set->tanWarp[i];
      t[i] = float(1.0 / (g + r + r * g * g));
    }
    set->norm[k] = t;
  }
  return set;
}

}  // namespace

PublishedTable<float> TanWarpTable{kZeroGrid};
PublishedTable<float> TanWarpSquaredTable{kZeroGrid};
PublishedTable<float> TanWarpNormTable{kZeroGrid};
PublishedTable<const float*> BiquadNormTables{kZeroNorm.p};
float KeyCutoffIndexTable[128];
float RingSmootherGainTable[128];
float RingSmootherFeedbackTable[128];
int32_t RingSmootherWarmupTable[128];

void BuildFilterTables(int32_t sampleRate, int16_t referencePitch) {
  if (g_keyTablesPitch != referencePitch) BuildRateFreeTables(referencePitch);
  const FilterRateSet* set = g_filterSets.FindOrBuild(
      [sampleRate](const FilterRateSet& s) { return s.rate == sampleRate; },
      [sampleRate] { return BuildRateSet(sampleRate); });
  const int slot = RateSlotForBuild(sampleRate);
  TanWarpTable.Publish(slot, set->tanWarp);
  TanWarpSquaredTable.Publish(slot, set->tanWarpSquared);
  TanWarpNormTable.Publish(slot, set->tanWarpNorm);
  BiquadNormTables.Publish(slot, set->norm);
}

void FreeFilterTables() {
  // Readers get the zero tables before the sets go, so no published pointer outlives its memory.
  TanWarpTable.PublishEverywhere(kZeroGrid);
  TanWarpSquaredTable.PublishEverywhere(kZeroGrid);
  TanWarpNormTable.PublishEverywhere(kZeroGrid);
  BiquadNormTables.PublishEverywhere(kZeroNorm.p);
  g_filterSets.ReleaseAll([](FilterRateSet* s) {
    FreeAligned(s->normRaw);
    delete s;
  });
}

}  // namespace qv
