// The layer oscillator of a voice ("Osc 1".."Osc 3"): eight waves, each a harmonic (0..32) of a
// sine, triangle, square or sawtooth table or white noise, with its own level, phase, tone and
// operator, shaped by a 22-band spectral EQ, a saturation limit, an optional clip shaper and an
// averaging filter.
//
// How it fits:
// - The voice owns three per voice and wires them: port 0 the layer's amplitude envelope (element
//   0 is the level of the block; its state says when the note has ended), port 1 the layer's
//   frequency envelope (element 0 is the phase increment of the block; the envelope computes it
//   from UpdatePitch), ports 2, 3 and 4 the AM, FM and PM sources (full blocks).
// - NoteOn picks one of two modes for the whole note:
//   stored-table mode (interpolation points 2): only wave 1 sounds, or waves 1 and 2 are the same
//   wave and nothing else sounds. It plays a band-limited table of the 1024-sample bank at the
//   wave's harmonic, as one phase, as two phases combined by wave 2's operator (dual phase), or as
//   filtered noise. The wave's level travels in the amplitude envelope (GetEnvelopeLevelScale).
//   computed-table mode (interpolation points 8): it sums its waves into a 512-sample table of
//   its own, one wave per control sub-block (UpdateControl, run from the 8-point kernels), and
//   plays the newest complete table. Of its three rings one is playing and two are free for the
//   next sum and its post-processing, so a table is never written while it plays.
// - A unison copy (a unison voice's oscillator) owns no rings: it plays its unison master's
//   table, which the master (rendered first in the block) keeps current.
// - Rendering goes through the kernel families of osc/AdditiveKernels.h; SelectRenderKernels
//   picks the write and add members once the note's routing is final.
//
// Threads: everything runs on the audio thread (the voice's note handling and render list) or
// during set-up; parameter words are read in place and may change at any time.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"
#include "core/PitchSource.h"
#include "osc/WavetableSets.h"

namespace qv {

constexpr int kAdditiveWaveCount = 8;
constexpr int32_t kAdditiveTableLength = 512;  // computed tables
constexpr int32_t kAdditiveMaxBlock = 256;      // the voice's pool blocks

enum AdditiveWaveType : int32_t {
  kWaveSine = 0, kWaveTriangle = 1, kWaveSquare = 2, kWaveSawtooth = 3, kWaveWhiteNoise = 4
};
enum AdditiveOperator : int16_t { kWaveAdd = 0, kWaveSubtract = 1, kWaveMultiply = 2 };
enum AdditiveSyncMode : int32_t { kSyncToNote = 0, kSyncToOsc1 = 1, kFixedFreqOsc = 2 };

struct AdditiveWave {
  float eqGain;         // the EQ at the harmonic's pitch (1 with the EQ bypassed)
  const float* table;   // 512-sample bank table of the harmonic's pitch, or UnityTable (harmonic 0)
  float level;          // after EQ, oscillator level and saturation limit
  int16_t harmonic;     // 0..32
  int16_t phaseOffset;  // start sample 0..508
  int16_t toneOffset;   // 127 - "Tone" for triangle, square, sawtooth; else 0
  int16_t op;           // AdditiveOperator
  int32_t waveType;     // AdditiveWaveType
};

class CAdditiveWaveTableSynth : public CMIDISynth, public CPitchSource {
 public:
  // A unison copy (unisonIndex != 0 with a master) shares its master's tables; every other
  // oscillator allocates its three rings. Set-up thread.
  CAdditiveWaveTableSynth(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                          CSharedEngineState* sharedState, int32_t unisonIndex,
                          CAdditiveWaveTableSynth* unisonMaster);
  ~CAdditiveWaveTableSynth() override;

  // Needs the parameter block (BindParams), an engine and the built wavetable sets.
  void NoteOn() override;
  // N is kept a multiple of 4 within 4..256 (the kernels' scratch and the voice's blocks).
  void SetBlockSize(int16_t blockSize, int16_t hostBlockSize) override;
  void SelectRenderKernels() override;
  // One step of table computation (computed-table mode); the 8-point kernels call it once per
  // control sub-block.
  virtual void UpdateControl();

  // The block's phase increment before envelope, glide, vibrato and bend (16.16 per sample).
  double UpdatePitch() override;
  // None for "Osc 1"; the voice's "Osc 1" oscillator for "Osc 2" and "Osc 3".
  void SetSyncMaster(CAdditiveWaveTableSynth* master) { syncMaster = master; }
  int32_t GetTableLength() const { return table.Length; }
  // Wave 1's level in stored-table mode with a non-zero level, else 1: the voice gives it to the
  // amplitude envelope at note start.
  float GetEnvelopeLevelScale() const;

  // Circular centred moving average: destination[(k + (n + 1) / 2) & (length - 1)] is the mean
  // of source[(k + 1 .. k + n) & (length - 1)]. length a power of two, 1 <= n <= length.
  static void MovingAverage(const float* source, float* destination, int32_t length, int32_t window);
  // Circular one-pole low-pass (warmed up over the warmup samples before index 0); works in place.
  static void RingSmoother(const float* source, float* destination, int32_t length, int32_t warmup,
                           float gain, float feedback);

  // The control step of the 8-point kernels: as many table-computation steps as whole control
  // sub-blocks have passed (a block longer than the sub-block runs several).
  void RunControlStep() {
    runningPosition += blockSize;
    while (runningPosition >= controlSubBlock) {
      runningPosition -= controlSubBlock;
      UpdateControl();
    }
  }
  bool IsUnisonCopy() const { return unisonMaster != nullptr; }

  // ---- kernel state: every render touches these (open to the kernels) ----
  WaveTableRecord table{};  // the playing table (read table, length, base note and cents)
  int32_t phaseMask = 0;    // table length * 65536 - 1
  float phaseSpan = 0.0f;   // table length * 65536 at note start
  int32_t phaseA = 0;
  int32_t phaseB = 0;
  int32_t phaseBOffset = 0;
  int32_t shadowMasterPhase = 0;
  float carriedA = 0.0f;
  float carriedB = 0.0f;
  float carriedLevel = 0.0f;
  float carriedIncrement = 0.0f;
  float carriedPmOffset = 0.0f;
  float invBlockSize = 1.0f / 64.0f;
  float syncRatio = 1.0f;
  float level = 0.0f;
  CAdditiveWaveTableSynth* syncMaster = nullptr;

  // ---- what every block's pitch and control step read, kept on neighbouring cache lines (a
  // voice's oscillators are cold by the time their block comes) ----
  double currentIncrement = 0.0;
  int32_t syncMode = kSyncToNote;
  int32_t randomPitch = 0;
  int32_t unisonIndex;
  int16_t controlSubBlock = 64;
  bool noise = false;
  // What the last pitch was made of (coarse, fine and wave 1 tone steps, the engine's pitch
  // offset): while they stay, so does the increment. Cleared at note start.
  bool pitchKeyValid = false;
  int32_t pitchKey[4] = {};
  // Table computation: the next wave to sum, a sum under way or due.
  int16_t nextWave = kAdditiveWaveCount;
  bool pending = false;
  bool firstTableDone = false;
  // The words the last re-evaluation read (each wave's volume and phase, the oscillator's volume,
  // the sensitivity, the averaging step): while they stay, so do the levels and phases.
  static constexpr int kSeenWords = 2 * kAdditiveWaveCount + 3;
  bool seenValid = false;
  ParameterValue seenWords[kSeenWords] = {};

 private:
  CAdditiveWaveTableSynth* unisonMaster;

 public:
  // ---- note settings ----
  float saturationLimit = 1.0f;
  int16_t coarse = 0;
  int16_t fine = 0;
  int16_t clipType = 0;
  int16_t audibleCount = 0;
  int32_t averageStep = 0;
  int32_t clipSmoothIndex = 0;
  bool singleTable = false;
  bool dualPhase = false;
  // The noise kernels' filter state and generator.
  double noiseState[2] = {0.0, 0.0};
  uint32_t noiseSeed = 0;
  AdditiveWave waves[kAdditiveWaveCount] = {};

 private:
  float* PlayingRing() const;
  // Re-reads levels, phase offsets and the averaging step; true when any changed.
  bool ReevaluateWaves();
  void SumNextWaves();
  // Clip shaper, clip smoothing and averaging of a sum in the scratch ring into the work ring.
  void PostProcess();
  void PublishWorkRing();

  float* rings[3] = {nullptr, nullptr, nullptr};
  void* ringRaw[3] = {nullptr, nullptr, nullptr};
  int8_t ringPlay = 0;     // the ring the kernels read
  int8_t ringWork = 1;     // the next finished table
  int8_t ringScratch = 2;  // the sum while post-processing follows
};

// Four samples per step, aligned 4-float stores: destination[k] = (=, +=, *=)
// scale * source[(start + k * stride) & mask] for k = 0 .. 4 * groups - 1.
void GatherStridedWrite(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                        int32_t stride, float scale);
void GatherStridedAdd(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                      int32_t stride, float scale);
void GatherStridedMultiply(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                           int32_t stride, float scale);

}  // namespace qv
