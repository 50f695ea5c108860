#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/AdderMultiplier.h"

using namespace qv;

namespace {

// A source with a buffer of its own and a chosen rate.
class Source : public CMIDISynth {
 public:
  Source(float* buffer, bool blockRate) : CMIDISynth(44100, 8, kModuleTypeModulatorOsc, nullptr) {
    SetOutputBuffer(buffer);
    blockRateOutput = blockRate;
  }
};

// A consumer that takes one value per block only on the ports it is told.
class Consumer : public CMIDISynth {
 public:
  explicit Consumer(unsigned blockRatePorts = 0) : CMIDISynth(44100, 8, kModuleTypeLayerOsc, nullptr), ports(blockRatePorts) {}
  bool AcceptsBlockRateInput(int port) override { return (ports >> port) & 1; }
  unsigned ports;
};

std::unique_ptr<CModulationCombiner> Make(bool multiplier) {
  if (multiplier) return std::make_unique<CMultiplier>(44100, 8, kModuleTypeMath, nullptr);
  return std::make_unique<CAdder>(44100, 8, kModuleTypeMath, nullptr);
}

// Block size, output and the sources on ports 0 and 1 (a null source stays unconnected).
void Wire(CMIDISynth& m, int16_t n, float* out, CMIDISynth* s0, CMIDISynth* s1) {
  m.SetBlockSize(n, 512);
  m.SetOutputBuffer(out);
  if (s0) {
    ASSERT_TRUE(m.ConnectInput(s0, 0));
  }
  if (s1) {
    ASSERT_TRUE(m.ConnectInput(s1, 1));
  }
}

float Op(bool multiplier, float in0, float in1) { return multiplier ? in1 * in0 : in1 + in0; }

constexpr float kSentinel = 777.0f;

struct Buffers {
  alignas(64) float in0[256];
  alignas(64) float in1[256];
  alignas(64) float out[256];
  Buffers() {
    for (int i = 0; i < 256; ++i) {
      in0[i] = 0.5f + 0.25f * float(i);
      in1[i] = -3.0f + 0.125f * float(i * i % 97);
      out[i] = kSentinel;
    }
  }
};

}  // namespace

// Whole blocks, write and add forms: N = 16, 32, 64 run sixteen at a time, N = 20 four at a time;
// nothing past N is touched.
TEST(AdderMultiplier, BlockKernelsExactForEveryBlockSize) {
  for (bool multiplier : {false, true}) {
    for (int n : {16, 20, 32, 64, 4, 12}) {
      for (bool add : {false, true}) {
        Buffers b;
        for (int i = 0; i < n; ++i) b.out[i] = 100.0f - 1.5f * float(i);
        Source s0(b.in0, false), s1(b.in1, false);
        auto m = Make(multiplier);
        Wire(*m, int16_t(n), b.out, &s0, &s1);
        Consumer c;
        ASSERT_TRUE(c.ConnectInput(m.get(), 2));
        m->SelectRenderKernels();
        EXPECT_FALSE(m->HasBlockRateOutput());
        m->addToOutput = add;
        m->Render();
        for (int i = 0; i < n; ++i) {
          const float prior = 100.0f - 1.5f * float(i);
          const float r = Op(multiplier, b.in0[i], b.in1[i]);
          ASSERT_EQ(b.out[i], add ? prior + r : r) << "mul " << multiplier << " N " << n << " add " << add << " i " << i;
        }
        for (int i = n; i < 256; ++i) ASSERT_EQ(b.out[i], kSentinel) << "N " << n << " i " << i;
      }
    }
  }
}

// Both sources at block rate: one value from element 0 of each, only out[0] written.
TEST(AdderMultiplier, BlockRateInputsGiveOneValue) {
  for (bool multiplier : {false, true}) {
    for (bool add : {false, true}) {
      Buffers b;
      for (int i = 1; i < 256; ++i) b.in0[i] = b.in1[i] = std::nanf("");
      b.in0[0] = 2.5f;
      b.in1[0] = -4.0f;
      b.out[0] = 10.0f;
      Source s0(b.in0, true), s1(b.in1, true);
      auto m = Make(multiplier);
      Wire(*m, 64, b.out, &s0, &s1);
      Consumer c(1u << 2);
      c.ConnectInput(m.get(), 2);
      m->SelectRenderKernels();
      EXPECT_TRUE(m->HasBlockRateOutput());
      m->addToOutput = add;
      m->Render();
      const float r = multiplier ? -10.0f : -1.5f;
      EXPECT_EQ(b.out[0], add ? 10.0f + r : r);
      for (int i = 1; i < 256; ++i) ASSERT_EQ(b.out[i], kSentinel);
    }
  }
  // One source at audio rate: whole blocks.
  Buffers b;
  Source s0(b.in0, true), s1(b.in1, false);
  CAdder a(44100, 8, kModuleTypeMath, nullptr);
  Wire(a, 16, b.out, &s0, &s1);
  a.SelectRenderKernels();
  EXPECT_FALSE(a.HasBlockRateOutput());
  a.Render();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.out[i], b.in1[i] + b.in0[i]);
}

// An input that is not connected (its source refused the connection, or none was named) reads
// zeros, at the rate the module's consumers take.
TEST(AdderMultiplier, MissingInputReadsZeros) {
  struct Case {
    bool multiplier;
    bool port0, port1;       // which ports are connected (to audio-rate sources)
    unsigned consumerPorts;  // where the consumer takes block-rate input
    bool blockRate;
  } cases[] = {
      {false, false, true, 0, false}, {false, true, false, 0, false}, {true, false, true, 0, false},
      {false, false, false, 0, false}, {true, false, false, 0, false},
      {false, false, false, 1u << 2, true}, {true, false, false, 1u << 2, true},
  };
  for (const Case& c : cases) {
    Buffers b;
    Source s0(b.in0, false), s1(b.in1, false);
    auto m = Make(c.multiplier);
    Wire(*m, 20, b.out, c.port0 ? &s0 : nullptr, c.port1 ? &s1 : nullptr);
    Consumer k(c.consumerPorts);
    k.ConnectInput(m.get(), 2);
    m->SelectRenderKernels();
    EXPECT_EQ(m->HasBlockRateOutput(), c.blockRate);
    m->Render();
    const int n = c.blockRate ? 1 : 20;
    for (int i = 0; i < n; ++i) {
      const float in0 = c.port0 ? b.in0[i] : 0.0f, in1 = c.port1 ? b.in1[i] : 0.0f;
      ASSERT_EQ(b.out[i], Op(c.multiplier, in0, in1)) << c.multiplier << c.port0 << c.port1 << " i " << i;
    }
    for (int i = n; i < 256; ++i) ASSERT_EQ(b.out[i], kSentinel);
  }
  // Disconnected after the routing: zeros as well.
  Buffers b;
  Source s0(b.in0, false), s1(b.in1, false);
  CAdder a(44100, 8, kModuleTypeMath, nullptr);
  Wire(a, 16, b.out, &s0, &s1);
  a.SelectRenderKernels();
  a.DisconnectInput(0);
  a.Render();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.out[i], b.in1[i]);
}

// The four-wide access needs 16-byte alignment only: a block of the stereo mix's right half (N
// floats in) and buffers 16 bytes off a 64-byte boundary work.
TEST(AdderMultiplier, SixteenByteAlignedBuffersSuffice) {
  alignas(64) float store[3][256 + 8];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 264; ++i) store[k][i] = float(k * 1000 + i);
  float* in0 = store[0] + 4;   // 16 bytes past a 64-byte boundary
  float* in1 = store[1] + 20;  // the right half of a 20-sample stereo block
  float* out = store[2] + 8;
  Source s0(in0, false), s1(in1, false);
  CMultiplier m(44100, 8, kModuleTypeMath, nullptr);
  Wire(m, 20, out, &s0, &s1);
  m.SelectRenderKernels();
  m.Render();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], float(1000 + 20 + i) * float(4 + i));
  EXPECT_EQ(out[20], float(2000 + 8 + 20));
}

// Active only while someone reads the output.
TEST(AdderMultiplier, ConsumersDecideActivityAndRate) {
  alignas(64) float buf[3][256] = {};
  Source s0(buf[0], true), s1(buf[1], true);
  CAdder a(44100, 8, kModuleTypeMath, nullptr);
  a.SetOutputBuffer(buf[2]);
  EXPECT_TRUE(a.IsInactive());
  EXPECT_TRUE(a.AcceptsBlockRateInput(0));  // inactive: nothing to satisfy

  // Sources put to sleep after the wiring wake when someone reads the sum.
  a.ConnectInput(&s0, 0);
  a.ConnectInput(&s1, 1);
  s0.SetInactive(true);
  s1.SetInactive(true);
  Consumer c[5] = {Consumer(1u << 0), Consumer(1u << 1), Consumer(1u << 2), Consumer(1u << 3), Consumer(1u << 4)};
  ASSERT_TRUE(c[0].ConnectInput(&a, 0));
  EXPECT_FALSE(a.IsInactive());
  EXPECT_FALSE(s0.IsInactive());
  EXPECT_FALSE(s1.IsInactive());

  // Each consumer is asked about the port it reads at, whatever port the question names.
  ASSERT_TRUE(c[1].ConnectInput(&a, 1));
  ASSERT_TRUE(c[2].ConnectInput(&a, 2));
  EXPECT_TRUE(a.AcceptsBlockRateInput(5));
  ASSERT_TRUE(c[3].ConnectInput(&a, 4));  // consumer 3 takes block rate only on port 3
  EXPECT_FALSE(a.AcceptsBlockRateInput(0));
  EXPECT_FALSE(a.AcceptsBlockRateInput(4));

  // Marked inactive (as a voice does with a module nobody renders), any rate will do.
  a.SetInactive(true);
  EXPECT_TRUE(a.AcceptsBlockRateInput(0));
  // Every port of a voice that takes a modulation source may read one sum: up to the capacity
  // each consumer is taken; one more is refused and the list stays, though the inactive flag was
  // cleared first.
  std::vector<std::unique_ptr<Consumer>> more;
  for (int i = 4; i < CModulationCombiner::kConsumerCapacity; ++i) {
    more.push_back(std::make_unique<Consumer>(1u << 1));
    ASSERT_TRUE(more.back()->ConnectInput(&a, 1)) << i;
  }
  a.SetInactive(true);
  EXPECT_FALSE(c[4].ConnectInput(&a, 4));
  EXPECT_FALSE(c[4].inputs[4].connected);
  EXPECT_EQ(a.GetConsumerCount(), CModulationCombiner::kConsumerCapacity);
  EXPECT_EQ(a.GetConsumers()[3].module, &c[3]);
  EXPECT_EQ(a.GetConsumers()[CModulationCombiner::kConsumerCapacity - 1].module, more.back().get());
  EXPECT_FALSE(a.inactive);

  // Every consumer gone: inactive again.
  for (int i = 0; i < 4; ++i) c[i].DisconnectInput(i < 3 ? i : 4);
  for (auto& m : more) m->DisconnectInput(1);
  EXPECT_TRUE(a.IsInactive());

  // Writing another module's block or the engine mix counts as a consumer that takes blocks.
  CAdder target(44100, 8, kModuleTypeMath, nullptr);
  target.SetOutputBuffer(buf[0]);
  a.OutputIntoBufferOf(&target);
  EXPECT_FALSE(a.IsInactive());
  EXPECT_FALSE(a.AcceptsBlockRateInput(0));
}
