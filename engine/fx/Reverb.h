// The reverb: the last unit of the effect chain; it writes the engine's two output blocks.
//
// It models a rectangular room (ReverbRoomTable). Each input channel is a sound source in the
// room; a listener with two ears hears, per source and ear, the direct path, four wall
// reflections, a floor and a ceiling reflection (early reflections: delayed, attenuated taps on
// the input rings), plus an eighth path that feeds the late reverberation: a band-limiting
// filter, two nested all-pass stages and six damped comb lines per channel, with a mono
// crossfeed of the late sound.
//
// The engine's chorus stage writes each dry block into the two input rings at
// GetInputWritePointer (splitting at the ring end, GetInputWritePosition / GetInputRingSize);
// then it calls Process (or ProcessAdd). CReverb holds the state, the parameters and the room
// geometry; CReverbSIMD (ReverbSIMD.cpp) renders with four-wide tap reads and block sums.
//
// Rings: the input and late-feed rings hold 16384 samples up to 48 kHz and grow with the rate
// (32768 to 96 kHz, 65536 to 192 kHz) so the longest hall's taps fit at every rate; tap delays
// are multiples of 4 and clamped to their ring, so a four-wide read never crosses the ring end.
// Reset is cheap enough for the audio thread: the big rings are not cleared, the samples written
// before the reset are zeroed just before they would be read.
//
// Threads: construction, destruction and SetSampleRate on the set-up thread while nothing
// renders; everything else on the audio thread, without allocation or locks.
#pragma once
#include <cstdint>

#include "core/DspPrimitives.h"
#include "params/ParamTypes.h"

namespace qv {

class CEngineContext;
class CSharedEngineState;

struct ReverbRoom {
  float width, height, depth;  // W, H, D (m)
  float listenerX, listenerY;
  float z;                     // listener and source height
  const char* name;
};
extern const ReverbRoom ReverbRoomTable[8];

struct ReverbTap {
  float path;       // m
  float gain;       // 1 / path (0 for a path of 0)
  int32_t delay;    // samples, a multiple of 4
  int32_t readPos;
  float delayUnrounded;
};

struct ReverbCombLine {
  int32_t length;
  float decay;            // g_k
  DampedCombState line;   // ring of kReverbCombSize
  void* raw;
};

struct ReverbAllpass {
  int32_t outerDelay, innerDelay;
  NestedAllpassState line;
  void* raw;
};

constexpr int kReverbTapsPerEar = 8;  // 0 direct, 1..4 walls, 5 floor, 6 ceiling, 7 late feed
constexpr int kReverbCombCount = 12;
constexpr int32_t kReverbCombSize = 8192;
constexpr int32_t kReverbAllpassSize = 1024;
constexpr int32_t kReverbMaxBlock = 128;

class CReverb {
 public:
  CReverb(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState);
  virtual ~CReverb();
  CReverb(const CReverb&) = delete;
  CReverb& operator=(const CReverb&) = delete;

  // One engine block from the input rings into the outputs (replacing / adding). Empty here.
  virtual void Process(float* outL, float* outR);
  virtual void ProcessAdd(float* outL, float* outR);

  void BindParams(const ParameterValue* block);
  // N (a multiple of 4 up to 128) and the host block; the update interval follows at Reset.
  void SetBlockSize(int32_t blockSize, int32_t hostBlockSize);
  // Set-up thread: rate-dependent lengths and ring sizes; the reverb starts empty.
  void SetSampleRate(int32_t sampleRate);
  void Reset();
  void UpdateParams();
  void ComputeEarlyReflections();
  // Samples the reverb keeps sounding: 2 (reverb time + the longest late-feed delay).
  int32_t GetTailLength() const;

  // Where the engine writes the next dry block: the ring start while bypassed.
  float* GetInputWritePointer(int channel);
  // The input write position (0 while bypassed) and the ring length at which a block splits.
  int32_t GetInputWritePosition() const;
  int32_t GetInputRingSize() const { return ringSize_; }

  // For tests and the benchmark.
  const ReverbTap& GetTap(int source, int ear, int path) const { return taps_[source & 1][ear & 1][path & 7]; }
  const ReverbCombLine& GetComb(int k) const { return combs_[k]; }
  const ReverbAllpass& GetAllpass(int k) const { return allpasses_[k & 3]; }
  float GetWet() const { return wet_; }
  int32_t GetReverbTimeSamples() const { return reverbTimeSamples_; }

 protected:
  void Allocate();
  void Free();
  void SetAllpassDelays();
  bool IsBypassedWord() const;
  // Zeroes what a read of n samples at pos of an input or late-feed ring would take from before
  // the reset.
  void ClearStaleInput(float* ring, int32_t pos, int32_t n);

  const ParameterValue* params_;
  CEngineContext* engine_;
  CSharedEngineState* sharedState_;
  int32_t sampleRate_;
  int32_t blockSize_;
  int32_t hostBlocks_;
  float invHostBlocks_;

  int32_t ringSize_;
  int32_t ringMask_;
  float* inputRing_[2];
  float* lateRing_[2];
  void* ringRaw_;
  int32_t writeOffset_;
  int32_t ringWritten_;  // input samples written since the reset, up to the ring size

  float sourceX_[2], sourceY_[2], sourceZ_[2];
  ReverbTap taps_[2][2][kReverbTapsPerEar];  // [source][ear][path]

  ReverbCombLine combs_[kReverbCombCount];
  // The combs' writers start at position 0 after a reset and after every move of their positions:
  // combWritten_ counts the samples since the last of these, combFresh_ the positions written
  // since the reset (a move keeps what was written where it is).
  int32_t combWritten_;
  int32_t combFresh_;
  ReverbAllpass allpasses_[4];

  float* work_[4];       // left 1, left 2, right 1, right 2
  float* early_[2];      // the early reflections of the block
  void* workRaw_;

  float lowCutGain_, lowCutFeedback_;    // high-pass
  float highCutGain_, highCutFeedback_;  // low-pass
  BandPassState band_[2][2];
  HighPassState lowCutOnly_[2];          // ProcessAdd's late feed

  float* cross_;
  int32_t crossSize_;
  int32_t crossWrite_, crossRead_;
  void* crossRaw_;

  float wet_;
  int32_t reverbTimeSamples_;
  int32_t maxLateDelay_;
  int32_t d25_;
  float cachedRoom_, cachedDistance_, cachedPan_, cachedWidth_;
  float cachedTime_;
  int32_t cachedHighCut_;
  uint8_t wasBypassed_;
  int32_t updateCounter_;
  int32_t updateInterval_;
};

// Block routines of CReverbSIMD's render (ReverbSIMD.cpp).
struct ReverbTapRead {
  const float* ring;  // 16-byte aligned, length mask + 1
  int32_t* pos;       // a multiple of 4; advanced by n
  float gain;
};
// dst = the sum of the taps in order (ReadRingScaled of the first, ReadRingScaledAdd of the
// rest); n a multiple of 4, dst 16-byte aligned.
void ReverbSumTaps(const ReverbTapRead* taps, int count, float* dst, int32_t n, int32_t mask);
// The twelve combs as DampedCombBlock (lines 0 and 1) and DampedCombBlockAdd (the rest), even
// lines on the left, odd on the right, in double instead of extended precision.
void ReverbCombPairs(ReverbCombLine* lines, const float* inL, const float* inR, float* outL, float* outR, int32_t n);

class CReverbSIMD : public CReverb {
 public:
  using CReverb::CReverb;
  void Process(float* outL, float* outR) override;
  void ProcessAdd(float* outL, float* outR) override;

 private:
  template <bool Add>
  void Render(float* outL, float* outR);
};

}  // namespace qv
