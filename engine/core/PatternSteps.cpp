/*
 * Steps through a looped pattern: Bind fixes the loop and curve, Advance moves the index, and
 * LevelStep reads the current level word.
 */
#include "core/PatternSteps.h"

#include "core/ModulatorMath.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

void PatternSteps::Bind(const ParameterValue* block) {
  bypassed = LoadParameterWord(block + PatternWord::Bypass) != 0;
  curve = WordStep(block + PatternWord::StepScale, 127) != 0 ? SemitoneRatioCurve : LinearUnitCurve;
  loopStart = WordStep(block + PatternWord::LoopStart, 31);
  loopEnd = WordStep(block + PatternWord::LoopEnd, 31);
  levels = block + PatternWord::Step1Level;
}

void PatternSteps::Advance() {
  ++index;
  if (index > loopEnd || index > 31) index = loopStart;
}

// Before the first Advance the index is -1, which reads the first level word.
int32_t PatternSteps::LevelStep() const { return WordStep(levels + (index < 0 ? 0 : index), 127); }

}  // namespace qv
