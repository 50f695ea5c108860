/*
 * Runs blocks of samples through fixed waveshaping curves and builds the table that maps a
 * distortion step to its curve. Each curve is a small struct with static Mono and Stereo
 * functions, which the ShapeMono and ShapeStereo loops take as a template argument. Steps 1 to 9
 * compute their curve directly, while 10 to 18 interpolate in sampled tables. BuildShaperTables
 * has to finish before a record or a table routine is used, because records, tables and fraction
 * weights are all zero until then.
 */
#include "core/Distortion.h"

#include <cmath>

namespace qv {

DistortionRecord DistortionTable[kDistortionRecordCount];
alignas(64) float FractionTable256[256];

namespace {

constexpr double kPi = 3.14159265358979323846;
// Inputs beyond this are shaped as this: keeps infinities out of the line continuations
// (inf * 0 would be NaN) and every index conversion in range.
constexpr float kHugeInput = 1e30f;

// Only a NaN differs from itself, so infinities pass through unchanged.
inline float Sanitize(float x) { return x == x ? x : 0.0f; }
// A NaN fails both comparisons and comes back as it is, so the block loops call Sanitize first.
inline float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// One shape per type: Mono() for the mono routines, Stereo() for the stereo ones (they differ
// only for the half-wave rectifier, whose stereo form also limits to 100).
template <class Derived>
struct SameInStereo {
  static float Stereo(float x, const DistortionRecord* r) { return Derived::Mono(x, r); }
};
struct Limiter : SameInStereo<Limiter> {
  static float Mono(float x, const DistortionRecord*) { return Clamp(x, -1.0f, 1.0f); }
};
struct HalfWave {
  static float Mono(float x, const DistortionRecord*) { return x > 0.0f ? x : 0.0f; }
  static float Stereo(float x, const DistortionRecord*) { return Clamp(x, 0.0f, 100.0f); }
};
struct HalfWaveLimited : SameInStereo<HalfWaveLimited> {
  static float Mono(float x, const DistortionRecord*) { return Clamp(x, 0.0f, 1.0f); }
};
struct FullWave : SameInStereo<FullWave> {
  static float Mono(float x, const DistortionRecord*) { return std::fabs(x); }
};
struct FullWaveLimited : SameInStereo<FullWaveLimited> {
  static float Mono(float x, const DistortionRecord*) {
    const float a = std::fabs(x);
    return a < 1.0f ? a : 1.0f;
  }
};
struct Square : SameInStereo<Square> {
  static float Mono(float x, const DistortionRecord*) { return x * x; }
};
struct SquareLimited : SameInStereo<SquareLimited> {
  static float Mono(float x, const DistortionRecord*) {
    // A large x overflows to infinity here, which the comparison below turns into 1.
    const float y = x * x;
    return y < 1.0f ? y : 1.0f;
  }
};
struct SignedSquare : SameInStereo<SignedSquare> {
  static float Mono(float x, const DistortionRecord*) { return x * std::fabs(x); }
};
struct SignedSquareLimited : SameInStereo<SignedSquareLimited> {
  static float Mono(float x, const DistortionRecord*) { return Clamp(x * std::fabs(x), -1.0f, 1.0f); }
};
// Shifts the input so the table starts at s = 0, then interpolates at 256 pairs per unit. With
// Offset 1, x = 0.5 gives s = 1.5, h = 98304 and pair 384, which was sampled at 384 / 256 - 1 =
// 0.5.
struct TableShape : SameInStereo<TableShape> {
  static float Mono(float x, const DistortionRecord* r) {
    const float o = r->Offset;
    const float s = Clamp(x, -kHugeInput, kHugeInput) + o;
    if (s < 0.0f) return r->LowValue - s * r->LowSlopeFactor;
    const float top = 2.0f * o;
    // Equals HighValue + (s - top) * HighSlope, so the line joins the table at its last value.
    if (s >= top) return s * r->HighSlope + (r->HighValue - top * r->HighSlope);
    // 0 <= s < 2o, so h <= 2o * 65536 and e <= count: the last pair, whose slope is 0.
    const int32_t h = int32_t(std::lrint(s * 65536.0f));
    // The bits from 8 up choose the pair, the low 8 the weight: h = 98432 is pair 384 with weight
    // 128 / 256. Slopes are stored per pair step, so the weight needs no scaling.
    const TablePair& p = r->Table[h >> 8];
    return p.Value + FractionTable256[h & 255] * p.Slope;
  }
};

// In the write form src may be dst, since sample i is read before it is replaced.
template <class Shape, bool Add>
void ShapeMono(const float* src, float* dst, int32_t n, const DistortionRecord* r) {
  for (int32_t i = 0; i < n; ++i) {
    const float y = Shape::Mono(Sanitize(src[i]), r);
    if (Add) {
      dst[i] += y;
    } else {
      dst[i] = y;
    }
  }
}

// src may be dst: sample i is read before dst[i] and dst[n + i] are written.
template <class Shape, bool Add>
void ShapeStereo(const float* src, float* dst, int32_t n, const DistortionRecord* r, float gainL, float dGainL,
                 float gainR, float dGainR) {
  for (int32_t i = 0; i < n; ++i) {
    const float y = Shape::Stereo(Sanitize(src[i]), r);
    if (Add) {
      dst[i] += y * gainL;
      dst[n + i] += y * gainR;
    } else {
      dst[i] = y * gainL;
      dst[n + i] = y * gainR;
    }
    // Stepped after use, so sample 0 gets the start gain. The advanced gain is not returned; a
    // ramp that continues into the next block has to start there at gainL + n * dGainL.
    gainL += dGainL;
    gainR += dGainR;
  }
}

// Shaping tables of the curve types: count + 1 pairs each.
TablePair gSqrtWide[2049], gTanh[2049], gAtan[2049];
// Both sizes hold 256 pairs per unit plus the end point: 2 * 1 * 256 + 1 = 513 for -1..+1, and 2 *
// 4 * 256 + 1 = 2049 for -4..+4.
TablePair gSqrtLimited[513], gSin[513], gQuant4[513], gQuant8[513], gQuant16[513], gQuant32[513];

double Quantize(double x, double steps) { return std::trunc(steps * x) / steps; }

// Recipe for one sampled curve. TableShape assumes 256 pairs per unit, so count must be 2 * offset
// * 256.
struct TableType {
  int step;
  TablePair* table;
  int count;
  double offset;
  double (*f)(double);
};

// The count also decides what happens outside the range: 512 holds the output at -1 and +1, so
// such a curve must reach those values at its ends; 2048 continues in a straight line.
const TableType kTableTypes[] = {
    {10, gSqrtWide, 2048, 4.0, [](double x) { return std::copysign(std::sqrt(std::fabs(x)), x); }},
    {11, gSqrtLimited, 512, 1.0, [](double x) { return std::copysign(std::sqrt(std::fabs(x)), x); }},
    {12, gSin, 512, 1.0, [](double x) { return std::sin(x * kPi / 2.0); }},
    {13, gQuant4, 512, 1.0, [](double x) { return Quantize(x, 4.0); }},
    {14, gQuant8, 512, 1.0, [](double x) { return Quantize(x, 8.0); }},
    {15, gQuant16, 512, 1.0, [](double x) { return Quantize(x, 16.0); }},
    {16, gQuant32, 512, 1.0, [](double x) { return Quantize(x, 32.0); }},
    {17, gTanh, 2048, 4.0, [](double x) { return std::tanh(x); }},
    {18, gAtan, 2048, 4.0, [](double x) { return std::atan(x) * 2.0 / kPi; }},
};

template <class Shape>
void SetRoutines(DistortionRecord& r) {
  r.MonoWrite = ShapeMono<Shape, false>;
  r.MonoAdd = ShapeMono<Shape, true>;
  r.StereoWrite = ShapeStereo<Shape, false>;
  r.StereoAdd = ShapeStereo<Shape, true>;
}

}  // namespace

// The same instantiations that SetRoutines stores. The shapes up to SignedSquareLimited never read
// the record argument.
const ShapeMonoRoutine ShapeLimiterMonoWrite = ShapeMono<Limiter, false>, ShapeLimiterMonoAdd = ShapeMono<Limiter, true>;
const ShapeStereoRoutine ShapeLimiterStereoWrite = ShapeStereo<Limiter, false>,
                         ShapeLimiterStereoAdd = ShapeStereo<Limiter, true>;
const ShapeMonoRoutine ShapeHalfWaveMonoWrite = ShapeMono<HalfWave, false>,
                       ShapeHalfWaveMonoAdd = ShapeMono<HalfWave, true>;
const ShapeStereoRoutine ShapeHalfWaveStereoWrite = ShapeStereo<HalfWave, false>,
                         ShapeHalfWaveStereoAdd = ShapeStereo<HalfWave, true>;
const ShapeMonoRoutine ShapeHalfWaveLimitedMonoWrite = ShapeMono<HalfWaveLimited, false>,
                       ShapeHalfWaveLimitedMonoAdd = ShapeMono<HalfWaveLimited, true>;
const ShapeStereoRoutine ShapeHalfWaveLimitedStereoWrite = ShapeStereo<HalfWaveLimited, false>,
                         ShapeHalfWaveLimitedStereoAdd = ShapeStereo<HalfWaveLimited, true>;
const ShapeMonoRoutine ShapeFullWaveMonoWrite = ShapeMono<FullWave, false>,
                       ShapeFullWaveMonoAdd = ShapeMono<FullWave, true>;
const ShapeStereoRoutine ShapeFullWaveStereoWrite = ShapeStereo<FullWave, false>,
                         ShapeFullWaveStereoAdd = ShapeStereo<FullWave, true>;
const ShapeMonoRoutine ShapeFullWaveLimitedMonoWrite = ShapeMono<FullWaveLimited, false>,
                       ShapeFullWaveLimitedMonoAdd = ShapeMono<FullWaveLimited, true>;
const ShapeStereoRoutine ShapeFullWaveLimitedStereoWrite = ShapeStereo<FullWaveLimited, false>,
                         ShapeFullWaveLimitedStereoAdd = ShapeStereo<FullWaveLimited, true>;
const ShapeMonoRoutine ShapeSquareMonoWrite = ShapeMono<Square, false>, ShapeSquareMonoAdd = ShapeMono<Square, true>;
const ShapeStereoRoutine ShapeSquareStereoWrite = ShapeStereo<Square, false>,
                         ShapeSquareStereoAdd = ShapeStereo<Square, true>;
const ShapeMonoRoutine ShapeSquareLimitedMonoWrite = ShapeMono<SquareLimited, false>,
                       ShapeSquareLimitedMonoAdd = ShapeMono<SquareLimited, true>;
const ShapeStereoRoutine ShapeSquareLimitedStereoWrite = ShapeStereo<SquareLimited, false>,
                         ShapeSquareLimitedStereoAdd = ShapeStereo<SquareLimited, true>;
const ShapeMonoRoutine ShapeSignedSquareMonoWrite = ShapeMono<SignedSquare, false>,
                       ShapeSignedSquareMonoAdd = ShapeMono<SignedSquare, true>;
const ShapeStereoRoutine ShapeSignedSquareStereoWrite = ShapeStereo<SignedSquare, false>,
                         ShapeSignedSquareStereoAdd = ShapeStereo<SignedSquare, true>;
const ShapeMonoRoutine ShapeSignedSquareLimitedMonoWrite = ShapeMono<SignedSquareLimited, false>,
                       ShapeSignedSquareLimitedMonoAdd = ShapeMono<SignedSquareLimited, true>;
const ShapeStereoRoutine ShapeSignedSquareLimitedStereoWrite = ShapeStereo<SignedSquareLimited, false>,
                         ShapeSignedSquareLimitedStereoAdd = ShapeStereo<SignedSquareLimited, true>;
// These do read the record and need one whose table and range fields are filled, such as steps 10
// to 18.
const ShapeMonoRoutine ShapeTableMonoWrite = ShapeMono<TableShape, false>,
                       ShapeTableMonoAdd = ShapeMono<TableShape, true>;
const ShapeStereoRoutine ShapeTableStereoWrite = ShapeStereo<TableShape, false>,
                         ShapeTableStereoAdd = ShapeStereo<TableShape, true>;

void BuildShaperTables() {
  for (int i = 0; i < 256; ++i) FractionTable256[i] = float(i) / 256.0f;

  // Leaves null pointers, which is what record 0 keeps. A rebuild passes through this state too,
  // so no thread may be shaping audio meanwhile.
  for (int i = 0; i < kDistortionRecordCount; ++i) DistortionTable[i] = DistortionRecord{};
  SetRoutines<Limiter>(DistortionTable[1]);
  SetRoutines<HalfWave>(DistortionTable[2]);
  SetRoutines<HalfWaveLimited>(DistortionTable[3]);
  SetRoutines<FullWave>(DistortionTable[4]);
  SetRoutines<FullWaveLimited>(DistortionTable[5]);
  SetRoutines<Square>(DistortionTable[6]);
  SetRoutines<SquareLimited>(DistortionTable[7]);
  SetRoutines<SignedSquare>(DistortionTable[8]);
  SetRoutines<SignedSquareLimited>(DistortionTable[9]);

  for (const TableType& t : kTableTypes) {
    for (int i = 0; i <= t.count; ++i) {
      t.table[i].Value = float(t.f(i / 256.0 - t.offset));
    }
    ComputeTableSlopes(t.table, 1.0f, t.count);
    t.table[t.count].Slope = 0.0f;

    DistortionRecord& r = DistortionTable[t.step];
    r.Table = t.table;
    r.Offset = float(t.offset);
    if (t.count == 512) {
      r.HighSlope = 0.0f;
      r.HighValue = 1.0f;
      r.LowSlopeFactor = 0.0f;
      r.LowValue = -1.0f;
    } else {
      // Straight continuations on both sides.
      const float last = t.table[t.count].Value;
      r.HighValue = last;
      // One step past the range minus the last value, times 256 steps per unit. For the wide
      // square root this is about 0.25, so x = 8 gives about 2 + 4 * 0.25 = 3.
      r.HighSlope = float((float(t.f(t.offset + 1.0 / 256.0)) - double(last)) * 256.0);
      r.LowValue = t.table[0].Value;
      // Turns the slope per pair into one per unit, negated because TableShape subtracts s *
      // LowSlopeFactor with s below 0.
      r.LowSlopeFactor = -256.0f * t.table[0].Slope;
    }
    SetRoutines<TableShape>(r);
  }
  // Has to follow the loop above, which fills record 18; the copies share its gAtan table.
  for (int i = kDistortionTypeCount; i < kDistortionRecordCount; ++i) DistortionTable[i] = DistortionTable[18];
}

}  // namespace qv
