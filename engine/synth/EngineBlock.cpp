// The denormal noise table the living engines share, and the block-size negotiation.
#include <cstring>

#include "core/DspPrimitives.h"
#include "params/EngineRandom.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"

namespace qv {

namespace {
void* noiseTableRaw = nullptr;
int32_t livingEngines = 0;
}  // namespace

// Set-up thread (engine construction and destruction).
void AcquireDenormalNoiseTable() {
  if (livingEngines++ > 0) return;
  DenormalNoiseTable =
      static_cast<float*>(AllocateAligned(kDenormalNoiseLength, &noiseTableRaw, sizeof(float)));
  uint32_t x = uint32_t(EngineRandom());
  for (int i = 0; i < kDenormalNoiseLength; ++i) {
    x = x * 1234567u + 890123u;
    uint32_t bits = (x & 0x7F0000u) | 0x1E000000u;
    std::memcpy(&DenormalNoiseTable[i], &bits, sizeof bits);
  }
}

void ReleaseDenormalNoiseTable() {
  if (livingEngines <= 0 || --livingEngines > 0) return;
  FreeAligned(noiseTableRaw);
  noiseTableRaw = nullptr;
  DenormalNoiseTable = nullptr;
}

namespace {
// First candidate of a pass: a multiple of 4 within 4..128, so that N stays one too.
int32_t StartCandidate(int32_t c) {
  if (c > kMaxEngineBlock) c = kMaxEngineBlock;
  if (c < 4) c = 4;
  return c & ~3;
}

int32_t Descend(int32_t h, int32_t c) {
  while (h % c > 0 && c > 16) c -= 4;
  return c;
}
}  // namespace

int32_t NegotiateEngineBlockSize(int32_t h, int32_t engineRate, int32_t hostKind,
                                 int32_t hostMajor, int32_t internalBufferSize) {
  if (h < 0) return 0;
  // Old RTAS hosts call in fixed 32-sample buffers whatever size they announce.
  if (hostKind == kHostRtas && hostMajor < 7) return 32;
  const int32_t setting = ClampInternalBufferSize(internalBufferSize);
  const int32_t first = engineRate > 48000 ? 2 * setting : setting;
  int32_t c = Descend(h, StartCandidate(first));
  if (h % c > 0) c = Descend(h, StartCandidate(2 * setting));
  if (h % c > 0) return 0;
  return c;
}

}  // namespace qv
