/*
 * Checks how IsPresetFile judges a file by its header and how it sets its partial flag. The first
 * test writes a table of headers one after another to the same path in a scoped folder and
 * compares both results. The second covers short, missing and null paths, then a file saved by
 * ChunkDataParser, so that writer and check agree on the format.
 */
#include <gtest/gtest.h>

#include "SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/PresetFileCheck.h"

using namespace qv;

namespace {

struct HeaderCase {
  const char* maker;
  const char* product;
  const char* product2;
  const char* kind;
  bool preset;
  bool partial;
};

// A file of just a header, written byte by byte: words 0..5 big-endian, 32 zero bytes.
std::string Header(const HeaderCase& c, size_t length = 56) {
  // The explicit length 8 is needed because the literal holds zero bytes, at which a plain C
  // string would end. 8 + 4 * 4 + 32 gives 56 bytes, and a smaller length cuts the tail.
  std::string h = std::string("\0\0\0\x38\0\0\0\x01", 8) + c.maker + c.product + c.product2 + c.kind;
  h += std::string(32, '\0');
  return h.substr(0, length);
}

// Only whole and partial presets are preset files: a tuning or links preset of this product is
// not, nor a kind that differs in one letter.
TEST(PresetFileCheck, ThisProductsHeaderMakesAPresetFile) {
  const HeaderCase cases[] = {
      {"qrda", "qvst", "qvrt", "elck", true, false},  {"qrda", "qvst", "qvrt", "qvpp", true, true},
      {"qrda", "qvst", "qvrt", "qvtu", false, false}, {"qrda", "qvst", "qvrt", "qvpP", false, false},
      {"qrda", "qvst", "qvrt", "qvml", false, false}, {"qrda", "qvst", "qvrt", "elcK", false, false},
      {"qrda", "qvst", "qvrt", "qvar", false, false}, {"qrda", "qvst", "qvrt", "    ", false, false},
      {"qrdb", "qvst", "qvrt", "elck", false, false}, {"qrda", "qvsT", "qvrt", "qvpp", false, false},
      {"qrda", "qvst", "Qvrt", "qvpp", false, false}, {"adrq", "tsvq", "trvq", "kcle", false, false},
  };
  qvtest::ScopedFolderRoot root("presetfilecheck");
  const std::string path = qvtest::Join(root.root(), "file.tfx");
  for (const HeaderCase& c : cases) {
    ASSERT_TRUE(qvtest::WriteFileBytes(path, Header(c)));
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the check below.
    bool partial = !c.partial;
    EXPECT_EQ(IsPresetFile(path.c_str(), &partial), c.preset) << c.maker << c.product << c.product2 << c.kind;
    EXPECT_EQ(partial, c.partial) << c.kind;
  }
}

TEST(PresetFileCheck, AFileShorterThanAHeaderOrMissingIsNone) {
  qvtest::ScopedFolderRoot root("presetfilecheck");
  const std::string path = qvtest::Join(root.root(), "file.tfx");
  const HeaderCase partial{"qrda", "qvst", "qvrt", "qvpp", true, true};
  // One byte short of the header. The flag starts as true, so it has to be cleared even when the
  // file is refused.
  ASSERT_TRUE(qvtest::WriteFileBytes(path, Header(partial, 55)));
  bool isPartial = true;
  EXPECT_FALSE(IsPresetFile(path.c_str(), &isPartial));
  EXPECT_FALSE(isPartial);
  ASSERT_TRUE(qvtest::WriteFileBytes(path, Header(partial, 56)));
  EXPECT_TRUE(IsPresetFile(path.c_str(), nullptr));
  EXPECT_FALSE(IsPresetFile(qvtest::Join(root.root(), "none.tfx").c_str(), &isPartial));
  EXPECT_FALSE(IsPresetFile(nullptr, &isPartial));
  // What the chunk writer saves is one.
  ChunkDataParser parser;
  parser.SetKind(kChunkKindPartial);
  parser.SetInt16("f1cf", 5);
  ASSERT_EQ(parser.SaveToFile(path.c_str()), 0);
  EXPECT_TRUE(IsPresetFile(path.c_str(), &isPartial));
  EXPECT_TRUE(isPartial);
}

}  // namespace
