// The parameter store: image layout, normalized mapping, Easy mirror and its notices, staging.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "params/ParameterStore.h"
#include "engine/params/ParamTestHelpers.h"

namespace qv {
namespace {

using qvtest::Index;

using qvtest::Recorder;

// Gives each test a fresh store with its own image and one listener. The tables are built first
// and stay built between tests, since a second build does nothing.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildParameterTables();
    store.reset(new CComplexMidiSynthPreset(0, nullptr, -1));
    store->SetChangeCallback(&recorder, &Recorder::Callback);
  }
  std::unique_ptr<CComplexMidiSynthPreset> store;
  Recorder recorder;
};

TEST_F(Store, ConstructionWritesHeaderDefaultsAndLinks) {
  const PatchImage* image = store->GetPatchImage();
  EXPECT_EQ(std::memcmp(image->magic, "QVPF", 4), 0);
  EXPECT_EQ(image->version[0], 1);
  EXPECT_EQ(image->version[1], 0);
  EXPECT_EQ(image->version[2], 1);
  EXPECT_EQ(image->version[3], 0);
  EXPECT_EQ(image->size, int32_t(sizeof(PatchImage)));
  EXPECT_STREQ(image->name, "<empty preset>");
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
  // A word holds the 7-bit step shifted left by 7, so step 127 becomes 16256, the top of the
  // range.
  for (int i = 0; i < kSynthParamCount; ++i) ASSERT_EQ(store->GetParameterWord(i), GetParameterDefaultStep(i) << 7) << i;
  EXPECT_EQ(store->GetParameterWord(Index("vcpl")), 7 << 7);
  EXPECT_TRUE(recorder.calls.empty());  // defaults are loaded without notices
  EXPECT_STREQ(store->GetAuthor(), "");
  EXPECT_STREQ(store->GetCategory(true), "");
  // The pointer table addresses the image's own words.
  ParameterValue* p = store->GetParameterPointer(248);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, &store->GetPatchImage()->words[GetParameterWordOffset(248)]);
  // The route through the unit's block and the route through the pointer table must end at the
  // same address, so that what is written by one is read by the other.
  EXPECT_EQ(store->GetUnitBlock(kBlockFilter1) + FilterWord::Cutoff, p);
}

// A store builds nothing process-wide: the shared state owns those tables. It still converts
// normalized values, which follow from the rows alone.
TEST(StoreConstruction, BuildsNoProcessWideTable) {
  // Earlier tests may have left the tables built; without this the checks below would find them
  // built whatever the constructor did.
  FreeParameterTables();
  {
    CComplexMidiSynthPreset store(0, nullptr, -1);
    EXPECT_FALSE(ParameterTablesBuilt());
    store.SetParameterNormalized(6, 2.0f, false);  // "Voice Filter Structure": item 2
    EXPECT_EQ(store.GetParameterWord(6), 256);
    // A continuous parameter scales by 16256 instead of 128: 0.5 x 16256 = 8128.
    store.SetParameterNormalized(1, 0.5f, false);  // "Master Volume"
    EXPECT_EQ(store.GetParameterWord(1), 8128);
  }
  EXPECT_FALSE(ParameterTablesBuilt());
  BuildParameterTables();
}

TEST_F(Store, UsesTheGivenImage) {
  std::unique_ptr<PatchImage> image(new PatchImage);
  // The filler makes a field that the constructor leaves alone stand out: a link count would then
  // read as neither 1 nor 0. The cast tells the compiler that overwriting the raw bytes is
  // intended.
  std::memset(static_cast<void*>(image.get()), 0xAB, sizeof(PatchImage));
  CComplexMidiSynthPreset s(0, image.get(), -1);
  EXPECT_EQ(s.GetPatchImage(), image.get());
  EXPECT_EQ(image->words[GetParameterWordOffset(1)], 127 << 7);
  EXPECT_EQ(image->links[7].count, 1);
  EXPECT_EQ(image->links[2].count, 0);
}

TEST_F(Store, SetNameCutsAt126Characters) {
  std::string longName(200, 'x');
  store->SetName(longName.c_str());
  EXPECT_EQ(std::strlen(store->GetPatchImage()->name), 126u);
}

TEST_F(Store, NormalizedMapping) {
  // The word is x times the parameter's set scale, rounded to nearest with ties to even; back is
  // the word times the get scale. For a listed parameter the scale is 128, so 3/256 gives 1.5, is
  // stored as 2 and reads back as 2/128 rather than the value written.
  struct { int index; float x; int word; float back; } cases[] = {
      {Index("vfst"), 2.0f, 256, 2.0f},              // item index for listed discrete parameters
      {Index("mvlm"), 0.5f, 8128, 0.5f},             // word / 16256 otherwise
      {Index("mvlm"), 0.25f, 4064, 0.25f},
      {Index("mvlm"), 1.0f, 16256, 1.0f},
      {Index("vfst"), 1.0f / 256, 0, 0.0f},          // 0.5 rounds to even
      {Index("vfst"), 3.0f / 256, 2, 2.0f / 128},    // 1.5 rounds to even
      {Index("m050"), 0.5f, 8128, 0.5f},             // a Microtune note: discrete without a list
      {1036, 1.0f, 16256, 1.0f},                     // "Easy 3"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    store->SetParameterNormalized(c.index, c.x, false);
    EXPECT_EQ(store->GetParameterWord(c.index), c.word);
    EXPECT_FLOAT_EQ(store->GetParameterNormalized(c.index), c.back);
  }
  // The last "mvlm" row left 16256, and a step is the word without its low seven bits: 16256 / 128
  // = 127.
  EXPECT_EQ(store->GetParameter(Index("mvlm")), 127);
  store->SetParameterNormalized(Index("mvlm"), 0.5f, false);
  // 8128 / 128 is 63.5 and is cut to 63, so a step read back can be less exact than the word.
  EXPECT_EQ(store->GetParameter(Index("mvlm")), 63);
}

TEST_F(Store, BadInputIsClampedOrRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN fails every ordered comparison, so a plain range check could let it through; here it has
  // to end as 0. Infinities go to the nearer end. Listed parameters stop at their last item: 1e9
  // on "vcpl" gives item 7, word 896.
  struct { const char* code; float x; int word; } cases[] = {
      {"mvlm", nan, 0},     {"mvlm", 2.0f, 16256}, {"mvlm", -1.0f, 0},     {"mvlm", inf, 16256},
      {"mvlm", -inf, 0},    {"vfst", 9.0f, 256},   {"vfst", -3.0f, 0},     {"vfst", nan, 0},
      {"mbps", 5.0f, 128},  {"m000", 7.0f, 16256}, {"vcpl", 1e9f, 7 << 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    store->SetParameterNormalized(Index(c.code), c.x, true);
    EXPECT_EQ(store->GetParameterWord(Index(c.code)), c.word);
  }
  // The rows above asked for notices, so the list is emptied before refused writes are shown to be
  // silent.
  recorder.calls.clear();
  // A copy of every word is kept because a bad index could land on another parameter's word, which
  // reading the bad index back would not show.
  std::vector<ParameterValue> before(store->GetPatchImage()->words, store->GetPatchImage()->words + kPatchWordCount);
  // 1042 is the first index after the Easy controls, which end at 1041.
  for (int index : {-1, 1042, 1047, 5000, -30000}) {
    store->SetParameterNormalized(index, 0.5f, true);
    store->SetParameterRaw(index, 64, true);
    store->WriteParameterWord(index, 64, true);
    EXPECT_EQ(store->GetParameterNormalized(index), 0.0f);
    EXPECT_EQ(store->GetParameter(index), 0);
    EXPECT_EQ(store->GetParameterPointer(index), nullptr);
  }
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), store->GetPatchImage()->words));
  // Raw steps are clamped to 0..127 and discrete items to their list.
  store->SetParameterRaw(Index("mvlm"), 300, false);
  EXPECT_EQ(store->GetParameterWord(Index("mvlm")), 16256);
  store->SetParameterRaw(Index("mvlm"), -4, false);
  EXPECT_EQ(store->GetParameterWord(Index("mvlm")), 0);
  store->SetParameterRaw(Index("plmd"), 5, false);
  // Step 5 is past the end of this list, so the last item, 1, is stored as 1 << 7.
  EXPECT_EQ(store->GetParameterWord(Index("plmd")), 128);
}

TEST_F(Store, NotifiesEveryWriteAndOnlyWhenAsked) {
  store->SetParameterNormalized(1, 0.1f, true);
  store->SetParameterRaw(2, 10, true);
  store->SetParameterNormalized(3, 0.1f, false);
  store->SetParameterRaw(4, 10, false);
  EXPECT_EQ(recorder.calls, (std::vector<int32_t>{1, 2}));
}

TEST_F(Store, ASecondCallbackSilencesTheFirst) {
  Recorder second;
  // The store keeps one callback with its context, and setting a new pair replaces both.
  store->SetChangeCallback(&second, &Recorder::Callback);
  store->SetParameterNormalized(1, 0.1f, true);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(second.calls, (std::vector<int32_t>{1}));
  // A null callback detaches the listener; the write below still asks for a notice but reaches
  // nobody.
  store->SetChangeCallback(nullptr, nullptr);
  store->SetParameterNormalized(1, 0.2f, true);
  EXPECT_EQ(second.calls.size(), 1u);
}

// Process-wide Easy tables set up for one test and emptied afterwards.
class EasyStore : public Store {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, because it builds the tables whose slots and links are
    // filled here.
    Store::SetUp();
    EasySlot* slots = GetEasySlots();
    int32_t* links = GetEasyLinks();
    std::memset(slots, 0, sizeof(EasySlot) * kEasySlotCount);
    // A link leads from a parameter to the slot it heads. The empty value is -1, not 0, because 0
    // is a real slot.
    for (int i = 0; i < kEasyLinkCount; ++i) links[i] = -1;
    // "Easy 7" = "Chorus Amount,cham"
    std::strcpy(slots[6].label, "Chorus Amount");
    // Slot s belongs to control 1034 + s, so slot 6 is parameter 1040.
    slots[6].count = 1;
    slots[6].parameter[0] = Index("cham");
    links[Index("cham")] = 6;
    // "Easy 5" = "Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa"
    const char* codes[9] = {"o1va", "o2va", "o3va", "o1fa", "o2fa", "o3fa", "f1fa", "f2fa", "f3fa"};
    std::strcpy(slots[4].label, "Envelope Attack");
    slots[4].count = 9;
    for (int k = 0; k < 9; ++k) slots[4].parameter[k] = Index(codes[k]);
    // Only the first of the nine gets a link back. The other eight follow the control but do not
    // move it.
    links[Index("o1va")] = 4;
  }
  void TearDown() override {
    // The tables outlive the fixture; slots left filled would make writes in later tests mirror
    // and add notices.
    std::memset(GetEasySlots(), 0, sizeof(EasySlot) * kEasySlotCount);
    int32_t* links = GetEasyLinks();
    for (int i = 0; i < kEasyLinkCount; ++i) links[i] = -1;
  }
};

TEST_F(EasyStore, FirstParameterMirrorsOntoItsControl) {
  int cham = Index("cham");
  store->SetParameterNormalized(cham, 0.25f, true);
  EXPECT_EQ(store->GetParameterWord(1040), 4064);
  // The written parameter is announced first, then the control that took over its word, 0.25 x
  // 16256 = 4064.
  EXPECT_EQ(recorder.calls, (std::vector<int32_t>{cham, 1040}));
}

TEST_F(EasyStore, ControlMirrorsOntoEveryParameterInSlotOrder) {
  recorder.calls.clear();
  store->SetParameterNormalized(1040, 0.75f, true);
  EXPECT_EQ(store->GetParameterWord(Index("cham")), 12192);
  // "cham" heads slot 6 and so links back to 1040. A second 1040 in this list would mean the
  // mirror had gone round in a circle.
  EXPECT_EQ(recorder.calls, (std::vector<int32_t>{1040, Index("cham")}));

  recorder.calls.clear();
  store->SetParameterRaw(1038, 100, true);  // "Easy 5"
  std::vector<int32_t> expected = {1038};
  for (const char* c : {"o1va", "o2va", "o3va", "o1fa", "o2fa", "o3fa", "f1fa", "f2fa", "f3fa"}) {
    EXPECT_EQ(store->GetParameterWord(Index(c)), 100 << 7) << c;
    expected.push_back(Index(c));
  }
  // The parameters' own links are not followed back ("o1va" is the first of slot 4).
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(EasyStore, OtherSlotMembersLeaveTheControlAlone) {
  store->SetParameterRaw(1038, 10, false);
  // "o2va" is the second entry of slot 4 and has no link, so the control keeps 10 << 7 = 1280.
  store->SetParameterNormalized(Index("o2va"), 0.5f, true);
  EXPECT_EQ(store->GetParameterWord(1038), 10 << 7);
  EXPECT_EQ(recorder.calls, (std::vector<int32_t>{Index("o2va")}));
}

TEST_F(EasyStore, MirrorWithoutNoticesWhenNotAsked) {
  // The notice flag covers the mirrored writes as well as the first one.
  store->SetParameterNormalized(1040, 0.5f, false);
  EXPECT_EQ(store->GetParameterWord(Index("cham")), 8128);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(EasyStore, SlotEntriesOutOfRangeAreSkipped) {
  EasySlot* slots = GetEasySlots();
  slots[1].count = 40;  // more than a slot holds: only 16 are read
  // Entry 3 is the one valid index and has three bad ones before it, so the loop must pass over
  // bad entries rather than stop at the first.
  for (int k = 0; k < kEasySlotMaxParams; ++k) slots[1].parameter[k] = k == 3 ? 1 : 5000 + k;
  store->SetParameterNormalized(1035, 0.5f, false);
  EXPECT_EQ(store->GetParameterWord(1), 8128);
}

// ---- staging ----

TEST_F(Store, AppliesAStagedPresetOnceWithNoticesInIndexOrder) {
  EXPECT_FALSE(store->ApplyStagedPreset());
  // A fresh slot has -1 in its words, meaning "leave this parameter alone", so only the words set
  // below are carried.
  StagedPreset& s = store->BeginStagedPreset();
  s.words[0] = 128;   // "Master Bypass" is never carried
  s.words[900] = 64 << 7;
  s.words[1] = 100 << 7;
  s.words[2] = 20000;  // out of range: clamped
  store->CommitStagedPreset();
  EXPECT_TRUE(store->IsPresetPending());
  EXPECT_EQ(store->GetParameterWord(1), 127 << 7);  // nothing moves before the audio thread applies
  recorder.calls.clear();
  Recorder written;
  // The callback given here serves this one application and is told of the words it writes.
  EXPECT_TRUE(store->ApplyStagedPreset(&Recorder::Callback, &written));
  EXPECT_FALSE(store->IsPresetPending());
  EXPECT_EQ(written.calls, (std::vector<int32_t>{1, 2, 900}));
  // The registered listener belongs to the GUI side: it never hears the audio thread.
  EXPECT_EQ(recorder.calls, std::vector<int32_t>{});
  EXPECT_EQ(store->GetParameterWord(0), 0);
  EXPECT_EQ(store->GetParameterWord(1), 100 << 7);
  EXPECT_EQ(store->GetParameterWord(2), 16256);
  EXPECT_FALSE(store->ApplyStagedPreset());
}

TEST_F(EasyStore, StagedLoadsDoNotMirror) {
  // This also mirrors 10 onto "cham". The staged word then moves "cham" alone; a mirror would have
  // overwritten the control with 99 << 7.
  store->SetParameterRaw(1040, 10, false);
  store->BeginStagedPreset().words[Index("cham")] = 99 << 7;
  store->CommitStagedPreset();
  ASSERT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetParameterWord(Index("cham")), 99 << 7);
  EXPECT_EQ(store->GetParameterWord(1040), 10 << 7);
}

TEST_F(Store, TheSecondOfTwoStagedLoadsWins) {
  store->BeginStagedPreset().words[1] = 10 << 7;
  store->CommitStagedPreset();
  // The first load has not been applied yet. Beginning another drops it whole instead of merging,
  // so its word for parameter 1 is lost.
  StagedPreset& s = store->BeginStagedPreset();
  EXPECT_EQ(s.words[1], -1);  // a fresh slot
  s.words[3] = 5 << 7;
  store->CommitStagedPreset();
  Recorder written;
  EXPECT_TRUE(store->ApplyStagedPreset(&Recorder::Callback, &written));
  EXPECT_EQ(written.calls, (std::vector<int32_t>{3}));
  EXPECT_EQ(store->GetParameterWord(1), 127 << 7);
  EXPECT_FALSE(store->ApplyStagedPreset());
}

TEST_F(Store, ResetDropsAPendingLoad) {
  store->BeginStagedPreset().words[1] = 0;
  store->CommitStagedPreset();
  // If the load stayed pending, the next application would write its 0 over the restored default.
  store->Reset();
  EXPECT_FALSE(store->IsPresetPending());
  EXPECT_FALSE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetParameterWord(1), 127 << 7);
  // A later load still arrives.
  store->BeginStagedPreset().words[1] = 0;
  store->CommitStagedPreset();
  EXPECT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetParameterWord(1), 0);
}

TEST_F(Store, StagedLinks) {
  // Without links the existing ones stay, also for a whole preset.
  StagedPreset& s = store->BeginStagedPreset();
  // With a link count of 0 the replace flag has nothing to put in place, so the default links
  // survive.
  s.replaceLinks = true;
  store->CommitStagedPreset();
  ASSERT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetMidiLinkCount(), 64);

  // A whole preset with three links replaces all links.
  StagedPreset& w = store->BeginStagedPreset();
  w.replaceLinks = true;
  w.linkCount = 3;
  w.links[0] = MidiLink{20, 1, 0.5f, 10.0f};
  w.links[1] = MidiLink{20, 6, 1.0f, 0.0f};  // discrete: refused
  w.links[2] = MidiLink{200, 1, 1.0f, 0.0f}; // controller out of range: refused
  store->CommitStagedPreset();
  ASSERT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetMidiLinkCount(), 1);
  EXPECT_EQ(store->FindMidiLink(20, 1), 0);
  EXPECT_EQ(store->GetControllerLinks(20)->origin[0], 0);
  EXPECT_FLOAT_EQ(store->GetControllerLinks(20)->data[0].minimum, 10.0f);

  // A partial preset adds to them.
  StagedPreset& p = store->BeginStagedPreset();
  // The fresh slot leaves replaceLinks unset, so this link joins the one on controller 20.
  p.linkCount = 1;
  p.links[0] = MidiLink{21, 2, 1.0f, 0.0f};
  store->CommitStagedPreset();
  ASSERT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetMidiLinkCount(), 2);

  // A link count beyond the staging area is cut to it.
  StagedPreset& big = store->BeginStagedPreset();
  big.linkCount = 100000;
  // Controllers repeat after 128 entries, and a controller does not link the same parameter twice,
  // so the repeats add nothing.
  for (int k = 0; k < kMaxStagedLinks; ++k) big.links[k] = MidiLink{int16_t(k % 128), 1, 1.0f, 0.0f};
  store->CommitStagedPreset();
  EXPECT_TRUE(store->ApplyStagedPreset());
  EXPECT_EQ(store->GetMidiLinkCount(), 2 + 127);  // controller 20 already linked parameter 1
}

// One thread stages presets while another applies them: every application sees one whole
// preset, and the last one staged is the one that stays.
TEST_F(Store, StagingBetweenThreadsIsNeverTorn) {
  store->SetChangeCallback(nullptr, nullptr);
  std::vector<int> continuous;
  // Starts at 1 because a preset never carries parameter 0.
  for (int i = 1; i < kSynthParamCount; ++i) {
    if (!IsParameterDiscrete(i)) continuous.push_back(i);
  }
  constexpr int kPresets = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, applied{0};
  std::thread audio([&] {
    for (;;) {
      // The flag is read before trying to apply. Read afterwards, it could turn true together with
      // a last commit that the failed attempt had missed, and the loop would end with that preset
      // still pending.
      bool finished = done.load(std::memory_order_acquire);
      if (store->ApplyStagedPreset()) {
        applied.fetch_add(1, std::memory_order_relaxed);
        // A preset puts the same number into all these words, so one that differs from the first
        // means two presets were mixed.
        ParameterValue first = store->GetParameterWord(continuous[0]);
        for (int i : continuous) {
          if (store->GetParameterWord(i) != first) {
            torn.fetch_add(1, std::memory_order_relaxed);
            break;
          }
        }
      } else if (finished) {
        break;
      }
    }
  });
  for (int k = 1; k <= kPresets; ++k) {
    StagedPreset& s = store->BeginStagedPreset();
    // The values 1 to 3000 lie inside the word range, so clamping cannot change them, and none
    // equals the -1 that means unchanged.
    for (int i : continuous) s.words[i] = int16_t(k);
    store->CommitStagedPreset();
  }
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_EQ(torn.load(), 0);
  // The count may be far below 3000, because a newer preset replaces one that was not applied in
  // time.
  EXPECT_GE(applied.load(), 1);
  for (int i : continuous) ASSERT_EQ(store->GetParameterWord(i), kPresets) << i;
}

}  // namespace
}  // namespace qv
