// What a module may read of the engine that owns it.
//
// Voice modules, engine-level units and LFOs live below the engine in the layers, so they never
// see CSynthEngine itself: the engine derives from CEngineContext and keeps these values current
// (its control step once per host block, its render loop once per internal block), and every
// module holds a CEngineContext pointer. Tests build a CEngineContext (or a small subclass that
// sets the protected fields) as a fixture instead of a whole engine.
//
// Threads: everything here is written and read on the engine's audio thread (or during set-up
// while nothing renders). Parameter words behind GetPatchImage may change at any time from other
// threads; read them with LoadParameterWord.
#pragma once
#include <cstdint>

#include "params/EngineRandom.h"
#include "params/ParamTypes.h"
#include "params/ParameterStore.h"

namespace qv {

class CMIDISynth;

constexpr int kGlobalModulatorCount = 4;

class CEngineContext {
 public:
  CEngineContext();
  virtual ~CEngineContext() = default;
  CEngineContext(const CEngineContext&) = delete;
  CEngineContext& operator=(const CEngineContext&) = delete;

  // The engine's own internal block size N and sample rate (not the process-wide values).
  int16_t GetBlockSize() const { return blockSize_; }
  int32_t GetSampleRate() const { return sampleRate_; }
  // 1/N, and the same in four lanes (16-byte aligned) for four-wide ramps.
  float GetInvBlockSize() const { return invBlockSize4_[0]; }
  const float* GetInvBlockSize4() const { return invBlockSize4_; }

  // Every parameter word of this engine and its MIDI links.
  PatchImage* GetPatchImage() { return &image_; }
  const PatchImage* GetPatchImage() const { return &image_; }
  // Word of a parameter index 0..1041 read in place (0 outside).
  ParameterValue ReadWord(int32_t index) const;
  // "Pan Spread", which every voice filter of a unison reads in every block: its place looked up once.
  ParameterValue ReadPanSpread() const { return WordAt(panSpreadPlace_); }
  // Start of a unit's block of words (kBlockFilter1, kBlockPattern1, ...); null outside.
  ParameterValue* GetUnitBlock(int32_t block);

  // Voice settings, derived once per host block from the engine's parameters.
  bool IsMono() const { return monoFlag_; }
  bool IsLegato() const { return legatoFlag_; }
  bool IsUnison() const { return unisonFlag_; }
  int16_t GetUnisonCount() const { return unisonCount_; }  // "Unison Voices" step + 1
  int32_t GetPortamentoBlocks() const { return portamentoBlocks_; }
  int32_t GetVibratoDelayBlocks() const { return vibratoDelayBlocks_; }

  // This internal block's vibrato value (0 when "Vibrato: Amount" is 0) and pitch-bend ratio.
  float GetVibratoValue() const { return vibratoValue_; }
  float GetPitchBendFactor() const { return pitchBendFactor_; }

  // Tempo: samples per beat (integer) and beats per second.
  int32_t GetSamplesPerBeat() const { return samplesPerBeat_; }
  float GetBeatsPerSecond() const { return beatsPerSecond_; }

  // The engine's random seed; oscillators advance it at their note-on.
  int32_t GetRandomSeed() const { return randomSeed_; }
  void SetRandomSeed(int32_t seed) { randomSeed_ = seed; }

  // The voice mix the voices render into (mono block at 0, or left at 0 and right at N) and
  // its channel count (1 or 2).
  float* GetVoiceMix() { return voiceMix_; }
  int16_t GetMixChannels() const { return mixChannels_; }
  // The denormal noise table (16384 tiny positive floats) that feedback paths add; null while
  // the engine has none.
  const float* GetNoiseTable() const { return noiseTable_; }

  // Engine-level modulation sources that voices connect to.
  CMIDISynth* GetAudioInputModule() const { return audioInputSource_; }
  CMIDISynth* GetInputEnvelopeModule() const { return inputEnvelopeSource_; }
  // The input envelope block (the input-envelope module's output).
  const float* GetInputEnvelopeBlock() const { return inputEnvelope_; }
  // Modulator i (0..3) running once for the engine, and the last "Poly Mode" step seen for it
  // (1 = "Monophonic": voices use the global modulator instead of their own).
  CMIDISynth* GetGlobalModulator(int i) const { return globalModulators_[i & 3]; }
  int16_t GetModulatorPolyMode(int i) const { return modulatorPolyMode_[i & 3]; }

  // Pitch offset of a note in sixteenths of a cent: microtuning, unison spread and the
  // oscillator's random pitch value.
  int16_t GetPitchOffset(int note, int unisonIndex, int randomValue) const;

 protected:
  // The word at a place of the image (GetParameterWordOffset; 0 where the place is -1).
  ParameterValue WordAt(int32_t place) const {
    return place < 0 ? ParameterValue(0) : LoadParameterWord(&image_.words[place]);
  }
  PatchImage image_{};
  int32_t panSpreadPlace_ = -1;
  int16_t blockSize_ = 64;
  alignas(16) float invBlockSize4_[4] = {1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 64.0f, 1.0f / 64.0f};
  int32_t sampleRate_ = 44100;
  bool monoFlag_ = false;
  bool legatoFlag_ = false;
  bool unisonFlag_ = false;
  int16_t unisonCount_ = 1;
  int16_t mixChannels_ = 1;
  int32_t portamentoBlocks_ = 0;
  int32_t vibratoDelayBlocks_ = 0;
  float vibratoValue_ = 0.0f;
  float pitchBendFactor_ = 1.0f;
  int32_t samplesPerBeat_ = 22050;
  float beatsPerSecond_ = 2.0f;
  int32_t randomSeed_ = 0;
  float* voiceMix_ = nullptr;
  const float* noiseTable_ = nullptr;
  const float* inputEnvelope_ = nullptr;
  CMIDISynth* audioInputSource_ = nullptr;
  CMIDISynth* inputEnvelopeSource_ = nullptr;
  CMIDISynth* globalModulators_[kGlobalModulatorCount] = {};
  int16_t modulatorPolyMode_[kGlobalModulatorCount] = {};
};

}  // namespace qv
