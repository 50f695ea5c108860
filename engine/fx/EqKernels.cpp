// The EQ band kernels: one loop template over compile-time filter shapes; the table at the end
// holds the write and add forms of the 21 shapes (types 21 and 22 reuse 13 and 14).
//
// Per call: the cutoff and gain words are read and the shape's calculator runs once (the cutoff
// smoother advances even with no buffers); ramped shapes then go from the coefficients the
// previous block ended with to the new ones over N samples. Recursion values are carried as
// doubles, coefficients are floats. With a distortion step the filter writes the scratch block
// and the shaper's mono routine writes or adds it into the output.
#include <cmath>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "filter/FilterTables.h"
#include "fx/EqFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

// The saturation of the "Analog" types: u = v - v^3/3, limited to +-2/3.
inline double SoftClipCubic(double v) {
  const double limit = 0.6666666865348816;
  const double u = v - v * v * v * 0.3333333134651184;
  return (std::fabs(u + limit) - std::fabs(u - limit)) * 0.5;
}

// Recursion state of a call: section 1 (w1..w3), section 2 (v1..v3), the link between the
// sections and the previous input sample.
struct Recursion {
  double w1, w2, w3, v1, v2, v3;
  double link;
  double xPrev;
};

// Shapes. Coeffs computes the block's coefficients (k) and the unramped dry gain; Step renders
// one sample from the sample's coefficients. "Late" outputs read the state before the update.
enum GainKind { kGain, kBipolar, kGainMinusOne, kGainOver16 };

struct FirstOrderLowpass {  // 0 and, with a dry path, 3
  static double Filter(double x, const float* k, Recursion& r, double& w) {
    w = x - k[0] * r.w1;
    return k[1] * (w + r.w1);
  }
};
struct FirstOrderHighpass {  // 1 and 4
  static double Filter(double x, const float* k, Recursion& r, double& w) {
    w = x - k[0] * r.w1;
    return k[1] * (w - r.w1);
  }
};

template <class F, bool Shelf>
struct FirstOrder {
  static constexpr int kRamped = 0;
  static double Step(double x, const float* k, Recursion& r, double) {
    double w;
    const double y = F::Filter(x, k, r, w);
    r.w1 = w;
    return Shelf ? x + y : y;
  }
};

struct FirstOrderAllpass {  // 2: G (c w1 - w2), one sample late
  static constexpr int kRamped = 0;
  static double Step(double x, const float* k, Recursion& r, double) {
    const double y = k[1] * r.w1 + k[2] * r.w2;
    r.w2 = r.w1;
    r.w1 = x + k[0] * r.w1;
    return y;
  }
};

// w = x + c1 w1 + c2 w2, summed so that only one multiply and one add wait for w1.
inline double Feed(double x, const float* k, const Recursion& r) { return (x + k[1] * r.w2) + k[0] * r.w1; }
inline void Shift(Recursion& r, double w) {
  r.w3 = r.w2;
  r.w2 = r.w1;
  r.w1 = w;
}

enum BiquadOutput { kLowpass12, kHighpass12, kAllpass12, kShelf12, kBandpass6, kBandstop6, kPeaking6 };

template <BiquadOutput O>
struct Biquad {
  static constexpr int kRamped = 4;
  static double Step(double x, const float* k, Recursion& r, double) {
    double y;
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
      const double w = Feed(x, k, r);
      if (O == kLowpass12) y = k[2] * (w + 2.0 * r.w1 + r.w2);
      else if (O == kHighpass12) y = k[2] * (w - 2.0 * r.w1 + r.w2);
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
  static double Section(double u, const float* k, double& s1, double& s2, double& s3) {
    const double y = Bandpass ? k[2] * (s1 - s3) : k[2] * s1 + k[3] * s2 + k[2] * s3;
    const double w = (u + k[1] * s2) + k[0] * s1;
    s3 = s2;
    s2 = s1;
    s1 = w;
    return y;
  }
  static double Step(double x, const float* k, Recursion& r, double) {
    const double y1 = Section(x, k, r.w1, r.w2, r.w3);
    const double y2 = Section(r.link, k, r.v1, r.v2, r.v3);
    r.link = double(float(y1));  // the link is kept as a float across blocks
    return y2;
  }
};

// Analog first order: input factor k[1], clipped recursion, restored by 16 one sample late;
// the high-pass is the dry input at gain G minus that.
template <bool Highpass>
struct AnalogFirstOrder {
  static constexpr int kRamped = 2;
  static double Step(double x, const float* k, Recursion& r, double dry) {
    const double lp = 16.0 * (r.w1 + r.w2);
    r.w2 = r.w1;
    r.w1 = SoftClipCubic(x * k[1] - k[0] * r.w1);
    return Highpass ? dry * x - lp : lp;
  }
};

template <bool Highpass>
struct AnalogSecondOrder {
  static constexpr int kRamped = 4;
  static double Step(double x, const float* k, Recursion& r, double dry) {
    const double lp = 16.0 * (r.w1 + 2.0 * r.w2 + r.w3);
    Shift(r, SoftClipCubic(k[2] * x + k[0] * r.w1 + k[1] * r.w2));
    return Highpass ? dry * x - lp : lp;
  }
};

enum Calculator { kLp1, kHp1, kAp1, kLp2, kHp2, kBp2, kBs2, kAp2 };

}  // namespace

struct EqKernelAccess {
  template <int Type, class S, Calculator C, GainKind G>
  struct Row {
    using Shape = S;
    static constexpr int kType = Type;
    static constexpr Calculator kCalc = C;
    static constexpr GainKind kGainKind = G;
  };

  // The block's coefficients into k, the dry gain of the analog high-passes into dry.
  template <class R>
  static void Coeffs(CEqFilter* u, float* k, double* dry) {
    const ParameterValue* p = u->params_;
    const float cutoff = float(LookupParamCurve(LoadParameterWord(&p[EqBandWord::Frequency]), CutoffIndexCurve));
    const ParameterValue gainWord = LoadParameterWord(&p[EqBandWord::Gain]);
    const float g = float(LookupParamCurve(gainWord, R::kGainKind == kBipolar ? BipolarCurve : GainCurve));
    *dry = g;
    float arg = g;
    if (R::kGainKind == kGainMinusOne) arg = g - 1.0f;
    if (R::kGainKind == kGainOver16) arg = g * 0.0625f;
    const int16_t res = int16_t(LoadParameterWord(&p[EqBandWord::Resonance]) >> 7);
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
  }

  template <class S, bool Add>
  static void Loop(CEqFilter* u, const float* in, float* out, const float* k0, const float* dk, double dry) {
    Recursion r{u->state_[0], u->state_[1], u->state_[2], u->state_[3], u->state_[4], u->state_[5],
                double(u->sectionLink_), double(u->lastInput_)};
    const int32_t n = u->blockSize_;
    float k[4] = {k0[0], k0[1], k0[2], k0[3]};
    for (int32_t j = 0; j < n; ++j) {
      // Coefficient of sample j: old + j (new - old) / N.
      if (S::kRamped) {
        for (int c = 0; c < S::kRamped; ++c) k[c] = k0[c] + float(j) * dk[c];
      }
      const float y = float(S::Step(double(in[j]), k, r, dry));
      if (Add) out[j] += y;
      else out[j] = y;
    }
    double* st = u->state_;
    st[0] = r.w1; st[1] = r.w2; st[2] = r.w3; st[3] = r.v1; st[4] = r.v2; st[5] = r.v3;
    u->sectionLink_ = float(r.link);
    u->lastInput_ = n > 0 ? in[n - 1] : u->lastInput_;
  }

  template <class R, bool Add>
  static void Kernel(CEqFilter* u, const float* in, float* out) {
    using S = typename R::Shape;
    const bool wasPrimed = u->primed_ != 0;
    float k[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    double dry;
    Coeffs<R>(u, k, &dry);
    float k0[4] = {k[0], k[1], k[2], k[3]};
    float dk[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (S::kRamped) {
      for (int c = 0; c < S::kRamped; ++c) {
        // The first block after a reset starts at the new coefficients.
        if (wasPrimed) {
          k0[c] = u->rampHistory_[c];
          dk[c] = (k[c] - k0[c]) * u->invBlockSize_;
        }
        u->rampHistory_[c] = k[c];
      }
      u->primed_ = 1;
    }
    if (!in || !out) return;
    if (u->distortionStep_ == 0) {
      Loop<S, Add>(u, in, out, k0, dk, dry);
      return;
    }
    Loop<S, false>(u, in, u->scratch_, k0, dk, dry);
    const DistortionRecord& rec = GetDistortionRecord(u->distortionStep_);
    (Add ? rec.MonoAdd : rec.MonoWrite)(u->scratch_, out, u->blockSize_, &rec);
  }

  template <class R>
  static constexpr EqKernelPair Pair() {
    return {&Kernel<R, false>, &Kernel<R, true>};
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
