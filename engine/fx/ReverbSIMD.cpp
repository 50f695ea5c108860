// CReverbSIMD: the reverb's block render. Tap reads, sums and the output mix move four aligned
// floats at a time and the twelve combs run two lines per vector (SSE2, the baseline of every
// build); the band filter and the all-passes are the shared DSP primitives.
#include <emmintrin.h>

#include <cstring>

#include "fx/Reverb.h"
#include "params/ParameterStore.h"

namespace qv {

// dst[i] = sum over taps t of ring_t[pos_t + i] * gain_t, the taps added in order; each
// position advances by n. Positions, n and the ring length are multiples of 4, so a read of four
// never crosses the ring end: a run that reaches it goes on at the ring start.
// Taps with gain 0 only advance.
void ReverbSumTaps(const ReverbTapRead* taps, int count, float* dst, int32_t n, int32_t mask) {
  bool first = true;
  for (int t = 0; t < count; ++t) {
    const int32_t pos = *taps[t].pos;
    *taps[t].pos = (pos + n) & mask;
    if (taps[t].gain == 0.0f) continue;
    const __m128 g = _mm_set1_ps(taps[t].gain);
    const float* ring = taps[t].ring;
    const int32_t run = mask + 1 - pos < n ? mask + 1 - pos : n;  // up to the ring end
    for (int part = 0; part < 2; ++part) {
      const float* src = part == 0 ? ring + pos : ring - run;
      const int32_t from = part == 0 ? 0 : run, to = part == 0 ? run : n;
      for (int32_t i = from; i < to; i += 4) {
        // four samples: dst (+)= ring[pos + i .. + 3] * gain
        const __m128 v = _mm_mul_ps(_mm_load_ps(src + i), g);
        _mm_store_ps(dst + i, first ? v : _mm_add_ps(_mm_load_ps(dst + i), v));
      }
    }
    first = false;
  }
  if (first) {
    for (int32_t i = 0; i < n; i += 4) _mm_store_ps(dst + i, _mm_setzero_ps());
  }
}

// The twelve damped combs, two per vector: lane 0 a left line (even), lane 1 the right line
// after it (odd), all six pairs in one pass over the block so their recursions overlap. Per line
// and sample (DampedCombBlock's formula, in double):
//   d = k s + ring[read]; e = c (s + d); out (+)= e; write += 1; ring[write] = e + x; read += 1;
//   s = d
// Line 0 and line 1 write their channel's output, the later lines add in line order.
void ReverbCombPairs(ReverbCombLine* lines, const float* inL, const float* inR, float* outL, float* outR, int32_t n) {
  constexpr int kPairs = kReverbCombCount / 2;
  constexpr int32_t kSize = kReverbCombSize;
  __m128d s[kPairs], c[kPairs], k[kPairs];
  for (int p = 0; p < kPairs; ++p) {
    const DampedCombState& a = lines[2 * p].line;
    const DampedCombState& b = lines[2 * p + 1].line;
    s[p] = _mm_set_pd(b.S, a.S);
    c[p] = _mm_set_pd(b.C, a.C);
    k[p] = _mm_set_pd(double(b.K), double(a.K));
  }
  // Segments of the block in which no line's read or write position wraps: inside one, every
  // line reads and writes through plain pointers.
  for (int32_t done = 0; done < n;) {
    int32_t seg = n - done;
    const float* rd[2 * kPairs];
    float* wr[2 * kPairs];
    for (int q = 0; q < 2 * kPairs; ++q) {
      DampedCombState& l = lines[q].line;
      const int32_t w = (l.WritePos + 1) & (kSize - 1);  // written after the read, one ahead
      if (kSize - l.ReadPos < seg) seg = kSize - l.ReadPos;
      if (kSize - w < seg) seg = kSize - w;
      rd[q] = l.Ring + l.ReadPos;
      wr[q] = l.Ring + w;
    }
    for (int32_t i = 0; i < seg; ++i) {
      const __m128d x = _mm_set_pd(inR[done + i], inL[done + i]);
      __m128d sum = _mm_setzero_pd();
      for (int p = 0; p < kPairs; ++p) {
        const __m128d d = _mm_add_pd(_mm_mul_pd(k[p], s[p]), _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, rd[2 * p + 1][i], rd[2 * p][i])));
        const __m128d e = _mm_mul_pd(c[p], _mm_add_pd(s[p], d));
        sum = p == 0 ? e : _mm_add_pd(sum, e);
        const __m128 f = _mm_cvtpd_ps(_mm_add_pd(e, x));
        _mm_store_ss(&wr[2 * p][i], f);
        _mm_store_ss(&wr[2 * p + 1][i], _mm_shuffle_ps(f, f, 1));
        s[p] = d;
      }
      const __m128 o = _mm_cvtpd_ps(sum);
      _mm_store_ss(&outL[done + i], o);
      _mm_store_ss(&outR[done + i], _mm_shuffle_ps(o, o, 1));
    }
    for (int q = 0; q < 2 * kPairs; ++q) {
      DampedCombState& l = lines[q].line;
      l.ReadPos = (l.ReadPos + seg) & (kSize - 1);
      l.WritePos = (l.WritePos + seg) & (kSize - 1);
    }
    done += seg;
  }
  for (int p = 0; p < kPairs; ++p) {
    _mm_storel_pd(&lines[2 * p].line.S, s[p]);
    _mm_storeh_pd(&lines[2 * p + 1].line.S, s[p]);
  }
}

namespace {

// The late-feed ring read of one block through the band filter (live) or the low cut only (add
// form), split where the block crosses the ring end.
template <class F>
void ReadSplit(const float* ring, int32_t pos, int32_t n, int32_t size, float* dst, F filter) {
  const int32_t first = pos + n <= size ? n : size - pos;
  filter(ring + pos, dst, first);
  if (first < n) filter(ring, dst + first, n - first);
}
}  // namespace

template <bool Add>
void CReverbSIMD::Render(float* outL, float* outR) {
  const int32_t n = blockSize_;
  const bool bypassed = IsBypassedWord();
  if (wasBypassed_ && !bypassed) {
    // Leaving bypass: the filters start again, the rings keep what they hold.
    for (auto& c : band_) c[0] = c[1] = BandPassState{0.0, 0.0};
    for (HighPassState& h : lowCutOnly_) h = HighPassState{0.0, 0.0};
    for (ReverbCombLine& k : combs_) k.line.S = 0.0;
    updateCounter_ = 0;
  }
  wasBypassed_ = bypassed;
  if (updateCounter_ == 0) {
    UpdateParams();
    ComputeEarlyReflections();
  }
  updateCounter_ = (updateCounter_ + 1) % updateInterval_;
  float* out[2] = {outL, outR};
  if (bypassed) {
    // The dry block the engine wrote at the ring start.
    for (int c = 0; c < 2; ++c) {
      if (Add) {
        for (int32_t i = 0; i < n; ++i) out[c][i] += inputRing_[c][i];
      } else {
        std::memcpy(out[c], inputRing_[c], sizeof(float) * size_t(n));
      }
    }
    return;
  }

  // Early reflections: per ear, both sources' direct, wall, floor and ceiling taps.
  const bool wetWordZero = LoadParameterWord(&params_[ReverbWord::WetAmount]) == 0;
  for (int e = 0; e < 2; ++e) {
    ReverbTapRead reads[14];
    int count = 0;
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < 7; ++k) {
        ReverbTap& tap = taps_[c][e][k];
        ClearStaleInput(inputRing_[c], tap.readPos, n);
        reads[count++] = {inputRing_[c], &tap.readPos, (k > 0 && wetWordZero) ? 0.0f : tap.gain};
      }
    }
    ReverbSumTaps(reads, count, early_[e], n, ringMask_);
  }

  // Late feed: the early sound of each ear into its ring, read back after the eighth path's
  // delay through the band filter into work block 1 of its channel.
  const float feedGain[2] = {taps_[0][0][7].gain, taps_[0][1][7].gain};
  for (int c = 0; c < 2; ++c) {
    float* ring = lateRing_[c];
    for (int32_t i = 0; i < n; ++i) ring[(writeOffset_ + i) & ringMask_] = early_[c][i] * feedGain[c];
  }
  ReverbTap* lateTaps[2] = {&taps_[0][0][7], &taps_[1][0][7]};
  for (int c = 0; c < 2; ++c) {
    ReverbTap& tap = *lateTaps[c];
    ClearStaleInput(lateRing_[c], tap.readPos, n);
    float* dst = work_[2 * c];
    if (Add) {
      ReadSplit(lateRing_[c], tap.readPos, n, ringSize_, dst, [&](const float* s, float* d, int32_t k) {
        HighPassBlock(s, d, k, lowCutFeedback_, lowCutGain_, &lowCutOnly_[c]);
      });
    } else {
      ReadSplit(lateRing_[c], tap.readPos, n, ringSize_, dst, [&](const float* s, float* d, int32_t k) {
        BandPassBlock(s, d, k, highCutFeedback_, highCutGain_, lowCutFeedback_, lowCutGain_, &band_[c][0], &band_[c][1]);
      });
    }
  }
  for (int c = 0; c < 2; ++c)
    for (int e = 0; e < 2; ++e) {
      ReverbTap& tap = taps_[c][e][7];
      tap.readPos = (tap.readPos + n) & ringMask_;
    }

  // Two nested all-pass stages per channel.
  NestedAllpassBlock(work_[0], work_[1], &allpasses_[0].line, n);
  NestedAllpassBlock(work_[2], work_[3], &allpasses_[1].line, n);
  NestedAllpassBlock(work_[1], work_[0], &allpasses_[2].line, n);
  NestedAllpassBlock(work_[3], work_[2], &allpasses_[3].line, n);

  // Combs: even lines on the left, odd lines on the right, summed into work block 2.
  for (ReverbCombLine& k : combs_) ClearStaleRing(k.line.Ring, k.line.Mask, 0, 0, combFresh_, k.line.ReadPos, n);
  ReverbCombPairs(combs_, work_[0], work_[2], work_[1], work_[3], n);
  combWritten_ = combWritten_ + n > kReverbCombSize ? kReverbCombSize : combWritten_ + n;
  if (combWritten_ > combFresh_) combFresh_ = combWritten_;

  // Crossfeed: the mono late sound, half the crossfeed ring later, into both outputs.
  const int32_t crossMask = crossSize_ - 1;
  const float quarter = wet_ * 0.25f;
  for (int32_t i = 0; i < n; ++i) cross_[(crossWrite_ + i) & crossMask] = (work_[1][i] + work_[3][i]) * quarter;
  const __m128 wet = _mm_set1_ps(wet_);
  for (int c = 0; c < 2; ++c) {
    const float* late = work_[2 * c + 1];
    const float* early = early_[c];
    float* o = out[c];
    for (int32_t i = 0; i < n; i += 4) {
      // out = early + late * wet + cross (0 for both terms while wet is 0)
      __m128 v = _mm_load_ps(early + i);
      if (wet_ != 0.0f) {
        const int32_t r = (crossRead_ + i) & crossMask;
        v = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(_mm_load_ps(late + i), wet)), _mm_load_ps(cross_ + r));
      }
      if (Add) v = _mm_add_ps(_mm_loadu_ps(o + i), v);
      _mm_storeu_ps(o + i, v);
    }
  }
  crossWrite_ = (crossWrite_ + n) & crossMask;
  crossRead_ = (crossRead_ + n) & crossMask;
  writeOffset_ = (writeOffset_ + n) & ringMask_;
  ringWritten_ = ringWritten_ + n > ringSize_ ? ringSize_ : ringWritten_ + n;
}

void CReverbSIMD::Process(float* outL, float* outR) { Render<false>(outL, outR); }
void CReverbSIMD::ProcessAdd(float* outL, float* outR) { Render<true>(outL, outR); }

}  // namespace qv
