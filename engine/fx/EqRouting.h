// Wiring of the sixteen EQ units into the five structures of "EQ: Filter Structure".
//
// The engine keeps three stereo blocks (left at 0, right at N): the voice mix M (the EQ input),
// a work block S and a sum block T. Once per host block it calls BuildEqRouting, which runs
// SelectKernels on every unit and records, per band and channel, which block the unit reads,
// which it writes and whether it writes or adds; per engine block RunEqRouting (live input) or
// AdvanceEqRouting (no input, only the smoothers move) runs the records in band order. A band that
// the structure leaves out has no buffers: its kernel still runs, so its smoother follows.
//
// Structures (bands 2..8; band 1 always reads M and writes S, except in "1 + 8 Series"):
//   0 "Parallel"       each active band reads M and adds into S; output S.
//   1 "Series"         each active band reads the previous output and writes the other block.
//   2 "4 Par + 4 Ser"  bands 2..4 as "Parallel", then bands 5..8 in series from the sum.
//   3 "4 Ser + 4 Par"  bands 2..4 in series; the first active band of 5..8 writes the other
//                      block from the series result, later active ones add into it.
//   4 "1 + 8 Series"   the active bands 1..8 in series from M, the last adding into T, which
//                      holds the dry block first; output T (the dry block when no band is on).
//
// Audio thread; nothing allocates.
#pragma once
#include <cstdint>

#include "fx/EqFilter.h"

namespace qv {

constexpr int kEqBandCount = 8;

enum EqStructure : int32_t {
  kEqParallel = 0,
  kEqSeries = 1,
  kEqFourParFourSer = 2,
  kEqFourSerFourPar = 3,
  kEqOnePlusEightSeries = 4,
};

struct EqStage {
  CEqFilter* unit;
  EqKernel kernel;
  const float* in;  // null for a band the structure leaves out
  float* out;
};

struct EqRouting {
  EqStage stages[2][kEqBandCount];  // [channel][band]
  // Per band the kernel that runs both channels at once (null when the two units' types differ).
  EqStereoKernel stereo[kEqBandCount];
  float* output[2];                 // the EQ output block of each channel
  const float* dryCopyFrom[2];      // "1 + 8 Series": copied into the sum block first
  float* dryCopyTo[2];
  int32_t blockSize;
};

// units[channel][band]; mix, work and sum are stereo blocks of 2 x blockSize floats. A structure
// step outside 0..4 counts as the nearest one.
void BuildEqRouting(int32_t structure, CEqFilter* const units[2][kEqBandCount], float* mix, float* work, float* sum,
                    int32_t blockSize, EqRouting* routing);
// One engine block: the left records in band order, and the right ones when the mix is stereo
// (band by band together with the left, which gives the same blocks as left first, then right).
// Returns the left output block (the right one is routing.output[1]).
float* RunEqRouting(const EqRouting& routing, bool stereo);
// One engine block without audio: every record's kernel with no buffers.
void AdvanceEqRouting(const EqRouting& routing, bool stereo);

}  // namespace qv
