/*
 * Ties the engine's parameter index constants to the parameter table by looking up the four-letter
 * code stored at each index and comparing it with the expected one. Inserting or reordering table
 * entries without updating the constants makes a lookup return another parameter's code and fails
 * the row.
 */
#include <gtest/gtest.h>

#include "core/EngineParams.h"
#include "params/ParameterTable.h"

using namespace qv;

// The indices the engine reads must name the parameters it means.
TEST(EngineParams, IndicesCarryTheirCodes) {
  struct Row { int index; const char* code; } rows[] = {
      {kParamPortamentoTime, "pmtm"}, {kParamPolyphony, "plmd"}, {kParamKeyboardLatch, "latc"},
      {kParamUnison, "unis"}, {kParamLegato, "lega"}, {kParamAudioInputEnabled, "scao"},
      {kParamVibratoAmount, "vbam"}, {kParamChorusBypass, "chbp"}, {kParamChorusFeedback, "chfb"},
      {kParamCtrlLfo1Bypass, "l1bp"}, {kParamCtrlLfo1CtrlNbr, "l1cn"}, {kParamCtrlLfo2Bypass, "l2bp"},
      {kParamCtrlLfo2CtrlNbr, "l2cn"}, {kParamFilter1Bypass, "f1bp"}, {kParamFilter2Bypass, "f2bp"},
      {kParamFilter3Bypass, "f3bp"}, {kParamMod1PolyMode, "m1pm"}, {kParamMod2PolyMode, "m2pm"},
      {kParamMod3PolyMode, "m3pm"}, {kParamMod4PolyMode, "m4pm"}, {kParamArpeggiatorBypass, "arpb"},
      {kParamVocoderBypass, "vocb"}, {kParamVibratoDelay, "vbdl"}, {kParamNumberOfVoices, "vcpl"},
      {kParamUnisonVoices, "vcun"},
  };
  // Expectations that don't abort let one run report all mismatched rows, which helps when a
  // single shift moves several indices.
  for (const Row& r : rows)
    EXPECT_EQ(GetParameterCode(r.index), MakeParameterCode(r.code)) << r.index << " " << r.code;
}

TEST(EngineParams, MixIndicesCarryTheirCodes) {
  // A new index constant is covered only once it has a row here or in the list above.
  struct Row { int index; const char* code; } rows[] = {
      {kParamMasterVolume, "mvlm"},        {kParamAudioInputVolume, "scvl"}, {kParamAudioInputEnvAttack, "scea"},
      {kParamAudioInputEnvDecay, "sced"},  {kParamEqFilterStructure, "eqfs"}, {kParamVocoderModulator, "vocm"},
      {kParamVocoderCarrier, "vocc"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GetParameterCode(r.index), MakeParameterCode(r.code)) << r.index << " " << r.code;
}
