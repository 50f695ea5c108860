/*
 * Decides which buffer each EQ band reads and writes, then runs the bands in ascending order.
 * BuildEqRouting refreshes the units' kernels, has MakePlan assign a role to each block, and
 * resolves the roles to pointers and kernels for both channels. RunEqRouting and AdvanceEqRouting
 * just walk that result, so it must be built again when the structure, band types, bypass words,
 * block size or buffers change.
 */
#include "fx/EqRouting.h"

#include <cstring>
#include <utility>

namespace qv {

namespace {
// The values index the blocks array in BuildEqRouting, so the two orders must match.
enum Block { kNone, kMix, kWork, kSum };

struct Plan {
  Block in[kEqBandCount];
  Block out[kEqBandCount];
  bool add[kEqBandCount];
  Block output;
};

void Step(Plan& p, int band, Block in, Block out, bool add) {
  p.in[band] = in;
  p.out[band] = out;
  p.add[band] = add;
}

// The roles of the blocks per band, from the structure and which bands are active.
Plan MakePlan(int32_t structure, const bool active[kEqBandCount]) {
  Plan p;
  // Bands left at kNone get null buffers, so their kernels still run and advance the cutoff
  // smoother.
  for (int b = 0; b < kEqBandCount; ++b) Step(p, b, kNone, kNone, false);
  Block a = kMix, s = kWork;
  Step(p, 0, a, s, false);
  p.output = s;
  auto series = [&](int b) {
    // Makes the previous output the next input: band 0 goes from mix to work, the next active band
    // from work to mix, overwriting the original input.
    std::swap(a, s);
    Step(p, b, a, s, false);
    p.output = s;
  };
  switch (structure) {
    case kEqParallel:
      for (int b = 1; b < kEqBandCount; ++b) if (active[b]) Step(p, b, a, s, true);
      break;
    case kEqSeries:
      for (int b = 1; b < kEqBandCount; ++b) if (active[b]) series(b);
      break;
    case kEqFourParFourSer:
      for (int b = 1; b < 4; ++b) if (active[b]) Step(p, b, a, s, true);
      for (int b = 4; b < kEqBandCount; ++b) if (active[b]) series(b);
      break;
    case kEqFourSerFourPar: {
      for (int b = 1; b < 4; ++b) if (active[b]) series(b);
      bool first = true;
      for (int b = 4; b < kEqBandCount; ++b) {
        if (!active[b]) continue;
        // The first active band of this group must write, replacing what the block held, and the
        // rest add. With 1 to 3 off and 5 and 6 on, 5 writes work into mix and 6 adds work onto
        // mix.
        if (first) series(b);
        else Step(p, b, a, s, true);
        first = false;
      }
      break;
    }
    default: {  // "1 + 8 Series": band 1 too follows its bypass word
      Step(p, 0, kNone, kNone, false);
      int last = -1;
      for (int b = 0; b < kEqBandCount; ++b) if (active[b]) last = b;
      bool first = true;
      for (int b = 0; b <= last; ++b) {
        if (!active[b]) continue;
        if (!first) std::swap(a, s);
        // Adds onto sum, which already holds the dry copy; with no band active, that copy alone is
        // the output.
        if (b == last) Step(p, b, a, kSum, true);
        else Step(p, b, a, s, false);
        first = false;
      }
      p.output = kSum;
      break;
    }
  }
  return p;
}
}  // namespace

void BuildEqRouting(int32_t structure, CEqFilter* const units[2][kEqBandCount], float* mix, float* work, float* sum,
                    int32_t blockSize, EqRouting* routing) {
  const int32_t st = structure < 0 ? 0 : (structure > kEqOnePlusEightSeries ? kEqOnePlusEightSeries : structure);
  bool active[kEqBandCount];
  for (int c = 0; c < 2; ++c) {
    for (int b = 0; b < kEqBandCount; ++b) units[c][b]->SelectKernels();
  }
  for (int b = 0; b < kEqBandCount; ++b) active[b] = !units[0][b]->IsBypassed();
  const Plan p = MakePlan(st, active);
  routing->blockSize = blockSize;
  for (int c = 0; c < 2; ++c) {
    // Each buffer holds the left block followed by the right one, so it needs 2 * blockSize
    // floats. The kernels loop over their unit's own block size, which must equal blockSize.
    const int32_t off = c * blockSize;
    float* blocks[4] = {nullptr, mix + off, work + off, sum + off};
    for (int b = 0; b < kEqBandCount; ++b) {
      CEqFilter* u = units[c][b];
      EqStage& stage = routing->stages[c][b];
      stage.unit = u;
      stage.kernel = p.add[b] ? u->GetAddKernel() : u->GetWriteKernel();
      stage.in = blocks[p.in[b]];
      stage.out = blocks[p.out[b]];
    }
    routing->output[c] = blocks[p.output];
    if (c == 0) {
      for (int b = 0; b < kEqBandCount; ++b) {
        const EqKernelPair* row = units[0][b]->GetKernelRow();
        // A pair kernel runs one filter shape on both units, so differing rows fall back to two
        // mono calls.
        routing->stereo[b] =
            row == units[1][b]->GetKernelRow() ? (p.add[b] ? row->stereoAdd : row->stereoWrite) : nullptr;
      }
    }
    routing->dryCopyFrom[c] = st == kEqOnePlusEightSeries ? mix + off : nullptr;
    routing->dryCopyTo[c] = st == kEqOnePlusEightSeries ? sum + off : nullptr;
  }
}

float* RunEqRouting(const EqRouting& routing, bool stereo) {
  const int channels = stereo ? 2 : 1;
  // Has to finish before the bands run, because a series of them can overwrite mix.
  for (int c = 0; c < channels; ++c) {
    if (routing.dryCopyTo[c]) {
      std::memcpy(routing.dryCopyTo[c], routing.dryCopyFrom[c], sizeof(float) * size_t(routing.blockSize));
    }
  }
  for (int b = 0; b < kEqBandCount; ++b) {
    const EqStage& l = routing.stages[0][b];
    if (!stereo) {
      l.kernel(l.unit, l.in, l.out);
      continue;
    }
    const EqStage& r = routing.stages[1][b];
    if (routing.stereo[b]) {
      routing.stereo[b](l.unit, r.unit, l.in, l.out, r.in, r.out);
    } else {
      l.kernel(l.unit, l.in, l.out);
      r.kernel(r.unit, r.in, r.out);
    }
  }
  return routing.output[0];
}

void AdvanceEqRouting(const EqRouting& routing, bool stereo) {
  for (int c = 0; c < (stereo ? 2 : 1); ++c) {
    // Cutoffs and coefficient history keep moving, while the filters' recursion state and the
    // buffers stay untouched.
    for (const EqStage& s : routing.stages[c]) s.kernel(s.unit, nullptr, nullptr);
  }
}

}  // namespace qv
