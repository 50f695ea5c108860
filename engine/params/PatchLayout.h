// The PatchImage: one engine's record of every parameter word and the MIDI-link table of every
// controller, and where each unit's words lie in it.
//
// Each engine unit reads its parameters as one block of words, in the order its own algorithm
// reads them (a unit binds to its block through GetUnitBlock and indexes it with the word names
// below); words a unit does not read stay unowned padding. The layout is generated once per
// process from one table per unit (PatchLayout.cpp) and never changes; the parameter store's
// pointer table maps each parameter index to its word.
#pragma once
#include <cstdint>

#include "params/MidiLinks.h"
#include "params/ParamTypes.h"

namespace qv {

// Word positions within each kind of block:
namespace EnvelopeWord {  // 27 words: "Osc n: Vol Env", "Osc n: Freq Env", "Filter n: Envelope", "Mod n: Vol Env"
enum : int32_t {
  ModSrc = 6, Bypass = 12, Slope = 13, Amount = 14, InitialLevel = 15, AttackTime = 16,
  LengthVelSens = 17, DecayTime = 18, SustainLevel = 19, ReleaseTime = 20, FinalLevel = 21,
  KeySens = 22, VelocitySens = 23, AttackLevel = 24, ModType = 25, SyncToBeat = 26, Count = 27
};
}
namespace OscWord {  // 92 words: "Osc n" general, waves, EQ
enum : int32_t {
  Bypass = 12, EqBypass = 13, Volume = 14, FineTune = 15, CoarseTune = 16, SyncMode = 17,
  EqSaturationLevel = 18, AvgFilterLength = 19,
  Wave1 = 20,  // wave k (1..8) at Wave1 + 6 (k - 1) + one of the offsets below
  WaveHarmonic = 0, WaveVolume = 1, WaveType = 2, WavePhase = 3, WaveOperator = 4, WaveTone = 5,
  EqBand0 = 68,  // bands 0..21
  EqClip = 90, PhaseVelocitySensitivity = 91, Count = 92
};
}
namespace FilterWord {  // 32 words: "Filter n"
enum : int32_t {
  Bypass = 12, Resonance = 13, Cutoff = 14, FilterType = 15, Distortion = 16, Gain = 17,
  KeySync = 18, CutoffVelSens = 22, ResonanceVelSens = 23, GainVelSens = 24, CutoffModSrc = 25,
  ResonanceModSrc = 26, GainModSrc = 27, Pan = 28, PanVelSens = 29, PanKeySens = 30,
  PanModSrc = 31, Count = 32
};
}
namespace ModulatorWord {  // 52 words: "Mod n"
enum : int32_t {
  LevelScalingBypass = 12, WaveType = 13, Mode = 14, DcOffset = 16, DcMode = 17, Volume = 18,
  CoarseTune = 19, FineTune = 20, Phase = 21, FreqMultiplier = 22, FmAmount = 23, FmSource = 24,
  ModulationType = 25, BeatMultiplier = 26, BeatMultiplier2 = 27, PolyMode = 28, Tone = 29,
  LevelScalingBand0 = 30,  // bands 0..21
  Count = 52
};
}
namespace CtrlLfoWord {  // 21 words: "Ctrl LFO1", "Ctrl LFO2"
enum : int32_t {
  Bypass = 12, SyncToBeat = 13, Rate = 14, StartValue = 15, EndValue = 16, CtrlNbr = 17,
  WaveType = 18, BeatMultiplier = 19, BeatMultiplier2 = 20, Count = 21
};
}
namespace EffectLfoWord {  // 23 words: "Tremolo", "Vibrato", "Chorus"
enum : int32_t {
  // Engine-read words of the section that the LFO does not read.
  ChorusLeftDelay = 0, ChorusRightDelay = 1, ChorusWetAmount = 2, ChorusFeedback = 3,
  ChorusBypass = 4, VibratoDelay = 0,
  SyncToBeat = 13, Rate = 14, Amount = 15, WaveType = 17, PhaseDiff = 18, FreqRatio = 19,
  BeatMultiplier = 20, BeatMultiplier2 = 21, Bypass = 22, Count = 23
};
}
namespace ArpeggiatorWord {  // 55 words
enum : int32_t {
  Bypass = 0, Octaves = 1, Mode = 2, NumberOfSteps = 3, Repeat = 4, Duration = 5, Beats = 6,
  StepVolume1 = 7, StepLength1 = 23, StepDelta1 = 39, Count = 55
};
}
namespace PatternWord {  // 36 words: "Pattern 1", "Pattern 2"
enum : int32_t { LoopStart = 0, LoopEnd = 1, Bypass = 2, StepScale = 3, Step1Level = 4, Count = 36 };
}
namespace EqBandWord {  // 6 words per band; bands lie 32 words apart
enum : int32_t { Bypass = 0, Resonance = 1, Frequency = 2, Type = 3, Distortion = 4, Gain = 5, Count = 6, Stride = 32 };
}
namespace EchoWord {  // 8 words
enum : int32_t { Bypass = 0, Delay = 1, RightDelay = 2, Feedback = 3, LpCutoff = 4, Amount = 6, PingPong = 7, Count = 8 };
}
namespace ReverbWord {  // 11 words
enum : int32_t {
  RoomType = 0, Pan = 1, Distance = 2, Width = 3, WetAmount = 4, ReverbTime = 5, HighCut = 6,
  HighCut2 = 7, LowCut = 8, Bypass = 10, Count = 11
};
}
namespace VocoderWord {  // 23 words
enum : int32_t {
  Bypass = 0, Modulator = 1, Carrier = 2, FrequencySpacing = 3, InitialFrequency = 4,
  EnvAttackTime = 5, EnvDecayTime = 6, Band0 = 7, Count = 23
};
}
namespace MicrotuneWord { enum : int32_t { Note0 = 0, Count = 128 }; }
// Master controls, audio input, voice settings, "EQ: Bypass", "EQ: Filter Structure" and the
// Easy controls, in index order.
namespace CommonWord { enum : int32_t { Count = 29 }; }

enum PatchBlock : int32_t {
  kBlockCommon = 0,
  kBlockOsc1, kBlockOsc2, kBlockOsc3,
  kBlockOsc1VolEnv, kBlockOsc1FreqEnv, kBlockOsc2VolEnv, kBlockOsc2FreqEnv,
  kBlockOsc3VolEnv, kBlockOsc3FreqEnv,
  kBlockFilter1, kBlockFilter2, kBlockFilter3,
  kBlockFilter1Env, kBlockFilter2Env, kBlockFilter3Env,
  kBlockMod1, kBlockMod2, kBlockMod3, kBlockMod4,
  kBlockMod1Env, kBlockMod2Env, kBlockMod3Env, kBlockMod4Env,
  kBlockCtrlLfo1, kBlockCtrlLfo2,
  kBlockTremolo, kBlockVibrato, kBlockChorus,
  kBlockArpeggiator,
  kBlockPattern1, kBlockPattern2,
  kBlockEqBand1, kBlockEqBand2, kBlockEqBand3, kBlockEqBand4,
  kBlockEqBand5, kBlockEqBand6, kBlockEqBand7, kBlockEqBand8,
  kBlockEcho, kBlockReverb, kBlockVocoder, kBlockMicrotune,
  kPatchBlockCount
};

// Words reserved for a block (EQ bands reserve their 32-word stride).
constexpr int32_t PatchBlockSpan(int32_t b) {
  return b == kBlockCommon ? CommonWord::Count
       : b <= kBlockOsc3 ? OscWord::Count
       : b <= kBlockOsc3FreqEnv ? EnvelopeWord::Count
       : b <= kBlockFilter3 ? FilterWord::Count
       : b <= kBlockFilter3Env ? EnvelopeWord::Count
       : b <= kBlockMod4 ? ModulatorWord::Count
       : b <= kBlockMod4Env ? EnvelopeWord::Count
       : b <= kBlockCtrlLfo2 ? CtrlLfoWord::Count
       : b <= kBlockChorus ? EffectLfoWord::Count
       : b == kBlockArpeggiator ? ArpeggiatorWord::Count
       : b <= kBlockPattern2 ? PatternWord::Count
       : b <= kBlockEqBand8 ? EqBandWord::Stride
       : b == kBlockEcho ? EchoWord::Count
       : b == kBlockReverb ? ReverbWord::Count
       : b == kBlockVocoder ? VocoderWord::Count
       : b == kBlockMicrotune ? MicrotuneWord::Count : 0;
}
// First word of a block within PatchImage::words (blocks lie in enum order).
constexpr int32_t PatchBlockStart(int32_t b) {
  int32_t s = 0;
  for (int32_t i = 0; i < b && i < kPatchBlockCount; ++i) s += PatchBlockSpan(i);
  return s;
}
constexpr int32_t kPatchWordCount = PatchBlockStart(kPatchBlockCount);

struct PatchBlockInfo {
  const char* name;   // "Osc 1", "Osc 1: Vol Env", "EQ: Band 3", ...
  int32_t firstWord;  // PatchBlockStart
  int32_t wordCount;  // words the unit reads (6 for an EQ band), <= span
};
// Null outside 0..kPatchBlockCount-1.
const PatchBlockInfo* GetPatchBlockInfo(int32_t block);

// Process-wide, fixed layout: the word of each parameter index 0..1041 within
// PatchImage::words (-1 outside), and the parameter that owns a word (-1 = padding).
int32_t GetParameterWordOffset(int32_t index);
int32_t GetWordOwner(int32_t word);
// True when every parameter 0..1041 got exactly one word of its unit's block.
bool PatchLayoutIsValid();

constexpr int kPresetNameSize = 128;

struct PatchImage {
  char magic[4];       // "QVPF"
  uint8_t version[4];  // 1, 0, 1, 0
  int32_t size;        // bytes of the whole image
  char name[kPresetNameSize];
  ControllerLinkTable links[kMidiControllerCount];
  ParameterValue words[kPatchWordCount];
};

}  // namespace qv
