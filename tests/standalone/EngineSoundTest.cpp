// The standalone's sound path end to end with the engine's own voices and the default preset: a
// key held on the computer keyboard reaches the test ASIO driver as a note at its pitch, without
// a click, and silence follows its release.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PlaybackRig.h"
#include "support/SoundChecks.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;
constexpr int32_t kHeld = 2 * kRate / kBlock;  // blocks

// The samples the driver received in its output halves (Int32LSB), as fractions of full scale.
struct Received {
  std::vector<float> left, right;
};

Received Decode(const std::vector<std::string>& record) {
  Received r;
  for (const std::string& line : record) {
    if (line.rfind("block ", 0) != 0) continue;
    std::vector<float>& out = line.find(" out0 ") != std::string::npos ? r.left : r.right;
    const std::string hex = line.substr(line.rfind(' ') + 1);
    for (size_t i = 0; i + 8 <= hex.size(); i += 8) {
      uint32_t u = 0;
      for (int b = 0; b < 4; ++b) u |= uint32_t(std::stoul(hex.substr(i + 2 * size_t(b), 2), nullptr, 16)) << (8 * b);
      out.push_back(float(double(int32_t(u)) / 2147483648.0));
    }
  }
  return r;
}

class EngineSoundTest : public PlaybackTest {};

TEST_F(EngineSoundTest, HeldKeySoundsAtItsPitchAndSilenceFollowsItsRelease) {
  drivers_.Add(0, "Sound Driver", Config(0, "type=18\npreferred=" + std::to_string(kBlock)));
  BuildWithEngineVoices(kRate);
  Choose("Sound Driver");
  ASSERT_TRUE(playback_->StartPlayback());
  ClearRecord(0);
  int32_t pulled = drivers_.Pull(0, 4);  // silence before the key
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Y');  // A4
  pulled = drivers_.Pull(0, kHeld);
  EXPECT_EQ(rig_->ActiveNotes(), std::vector<int>{69});
  playback_->OnComputerKeyboardKey(kMessageKeyUp, 'Y');
  pulled = drivers_.Pull(0, 4 * kRate / kBlock);  // four seconds after the release
  ASSERT_GE(pulled, 4 + kHeld + 4 * kRate / kBlock);
  playback_->StopPlayback();
  const Received r = Decode(ReadRecord(RecordPath(0)));
  ASSERT_EQ(r.left.size(), r.right.size());
  const size_t keyUp = size_t(4 + kHeld) * kBlock;
  // Silence below 1e-5 of full scale (-100 dB) from one second after the release.
  ExpectHeldNote(r.left, r.right, kRate, 69, 4 * kBlock, 5 * kBlock, keyUp, size_t(kRate), 1e-5f);
  EXPECT_EQ(rig_->engine->GetActiveVoiceCount(), 0);
}

}  // namespace
