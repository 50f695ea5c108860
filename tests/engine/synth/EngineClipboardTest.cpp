// The engine's context-menu forwards reach its own parameter store, and the clipboard is shared by
// the engines of one process.
#include <gtest/gtest.h>

#include "synth/SynthEngine.h"
#include "params/ParameterClipboard.h"
#include "params/ParameterTable.h"

using namespace qv;

// Two engines work in sequence: one copies a tab, a section, then the whole preset, and the other
// pastes, resets and randomizes. Each step builds on the words left by the previous one, so the
// order matters.
TEST(EngineClipboard, ForwardsActOnTheEnginesOwnStore) {
  BuildParameterTables();  // the process-wide clipboard, as the shared state builds it
  CSynthEngine first, second;
  CComplexMidiSynthPreset* a = first.GetPreset();
  CComplexMidiSynthPreset* b = second.GetPreset();
  const int cutoff1 = ParameterIndexFromCode(MakeParameterCode("f1cf"));
  const int cutoff2 = ParameterIndexFromCode(MakeParameterCode("f2cf"));
  const int attack1 = ParameterIndexFromCode(MakeParameterCode("f1fa"));
  // Read before any paste. It also stands in for f1cf later, which relies on both cutoffs having
  // the same default.
  const int defaultCutoff = b->GetParameterWord(cutoff2);

  a->WriteParameterWord(cutoff1, 3000, false);
  first.CopyTab(8);
  EXPECT_TRUE(CanPasteTab(9));
  second.PasteTab(9);
  EXPECT_EQ(b->GetParameterWord(cutoff2), 3000);

  // Tab 8 holds the f1 codes and tab 10 the f3 codes, so f1fa must land in f3fa.
  a->WriteParameterWord(attack1, 700, false);
  first.CopySection(8, 1);
  second.PasteSection(10, 1);
  EXPECT_EQ(b->GetParameterWord(ParameterIndexFromCode(MakeParameterCode("f3fa"))), 700);

  first.CopyPreset();
  EXPECT_TRUE(ClipboardHoldsPreset());
  second.ResetSection(9, 0);
  EXPECT_EQ(b->GetParameterWord(cutoff2), defaultCutoff);
  // Nothing has written f1cf in the second engine yet, so 3000 can only come from the copied
  // preset.
  second.PastePreset();
  EXPECT_EQ(b->GetParameterWord(cutoff1), 3000);
  second.ResetTab(8);
  EXPECT_EQ(b->GetParameterWord(cutoff1), defaultCutoff);
  second.ResetPreset();
  // A word is the step shifted left by 7: step 64 gives 8192.
  EXPECT_EQ(b->GetParameterWord(attack1), a->GetDefaultStep(attack1) << 7);

  // A fixed seed keeps the inequality below from failing by chance.
  SeedEngineRandom(1);
  second.RandomizeSection(8, 0);  // "Filter General"
  EXPECT_NE(b->GetParameterWord(cutoff1), defaultCutoff);
  EXPECT_EQ(a->GetParameterWord(cutoff1), 3000);
  second.RandomizeTab(9);
  second.RandomizePreset();
  for (int i = 1; i < kSynthParamCount; ++i) {
    int w = b->GetParameterWord(i);
    ASSERT_TRUE(w >= 0 && w < kMaxParameterWord) << i;
  }
}
