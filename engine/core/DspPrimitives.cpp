/*
 * Runs blocks of samples through delay rings, an all-pass, a comb and one-pole filters, and works
 * out coefficients, table slopes and aligned memory. The block routines load their positions and
 * filter states from the caller's record, run the loop on local copies and store them back at the
 * end, so successive calls carry on one unbroken signal.
 */
#include "core/DspPrimitives.h"

#include <cmath>
#include <cstddef>

#include "params/ParamTypes.h"
#include "params/ProcessValues.h"
#include "params/RateSlots.h"

namespace qv {

namespace {
// The position wraps just between groups of four, so no group crosses the ring's end as long as
// position and ring length are multiples of 4.
template <bool Add>
inline void ReadRing(const float* ring, float* dst, int32_t* position, int32_t mask, int32_t n, float gain) {
  int32_t pos = *position;
  for (int32_t i = 0; i < n; i += 4) {
    const float* r = ring + pos;
    for (int j = 0; j < 4; ++j) {
      if (Add) {
        dst[i + j] += r[j] * gain;
      } else {
        dst[i + j] = r[j] * gain;
      }
    }
    pos = (pos + 4) & mask;
  }
  *position = pos;
}

// The output is c times the sum of the loop filter's last two states, and that plus the input goes
// back into the ring. WritePos steps before writing and ReadPos after reading, so WritePos 10 with
// ReadPos 0 is a delay of 11 samples. src must not be dst, because dst[i] is written before src[i]
// is read.
template <bool Add>
inline void DampedComb(const float* src, float* dst, DampedCombState* st, int32_t n) {
  long double s = st->S;
  const long double c = st->C;
  const long double k = st->K;
  int32_t w = st->WritePos, r = st->ReadPos;
  const int32_t mask = st->Mask;
  float* ring = st->Ring;
  for (int32_t i = 0; i < n; ++i) {
    long double d = k * s + ring[r];
    long double e = c * (s + d);
    if (Add) {
      dst[i] += float(e);
    } else {
      dst[i] = float(e);
    }
    w = (w + 1) & mask;
    ring[w] = float(e + src[i]);
    r = (r + 1) & mask;
    s = d;
  }
  st->S = double(s);
  st->WritePos = w;
  st->ReadPos = r;
}
}  // namespace

void ReadRingScaled(const float* ring, float* dst, int32_t* position, int32_t mask, int32_t n, float gain) {
  ReadRing<false>(ring, dst, position, mask, n, gain);
}

void ClearStaleRing(float* ring, int32_t mask, int32_t guard, int32_t start, int32_t fresh, int32_t pos, int32_t n) {
  if (fresh > mask) return;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = (pos + i) & mask;
    // Wrapped distance ahead of start: with mask 7, start 6 and fresh 3, position 0 is at distance
    // 2 and kept, position 1 at 3 and zeroed.
    if (((p - start) & mask) < fresh) continue;
    ring[p] = 0.0f;
    if (p < guard) ring[mask + 1 + p] = 0.0f;
  }
}

void ReadRingScaledAdd(const float* ring, float* dst, int32_t* position, int32_t mask, int32_t n, float gain) {
  if (gain == 0.0f) {
    *position = (*position + n) & mask;
    return;
  }
  ReadRing<true>(ring, dst, position, mask, n, gain);
}

// The inner all-pass takes what leaves ring A, and its output m feeds the outer one. Both rings
// are read before they are written, so equal read and write positions mean a delay of the full
// 1024 samples.
void NestedAllpassBlock(const float* src, float* dst, NestedAllpassState* st, int32_t n) {
  float* ringA = st->RingA;
  float* ringB = st->RingB;
  const float a = st->A, b = st->B;
  int32_t w = st->WritePos, ra = st->ReadPosA, rb = st->ReadPosB;
  for (int32_t i = 0; i < n; ++i) {
    const float x = src[i];
    const float h = ringB[rb];
    const float l = ringA[ra];
    ringB[w] = l + b * h;
    const float m = (1.0f - b * b) * h - b * l;
    ringA[w] = x + a * m;
    dst[i] = (1.0f - a * a) * m - a * x;
    w = (w + 1) & 0x3ff;
    ra = (ra + 1) & 0x3ff;
    rb = (rb + 1) & 0x3ff;
  }
  st->WritePos = w;
  st->ReadPosA = ra;
  st->ReadPosB = rb;
}

void DampedCombBlock(const float* src, float* dst, DampedCombState* state, int32_t n) {
  DampedComb<false>(src, dst, state, n);
}

void DampedCombBlockAdd(const float* src, float* dst, DampedCombState* state, int32_t n) {
  DampedComb<true>(src, dst, state, n);
}

// The difference of two successive states cancels a constant input. src must not be dst, as dst[i]
// is written first.
void HighPassBlock(const float* src, float* dst, int32_t n, float a, float b, HighPassState* st) {
  double s = st->S, sp = st->SPrev;
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = float(b * (s - sp));
    sp = s;
    s = a * s + src[i];
  }
  st->S = s;
  st->SPrev = sp;
}

// f is computed from h and hp before they move on, so an input reaches the output two samples
// later. Here too src must not be dst.
void BandPassBlock(const float* src, float* dst, int32_t n, float a, float b, float c, float d,
                   BandPassState* st1, BandPassState* st2) {
  double h = st1->Cur, hp = st1->Prev;
  double f = st2->Cur, fp = st2->Prev;
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = float(d * (f - fp));
    fp = f;
    f = b * (hp + h) + c * f;
    hp = h;
    h = a * h + src[i];
  }
  st1->Cur = h;
  st1->Prev = hp;
  st2->Cur = f;
  st2->Prev = fp;
}

// With y = b0 * (x + previous x) + a1 * previous y, a constant input comes out multiplied by gain;
// g = 1 and gain = 1 give b0 = 0.5 and a1 = 0.
void ComputeOnePoleLowpassCoeffs(float g, float gain, float* b0, float* a1) {
  const long double gl = g;
  *b0 = float(gl * gain / (1.0L + gl));
  *a1 = float((1.0L - gl) / (1.0L + gl));
}

void ComputeOnePoleLowpassCoeffsDouble(float g, float gain, double* b0, float* a1) {
  const long double gl = g;
  *b0 = double(gl * gain / (1.0L + gl));
  *a1 = float((1.0L - gl) / (1.0L + gl));
}

void ComputeOnePoleHighpassCoeffs(float g, float gain, float* b0, float* a1) {
  const long double gl = g;
  *b0 = float(gain / (1.0L + gl));
  *a1 = float((1.0L - gl) / (1.0L + gl));
}

void* AllocateAligned(int32_t count, void** raw, int32_t size) {
  // Negative sizes would wrap to a huge request; treat them as empty.
  const size_t bytes = size_t(count > 0 ? count : 0) * size_t(size > 0 ? size : 0) + 64;
  char* block = new char[bytes];
  *raw = block;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(block);
  // Rounding up moves the address by at most 63 bytes, which the extra 64 cover: 100 becomes 128.
  const uintptr_t aligned = (addr + 63) & ~uintptr_t(63);
  return block + (aligned - addr);
}

void FreeAligned(void* raw) { delete[] static_cast<char*>(raw); }

int32_t GetEngineSampleRate() { return CurrentTableRate(); }

void ComputeTableSlopes(TablePair* pairs, float scale, int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Reads one pair ahead, up to pairs[count]. Equal neighbours get a slope of 1e-18 * scale, not
    // 0.
    for (int j = 0; j < 4; ++j) {
      pairs[i + j].Slope = float((double(pairs[i + j + 1].Value) - pairs[i + j].Value + 1e-18) * scale);
    }
  }
  for (; i < count; ++i) {
    pairs[i].Slope = float((double(pairs[i + 1].Value) - pairs[i].Value + 1e-18) * scale);
  }
}

}  // namespace qv
