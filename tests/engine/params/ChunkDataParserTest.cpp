/*
 * Checks a container of named, typed entries by comparing its results with chunk bytes spelled out
 * by hand. A chunk is a 56-byte header, a four-byte marker and the entries; setters fill the
 * container, Serialize writes it out, and Parse rebuilds it. The helpers below build and cut up
 * such chunks, so reading can be tested on bytes that Serialize did not produce. The file tests
 * add the header's tags and its big-endian order on disk. Through all of them runs one rule:
 * damaged input is refused and leaves the previous entries in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using Bytes = std::vector<uint8_t>;

// Returns what follows the 56-byte header. The buffer starts as 0xEE, so a filling byte that
// Serialize fails to write shows up as a mismatch instead of passing for zero.
Bytes SerializeBody(const ChunkDataParser& p) {
  Bytes out(size_t(p.GetChunkSize()), 0xEE);
  EXPECT_EQ(p.Serialize(out.data()), 0);
  return Bytes(out.begin() + 56, out.end());
}

// Reads the total size back through memcpy in machine order, because Serialize produces the memory
// form; the big-endian form appears in files.
uint32_t Word0(const ChunkDataParser& p) {
  Bytes out(size_t(p.GetChunkSize()));
  p.Serialize(out.data());
  uint32_t w;
  std::memcpy(&w, out.data(), 4);
  return w;
}

// A chunk in memory form built by hand: header (word 0 machine order) + body bytes.
Bytes MemoryChunk(const Bytes& body) {
  // The other 13 header words stay zero. That is enough for Parse, which takes a chunk without
  // tags; loading from a file does compare tags.
  Bytes c(56, 0);
  uint32_t total = uint32_t(56 + body.size());
  std::memcpy(c.data(), &total, 4);
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The explicit length keeps NUL bytes inside the literal, and may also count the literal's own
// terminator: "s_a\0" with 4 is three letters and one NUL.
Bytes Str(const char* s, size_t n) { return Bytes(s, s + n); }

// Opens every body that holds entries. A body that starts with other bytes parses as an empty
// container, so hand-built chunks need it.
const Bytes kMarker = {1, 1, 1, 1};

}  // namespace

// Even with no entries the marker is written, so the smallest chunk is 56 + 4 = 60 bytes.
TEST(ChunkFormat, EmptyContainerIs60Bytes) {
  ChunkDataParser p;
  EXPECT_EQ(p.GetBodySize(), 4);
  EXPECT_EQ(p.GetChunkSize(), 60);
  EXPECT_EQ(SerializeBody(p), kMarker);
  EXPECT_EQ(Word0(p), 60u);
}

// Each type's entry bytes, written out from the format table.
TEST(ChunkFormat, SingleEntriesOfEachTypeWithTheirFill) {
  // The fill member is a plain function pointer, so the lambdas in the table must not capture
  // anything.
  struct Case {
    const char* what;
    void (*fill)(ChunkDataParser&);
    Bytes entry;
  };
  // The prefix, name and NUL are zero-filled to a multiple of 4: a name of 5 needs 2 + 5 + 1 = 8
  // bytes, a name of 6 needs 9 and takes 12. A text is a big-endian 16-bit count plus its letters,
  // filled together: 3 letters make 5 bytes and take 8, while 2 letters make exactly 4 and get no
  // NUL. SetInt64 takes the low word first, but the high word is written first.
  const Case cases[] = {
      {"int16 Mnum=3", [](ChunkDataParser& p) { p.SetInt16("Mnum", 3); },
       Concat({Str("s_Mnum\0\0", 8), {0x00, 0x03, 0, 0}})},
      {"int16 negative", [](ChunkDataParser& p) { p.SetInt16("ab", -2); },
       Concat({Str("s_ab\0\0\0\0", 8), {0xFF, 0xFE, 0, 0}})},
      {"int32", [](ChunkDataParser& p) { p.SetInt32("PPos", 0x01020304); },
       Concat({Str("l_PPos\0\0", 8), {1, 2, 3, 4}})},
      {"int64 as one big-endian unit", [](ChunkDataParser& p) { p.SetInt64("M001", 0x55667788u, 0x11223344u); },
       Concat({Str("d_M001\0\0", 8), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}})},
      {"float", [](ChunkDataParser& p) { p.SetFloat("gain", 1.0f); },
       Concat({Str("f_gain\0\0", 8), {0x3F, 0x80, 0, 0}})},
      {"empty text", [](ChunkDataParser& p) { p.SetString("PAUT", ""); },
       Concat({Str("c_PAUT\0\0", 8), {0, 0, 0, 0}})},
      {"text of 3", [](ChunkDataParser& p) { p.SetString("PAUT", "abc"); },
       Concat({Str("c_PAUT\0\0", 8), {0, 3, 'a', 'b', 'c', 0, 0, 0}})},
      {"text of 2 fills to 4", [](ChunkDataParser& p) { p.SetString("T", "xy"); },
       Concat({Str("c_T\0", 4), {0, 2, 'x', 'y'}})},
      {"name of 5 takes 8", [](ChunkDataParser& p) { p.SetInt16("abcde", 1); },
       Concat({Str("s_abcde\0", 8), {0, 1, 0, 0}})},
      {"name of 6 takes 12", [](ChunkDataParser& p) { p.SetInt16("abcdef", 1); },
       Concat({Str("s_abcdef\0\0\0\0", 12), {0, 1, 0, 0}})},
  };
  for (const Case& c : cases) {
    ChunkDataParser p;
    c.fill(p);
    Bytes want = Concat({kMarker, c.entry});
    EXPECT_EQ(SerializeBody(p), want) << c.what;
    EXPECT_EQ(p.GetBodySize(), int32_t(want.size())) << c.what;
    EXPECT_EQ(Word0(p), uint32_t(56 + want.size())) << c.what;
  }
  ChunkDataParser mnum;
  mnum.SetInt16("Mnum", 3);
  // 56 header + 4 marker + 8 for the name field + 4 for the filled int16 = 72.
  EXPECT_EQ(mnum.GetChunkSize(), 72);
}

TEST(ChunkFormat, SerializeLeavesHeaderWordsOneToThirteenAlone) {
  ChunkDataParser p;
  p.SetInt16("a", 1);
  Bytes buf(size_t(p.GetChunkSize()), 0xAB);
  p.Serialize(buf.data());
  // Bytes 4 to 55 belong to whoever owns the buffer. Serialize sets word 0 and the body, so tags
  // already placed in the header survive a call.
  for (int i = 4; i < 56; ++i) EXPECT_EQ(buf[size_t(i)], 0xAB) << i;
}

TEST(ChunkFormat, ReplacingKeepsPositionAndType) {
  ChunkDataParser p;
  p.SetInt16("a", 1);
  p.SetString("b", "x");
  p.SetInt16("c", 3);
  EXPECT_TRUE(p.SetInt16("a", 7));
  EXPECT_TRUE(p.SetString("b", "longer text"));
  // The refused call must not disturb the entry either: the int16 read further down still gives 7.
  EXPECT_FALSE(p.SetInt32("a", 9)) << "a name keeps its type";
  EXPECT_EQ(p.FindEntry("a"), 0);
  EXPECT_EQ(p.FindEntry("b"), 1);
  EXPECT_EQ(p.FindEntry("c"), 2);
  EXPECT_EQ(p.FindEntry("A"), -1) << "names are case-sensitive";
  int16_t v = 0;
  EXPECT_TRUE(p.GetInt16("a", &v));
  EXPECT_EQ(v, 7);
  // The written chunk has "a" first with the new value, and the longer text in place.
  Bytes body = SerializeBody(p);
  // The new text has 11 letters; with its count that is 13 bytes, filled to 16 by the three zeros.
  // The entry "c" moves back in the bytes but keeps its index.
  Bytes want = Concat({kMarker, Str("s_a\0", 4), {0, 7, 0, 0}, Str("c_b\0", 4), {0, 11},
                       Str("longer text\0\0\0", 14), Str("s_c\0", 4), {0, 3, 0, 0}});
  EXPECT_EQ(body, want);
  EXPECT_EQ(p.GetBodySize(), int32_t(want.size()));
}

// A getter called with the wrong type returns false and leaves the caller's number as it was,
// which is why the outputs start at 99. GetString differs: it clears the buffer even when it
// fails.
TEST(ChunkFormat, GettersNeedTheMatchingType) {
  ChunkDataParser p;
  p.SetInt16("s", 5);
  p.SetInt32("l", -5);
  p.SetInt64("d", 1, 2);
  p.SetString("c", "text");
  int16_t s = 99;
  int32_t l = 99;
  // Index 0 is the low word and index 1 the high word, the same order as the arguments of
  // SetInt64.
  uint32_t d[2] = {99, 99};
  EXPECT_FALSE(p.GetInt16("l", &s));
  EXPECT_EQ(s, 99);
  EXPECT_FALSE(p.GetInt32("s", &l));
  EXPECT_EQ(l, 99);
  EXPECT_FALSE(p.GetInt64("c", d));
  EXPECT_EQ(d[0], 99u);
  EXPECT_TRUE(p.GetInt32("l", &l));
  EXPECT_EQ(l, -5);
  EXPECT_TRUE(p.GetInt64("d", d));
  EXPECT_EQ(d[0], 1u);
  EXPECT_EQ(d[1], 2u);
  char buf[8] = "junk";
  EXPECT_FALSE(p.GetString("s", buf, sizeof buf));
  EXPECT_STREQ(buf, "") << "GetString empties the buffer first";
  EXPECT_FALSE(p.GetString("missing", buf, sizeof buf));
}

TEST(ChunkFormat, GetStringCutsToSizeMinusOne) {
  ChunkDataParser p;
  std::string forty(40, 'q');
  // Index 29 is the last letter that fits in 31 bytes with the NUL. Marking it makes a cut that is
  // one letter off visible among the equal letters.
  forty[29] = 'L';
  p.SetString("PCT1", forty.c_str());
  char buf[31];
  ASSERT_TRUE(p.GetString("PCT1", buf, 31));
  EXPECT_EQ(std::string(buf), forty.substr(0, 30));
}

// SetString refuses a text of 4095 letters outright, whereas Parse shortens an overlong text. The
// name limit follows from the 255-byte name field: 2 prefix bytes + 252 letters + NUL = 255.
TEST(ChunkFormat, LimitsOfTheSetters) {
  ChunkDataParser p;
  EXPECT_TRUE(p.SetString("t", std::string(4094, 'a').c_str()));
  EXPECT_FALSE(p.SetString("u", std::string(4095, 'a').c_str()));
  EXPECT_EQ(p.FindEntry("u"), -1);
  EXPECT_TRUE(p.SetInt16(std::string(252, 'n').c_str(), 1));
  EXPECT_FALSE(p.SetInt16(std::string(253, 'n').c_str(), 1));
  // A fresh container is needed because p already holds a text, and the limit of 32 counts texts
  // per container.
  ChunkDataParser q;
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(q.SetString(("T" + std::to_string(i)).c_str(), "x"));
  EXPECT_FALSE(q.SetString("T32", "x")) << "33rd text";
  EXPECT_TRUE(q.SetString("T5", "replaced")) << "an existing text keeps its slot";
  // Clear must release the text slots along with the entries, or the SetString below would fail in
  // a container that had all 32 in use.
  q.Clear();
  EXPECT_EQ(q.GetEntryCount(), 0);
  EXPECT_EQ(q.GetChunkSize(), 60);
  EXPECT_TRUE(q.SetString("again", "slots are recycled"));
}

TEST(ChunkFormat, BufferGrowsToHoldTheChunk) {
  ChunkDataParser p;
  // Each entry takes 8 bytes for the name and 4004 for count, text and filling, so the chunk is 60
  // + 8 * 4012 = 32156 bytes.
  for (int i = 0; i < 8; ++i) p.SetString(("T" + std::to_string(i)).c_str(), std::string(4000, 'z').c_str());
  EXPECT_GT(p.GetChunkSize(), kChunkBufferSize);
  EXPECT_GE(p.GetBufferSize(), p.GetChunkSize());
  EXPECT_EQ(p.Serialize(p.GetBuffer()), 0);
  ChunkDataParser q;
  // The available size may exceed the chunk: the size word decides where the entries end, and the
  // rest of the buffer is not read as entries.
  EXPECT_EQ(q.Parse(p.GetBuffer(), false, p.GetBufferSize()), 0);
  EXPECT_EQ(q.GetChunkSize(), p.GetChunkSize());
  EXPECT_GE(q.GetBufferSize(), q.GetChunkSize());
}

TEST(ChunkParse, RoundTripOfEveryType) {
  ChunkDataParser p;
  p.SetInt16("s1", -300);
  p.SetInt32("l1", -70000);
  p.SetInt64("d1", 0xDEADBEEFu, 0x01020304u);
  p.SetFloat("f1", -2.5f);
  p.SetString("c1", "hello");
  p.SetString("c2", "");
  Bytes chunk(size_t(p.GetChunkSize()));
  p.Serialize(chunk.data());
  ChunkDataParser q;
  // A successful Parse replaces the whole content instead of merging into it, so this entry has to
  // be gone afterwards.
  q.SetInt16("old", 1);
  ASSERT_EQ(q.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
  EXPECT_EQ(q.FindEntry("old"), -1);
  ASSERT_EQ(q.GetEntryCount(), 6);
  int16_t s;
  int32_t l;
  uint32_t d[2];
  float f;
  char text[16];
  EXPECT_TRUE(q.GetInt16("s1", &s));
  EXPECT_EQ(s, -300);
  EXPECT_TRUE(q.GetInt32("l1", &l));
  EXPECT_EQ(l, -70000);
  EXPECT_TRUE(q.GetInt64("d1", d));
  EXPECT_EQ(d[0], 0xDEADBEEFu);
  EXPECT_EQ(d[1], 0x01020304u);
  EXPECT_TRUE(q.GetFloat("f1", &f));
  EXPECT_EQ(f, -2.5f);
  EXPECT_TRUE(q.GetString("c1", text, sizeof text));
  EXPECT_STREQ(text, "hello");
  EXPECT_TRUE(q.GetString("c2", text, sizeof text));
  EXPECT_STREQ(text, "");
  // Comparing the bytes as well also covers the order of the entries and their filling, which the
  // getters do not show.
  EXPECT_EQ(SerializeBody(q), SerializeBody(p));
}

TEST(ChunkParse, OnlyThePrefixFirstLetterCounts) {
  // "sX" is int16, "q_" is an entry without value, "cc" a text.
  Bytes body = Concat({kMarker, Str("sXab\0\0\0\0", 8), {0, 9, 0, 0}, Str("q_nv\0\0\0\0", 8),
                       Str("ccT\0", 4), {0, 1, 'z', 0}});
  Bytes chunk = MemoryChunk(body);
  ChunkDataParser p;
  ASSERT_EQ(p.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
  int16_t v = 0;
  EXPECT_TRUE(p.GetInt16("ab", &v));
  EXPECT_EQ(v, 9);
  ASSERT_EQ(p.FindEntry("nv"), 1);
  EXPECT_EQ(p.GetEntryType(1), kChunkEntryNone);
  char t[4];
  EXPECT_TRUE(p.GetString("T", t, 4));
  EXPECT_STREQ(t, "z");
  // Written back, the valueless entry keeps its place and stays valueless.
  ChunkDataParser q;
  Bytes again(size_t(p.GetChunkSize()));
  p.Serialize(again.data());
  ASSERT_EQ(q.Parse(again.data(), false, int32_t(again.size())), 0);
  EXPECT_EQ(q.GetEntryType(q.FindEntry("nv")), kChunkEntryNone);
  EXPECT_EQ(p.GetChunkSize(), int32_t(chunk.size()));
}

// With the second argument of Parse true, the numeric entries are stepped over by their sizes but
// not stored. The texts behind them must still be found, so skipping has to advance exactly as
// reading does.
TEST(ChunkParse, StringsOnlyKeepsTexts) {
  ChunkDataParser p;
  p.SetInt16("f1cf", 100);
  p.SetInt16("Mnum", 1);
  p.SetInt64("M001", 1, 2);
  p.SetString("PAUT", "me");
  p.SetString("PDES", "desc");
  Bytes chunk(size_t(p.GetChunkSize()));
  p.Serialize(chunk.data());
  ChunkDataParser q;
  ASSERT_EQ(q.Parse(chunk.data(), true, int32_t(chunk.size())), 0);
  EXPECT_EQ(q.GetEntryCount(), 2);
  int16_t v;
  EXPECT_FALSE(q.GetInt16("f1cf", &v));
  char t[8];
  EXPECT_TRUE(q.GetString("PDES", t, 8));
  EXPECT_STREQ(t, "desc");
}

// The first "a" fixes both position and type. The later int16 overwrites the value at index 0; the
// text named "a" has another type, so it is passed over without failing the parse.
TEST(ChunkParse, DuplicateNamesReplaceInPlace) {
  Bytes body = Concat({kMarker, Str("s_a\0", 4), {0, 1, 0, 0}, Str("s_b\0", 4), {0, 2, 0, 0},
                       Str("s_a\0", 4), {0, 3, 0, 0}, Str("c_a\0", 4), {0, 1, 'x', 0}});
  Bytes chunk = MemoryChunk(body);
  ChunkDataParser p;
  ASSERT_EQ(p.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
  EXPECT_EQ(p.GetEntryCount(), 2);
  EXPECT_EQ(p.FindEntry("a"), 0);
  int16_t v;
  EXPECT_TRUE(p.GetInt16("a", &v));
  EXPECT_EQ(v, 3) << "second value replaces; the text under the same name is skipped";
}

// A missing marker counts as success with nothing inside, not as damage: the result is 0 and the
// old entries are dropped. Compare the damaged chunks further down, where the old entries stay.
TEST(ChunkParse, NoMarkerOrNoBodyGivesAnEmptyContainer) {
  ChunkDataParser p;
  p.SetInt16("keep", 1);
  Bytes noMarker = MemoryChunk(Concat({{1, 1, 1, 2}, Str("s_a\0", 4), {0, 1, 0, 0}}));
  EXPECT_EQ(p.Parse(noMarker.data(), false, int32_t(noMarker.size())), 0);
  EXPECT_EQ(p.GetEntryCount(), 0);
  p.SetInt16("keep", 1);
  Bytes onlyMarker = MemoryChunk(kMarker);
  EXPECT_EQ(p.Parse(onlyMarker.data(), false, int32_t(onlyMarker.size())), 0);
  EXPECT_EQ(p.GetEntryCount(), 0);
}

TEST(ChunkParse, TextsAreCutTo4095AndLimitedTo32) {
  Bytes body = kMarker;
  // 0x1388 is 5000, the text's length in the big-endian count.
  Bytes longText = Concat({Str("c_L\0", 4), {0x13, 0x88}, Bytes(5000, 'w')});  // 5000 bytes
  // Count and text fill up to a multiple of 4: 2 + 5000 = 5002 becomes 5004. Adding 5 before
  // masking covers the 2 count bytes and the rounding by 3; the leading 4 is the name field.
  longText.resize(4 + ((5000 + 5) & ~size_t(3)), 0);
  body = Concat({body, longText});
  // Together with "L" this makes 41 texts. The first 32 are "L" and "00" to "30", so "31" is the
  // first one dropped.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "c_%02d", i);
    // Five bytes cover the four letters and the NUL from snprintf; three zeros fill the name field
    // to 8.
    body = Concat({body, Str(name, 5), {0, 0, 0}, {0, 1, 'a', 0}});
  }
  Bytes chunk = MemoryChunk(body);
  ChunkDataParser p;
  ASSERT_EQ(p.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
  std::vector<char> buf(6000);
  ASSERT_TRUE(p.GetString("L", buf.data(), 6000));
  // The stored text is shortened, but the parser must still advance by the full count of 5000, or
  // the short texts behind it would be read from the wrong place.
  EXPECT_EQ(std::strlen(buf.data()), 4095u);
  EXPECT_EQ(p.GetEntryCount(), 32) << "texts past the 32nd are dropped";
  EXPECT_GE(p.FindEntry("30"), 0);
  EXPECT_EQ(p.FindEntry("31"), -1);
}

// Every whole entry is kept; a tail too short to be an entry is ignored, and filling never
// becomes an entry (a tail of 1..3 bytes used to refuse the whole chunk, four zero bytes to add
// an entry with an empty name).
TEST(ChunkParse, TailsAfterTheLastEntryAreIgnored) {
  const Bytes good = Concat({kMarker, Str("s_a\0", 4), {0, 1, 0, 0}, Str("c_t\0", 4), {0, 3, 'a', 'b', 'c', 0, 0, 0}});
  // A zero word is skipped rather than taken as the end, so the last case still yields "b" as a
  // third entry. Fewer than four bytes, or a prefix without its second character, cannot be an
  // entry and are dropped without an error.
  struct Case { const char* what; Bytes tail; } cases[] = {
      {"one byte", {0x41}},
      {"two bytes", {0, 0}},
      {"three bytes", {'s', '_', 'z'}},
      {"four zero bytes", {0, 0, 0, 0}},
      {"eight zero bytes", Bytes(8, 0)},
      {"a name of one letter", Str("s\0\0\0", 4)},
      {"zero filling then an entry", Concat({{0, 0, 0, 0}, Str("s_b\0", 4), {0, 2, 0, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes chunk = MemoryChunk(Concat({good, c.tail}));
    ChunkDataParser p;
    ASSERT_EQ(p.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
    int16_t a = 0;
    char text[8];
    EXPECT_TRUE(p.GetInt16("a", &a));
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(p.GetString("t", text, sizeof text));
    EXPECT_STREQ(text, "abc");
    // Filling must not turn into an entry with an empty name, which would also come back on the
    // next Serialize.
    EXPECT_EQ(p.FindEntry(""), -1);
    const bool third = std::string(c.what) == "zero filling then an entry";
    EXPECT_EQ(p.GetEntryCount(), third ? 3 : 2);
    if (third) {
      EXPECT_TRUE(p.GetInt16("b", &a));
      EXPECT_EQ(a, 2);
    }
  }
  // The same through a file.
  std::string path = qvtest::MakeTempDir("chunktail") + "/tail.tfx";
  Bytes file = MemoryChunk(Concat({good, {7, 7, 7}}));
  // A file load compares tags, so the hand-built header has to be completed first. The fields are
  // set in memory order and the header is swapped last; swapping earlier would leave the later
  // fields in the wrong byte order.
  ChunkHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  h.version = 1;
  h.maker = kChunkMakerTag;
  h.product = kChunkProductTag;
  h.product2 = kChunkProduct2Tag;
  h.kind = 0;
  std::memcpy(file.data(), &h, sizeof h);
  ChunkHeaderToFileOrder(file.data());
  ASSERT_TRUE(qvtest::WriteFileBytes(path, std::string(file.begin(), file.end())));
  ChunkDataParser q;
  q.SetKind(0);
  EXPECT_EQ(q.LoadFromFile(path.c_str(), true), 0);
  EXPECT_EQ(q.GetEntryCount(), 2);
}

// A name field (prefix, name and NUL) of exactly 255 bytes is read; one of 256 is damage.
TEST(ChunkParse, NameFieldOf255BytesIsTheLongest) {
  // Both fields occupy 256 bytes once filled, so the value sits at the same offset in each chunk
  // and the name's own length makes the difference: 252 letters against 253.
  for (int field : {255, 256}) {
    SCOPED_TRACE(field);
    Bytes name = Concat({Str("s_", 2), Bytes(size_t(field - 3), 'n'), {0}});
    name.resize((name.size() + 3) & ~size_t(3), 0);
    const Bytes chunk = MemoryChunk(Concat({kMarker, name, {0, 7, 0, 0}}));
    ChunkDataParser p;
    const int result = p.Parse(chunk.data(), false, int32_t(chunk.size()));
    if (field == 255) {
      ASSERT_EQ(result, 0);
      int16_t v = 0;
      EXPECT_TRUE(p.GetInt16(std::string(252, 'n').c_str(), &v));
      EXPECT_EQ(v, 7);
    } else {
      EXPECT_EQ(result, kChunkParseFailed);
      EXPECT_EQ(p.GetEntryCount(), 0);
    }
  }
}

TEST(ChunkParse, DamagedChunksAreRefusedAndKeepTheEntries) {
  const Bytes good = Concat({kMarker, Str("s_a\0", 4), {0, 1, 0, 0}, Str("c_t\0", 4), {0, 3, 'a', 'b', 'c', 0, 0, 0}});
  struct Case {
    const char* what;
    Bytes chunk;
    int32_t available;  // -1: the chunk's length
  };
  Bytes lyingSize = MemoryChunk(good);
  uint32_t big = uint32_t(lyingSize.size() + 100);
  std::memcpy(lyingSize.data(), &big, 4);
  Bytes hugeSize = MemoryChunk(good);
  // As a signed 32-bit number this is -16, so a signed comparison with the available bytes would
  // let it through.
  uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(hugeSize.data(), &huge, 4);
  // Here an entry has begun and its name or value runs out, which is damage, unlike a short tail
  // that is ignored. For example, the text count 0x1000 promises 4096 bytes where two follow, and
  // the int64 has 4 of its 8 bytes. The last case offers 60 bytes of an 80-byte chunk.
  const Case cases[] = {
      {"size word past the bytes handed over", lyingSize, -1},
      {"size word near 4 GiB", hugeSize, -1},
      {"unterminated name", MemoryChunk(Concat({kMarker, Str("s_abcdef", 8)})), -1},
      {"name longer than 255", MemoryChunk(Concat({kMarker, Bytes(300, 'l'), {0, 0, 0, 0}})), -1},
      {"int64 past the end", MemoryChunk(Concat({kMarker, Str("d_x\0", 4), {1, 2, 3, 4}})), -1},
      {"text count past the end", MemoryChunk(Concat({kMarker, Str("c_x\0", 4), {0x10, 0, 'a', 'b'}})), -1},
      {"int16 cut", MemoryChunk(Concat({kMarker, Str("s_x\0", 4), {0}})), -1},
      {"available shorter than the chunk", MemoryChunk(good), 60},
  };
  for (const Case& c : cases) {
    ChunkDataParser p;
    // Stands for the content before the failed parse. Finding it alone afterwards proves that no
    // entry read ahead of the damage was left behind.
    p.SetInt16("before", 42);
    int32_t avail = c.available < 0 ? int32_t(c.chunk.size()) : c.available;
    EXPECT_EQ(p.Parse(c.chunk.data(), false, avail), kChunkParseFailed) << c.what;
    int16_t v = 0;
    EXPECT_TRUE(p.GetInt16("before", &v)) << c.what;
    EXPECT_EQ(v, 42) << c.what;
    EXPECT_EQ(p.GetEntryCount(), 1) << c.what;
  }
}

TEST(ChunkFile, SaveWritesBigEndianHeader) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  std::string path = dir + "/a.qvt";
  ChunkDataParser p;
  p.SetKind(kChunkKindTuning);
  p.SetInt16("Mnum", 3);
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  std::string bytes = qvtest::ReadFileBytes(path);
  // On disk the header words are big-endian: total size 72, version 1, then maker, product, second
  // product and kind as four letters each. The 32 zero bytes complete the header: 4 + 4 + 16 + 32
  // = 56.
  Bytes want = Concat({{0, 0, 0, 72}, {0, 0, 0, 1}, Str("qrdaqvstqvrtqvtu", 16), Bytes(32, 0), kMarker,
                       Str("s_Mnum\0\0", 8), {0, 3, 0, 0}});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), want);
}

TEST(ChunkFile, LoadRoundTripAndHeaderInMemoryForm) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  std::string path = dir + "/b.tfx";
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  p.SetInt16("f1cf", 1234);
  p.SetString("PAUT", "someone");
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);

  ChunkDataParser q;
  q.SetKind(kChunkKindPreset);
  q.SetInt16("stale", 1);
  // With false as second argument the load fills the buffer and stops there; ParseBuffer later
  // turns the buffer into entries. The header in the buffer is already in memory order, so the
  // fields can be compared directly.
  ASSERT_EQ(q.LoadFromFile(path.c_str(), false), 0);
  EXPECT_EQ(q.FindEntry("stale"), 0) << "without parse the entries stay";
  ChunkHeader h;
  std::memcpy(&h, q.GetBuffer(), sizeof h);
  EXPECT_EQ(h.totalSize, uint32_t(p.GetChunkSize()));
  EXPECT_EQ(h.version, 1u);
  EXPECT_EQ(h.maker, kChunkMakerTag);
  EXPECT_EQ(h.kind, kChunkKindPreset);
  ASSERT_EQ(q.ParseBuffer(false), 0);
  int16_t v;
  EXPECT_TRUE(q.GetInt16("f1cf", &v));
  EXPECT_EQ(v, 1234);

  ChunkDataParser r;
  r.SetKind(kChunkKindPreset);
  ASSERT_EQ(r.LoadFromFile(path.c_str(), true), 0);
  char author[63];
  EXPECT_TRUE(r.GetString("PAUT", author, 63));
  EXPECT_STREQ(author, "someone");
}

TEST(ChunkFile, TagChecksInOrder) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  p.SetInt16("a", 1);
  std::string path = dir + "/c.tfx";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  const std::string good = qvtest::ReadFileBytes(path);
  struct Case {
    const char* what;
    int offset;
    const char* tag;
    int want;
  };
  // The offsets address the header words: 4 version, 8 maker, 12 product, 16 second product, 20
  // kind. The first case spoils maker and product together and expects -1, so that result takes
  // precedence over the -2 for the product.
  const Case cases[] = {
      {"maker and product differ", 8, "xxxxyyyy", -1},
      {"product differs", 12, "qvxx", -2},
      {"second product is not compared", 16, "zzzz", 0},
      {"kind alone differs", 20, "qvpp", -4},
      {"version is not compared", 4, "\0\0\0\7", 0},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // The version tag starts with a NUL, so strlen gives 0 for it; the fallback of 4 makes replace
    // copy its four bytes anyway.
    bytes.replace(size_t(c.offset), std::strlen(c.tag) ? std::strlen(c.tag) : 4, c.tag,
                  std::strlen(c.tag) ? std::strlen(c.tag) : 4);
    qvtest::WriteFileBytes(path, bytes);
    ChunkDataParser q;
    q.SetKind(kChunkKindPreset);
    EXPECT_EQ(q.LoadFromFile(path.c_str(), true), c.want) << c.what;
  }
  ChunkDataParser q;
  q.SetKind(kChunkKindPreset);
  // -5 stands for a file that cannot be opened, in reading as in writing, and also for a broken
  // one; the tag results stay separate from it.
  EXPECT_EQ(q.LoadFromFile((dir + "/missing.tfx").c_str(), true), -5);
  EXPECT_EQ(p.SaveToFile((dir + "/no/such/dir.tfx").c_str()), -5);
}

TEST(ChunkFile, BrokenFilesAreRefusedAndNothingIsLost) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  p.SetInt16("a", 1);
  p.SetString("t", "text");
  std::string path = dir + "/d.tfx";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  const std::string good = qvtest::ReadFileBytes(path);
  // Writes the size word in file order, highest byte first, over a copy of the valid file.
  auto withSize = [&](uint32_t size) {
    std::string b = good;
    b[0] = char(size >> 24);
    b[1] = char(size >> 16);
    b[2] = char(size >> 8);
    b[3] = char(size);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The valid file has 80 bytes. The first five cases contradict the file's length or the size
  // limits; in the last one the size word says 76, which the file can supply, so the damage shows
  // up when the text's 4 letters run past the end.
  const Case cases[] = {
      {"header cut", good.substr(0, 40)},
      {"body cut", good.substr(0, good.size() - 3)},
      {"size word above the file", withSize(uint32_t(good.size() + 4))},
      {"size word below the header", withSize(20)},
      {"size word above the limit", withSize(0x7FFFFFFFu)},
      {"size word cuts a text", withSize(uint32_t(good.size() - 4))},
  };
  for (const Case& c : cases) {
    qvtest::WriteFileBytes(path, c.bytes);
    ChunkDataParser q;
    q.SetKind(kChunkKindPreset);
    q.SetInt16("kept", 5);
    // Marks the buffer so that a load which overwrites it before refusing the file is noticed.
    // This must hold even for the case where the damage lies in the entries.
    std::memset(q.GetBuffer(), 0x5A, 64);
    EXPECT_EQ(q.LoadFromFile(path.c_str(), true), -5) << c.what;
    EXPECT_EQ(q.GetEntryCount(), 1) << c.what;
    EXPECT_EQ(q.GetBuffer()[0], 0x5A) << c.what << ": the buffer keeps the last chunk";
  }
  // Trailing bytes after the size word are ignored.
  qvtest::WriteFileBytes(path, good + "trailing");
  ChunkDataParser q;
  q.SetKind(kChunkKindPreset);
  EXPECT_EQ(q.LoadFromFile(path.c_str(), true), 0);
  EXPECT_EQ(q.GetEntryCount(), 2);
}

TEST(ChunkFile, ReadChunkFileHeader) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  ChunkDataParser p;
  p.SetKind(kChunkKindLinks);
  std::string path = dir + "/e.qvl";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  uint32_t maker = 1, product = 1, product2 = 1, kind = 1;
  EXPECT_EQ(ReadChunkFileHeader(path.c_str(), &maker, &product, &product2, &kind), 0);
  EXPECT_EQ(maker, MakeChunkTag("qrda"));
  EXPECT_EQ(product, MakeChunkTag("qvst"));
  EXPECT_EQ(product2, MakeChunkTag("qvrt"));
  EXPECT_EQ(kind, MakeChunkTag("qvml"));
  qvtest::WriteFileBytes(path, qvtest::ReadFileBytes(path).substr(0, 40));
  // Nonzero values show that the zeros checked next come from the failed call. The OR of the four
  // is zero only when each of them is.
  maker = product = product2 = kind = 7;
  EXPECT_EQ(ReadChunkFileHeader(path.c_str(), &maker, &product, &product2, &kind), -5);
  EXPECT_EQ(maker | product | product2 | kind, 0u);
  EXPECT_EQ(ReadChunkFileHeader((dir + "/none").c_str(), &maker, &product, &product2, &kind), -5);
}

TEST(ChunkFile, ReadPresetInfo) {
  std::string dir = qvtest::MakeTempDir("chunkfile");
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  p.SetInt16("f1cf", 3);
  p.SetString("PAUT", "Author");
  p.SetString("PCOP", "Copy");
  p.SetString("PDES", "A description");
  p.SetString("PCT1", std::string(40, 'k').c_str());
  p.SetString("PCT2", "Pads");
  std::string path = dir + "/f.tfx";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  ChunkDataParser lib;
  lib.SetKind(kChunkKindPreset);
  // ReadPresetInfo gets bare pointers and no sizes, so the caller's arrays must match the lengths
  // it fills. The 40 letters of PCT1 come back as 30, which with the NUL is exactly the 31 bytes
  // of c1.
  char c1[31], c2[31], author[63], copyright[63], desc[4095];
  ASSERT_EQ(lib.ReadPresetInfo(path.c_str(), c1, c2, author, copyright, desc), 0);
  EXPECT_EQ(std::string(c1), std::string(30, 'k'));
  EXPECT_STREQ(c2, "Pads");
  EXPECT_STREQ(author, "Author");
  EXPECT_STREQ(copyright, "Copy");
  EXPECT_STREQ(desc, "A description");
  // A null pointer means that this text is not wanted; the others are still delivered.
  ASSERT_EQ(lib.ReadPresetInfo(path.c_str(), nullptr, nullptr, author, nullptr, nullptr), 0);
  // A failed read, whether from a missing file or a different kind, must leave the caller's texts
  // alone, unlike ReadChunkFileHeader, which zeroes its outputs.
  std::strcpy(author, "untouched");
  EXPECT_EQ(lib.ReadPresetInfo((dir + "/missing.tfx").c_str(), c1, c2, author, copyright, desc), -5);
  EXPECT_STREQ(author, "untouched");
  ChunkDataParser other;
  other.SetKind(kChunkKindPartial);
  EXPECT_EQ(other.ReadPresetInfo(path.c_str(), c1, c2, author, copyright, desc), -4);
  EXPECT_STREQ(author, "untouched");
}

TEST(ChunkBytes, SwapsAndRounding) {
  uint16_t a = 0x1234;
  SwapBytes16(a);
  EXPECT_EQ(a, 0x3412);
  uint32_t b = 0x11223344u;
  SwapBytes32(b);
  EXPECT_EQ(b, 0x44332211u);
  uint64_t c = 0x0102030405060708ull;
  SwapBytes64(c);
  EXPECT_EQ(c, 0x0807060504030201ull);
  // The value is rounded in place through a reference. Multiples of 4, including 0, stay as they
  // are, and the rest go up to the next one.
  for (auto [in, out] : {std::pair<int32_t, int32_t>{0, 0}, {1, 4}, {4, 4}, {5, 8}, {7, 8}, {8, 8}}) {
    int32_t n = in;
    RoundUpToMultipleOf4(n);
    EXPECT_EQ(n, out) << in;
  }
}
