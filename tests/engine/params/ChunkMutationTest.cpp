// Damaged and hostile chunk files: thousands of deterministic variants of valid files (cut,
// bit-flipped, resized, with lying size and count words). Every variant must either load or be
// refused with the container intact; whatever loads must serialize and parse again, and a preset
// that loads must stage only words and links inside their ranges. Run under the sanitizers in
// the native configuration, where any overrun is a failure of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/PresetChunks.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Fixed generator so every run sees the same variants.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

std::string SaveSeed(ChunkDataParser& p, const std::string& path) {
  EXPECT_EQ(p.SaveToFile(path.c_str()), 0);
  return qvtest::ReadFileBytes(path);
}

std::string PresetSeed(const std::string& dir) {
  CComplexMidiSynthPreset store(0, nullptr, -1);
  std::strcpy(store.GetAuthor(), "Author name");
  std::strcpy(store.GetDescription(), "A description with some length to it, so texts can be cut.");
  std::strcpy(store.GetCategory(false), "Bass");
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  store.SavePresetToChunk(p);
  return SaveSeed(p, dir + "/seed.tfx");
}

std::string TuningSeed(const std::string& dir) {
  ChunkDataParser p;
  p.SetKind(kChunkKindTuning);
  for (int i = 0; i < 128; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%03d", i);
    p.SetInt16(name, int16_t(8192 + i));
  }
  return SaveSeed(p, dir + "/seed.qvt");
}

std::string LinksSeed(const std::string& dir) {
  ChunkDataParser p;
  p.SetKind(kChunkKindLinks);
  p.SetInt16("Mnum", 255);
  for (int n = 1; n <= 255; ++n) {
    uint32_t lo, hi;
    MidiLinkRecordToWords(MidiLinkRecord{int16_t(n % 128), int16_t(n * 4), int16_t(n * 50), int16_t(n % 128)}, &lo, &hi);
    char name[8];
    MakeLinkEntryName(n, name);
    p.SetInt64(name, lo, hi);
  }
  return SaveSeed(p, dir + "/seed.qvl");
}

void PutBE32(std::string& s, size_t at, uint32_t v) {
  if (at + 4 > s.size()) return;
  s[at] = char(v >> 24);
  s[at + 1] = char(v >> 16);
  s[at + 2] = char(v >> 8);
  s[at + 3] = char(v);
}

// Calls visit(variant) for every variant of a seed; one string is reused for all of them.
template <typename Visit>
void ForEachVariant(const std::string& seed, uint32_t salt, Visit&& visit) {
  std::string v;
  Lcg rng{0x5eed0000u ^ salt};
  const size_t n = seed.size();
  // Cut at every length near the header and the first entries, then at a stride.
  for (size_t len = 0; len < n; len += (len < 160 ? 1 : 53)) {
    v.assign(seed, 0, len);
    visit(v);
  }
  // Single and multiple bit flips, biased towards the header and the first entries.
  for (int i = 0; i < 1200; ++i) {
    v = seed;
    int flips = 1 + int(rng.Below(3));
    for (int f = 0; f < flips; ++f) {
      size_t at = rng.Below(4) == 0 ? rng.Below(uint32_t(n < 200 ? n : 200)) : rng.Below(uint32_t(n));
      v[at] = char(v[at] ^ (1 << rng.Below(8)));
    }
    visit(v);
  }
  // Random bytes written over a stretch: kills NULs, forges count and size words.
  for (int i = 0; i < 400; ++i) {
    v = seed;
    size_t at = rng.Below(uint32_t(n));
    size_t len = 1 + rng.Below(8);
    for (size_t k = at; k < at + len && k < n; ++k) v[k] = char(rng.Below(256));
    visit(v);
  }
  // Lying size words: small deltas, below the header, huge.
  const uint32_t sizes[] = {0, 4, 55, 56, 57, 59, 60, 61, 64, uint32_t(n) - 1, uint32_t(n) + 1, uint32_t(n) + 4096,
                            16384, 16385, 262144, 262145, 0x7fffffffu, 0x80000000u, 0xffffffffu};
  for (uint32_t s : sizes) {
    v = seed;
    PutBE32(v, 0, s);
    visit(v);
    v.resize(n / 2);
    visit(v);
  }
  // Resized: bytes removed or inserted in the middle (entries shift off their alignment),
  // garbage appended, and the size word adjusted or not.
  for (int i = 0; i < 300; ++i) {
    v = seed;
    size_t at = 56 + rng.Below(uint32_t(n - 56));
    size_t len = 1 + rng.Below(12);
    if (rng.Below(2)) {
      v.erase(at, len);
    } else {
      std::string junk;
      for (size_t k = 0; k < len; ++k) junk += char(rng.Below(256));
      v.insert(at, junk);
    }
    if (rng.Below(2)) PutBE32(v, 0, uint32_t(v.size()));
    visit(v);
  }
  for (int i = 0; i < 50; ++i) {
    v = seed;
    v.append(1 + rng.Below(3000), char(rng.Below(256)));
    PutBE32(v, 0, uint32_t(v.size()));
    visit(v);
  }
  // Every text count and every name byte of the first entries turned hostile.
  for (size_t at = 60; at + 2 < n && at < 60 + 64 * 4; at += 2) {
    v = seed;
    v[at] = char(0xFF);
    v[at + 1] = char(0xFF);
    visit(v);
  }
}

// What a successful load must give: entries that serialize and parse back to the same chunk.
void CheckLoaded(const ChunkDataParser& p, ChunkDataParser& again, std::vector<uint8_t>& chunk) {
  ASSERT_LE(p.GetChunkSize(), p.GetBufferSize());
  chunk.assign(size_t(p.GetChunkSize()), 0);
  ASSERT_EQ(p.Serialize(chunk.data()), 0);
  ASSERT_EQ(again.Parse(chunk.data(), false, int32_t(chunk.size())), 0);
  ASSERT_EQ(again.GetEntryCount(), p.GetEntryCount());
  ASSERT_EQ(again.GetChunkSize(), p.GetChunkSize());
}

}  // namespace

TEST(ChunkMutation, DamagedFilesLoadOrAreRefusedIntact) {
  std::string dir = qvtest::MakeTempDir("mutation");
  struct Seed {
    uint32_t kind;
    std::string bytes;
  };
  const Seed seeds[] = {{kChunkKindPreset, PresetSeed(dir)},
                        {kChunkKindTuning, TuningSeed(dir)},
                        {kChunkKindLinks, LinksSeed(dir)}};
  CComplexMidiSynthPreset store(0, nullptr, -1);
  const std::string path = dir + "/variant";
  int loaded = 0, refused = 0, staged = 0;
  // Containers are reused as the shells reuse theirs (and a fresh one per variant costs time).
  ChunkDataParser p, again;
  std::vector<uint8_t> chunk, mem;
  for (const Seed& seed : seeds) {
    p.SetKind(seed.kind);
    size_t i = 0;
    ForEachVariant(seed.bytes, seed.kind, [&](const std::string& v) {
      if (::testing::Test::HasFatalFailure()) return;  // report the first broken variant only
      ++i;
      const uint32_t id = seed.kind ^ uint32_t(i);  // kind xor variant number, for a failure message
      p.Clear();
      p.SetInt16("sentinel", 4242);
      p.SetString("PAUT", "before");
      int r;
      if (i % 4 == 0) {
        // Through a file: header tags, size word against the file's length, then the body.
        ASSERT_TRUE(qvtest::WriteFileBytes(path, v)) << id;
        r = p.LoadFromFile(path.c_str(), true);
        ASSERT_TRUE(r == 0 || r == -1 || r == -2 || r == -4 || r == -5) << r << " " << id;
      } else {
        // Handed over in memory, as a host hands a chunk: the size word against the bytes given.
        mem.assign(v.begin(), v.end());
        if (mem.size() >= 56) ChunkHeaderToMemoryOrder(mem.data());
        r = p.Parse(mem.data(), i % 16 == 1, int32_t(mem.size()));
        ASSERT_TRUE(r == 0 || r == -444) << r << " " << id;
      }
      if (r != 0) {
        ++refused;
        int16_t s = 0;
        ASSERT_TRUE(p.GetInt16("sentinel", &s)) << id;
        ASSERT_EQ(s, 4242) << id;
        ASSERT_EQ(p.GetEntryCount(), 2) << id;
        return;
      }
      ++loaded;
      CheckLoaded(p, again, chunk);
      ASSERT_FALSE(::testing::Test::HasFatalFailure()) << id;
      // Stage the loaded entries as a preset (every few variants: staging costs a full pass).
      if (i % 8 == 0) {
        ++staged;
        store.LoadPresetFromChunk(p, seed.kind != kChunkKindPreset);
        store.ApplyStagedPreset();
        for (int32_t k = 0; k < kSynthParamCount; ++k) {
          ParameterValue w = store.GetParameterWord(k);
          ASSERT_TRUE(w >= 0 && w <= kMaxParameterWord) << k << " " << id;
        }
        ASSERT_LE(store.GetMidiLinkCount(), 128 * 16);
      }
    });
  }
  // The variants must exercise both outcomes.
  EXPECT_GT(loaded, 1000);
  EXPECT_GT(refused, 1000);
  EXPECT_GT(staged, 50);
}
