// Parameter indices that the engine itself reads (engine-level settings, once per host block).
#pragma once

namespace qv {

enum EngineParameterIndex : int {
  kParamMasterTune = 2,          // "mtun"
  kParamTuneSpread = 3,          // "tntp"
  kParamPortamentoTime = 4,      // "pmtm"
  kParamPolyphony = 5,           // "plmd"
  kParamVoiceFilterStructure = 6,  // "vfst"
  kParamKeyboardLatch = 7,       // "latc"
  kParamUnison = 8,              // "unis"
  kParamLegato = 9,              // "lega"
  kParamAudioInputEnabled = 10,  // "scao"
  kParamVibratoAmount = 25,      // "vbam"
  kParamChorusBypass = 31,       // "chbp"
  kParamChorusFeedback = 41,     // "chfb"
  kParamCtrlLfo1Bypass = 43,     // "l1bp"
  kParamCtrlLfo1CtrlNbr = 50,    // "l1cn"
  kParamCtrlLfo2Bypass = 52,     // "l2bp"
  kParamCtrlLfo2CtrlNbr = 59,    // "l2cn"
  kParamFilter1Bypass = 246,     // "f1bp"
  kParamFilter2Bypass = 380,     // "f2bp"
  kParamFilter3Bypass = 514,     // "f3bp"
  kParamMod1PolyMode = 540,      // "m1pm"
  kParamMod2PolyMode = 591,      // "m2pm"
  kParamMod3PolyMode = 619,      // "m3pm"
  kParamMod4PolyMode = 647,      // "m4pm"
  kParamMicrotuneNote0 = 803,    // "m000" .. "mt27" for notes 0..127
  kParamArpeggiatorBypass = 931, // "arpb"
  kParamVocoderBypass = 986,     // "vocb"
  kParamVibratoDelay = 1010,     // "vbdl"
  kParamNumberOfVoices = 1031,   // "vcpl"
  kParamUnisonVoices = 1032,     // "vcun"
  kParamPanSpread = 1033,        // "unps"
};

// The mixer and the effect chain (the units read their own blocks of words).
enum MixParameterIndex : int {
  kParamMasterVolume = 1,             // "mvlm"
  kParamAudioInputVolume = 11,        // "scvl"
  kParamAudioInputEnvAttack = 12,     // "scea"
  kParamAudioInputEnvDecay = 13,      // "sced"
  kParamEqFilterStructure = 119,      // "eqfs"
  kParamVocoderModulator = 987,       // "vocm"
  kParamVocoderCarrier = 988,         // "vocc"
};

}  // namespace qv
