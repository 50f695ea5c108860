/*
 * Keeps the parameters, geometry, buffers and ring positions of a room reverb; the rendering
 * itself is in CReverbSIMD. The constructor and SetSampleRate run Allocate, which sizes the
 * buffers from the sample rate, and then Reset, which sets positions and empties the caches.
 * During rendering, UpdateParams must run before ComputeEarlyReflections, because the late-feed
 * delay subtracts the d25_ that it sets. UpdateParams tunes the filters and comb lines, and
 * ComputeEarlyReflections turns source and ear positions into tap gains, delays and read positions
 * relative to writeOffset_. Both skip their costly part while the settings they depend on are
 * unchanged.
 */
#include "fx/Reverb.h"

#include <cmath>
#include <cstring>

#include "core/EngineContext.h"
#include "filter/FilterTables.h"
#include "fx/UnitWords.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

// Sizes are stored as width, height, depth, while the names show width x depth x height. Rows 0 to
// 3 are rooms and 4 to 7 halls; ComputeEarlyReflections relies on that order when it doubles the
// wet level.
const ReverbRoom ReverbRoomTable[8] = {
    {5.0f, 3.0f, 4.0f, 2.5f, 1.0f, 1.0f, "Room 1 (5.0 x 4.0 x 3.0)"},
    {6.0f, 4.0f, 4.5f, 3.0f, 1.0f, 1.0f, "Room 2 (6.0 x 4.5 x 4)"},
    {7.0f, 4.5f, 5.0f, 3.5f, 1.0f, 1.0f, "Room 3 (7.0 x 5.0 x 4.5)"},
    {8.0f, 5.0f, 6.0f, 3.5f, 1.0f, 1.0f, "Room 4 (8.0 x 6.0 x 5.0)"},
    {20.0f, 15.0f, 25.0f, 10.0f, 4.0f, 1.0f, "Hall 1 (20.0 x 25.0 x 15.0)"},
    {25.0f, 20.0f, 30.0f, 12.5f, 5.0f, 1.0f, "Hall 2 (25.0 x 30.0 x 20.0)"},
    {30.0f, 25.0f, 35.0f, 15.0f, 6.0f, 1.0f, "Hall 3 (30.0 x 35.0 x 25)"},
    {45.0f, 30.0f, 40.0f, 22.5f, 7.0f, 1.0f, "Hall 4 (45.0 x 40.0 x 30.0)"},
};

namespace {
// Nested all-pass records: outer and inner delay (ms), outer and inner coefficient.
const struct { float outerMs, innerMs, a, b; } kAllpassDesign[4] = {
    {1.1f, 0.5f, 0.6f, 0.5f}, {1.2f, 0.4f, 0.61f, 0.49f}, {4.1f, 2.1f, 0.8f, 0.7f}, {4.0f, 2.2f, 0.79f, 0.71f}};

// Must stay a power of two: ringMask_ is the size minus 1, and positions wrap by masking.
constexpr int32_t kBaseRingSize = 16384;

float CurveOf(const ParameterValue* p, int32_t word, const float* curve) {
  return float(LookupParamCurve(LoadParameterWord(&p[word]), curve));
}

// A cutoff word read by step only: the grid point, truncated.
int32_t CutoffIndexOf(const ParameterValue* p, int32_t word) { return int32_t(CutoffIndexCurve[StepOf(p, word, 127)]); }

// Input and late-feed rings: the longest hall path must fit at the rate.
int32_t RingSizeFor(int32_t sampleRate) {
  return sampleRate <= 48000 ? kBaseRingSize : (sampleRate <= 96000 ? 2 * kBaseRingSize : 4 * kBaseRingSize);
}

// Truncates to a table index held within 0..8191, so the length used is the table's entry and not
// the computed value itself.
int32_t LineLength(double samples) {
  int32_t i = int32_t(samples);
  i = i < 0 ? 0 : (i > 8191 ? 8191 : i);
  return ReverbLineLengthTable[i];
}

// Length of a reflected path for a wall at distance a, with offsets b along and c across it.
float ReflectionPathLength(float a, float b, float c) {
  // With b at 0, v below would be 0 and the division 0 / 0. The returned 0 later gives the tap a
  // gain of 0.
  if (b == 0.0f) return 0.0f;
  // After this, a is the wall distance of the farther of the two points and c is how much nearer
  // the other one is.
  if (c < 0.0f) {
    a = a - c;
    c = -c;
  }
  const float ab = std::fabs(b);
  // v is how far along the wall the bounce point lies from the farther point. The first leg is
  // sqrt(a*a + v*v), and the second is the same leg scaled by (v - f) / v. With a = 3, b = 4, c =
  // 1: f = 0.8, v = 2.4, path = 1.667 * 3.842 = 6.40, the same as the mirror-image distance
  // sqrt(4*4 + 5*5).
  const float f = ab * c / (2.0f * a - c);
  const float v = (f + ab) * 0.5f;
  return ((v - f) / v + 1.0f) * std::sqrt(a * a + v * v);
}

// The eight paths from a source to an ear in a room of W x D x H.
void ComputeWallPaths(const float s[3], const float l[3], float w, float d, float h, float* path) {
  const float dx = s[0] - l[0], dy = s[1] - l[1];
  path[0] = std::sqrt(dx * dx + dy * dy);  // heights do not enter the direct path
  path[1] = ReflectionPathLength(s[1], dx, dy);
  path[2] = ReflectionPathLength(d - s[1], dx, -dy);
  path[3] = ReflectionPathLength(s[0], dy, dx);
  path[4] = ReflectionPathLength(w - s[0], dy, -dx);
  // Source and ear share one height, so the bounce lies halfway along the direct path and the two
  // legs are equal.
  path[5] = 2.0f * std::sqrt(s[2] * s[2] + path[0] * path[0] * 0.25f);
  path[6] = 2.0f * std::sqrt((h - s[2]) * (h - s[2]) + path[0] * path[0] * 0.25f);
  // The late feed is placed at or beyond the ceiling path, by a tenth of the difference between
  // ceiling and floor paths.
  path[7] = path[6] + 0.1f * std::fabs(path[6] - path[5]);
}
}  // namespace

CReverb::CReverb(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState)
    : params_(kUnboundWords),
      engine_(engine),
      sharedState_(sharedState),
      sampleRate_(sampleRate > 0 ? sampleRate : 44100),
      blockSize_(64),
      hostBlocks_(1),
      invHostBlocks_(1.0f),
      ringSize_(0),
      ringMask_(0),
      inputRing_{},
      lateRing_{},
      ringRaw_(nullptr),
      writeOffset_(0),
      ringWritten_(0),
      sourceX_{},
      sourceY_{},
      sourceZ_{},
      taps_{},
      combs_{},
      combWritten_(0),
      combFresh_(0),
      allpasses_{},
      work_{},
      early_{},
      workRaw_(nullptr),
      lowCutGain_(0.0f),
      lowCutFeedback_(0.0f),
      highCutGain_(0.0f),
      highCutFeedback_(0.0f),
      band_{},
      lowCutOnly_{},
      cross_(nullptr),
      crossSize_(0),
      crossWrite_(0),
      crossRead_(0),
      crossRaw_(nullptr),
      wet_(0.0f),
      reverbTimeSamples_(0),
      maxLateDelay_(0),
      d25_(0),
      cachedRoom_(-1.0f),
      cachedDistance_(-1.0f),
      cachedPan_(-1.0f),
      cachedWidth_(-1.0f),
      cachedTime_(0.0f),
      cachedHighCut_(0),
      wasBypassed_(1),
      updateCounter_(0),
      updateInterval_(8) {
  if (engine_) {
    const int32_t n = engine_->GetBlockSize();
    if (n > 0) blockSize_ = n;
  }
  Allocate();
  Reset();
}

CReverb::~CReverb() { Free(); }

void CReverb::Allocate() {
  ringSize_ = RingSizeFor(sampleRate_);
  ringMask_ = ringSize_ - 1;
  // One allocation holds four rings in a row: input left, input right, late left, late right. Only
  // ringRaw_ owns it.
  float* rings = static_cast<float*>(AllocateAligned(4 * ringSize_, &ringRaw_, sizeof(float)));
  std::memset(rings, 0, sizeof(float) * size_t(4 * ringSize_));
  for (int c = 0; c < 2; ++c) {
    inputRing_[c] = rings + c * ringSize_;
    lateRing_[c] = rings + (2 + c) * ringSize_;
  }
  for (ReverbCombLine& k : combs_) {
    k.line.Ring = static_cast<float*>(AllocateAligned(kReverbCombSize, &k.raw, sizeof(float)));
    std::memset(k.line.Ring, 0, sizeof(float) * kReverbCombSize);
    k.line.Mask = kReverbCombSize - 1;
  }
  // These rings, like the crossfeed ring below, are not zeroed here, so Reset has to follow before
  // anything renders.
  for (ReverbAllpass& a : allpasses_) {
    float* r = static_cast<float*>(AllocateAligned(2 * kReverbAllpassSize, &a.raw, sizeof(float)));
    a.line.RingA = r;
    a.line.RingB = r + kReverbAllpassSize;
  }
  float* w = static_cast<float*>(AllocateAligned(6 * kReverbMaxBlock, &workRaw_, sizeof(float)));
  std::memset(w, 0, sizeof(float) * 6 * kReverbMaxBlock);
  for (int i = 0; i < 4; ++i) work_[i] = w + i * kReverbMaxBlock;
  early_[0] = w + 4 * kReverbMaxBlock;
  early_[1] = w + 5 * kReverbMaxBlock;
  crossSize_ = sampleRate_ > 48000 ? 512 : 256;
  cross_ = static_cast<float*>(AllocateAligned(crossSize_, &crossRaw_, sizeof(float)));
  SetAllpassDelays();
}

// Only the owning raw pointers are nulled. The ring and block pointers derived from them stay
// stale until Allocate runs again.
void CReverb::Free() {
  FreeAligned(ringRaw_);
  ringRaw_ = nullptr;
  for (ReverbCombLine& k : combs_) {
    FreeAligned(k.raw);
    k.raw = nullptr;
  }
  for (ReverbAllpass& a : allpasses_) {
    FreeAligned(a.raw);
    a.raw = nullptr;
  }
  FreeAligned(workRaw_);
  workRaw_ = nullptr;
  FreeAligned(crossRaw_);
  crossRaw_ = nullptr;
}

void CReverb::SetAllpassDelays() {
  for (int k = 0; k < 4; ++k) {
    ReverbAllpass& a = allpasses_[k];
    a.outerDelay = LineLength(double(kAllpassDesign[k].outerMs) * sampleRate_ / 1000.0);
    a.innerDelay = LineLength(double(kAllpassDesign[k].innerMs) * sampleRate_ / 1000.0);
    a.line.A = kAllpassDesign[k].a;
    a.line.B = kAllpassDesign[k].b;
  }
}

void CReverb::SetSampleRate(int32_t sampleRate) {
  if (sampleRate <= 0) return;
  Free();
  // The rate must be stored before Allocate, which derives the ring sizes and all-pass delays from
  // it.
  sampleRate_ = sampleRate;
  Allocate();
  Reset();
}

void CReverb::BindParams(const ParameterValue* block) {
  params_ = block ? block : kUnboundWords;
  // Taking over the new block's bypass state keeps the next render from seeing a change of binding
  // as leaving bypass, which would restart the filters.
  wasBypassed_ = IsBypassedWord();
}

bool CReverb::IsBypassedWord() const { return LoadParameterWord(&params_[ReverbWord::Bypass]) != 0; }

void CReverb::SetBlockSize(int32_t blockSize, int32_t hostBlockSize) {
  // Rounds down to a multiple of 4, then limits to 4..128: 70 becomes 68, 3 becomes 4 and 500
  // becomes 128.
  int32_t n = blockSize & ~3;
  blockSize_ = n < 4 ? 4 : (n > kReverbMaxBlock ? kReverbMaxBlock : n);
  hostBlocks_ = hostBlockSize / blockSize_;
  // A host block shorter than the engine block makes hostBlocks_ 0, so the inverse is set to 0
  // instead of dividing.
  invHostBlocks_ = hostBlocks_ > 0 ? 1.0f / float(hostBlocks_) : 0.0f;
}

void CReverb::Reset() {
  // The input, late-feed and comb rings are not cleared: samples older than the reset are
  // zeroed just before they would be read. The small buffers are cleared here.
  writeOffset_ = 0;
  // A count of 0 marks the whole input and late-feed rings as older than the reset; combFresh_
  // does the same for the comb rings.
  ringWritten_ = 0;
  combWritten_ = 0;
  combFresh_ = 0;
  for (ReverbCombLine& k : combs_) {
    k.line.WritePos = 0;
    k.line.ReadPos = 0;
    k.line.S = 0.0;
  }
  for (ReverbAllpass& a : allpasses_) {
    // RingB directly follows RingA in one allocation, so this clears both.
    std::memset(a.line.RingA, 0, sizeof(float) * 2 * kReverbAllpassSize);
    a.line.WritePos = 0;
    // The reader trails write position 0 by the delay, wrapped into the ring: a delay of 52 starts
    // at 972.
    a.line.ReadPosA = (-a.outerDelay) & (kReverbAllpassSize - 1);
    a.line.ReadPosB = (-a.innerDelay) & (kReverbAllpassSize - 1);
  }
  std::memset(cross_, 0, sizeof(float) * size_t(crossSize_));
  crossWrite_ = 0;
  crossRead_ = crossSize_ / 2;
  for (auto& c : band_) c[0] = c[1] = BandPassState{0.0, 0.0};
  for (HighPassState& h : lowCutOnly_) h = HighPassState{0.0, 0.0};
  // No room has index -1, so the next ComputeEarlyReflections cannot return early. It must run,
  // since the tap read positions still refer to the old write offset.
  cachedRoom_ = cachedDistance_ = cachedPan_ = cachedWidth_ = -1.0f;
  cachedTime_ = 0.0f;
  cachedHighCut_ = 0;
  updateCounter_ = 0;
  // Parameters are refreshed about every 512 samples, or 1024 above 48 kHz: 8 blocks of 64. The
  // interval is used as a modulus, so it may not drop to 0.
  updateInterval_ = (sampleRate_ > 48000 ? 1024 : 512) / blockSize_;
  if (updateInterval_ < 1) updateInterval_ = 1;
}

void CReverb::UpdateParams() {
  const float t = RatioCurve[StepOf(params_, ReverbWord::ReverbTime, 127)] * 1000.0f;  // ms
  const int32_t hc = CutoffIndexOf(params_, ReverbWord::HighCut);
  const int32_t hc2 = CutoffIndexOf(params_, ReverbWord::HighCut2);
  const int32_t lc = CutoffIndexOf(params_, ReverbWord::LowCut);
  ComputeOnePoleHighpassCoeffs(TanWarpTable[lc], 1.0f, &lowCutGain_, &lowCutFeedback_);
  // The high cuts use the upper half of the grid at half resolution.
  ComputeOnePoleLowpassCoeffs(TanWarpTable[4096 + (hc2 >> 1)], 1.0f, &highCutGain_, &highCutFeedback_);
  const double fs = sampleRate_;
  // Set before the early return because ComputeEarlyReflections needs it even when the combs stay
  // unchanged.
  d25_ = int32_t(fs * 25.0 / 1000.0);
  if (t == cachedTime_ && hc == cachedHighCut_) return;
  cachedTime_ = t;
  cachedHighCut_ = hc;
  reverbTimeSamples_ = int32_t(fs * double(t) / 1000.0);
  const int32_t d35 = int32_t(fs * 35.0 / 1000.0);
  // Spreads the twelve lines from 25 ms to just under 35 ms. At 48 kHz d25_ is 1200, d35 is 1680
  // and the step 40, so the lengths looked up run from 1200 to 1640.
  const int32_t step = (d35 - d25_) / 12;
  for (int k = 0; k < kReverbCombCount; ++k) {
    ReverbCombLine& line = combs_[k];
    line.length = LineLength(d25_ + k * step);
    // A delay of length: the ring's content stays where it is.
    line.line.WritePos = 0x1fff;
    // The comb advances its write position before storing, so the first write lands at 0 while the
    // reader starts exactly length samples behind: 1200 gives 6992.
    line.line.ReadPos = (0x2000 - line.length) & 0x1fff;
    // q is the number of whole trips round the line within the reverb time, and the gain per trip
    // is chosen so that q trips reach 0.001 (-60 dB). With 96000 samples and a length of 1200, q
    // is 80 and decay about 0.917. A time shorter than the line gives 0.
    const int32_t q = line.length > 0 ? reverbTimeSamples_ / line.length : 0;
    line.decay = q > 0 ? float(std::pow(0.001, 1.0 / q)) : 0.0f;
    // Each later line is damped 32 grid points lower than the one before it; the clamp keeps the
    // index within 0..8192.
    int32_t gi = 4096 + ((hc - 64 * k) >> 1);
    gi = gi < 0 ? 0 : (gi > 8192 ? 8192 : gi);
    ComputeOnePoleLowpassCoeffsDouble(TanWarpTable[gi], line.decay, &line.line.C, &line.line.K);
  }
  // The positions moved: the writers start again at position 0, over what they wrote since the
  // reset; what lies beyond that is older than the reset and is zeroed before it is read.
  combWritten_ = 0;
}

void CReverb::ComputeEarlyReflections() {
  const int32_t r = StepOf(params_, ReverbWord::RoomType, 7);
  const ReverbRoom& room = ReverbRoomTable[r];
  // Curve values from 0 to 1 move the sources from 1 m in front of the listener to 1 m before the
  // far wall. In Room 1 that is 1 to 2 m.
  const float dist = CurveOf(params_, ReverbWord::Distance, LinearUnitCurve) * ((room.depth - room.listenerY) - 2.0f) + 1.0f;
  const float pan = CurveOf(params_, ReverbWord::Pan, BipolarCurve) * (room.width - 2.0f) * 0.5f;
  const float width = CurveOf(params_, ReverbWord::Width, LinearUnitCurve) * (room.width - 2.0f) * 0.5f;
  float wet = IsBypassedWord() ? 0.0f : CurveOf(params_, ReverbWord::WetAmount, LinearUnitCurve);
  if (r > 3) wet *= 2.0f;  // halls
  // Stored before the cache test, so wet and bypass changes take effect without recomputing the
  // geometry or moving the tap readers.
  wet_ = wet;
  if (float(r) == cachedRoom_ && dist == cachedDistance_ && pan == cachedPan_ && width == cachedWidth_) return;
  cachedRoom_ = float(r);
  cachedDistance_ = dist;
  cachedPan_ = pan;
  cachedWidth_ = width;

  float paths[2][2][kReverbTapsPerEar];
  float shortest = 1000.0f;
  for (int c = 0; c < 2; ++c) {
    // Source 0 sits width to the left of the panned centre and source 1 width to the right: in
    // Room 1 with pan 0 and width 1, at 1.5 and 3.5 m.
    float x = room.listenerX + pan - width + 2.0f * float(c) * width;
    x = x < 1.0f ? 1.0f : (x > room.width - 1.0f ? room.width - 1.0f : x);
    sourceX_[c] = x;
    sourceY_[c] = room.listenerY + dist;
    sourceZ_[c] = room.z;
    const float s[3] = {sourceX_[c], sourceY_[c], sourceZ_[c]};
    for (int e = 0; e < 2; ++e) {
      const float l[3] = {room.listenerX + (e == 0 ? -0.1f : 0.1f), room.listenerY, room.z};
      ComputeWallPaths(s, l, room.width, room.depth, room.height, paths[c][e]);
      // Delays are counted from the shortest of the four direct paths, so the earliest sound
      // arrives without delay.
      if (paths[c][e][0] < shortest) shortest = paths[c][e][0];
    }
  }
  const float samplesPerMetre = float(sampleRate_) / 340.0f;  // speed of sound 340 m/s
  // A read of a block at this delay must find every sample still in the ring.
  const int32_t longest = ringSize_ - blockSize_;
  maxLateDelay_ = 0;
  for (int c = 0; c < 2; ++c) {
    for (int e = 0; e < 2; ++e) {
      for (int k = 0; k < kReverbTapsPerEar; ++k) {
        ReverbTap& tap = taps_[c][e][k];
        tap.path = paths[c][e][k];
        tap.gain = tap.path != 0.0f ? 1.0f / tap.path : 0.0f;
        tap.delayUnrounded = (tap.path - shortest) * samplesPerMetre;
        float f = tap.delayUnrounded;
        // Keeps the value within what int32_t can hold. A NaN fails both comparisons and then f ==
        // f, so it becomes 0.
        f = f > 1e8f ? 1e8f : (f < -1e8f ? -1e8f : (f == f ? f : 0.0f));
        int32_t d = int32_t(std::lrint(f));
        if (k == 7) {
          // The tail length uses the delay before the 25 ms are taken off; the comb lines add
          // roughly that time again.
          if (d > maxLateDelay_) maxLateDelay_ = d;
          d -= d25_;
          if (d < blockSize_) d = blockSize_;
        }
        // The tap readers move aligned groups of four.
        d = d < 0 ? 0 : d & ~3;
        if (d > longest) d = longest;
        tap.delay = d;
        // Places the reader relative to the current write position; from then on both advance by
        // one block per render.
        tap.readPos = (writeOffset_ - d) & ringMask_;
      }
    }
  }
}

int32_t CReverb::GetTailLength() const {
  // Summed in 64 bits so that doubling cannot overflow, then limited to the int32_t range.
  const int64_t t = 2 * (int64_t(reverbTimeSamples_) + maxLateDelay_);
  return int32_t(t > INT32_MAX ? INT32_MAX : t);
}

float* CReverb::GetInputWritePointer(int channel) {
  float* ring = inputRing_[channel & 1];
  // While bypassed, rendering takes the dry block from the ring start and does not advance
  // writeOffset_, so the engine has to write there too.
  return IsBypassedWord() ? ring : ring + writeOffset_;
}

int32_t CReverb::GetInputWritePosition() const { return IsBypassedWord() ? 0 : writeOffset_; }

void CReverb::ClearStaleInput(float* ring, int32_t pos, int32_t n) {
  // The block at the write position is already written when the taps read.
  ClearStaleRing(ring, ringMask_, 0, 0, ringWritten_ + n, pos, n);
}

// The base class leaves the output blocks untouched; CReverbSIMD overrides both methods.
void CReverb::Process(float*, float*) {}
void CReverb::ProcessAdd(float*, float*) {}

}  // namespace qv
