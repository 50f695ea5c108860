/*
 * Defines the zero block that unbound effect units share and checks its size at compile time.
 */
#include "fx/UnitWords.h"

#include "params/PatchLayout.h"

namespace qv {

const ParameterValue kUnboundWords[kUnboundWordCount] = {};

// A unit of 33 words would read past the array while unbound.
static_assert(EffectLfoWord::Count <= kUnboundWordCount && EchoWord::Count <= kUnboundWordCount &&
                  EqBandWord::Count <= kUnboundWordCount && ReverbWord::Count <= kUnboundWordCount &&
                  VocoderWord::Count <= kUnboundWordCount,
              "an unbound unit must read only zeros");

}  // namespace qv
