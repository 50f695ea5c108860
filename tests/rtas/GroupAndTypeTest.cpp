/*
 * Drives the plug-in type through the rig's host and checks what the host can observe, together
 * with the shared engine state behind it. An RtasRig opens the module with a chosen answer to the
 * variable-buffer question, so that answer is fixed before the type info is read. SetUp then makes
 * a process, and the first one also brings the shared state into being. That state outlives its
 * processes: it goes when the type is released or the module closes, and both GetSharedEngineState
 * and ModuleSharedState must follow it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RtasTestRig.h"
#include "params/ProcessValues.h"
#include "synth/SharedEngineState.h"

using namespace qv;
using qvtest::RtasRig;

namespace {

// Copies exactly optionCount entries out of the raw array, so a comparison catches a wrong count
// and a wrong order as well as a wrong value.
std::vector<int32_t> Options(const QvTypeInfo& t) { return std::vector<int32_t>(t.options, t.options + t.optionCount); }

TEST(RtasGroup, IdentitiesNamesAndViewClasses) {
  RtasRig rig;
  ASSERT_EQ(rig.opened, kQvOk);
  const QvTypeInfo& t = rig.host.GetTypeInfo();
  EXPECT_EQ(t.manufacturerId, 0x71726461u);  // "qrda"
  EXPECT_EQ(t.productId, 0x71767374u);       // "qvst"
  EXPECT_EQ(t.typeId, 0x71767274u);          // "qvrt"
  EXPECT_EQ(t.category, 2048);
  EXPECT_EQ(t.inputStemFormat, 1);
  EXPECT_EQ(t.outputStemFormat, 1);
  EXPECT_EQ(t.nextSetting, 2);
  // Names are packed into one string with newlines between them. The comparison is exact, so it
  // also pins the newline that ends this list and its absence at the end of the two lists below.
  EXPECT_STREQ(t.manufacturerNames, "Qorda Audio\nQorda\n");
  EXPECT_STREQ(t.plugInNames, "Quillarvent Plug-In\nQuillarventPlugIn\nQuillarvent\nQuilVt");
  EXPECT_EQ(t.plugInNamesValue, 1);
  EXPECT_STREQ(t.typeNames, "Quillarvent\nQuilVt");
  const char* views[] = {"BackgroundPictView", "MultiPanelView", "TabView",          "SliderNv",
                         "PictDialControlEditor", "UpDownButton", "ControlLabel",   "ControlPicture",
                         "StaticCustomText",   "PictButton",     "TextCustomPopup", "PictDropdown",
                         "Picture",            "Label"};
  // Must stop the test on a mismatch, since the loop below indexes 14 names whatever the count is.
  ASSERT_EQ(t.viewCount, 14);
  for (int i = 0; i < 14; ++i) EXPECT_STREQ(t.viewNames[i], views[i]) << i;
}

// The first two fields are what the host replies to the question; the rest is what must follow
// from that reply.
struct VariableCase {
  int32_t answer;
  int32_t error;
  std::vector<int32_t> options;
  int16_t major, minor;
  const char* line;
};

TEST(RtasGroup, TheHostsAnswerDecidesOptionsVersionAndLogLine) {
  // Any nonzero answer counts as yes, hence the -3 row beside the 1. With a yes the options gain
  // 48 and the version reads 7.0 instead of 6.9.
  const VariableCase cases[] = {
      {1, 0, {5, 48, 8}, 7, 0, "DAE supports variable size RTAS buffers"},
      {-3, 0, {5, 48, 8}, 7, 0, "DAE supports variable size RTAS buffers"},
      {0, 0, {5, 8}, 6, 9, "DAE does not support variable size RTAS buffers"},
      // A failed question is a no, whatever the DAE would have answered.
      {1, kDaeUnknownSelector, {5, 8}, 6, 9, "DAE does not support variable size RTAS buffers"},
  };
  for (const VariableCase& c : cases) {
    // Each case needs its own rig: the first two rows expect the same log line, and each must
    // count it once.
    RtasRig rig(c.answer, c.error);
    ASSERT_EQ(rig.opened, kQvOk);
    // Read before SetUp, because the options must already be settled when no process exists yet.
    EXPECT_EQ(Options(rig.host.GetTypeInfo()), c.options) << c.answer << " " << c.error;
    ASSERT_NE(rig.SetUp(), nullptr);
    EXPECT_EQ(HostKind, kHostRtas);
    EXPECT_EQ(HostMajorVersion, c.major);
    EXPECT_EQ(HostMinorVersion, c.minor);
    EXPECT_EQ(rig.CountLogLines(c.line), 1) << c.line;
  }
}

TEST(RtasGroup, SharedStateIsMadeOnceAndAnewAfterReleaseType) {
  RtasRig rig(1, 0, 48000.0);
  // Opening the module alone makes no shared state; the first SetUp does.
  ASSERT_EQ(GetSharedEngineState(), nullptr);
  void* first = rig.SetUp(0);
  ASSERT_NE(first, nullptr);
  CSharedEngineState* state = GetSharedEngineState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(ModuleSharedState, state);
  EXPECT_EQ(EngineSampleRate, 48000);
  // A second process at another rate reuses the state and leaves its rate alone.
  rig.host.SetSampleRate(96000.0);
  void* second = rig.SetUp(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetSharedEngineState(), state);
  EXPECT_EQ(EngineSampleRate, 48000);
  EXPECT_EQ(RtasRig::Engine(second)->GetSampleRate(), 96000);  // the engine takes its host's rate
  rig.host.DestroyProcess(first);
  rig.host.DestroyProcess(second);
  EXPECT_EQ(GetSharedEngineState(), state);  // the type still holds it

  ASSERT_EQ(rig.host.Call(kQvOpReleaseType, nullptr, nullptr), kQvOk);
  EXPECT_EQ(GetSharedEngineState(), nullptr);
  EXPECT_EQ(ModuleSharedState, nullptr);
  void* third = rig.SetUp(2);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(GetSharedEngineState(), nullptr);
  EXPECT_EQ(EngineSampleRate, 96000);  // made anew with the type's rate of now
}

TEST(RtasGroup, ReleaseTypeDestroysTheProcessesTheHostLeft) {
  RtasRig rig;
  void* p = rig.SetUp();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(rig.host.Call(kQvOpReleaseType, nullptr, nullptr), kQvOk);
  QvIntArgs count{0, 0};
  // The handle is stale by now. The expected error shows that it is refused, not used.
  EXPECT_EQ(rig.host.Call(kQvOpGetControlCount, p, &count), kQvErrorUnknownObject);
  EXPECT_EQ(GetSharedEngineState(), nullptr);
}

TEST(RtasGroup, ClosingTheModuleReleasesTheSharedState) {
  RtasRig rig;
  ASSERT_NE(rig.SetUp(), nullptr);
  // Neither DestroyProcess nor the release call comes first, so closing has to clean up by itself
  // with a process still alive.
  rig.host.Close();
  EXPECT_EQ(GetSharedEngineState(), nullptr);
  // The settings were written when the state went.
  EXPECT_FALSE(qvtest::ReadFileBytes(qvtest::Join(rig.root().base(), "Config", "QuillarventConfig.txt")).empty());
}

TEST(RtasGroup, TheProcessIsSetUpWithItsControlsAndMidiInputs) {
  RtasRig rig;
  void* p = rig.SetUp(3);
  ASSERT_NE(p, nullptr);
  QvIntArgs count{0, 0};
  ASSERT_EQ(rig.host.Call(kQvOpGetControlCount, p, &count), kQvOk);
  EXPECT_EQ(count.result, 1046);
  CQuillarventProcess* process = RtasRig::Process(p);
  EXPECT_EQ(process->GetSetUpValue(), 1);
  EXPECT_EQ(process->GetProcessIndex(), 3);
  EXPECT_EQ(process->GetMasterBypassControl(), 1);
  EXPECT_TRUE(process->IsMidiConnected());
  EXPECT_EQ(process->GetMainChunkKind(), 0x656C636Bu);  // "elck"
  const auto notes = rig.host.TakeNotifications();
  // The connection opened, then node 0 was enabled under the type's names; node 1 is not.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].kind, qvhost::Notification::kMidiOpened);
  EXPECT_EQ(notes[1].kind, qvhost::Notification::kNodeEnabled);
  EXPECT_EQ(notes[1].control, 0);
  EXPECT_EQ(notes[1].name, "Quillarvent\nQuilVt");
  // The engine was built and reset for the host's rate.
  EXPECT_EQ(RtasRig::Engine(p)->GetSampleRate(), 44100);
  // The reset leaves 120 beats per minute: 44100 / 120 * 60 = 22050.
  EXPECT_EQ(RtasRig::Engine(p)->GetSamplesPerBeat(), 22050);
}

TEST(RtasGroup, AProcessWithoutMidiConnectionHasNoNodes) {
  RtasRig rig;
  // Has to precede SetUp, which is where the connection is opened.
  rig.host.SetMidiConnectionResult(-7);
  void* p = rig.SetUp();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(RtasRig::Process(p)->IsMidiConnected());
  const auto notes = rig.host.TakeNotifications();
  // Only the failed opening is reported, carrying the host's result; no node is enabled after it.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].value, -7);
  // It renders all the same, without events (the host's queue is never read).
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  EXPECT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), -1);
  EXPECT_EQ(rig.host.QueuedMidi(p, 0), 1);
}

}  // namespace
