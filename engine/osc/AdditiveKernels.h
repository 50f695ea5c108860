// The render kernels of the additive oscillator (CAdditiveWaveTableSynth), one family generated
// from templates over their axes: interpolation (2 or 8 points), phase mode (single, or two
// phases combined by sum, difference or product), the AM, FM and PM inputs present, the position
// (write stores the block, add adds to it) and the integer conversions each member makes.
//
// Every member renders one engine block: start delay and idle test, level ramp from the previous
// block's envelope value, phase advance (an integer ramp of the increment, a float ramp scaled by
// FM, or restarts at the sync master's wraps), table reads (raised-cosine 2-point or 8-tap
// windowed sinc) and output one sample late. The oscillator's SelectRenderKernels picks a pair
// once per routing; the voice calls the add member when the module adds into its output.
//
// Threads: audio thread; kernels allocate nothing, take no lock and read only the oscillator,
// its input blocks and the process-wide tables.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"

namespace qv {

enum AdditivePhaseMode : int32_t {
  kAdditiveSingle = 0, kAdditiveSum = 1, kAdditiveDifference = 2, kAdditiveProduct = 3, kAdditivePhaseModes = 4
};
// Inputs present among AM (port 2), FM (port 3) and PM (port 4), as the selection sees them.
enum AdditiveModulation : int32_t {
  kAdditiveNoMod = 0, kAdditiveAm = 1, kAdditiveFm = 2, kAdditivePm = 3, kAdditiveAmFm = 4, kAdditiveAmPm = 5,
  kAdditiveModulations = 6
};

struct AdditiveKernelPair {
  RenderKernel write;
  RenderKernel add;
};

// Stored-table members (phase mode and modulation clamped to their ranges).
AdditiveKernelPair GetAdditive2PointKernels(int32_t phaseMode, int32_t modulation);
// Computed-table members; they run the oscillator's control step first.
AdditiveKernelPair GetAdditive8PointKernels(int32_t modulation);
// Hard sync to the voice's "Osc 1" oscillator (PM is not read).
AdditiveKernelPair GetAdditiveSyncKernels(bool eightPoint, bool am, bool fm);
// Filtered white noise (stored-table mode, wave 1 "White Noise").
AdditiveKernelPair GetAdditiveNoiseKernels(bool am);
// An oscillator of level zero: silence, or its AM source shaped by the envelope.
AdditiveKernelPair GetAdditiveLevelZeroKernels(bool am);

// Modulation sets as the two selection orders see the connected inputs: the 2-point members test
// FM before PM, the 8-point members PM before FM.
int32_t AdditiveModulation2Point(bool am, bool fm, bool pm);
int32_t AdditiveModulation8Point(bool am, bool fm, bool pm);

}  // namespace qv
