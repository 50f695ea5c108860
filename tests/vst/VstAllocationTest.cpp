// Nothing the host's audio thread calls allocates: every operator new of this executable is
// counted while events arrive and blocks render in every mode of the adapter.
#include "VstTestRig.h"
#include "support/AllocationCounter.h"

using namespace qv;
using namespace qvtest;
using namespace vst2;

TEST_F(VstTest, AudioThreadCallsAllocateNothing) {
  qvhost::HostSettings s;
  s.product = "Cubase VST";  // restart detection on
  qvhost::CVstHost& host = NewHost(s);
  host.Start(44100.0f, 512);
  AEffect* e = host.Effect();
  // The host's side prepared before counting: event records, the list, buffers.
  constexpr int kEvents = 600;
  std::vector<VstMidiEvent> midi(kEvents);
  std::vector<uint8_t> listBytes(sizeof(VstEvents) + kEvents * sizeof(VstEvent*));
  auto* list = reinterpret_cast<VstEvents*>(listBytes.data());
  for (int i = 0; i < kEvents; ++i) {
    midi[size_t(i)] = VstMidiEvent{};
    midi[size_t(i)].type = kVstMidiType;
    midi[size_t(i)].byteSize = sizeof(VstMidiEvent);
    list->events[i] = reinterpret_cast<VstEvent*>(&midi[size_t(i)]);
  }
  std::vector<float> left(4096), right(4096);
  float* outputs[2] = {left.data(), right.data()};
  const int32_t sizes[] = {512, 128, 1000, 1, 300, 4096, 512, 77};
  qvtest::AllocationCounter counter;
  for (int call = 0; call < 200; ++call) {
    const int count = call % 50 == 7 ? kEvents : 6;  // now and then more than the buffer holds
    for (int i = 0; i < count; ++i) {
      VstMidiEvent& m = midi[size_t(i)];
      m.deltaFrames = (i * 37 + call) % 700;
      m.midiData[0] = char(i % 3 == 0 ? 0x80 : (i % 3 == 1 ? 0x90 : 0xB0));
      m.midiData[1] = char(40 + (i + call) % 40);
      m.midiData[2] = char(100);
    }
    list->numEvents = count;
    e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
    host.SetTime(call % 40 == 39 ? 0.0 : 1000.0 * call, 100.0 + call % 50);  // jumps back now and then
    const int32_t n = sizes[call % 8];
    if (call % 3 == 0) e->process(e, nullptr, outputs, n);
    else e->processReplacing(e, nullptr, outputs, n);
    e->setParameter(e, call % 1042, float(call % 10) / 9.0f);
  }
  EXPECT_EQ(counter.Count(), 0);
}
