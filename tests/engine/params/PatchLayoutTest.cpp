// The PatchImage layout: every parameter has one word inside its unit's block, in the order the
// unit reads its words.
#include <gtest/gtest.h>

#include <vector>

#include "engine/params/ParamTestHelpers.h"
#include "params/PatchLayout.h"

using namespace qv;
using qvtest::Index;

// Checks that the map from parameter to word and the map from word to parameter are inverses, and
// that no two parameters share a word. A shared word would let one control overwrite another.
TEST(PatchLayout, EveryParameterHasOneWordInsideItsUnitBlock) {
  ASSERT_TRUE(PatchLayoutIsValid());
  // Holds the parameter that claimed each word, with -1 for a word still free, so that a clash can
  // name both parameters.
  std::vector<int> seen(kPatchWordCount, -1);
  for (int i = 0; i < kStoreParamCount; ++i) {
    int w = GetParameterWordOffset(i);
    // The range has to be asserted, not just expected, because the offset indexes the vector
    // below.
    ASSERT_GE(w, 0) << i;
    ASSERT_LT(w, kPatchWordCount);
    EXPECT_EQ(seen[w], -1) << "word " << w << " shared by " << seen[w] << " and " << i;
    seen[w] = i;
    EXPECT_EQ(GetWordOwner(w), i);
  }
  // Indices just outside either end give -1, the same answer GetWordOwner gives for a free word.
  EXPECT_EQ(GetParameterWordOffset(-1), -1);
  EXPECT_EQ(GetParameterWordOffset(kStoreParamCount), -1);
  // 140 bytes of header, 180 for each of 128 controllers and two per word. An exact match also
  // rules out padding, which would shift the fields of an image.
  EXPECT_EQ(sizeof(PatchImage), 140 + 128 * 180 + 2 * size_t(kPatchWordCount));
}

// Word positions within blocks, as the unit descriptions number or order them.
TEST(PatchLayout, UnitBlocksFollowTheUnitsWordOrder) {
  // Words are counted from the start of the block. Repeated groups are pinned at their ends: in
  // the oscillator block the first wave starts at word 20 and each wave takes six words, so the
  // eighth starts at 20 + 7 x 6 = 62 and its last word is 67, "o2n8". The table that follows
  // starts at 68.
  struct { int block; int word; const char* code; } cases[] = {
      {kBlockFilter2, 12, "f2bp"}, {kBlockFilter2, 13, "f2re"}, {kBlockFilter2, 14, "f2cf"},
      {kBlockFilter2, 15, "f2ft"}, {kBlockFilter2, 16, "f2dt"}, {kBlockFilter2, 17, "f2gn"},
      {kBlockFilter2, 18, "f2ks"}, {kBlockFilter2, 22, "f2cv"}, {kBlockFilter2, 25, "f2cm"},
      {kBlockFilter2, 27, "f2gm"}, {kBlockFilter2, 28, "f2pa"}, {kBlockFilter2, 30, "f2pk"},
      {kBlockFilter2, 31, "f2pm"},
      {kBlockOsc1VolEnv, 6, "o1vm"}, {kBlockOsc1VolEnv, 13, "o1vy"}, {kBlockOsc1VolEnv, 15, "o1vi"},
      {kBlockOsc1VolEnv, 16, "o1va"}, {kBlockOsc1VolEnv, 20, "o1vr"}, {kBlockOsc1VolEnv, 24, "o1vz"},
      {kBlockOsc1VolEnv, 26, "o1vb"}, {kBlockOsc3FreqEnv, 25, "o3fo"}, {kBlockFilter1Env, 14, "f1mn"},
      {kBlockFilter3Env, 6, "f3fm"}, {kBlockMod4Env, 12, "m4ep"}, {kBlockMod4Env, 21, "m4ef"},
      {kBlockArpeggiator, 0, "arpb"}, {kBlockArpeggiator, 2, "arpm"}, {kBlockArpeggiator, 6, "arpn"},
      {kBlockArpeggiator, 7, "av00"}, {kBlockArpeggiator, 22, "av15"}, {kBlockArpeggiator, 23, "al00"},
      {kBlockArpeggiator, 54, "ad15"},
      {kBlockTremolo, 13, "trsm"}, {kBlockTremolo, 14, "trrt"}, {kBlockTremolo, 15, "tram"},
      {kBlockTremolo, 17, "trwt"}, {kBlockTremolo, 19, "trtd"}, {kBlockTremolo, 22, "trbp"},
      {kBlockChorus, 14, "chmr"}, {kBlockChorus, 15, "chma"}, {kBlockVibrato, 22, "vbbp"},
      {kBlockCtrlLfo2, 12, "l2bp"}, {kBlockCtrlLfo2, 15, "l2sv"}, {kBlockCtrlLfo2, 17, "l2cn"},
      {kBlockCtrlLfo2, 20, "l2b3"},
      {kBlockEqBand8, 0, "eq8b"}, {kBlockEqBand8, 1, "eq8r"}, {kBlockEqBand8, 2, "eq8f"},
      {kBlockEqBand8, 3, "eq8t"}, {kBlockEqBand8, 4, "eq8d"}, {kBlockEqBand8, 5, "eq8g"},
      {kBlockEcho, 0, "ecbp"}, {kBlockEcho, 2, "ecd2"}, {kBlockEcho, 4, "eclp"}, {kBlockEcho, 6, "ecam"},
      {kBlockEcho, 7, "ecpp"},
      {kBlockReverb, 0, "rvrt"}, {kBlockReverb, 2, "rvds"}, {kBlockReverb, 7, "rvl2"},
      {kBlockReverb, 8, "rvhp"}, {kBlockReverb, 10, "rvbp"},
      {kBlockVocoder, 3, "vocf"}, {kBlockVocoder, 4, "voci"}, {kBlockVocoder, 7, "vo00"},
      {kBlockVocoder, 22, "vo15"},
      {kBlockPattern2, 0, "p2ls"}, {kBlockPattern2, 2, "p2bp"}, {kBlockPattern2, 4, "p201"},
      {kBlockMod1, 12, "m1bp"}, {kBlockMod1, 13, "m1wt"}, {kBlockMod1, 16, "m1dc"},
      {kBlockMod1, 22, "m1hn"}, {kBlockMod1, 25, "m1mt"}, {kBlockMod1, 26, "m1fm"},
      {kBlockMod1, 29, "m1tn"}, {kBlockMod1, 30, "m100"}, {kBlockMod3, 51, "m321"},
      {kBlockOsc2, 12, "o2bp"}, {kBlockOsc2, 13, "o2eb"}, {kBlockOsc2, 19, "o2av"},
      {kBlockOsc2, 20, "o2h1"}, {kBlockOsc2, 21, "o2v1"}, {kBlockOsc2, 22, "o2t1"},
      {kBlockOsc2, 25, "o2n1"}, {kBlockOsc2, 26, "o2h2"}, {kBlockOsc2, 67, "o2n8"},
      {kBlockOsc2, 68, "o200"}, {kBlockOsc2, 89, "o221"}, {kBlockOsc2, 90, "o2ec"},
      {kBlockOsc2, 91, "o2pv"},
      {kBlockMicrotune, 0, "m000"}, {kBlockMicrotune, 127, "mt27"},
      {kBlockCommon, 0, "mbps"}, {kBlockCommon, 15, "sceh"},
  };
  for (const auto& c : cases) {
    const PatchBlockInfo* b = GetPatchBlockInfo(c.block);
    ASSERT_NE(b, nullptr);
    // The block's first word turns the relative position into one in the whole image, where
    // ownership is recorded.
    EXPECT_EQ(GetWordOwner(b->firstWord + c.word), Index(c.code)) << b->name << " word " << c.word;
  }
  // Words no unit reads stay free; EQ bands lie 32 words apart.
  EXPECT_EQ(GetWordOwner(GetPatchBlockInfo(kBlockEcho)->firstWord + 5), -1);
  // The tremolo and vibrato blocks have their bypass at word 22, but the chorus block has no
  // parameter there.
  EXPECT_EQ(GetWordOwner(GetPatchBlockInfo(kBlockChorus)->firstWord + 22), -1);
  EXPECT_EQ(GetWordOwner(GetPatchBlockInfo(kBlockMod2)->firstWord + 15), -1);
  // The band rows above use only words 0 to 5, so the distance between bands cannot be worked out
  // from the parameters.
  EXPECT_EQ(GetPatchBlockInfo(kBlockEqBand2)->firstWord - GetPatchBlockInfo(kBlockEqBand1)->firstWord, 32);
  // The block count itself is one past the last block and gives null.
  EXPECT_EQ(GetPatchBlockInfo(kPatchBlockCount), nullptr);
  EXPECT_STREQ(GetPatchBlockInfo(kBlockOsc2FreqEnv)->name, "Osc 2: Freq Env");
}
