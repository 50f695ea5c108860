// The VST 2 base classes: the record's defaults, every dispatcher opcode reaching its virtual
// with the right arguments, effClose deleting the object, the editor opcodes, and the calls to
// the host with their opcodes and arguments.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst2/AudioEffect.h"

using namespace vst2;

namespace {

// Checks the effect classes from both sides. Calls made through the AEffect record, as a host
// makes them, reach Probe and ProbeEditor, which note them in one log; calls from the effect to
// the host land in a list kept by RecordingHost. Comparing whole lists catches missing, extra and
// misplaced calls alike. The callback's list and answer are globals, so the test that reads them
// resets them first. Each effect lives on the heap and ends with effClose, after which neither it
// nor its record may be used.
struct HostCall {
  int32_t opcode, index;
  intptr_t value;
};
std::vector<HostCall> hostCalls;
// RecordingHost returns this whatever the opcode, so a test sets it before the call whose answer
// matters.
intptr_t hostAnswer = 0;

intptr_t VST_CALL RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  hostCalls.push_back(HostCall{opcode, index, value});
  // Text goes out through the pointer and not the return value, so only this opcode writes to it.
  if (opcode == audioMasterGetProductString && ptr) std::strcpy(static_cast<char*>(ptr), "Host");
  return hostAnswer;
}

// Records which virtual ran with which arguments, as one line each.
class Probe : public AudioEffectX {
 public:
  // Three programs and seven parameters: different numbers, so that swapping them would show in
  // the record.
  Probe(bool* deleted) : AudioEffectX(&RecordingHost, 3, 7), deleted_(deleted) {}
  // The flag lives in the test, because the object itself can no longer be asked once it is
  // deleted.
  ~Probe() override { *deleted_ = true; }
  std::vector<std::string> log;
  void Note(const std::string& s) { log.push_back(s); }

  void open() override { Note("open"); }
  void close() override { Note("close"); }
  void suspend() override { Note("suspend"); }
  void resume() override { Note("resume"); }
  void setSampleRate(float r) override { Note("rate " + std::to_string(int(r))); }
  void setBlockSize(int32_t n) override { Note("block " + std::to_string(n)); }
  void setProgram(int32_t p) override { Note("program " + std::to_string(p)); }
  // Fixed, whatever setProgram was given, so the test can tell that the dispatcher asked here and
  // did not answer from a value of its own.
  int32_t getProgram() override { return 2; }
  void setProgramName(char* t) override { Note(std::string("set name ") + t); }
  void getProgramName(char* t) override { std::strcpy(t, "prog"); }
  void getParameterLabel(int32_t i, char* t) override { std::strcpy(t, ("label" + std::to_string(i)).c_str()); }
  void getParameterDisplay(int32_t i, char* t) override { std::strcpy(t, ("disp" + std::to_string(i)).c_str()); }
  void getParameterName(int32_t i, char* t) override { std::strcpy(t, ("name" + std::to_string(i)).c_str()); }
  int32_t getChunk(void** data, bool isPreset) override {
    *data = chunk_;
    Note(std::string("get chunk ") + (isPreset ? "preset" : "bank"));
    // The size of chunk_ in bytes. The caller gets a pointer into this object, valid only while
    // the effect lives.
    return 5;
  }
  int32_t setChunk(void* data, int32_t size, bool isPreset) override {
    // The word own is added only if the very pointer the host passed arrives here.
    Note("set chunk " + std::to_string(size) + (isPreset ? " preset" : " bank") + (data == chunk_ ? " own" : ""));
    return size;
  }
  int32_t processEvents(VstEvents* e) override { return e ? e->numEvents : -1; }
  bool getProgramNameIndexed(int32_t category, int32_t index, char* t) override {
    // Writes the category first, so that swapped arguments would change the text.
    std::strcpy(t, (std::to_string(category) + "/" + std::to_string(index)).c_str());
    return true;
  }
  int32_t canDo(char* t) override { return std::strcmp(t, "yes") == 0 ? 1 : -1; }
  int32_t getPlugCategory() override { return 2; }
  bool keysRequired() override { return keys; }
  void setParameter(int32_t i, float v) override { Note("param " + std::to_string(i) + " " + std::to_string(v)); }
  float getParameter(int32_t i) override { return float(i) / 10; }
  // Overwrites the output, while process below adds to it; the dispatcher test tells the two forms
  // apart by that.
  void processReplacing(float**, float** out, int32_t n) override { out[0][0] = float(n); }
  void process(float**, float** out, int32_t n) override { out[0][0] += float(n); }

  bool keys = false;
  char chunk_[5] = {1, 2, 3, 4, 5};

 private:
  bool* deleted_;
};

class ProbeEditor : public AEffEditor {
 public:
  // The base constructor attaches the editor to the effect, which deletes it later. The log
  // belongs to the Probe and is only borrowed.
  explicit ProbeEditor(AudioEffect* e, std::vector<std::string>* log) : AEffEditor(e), log_(log) {}
  bool getRect(ERect** r) override {
    *r = &rect_;
    // The caller keeps a pointer to rect_, so it has to be a member and not a local.
    return true;
  }
  bool open(void* w) override {
    log_->push_back(w ? "edit open window" : "edit open");
    return true;
  }
  void close() override { log_->push_back("edit close"); }
  void idle() override { log_->push_back("edit idle"); }
  bool onKeyDown(VstKeyCode& k) override {
    log_->push_back("key down " + std::to_string(k.character) + " " + std::to_string(k.virt) + " " +
                    std::to_string(k.modifier));
    return true;
  }
  bool onKeyUp(VstKeyCode& k) override {
    log_->push_back("key up " + std::to_string(k.character) + " " + std::to_string(k.virt) + " " +
                    std::to_string(k.modifier));
    // False, where onKeyDown returns true, so both answers can be followed back to the host.
    return false;
  }
  bool setKnobMode(int32_t mode) override {
    log_->push_back("knob mode " + std::to_string(mode));
    return true;
  }
  // Top, left, bottom, right: 400 wide and 300 high.
  ERect rect_{0, 0, 300, 400};

 private:
  std::vector<std::string>* log_;
};

}  // namespace

TEST(Vst2Layer, RecordDefaults) {
  bool deleted = false;
  auto* p = new Probe(&deleted);
  AEffect* e = p->getAeffect();
  EXPECT_EQ(e->magic, 0x56737450);  // "VstP"
  EXPECT_EQ(e->object, p);
  EXPECT_EQ(e->numPrograms, 3);
  EXPECT_EQ(e->numParams, 7);
  EXPECT_EQ(e->numInputs, 1);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->flags, 0);
  EXPECT_EQ(e->uniqueID, 0x4E6F4566);  // "NoEf"
  EXPECT_EQ(e->version, 1);
  EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(p->getSampleRate(), 44100.0f);
  EXPECT_EQ(p->getBlockSize(), 1024);
  p->canProcessReplacing();
  p->programsAreChunks();
  p->isSynth();
  // The three calls set 16, 32 and 256 in turn, each adding its bit to the flags already there.
  EXPECT_EQ(e->flags, 16 | 32 | 256);
  p->programsAreChunks(false);
  // Switching chunks off clears 32 alone.
  EXPECT_EQ(e->flags, 16 | 256);
  // Deletes the object through the record, so e and p both dangle afterwards.
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(deleted);
}

TEST(Vst2Layer, DispatcherReachesEveryVirtual) {
  bool deleted = false;
  auto* p = new Probe(&deleted);
  AEffect* e = p->getAeffect();
  auto d = [e](int32_t op, int32_t index, intptr_t value, void* ptr, float opt) {
    return e->dispatcher(e, op, index, value, ptr, opt);
  };
  char text[64];
  char name[] = "new";
  d(effOpen, 0, 0, nullptr, 0);
  d(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  d(effSetBlockSize, 0, 256, nullptr, 0);
  // One opcode serves both states: value 1 becomes resume and 0 becomes suspend.
  d(effMainsChanged, 0, 1, nullptr, 0);
  d(effMainsChanged, 0, 0, nullptr, 0);
  // With three programs 0 to 2 are valid, so of these three calls only this one appears in the
  // log.
  d(effSetProgram, 0, 2, nullptr, 0);
  d(effSetProgram, 0, 3, nullptr, 0);   // not below numPrograms
  d(effSetProgram, 0, -1, nullptr, 0);
  d(effSetProgramName, 0, 0, name, 0);
  EXPECT_EQ(d(effGetProgram, 0, 0, nullptr, 0), 2);
  d(effGetProgramName, 0, 0, text, 0);
  EXPECT_STREQ(text, "prog");
  d(effGetParamLabel, 4, 0, text, 0);
  EXPECT_STREQ(text, "label4");
  d(effGetParamDisplay, 5, 0, text, 0);
  EXPECT_STREQ(text, "disp5");
  d(effGetParamName, 6, 0, text, 0);
  EXPECT_STREQ(text, "name6");
  void* data = nullptr;
  // A non-zero index asks for the preset, zero for the whole bank, as the set below does.
  EXPECT_EQ(d(effGetChunk, 1, 0, &data, 0), 5);
  EXPECT_EQ(data, p->chunk_);
  EXPECT_EQ(d(effSetChunk, 0, 5, p->chunk_, 0), 5);
  EXPECT_EQ(d(effGetProgramNameIndexed, 9, 4, text, 0), 1);
  EXPECT_STREQ(text, "4/9");  // category in value, program in index
  char yes[] = "yes", no[] = "no";
  EXPECT_EQ(d(effCanDo, 0, 0, yes, 0), 1);
  EXPECT_EQ(d(effCanDo, 0, 0, no, 0), -1);
  // The dispatcher answers null itself; Probe's canDo would hand it to strcmp.
  EXPECT_EQ(d(effCanDo, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(d(effGetPlugCategory, 0, 0, nullptr, 0), 2);
  EXPECT_EQ(d(effGetVstVersion, 0, 0, nullptr, 0), 2300);
  // The answer is inverted: 1 means that no keys are needed, so keysRequired returning false gives
  // 1.
  EXPECT_EQ(d(effKeysRequired, 0, 0, nullptr, 0), 1);
  p->keys = true;
  EXPECT_EQ(d(effKeysRequired, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(d(effIdentify, 0, 0, nullptr, 0), 0x4E764566);  // "NvEf"
  EXPECT_EQ(d(effCanBeAutomated, 3, 0, nullptr, 0), 1);
  EXPECT_EQ(d(effGetVendorVersion, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(d(effGetEffectName, 0, 0, text, 0), 0);
  // An opcode the dispatcher does not know gives 0 and leaves no line in the log.
  EXPECT_EQ(d(9999, 0, 0, nullptr, 0), 0);
  // Editor opcodes without an editor.
  ERect* rect = nullptr;
  EXPECT_EQ(d(effEditGetRect, 0, 0, &rect, 0), 0);
  EXPECT_EQ(d(effEditOpen, 0, 0, nullptr, 0), 0);
  const std::vector<std::string> expected = {"open", "rate 48000", "block 256", "resume", "suspend",
                                             "program 2", "set name new", "get chunk preset", "set chunk 5 bank own"};
  // Compared before the parameter calls below add to the log.
  EXPECT_EQ(p->log, expected);
  // Events, parameters and the two process forms.
  struct {
    VstEvents list;
  } events{};
  // Only the count is set, as Probe's processEvents reads nothing else.
  events.list.numEvents = 3;
  EXPECT_EQ(d(effProcessEvents, 0, 0, &events.list, 0), 3);
  e->setParameter(e, 3, 0.5f);
  EXPECT_EQ(p->log.back(), "param 3 0.500000");
  EXPECT_FLOAT_EQ(e->getParameter(e, 4), 0.4f);
  // Starts at 1 so that replacing shows: the result is 7, not 8. The adding form then brings it to
  // 7 + 7 = 14.
  float l = 1.0f, r = 0.0f;
  float* outs[2] = {&l, &r};
  e->processReplacing(e, nullptr, outs, 7);
  EXPECT_EQ(l, 7.0f);
  e->process(e, nullptr, outs, 7);
  EXPECT_EQ(l, 14.0f);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
  EXPECT_TRUE(deleted);
}

TEST(Vst2Layer, EditorOpcodesReachTheEditor) {
  bool deleted = false;
  auto* p = new Probe(&deleted);
  AEffect* e = p->getAeffect();
  new ProbeEditor(p, &p->log);  // owned by the effect from here
  EXPECT_EQ(e->flags & effFlagsHasEditor, effFlagsHasEditor);
  ERect* rect = nullptr;
  EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right, 400);
  int window = 0;
  EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, &window, 0), 1);
  e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0);
  // The key arrives in three places: the character in index, the virtual key in value and the
  // modifiers in the float. So 'a', 37 and 4.0 are logged as 97 37 4.
  EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', 37, nullptr, 4.0f), 1);
  EXPECT_EQ(e->dispatcher(e, effEditKeyUp, 'b', 38, nullptr, 16.0f), 0);
  EXPECT_EQ(e->dispatcher(e, effSetEditKnobMode, 0, 2, nullptr, 0), 1);
  e->dispatcher(e, effEditClose, 0, 0, nullptr, 0);
  // Both keys are logged although the second answered 0, so that 0 is the editor's own answer.
  const std::vector<std::string> expected = {"edit open window", "edit idle", "key down 97 37 4",
                                             "key up 98 38 16", "knob mode 2", "edit close"};
  EXPECT_EQ(p->log, expected);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);  // deletes the editor with the effect (ASan)
  EXPECT_TRUE(deleted);
}

TEST(Vst2Layer, CallsToTheHost) {
  bool deleted = false;
  auto* p = new Probe(&deleted);
  hostCalls.clear();
  hostAnswer = 0;
  EXPECT_EQ(p->getTimeInfo(0xffff), nullptr);
  VstTimeInfo info{};
  // The callback can only return an integer, so a pointer travels as one of pointer size and is
  // cast back by getTimeInfo.
  hostAnswer = reinterpret_cast<intptr_t>(&info);
  EXPECT_EQ(p->getTimeInfo(0xffff), &info);
  hostAnswer = 1;
  p->wantEvents();
  p->needIdle();
  p->updateDisplay();
  p->beginEdit(12);
  p->endEdit(13);
  p->masterIdle();
  hostAnswer = 333;
  // The answer is stored as well as returned, which the next two calls depend on.
  EXPECT_EQ(p->updateBlockSize(), 333);
  hostAnswer = 0;
  EXPECT_EQ(p->updateBlockSize(), 333);  // no answer keeps the size
  // A negative size is treated like no answer, so 333 stays.
  hostAnswer = -4;
  EXPECT_EQ(p->updateBlockSize(), 333);
  EXPECT_EQ(p->getMasterVersion(), -4);
  // Zero stands for a host that gives no version and is read as 1, while -4 above came through
  // unchanged.
  hostAnswer = 0;
  EXPECT_EQ(p->getMasterVersion(), 1);
  hostAnswer = 6000;
  EXPECT_EQ(p->getHostVendorVersion(), 6000);
  char product[80];
  // The host still answers 6000 here; the text arrives through the buffer.
  EXPECT_TRUE(p->getHostProductString(product));
  EXPECT_STREQ(product, "Host");
  struct Expected {
    int32_t opcode, index;
    intptr_t value;
  };
  // In call order, with the opcodes as plain numbers, so a wrong constant in the header would fail
  // too. The three 17s are the block size calls and the two 1s the version calls.
  const Expected expected[] = {{7, 0, 0xffff}, {7, 0, 0xffff}, {6, 0, 1}, {14, 0, 0}, {42, 0, 0}, {43, 12, 0},
                               {44, 13, 0}, {3, 0, 0}, {17, 0, 0}, {17, 0, 0}, {17, 0, 0}, {1, 0, 0},
                               {1, 0, 0}, {34, 0, 0}, {33, 0, 0}};
  // Must stop the test on a mismatch, as the loop uses the length of hostCalls to index expected.
  ASSERT_EQ(hostCalls.size(), std::size(expected));
  for (size_t i = 0; i < hostCalls.size(); ++i) {
    EXPECT_EQ(hostCalls[i].opcode, expected[i].opcode) << i;
    EXPECT_EQ(hostCalls[i].index, expected[i].index) << i;
    EXPECT_EQ(hostCalls[i].value, expected[i].value) << i;
  }
  p->getAeffect()->dispatcher(p->getAeffect(), effClose, 0, 0, nullptr, 0.0f);
}

// Layouts of the published interface (the 32-bit ones are checked where that build compiles).
TEST(Vst2Layer, RecordLayouts) {
  EXPECT_EQ(sizeof(VstMidiEvent), 32u);
  EXPECT_EQ(offsetof(VstMidiEvent, deltaFrames), 8u);
  EXPECT_EQ(offsetof(VstMidiEvent, midiData), 24u);
  EXPECT_EQ(sizeof(VstTimeInfo), 88u);
  EXPECT_EQ(offsetof(VstTimeInfo, samplePos), 0u);
  EXPECT_EQ(offsetof(VstTimeInfo, tempo), 32u);
  EXPECT_EQ(offsetof(VstTimeInfo, flags), 84u);
  EXPECT_EQ(sizeof(ERect), 8u);
  EXPECT_EQ(offsetof(ERect, bottom), 4u);
  EXPECT_EQ(offsetof(VstKeyCode, virt), 4u);
  // The 32-bit count is padded to pointer size and one more pointer-sized field follows: 16 bytes
  // in a 64-bit build, 8 in a 32-bit one.
  EXPECT_EQ(offsetof(VstEvents, events), sizeof(intptr_t) * 2);
  // The record mixes pointers with 32-bit fields, so its offsets and size depend on the pointer
  // width.
  EXPECT_EQ(offsetof(AEffect, processReplacing), sizeof(void*) == 8 ? 120u : 80u);
  EXPECT_EQ(sizeof(AEffect), sizeof(void*) == 8 ? 192u : 144u);
}
