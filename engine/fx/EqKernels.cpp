// The EQ band kernels: one loop template over compile-time filter shapes and a number type; the
// table at the end holds, per shape, the write and add forms for one unit and for the left and
// right units of a band together (types 21 and 22 reuse the rows of 13 and 14).
//
// Per call and unit: the cutoff and gain words are read and the shape's calculator runs once
// (the cutoff smoother advances even with no buffers); ramped shapes then go from the
// coefficients the previous block ended with to the new ones over N samples. Recursion values
// are carried as doubles, coefficients are floats. With a distortion step the filter writes the
// unit's scratch block and the shaper's mono routine writes or adds it into the output.
//
// The stereo forms run the same per-sample formulas with the two units in the two lanes of an
// SSE2 vector (lane 0 left, lane 1 right), so a band costs about one channel's time; each lane
// keeps its own unit's coefficients and state, and the result equals two mono calls.
#include <emmintrin.h>

#include <cmath>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "filter/FilterTables.h"
#include "fx/EqFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

// Two doubles, lane 0 the left unit and lane 1 the right one.
struct Lanes {
  __m128d v;
  Lanes() = default;
  Lanes(__m128d x) : v(x) {}
  Lanes(double d) : v(_mm_set1_pd(d)) {}
};
inline Lanes operator+(Lanes a, Lanes b) { return _mm_add_pd(a.v, b.v); }
inline Lanes operator-(Lanes a, Lanes b) { return _mm_sub_pd(a.v, b.v); }
inline Lanes operator*(Lanes a, Lanes b) { return _mm_mul_pd(a.v, b.v); }
inline Lanes Abs(Lanes a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v); }
// b < a ? b : a and b > a ? b : a in each lane (a when it is NaN), as Min and Max of a double.
inline Lanes Min(Lanes a, Lanes b) { return _mm_min_pd(b.v, a.v); }
inline Lanes Max(Lanes a, Lanes b) { return _mm_max_pd(b.v, a.v); }
// Values carried in a float (the section link) are rounded to float.
inline Lanes ToFloat(Lanes a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a.v)); }
inline double ToFloat(double a) { return double(float(a)); }

// Recursion state of a call: section 1 (w1..w3), section 2 (v1..v3), the link between the
// sections and the previous input sample.
template <class T>
struct Recursion {
  T w1, w2, w3, v1, v2, v3;
  T link;
  T xPrev;
};

// Shapes: Step renders one sample from the sample's coefficients k (and the unramped dry gain).
// "Late" outputs read the state before the update.
struct FirstOrderLowpass {  // 0 and, with a dry path, 3
  template <class T>
  static T Filter(T x, const T* k, Recursion<T>& r, T& w) {
    w = x - k[0] * r.w1;
    return k[1] * (w + r.w1);
  }
};
struct FirstOrderHighpass {  // 1 and 4
  template <class T>
  static T Filter(T x, const T* k, Recursion<T>& r, T& w) {
    w = x - k[0] * r.w1;
    return k[1] * (w - r.w1);
  }
};

template <class F, bool Shelf>
struct FirstOrder {
  static constexpr int kRamped = 0;
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T) {
    T w;
    const T y = F::Filter(x, k, r, w);
    r.w1 = w;
    return Shelf ? x + y : y;
  }
};

struct FirstOrderAllpass {  // 2: G (c w1 - w2), one sample late
  static constexpr int kRamped = 0;
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T) {
    const T y = k[1] * r.w1 + k[2] * r.w2;
    r.w2 = r.w1;
    r.w1 = x + k[0] * r.w1;
    return y;
  }
};

// w = x + c1 w1 + c2 w2, summed so that only one multiply and one add wait for w1.
template <class T>
inline T Feed(T x, const T* k, const Recursion<T>& r) {
  return (x + k[1] * r.w2) + k[0] * r.w1;
}
template <class T>
inline void Shift(Recursion<T>& r, T w) {
  r.w3 = r.w2;
  r.w2 = r.w1;
  r.w1 = w;
}

enum BiquadOutput { kLowpass12, kHighpass12, kAllpass12, kShelf12, kBandpass6, kBandstop6, kPeaking6 };

template <BiquadOutput O>
struct Biquad {
  static constexpr int kRamped = 4;
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T) {
    T y;
    if (O == kAllpass12) {  // standard-sign pair a1, a2 and the gain
      y = k[2] * (k[1] * r.w1 + k[0] * r.w2 + r.w3);
      Shift(r, x - k[0] * r.w1 - k[1] * r.w2);
    } else if (O == kShelf12) {
      y = r.xPrev + k[2] * r.w1 + k[3] * r.w2 + k[2] * r.w3;
      Shift(r, Feed(x, k, r));
    } else if (O == kPeaking6) {
      y = r.xPrev + k[2] * (r.w1 - r.w3);
      Shift(r, Feed(x, k, r));
    } else {
      const T w = Feed(x, k, r);
      if (O == kLowpass12) y = k[2] * (w + T(2.0) * r.w1 + r.w2);
      else if (O == kHighpass12) y = k[2] * (w - T(2.0) * r.w1 + r.w2);
      else if (O == kBandpass6) y = k[2] * (w - r.w2);
      else y = k[2] * w + k[3] * r.w1 + k[2] * r.w2;
      Shift(r, w);
    }
    r.xPrev = x;
    return y;
  }
};

// Two equal sections, each one sample late, the first handed to the second one sample later:
// H(z)^2 delayed by three samples.
template <bool Bandpass>
struct Cascade {
  static constexpr int kRamped = 4;
  template <class T>
  static T Section(T u, const T* k, T& s1, T& s2, T& s3) {
    const T y = Bandpass ? k[2] * (s1 - s3) : k[2] * s1 + k[3] * s2 + k[2] * s3;
    const T w = (u + k[1] * s2) + k[0] * s1;
    s3 = s2;
    s2 = s1;
    s1 = w;
    return y;
  }
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T) {
    const T y1 = Section(x, k, r.w1, r.w2, r.w3);
    const T y2 = Section(r.link, k, r.v1, r.v2, r.v3);
    r.link = ToFloat(y1);  // the link is kept as a float across blocks
    return y2;
  }
};

// Analog first order: input factor k[1], clipped recursion, restored by 16 one sample late;
// the high-pass is the dry input at gain G minus that.
template <bool Highpass>
struct AnalogFirstOrder {
  static constexpr int kRamped = 2;
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T dry) {
    const T lp = T(16.0) * (r.w1 + r.w2);
    r.w2 = r.w1;
    r.w1 = SoftClipCubic(x * k[1] - k[0] * r.w1);
    return Highpass ? dry * x - lp : lp;
  }
};

template <bool Highpass>
struct AnalogSecondOrder {
  static constexpr int kRamped = 4;
  template <class T>
  static T Step(T x, const T* k, Recursion<T>& r, T dry) {
    const T lp = T(16.0) * (r.w1 + T(2.0) * r.w2 + r.w3);
    Shift(r, SoftClipCubic(k[2] * x + k[0] * r.w1 + k[1] * r.w2));
    return Highpass ? dry * x - lp : lp;
  }
};

enum GainKind { kGain, kBipolar, kGainMinusOne, kGainOver16 };
enum Calculator { kLp1, kHp1, kAp1, kLp2, kHp2, kBp2, kBs2, kAp2 };

// The coefficients of one unit's block: start values, per-sample steps, the dry gain.
struct BlockCoeffs {
  float k0[4];
  float dk[4];
  double dry;
};

}  // namespace

struct EqKernelAccess {
  template <int Type, class S, Calculator C, GainKind G>
  struct Row {
    using Shape = S;
    static constexpr int kType = Type;
    static constexpr Calculator kCalc = C;
    static constexpr GainKind kGainKind = G;
  };

  // Reads the words, runs the calculator (the smoother advances) and the ramp bookkeeping.
  template <class R>
  static BlockCoeffs Prepare(CEqFilter* u) {
    using S = typename R::Shape;
    const bool wasPrimed = u->primed_ != 0;
    const ParameterValue* p = u->params_;
    const float cutoff = float(LookupParamCurve(LoadParameterWord(&p[EqBandWord::Frequency]), CutoffIndexCurve));
    const ParameterValue gainWord = LoadParameterWord(&p[EqBandWord::Gain]);
    const float g = float(LookupParamCurve(gainWord, R::kGainKind == kBipolar ? BipolarCurve : GainCurve));
    float arg = g;
    if (R::kGainKind == kGainMinusOne) arg = g - 1.0f;
    if (R::kGainKind == kGainOver16) arg = g * 0.0625f;
    const int16_t res = int16_t(LoadParameterWord(&p[EqBandWord::Resonance]) >> 7);
    float k[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (R::kCalc) {
      case kLp1: u->ComputeLowpass1Coeffs(cutoff, arg, &k[0], &k[1]); break;
      case kHp1: u->ComputeHighpass1Coeffs(cutoff, arg, &k[0], &k[1]); break;
      case kAp1: u->ComputeAllpass1Coeffs(cutoff, arg, &k[0], &k[1], &k[2]); break;
      case kLp2: u->ComputeLowpass2Coeffs(cutoff, arg, k, res); break;
      case kHp2: u->ComputeHighpass2Coeffs(cutoff, arg, k, res); break;
      case kBp2: u->ComputeBandpass2Coeffs(cutoff, arg, k, res); break;
      case kBs2: u->ComputeBandstop2Coeffs(cutoff, arg, k, res); break;
      case kAp2: u->ComputeAllpass2Coeffs(cutoff, arg, k, res); break;
    }
    if (R::kType == 17) k[1] *= 0.0625f;  // the input factor b/16
    BlockCoeffs b = {{k[0], k[1], k[2], k[3]}, {0.0f, 0.0f, 0.0f, 0.0f}, double(g)};
    if (S::kRamped) {
      for (int c = 0; c < S::kRamped; ++c) {
        // The first block after a reset starts at the new coefficients.
        if (wasPrimed) {
          b.k0[c] = u->rampHistory_[c];
          b.dk[c] = (k[c] - b.k0[c]) * u->invBlockSize_;
        }
        u->rampHistory_[c] = k[c];
      }
      u->primed_ = 1;
    }
    return b;
  }

  static Recursion<double> Load(const CEqFilter* u) {
    const double* s = u->state_;
    return {s[0], s[1], s[2], s[3], s[4], s[5], double(u->sectionLink_), double(u->lastInput_)};
  }
  static void Store(CEqFilter* u, const Recursion<double>& r, const float* in) {
    double* s = u->state_;
    s[0] = r.w1; s[1] = r.w2; s[2] = r.w3; s[3] = r.v1; s[4] = r.v2; s[5] = r.v3;
    u->sectionLink_ = float(r.link);
    u->lastInput_ = in[u->blockSize_ - 1];
  }

  template <class S, bool Add>
  static void Loop(CEqFilter* u, const float* in, float* out, const BlockCoeffs& b) {
    Recursion<double> r = Load(u);
    const int32_t n = u->blockSize_;
    // Coefficient of sample j: old + j (new - old) / N, stepped in double.
    double k[4] = {b.k0[0], b.k0[1], b.k0[2], b.k0[3]};
    const double dk[4] = {b.dk[0], b.dk[1], b.dk[2], b.dk[3]};
    for (int32_t j = 0; j < n; ++j) {
      const float y = float(S::Step(double(in[j]), k, r, b.dry));
      if (Add) out[j] += y;
      else out[j] = y;
      if (S::kRamped >= 2) {
        k[0] += dk[0];
        k[1] += dk[1];
      }
      if (S::kRamped >= 4) {
        k[2] += dk[2];
        k[3] += dk[3];
      }
    }
    Store(u, r, in);
  }

  // Both units of a band: lane 0 the left, lane 1 the right; the same formulas per lane.
  template <class S, bool Add>
  static void LoopPair(CEqFilter* const* u, const float* const* in, float* const* out, const BlockCoeffs* b) {
    Recursion<double> rl = Load(u[0]), rr = Load(u[1]);
    auto pack = [](double l, double r) { return Lanes(_mm_set_pd(r, l)); };
    Recursion<Lanes> r{pack(rl.w1, rr.w1), pack(rl.w2, rr.w2), pack(rl.w3, rr.w3), pack(rl.v1, rr.v1),
                       pack(rl.v2, rr.v2), pack(rl.v3, rr.v3), pack(rl.link, rr.link), pack(rl.xPrev, rr.xPrev)};
    // The coefficient ramps, lane by lane as in the mono loop.
    Lanes k[4], dk[4];
    for (int c = 0; c < 4; ++c) {
      k[c] = pack(b[0].k0[c], b[1].k0[c]);
      dk[c] = pack(b[0].dk[c], b[1].dk[c]);
    }
    const Lanes dry = pack(b[0].dry, b[1].dry);
    const int32_t n = u[0]->blockSize_;
    const float *inL = in[0], *inR = in[1];
    float *outL = out[0], *outR = out[1];
    for (int32_t j = 0; j < n; ++j) {
      const Lanes y = S::Step(pack(double(inL[j]), double(inR[j])), k, r, dry);
      // y as floats: left in element 0, right in element 1
      const __m128 f = _mm_cvtpd_ps(y.v);
      const __m128 fr = _mm_shuffle_ps(f, f, 1);
      if (Add) {
        _mm_store_ss(&outL[j], _mm_add_ss(_mm_load_ss(&outL[j]), f));
        _mm_store_ss(&outR[j], _mm_add_ss(_mm_load_ss(&outR[j]), fr));
      } else {
        _mm_store_ss(&outL[j], f);
        _mm_store_ss(&outR[j], fr);
      }
      // Unrolled so the coefficients stay in registers.
      if (S::kRamped >= 2) {
        k[0] = k[0] + dk[0];
        k[1] = k[1] + dk[1];
      }
      if (S::kRamped >= 4) {
        k[2] = k[2] + dk[2];
        k[3] = k[3] + dk[3];
      }
    }
    auto lane = [](Lanes x, int i) {
      double v[2];
      _mm_storeu_pd(v, x.v);
      return v[i];
    };
    for (int i = 0; i < 2; ++i) {
      Recursion<double> s{lane(r.w1, i), lane(r.w2, i), lane(r.w3, i), lane(r.v1, i),
                          lane(r.v2, i), lane(r.v3, i), lane(r.link, i), lane(r.xPrev, i)};
      Store(u[i], s, in[i]);
    }
  }

  static void Shape(CEqFilter* u, float* out, bool add) {
    const DistortionRecord& rec = GetDistortionRecord(u->distortionStep_);
    (add ? rec.MonoAdd : rec.MonoWrite)(u->scratch_, out, u->blockSize_, &rec);
  }

  template <class R, bool Add>
  static void Kernel(CEqFilter* u, const float* in, float* out) {
    using S = typename R::Shape;
    const BlockCoeffs b = Prepare<R>(u);
    if (!in || !out) return;
    if (u->distortionStep_ == 0) {
      Loop<S, Add>(u, in, out, b);
      return;
    }
    Loop<S, false>(u, in, u->scratch_, b);
    Shape(u, out, Add);
  }

  template <class R, bool Add>
  static void StereoKernel(CEqFilter* left, CEqFilter* right, const float* inL, float* outL, const float* inR,
                           float* outR) {
    using S = typename R::Shape;
    const BlockCoeffs b[2] = {Prepare<R>(left), Prepare<R>(right)};
    if (!inL || !outL || !inR || !outR) return;
    CEqFilter* const u[2] = {left, right};
    const float* const in[2] = {inL, inR};
    if (left->distortionStep_ == 0 && right->distortionStep_ == 0) {
      float* const out[2] = {outL, outR};
      LoopPair<S, Add>(u, in, out, b);
      return;
    }
    float* const scratch[2] = {left->scratch_, right->scratch_};
    LoopPair<S, false>(u, in, scratch, b);
    float* const out[2] = {outL, outR};
    for (int i = 0; i < 2; ++i) {
      if (u[i]->distortionStep_ != 0) {
        Shape(u[i], out[i], Add);
      } else if (Add) {
        for (int32_t j = 0; j < u[i]->blockSize_; ++j) out[i][j] += scratch[i][j];
      } else {
        for (int32_t j = 0; j < u[i]->blockSize_; ++j) out[i][j] = scratch[i][j];
      }
    }
  }

  template <class R>
  static constexpr EqKernelPair Pair() {
    return {&Kernel<R, false>, &Kernel<R, true>, &StereoKernel<R, false>, &StereoKernel<R, true>};
  }
};

using A = EqKernelAccess;
const EqKernelPair EqKernels[kEqKernelRows] = {
    A::Pair<A::Row<0, FirstOrder<FirstOrderLowpass, false>, kLp1, kGain>>(),
    A::Pair<A::Row<1, FirstOrder<FirstOrderHighpass, false>, kHp1, kGain>>(),
    A::Pair<A::Row<2, FirstOrderAllpass, kAp1, kGain>>(),
    A::Pair<A::Row<3, FirstOrder<FirstOrderLowpass, true>, kLp1, kBipolar>>(),
    A::Pair<A::Row<4, FirstOrder<FirstOrderHighpass, true>, kHp1, kBipolar>>(),
    A::Pair<A::Row<5, Biquad<kLowpass12>, kLp2, kGain>>(),
    A::Pair<A::Row<6, Biquad<kHighpass12>, kHp2, kGain>>(),
    A::Pair<A::Row<7, Biquad<kAllpass12>, kAp2, kGain>>(),
    A::Pair<A::Row<8, Biquad<kShelf12>, kLp2, kGainMinusOne>>(),
    A::Pair<A::Row<9, Biquad<kShelf12>, kHp2, kGainMinusOne>>(),
    A::Pair<A::Row<10, Biquad<kBandpass6>, kBp2, kGain>>(),
    A::Pair<A::Row<11, Biquad<kBandstop6>, kBs2, kGain>>(),
    A::Pair<A::Row<12, Biquad<kPeaking6>, kBp2, kGainMinusOne>>(),
    A::Pair<A::Row<13, Cascade<false>, kLp2, kGain>>(),
    A::Pair<A::Row<14, Cascade<false>, kHp2, kGain>>(),
    A::Pair<A::Row<15, Cascade<true>, kBp2, kGain>>(),
    A::Pair<A::Row<16, Cascade<false>, kBs2, kGain>>(),
    A::Pair<A::Row<17, AnalogFirstOrder<false>, kLp1, kGain>>(),
    A::Pair<A::Row<18, AnalogFirstOrder<true>, kLp1, kGainOver16>>(),
    A::Pair<A::Row<19, AnalogSecondOrder<false>, kLp2, kGainOver16>>(),
    A::Pair<A::Row<20, AnalogSecondOrder<true>, kLp2, kGainOver16>>(),
};

}  // namespace qv
