// Several voices' doubles side by side, one voice per lane, with the arithmetic the voices' lane
// kernels use (VoiceLanes.h): lane by lane, operands in the order written, so each lane computes
// the IEEE results of the one-voice code. Plain vector arithmetic of the compiler, no processor
// set of its own: the functions are always inlined, and take the set of the kernel they land in
// (so SoftClipCubic of DspPrimitives.h, which is compiled for no particular set, can take them).
#pragma once

namespace qv {

#define QV_LANES_INLINE inline __attribute__((always_inline))

typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

// K vectors V of the processor's own width (wider ones the compiler
// splits badly), with the arithmetic the loops use, lane by lane and operands in the order
// written.
template <class V, int K>
struct DoubleLanes {
  using M = decltype(V{} > 0.0);  // a lane mask: all ones where a comparison holds
  V v[K];
#define QV_LANES_OP(op)                                                                    \
  friend QV_LANES_INLINE DoubleLanes operator op(DoubleLanes a, const DoubleLanes& b) {    \
    for (int k = 0; k < K; ++k) a.v[k] = a.v[k] op b.v[k];                                 \
    return a;                                                                              \
  }                                                                                        \
  friend QV_LANES_INLINE DoubleLanes operator op(double s, DoubleLanes b) {                \
    for (int k = 0; k < K; ++k) b.v[k] = s op b.v[k];                                      \
    return b;                                                                              \
  }                                                                                        \
  friend QV_LANES_INLINE DoubleLanes operator op(DoubleLanes a, double s) {                \
    for (int k = 0; k < K; ++k) a.v[k] = a.v[k] op s;                                      \
    return a;                                                                              \
  }                                                                                        \
  QV_LANES_INLINE DoubleLanes& operator op##=(const DoubleLanes& b) { return *this = *this op b; }
  QV_LANES_OP(+)
  QV_LANES_OP(-)
  QV_LANES_OP(*)
#undef QV_LANES_OP
  QV_LANES_INLINE DoubleLanes operator-() const {
    DoubleLanes r;
    for (int k = 0; k < K; ++k) r.v[k] = -v[k];
    return r;
  }
  // What SoftClipCubic (core/DspPrimitives.h) needs, lane by lane as its double form does it:
  // a constant in every lane, |v| (the sign bit cleared), and Min/Max as b < a ? b : a and
  // b > a ? b : a (so a NaN in a passes).
  DoubleLanes() = default;
  explicit QV_LANES_INLINE DoubleLanes(double s) {
    for (int k = 0; k < K; ++k) v[k] = V{} + s;
  }
  friend QV_LANES_INLINE DoubleLanes Abs(DoubleLanes a) {
    for (int k = 0; k < K; ++k) a.v[k] = (V)((M)a.v[k] & ~(M)(-V{}));  // -V{} is -0.0: the sign bit
    return a;
  }
  friend QV_LANES_INLINE DoubleLanes Min(DoubleLanes a, const DoubleLanes& b) {
    for (int k = 0; k < K; ++k) a.v[k] = (V)(((M)b.v[k] & (b.v[k] < a.v[k])) | ((M)a.v[k] & ~(b.v[k] < a.v[k])));
    return a;
  }
  friend QV_LANES_INLINE DoubleLanes Max(DoubleLanes a, const DoubleLanes& b) {
    for (int k = 0; k < K; ++k) a.v[k] = (V)(((M)b.v[k] & (b.v[k] > a.v[k])) | ((M)a.v[k] & ~(b.v[k] > a.v[k])));
    return a;
  }
  static QV_LANES_INLINE DoubleLanes Splat(double s) {
    DoubleLanes r;
    for (int k = 0; k < K; ++k) r.v[k] = V{} + s;
    return r;
  }
  static constexpr int kPer = int(sizeof(V) / sizeof(double));
  QV_LANES_INLINE double Get(int j) const { return v[j / kPer][j % kPer]; }
  QV_LANES_INLINE void Set(int j, double x) { v[j / kPer][j % kPer] = x; }
};

#undef QV_LANES_INLINE

}  // namespace qv
