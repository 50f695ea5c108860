/*
 * Combines two input buffers sample by sample into a module's output, as a sum or a product. The
 * kernel templates serve both operations: the op type supplies the arithmetic, a bool chooses
 * overwriting or adding. Each derived class hands four instances to SelectKernels, which settles
 * the rate from the sources and, for unconnected ports, from the consumers, so the wiring has to
 * stand before kernels are chosen.
 */
#include "core/AdderMultiplier.h"

#include <xmmintrin.h>

namespace qv {

namespace {

// What an unconnected port reads: a whole block of zeros, aligned like a module buffer.
alignas(64) const float kZeroBlock[256] = {};

// With one port empty, a sum passes the other input through and a product comes out as zero. The
// block kernel reads blockSize zeros, so the substitute covers blocks of up to 256 samples.
const float* InputOrZeros(const CMIDISynth* m, int port) {
  const float* b = m->InputBuffer(port);
  return b ? b : kZeroBlock;
}

struct SumOp {
  static float Apply(float in0, float in1) { return in1 + in0; }
  static __m128 Apply(__m128 in0, __m128 in1) { return _mm_add_ps(in1, in0); }
};
struct ProductOp {
  static float Apply(float in0, float in1) { return in1 * in0; }
  static __m128 Apply(__m128 in0, __m128 in1) { return _mm_mul_ps(in1, in0); }
};

// out[0] (+)= in1[0] op in0[0]
template <class Op, bool Add>
void ScalarKernel(CMIDISynth* m) {
  const float r = Op::Apply(InputOrZeros(m, 0)[0], InputOrZeros(m, 1)[0]);
  float* out = m->outputBuffer;
  out[0] = Add ? out[0] + r : r;
}

// Groups of four samples from i: out[i..i+3] (+)= in1[i..i+3] op in0[i..i+3].
template <class Op, bool Add, int Groups>
inline void BlockStep(const float* in0, const float* in1, float* out, int32_t i) {
  for (int g = 0; g < Groups; ++g) {
    const int32_t k = i + 4 * g;
    __m128 r = Op::Apply(_mm_load_ps(in0 + k), _mm_load_ps(in1 + k));
    if (Add) r = _mm_add_ps(_mm_load_ps(out + k), r);
    _mm_store_ps(out + k, r);
  }
}

// Sixteen samples per pass when N allows, else four; N is a multiple of 4.
template <class Op, bool Add>
void BlockKernel(CMIDISynth* m) {
  const float* in0 = InputOrZeros(m, 0);
  const float* in1 = InputOrZeros(m, 1);
  float* out = m->outputBuffer;
  const int32_t n = m->blockSize;
  // A block of 64 takes four passes of four groups; one of 20 takes five passes of one group.
  if (n % 16 == 0) {
    for (int32_t i = 0; i < n; i += 16) BlockStep<Op, Add, 4>(in0, in1, out, i);
  } else {
    for (int32_t i = 0; i + 4 <= n; i += 4) BlockStep<Op, Add, 1>(in0, in1, out, i);
  }
}

}  // namespace

CModulationCombiner::CModulationCombiner(int32_t rate, int16_t points, int32_t type,
                                         CSharedEngineState* shared)
    : CMIDISynth(rate, points, type, shared) {
  SetConsumerStorage(consumerStorage_, kConsumerCapacity);
}

bool CModulationCombiner::IsInactive() {
  // Stored as well as returned, because AcceptsBlockRateInput reads the flag, not the count.
  inactive = GetConsumerCount() <= 0;
  return inactive;
}

bool CModulationCombiner::AcceptsBlockRateInput(int) {
  if (inactive) return true;
  const ModuleConsumer* c = GetConsumers();
  for (int32_t i = 0; i < GetConsumerCount(); ++i) {
    // Asks about the consumer's own port, so through chained combiners the question travels down
    // to the final readers.
    if (!c[i].module || !c[i].module->AcceptsBlockRateInput(c[i].port)) return false;
  }
  return true;
}

bool CModulationCombiner::AddConsumer(CMIDISynth* module, int16_t port) {
  if (!CMIDISynth::AddConsumer(module, port)) return false;
  for (int p = 0; p < 2; ++p) {
    CMIDISynth* source = inputs[p].source;
    // A refused consumer has already returned, so it wakes nothing.
    if (source && source != this) source->SetInactive(false);
  }
  return true;
}

void CModulationCombiner::SelectKernels(RenderKernel scalarWrite, RenderKernel scalarAdd,
                                        RenderKernel blockWrite, RenderKernel blockAdd) {
  const bool missingRate = AcceptsBlockRateInput(0);
  bool blockRate = true;
  for (int p = 0; p < 2; ++p) {
    const CMIDISynth* source = inputs[p].connected ? inputs[p].source : nullptr;
    // One full-rate source puts the whole module on blocks. Sources are asked now, so their rates
    // must already be settled.
    blockRate = blockRate && (source ? source->HasBlockRateOutput() : missingRate);
  }
  // Set along with the kernels so that the two agree: the scalar pair writes only element 0.
  blockRateOutput = blockRate;
  renderWrite = blockRate ? scalarWrite : blockWrite;
  renderAdd = blockRate ? scalarAdd : blockAdd;
}

CAdder::CAdder(int32_t rate, int16_t points, int32_t type, CSharedEngineState* shared)
    : CModulationCombiner(rate, points, type, shared) {}

void CAdder::SelectRenderKernels() {
  SelectKernels(&ScalarKernel<SumOp, false>, &ScalarKernel<SumOp, true>,
                &BlockKernel<SumOp, false>, &BlockKernel<SumOp, true>);
}

CMultiplier::CMultiplier(int32_t rate, int16_t points, int32_t type, CSharedEngineState* shared)
    : CModulationCombiner(rate, points, type, shared) {}

void CMultiplier::SelectRenderKernels() {
  SelectKernels(&ScalarKernel<ProductOp, false>, &ScalarKernel<ProductOp, true>,
                &BlockKernel<ProductOp, false>, &BlockKernel<ProductOp, true>);
}

}  // namespace qv
