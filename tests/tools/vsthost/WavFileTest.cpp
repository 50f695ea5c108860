// The host's WAV files, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "support/TestSupport.h"
#include "tools/vsthost/WavFile.h"

using namespace qvhost;

// Pins the complete layout for unequal channels: the shorter one sets the frame count, so 3 frames
// of two 4-byte samples give 24 data bytes.
TEST(WavFile, FloatStereoBytes) {
  const std::vector<float> left = {0.5f, -1.0f, 0.0f};
  const std::vector<float> right = {0.25f, 2.0f, -0.0f, 9.0f};  // the extra frame is not written
  const std::vector<uint8_t> b = BuildFloatWav(left, right, 48000);
  const std::vector<uint8_t> header = {
      'R', 'I', 'F', 'F', 74, 0, 0, 0, 'W', 'A', 'V', 'E',                 // 50 + 24 data bytes
      'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0, 2, 0, 0x80, 0xBB, 0, 0,       // float, 2 channels, 48000
      0x00, 0xDC, 0x05, 0, 8, 0, 32, 0, 0, 0,                              // 384000 bytes/s, 8, 32 bits, cbSize 0
      'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0, 0,                          // 3 frames
      'd', 'a', 't', 'a', 24, 0, 0, 0};
  // Must stop the test on a mismatch, since the slices below step 58 header bytes into b and would
  // run past the end of a shorter result.
  ASSERT_EQ(b.size(), header.size() + 24);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + long(header.size())), header);
  // Comparing bytes rather than floats tells -0 from 0, which compare equal as numbers; the 2
  // shows that samples beyond full scale are not clipped.
  const std::vector<uint8_t> data = {0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E,      // 0.5, 0.25
                                     0, 0, 0x80, 0xBF, 0, 0, 0, 0x40,      // -1, 2
                                     0, 0, 0, 0, 0, 0, 0, 0x80};           // 0, -0
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + long(header.size()), b.end()), data);
}

TEST(WavFile, WritesTheFileOrSaysWhyNot) {
  const std::string dir = qvtest::MakeTempDir("wav");
  const std::string path = dir + "/out.wav";
  std::string error;
  ASSERT_TRUE(WriteFloatWav(path, {1.0f}, {1.0f}, 44100, error)) << error;
  // The layout itself is checked above, so here the file only has to match what BuildFloatWav
  // returns.
  const std::vector<uint8_t> expected = BuildFloatWav({1.0f}, {1.0f}, 44100);
  EXPECT_EQ(qvtest::ReadFileBytes(path), std::string(expected.begin(), expected.end()));
  // The missing parent folder makes creation fail.
  EXPECT_FALSE(WriteFloatWav(dir + "/no such folder/out.wav", {}, {}, 44100, error));
  EXPECT_EQ(error, "cannot create " + dir + "/no such folder/out.wav");
}
