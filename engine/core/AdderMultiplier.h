// Sums and products of two modulation sources: the voice's "Modulator 1 + Modulator 2",
// "Modulator 1 * Modulator 2" and the same for modulators 3 and 4.
//
// Each reads the output blocks of the modules on its input ports 0 and 1 and writes (or adds)
// the result into its own output. When both sources run at block rate (one value per block in
// element 0) it runs once per block on those values; otherwise on whole blocks, four floats at a
// time with 16-byte aligned access (module buffers come from AllocateAligned, N is a multiple
// of 4). A port left unconnected reads zeros.
//
// Audio thread only: the voice wires and renders them.
#pragma once
#include <cstdint>

#include "core/MIDISynth.h"

namespace qv {

// What the adder and the multiplier share: consumer handling and the choice of rate.
class CModulationCombiner : public CMIDISynth {
 public:
  // Every port of a voice that takes a modulation source may read one sum or product: the
  // modulators' FM ports (4), the layers' AM and FM or PM ports (6), the filter envelopes (3)
  // and the filters' four modulation ports (12). A smaller list would drop a routing silently.
  static constexpr int kConsumerCapacity = 25;

  // Inactive while nobody reads the output.
  bool IsInactive() override;
  // One value per block suits this module only when it suits every consumer (the port argument
  // is not looked at). A consumer that is the engine mix or another module's block takes blocks.
  bool AcceptsBlockRateInput(int port) override;
  // Also wakes the two sources, which render only while someone reads them.
  bool AddConsumer(CMIDISynth* module, int16_t port) override;

 protected:
  CModulationCombiner(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                      CSharedEngineState* sharedState);
  // Scalar pair when both inputs run at block rate, block pair otherwise. A missing input runs
  // at the rate this module's consumers accept.
  void SelectKernels(RenderKernel scalarWrite, RenderKernel scalarAdd, RenderKernel blockWrite,
                     RenderKernel blockAdd);

 private:
  ModuleConsumer consumerStorage_[kConsumerCapacity];
};

class CAdder : public CModulationCombiner {
 public:
  CAdder(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
         CSharedEngineState* sharedState);
  void SelectRenderKernels() override;
};

class CMultiplier : public CModulationCombiner {
 public:
  CMultiplier(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
              CSharedEngineState* sharedState);
  void SelectRenderKernels() override;
};

}  // namespace qv
