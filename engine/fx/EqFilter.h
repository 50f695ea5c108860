// The EQ section: eight bands, each filtered by one CEqFilter unit per channel (the engine owns
// sixteen: a left and a right unit per band, both bound to the band's six words).
//
// A unit filters one channel block of N samples with one of the 23 filter types, optionally
// followed by one of the distortion shapers, and writes or adds its result into an output block.
// It holds the band's filter state, smooths the band's cutoff once per block, computes the
// coefficients once per block and keeps the pair of block kernels (write and add) of its type,
// chosen by SelectKernels once per host block. The kernels themselves are the EqKernels family
// (EqKernels.cpp, one template per filter structure); EqRouting.h wires the units into the five
// structures of "EQ: Filter Structure".
//
// Life: construction (kernels and words valid at once: an unbound unit reads an all-zero block)
// -> BindParams -> SetBlockSize -> Reset (engine reset) -> per host block SelectKernels -> per
// engine block one kernel call. All of it on the audio thread (or set-up while nothing renders);
// parameter words are read live, nothing allocates, nothing locks.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CEqFilter;

// Renders the unit's N samples from in into out (write form) or onto out (add form). With no
// buffers (in or out null) it only advances the cutoff smoother and the coefficient history.
using EqKernel = void (*)(CEqFilter* unit, const float* in, float* out);
// The same for the left and right units of a band at once (the result of two EqKernel calls).
using EqStereoKernel = void (*)(CEqFilter* left, CEqFilter* right, const float* inL, float* outL, const float* inR,
                                float* outR);

struct EqKernelPair {
  EqKernel write;
  EqKernel add;
  EqStereoKernel stereoWrite;
  EqStereoKernel stereoAdd;
};

constexpr int kEqTypeCount = 23;        // filter types 0..22
constexpr int kEqKernelRows = 21;       // types 21 and 22 use the rows of 13 and 14
constexpr int kEqMaxBlock = 128;        // the scratch block
extern const EqKernelPair EqKernels[kEqKernelRows];

class CEqFilter {
 public:
  CEqFilter();

  // Stores the band's words (EqBandWord), caches the bypass word and sets the cutoff smoother.
  void BindParams(const ParameterValue* block);
  // N, a multiple of 4 up to kEqMaxBlock (larger or odd sizes are cut to fit the scratch block).
  void SetBlockSize(int32_t blockSize);
  // Clears the filter state, the coefficient history and the smoother (which seeds itself again).
  void Reset();
  // From the band's "Type" step sets the two kernels (a step above 22 keeps the current ones);
  // resets the unit when the type changed or the band was switched on; stores the distortion
  // step. Returns the distortion step.
  int16_t SelectKernels();

  EqKernel GetWriteKernel() const { return writeKernel_; }
  EqKernel GetAddKernel() const { return addKernel_; }
  // The row of EqKernels the kernels come from.
  const EqKernelPair* GetKernelRow() const { return row_; }
  bool IsBypassed() const { return bypassed_ != 0; }
  int32_t GetFilterType() const { return filterType_; }
  int16_t GetDistortionStep() const { return distortionStep_; }
  int32_t GetBlockSize() const { return blockSize_; }

  // Coefficient calculators: each smooths the cutoff once (SmoothCutoff) and writes its slots.
  // First order: a = (g-1)/(g+1), b = gain g/(1+g) (low-pass) or gain/(1+g) (high-pass);
  // all-pass c = (1-g)/(1+g), gain c, -gain.
  void ComputeLowpass1Coeffs(float cutoffIndex, float gain, float* a, float* b);
  void ComputeHighpass1Coeffs(float cutoffIndex, float gain, float* a, float* b);
  void ComputeAllpass1Coeffs(float cutoffIndex, float gain, float* c, float* gc, float* minusGain);
  // Second order, feedback c1, c2 with the kernels' sign (w = x + c1 w1 + c2 w2), Q from the
  // resonance step; the all-pass gives the standard-sign pair a1, a2 (w = x - a1 w1 - a2 w2).
  void ComputeLowpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep);
  void ComputeHighpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep);
  void ComputeBandpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep);
  void ComputeBandstop2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep);
  void ComputeAllpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep);

 private:
  friend struct EqKernelAccess;

  // One step of the block-rate cutoff smoother; returns the grid index 0..8190.
  int32_t SmoothCutoff(float cutoffIndex);
  void SetSmoother();

  float rampHistory_[4];  // coefficients the previous block ended with
  double state_[6];       // w[n-1], w[n-2], w[n-3] of section 1, then of section 2
  const ParameterValue* params_;
  float sectionLink_;     // the first section's last output (cascaded types)
  int16_t distortionStep_;
  int32_t filterType_;
  uint8_t primed_;        // 0 after a reset: the smoother seeds itself, the ramps start flat
  float smoothGain_;
  float smoothFeedback_;
  float lastInput_;       // the previous block's last input (types with a late dry path)
  uint8_t bypassed_;
  double smoothState_;
  EqKernel writeKernel_;
  EqKernel addKernel_;
  const EqKernelPair* row_;
  int32_t blockSize_;
  float invBlockSize_;
  alignas(16) float scratch_[kEqMaxBlock];  // the filter's output when a distortion follows
};

}  // namespace qv
