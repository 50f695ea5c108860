// The test host against a probe plug-in that records what reaches it: the callback's answers,
// event lists, time information, process calls, a MIDI file played in blocks, and scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vst2/AudioEffect.h"
#include "support/TestSupport.h"
#include "tools/vsthost/FileAccess.h"
#include "tools/vsthost/HostScript.h"
#include "tools/vsthost/RenderCommand.h"
#include "tools/vsthost/VstHost.h"
#include "tools/vsthost/WavFile.h"
#include "vst/VstEntry.h"

using namespace qvhost;
using namespace vst2;

namespace {

// The count of finished process calls is also the index of the block that follows, so an event
// with call 43 belongs to blocks[43].
struct SeenEvent {
  int call;  // process calls before the list arrived
  int32_t delta;
  uint8_t bytes[4];
  int32_t type, byteSize;
};
// The three time values are -1 when the host gave no time information.
struct SeenBlock {
  int32_t frames;
  double samplePos, tempo, ppq;
  bool add;
};

// What a probe saw, kept when it is closed.
struct ProbeRecord {
  std::vector<SeenEvent> events;
  std::vector<std::string> calls;
  std::vector<uint8_t> received;
};
// Filled by the probe's destructor and replaced whole each time a probe goes. The render tests
// read it because the host, and with it the probe, is gone by the time RunRenderCommand returns.
ProbeRecord closedProbe;

class Probe : public AudioEffectX {
 public:
  ~Probe() override { closedProbe = ProbeRecord{events, calls, received}; }
  // Two programs and five parameters, the counts that the script's print info and the --program
  // range check give back. The host's answers are asked for here, so its settings have to be in
  // place before Create.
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
      // The entry is read as a MIDI event whatever its type. For a sysex entry only the leading
      // fields have the same meaning, so a test should not read bytes as MIDI data without looking
      // at type first.
      const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
      events.push_back(SeenEvent{int(blocks.size()), m->deltaFrames,
                                 {uint8_t(m->midiData[0]), uint8_t(m->midiData[1]), uint8_t(m->midiData[2]),
                                  uint8_t(m->midiData[3])},
                                 m->type, m->byteSize});
    }
    return 1;
  }
  // Asks for the time with a wide flag mask and adds one block. Both process methods call it last,
  // because the size of blocks is the number of the current call until then.
  void Seen(int32_t n, bool add) {
    VstTimeInfo* t = getTimeInfo(0xffff);
    blocks.push_back(SeenBlock{n, t ? t->samplePos : -1.0, t ? t->tempo : -1.0, t ? t->ppqPos : -1.0, add});
  }
  void processReplacing(float**, float** out, int32_t n) override {
    // Each sample tells its call and its place in it: sample 34 of call 43 is 43034. A block lost,
    // repeated or out of order therefore shows in the output.
    for (int32_t i = 0; i < n; ++i) out[0][i] = out[1][i] = float(blocks.size() * 1000 + size_t(i));
    Seen(n, false);
  }
  // Adds to what the buffer already holds, so the result also shows what the host put there before
  // the call.
  void process(float**, float** out, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) {
      out[0][i] += 1.0f;
      out[1][i] += 1.0f;
    }
    Seen(n, true);
  }
  void setSampleRate(float r) override { calls.push_back("rate " + std::to_string(int(r))); }
  void setBlockSize(int32_t n) override {
    calls.push_back("block " + std::to_string(n));
    lastBlock = n;
  }
  // Refuses host block 7 from the start and 96 once it has rendered, answering as our plug-in does.
  intptr_t vendorSpecific(int32_t index, intptr_t, void* ptr, float) override {
    // 0 means no objection. Block 96 passes while nothing has been rendered and is refused
    // afterwards, so only a host that asks again after rendering notices it.
    if (index != qv::kRefusedBlockQuery || !(lastBlock == 7 || (lastBlock == 96 && !blocks.empty()))) return 0;
    // The text is optional: a caller that passes null still gets the yes or no.
    if (ptr) std::strcpy(static_cast<char*>(ptr), "Probe: not this block.");
    return 1;
  }
  void resume() override { calls.push_back("resume"); }
  void suspend() override { calls.push_back("suspend"); }
  void setProgram(int32_t p) override { calls.push_back("program " + std::to_string(p)); }
  void setProgramName(char* t) override { calls.push_back(std::string("name ") + t); }
  void getProgramName(char* t) override { std::strcpy(t, "probe program"); }
  // std::to_string writes a float with six decimals, hence "param 3 0.750000" in the expected
  // calls.
  void setParameter(int32_t i, float v) override { calls.push_back("param " + std::to_string(i) + " " + std::to_string(v)); }
  // Worked out from the index alone; setParameter does not change it, so printed values are known
  // in advance.
  float getParameter(int32_t i) override { return float(i) * 0.25f; }
  void getParameterName(int32_t i, char* t) override { std::strcpy(t, ("P" + std::to_string(i)).c_str()); }
  void getParameterDisplay(int32_t i, char* t) override { std::strcpy(t, std::to_string(i * 10).c_str()); }
  bool getProgramNameIndexed(int32_t, int32_t i, char* t) override {
    std::strcpy(t, i == 0 ? "first" : "second");
    return true;
  }
  // Hands out a pointer to the probe's own array. The caller must not free it and must copy the
  // four bytes while the probe still exists.
  int32_t getChunk(void** data, bool) override {
    *data = chunk;
    return 4;
  }
  int32_t setChunk(void* data, int32_t size, bool) override {
    // The bytes are kept before the size is judged, so a refused chunk is recorded as well.
    received.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return size == 3 ? 0 : size;  // three bytes are refused
  }
  // std::strcpy returns its destination, which is not null, so the comparison gives true in the
  // same statement as the copy.
  bool getEffectName(char* t) override { return std::strcpy(t, "Probe Effect") != nullptr; }
  bool getProductString(char* t) override { return std::strcpy(t, "Probe") != nullptr; }
  bool getVendorString(char* t) override { return std::strcpy(t, "Tests") != nullptr; }
  int32_t getVendorVersion() override { return 7; }
  int32_t getPlugCategory() override { return 2; }

  // The first three hold the host's answers from construction. lastBlock is the size last set
  // through setBlockSize, which can differ from the answer in block. These initialisers run before
  // the constructor's body, so they do not wipe what it stores.
  int32_t version = 0, vendorVersion = 0, block = 0, lastBlock = 0;
  char product[128] = {};
  std::vector<SeenEvent> events;
  std::vector<SeenBlock> blocks;
  std::vector<std::string> calls;
  std::vector<uint8_t> received;
  char chunk[4] = {'a', 'b', 'c', 'd'};
};

// Points to the newest probe and owns nothing. It is not reset when a probe is destroyed, so use
// it only while the host that created the probe is alive.
Probe* lastProbe = nullptr;

AEffect* VST_CALL ProbeEntry(HostCallback host) {
  // Asks with a null effect because none exists yet. A version of 0 ends here with a null result
  // and no probe made, which the host has to report as a failed load.
  if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  lastProbe = new Probe(host);
  return lastProbe->getAeffect();
}

}  // namespace

TEST(VstHost, AnswersThePluginFromItsSettings) {
  CVstHost host;
  // The settings come before Create because the probe asks for them in its constructor.
  host.settings.version = 2400;
  host.settings.product = std::string(70, 'p');
  host.settings.vendorVersion = 6060;
  host.settings.blockAnswer = 333;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  EXPECT_EQ(lastProbe->version, 2400);
  // The 70 characters arrive cut to 64, well within the probe's buffer of 128.
  EXPECT_EQ(std::string(lastProbe->product), std::string(64, 'p'));
  EXPECT_EQ(lastProbe->vendorVersion, 6060);
  EXPECT_EQ(lastProbe->block, 333);
  EXPECT_EQ(host.OpcodeCount(audioMasterVersion), 2);  // the entry's and the probe's
  EXPECT_EQ(host.OpcodeCount(audioMasterGetBlockSize), 1);
  CVstHost none;
  // A second host, so that the refused load cannot touch the first host's plug-in or its opcode
  // counts.
  none.settings.version = 0;
  EXPECT_FALSE(none.Create(&ProbeEntry));
}

TEST(VstHost, EventListsTimeAndProcessCalls) {
  CVstHost host;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  Probe* p = lastProbe;
  // The last argument is the fourth MIDI byte. It arrives as the 3 in the comparison below; the
  // note-off leaves it out.
  host.QueueEvent(5, 0x90, 60, 100, 3);
  host.QueueSysEx(6);
  host.QueueEvent(7, 0x80, 60, 0);
  // The result is the probe's own return value of 1 from processEvents.
  EXPECT_EQ(host.SendEvents(), 1);
  host.SendEvents();  // an empty list
  // Still three after the second send, so the first send emptied the queue and nothing was
  // delivered twice.
  ASSERT_EQ(p->events.size(), 3u);
  EXPECT_EQ(p->events[0].delta, 5);
  EXPECT_EQ(p->events[0].type, kVstMidiType);
  EXPECT_EQ(p->events[0].byteSize, 32);
  EXPECT_EQ(std::vector<uint8_t>(p->events[0].bytes, p->events[0].bytes + 4), (std::vector<uint8_t>{0x90, 60, 100, 3}));
  EXPECT_EQ(p->events[1].type, kVstSysExType);
  EXPECT_EQ(p->events[2].delta, 7);

  host.SetTime(1000.0, 90.0);
  host.Render(4);
  // The accumulating call, on a buffer filled with 0.5 beforehand: 0.5 + 1 gives the three 1.5
  // samples. It counts as call 1, so the next replacing block starts at 2000.
  host.Render(3, true, 0.5f);
  host.advanceTime = false;
  host.Render(2);
  host.NoTime();
  host.Render(1);
  // The host appends every block to left and right: 4, 3, 2 and 1 frames make ten samples.
  const std::vector<float> expectedLeft = {0, 1, 2, 3, 1.5f, 1.5f, 1.5f, 2000, 2001, 3000};
  EXPECT_EQ(host.left, expectedLeft);
  EXPECT_EQ(host.right, expectedLeft);
  ASSERT_EQ(p->blocks.size(), 4u);
  EXPECT_EQ(p->blocks[0].samplePos, 1000.0);
  EXPECT_EQ(p->blocks[0].tempo, 90.0);
  EXPECT_EQ(p->blocks[1].samplePos, 1004.0);
  EXPECT_TRUE(p->blocks[1].add);
  // 1000 + 4 + 3: each of the first two calls moved the position by its own frame count after it
  // had rendered.
  EXPECT_EQ(p->blocks[2].samplePos, 1007.0);
  EXPECT_EQ(p->blocks[3].samplePos, -1.0);  // no time answer
}

// A file played in blocks: every event in the block that holds its sample time, at its offset;
// each block's time from the tempo map; the tail rounded up to whole blocks.
TEST(VstHost, PlaysAMidiFileInBlocks) {
  MidiSequence s;
  s.ticksPerQuarter = 480;
  // There is no entry before tick 480, so the default of 120 bpm holds up to there and the change
  // falls at 0.5 s.
  s.tempos = {{480, 1000000}};  // 60 bpm from 0.5 s on
  // Tick 720 lies 240 ticks after the change, half a quarter at 60 bpm, so the note-off is at 0.5
  // + 0.5 = 1.0 s.
  s.events = {{0, {0x90, 60, 100}, 3}, {480, {0x90, 64, 90}, 3}, {720, {0x80, 60, 0}, 3}};
  s.endTick = 960;  // 1.5 s
  CVstHost host;
  ASSERT_TRUE(host.Create(&ProbeEntry));
  // The length is the end tick's 1.5 s plus a tail of 0.1 s, at 44100 Hz in blocks of 512.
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
  // A block carries the tempo at its first frame, even if the change falls inside it. Block 44
  // starts at 22528, past 22050, and is the first with 60 bpm.
  EXPECT_DOUBLE_EQ(p->blocks[43].tempo, 120.0);  // 22016 is before the change
  EXPECT_DOUBLE_EQ(p->blocks[44].tempo, 60.0);
  // Two quarters a second at 120 bpm, so the position is the block's start time times 2.
  EXPECT_DOUBLE_EQ(p->blocks[43].ppq, 22016.0 / 44100 * 2);
  // One quarter is done at 0.5 s and after that one passes each second: the block starts at 44032
  // / 44100 = 0.9985 s, which gives about 1.4985 quarters.
  EXPECT_DOUBLE_EQ(p->blocks[86].ppq, 1.0 + (86.0 * 512 / 44100 - 0.5));
}

TEST(VstHost, ScriptDrivesThePluginAndPrints) {
  const std::string dir = qvtest::MakeTempDir("host-script");
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "/in put #2.chunk", "xyzw!"));
  std::ostringstream out;
  CVstHost host;
  int loads = 0;
  // The loader only names the entry point; the host creates the plug-in from it. loads is captured
  // by reference to show that one load line calls it once.
  CHostScript script(host, [&](PluginEntryProc& entry, std::string&) {
    ++loads;
    entry = &ProbeEntry;
    return true;
  }, out);
  // The host- lines stand before load because the plug-in asks for these values while it is
  // constructed. The save-chunk path is not quoted, so the temporary folder's name must have no
  // blank in it.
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
      "load-chunk \"" + dir + "/in put #2.chunk\"  # a path with a blank and '#'\n"
      "suspend\n"
      "print info\n"
      "print param 2\n"
      "print program\n"
      "print programs\n"
      "print chunk-size\n"
      "print peak\n"
      "write \"" + dir + "/out.wav\"\n";
  std::string error;
  ASSERT_TRUE(script.Run(text, error)) << error;
  EXPECT_EQ(loads, 1);
  Probe* p = lastProbe;
  // The product name runs to the end of its line: the blanks around it are dropped and those
  // inside are kept.
  EXPECT_STREQ(p->product, "Some Host 1.0");
  EXPECT_EQ(p->vendorVersion, 16);
  // The list ends with suspend because the host still holds the plug-in. Chunks and events do not
  // appear here; the probe keeps them in lists of their own.
  const std::vector<std::string> calls = {"rate 48000", "block 128", "resume", "program 1", "name My Sound",
                                          "param 3 0.750000", "suspend"};
  EXPECT_EQ(p->calls, calls);
  ASSERT_EQ(p->events.size(), 1u);
  EXPECT_EQ(p->events[0].delta, 2);
  EXPECT_EQ(p->blocks[0].samplePos, 100.0);
  EXPECT_EQ(p->blocks[0].tempo, 140.0);
  EXPECT_EQ(qvtest::ReadFileBytes(dir + "/out.chunk"), "abcd");
  // Five bytes are accepted, as the probe turns down only a chunk of three. That they arrive at
  // all shows that '#' inside quotes does not start a comment.
  EXPECT_EQ(std::string(p->received.begin(), p->received.end()), "xyzw!");
  // Parameter 2 prints 2 * 0.25 = 0.5 and the display text 2 * 10 = 20, untouched by the earlier
  // param 3. The peak of 2 is the last sample of the first render, 0 1 2; the add render gives 1
  // 1.
  EXPECT_EQ(out.str(),
            "unique-id Prob\nversion 1\nparameters 5\nprograms 2\ninputs 0\noutputs 2\nflags 0x10\n"
            "initial-delay 0\neffect-name Probe Effect\nproduct Probe\nvendor Tests\nvendor-version 7\n"
            "category 2\nvst-version 2300\n"
            "param 2 P2 = 0.5 (20)\n"
            "program 0 probe program\n"
            "0 first\n1 second\n"
            "chunk-size 4\n"
            "frames 5 peak 2\n");
  // Rebuilt from the five expected samples and compared byte for byte, so the header has to match
  // too, including the 48000 Hz set by the script.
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
  // The letter e is reported by its character code 101, while 32 is read as a number. The knob
  // mode prints nothing and is no error without an editor.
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
      {"load\nload-chunk \"a b", "line 2: a quoted word without its closing quote"},
      {"load\nwrite \"a\"b", "line 2: a quoted word must end at a blank"},
      {"load\nload-chunk \"/no/such dir/x \"\"y\"\" #z\"# c", "line 2: cannot read /no/such dir/x \"y\" #z"},
      {"load\nload-chunk \"\"", "line 2: cannot read "},
      {"load\nload-chunk \"a\" \"b\"", "line 2: load-chunk takes 1 arguments"},
#ifdef _WIN32
      // The probe has no editor to open.
      {"load\neditor open", "line 2: the plug-in has no editor rectangle"},
#else
      {"load\neditor open", "line 2: this host has no windows"},
#endif
  };
  for (const Case& c : cases) {
    // A new host for each case, so a plug-in loaded by one script cannot satisfy a later one that
    // expects none. It is declared before the script, which refers to it and so must be destroyed
    // first.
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
  // The loader's own text becomes the message, and the script only adds the line number.
  CHostScript script(host, [](PluginEntryProc&, std::string& error) {
    error = "no such plug-in";
    return false;
  }, out);
  std::string error;
  EXPECT_FALSE(script.Run("load", error));
  EXPECT_EQ(error, "line 1: no such plug-in");
  // A second script on the same host: the failed load above must leave it able to load a plug-in.
  CHostScript probe(host, [](PluginEntryProc& entry, std::string&) {
    entry = &ProbeEntry;
    return true;
  }, out);
  // The three bytes can be read, so the failure comes from the probe's answer of 0 and not from
  // the file.
  EXPECT_FALSE(probe.Run("load\nload-chunk " + dir + "/three", error));
  EXPECT_EQ(error, "line 2: the plug-in refused the chunk " + dir + "/three");
}

// ---- the render form of the command line ----

namespace {

// Half a second at 120 beats per minute: C4 struck at once and let go at tick 480.
const std::string kHalfSecondPhrase = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) +
                                      std::string("MTrk\0\0\0\x0D\0\x90\x3C\x64\x83\x60\x80\x3C\0\0\xFF\x2F\0", 21);

struct RenderRun {
  int code;
  std::string errors;
};

// Runs the command with the probe in place of a real library: the loader ignores the file name and
// returns ProbeEntry. Look at closedProbe afterwards and not at lastProbe, whose object is gone by
// then.
RenderRun RunRender(const std::vector<std::string>& arguments) {
  std::ostringstream errors;
  const int code = RunRenderCommand("probe.dll", arguments, [](PluginEntryProc& entry, std::string&) {
    entry = &ProbeEntry;
    return true;
  }, errors);
  return {code, errors.str()};
}

// Tries to read the whole file, so a path that cannot be read, such as a folder, counts as not
// there.
bool Exists(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string reason;
  return ReadWholeFile(path, bytes, reason);
}

bool WriteText(const std::string& path, const std::string& text) {
  std::string reason;
  return WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), reason);
}

}  // namespace

// Every file option takes a name with blanks, quotes, '#', ';', '&' and a letter outside ASCII as
// the one argument it is; the phrase plays in host blocks into the file, after the program and
// the preset.
TEST(VstHostRender, FileNamesAsGivenAndThePhraseInHostBlocks) {
  const std::string dir = qvtest::MakeTempDir("render-names");
  const std::string midi = dir + "/a phrase #1 \xC3\xA9.mid";
  const std::string preset = dir + "/the 'preset'; x.tfx";
  const std::string out = dir + "/out put & \xC3\xA9#.wav";
  // The phrase has 480 ticks a quarter, and its note-off follows a delta of 0x83 0x60 = 3 * 128 +
  // 96 = 480 ticks. It therefore ends at 0.5 s, frame 22050 at the default 44100 Hz.
  ASSERT_TRUE(WriteText(midi, kHalfSecondPhrase));
  ASSERT_TRUE(WriteText(preset, "xyzw!"));
  // No rate or block is given, so the calls checked below also fix the defaults of 44100 and 512.
  // A tail of 0 leaves the length to the phrase alone.
  const RenderRun run = RunRender({"--midi", midi, "--out", out, "--preset", preset, "--program", "1", "--tail", "0"});
  ASSERT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const ProbeRecord* p = &closedProbe;
  // Rate, block size and program are set before resume, and suspend follows the rendering. The
  // preset leaves no entry here, as setChunk fills received instead.
  const std::vector<std::string> calls = {"rate 44100", "block 512", "program 1", "resume", "suspend"};
  EXPECT_EQ(p->calls, calls);
  EXPECT_EQ(std::string(p->received.begin(), p->received.end()), "xyzw!");
  // 22050 frames in blocks of 512: 44 calls; the note-off at 22050 = 43 * 512 + 34.
  ASSERT_EQ(p->events.size(), 2u);
  EXPECT_EQ(p->events[1].call, 43);
  EXPECT_EQ(p->events[1].delta, 34);
  std::vector<float> expected;
  // The output is whole blocks and is not cut at the phrase's end: 44 * 512 = 22528 frames, though
  // the phrase has 22050.
  for (int call = 0; call < 44; ++call)
    for (int i = 0; i < 512; ++i) expected.push_back(float(call * 1000 + i));
  const std::vector<uint8_t> wav = BuildFloatWav(expected, expected, 44100);
  std::vector<uint8_t> written;
  std::string reason;
  ASSERT_TRUE(ReadWholeFile(out, written, reason)) << reason;
  EXPECT_EQ(written, wav);
#ifdef _WIN32
  // The name reached the file system as UTF-16: the letter is one character there.
  std::wstring wide;
  ASSERT_TRUE(Utf8ToWide(out, wide));
  // Six characters from the accented letter on; in UTF-8 the same ending takes seven bytes.
  EXPECT_EQ(wide.substr(wide.size() - 6), L"\u00E9#.wav");
  FILE* f = _wfopen(wide.c_str(), L"rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
#endif
}

// Wrong arguments, files that cannot be read or written, a preset the plug-in refuses and a host
// block it refuses: each names the option and its value, exits non-zero and writes no file.
TEST(VstHostRender, ErrorsNameTheOptionAndTheValue) {
  const std::string dir = qvtest::MakeTempDir("render-errors");
  const std::string midi = dir + "/phrase.mid", out = dir + "/table out.wav";
  const std::string five = dir + "/five bytes.tfx", three = dir + "/three bytes.tfx";
  ASSERT_TRUE(WriteText(midi, kHalfSecondPhrase));
  ASSERT_TRUE(WriteText(five, "xyzw!"));
  ASSERT_TRUE(WriteText(three, "abc"));  // the probe refuses three bytes
  const std::string usage = kRenderUsage;
  struct Case {
    // In the first table these follow the shared --midi and --out; in the second table this is the
    // whole argument list.
    std::vector<std::string> extra;  // after --midi and --out
    int code;
    std::string errors;
  };
  // Builds the common form of a message: the program name, the option, its value in quotes and the
  // reason.
  auto value = [](const std::string& option, const std::string& v, const std::string& what) {
    return "vsthost: " + option + " \"" + v + "\": " + what + "\n";
  };
  const std::string rates = "not a whole number of Hz from 22050 to 192000";
  const std::string blocks = "not a whole number of frames from 1 to 65536";
  const std::string tails = "not a number of seconds from 0 to 600";
  const std::string programs = "not one of the plug-in's programs (0 to 1)";
  const std::string missing = dir + "/none.mid";
  // Code 2 is for arguments that are wrong in themselves, code 1 for a file or a plug-in that
  // fails. The usage text follows only when the set of options is at fault, not for a bad value.
  // 0xAC44 would be 44100, but hexadecimal is not taken here, unlike in a script.
  const Case cases[] = {
      {{"--loud", "1"}, 2, "vsthost: unknown option \"--loud\"\n" + usage},
      {{"--tail"}, 2, "vsthost: --tail needs a value\n" + usage},
      {{"--out", out}, 2, "vsthost: --out is given twice\n" + usage},
      {{"--rate", "22049"}, 2, value("--rate", "22049", rates)},
      {{"--rate", "192001"}, 2, value("--rate", "192001", rates)},
      {{"--rate", "44100.0"}, 2, value("--rate", "44100.0", rates)},
      {{"--rate", "0xAC44"}, 2, value("--rate", "0xAC44", rates)},
      {{"--block", "0"}, 2, value("--block", "0", blocks)},
      {{"--block", "65537"}, 2, value("--block", "65537", blocks)},
      {{"--block", "1e3"}, 2, value("--block", "1e3", blocks)},
      {{"--tail", "-0.5"}, 2, value("--tail", "-0.5", tails)},
      {{"--tail", "600.5"}, 2, value("--tail", "600.5", tails)},
      {{"--tail", "nan"}, 2, value("--tail", "nan", tails)},
      {{"--tail", ""}, 2, value("--tail", "", tails)},
      {{"--program", "2"}, 2, value("--program", "2", programs)},
      {{"--program", "-1"}, 2, value("--program", "-1", programs)},
      {{"--program", "one"}, 2, value("--program", "one", programs)},
      {{"--program", "1.0"}, 2, value("--program", "1.0", programs)},
      {{"--preset", dir + "/none.tfx"}, 1, value("--preset", dir + "/none.tfx", "cannot load (No such file or directory)")},
      {{"--preset", three}, 1, value("--preset", three, "cannot load (the plug-in refused its 3 bytes)")},
#ifdef _WIN32
      {{"--preset", dir}, 1, value("--preset", dir, "cannot load (Permission denied)")},  // a folder
#else
      {{"--preset", dir}, 1, value("--preset", dir, "cannot load (Is a directory)")},
#endif
      {{"--block", "7"}, 1,
       value("--block", "7",
             "Probe: not this block. The engine is muted at a host block size of 7 at 44100 Hz; no file written.")},
      // Refused once it has rendered: asked again before the file is written.
      {{"--block", "96", "--rate", "96000"}, 1,
       value("--block", "96",
             "Probe: not this block. The engine is muted at a host block size of 96 at 96000 Hz; no file written.")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--midi", midi, "--out", out};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const RenderRun run = RunRender(arguments);
    EXPECT_EQ(run.code, c.code) << c.errors;
    EXPECT_EQ(run.errors, c.errors);
    // The output file is not removed between cases, so a file written by mistake would make the
    // later checks fail as well; the first failure is the one to look at.
    EXPECT_FALSE(Exists(out)) << c.errors;
  }
  // The other files' errors; the limits of each range pass (the phrase is read after them).
  const Case files[] = {
      {{"--midi", missing, "--out", out, "--rate", "22050", "--block", "1", "--tail", "0"}, 1,
       value("--midi", missing, "cannot read (No such file or directory)")},
      {{"--midi", missing, "--out", out, "--rate", "192000", "--block", "65536", "--tail", "600"}, 1,
       value("--midi", missing, "cannot read (No such file or directory)")},
      {{"--midi", five, "--out", out}, 1, value("--midi", five, "cannot play: not a standard MIDI file (no MThd header)")},
      {{"--out", out}, 2, "vsthost: --midi and --out are needed\n" + usage},
      {{"--midi", midi, "--out", dir + "/no folder/x.wav"}, 1,
       value("--out", dir + "/no folder/x.wav", "cannot write (No such file or directory)")},
  };
  // The two rows with the limits of rate, block and tail get past the argument check and fail only
  // on the missing phrase, which shows that both ends of each range are allowed.
  for (const Case& c : files) {
    const RenderRun run = RunRender(c.extra);
    EXPECT_EQ(run.code, c.code) << c.errors;
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_FALSE(Exists(out)) << c.errors;
  }
  // A plug-in that does not load.
  std::ostringstream errors;
  // The loader's message is passed on after the program's name with no option in front, since no
  // option is at fault, and the exit code is 1.
  EXPECT_EQ(RunRenderCommand("none.dll", {"--midi", midi, "--out", out},
                             [](PluginEntryProc&, std::string& error) {
                               error = "cannot load none.dll (error 126)";
                               return false;
                             },
                             errors),
            1);
  EXPECT_EQ(errors.str(), "vsthost: cannot load none.dll (error 126)\n");
}
