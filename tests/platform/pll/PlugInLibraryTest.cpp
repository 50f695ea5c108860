// Our plug-in library on its own: a small program of a group, a type and a process that
// records what the library asks of it, driven through the entry layer and our test host.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>

#include "pll/PlugInEntry.h"
#include "pll/PlugInGroup.h"
#include "rtashost/RtasHost.h"

namespace {

// Tests the library with the smallest plug-in that can exercise it: a group with one type whose
// processes have two controls. A call goes from the test host through the four entry functions
// into the library, which then calls the fakes. They write what they saw into one global record
// and also read from it the switches that make them throw or fail. The fixture resets this record
// before it opens the module and leaves one process set up. Notifications travel the other way and
// pile up in the host until TakeNotifications empties them.
struct Record {
  std::vector<int32_t> updated;  // UpdateControlValueInAlgorithm indices
  CEffectProcessRTAS::RenderInfo lastInfo{};
  // A real render cannot leave -1 here, since negative counts are refused before the process is
  // called.
  int32_t lastCount = -1;
  int renders = 0;
  int destroyed = 0;
  // The fakes read these switches at the moment they are called, so a test can turn one on halfway
  // through.
  bool throwInIdle = false;
  bool throwInCreateType = false;
  bool failChunkBody = false;
};
Record record;

class FakeProcess : public CEffectProcessRTAS, public CEffectProcessMIDI {
 public:
  // Counts every process deleted, whether the host destroyed it or the module's close released it.
  ~FakeProcess() override { ++record.destroyed; }
  void SetUpControls() override {
    // Control numbers start at 1 in the order of adding: this one is 1, the switch 2. The newline
    // separates the long name from the short one, and the numbers are the range 2 to 5 with the
    // default 3.
    AddControl(new CPluginControl_Discrete(0x61626364u, "Steps\nSt", 2, 5, 3, true));
    AddControl(new CPluginControl_OnOff(0x6F6E6F66u, "Switch", true, false));
  }
  void UpdateControlValueInAlgorithm(int32_t index) override { record.updated.push_back(index); }
  void DoTokenIdle() override {
    if (record.throwInIdle) throw std::runtime_error("idle");
  }
  void RenderAudio(const float* const*, float* const* outputs, int32_t count) override {
    ++record.renders;
    record.lastInfo = GetRenderInfo();
    record.lastCount = count;
    // Writes without checking, which relies on the library refusing null arrays and null channels
    // before it gets here.
    outputs[0][0] = 1.0f;
  }
  uint32_t GetMainChunkKind() const override { return 0x656C636Bu; }
  int32_t GetMainChunkSize() override { return 64; }
  bool WriteMainChunkBody(uint8_t* out, int32_t size) override {
    if (record.failChunkBody) return false;
    // Bytes 24 to 55 are left alone on purpose. The chunk test expects zeros there although its
    // buffer held 0xEE, so clearing them is the library's job.
    for (int32_t i = 56; i < size; ++i) out[i] = uint8_t(i);
    out[0] = 0xAA;  // the library writes the header words over this
    return true;
  }
};

class FakeType : public CEffectTypeRTAS {
 public:
  // The first two numbers are the character codes 'type' and 'prod', which come back in the chunk
  // header; 7 comes back as the category in the type information.
  FakeType() : CEffectTypeRTAS(0x74797065u, 0x70726F64u, 7) {}
};

class FakeGroup : public CEffectGroupMIDI {
 public:
  int32_t CreateProcessType() override {
    // Thrown while the group is being built, so PlugInNew has no group to give and the host's Open
    // fails.
    if (record.throwInCreateType) throw std::runtime_error("type");
    auto* t = new FakeType;
    // The library calls this creator for each process it sets up, so every process is a
    // FakeProcess of its own.
    t->AttachProcessCreator([]() -> CEffectProcess* { return new FakeProcess; });
    AddProcessType(t);
    return 0;
  }
  int32_t InitialiseGroup() override {
    SetManufacturerNames("Maker\n", 0x6D616B72u);
    return 0;
  }
};

}  // namespace

// The library calls this function by name to get its group. It stands outside the unnamed
// namespace because the linker has to find it.
CProcessGroupInterface* NewPlugInGroup() { return new FakeGroup; }

namespace {

// Hands the host the entry functions linked into this program, in place of those it would look up
// in a loaded module.
qvhost::ModuleEntries Entries() {
  qvhost::ModuleEntries e;
  e.open = &PlugInOpen;
  e.newPlugIn = &PlugInNew;
  e.getRoutineDescriptor = &PlugInGetRoutineDescriptor;
  e.close = &PlugInClose;
  return e;
}

struct Library : ::testing::Test {
  void SetUp() override {
    // Reset before Open, because opening already runs the fakes: a throwInCreateType left on by
    // another test would make it fail.
    record = Record();
    ASSERT_EQ(host.Open(Entries()), kQvOk);
    p = host.SetUpProcess(0);
    ASSERT_NE(p, nullptr);
    // Drops whatever setting up announced, so that a test counts only its own notifications.
    host.TakeNotifications();
  }
  void TearDown() override { host.Close(); }
  // A void pointer must go back to the type it was made from, here CEffectProcess. Only then can
  // dynamic_cast find the FakeProcess, which has two bases and may start at another address.
  FakeProcess* Process() { return dynamic_cast<FakeProcess*>(static_cast<CEffectProcess*>(p)); }
  qvhost::CRtasHost host;
  void* p = nullptr;
};

TEST_F(Library, TheEntryLayerRefusesWhatItCannotUse) {
  QvHostServices shortTable{};
  // One byte short of the full table is already refused, as the library could otherwise read a
  // service that is not there.
  shortTable.size = sizeof(QvHostServices) - 1;
  EXPECT_EQ(PlugInOpen(nullptr, nullptr), kQvErrorBadArgument);
  EXPECT_EQ(PlugInOpen(nullptr, &shortTable), kQvErrorBadArgument);
  EXPECT_EQ(PlugInGetRoutineDescriptor(2), nullptr);
  void* group = PlugInNew();
  EXPECT_NE(group, nullptr);
  EXPECT_EQ(PlugInNew(), group);  // one group per module
  QvIntArgs count{0, 0};
  // Its address stands for an object the library never created; the library must reject it by
  // lookup, without reading through it.
  int other = 0;
  EXPECT_EQ(host.Call(kQvOpGetControlCount, &other, &count), kQvErrorUnknownObject);
  EXPECT_EQ(host.Call(kQvOpGetControlCount, nullptr, &count), kQvErrorUnknownObject);
  EXPECT_EQ(host.Call(kQvOpGetControlCount, p, nullptr), kQvErrorBadArgument);
  EXPECT_EQ(host.Call(999, p, &count), kQvErrorUnknownObject);
  EXPECT_EQ(host.Call(kQvOpIdle, p, nullptr), kQvOk);
  QvTypeInfo info{};
  // A type query needs no process, so a null object is fine here although the control count above
  // refused it.
  ASSERT_EQ(host.Call(kQvOpGetTypeInfo, nullptr, &info), kQvOk);
  EXPECT_EQ(info.manufacturerId, 0x6D616B72u);
  EXPECT_EQ(info.category, 7);
}

TEST_F(Library, NothingThrownLeavesTheModule) {
  record.throwInIdle = true;
  EXPECT_EQ(host.Call(kQvOpIdle, p, nullptr), kQvErrorException);
  // Types are created only while opening, so the module has to be closed before the second switch
  // can act. The process p is gone from here on.
  host.Close();
  record.throwInCreateType = true;
  EXPECT_EQ(host.Open(Entries()), kQvErrorFailed);  // NewPlugIn gave no group
  record.throwInCreateType = false;
  // A failed open leaves nothing behind that blocks the next one.
  ASSERT_EQ(host.Open(Entries()), kQvOk);
}

TEST_F(Library, TheValueSettersUpdateTheAlgorithmAndTellTheHostOrNot) {
  FakeProcess* f = Process();
  ASSERT_NE(f, nullptr);
  record.updated.clear();
  f->SetControlValue(2, 77);
  // This setter updates the algorithm like the other but sends no notification, so two updates
  // stand against a single note.
  f->SetControlValueSkippingHost(1, INT32_MAX);
  f->SetControlValue(3, 5);  // no such control: nothing
  EXPECT_EQ(record.updated, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(f->GetControl(2)->GetValue(), 77);
  auto notes = host.TakeNotifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, qvhost::Notification::kControlChanged);
  EXPECT_EQ(notes[0].control, 2);
  EXPECT_EQ(notes[0].value, 77);
  // The host's own set does not come back to it.
  QvControlValue a{1, INT32_MIN, 0};
  ASSERT_EQ(host.Call(kQvOpSetControlValue, p, &a), kQvOk);
  EXPECT_EQ(record.updated.back(), 1);
  EXPECT_TRUE(host.TakeNotifications().empty());
  f->TouchControl(1);
  f->ReleaseControl(1);
  // There is no control 9, so only the touch and the release of control 1 are reported.
  f->TouchControl(9);
  notes = host.TakeNotifications();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].kind, qvhost::Notification::kControlTouched);
  EXPECT_EQ(notes[1].kind, qvhost::Notification::kControlReleased);
}

TEST_F(Library, LibraryControlsTextsAndSteps) {
  FakeProcess* f = Process();
  CPluginControl* steps = f->GetControl(1);
  // The range includes both ends: 2, 3, 4 and 5 make four steps.
  EXPECT_EQ(steps->GetNumSteps(), 4);
  EXPECT_EQ(steps->GetDefaultValue(), DiscreteValueFromStep(3, 2, 5));
  EXPECT_EQ(steps->GetValue(), steps->GetDefaultValue());
  char text[8];
  steps->GetValueString(DiscreteValueFromStep(4, 2, 5), text, sizeof text);
  EXPECT_STREQ(text, "4");
  EXPECT_EQ(steps->GetValueFromString("5"), INT32_MAX);
  // Numbers above the range are held at the top step, so 9 gives the same value as 5. Text that is
  // no number gives the bottom.
  EXPECT_EQ(steps->GetValueFromString("9"), INT32_MAX);
  EXPECT_EQ(steps->GetValueFromString("x"), INT32_MIN);
  CPluginControl* onOff = f->GetControl(2);
  EXPECT_EQ(onOff->GetValue(), INT32_MAX);  // default on
  onOff->GetValueString(INT32_MIN, text, sizeof text);
  EXPECT_STREQ(text, "Off");
  // Three bytes are just enough for the two letters and the NUL.
  onOff->GetValueString(INT32_MAX, text, 3);
  EXPECT_STREQ(text, "On");
  EXPECT_EQ(onOff->GetValueFromString("On"), INT32_MAX);
  // The text must match exactly, including case; anything else counts as off.
  EXPECT_EQ(onOff->GetValueFromString("on"), INT32_MIN);
  // The longest name that fits the length is chosen: Steps needs 5, so at 4 the answer is St. At 1
  // neither fits and the short one is cut to S.
  struct {
    int32_t length;
    const char* name;
  } names[] = {{9, "Steps"}, {5, "Steps"}, {4, "St"}, {2, "St"}, {1, "S"}, {0, ""}};
  for (const auto& n : names) {
    steps->GetNameOfLength(text, sizeof text, n.length);
    EXPECT_STREQ(text, n.name) << n.length;
  }
  steps->GetNameOfLength(text, 3, 9);  // the caller's buffer bounds it
  EXPECT_STREQ(text, "St");
}

TEST_F(Library, TheMainChunkHeaderNamesMakerProductTypeAndKind) {
  uint8_t out[80];
  // The pattern shows two things: zeros in the header's gap were really written, and byte 64, just
  // past the chunk, was not touched.
  std::memset(out, 0xEE, sizeof out);
  QvChunkArgs a{0x656C636Bu, out, 64, 0};
  ASSERT_EQ(host.Call(kQvOpGetChunk, p, &a), kQvOk);
  EXPECT_EQ(a.byteCount, 64);
  // The words are big-endian, so the size 64 is 0, 0, 0, 64. Its first zero also proves that the
  // header is written after the body, which had put 0xAA there.
  const uint8_t head[24] = {0, 0, 0, 64, 0, 0, 0, 1, 'm', 'a', 'k', 'r', 'p', 'r', 'o', 'd', 't', 'y', 'p', 'e',
                            'e', 'l', 'c', 'k'};
  EXPECT_EQ(std::memcmp(out, head, 24), 0);
  for (int i = 24; i < 56; ++i) EXPECT_EQ(out[i], 0) << i;
  for (int i = 56; i < 64; ++i) EXPECT_EQ(out[i], i) << i;
  EXPECT_EQ(out[64], 0xEE);
  // One byte too few is refused, and byteCount then tells the caller the size needed.
  a.byteCount = 63;
  EXPECT_EQ(host.Call(kQvOpGetChunk, p, &a), kQvErrorBufferTooSmall);
  EXPECT_EQ(a.byteCount, 64);
  record.failChunkBody = true;
  a.byteCount = 64;
  EXPECT_EQ(host.Call(kQvOpGetChunk, p, &a), kQvErrorFailed);
  // The body would still fail at this point, so the different error shows that the buffer is
  // checked before the body is asked for.
  a.bytes = nullptr;
  EXPECT_EQ(host.Call(kQvOpGetChunk, p, &a), kQvErrorBadArgument);
}

TEST_F(Library, RenderCallsCarryTheHostsInformation) {
  float l[32], r[32];
  float* outputs[2] = {l, r};
  const float* inputs[3] = {l, r, l};
  QvRenderArgs a{inputs, 3, outputs, 2, 32, 4096, 512, 5};
  ASSERT_EQ(host.Call(kQvOpRenderFixed, p, &a), kQvOk);
  EXPECT_EQ(record.lastInfo.hostBufferLength, 512);
  EXPECT_EQ(record.lastInfo.callIndex, 5);
  EXPECT_EQ(record.lastInfo.timeStamp, 4096u);
  EXPECT_EQ(record.lastInfo.inputCount, 3);
  EXPECT_EQ(record.lastCount, 32);
  // Variable mode: the call is the whole host buffer.
  QvRenderArgs v{nullptr, 3, outputs, 2, 20, 99, 512, 5};
  ASSERT_EQ(host.Call(kQvOpRenderVariable, p, &v), kQvOk);
  // The 512 and the 5 passed in are ignored: the length becomes the call's own count, 20, and the
  // index 0.
  EXPECT_EQ(record.lastInfo.hostBufferLength, 20);
  EXPECT_EQ(record.lastInfo.callIndex, 0);
  EXPECT_EQ(record.lastInfo.timeStamp, 99u);
  EXPECT_EQ(record.lastInfo.inputCount, 0);  // no blocks, whatever the count says
  const int renders = record.renders;
  float* one[2] = {l, nullptr};
  // In order: only one output, a null second channel, no output array, a negative frame count and
  // a negative input count. Each differs from a good call in one point.
  const QvRenderArgs bad[] = {{nullptr, 0, outputs, 1, 32, 0, 0, 0},
                              {nullptr, 0, one, 2, 32, 0, 0, 0},
                              {nullptr, 0, nullptr, 2, 32, 0, 0, 0},
                              {nullptr, 0, outputs, 2, -1, 0, 0, 0},
                              {nullptr, -1, outputs, 2, 32, 0, 0, 0}};
  for (QvRenderArgs b : bad) EXPECT_EQ(host.Call(kQvOpRenderVariable, p, &b), kQvErrorBadArgument);
  // Unchanged, so none of the bad calls got as far as the process.
  EXPECT_EQ(record.renders, renders);
}

TEST_F(Library, TheWindowOpensOnceAndClosesQuietly) {
  FakeProcess* f = Process();
  QvWindowArgs none{nullptr};
  EXPECT_EQ(host.Call(kQvOpOpenWindow, p, &none), kQvErrorBadArgument);
  // Closing with no window open is no error, so a host may close without keeping track.
  EXPECT_EQ(host.Call(kQvOpCloseWindow, p, nullptr), kQvOk);
  int window = 0;
  QvWindowArgs a{&window};
  ASSERT_EQ(host.Call(kQvOpOpenWindow, p, &a), kQvOk);
  EXPECT_TRUE(f->IsWindowOpen());
  EXPECT_EQ(f->GetPort()->nativeWindow, &window);
  // A second open is refused while the first window stays, so the close after it still has
  // something to close.
  EXPECT_EQ(host.Call(kQvOpOpenWindow, p, &a), kQvErrorFailed);
  ASSERT_EQ(host.Call(kQvOpCloseWindow, p, nullptr), kQvOk);
  EXPECT_FALSE(f->IsWindowOpen());
}

TEST_F(Library, ANodeTakesTheEventsOfItsBufferAndLeavesTheRest) {
  FakeProcess* f = Process();
  // The connection must be open before the node is built, since the node takes the connection's
  // owner.
  ASSERT_EQ(f->OpenMidiConnection(), 0);
  CEffectMIDIOtherBufferedNode node(f->GetConnectionOwner(), 4, 0, "in");
  const uint32_t stamps[] = {990, 1000, 1001, 1063, 1064, 1200};
  for (uint32_t s : stamps) host.QueueMidi(p, 0, s, 0x90, uint8_t(s & 0x7F), 100);
  EXPECT_FALSE(node.SetBufferSize(5));
  EXPECT_FALSE(node.SetBufferSize(0));
  ASSERT_TRUE(node.SetBufferSize(4));
  // The buffer covers the stamps 1000 to 1063. The late 990 is moved to its start, 1063 lands on
  // 63, and 1064 and 1200 stay queued. The four events fill the node exactly.
  node.Collect(1000, 64);
  ASSERT_EQ(node.GetEventCount(), 4);
  const int32_t offsets[] = {0, 0, 1, 63};  // 990 was due already
  for (int i = 0; i < 4; ++i) EXPECT_EQ(node.GetEvents()[i].offset, offsets[i]) << i;
  EXPECT_EQ(node.GetEvents()[3].data1, 1063 & 0x7F);
  EXPECT_EQ(host.QueuedMidi(p, 0), 2);
  // The next buffer starts where the last one ended, so 1064 now has offset 0, and 1200 waits on.
  node.Collect(1064, 64);
  ASSERT_EQ(node.GetEventCount(), 1);
  EXPECT_EQ(node.GetEvents()[0].offset, 0);
  EXPECT_EQ(host.QueuedMidi(p, 0), 1);
  // A size it cannot take leaves it empty: nothing from before is delivered again.
  EXPECT_FALSE(node.SetBufferSize(100));
  EXPECT_EQ(node.GetEventCount(), 0);
  // The clock may wrap: a stamp just past it lies inside a buffer that starts before it.
  host.QueueMidi(p, 0, 5, 0x80, 1, 0);
  ASSERT_TRUE(node.SetBufferSize(4));
  // The start lies 16 frames before the wrap, so stamp 5 is 16 + 5 = 21 frames in, inside the 32.
  // The 1200 still queued is 1216 frames away and stays.
  node.Collect(0xFFFFFFF0u, 32);
  ASSERT_EQ(node.GetEventCount(), 1);
  EXPECT_EQ(node.GetEvents()[0].offset, 21);
}

TEST_F(Library, TheTempoNeedsTwoConnections) {
  FakeProcess* f = Process();
  SPIFicConnectionsAPI connections(f->GetConnectionOwner());
  host.SetTempo(133.0);
  double bpm = -1.0;
  for (int32_t n : {0, 1}) {
    host.SetConnectionCount(n);
    EXPECT_EQ(connections.GetTempo(&bpm), SPIFicConnectionsAPI::kNoTempo);
    // A failed query leaves the caller's variable as it was.
    EXPECT_EQ(bpm, -1.0);
  }
  host.SetConnectionCount(2);
  EXPECT_EQ(connections.GetTempo(&bpm), 0);
  EXPECT_EQ(bpm, 133.0);
}

TEST_F(Library, ProcessesLiveUntilDestroyedOrReleased) {
  void* second = host.SetUpProcess(1);
  ASSERT_NE(second, nullptr);
  host.DestroyProcess(second);
  EXPECT_EQ(record.destroyed, 1);
  QvIntArgs count{0, 0};
  // The old pointer is only looked up among the living processes, so using it again gives an error
  // and reads no freed memory.
  EXPECT_EQ(host.Call(kQvOpGetControlCount, second, &count), kQvErrorUnknownObject);
  EXPECT_EQ(host.Call(kQvOpDestroyProcess, second, nullptr), kQvErrorUnknownObject);
  // A type holds at most 256 processes at once.
  for (int i = 1; i < kMaxProcessesPerType; ++i) ASSERT_NE(host.SetUpProcess(int16_t(i)), nullptr) << i;
  // The process from SetUp holds one place and the second one's was freed, so counting from 1
  // filled the type exactly. One more gets null.
  EXPECT_EQ(host.SetUpProcess(999), nullptr);
  host.Close();  // the module's close releases them all
  // The one destroyed by hand, plus the full type released by the close.
  EXPECT_EQ(record.destroyed, 1 + kMaxProcessesPerType);
  // Opened again because TearDown closes the host.
  ASSERT_EQ(host.Open(Entries()), kQvOk);
}

}  // namespace
