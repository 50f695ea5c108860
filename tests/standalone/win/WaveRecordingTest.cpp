// WAV recording: the writer's bytes, and recordings made while the playback runs (ASIO in
// 16-bit little-endian, whose halves the driver records, and MME).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../PlaybackRig.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string U32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string U16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }

// The header written out by hand for 16-bit stereo at rate.
std::string Header(uint32_t rate, uint32_t dataBytes) {
  return "RIFF" + U32(dataBytes + 38) + "WAVE" + "fmt " + U32(18) + U16(1) + U16(2) + U32(rate) + U32(rate * 4) +
         U16(4) + U16(16) + U16(0) + "data" + U32(dataBytes);
}

uint32_t ReadU32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

class WaveWriterTest : public ::testing::Test {
 protected:
  std::string dir_ = MakeTempDir("wav");
};

TEST_F(WaveWriterTest, HeaderAndDataAreByteExact) {
  const std::string path = dir_ + "\\take.wav";
  CWaveFileWriter w;
  ASSERT_EQ(w.Open(path.c_str(), 44100, 16, 2), CWaveFileWriter::kOpenOk);
  // Three blocks of distinct frames.
  std::string data;
  for (int block = 0; block < 3; ++block) {
    std::vector<int16_t> frames(2 * 100);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(block * 1000 + int(i) - 300);
    ASSERT_EQ(w.Write(frames.data(), 100), CWaveFileWriter::kWriteOk);
    data.append(reinterpret_cast<const char*>(frames.data()), frames.size() * 2);
  }
  EXPECT_EQ(w.GetDataBytes(), 1200);
  ASSERT_EQ(w.Close(), CWaveFileWriter::kCloseOk);
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(ReadFileBytes(path), Header(44100, 1200) + data);
  EXPECT_EQ(w.errorFlag, 0);
}

TEST_F(WaveWriterTest, OneSecondAt44100) {
  const std::string path = dir_ + "\\second.wav";
  CWaveFileWriter w;
  ASSERT_EQ(w.Open(path.c_str(), 44100, 16, 2), CWaveFileWriter::kOpenOk);
  std::vector<int16_t> block(2 * 441, 7);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(w.Write(block.data(), 441), CWaveFileWriter::kWriteOk);
  ASSERT_EQ(w.Close(), CWaveFileWriter::kCloseOk);
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 46u + 44100u * 4u);
  EXPECT_EQ(bytes.substr(0, 46), Header(44100, 44100 * 4));
  EXPECT_EQ(ReadU32(bytes, 4), ReadU32(bytes, 42) + 38);
}

// The caller's buffer is copied: changing it afterwards changes nothing in the file, and closing
// writes nothing into it (a device buffer may be freed before the file closes).
TEST_F(WaveWriterTest, BlocksAreCopiedAndTheCallersBufferIsLeftAlone) {
  const std::string path = dir_ + "\\copy.wav";
  CWaveFileWriter w;
  ASSERT_EQ(w.Open(path.c_str(), 48000, 16, 2), CWaveFileWriter::kOpenOk);
  std::vector<int16_t> buffer(2 * 64);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = int16_t(i * 3 + 1);
  const std::string written(reinterpret_cast<const char*>(buffer.data()), buffer.size() * 2);
  ASSERT_EQ(w.Write(buffer.data(), 64), CWaveFileWriter::kWriteOk);
  std::memset(buffer.data(), 0xCC, buffer.size() * 2);
  ASSERT_EQ(w.Close(), CWaveFileWriter::kCloseOk);
  EXPECT_EQ(ReadFileBytes(path), Header(48000, 256) + written);
  for (int16_t s : buffer) ASSERT_EQ(uint16_t(s), 0xCCCC);
}

TEST_F(WaveWriterTest, RoomEndsAtTheSizeLimit) {
  const std::string path = dir_ + "\\limit.wav";
  CWaveFileWriter w;
  EXPECT_EQ(CWaveFileWriter::kMaxFileBytes, 0x7FFFFFFF);
  ASSERT_EQ(w.Open(path.c_str(), 44100, 16, 2), CWaveFileWriter::kOpenOk);
  w.maxFileBytes = 46 + 400;
  EXPECT_TRUE(w.HasRoomFor(100));
  EXPECT_FALSE(w.HasRoomFor(101));
  std::vector<int16_t> block(2 * 60, 1);
  ASSERT_EQ(w.Write(block.data(), 60), CWaveFileWriter::kWriteOk);
  EXPECT_TRUE(w.HasRoomFor(40));
  EXPECT_FALSE(w.HasRoomFor(41));
  // The real limit: a file of 2 GiB - 1 bytes at most.
  w.maxFileBytes = CWaveFileWriter::kMaxFileBytes;
  EXPECT_TRUE(w.HasRoomFor(int32_t((0x7FFFFFFF - 46 - 240) / 4)));
  EXPECT_FALSE(w.HasRoomFor(int32_t((0x7FFFFFFF - 46 - 240) / 4) + 1));
  w.Close();
}

TEST_F(WaveWriterTest, FileThatCannotBeCreated) {
  CWaveFileWriter w;
  const std::string path = dir_ + "\\no such folder\\take.wav";
  EXPECT_EQ(w.Open(path.c_str(), 44100, 16, 2), CWaveFileWriter::kOpenFailed);
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(w.Close(), CWaveFileWriter::kCloseOk);
}

// A voice that writes a ramp, rising on the left and falling on the right, so a swap or a lost
// sample shows in the file.
class RampFactory : public TestVoiceFactory {
 public:
  void RenderVoice(CMIDISynth* v) override {
    TestVoiceFactory::RenderVoice(v);
    if (v->GetState() == kModuleIdle) return;
    CEngineContext* e = v->GetEngine();
    float* mix = e->GetVoiceMix();
    const int n = e->GetBlockSize();
    for (int i = 0; i < n; ++i) {
      mix[i] = 0.001f * float(counter + i);
      if (e->GetMixChannels() == 2) mix[n + i] = -0.002f * float(counter + i);
    }
    counter += n;
  }
  int counter = 1;
};

class RecordingTest : public PlaybackTest {
 protected:
  void StartOnDriver(RampFactory* factory) {
    drivers_.Add(0, "Rec Driver", Config(0, "type=16\npreferred=64"));
    Build(44100, factory);
    rig_->Set(kParamFilter1Bypass, 0);  // a stereo voice mix
    Choose("Rec Driver");
    ASSERT_TRUE(playback_->StartPlayback());
    playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
  }
  // The driver's halves of every block so far, interleaved left and right.
  std::string CapturedFrames() {
    std::string left, out;
    for (const std::string& line : ReadRecord(RecordPath(0))) {
      if (line.rfind("block ", 0) != 0) continue;
      const std::string bytes = FromHex(line.substr(line.rfind(' ') + 1));
      if (line.find(" out0 ") != std::string::npos) {
        left = bytes;
        continue;
      }
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += left.substr(i, 2) + bytes.substr(i, 2);
    }
    return out;
  }
};

TEST_F(RecordingTest, FileHoldsWhatTheAsioDriverReceivedAndEndsAfterTheNextBlock) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("take.wav");
  ASSERT_GE(drivers_.Pull(0, 2), 2);  // not recorded
  ClearRecord(0);
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ASSERT_GE(drivers_.Pull(0, 3), 5);
  playback_->RequestRecordingStop();
  EXPECT_TRUE(playback_->IsRecording()) << "the block after the request is still recorded";
  ASSERT_GE(drivers_.Pull(0, 1), 6);
  EXPECT_FALSE(playback_->IsRecording());
  EXPECT_FALSE(playback_->GetWaveFileWriter().IsOpen());
  ASSERT_GE(drivers_.Pull(0, 2), 8);  // not recorded
  const std::string captured = CapturedFrames();
  ASSERT_EQ(captured.size(), 6u * 64u * 4u);
  const std::string recorded = captured.substr(0, 4 * 64 * 4);
  EXPECT_EQ(ReadFileBytes(path), Header(44100, 4 * 64 * 4) + recorded);
  // The ramp sounds: left rises, right falls (its first frame: 0.001 * k and -0.002 * k).
  EXPECT_NE(recorded.substr(0, 2), recorded.substr(2, 2));
  // Clearing "Rec" while not recording does nothing.
  playback_->RequestRecordingStop();
  EXPECT_FALSE(playback_->IsRecording());
}

TEST_F(RecordingTest, StoppingPlaybackClosesTheFileAtOnce) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("stop.wav");
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 3), 3);
  ASSERT_TRUE(playback_->StopPlayback());
  EXPECT_FALSE(playback_->IsRecording());
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, Header(44100, 3 * 64 * 4) + CapturedFrames());
}

TEST_F(RecordingTest, RecordingEndsWholeBeforeTheSizeLimit) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("limit.wav");
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  playback_->GetWaveFileWriter().maxFileBytes = 46 + 3 * 64 * 4 + 255;  // room for three blocks
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 3), 3);
  EXPECT_TRUE(playback_->IsRecording());
  ASSERT_GE(drivers_.Pull(0, 1), 4);
  EXPECT_FALSE(playback_->IsRecording());
  EXPECT_EQ(ReadFileBytes(path), Header(44100, 3 * 64 * 4) + CapturedFrames().substr(0, 3 * 64 * 4));
}

TEST_F(RecordingTest, RecordingOpenedWhileNothingPlaysEndsWhenRecCleared) {
  Build();
  const std::string first = Path("idle1.wav"), second = Path("idle2.wav");
  ASSERT_TRUE(playback_->StartRecording(first.c_str()));
  // Ticking again finishes the first file before it opens the next.
  ASSERT_TRUE(playback_->StartRecording(second.c_str()));
  EXPECT_EQ(ReadFileBytes(first), Header(44100, 0));
  playback_->RequestRecordingStop();
  EXPECT_FALSE(playback_->IsRecording());
  EXPECT_EQ(ReadFileBytes(second), Header(44100, 0));
}

TEST_F(RecordingTest, MmeRecordingSurvivesTheDeviceClosingFirst) {
  RampFactory factory;
  Build(48000, &factory);
  if (io_->GetDeviceCount() == 0 || io_->GetDevice(0)->kind != kDeviceKindMme) GTEST_SKIP() << "no waveOut device";
  playback_->running.outputDevice = 0;
  playback_->running.mmeBlockSize = 256;
  ASSERT_TRUE(playback_->StartPlayback());
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
  const std::string path = Path("mme.wav");
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  const int64_t start = playback_->GetBlocksRendered();
  WaitUntil("MME blocks", [&] { return playback_->GetBlocksRendered() >= start + 12; });
  // The device's buffers go with the device before the file is closed.
  ASSERT_TRUE(playback_->StopPlayback());
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 46u);
  const uint32_t data = ReadU32(bytes, 42);
  EXPECT_EQ(data, uint32_t(playback_->GetWaveFileWriter().GetDataBytes()));
  EXPECT_GE(data, 11u * 256u * 4u);
  EXPECT_EQ(data % (256 * 4), 0u);
  EXPECT_EQ(bytes.size(), 46u + data);
  EXPECT_EQ(bytes.substr(0, 46), Header(48000, data));
}

}  // namespace
