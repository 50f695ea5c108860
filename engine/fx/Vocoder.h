// A 16-band channel vocoder (the engine owns two, left and right, run inside its voice mix).
//
// A modulator is split by a fixed analysis bank (quarter-octave bands half an octave apart from
// 64 Hz); the level of each analysis band, followed with separate attack and decay times,
// controls the matching band of the carrier, split by a synthesis bank whose start frequency and
// spacing the user sets. Every section is a bilinear band-pass with unity gain at its centre;
// each band runs two sections in series on both paths. The carrier reaches the output four
// samples late and the envelope five, also across blocks.
//
// Bands whose synthesis band would reach the Nyquist frequency are skipped, and so are bands
// whose analysis band does (at rates below about 25.3 kHz the top analysis band would otherwise
// turn into an unstable filter and fill the output with NaN).
//
// Audio thread for Process, Reset, UpdateBands; construction and SetSampleRate on the set-up
// thread. No allocation, no locks.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;

constexpr int kVocoderBands = 16;

struct VocoderBand {
  float anaC1, anaC2, anaB0;  // fixed analysis band
  float synC1, synC2, synB0;  // adjustable synthesis band
  double ana1[3], ana2[3], syn1[3], syn2[3];  // w[n-1], w[n-2], w[n-3] of each section
  double envelope;
  // Section outputs carried one sample: analysis 1 -> 2, analysis 2 -> envelope, synthesis
  // 1 -> 2, synthesis 2 -> output.
  float carry[4];
  float active;          // 1.0 when the synthesis band lies below the Nyquist frequency
  uint8_t analysisValid; // the analysis band lies below the Nyquist frequency
};

// Band-pass from the edges lo and hi (Hz) at rate fs: w = x + c1 w1 + c2 w2, y = b0 (w - w2),
// unity gain at the (warped) centre. False, and zeros, when an edge is at or above fs / 2.
bool DesignVocoderSection(double lo, double hi, double fs, float* c1, float* c2, float* b0);

class CVocoder {
 public:
  CVocoder(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState);

  void SetSampleRate(int32_t sampleRate);
  void DesignFixedBands();
  // Redesigns the synthesis bank when "Frequency Spacing" or "Initial Frequency" changed.
  void UpdateBands();
  void ClearBands();
  void Reset();
  void BindParams(const ParameterValue* block);
  void SetBlockSize(int32_t blockSize, int32_t hostBlockSize);
  // blockSize samples from modulator and carrier into out (replacing it).
  void Process(const float* modulator, const float* carrier, float* out);

  const VocoderBand& GetBand(int i) const { return bands_[i & 15]; }
  bool IsBandProcessed(int i) const;
 private:
  float BandGain(int i) const;

  VocoderBand bands_[kVocoderBands];
  int32_t sampleRate_;
  int32_t bandCount_;
  int32_t blockSize_;
  int32_t hostBlockSize_;
  float analysisStart_;               // 64 Hz
  double analysisSpacingExponent_;    // 0.5 octave
  double analysisHalfWidthExponent_;  // 0.125 octave
  float synthesisBase_;               // 64 Hz
  double synthesisHalfWidthExponent_;
  const ParameterValue* params_;
  CEngineContext* engine_;
  [[maybe_unused]] CSharedEngineState* sharedState_;
  int32_t updateCounter_;
  int32_t updateInterval_;
  int16_t cachedSpacingStep_;
  int16_t cachedInitialStep_;
};

}  // namespace qv
