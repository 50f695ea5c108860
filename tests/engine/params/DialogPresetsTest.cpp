/*
 * Saves and loads tuning, MIDI-links and Easy presets, and compares the results with bytes and
 * tables worked out separately. ChunkBytes spells out expected files by hand, while WriteChunk
 * goes the other way and feeds the loaders entries of a test's own choosing. DialogPresets gives
 * each test a store and two containers whose kinds are set before use; EasyPresets adds a reset of
 * the Easy slots and links, which are reached through free functions and not through the store.
 * Two tests look from a reader's side during a change: one takes the engine's tables at each
 * publication, the other reads a slot from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ParamTestHelpers.h"
#include "SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/DialogPresets.h"
#include "params/EasySlots.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SectionFiles.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"
#include "params/TextHelpers.h"

using namespace qv;
using namespace qvtest;

namespace {

// The expected bytes of a chunk file, written here from the format rather than by the container.
struct ChunkBytes {
  // Entries only, without header or marker. Its length stays a multiple of 4 between entries,
  // which the padding in Name relies on.
  std::string body;
  void BE16(uint16_t v) {
    body += char(v >> 8);
    body += char(v);
  }
  void BE32(uint32_t v) {
    BE16(uint16_t(v >> 16));
    BE16(uint16_t(v));
  }
  // Writes prefix, name and a terminating zero, then pads to the next multiple of 4. "s_m057"
  // takes 7 bytes with its zero and is padded to 8; a name that already ends on a boundary gets no
  // padding.
  void Name(const char* prefix, const std::string& name) {
    body += prefix;
    body += name;
    body += '\0';
    while (body.size() % 4) body += '\0';
  }
  // The value fills the first two bytes of a four-byte unit, so an entry with a four-letter name
  // takes 8 + 4 = 12 bytes.
  void Int16(const std::string& name, int16_t v) {
    Name("s_", name);
    BE16(uint16_t(v));
    body += std::string(2, '\0');
  }
  // A link entry: one big-endian 64-bit unit, so minimum, scale, parameter, controller.
  void Link(const std::string& name, int16_t controller, int16_t parameter, int16_t scale, int16_t minimum) {
    // With a four-letter name the entry takes 8 + 8 = 16 bytes, the stride used below to find link
    // n in a file.
    Name("d_", name);
    BE16(uint16_t(minimum));
    BE16(uint16_t(scale));
    BE16(uint16_t(parameter));
    BE16(uint16_t(controller));
  }
  // The length in the header counts the whole file: 56 bytes of header, 4 of marker and the
  // entries. 128 tuning entries give 60 + 128 x 12 = 1596.
  std::string File(const char* kind) const { return Header(uint32_t(56 + 4 + body.size()), kind) + Marker() + body; }
  // Static, so that a test can compare the header alone when it does not build the whole body. The
  // parts add up to 4 + 4 + 12 + 4 + 32 = 56 bytes, and kind has to be four characters long for
  // that to hold.
  static std::string Header(uint32_t total, const char* kind) {
    ChunkBytes h;
    h.BE32(total);
    h.BE32(1);
    h.body += "qrdaqvstqvrt";
    h.body += kind;
    h.body += std::string(32, '\0');
    return h.body;
  }
  static std::string Marker() { return "\x01\x01\x01\x01"; }
};

// Links are numbered from 1 in upper-case hexadecimal: link 10 is "M00A", link 60 "M03C" and link
// 64 "M040".
std::string LinkName(int n) {
  char name[8];
  std::snprintf(name, sizeof name, "M0%02X", n);
  return name;
}

// Codes stay four characters long past note 99 by changing their prefix: 57 gives "m057", 100
// gives "mt00" and 127 gives "mt27". Equal lengths keep the entries at 12 bytes each.
std::string TuningCode(int k) {
  char code[16];
  if (k < 100) std::snprintf(code, sizeof code, "m%03d", k);
  else std::snprintf(code, sizeof code, "mt%02d", k - 100);
  return code;
}

// The two containers are reused by the saves and loads within a test, so what one operation leaves
// in them is there when the next one starts. gtest builds a new fixture for each test, so nothing
// in them passes from one test to another.
class DialogPresets : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseSharedEngine();
    BuildParameterTables();
    dir_ = MakeTempDir("dialogpresets");
    links_.SetKind(kChunkKindLinks, 1);
    tuning_.SetKind(kChunkKindTuning, 1);
  }
  std::string Path(const char* name) const { return Join(dir_, name); }
  // Writes a chunk file of the given kind holding what fill puts into a container.
  template <typename Fill>
  std::string WriteChunk(const char* name, uint32_t kind, Fill fill) {
    // A container of its own keeps these entries out of links_ and tuning_, so a later load can
    // only get them from the file.
    ChunkDataParser parser;
    parser.SetKind(kind);
    fill(parser);
    std::string path = Path(name);
    // Not an ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_EQ(parser.SaveToFile(path.c_str()), 0);
    return path;
  }
  std::string dir_;
  CComplexMidiSynthPreset store_{0, nullptr, -1};
  ChunkDataParser links_;
  ChunkDataParser tuning_;
};

// Packs the four values as the container's two 32-bit halves, controller lowest and minimum
// highest. The casts to uint16_t come before the widening: a minimum of -3 becomes 0xFFFD and
// fills only its own 16 bits, where a sign-extended value would overwrite its neighbours.
void SetLinkEntry(ChunkDataParser& p, int n, int16_t controller, int16_t parameter, int16_t scale, int16_t minimum) {
  uint32_t low = uint16_t(controller) | (uint32_t(uint16_t(parameter)) << 16);
  uint32_t high = uint16_t(scale) | (uint32_t(uint16_t(minimum)) << 16);
  p.SetInt64(LinkName(n).c_str(), low, high);
}

struct LinkSeen {
  int controller, parameter;
  float scale, minimum;
};

// The first n parameters from `from` on that may be linked (not stepped).
std::vector<int16_t> Continuous(int from, int n) {
  std::vector<int16_t> out;
  // Returns fewer than n when the parameters run out, so a caller that needs an exact number has
  // to check the size.
  for (int i = from; i < kSynthParamCount && int(out.size()) < n; ++i)
    if (!IsParameterDiscrete(i)) out.push_back(int16_t(i));
  return out;
}

// Compares the floats exactly. That works because the values compared are either copies of each
// other or multiples of 1/16384, which a float holds without rounding.
bool operator==(const LinkSeen& a, const LinkSeen& b) {
  return a.controller == b.controller && a.parameter == b.parameter && a.scale == b.scale && a.minimum == b.minimum;
}

// The links of 128 tables (one per controller), in controller order.
std::vector<LinkSeen> AllLinks(const ControllerLinkTable* tables) {
  std::vector<LinkSeen> out;
  for (int c = 0; c < kMidiControllerCount; ++c) {
    const ControllerLinkTable& t = tables[c];
    // Links on one controller keep their table order, so two lists are equal only if that order
    // matches too.
    for (int i = 0; i < GetLinkCount(t); ++i) out.push_back({c, t.parameter[i], t.data[i].scale, t.data[i].minimum});
  }
  return out;
}
// Reads the tables the store hands out for editing and display; the engine's side is read by
// passing TakeRenderLinks() to the overload above.
std::vector<LinkSeen> AllLinks(const CComplexMidiSynthPreset& store) { return AllLinks(store.GetControllerLinks(0)); }

}  // namespace

// ---- tuning presets ----

TEST_F(DialogPresets, TuningFileBytesAfterOneNoteChanged) {
  // Note A of octave button "4" (MIDI note 57) with quick offset 22: step 86.
  store_.WriteParameterWord(kFirstTuningParam + 57, 86 * 128, false);
  // Confirms that the tuning words start at note 0, so that adding 57 really addresses MIDI note
  // 57.
  ASSERT_STREQ(GetParameterName(kFirstTuningParam), "Microtune: Note 0");
  std::string path = Path("one.qvt");
  ASSERT_EQ(SaveTuningFile(store_, tuning_, path.c_str()), 0);
  ChunkBytes want;
  // 86 x 128 = 11008 = 0x2B00 for the changed note; the others keep the default 64 x 128 = 8192 =
  // 0x2000.
  for (int k = 0; k < 128; ++k) want.Int16(TuningCode(k), int16_t(k == 57 ? 0x2B00 : 0x2000));
  std::string file = ReadFileBytes(path);
  EXPECT_EQ(file.size(), 1596u);
  EXPECT_EQ(file, want.File("qvtu"));
  // Entry 57 starts at 60 + 57 x 12 = 744. The explicit length 12 is needed because the literal
  // contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(file.substr(56 + 4 + 57 * 12, 12), std::string("s_m057\0\0\x2B\0\0\0", 12));
}

TEST_F(DialogPresets, TuningFileLoads) {
  // Distinct words, a missing entry, words outside the range and an entry of another type.
  std::string path = WriteChunk("mixed.qvt", kChunkKindTuning, [](ChunkDataParser& p) {
    for (int k = 0; k < 128; ++k) {
      if (k == 5) continue;
      // The largest product is 127 x 97 = 12319, so the remainder never wraps and the regular
      // entries are distinct and in range. The special cases below replace some of them.
      int16_t w = int16_t((k * 97) % 16257);
      if (k == 7) w = -3;
      if (k == 8) w = 16257;
      if (k == 127) w = 32767;
      if (k == 9) {
        // The name is right but the type is not, so a load has to treat the entry as missing.
        p.SetInt32(TuningCode(k).c_str(), 100);
        continue;
      }
      p.SetInt16(TuningCode(k).c_str(), w);
    }
  });
  // 1000 is neither a default nor a value in the file. A note that ends at 8192 was therefore
  // written by the load and did not just keep its old word.
  for (int k = 0; k < 128; ++k) store_.WriteParameterWord(kFirstTuningParam + k, 1000, false);
  Recorder calls;
  store_.SetChangeCallback(&calls, Recorder::Callback);
  ASSERT_EQ(LoadTuningFile(store_, tuning_, path.c_str()), 0);
  for (int k = 0; k < 128; ++k) {
    int want = (k * 97) % 16257;
    // A missing or wrongly typed entry resets its note to the centre, 8192. Values out of range
    // are clamped instead, to 0 or to 16256 = 127 x 128.
    if (k == 5 || k == 9) want = 8192;
    if (k == 7) want = 0;
    if (k == 8 || k == 127) want = 16256;
    EXPECT_EQ(store_.GetParameterWord(kFirstTuningParam + k), want) << k;
  }
  EXPECT_TRUE(calls.calls.empty()) << "tuning loads write the words straight";

  // Saved again, the same words come back from the file.
  std::string again = Path("again.qvt");
  ASSERT_EQ(SaveTuningFile(store_, tuning_, again.c_str()), 0);
  // A new store and a new container, so the words can only have come from the file.
  CComplexMidiSynthPreset other(0, nullptr, -1);
  ChunkDataParser parser;
  parser.SetKind(kChunkKindTuning);
  ASSERT_EQ(LoadTuningFile(other, parser, again.c_str()), 0);
  for (int k = 0; k < 128; ++k)
    EXPECT_EQ(other.GetParameterWord(kFirstTuningParam + k), store_.GetParameterWord(kFirstTuningParam + k)) << k;
}

TEST_F(DialogPresets, TuningFileErrorsChangeNothing) {
  // A well-formed file of the other kind: what refuses it is its kind, not damage.
  std::string links = WriteChunk("links.qvl", kChunkKindLinks, [](ChunkDataParser& p) { p.SetInt16("m000", 0); });
  // Gives each note its own word, so a partial load or a reset to 8192 would show up at nearly
  // every note.
  for (int k = 0; k < 128; ++k) store_.WriteParameterWord(kFirstTuningParam + k, 128 * k, false);
  struct Case {
    std::string path;
    int code;
  } cases[] = {{links, kChunkWrongKind}, {Path("missing.qvt"), kChunkCannotRead}};
  for (const Case& c : cases) {
    EXPECT_EQ(LoadTuningFile(store_, tuning_, c.path.c_str()), c.code) << c.path;
    for (int k = 0; k < 128; ++k) ASSERT_EQ(store_.GetParameterWord(kFirstTuningParam + k), 128 * k) << c.path;
  }
}

// ---- MIDI-links presets ----

TEST_F(DialogPresets, LinksFileOfTheDefaultLinksIs1096Bytes) {
  std::string path = Path("defaults.qvl");
  ASSERT_EQ(SaveMidiLinksFile(store_, links_, path.c_str()), 0);
  std::string file = ReadFileBytes(path);
  // 56 + 4 + 12 for "Mnum" + 64 x 16 for the links = 1096.
  ASSERT_EQ(file.size(), 1096u);
  EXPECT_EQ(file.substr(0, 56), ChunkBytes::Header(1096, "qvml"));
  // "Mnum" 64, then the first link: controller 1 drives "vbam" over the full range.
  ChunkBytes head;
  head.Int16("Mnum", 64);
  head.Link("M001", 1, int16_t(Index("vbam")), 16384, 0);
  // 4 bytes of marker, then 12 for "Mnum" and 16 for the first link.
  EXPECT_EQ(file.substr(56, 4 + 28), ChunkBytes::Marker() + head.body);
  // Link n lies at 56 + 4 + 12 + (n - 1) x 16. The 60th is the tenth of controller 64 ("m4er",
  // release range from step 64, 36/127 x 16384 = 4644.3); the 64th is controller 94's.
  ChunkBytes sixtieth, last;
  sixtieth.Link("M03C", 64, int16_t(Index("m4er")), 4644, 64);
  last.Link("M040", 94, int16_t(Index("ecam")), 16384, 0);
  EXPECT_EQ(file.substr(72 + 59 * 16, 16), sixtieth.body);
  EXPECT_EQ(file.substr(72 + 63 * 16, 16), last.body);
}

TEST_F(DialogPresets, LinksFileBytesInControllerOrder) {
  store_.ClearMidiLinks();
  // Added out of controller order, two on one controller, one on controller 0 (never written).
  const struct {
    int controller;
    const char* code;
    float scale, minimum;
  } added[] = {{90, "f2cf", 0.5f, 10.0f}, {3, "o1vl", -80.0f / 127.0f, 100.0f}, {127, "rvam", 1.0f, 0.0f},
               {3, "f1re", 0.25f, 7.0f},  {0, "cham", 1.0f, 1.0f}};
  // Each link has to be accepted here, since a refused one would shift the numbers of the entries
  // expected below.
  for (const auto& a : added) {
    MidiLinkData d{a.scale, a.minimum};
    ASSERT_TRUE(store_.AddMidiLink(a.controller, Index(a.code), 0, &d)) << a.code;
  }
  std::string path = Path("order.qvl");
  ASSERT_EQ(SaveMidiLinksFile(store_, links_, path.c_str()), 0);
  ChunkBytes want;
  // The count includes the link on controller 0, although no entry is written for it: 5 is stored
  // and four entries follow, numbered without a gap. A load skips numbers that have no entry.
  want.Int16("Mnum", 5);
  want.Link("M001", 3, int16_t(Index("o1vl")), -10320, 100);  // -80/127 x 16384 = -10320.25
  want.Link("M002", 3, int16_t(Index("f1re")), 4096, 7);
  want.Link("M003", 90, int16_t(Index("f2cf")), 8192, 10);
  want.Link("M004", 127, int16_t(Index("rvam")), 16384, 0);
  EXPECT_EQ(ReadFileBytes(path), want.File("qvml"));
}

TEST_F(DialogPresets, LinksFileRoundTrip) {
  store_.ClearMidiLinks();
  const struct {
    int controller;
    const char* code;
    float scale, minimum;
  } added[] = {{1, "f1cf", 0.5f, 10.0f}, {1, "f2cf", -0.75f, 127.0f}, {64, "o1vr", 0.125f, 64.0f}, {120, "mvlm", 1.0f, 3.0f}};
  // The list is already in controller order, the order in which AllLinks returns links, so got[i]
  // can be compared with added[i].
  for (const auto& a : added) {
    MidiLinkData d{a.scale, a.minimum};
    ASSERT_TRUE(store_.AddMidiLink(a.controller, Index(a.code), 0, &d));
  }
  std::string path = Path("trip.qvl");
  ASSERT_EQ(SaveMidiLinksFile(store_, links_, path.c_str()), 0);
  CComplexMidiSynthPreset other(0, nullptr, -1);
  // The new store starts with links of its own, so a count of exactly 4 shows that a load replaces
  // the table and does not add to it.
  ASSERT_EQ(LoadMidiLinksFile(other, links_, path.c_str()), 0);
  std::vector<LinkSeen> got = AllLinks(other);
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].controller, added[i].controller) << i;
    EXPECT_EQ(got[i].parameter, Index(added[i].code)) << i;
    EXPECT_EQ(got[i].scale, added[i].scale) << i;  // these scales are exact in 1/16384
    EXPECT_EQ(got[i].minimum, added[i].minimum) << i;
  }
  EXPECT_EQ(other.GetMidiLinkCount(), 4);
}

// A links file read straight into the store (the links dialog) and through the store's staging,
// applied by the next block (the standalone's preset tree): the same links either way.
struct LinksLoader {
  // Names the loader in failure messages, as the tests below run the same cases through both.
  const char* name;
  int (*run)(CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path);
};
const LinksLoader kLinksLoaders[] = {
    {"direct", [](CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
       return LoadMidiLinksFile(store, parser, path);
     }},
    {"staged", [](CComplexMidiSynthPreset& store, ChunkDataParser& parser, const char* path) {
       // The staged preset is applied whatever the result, so the error cases also check that a
       // failed staging leaves nothing behind that would change the links.
       const int result = StageMidiLinksFile(store, parser, path);
       store.ApplyStagedPreset();
       return result;
     }},
};

TEST_F(DialogPresets, LinksFileLoadValidatesEachEntry) {
  const int16_t f1cf = int16_t(Index("f1cf")), f2cf = int16_t(Index("f2cf"));
  const std::vector<int16_t> seventeen = Continuous(300, 17);
  ASSERT_EQ(seventeen.size(), 17u);
  std::string path = WriteChunk("checked.qvl", kChunkKindLinks, [&](ChunkDataParser& p) {
    // Promises more entries than the file holds: 1 to 26 exist, 27 to 40 do not.
    p.SetInt16("Mnum", 40);
    SetLinkEntry(p, 1, 5, f1cf, 8192, -3);      // minimum clamped to 0
    SetLinkEntry(p, 2, 6, f2cf, 8192, 140);     // minimum clamped to 127
    SetLinkEntry(p, 3, 128, f1cf, 16384, 0);    // controller past 127
    SetLinkEntry(p, 4, -1, f1cf, 16384, 0);     // negative controller
    SetLinkEntry(p, 5, 7, 0, 16384, 0);         // "Master Bypass" is stepped
    SetLinkEntry(p, 6, 7, 1042, 16384, 0);      // past the store's words
    SetLinkEntry(p, 7, 7, -2, 16384, 0);        // negative parameter
    SetLinkEntry(p, 8, 0, f2cf, 4096, 2);       // controller 0 is a controller
    SetLinkEntry(p, 9, 127, 1034, 16384, 0);    // "Easy 1" may be linked
    // Seventeen links on controller 9: the 17th is refused.
    for (int k = 0; k < 17; ++k) SetLinkEntry(p, 10 + k, 9, seventeen[size_t(k)], 16384, int16_t(k));
    // 27..40 missing: skipped.
  });
  for (const LinksLoader& load : kLinksLoaders) {
    SCOPED_TRACE(load.name);
    store_.ClearMidiLinks();
    ASSERT_EQ(load.run(store_, links_, path.c_str()), 0);
    std::vector<LinkSeen> got = AllLinks(store_);
    // Entries 1, 2, 8 and 9 survive, plus sixteen of the seventeen on controller 9. In controller
    // order that puts controller 0 at index 0, 5 at 1, 6 at 2, 9 at 3 to 18 and 127 at 19.
    ASSERT_EQ(got.size(), 4u + 16u);
    EXPECT_EQ(got[0].controller, 0);
    EXPECT_EQ(got[0].parameter, f2cf);
    EXPECT_EQ(got[0].minimum, 2.0f);
    EXPECT_EQ(got[1].controller, 5);
    EXPECT_EQ(got[1].minimum, 0.0f);
    EXPECT_EQ(got[1].scale, 0.5f);
    EXPECT_EQ(got[2].controller, 6);
    EXPECT_EQ(got[2].minimum, 127.0f);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(got[3 + size_t(k)].controller, 9);
      EXPECT_EQ(got[3 + size_t(k)].parameter, seventeen[size_t(k)]);
      // The minimum carries the entry's number, so this also proves that the first sixteen were
      // kept, in file order, and that the last was the one refused.
      EXPECT_EQ(got[3 + size_t(k)].minimum, float(k));
    }
    EXPECT_EQ(got[19].controller, 127);
    EXPECT_EQ(got[19].parameter, 1034);
    // The store's own count has to agree with the tables, refused entries not being counted.
    EXPECT_EQ(store_.GetMidiLinkCount(), 20);
  }
}

TEST_F(DialogPresets, LinksFileMnumRules) {
  const int16_t f1cf = int16_t(Index("f1cf"));
  // Holds a usable entry despite its count of 0. The defaults expected below show that the count
  // decides, not the entries present.
  std::string zero = WriteChunk("zero.qvl", kChunkKindLinks, [&](ChunkDataParser& p) {
    p.SetInt16("Mnum", 0);
    SetLinkEntry(p, 1, 5, f1cf, 8192, 3);
  });
  std::string negative = WriteChunk("negative.qvl", kChunkKindLinks, [](ChunkDataParser& p) { p.SetInt16("Mnum", -4); });
  // Without "Mnum" the load still returns 0 but leaves the links alone, unlike a count of 0, which
  // brings in the defaults.
  std::string without = WriteChunk("without.qvl", kChunkKindLinks, [&](ChunkDataParser& p) { SetLinkEntry(p, 1, 5, f1cf, 8192, 3); });
  std::string none = WriteChunk("none.qvl", kChunkKindLinks, [&](ChunkDataParser& p) {
    p.SetInt16("Mnum", 2);
    SetLinkEntry(p, 1, 5, 0, 8192, 3);  // refused: nothing added
  });
  // Carries a "Mnum" of 0 as well. Were the kind not checked first, this file would load the
  // defaults.
  std::string tuning = WriteChunk("tuning.qvt", kChunkKindTuning, [](ChunkDataParser& p) { p.SetInt16("Mnum", 0); });
  const int defaults = store_.GetMidiLinkCount();
  ASSERT_EQ(defaults, kDefaultMidiLinkCount);
  struct Case {
    std::string path;
    int code;
    int links;  // -1: the single hand-made link on controller 2 stays
  } cases[] = {
      {zero, 0, kDefaultMidiLinkCount},   {negative, 0, kDefaultMidiLinkCount}, {none, 0, kDefaultMidiLinkCount},
      {without, 0, -1},                   {tuning, kChunkWrongKind, -1},        {Path("missing.qvl"), kChunkCannotRead, -1},
  };
  for (const LinksLoader& load : kLinksLoaders) {
    for (const Case& c : cases) {
      // Starts each case from one known link, so the outcome does not depend on the case or loader
      // before it.
      store_.ClearMidiLinks();
      MidiLinkData d{0.25f, 9.0f};
      store_.AddMidiLink(2, Index("f3cf"), 0, &d);
      EXPECT_EQ(load.run(store_, links_, c.path.c_str()), c.code) << load.name << " " << c.path;
      if (c.links >= 0) {
        EXPECT_EQ(store_.GetMidiLinkCount(), c.links) << load.name << " " << c.path;
        // The count alone does not tell whether the old link was dropped; FindMidiLink returns -1
        // when the pair is not linked and otherwise its index on that controller.
        EXPECT_EQ(store_.FindMidiLink(2, Index("f3cf")), -1) << load.name << " " << c.path;
      } else {
        EXPECT_EQ(store_.GetMidiLinkCount(), 1) << load.name << " " << c.path;
        EXPECT_EQ(store_.FindMidiLink(2, Index("f3cf")), 0) << load.name << " " << c.path;
      }
    }
  }
}

TEST_F(DialogPresets, SavingAfterALargerFileWritesOnlyTheCurrentLinks) {
  std::string path = Path("big.qvl");
  ASSERT_EQ(SaveMidiLinksFile(store_, links_, path.c_str()), 0);  // 64 defaults
  // links_ still holds the 64 entries of the first save. If the second save did not clear them,
  // "M002" to "M040" would turn up in the file again; the one expected here is 60 + 12 + 16 = 88
  // bytes long.
  store_.ClearMidiLinks();
  MidiLinkData d{1.0f, 0.0f};
  store_.AddMidiLink(11, Index("f1cf"), 0, &d);
  ASSERT_EQ(SaveMidiLinksFile(store_, links_, path.c_str()), 0);
  ChunkBytes want;
  want.Int16("Mnum", 1);
  want.Link("M001", 11, int16_t(Index("f1cf")), 16384, 0);
  EXPECT_EQ(ReadFileBytes(path), want.File("qvml"));
}

// What the engine reads while the links change as a whole: it takes the newest published tables
// at the start of each host block, and a block may start after any publication. Each set it
// could take there is the whole table before the change or the whole table after it.
TEST_F(DialogPresets, TheEngineTakesTheOldLinksOrTheNewNeverHalfChanged) {
  // The sets draw on separate stretches of this list: 0 to 2 for the links before a change, 3 to 7
  // for the links file and 8 to 10 for the section file. A mixture of old and new links is then
  // easy to recognise.
  const std::vector<int16_t> p = Continuous(100, 12);
  std::string file = WriteChunk("new.qvl", kChunkKindLinks, [&](ChunkDataParser& f) {
    f.SetInt16("Mnum", 5);
    // Controller 3 also has a link before the change. Its table is replaced and not just filled,
    // which is where a half-made change would be most likely to show.
    SetLinkEntry(f, 1, 3, p[3], 4096, 1);
    SetLinkEntry(f, 2, 3, p[4], 8192, 2);
    SetLinkEntry(f, 3, 70, p[5], -8192, 90);
    SetLinkEntry(f, 4, 0, p[6], 16384, 4);
    SetLinkEntry(f, 5, 127, p[7], 2048, 127);
  });
  // No entry can be used, so the load ends with the default links. This tests the path that first
  // tries the file and then falls back, which must not let an empty table out in between.
  std::string refused = WriteChunk("refused.qvl", kChunkKindLinks, [](ChunkDataParser& f) {
    f.SetInt16("Mnum", 2);
    SetLinkEntry(f, 1, 5, 0, 8192, 3);     // "Master Bypass" is stepped
    SetLinkEntry(f, 2, 6, 1042, 8192, 3);  // past the store's words
  });
  auto section = std::make_unique<SectionFileValues>();
  section->linkCount = 3;
  for (int k = 0; k < 3; ++k) section->links[k] = MidiLink{int16_t(20 + k), p[size_t(8 + k)], 0.5f, float(10 + k)};
  struct Change {
    const char* name;
    std::function<void()> run;
  } changes[] = {
      {"links file (the links dialog)", [&] { EXPECT_EQ(LoadMidiLinksFile(store_, links_, file.c_str()), 0); }},
      {"links file, staged", [&] { EXPECT_EQ(StageMidiLinksFile(store_, links_, file.c_str()), 0); }},
      {"refused links file", [&] { EXPECT_EQ(LoadMidiLinksFile(store_, links_, refused.c_str()), 0); }},
      {"refused links file, staged", [&] { EXPECT_EQ(StageMidiLinksFile(store_, links_, refused.c_str()), 0); }},
      {"a section file's links", [&] { AddSectionFileLinks(store_, *section); }},
      {"the default links", [&] { store_.SetDefaultMidiLinks(); }},
  };
  // Stands in for the engine but is no thread: taken is filled without a lock, in the callback the
  // store makes for a publication.
  struct AudioThread {
    CComplexMidiSynthPreset* store;
    std::vector<std::vector<LinkSeen>> taken;
    // self has to be the AudioThread registered together with this function. The links are copied
    // at once, because the tables may change with the next publication.
    static void BlockStarts(void* self) {
      AudioThread& audio = *static_cast<AudioThread*>(self);
      audio.taken.push_back(AllLinks(audio.store->TakeRenderLinks()));
    }
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Three links of their own on three controllers.
    store_.ClearMidiLinks();
    for (int k = 0; k < 3; ++k) {
      MidiLinkData d{0.125f * float(k + 1), float(30 + k)};
      // The links go on controllers 40, 41 and 3, the last being one the links file uses too.
      ASSERT_TRUE(store_.AddMidiLink(k == 2 ? 3 : 40 + k, p[size_t(k)], 0, &d));
    }
    const std::vector<LinkSeen> before = AllLinks(store_);
    // Takes the tables once before listening, so that the engine's side is known to start from the
    // old links.
    ASSERT_EQ(AllLinks(store_.TakeRenderLinks()), before);
    AudioThread audio{&store_, {}};
    // Registered only now, so the clearing and adding above, which publish steps of their own, are
    // not recorded.
    store_.SetLinksPublishedListener(&AudioThread::BlockStarts, &audio);
    change.run();
    // audio ends with this round of the loop while store_ lives on, so the listener must be
    // removed before then.
    store_.SetLinksPublishedListener(nullptr, nullptr);
    const std::vector<LinkSeen> after = AllLinks(store_);
    // If the change did nothing, before and after would be equal and the comparison below would
    // prove nothing.
    ASSERT_FALSE(after == before);
    ASSERT_FALSE(audio.taken.empty()) << "the change reaches the engine";
    for (size_t i = 0; i < audio.taken.size(); ++i)
      EXPECT_TRUE(audio.taken[i] == before || audio.taken[i] == after)
          << "block " << i << " of " << audio.taken.size() << " takes " << audio.taken[i].size() << " links";
    // The last publication has to carry the finished table; otherwise the engine would go on
    // playing the old links.
    EXPECT_EQ(audio.taken.back(), after);
  }
}

// ---- Easy parameter presets and the Easy tables ----

class EasyPresets : public DialogPresets {
 protected:
  // The base class comes first because it builds the parameter tables, which turn the codes in the
  // settings into parameter numbers. The links are then set to -1, meaning no slot, since they
  // could still hold what an earlier test left.
  void SetUp() override {
    DialogPresets::SetUp();
    int32_t* links = GetEasyLinks();
    for (int i = 0; i < kEasyLinkCount; ++i) links[i] = -1;
    CSettingsFile settings("Quillarvent General Settings", nullptr);
    for (const auto& d : kDefaultEasySettings) settings.SetString(d[0], d[1]);
    BuildEasySlotsFromSettings(&settings);
  }
  static std::string Newline() {
#ifdef _WIN32
    return "\r\n";  // the settings file is written in text mode
#else
    return "\n";
#endif
  }
};

TEST_F(EasyPresets, DefaultPresetFileBytes) {
  std::string path = Path("default.qve");
  ASSERT_EQ(SaveEasyPresetFile(path.c_str()), 0);
  // Two identifying lines come before the slots, which follow in the order of the default
  // settings. Rebuilding the exact default text shows that labels and codes survive the way
  // through the slot tables.
  std::string want = "Type=Easy Parameter Settings" + Newline() + "Version=1.0" + Newline();
  for (const auto& d : kDefaultEasySettings) want += std::string(d[0]) + "=" + d[1] + Newline();
  EXPECT_EQ(ReadFileBytes(path), want);
}

TEST_F(EasyPresets, LoadingRestoresTheSlotsButNotTheLinks) {
  std::string path = Path("saved.qve");
  ASSERT_EQ(SaveEasyPresetFile(path.c_str()), 0);
  const int32_t before[] = {Index("f3re"), Index("o2vl")};
  for (int s = 0; s < 8; ++s) PublishEasySlot(s, "changed", before, 2);
  const int32_t* links = GetEasyLinks();
  // Copied after the slots were changed and before the load, so a difference could only come from
  // the load.
  std::vector<int32_t> linksBefore(links, links + kEasyLinkCount);
  ASSERT_EQ(LoadEasyPresetFile(path.c_str()), 0);
  const EasySlot* slots = GetEasySlots();
  EXPECT_STREQ(slots[0].label, "Frequency");
  ASSERT_EQ(slots[0].count, 1);
  EXPECT_EQ(slots[0].parameter[0], Index("f1cf"));
  EXPECT_STREQ(slots[5].label, "Envelope Release");
  ASSERT_EQ(slots[5].count, 9);
  EXPECT_EQ(slots[5].parameter[8], Index("f3fr"));
  EXPECT_EQ(std::vector<int32_t>(links, links + kEasyLinkCount), linksBefore);
}

TEST_F(EasyPresets, LoadingEditedFiles) {
  std::string path = Path("edited.qve");
  // Each line tests one rule: a label that is too long, an unknown code between good ones, an
  // empty value, codes that cannot be used before one that can, and a long list. "Easy 5", "Easy
  // 7" and "Easy 8" are left out.
  std::string text = "Type=Easy Parameter Settings\nVersion=1.0\n"
                     "Easy 1=A label that is much longer than thirty chars,f2cf\n"
                     "Easy 2=Res,f1re,zzzz,f2re\n"
                     "Easy 3=\n"
                     "Easy 4=Stepped,vfst,o1,f3re\n"
                     "Easy 6=Many,o1v1,o1v2,o1v3,o1v4,o1v5,o1v6,o1v7,o1v8,o2v1,o2v2,o2v3,o2v4,o2v5,o2v6,o2v7\n";
  ASSERT_TRUE(WriteFileBytes(path, text));
  ASSERT_EQ(LoadEasyPresetFile(path.c_str()), 0);
  const EasySlot* slots = GetEasySlots();
  // Cut to 30 characters.
  EXPECT_STREQ(slots[0].label, "A label that is much longer th");
  EXPECT_EQ(slots[0].count, 1);
  EXPECT_STREQ(slots[1].label, "Res");
  // "zzzz" is dropped and the list closes up, so "f2re" moves from third place to index 1.
  ASSERT_EQ(slots[1].count, 2);
  EXPECT_EQ(slots[1].parameter[1], Index("f2re"));
  EXPECT_STREQ(slots[2].label, "");
  // An empty value clears the slot; only a key that is absent leaves it as it was.
  EXPECT_EQ(slots[2].count, 0);
  EXPECT_STREQ(slots[3].label, "Stepped");
  ASSERT_EQ(slots[3].count, 1);
  EXPECT_EQ(slots[3].parameter[0], Index("f3re"));
  // A key the file lacks keeps its slot.
  EXPECT_STREQ(slots[4].label, "Envelope Attack");
  EXPECT_EQ(slots[4].count, 9);
  // Eight codes from "o1v1" to "o1v8" and seven from "o2v1" to "o2v7", one short of the limit of
  // 16.
  EXPECT_EQ(slots[5].count, 15);
  EXPECT_EQ(slots[5].parameter[14], Index("o2v7"));
}

TEST_F(EasyPresets, UnreadableFileChangesNothing) {
  EXPECT_EQ(LoadEasyPresetFile(Path("missing.qve").c_str()), kSettingsCannotOpen);
  const EasySlot* slots = GetEasySlots();
  EXPECT_STREQ(slots[0].label, "Frequency");
  EXPECT_EQ(slots[4].count, 9);
}

TEST_F(EasyPresets, StoreInSettingsRebuildsTheLinks) {
  int32_t* links = GetEasyLinks();
  links[Index("mvlm")] = 3;  // a stale link to clear
  const int32_t two[] = {Index("f2re"), Index("f1cf")};
  PublishEasySlot(1, "Two", two, 2);
  const int32_t dup[] = {Index("f2re")};
  PublishEasySlot(6, "Later", dup, 1);  // "f2re" first of slots 1 and 6: the later slot wins
  PublishEasySlot(7, "Empty", nullptr, 0);
  const int32_t moved[] = {Index("f3cf")};
  PublishEasySlot(0, "Moved", moved, 1);
  // Cleared first, so that the flag seen below must have been raised by the store operation and
  // not by the publishing above.
  EasyLabelsChanged.store(false);
  CSettingsFile settings("Quillarvent General Settings", nullptr);
  StoreEasySlotsInSettings(&settings);
  EXPECT_TRUE(EasyLabelsChanged.load());
  EXPECT_STREQ(settings.GetString("Easy 2"), "Two");
  const char* const* values = settings.GetValues("Easy 2");
  // The label comes first and the codes follow in slot order. Keys count from 1, so slot 1 is
  // stored as "Easy 2".
  ASSERT_EQ(CountStrings(values), 3);
  EXPECT_STREQ(values[1], "f2re");
  EXPECT_STREQ(values[2], "f1cf");
  // Slot 7 has no parameters, which leaves its label as the only value.
  EXPECT_EQ(CountStrings(settings.GetValues("Easy 8")), 1);
  EXPECT_EQ(links[Index("mvlm")], -1);
  // Only the first parameter of a slot gets a link, and later slots overwrite earlier ones. "f2re"
  // leads slots 1 and 6 and ends at 6; "f1cf" is now merely second in slot 1 and gets none.
  EXPECT_EQ(links[Index("f2re")], 6);
  EXPECT_EQ(links[Index("f1cf")], -1) << "no longer the first parameter of a slot";
  EXPECT_EQ(links[Index("f3cf")], 0);
  EXPECT_EQ(links[Index("f1mn")], 2);
  EXPECT_EQ(links[Index("o1va")], 4);
  EXPECT_EQ(links[Index("o2va")], -1);
}

TEST_F(EasyPresets, SlotTextIsCutToItsBuffer) {
  EasySlot slot{};
  std::strcpy(slot.label, "Label");
  slot.count = 3;
  slot.parameter[0] = Index("f1cf");
  // An entry of -1 is left out together with its comma.
  slot.parameter[1] = -1;
  slot.parameter[2] = Index("f2cf");
  const struct {
    int size;
    const char* want;
  } cases[] = {{64, "Label,f1cf,f2cf"}, {16, "Label,f1cf,f2cf"}, {15, "Label,f1cf,f2c"}, {6, "Label"}, {1, ""}};
  for (const auto& c : cases) {
    char out[64];
    // Filled with a non-zero byte, so that a terminator the function failed to write would not be
    // there by chance. The full text has 15 characters and just fits a size of 16; a size of 15
    // leaves room for 14.
    std::memset(out, 'x', sizeof out);
    FormatEasySlotText(slot, out, c.size);
    EXPECT_STREQ(out, c.want) << c.size;
  }
}

TEST_F(EasyPresets, PublishKeepsParametersOnly) {
  // -1, 1034 and 5000 are dropped and the two others move up. 1034 can be linked to a MIDI
  // controller, as an earlier test shows, but an Easy slot does not accept it.
  const int32_t list[] = {-1, Index("f1cf"), 1034, 5000, Index("f2cf")};
  PublishEasySlot(2, nullptr, list, 5);
  const EasySlot* slots = GetEasySlots();
  EXPECT_STREQ(slots[2].label, "Filter Env Amt") << "a null label keeps the label";
  ASSERT_EQ(slots[2].count, 2);
  EXPECT_EQ(slots[2].parameter[0], Index("f1cf"));
  EXPECT_EQ(slots[2].parameter[1], Index("f2cf"));
  int32_t many[20];
  for (int i = 0; i < 20; ++i) many[i] = Index("o1v1") + i;
  PublishEasySlot(3, "A label of more than thirty characters", many, 20);
  // Twenty parameters are cut to the 16 a slot can hold, without an error.
  EXPECT_EQ(slots[3].count, 16);
  EXPECT_EQ(std::string(slots[3].label), "A label of more than thirty ch");
}

// Audio threads mirror Easy words through a slot while the dialog rewrites it: every entry a
// reader takes below the count it read is a parameter of the old or the new list.
TEST_F(EasyPresets, ReadersNeverSeeAHalfBuiltSlot) {
  int32_t a[12], b[7];
  for (int i = 0; i < 12; ++i) a[i] = Index("o1v1") + i;
  for (int i = 0; i < 7; ++i) b[i] = Index("f1cf") + 3 * i + 1;
  // Holds the parameters of both lists, so a reader may meet a mixture of the two while a rewrite
  // is going on; only a parameter from neither list counts as wrong.
  std::vector<bool> allowed(kSynthParamCount, false);
  for (int32_t p : a) allowed[size_t(p)] = true;
  for (int32_t p : b) allowed[size_t(p)] = true;
  // Published before the reader starts, because the default parameters of this slot are not all in
  // the allowed set.
  PublishEasySlot(5, nullptr, a, 12);
  EasySlot* slot = &GetEasySlots()[5];
  std::atomic<bool> stop{false};
  // -1 means nothing wrong was seen. Otherwise it holds the offending parameter, or 9999 for a
  // count out of range.
  std::atomic<int> bad{-1};
  // Lets the writer see that the reader is really running. The loop below makes at least 20000
  // rounds, goes on until 200000 reads have been made, and gives up after 20 million rounds.
  std::atomic<long> reads{0};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // Acquire order makes the entries written before this count was published visible to the
      // relaxed loads that follow. The builtins are used because the slot's fields are not
      // std::atomic.
      int32_t n = __atomic_load_n(&slot->count, __ATOMIC_ACQUIRE);
      if (n < 0 || n > kEasySlotMaxParams) {
        bad = 9999;
        return;
      }
      for (int32_t i = 0; i < n; ++i) {
        int32_t p = __atomic_load_n(&slot->parameter[i], __ATOMIC_RELAXED);
        if (p < 0 || p >= kSynthParamCount || !allowed[size_t(p)]) bad = p;
      }
      reads.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Until the reader has taken many looks (bounded, should it never get to run).
  for (long round = 0; round < 20000000 && (round < 20000 || reads.load(std::memory_order_relaxed) < 200000); ++round)
    PublishEasySlot(5, nullptr, round % 2 ? a : b, round % 2 ? 12 : 7);
  // The reader leaves its loop only on this flag or on a bad count, so it must be set before the
  // join.
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), -1);
}
