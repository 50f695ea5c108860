// The test host against a probe plug-in that records what reaches it: the callback's answers,
// event lists, time information, process calls, a MIDI file played in blocks, and scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vst2/AudioEffect.h"
#include "support/TestSupport.h"
#include "tools/vsthost/HostScript.h"
#include "tools/vsthost/VstHost.h"
#include "tools/vsthost/WavFile.h"

using namespace qvhost;
using namespace vst2;

namespace {

struct SeenEvent {
  int call;  // process calls before the list arrived
  int32_t delta;
  uint8_t bytes[4];
  int32_t type, byteSize;
};
struct SeenBlock {
  int32_t frames;
  double samplePos, tempo, ppq;
  bool add;
};

class Probe : public AudioEffectX {
 public:
  explicit Probe(HostCallback host) : AudioEffectX(host, 2, 5) {
    setUniqueID(FourCC('P', 'r', 'o', 'b'));
    setNumInputs(0);
    canProcessReplacing();
    // What the host answers, asked as a plug-in does at construction.
    version = getMasterVersion();
    getHostProductString(product);
    vendorVersion = getHostVendorVersion();
    block = updateBlockSize();
  }
  int32_t processEvents(VstEvents* list) override {
    for (int32_t i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
      events.push_back(SeenEvent{int(blocks.size()), m->deltaFrames,
                                 {uint8_t(m->midiData[0]), uint8_t(m->midiData[1]), uint8_t(m->midiData[2]),
                                  uint8_t(m->midiData[3])},
                                 m->type, m->byteSize});
    }
    return 1;
  }
  void Seen(int32_t n, bool add) {
    VstTimeInfo* t = getTimeInfo(0xffff);
    blocks.push_back(SeenBlock{n, t ? t->samplePos : -1.0, t ? t->tempo : -1.0, t ? t->ppqPos : -1.0, add});
  }
  void processReplacing(float**, float** out, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) out[0][i] = out[1][i] = float(blocks.size() * 1000 + size_t(i));
    Seen(n, false);
  }
  void process(float**, float** out, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) {
      out[0][i] += 1.0f;
      out[1][i] += 1.0f;
    }
    Seen(n, true);
  }
  void setSampleRate(float r) override { calls.push_back("rate " + std::to_string(int(r))); }
  void setBlockSize(int32_t n) override { calls.push_back("block " + std::to_string(n)); }
  void resume() override { calls.push_back("resume"); }
  void suspend() override { calls.push_back("suspend"); }
  void setProgram(int32_t p) override { calls.push_back("program " + std::to_string(p)); }
  void setProgramName(char* t) override { calls.push_back(std::string("name ") + t); }
  void getProgramName(char* t) override { std::strcpy(t, "probe program"); }
  void setParameter(int32_t i, float v) override { calls.push_back("param " + std::to_string(i) + " " + std::to_string(v)); }
  float getParameter(int32_t i) override { return float(i) * 0.25f; }
  void getParameterName(int32_t i, char* t) override { std::strcpy(t, ("P" + std::to_string(i)).c_str()); }
  void getParameterDisplay(int32_t i, char* t) override { std::strcpy(t, std::to_string(i * 10).c_str()); }
  bool getProgramNameIndexed(int32_t, int32_t i, char* t) override {
    std::strcpy(t, i == 0 ? "first" : "second");
    return true;
  }
  int32_t getChunk(void** data, bool) override {
    *data = chunk;
    return 4;
  }
  int32_t setChunk(void* data, int32_t size, bool) override {
    received.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return size == 3 ? 0 : size;  // three bytes are refused
  }
  bool getEffectName(char* t) override { return std::strcpy(t, "Probe Effect") != nullptr; }
  bool getProductString(char* t) override { return std::strcpy(t, "Probe") != nullptr; }
  bool getVendorString(char* t) override { return std::strcpy(t, "Tests") != nullptr; }
  int32_t getVendorVersion() override { return 7; }
  int32_t getPlugCategory() override { return 2; }

  int32_t version = 0, vendorVersion = 0, block = 0;
  char product[128] = {};
  std::vector<SeenEvent> events;
  std::vector<SeenBlock> blocks;
  std::vector<std::string> calls;
  std::vector<uint8_t> received;
  char chunk[4] = {'a', 'b', 'c', 'd'};
};

Probe* lastProbe = nullptr;

AEffect* VST_CALL ProbeEntry(HostCallback host) {
  if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  lastProbe = new Probe(host);
  return lastProbe->getAeffect();
}

}  // namespace

TEST(VstHost, AnswersThePluginFromItsSettings) {
  CVstHost host;
  host.settings.version = 2400;
  host.settings.product = std::string(70, 'p');
  host.settings.vendorVersion = 6060;
  host.settings.blockAnswer = 333;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  EXPECT_EQ(lastProbe->version, 2400);
  EXPECT_EQ(std::string(lastProbe->product), std::string(64, 'p'));
  EXPECT_EQ(lastProbe->vendorVersion, 6060);
  EXPECT_EQ(lastProbe->block, 333);
  EXPECT_EQ(host.OpcodeCount(audioMasterVersion), 2);  // the entry's and the probe's
  EXPECT_EQ(host.OpcodeCount(audioMasterGetBlockSize), 1);
  CVstHost none;
  none.settings.version = 0;
  EXPECT_FALSE(none.Create(&ProbeEntry));
}

TEST(VstHost, EventListsTimeAndProcessCalls) {
  CVstHost host;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  Probe* p = lastProbe;
  host.QueueEvent(5, 0x90, 60, 100, 3);
  host.QueueSysEx(6);
  host.QueueEvent(7, 0x80, 60, 0);
  EXPECT_EQ(host.SendEvents(), 1);
  host.SendEvents();  // an empty list
  ASSERT_EQ(p->events.size(), 3u);
  EXPECT_EQ(p->events[0].delta, 5);
  EXPECT_EQ(p->events[0].type, kVstMidiType);
  EXPECT_EQ(p->events[0].byteSize, 32);
  EXPECT_EQ(std::vector<uint8_t>(p->events[0].bytes, p->events[0].bytes + 4), (std::vector<uint8_t>{0x90, 60, 100, 3}));
  EXPECT_EQ(p->events[1].type, kVstSysExType);
  EXPECT_EQ(p->events[2].delta, 7);

  host.SetTime(1000.0, 90.0);
  host.Render(4);
  host.Render(3, true, 0.5f);
  host.advanceTime = false;
  host.Render(2);
  host.NoTime();
  host.Render(1);
  const std::vector<float> expectedLeft = {0, 1, 2, 3, 1.5f, 1.5f, 1.5f, 2000, 2001, 3000};
  EXPECT_EQ(host.left, expectedLeft);
  EXPECT_EQ(host.right, expectedLeft);
  ASSERT_EQ(p->blocks.size(), 4u);
  EXPECT_EQ(p->blocks[0].samplePos, 1000.0);
  EXPECT_EQ(p->blocks[0].tempo, 90.0);
  EXPECT_EQ(p->blocks[1].samplePos, 1004.0);
  EXPECT_TRUE(p->blocks[1].add);
  EXPECT_EQ(p->blocks[2].samplePos, 1007.0);
  EXPECT_EQ(p->blocks[3].samplePos, -1.0);  // no time answer
}

// A file played in blocks: every event in the block that holds its sample time, at its offset;
// each block's time from the tempo map; the tail rounded up to whole blocks.
TEST(VstHost, PlaysAMidiFileInBlocks) {
  MidiSequence s;
  s.ticksPerQuarter = 480;
  s.tempos = {{480, 1000000}};  // 60 bpm from 0.5 s on
  s.events = {{0, {0x90, 60, 100}, 3}, {480, {0x90, 64, 90}, 3}, {720, {0x80, 60, 0}, 3}};
  s.endTick = 960;  // 1.5 s
  CVstHost host;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  host.PlayMidi(s, 44100, 512, 0.1);
  Probe* p = lastProbe;
  ASSERT_EQ(p->events.size(), 3u);
  // 0.5 s = 22050 = 43 * 512 + 34; 1.0 s = 44100 = 86 * 512 + 68.
  EXPECT_EQ(p->events[0].call, 0);
  EXPECT_EQ(p->events[0].delta, 0);
  EXPECT_EQ(p->events[1].call, 43);
  EXPECT_EQ(p->events[1].delta, 34);
  EXPECT_EQ(p->events[2].call, 86);
  EXPECT_EQ(p->events[2].delta, 68);
  // 1.6 s = 70560 frames: 138 blocks (70656 frames).
  ASSERT_EQ(p->blocks.size(), 138u);
  EXPECT_EQ(host.left.size(), 138u * 512);
  EXPECT_EQ(p->blocks[43].samplePos, 43.0 * 512);
  EXPECT_DOUBLE_EQ(p->blocks[43].tempo, 120.0);  // 22016 is before the change
  EXPECT_DOUBLE_EQ(p->blocks[44].tempo, 60.0);
  EXPECT_DOUBLE_EQ(p->blocks[43].ppq, 22016.0 / 44100 * 2);
  EXPECT_DOUBLE_EQ(p->blocks[86].ppq, 1.0 + (86.0 * 512 / 44100 - 0.5));
}

TEST(VstHost, ScriptDrivesThePluginAndPrints) {
  const std::string dir = qvtest::MakeTempDir("host-script");
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "/in.chunk", "xyzw!"));
  std::ostringstream out;
  CVstHost host;
  int loads = 0;
  CHostScript script(host, [&](PluginEntryProc& entry, std::string&) {
    ++loads;
    entry = &ProbeEntry;
    return true;
  }, out);
  const std::string text =
      "# a comment\n"
      "host-product  Some Host 1.0  \n"
      "host-vendor-version 0x10\n"
      "host-block 256\n"
      "load\n"
      "rate 48000\n"
      "block 128   # the host's answer too\n"
      "resume\n"
      "program 1\n"
      "program-name My Sound\n"
      "param 3 0.75\n"
      "time 100 140\n"
      "event 2 0x90 60 100\n"
      "send\n"
      "render 3\n"
      "render 2 add\n"
      "save-chunk " + dir + "/out.chunk\n"
      "load-chunk " + dir + "/in.chunk\n"
      "suspend\n"
      "print info\n"
      "print param 2\n"
      "print program\n"
      "print programs\n"
      "print chunk-size\n"
      "print peak\n"
      "write " + dir + "/out.wav\n";
  std::string error;
  ASSERT_TRUE(script.Run(text, error)) << error;
  EXPECT_EQ(loads, 1);
  Probe* p = lastProbe;
  EXPECT_STREQ(p->product, "Some Host 1.0");
  EXPECT_EQ(p->vendorVersion, 16);
  const std::vector<std::string> calls = {"rate 48000", "block 128", "resume", "program 1", "name My Sound",
                                          "param 3 0.750000", "suspend"};
  EXPECT_EQ(p->calls, calls);
  ASSERT_EQ(p->events.size(), 1u);
  EXPECT_EQ(p->events[0].delta, 2);
  EXPECT_EQ(p->blocks[0].samplePos, 100.0);
  EXPECT_EQ(p->blocks[0].tempo, 140.0);
  EXPECT_EQ(qvtest::ReadFileBytes(dir + "/out.chunk"), "abcd");
  EXPECT_EQ(std::string(p->received.begin(), p->received.end()), "xyzw!");
  EXPECT_EQ(out.str(),
            "unique-id Prob\nversion 1\nparameters 5\nprograms 2\ninputs 0\noutputs 2\nflags 0x10\n"
            "initial-delay 0\neffect-name Probe Effect\nproduct Probe\nvendor Tests\nvendor-version 7\n"
            "category 2\nvst-version 2300\n"
            "param 2 P2 = 0.5 (20)\n"
            "program 0 probe program\n"
            "0 first\n1 second\n"
            "chunk-size 4\n"
            "frames 5 peak 2\n");
  const std::vector<uint8_t> wav = BuildFloatWav({0, 1, 2, 1, 1}, {0, 1, 2, 1, 1}, 48000);
  EXPECT_EQ(qvtest::ReadFileBytes(dir + "/out.wav"), std::string(wav.begin(), wav.end()));
}

TEST(VstHost, EditorKeysAndKnobModeReachThePlugin) {
  CVstHost host;
  std::ostringstream out;
  CHostScript script(host, [](PluginEntryProc& entry, std::string&) {
    entry = &ProbeEntry;
    return true;
  }, out);
  std::string error;
  // The probe has no editor: no key is used.
  ASSERT_TRUE(script.Run("load\neditor key e 0 16\neditor key 32\neditor knob-mode 2", error)) << error;
  EXPECT_EQ(out.str(), "key 101 not used\nkey 32 not used\n");
}

TEST(VstHost, ScriptErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"render 10", "line 1: render needs a loaded plug-in (load)"},
      {"\n\nfly", "line 3: unknown command fly"},
      {"load\nrate fast", "line 2: not a number: fast"},
      {"load\nblock 1.5", "line 2: not a whole number: 1.5"},
      {"load\nrender 0", "line 2: render takes 1 to 1048576 frames"},
      {"load\nrender 4 sub", "line 2: render FRAMES [add]"},
      {"load\nevent 0 0x90 60", "line 2: event takes 4 to 5 arguments"},
      {"load\nevent 0 0x90 60 256", "line 2: not a byte: 256"},
      {"load\nadvance maybe", "line 2: advance takes on or off"},
      {"load\nload-chunk /no/such/file", "line 2: cannot read /no/such/file"},
      {"load\nprint everything", "line 2: print takes info, param INDEX, program, programs, chunk-size or peak"},
      {"load\nplay /no/such.mid", "line 2: cannot open /no/such.mid"},
      {"load\nplay x.mid 0", "line 2: play takes a block of 1 to 65536 frames and a tail of 0 to 600 seconds"},
      {"host-version 0\nload", "line 2: the plug-in's entry returned no instance"},
      {"open", "line 1: open needs a loaded plug-in (load)"},
      {"editor open", "line 1: editor needs a loaded plug-in (load)"},
      {"load\neditor", "line 2: editor takes open, idle, key, knob-mode, screenshot or close"},
      {"load\neditor fly", "line 2: editor fly needs an open editor (editor open)"},
      {"load\neditor idle 10", "line 2: editor idle needs an open editor (editor open)"},
      {"load\neditor screenshot x.bmp", "line 2: editor screenshot needs an open editor (editor open)"},
      {"load\neditor key", "line 2: editor key CHAR [VIRTUAL [MODIFIER]]"},
      {"load\neditor key 1 2 3 4", "line 2: editor key CHAR [VIRTUAL [MODIFIER]]"},
      {"load\neditor key e x", "line 2: not a whole number: x"},
      {"load\neditor knob-mode", "line 2: editor knob-mode N"},
#ifdef _WIN32
      // The probe has no editor to open.
      {"load\neditor open", "line 2: the plug-in has no editor rectangle"},
#else
      {"load\neditor open", "line 2: this host has no windows"},
#endif
  };
  for (const Case& c : cases) {
    CVstHost host;
    std::ostringstream out;
    CHostScript script(host, [](PluginEntryProc& entry, std::string&) {
      entry = &ProbeEntry;
      return true;
    }, out);
    std::string error;
    EXPECT_FALSE(script.Run(c.script, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  // A refused chunk and a loader that fails.
  const std::string dir = qvtest::MakeTempDir("host-script-errors");
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "/three", "abc"));
  CVstHost host;
  std::ostringstream out;
  CHostScript script(host, [](PluginEntryProc&, std::string& error) {
    error = "no such plug-in";
    return false;
  }, out);
  std::string error;
  EXPECT_FALSE(script.Run("load", error));
  EXPECT_EQ(error, "line 1: no such plug-in");
  CHostScript probe(host, [](PluginEntryProc& entry, std::string&) {
    entry = &ProbeEntry;
    return true;
  }, out);
  EXPECT_FALSE(probe.Run("load\nload-chunk " + dir + "/three", error));
  EXPECT_EQ(error, "line 2: the plug-in refused the chunk " + dir + "/three");
}
