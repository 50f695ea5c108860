// WAV recording: the writer's bytes, and recordings made while the playback runs (ASIO in
// 16-bit little-endian, whose halves the driver records, and MME).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../PlaybackRig.h"
#include "params/EngineRandom.h"
#include "params/ProcessValues.h"
#include "standalone/SampleConverters.h"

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
  playback_->ServiceRecording();  // the status timer's tick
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
  playback_->GetWaveFileWriter().maxFileBytes = 46 + 3 * 64 * 4 + 255;  // room for three blocks
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 3), 3);
  EXPECT_TRUE(playback_->IsRecording());
  ASSERT_GE(drivers_.Pull(0, 1), 4);
  EXPECT_FALSE(playback_->IsRecording());
  playback_->ServiceRecording();
  EXPECT_EQ(ReadFileBytes(path), Header(44100, 3 * 64 * 4) + CapturedFrames().substr(0, 3 * 64 * 4));
}

// At the limit's edge: a file that reaches the limit exactly takes the block that fills it.
TEST_F(RecordingTest, ABlockThatFillsTheFileToTheLimitIsRecorded) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("edge.wav");
  playback_->GetWaveFileWriter().maxFileBytes = 46 + 3 * 64 * 4;
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 4), 4);
  EXPECT_FALSE(playback_->IsRecording());
  playback_->ServiceRecording();
  EXPECT_FALSE(playback_->GetWaveFileWriter().IsOpen());
  EXPECT_EQ(ReadFileBytes(path), Header(44100, 3 * 64 * 4) + CapturedFrames().substr(0, 3 * 64 * 4));
}

// The device's thread only hands its blocks over: the file is written, and closed, by the UI
// thread (the status timer), however many blocks come first. Writing there would stall the
// device on a slow disk, or on a scanner that checks the file as it closes.
TEST_F(RecordingTest, TheDeviceThreadLeavesTheFileAlone) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("thread.wav");
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ASSERT_EQ(ReadFileBytes(path).size(), 46u) << "opened on the UI thread, up to the data";
  ClearRecord(0);
  // 64 blocks of 256 bytes: more than a file buffer holds.
  ASSERT_GE(drivers_.Pull(0, 64), 64);
  EXPECT_EQ(ReadFileBytes(path).size(), 46u) << "the device thread wrote to the file";
  playback_->RequestRecordingStop();
  ASSERT_GE(drivers_.Pull(0, 1), 65);
  EXPECT_FALSE(playback_->IsRecording());
  EXPECT_TRUE(playback_->GetWaveFileWriter().IsOpen()) << "the device thread closed the file";
  EXPECT_EQ(ReadFileBytes(path).size(), 46u);

  playback_->ServiceRecording();
  EXPECT_FALSE(playback_->GetWaveFileWriter().IsOpen());
  const std::string captured = CapturedFrames();
  ASSERT_EQ(captured.size(), 65u * 64u * 4u);
  EXPECT_TRUE(ReadFileBytes(path) == Header(44100, 65 * 64 * 4) + captured) << "not what the driver received";
  EXPECT_EQ(playback_->GetDroppedRecordingBlocks(), 0);
}

// While the UI thread does not come to write, the device goes on: what does not fit in the
// recording's buffer is counted and left out, nothing waits.
TEST_F(RecordingTest, AFullBufferDropsAndCountsBlocks) {
  RampFactory factory;
  StartOnDriver(&factory);
  const std::string path = Path("full.wav");
  playback_->recordingBufferBytes = 4 * 64 * 4;  // four blocks
  ASSERT_TRUE(playback_->StartRecording(path.c_str()));
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 10), 10) << "the device waited for the file";
  EXPECT_EQ(playback_->GetDroppedRecordingBlocks(), 6);
  playback_->ServiceRecording();
  ASSERT_GE(drivers_.Pull(0, 2), 12);
  playback_->RequestRecordingStop();
  ASSERT_GE(drivers_.Pull(0, 1), 13);
  playback_->ServiceRecording();
  EXPECT_EQ(playback_->GetDroppedRecordingBlocks(), 6) << "kept for the status display until the next recording";
  const std::string captured = CapturedFrames();
  ASSERT_EQ(captured.size(), 13u * 256u);
  const std::string file = ReadFileBytes(path);
  EXPECT_EQ(file.size(), 46u + 7u * 256u);
  EXPECT_TRUE(file == Header(44100, 7 * 256) + captured.substr(0, 4 * 256) + captured.substr(10 * 256))
      << "not the four blocks before the buffer filled and the three after it was written";
  // A new recording starts counting again.
  ASSERT_TRUE(playback_->StartRecording(Path("next.wav").c_str()));
  EXPECT_EQ(playback_->GetDroppedRecordingBlocks(), 0);
}

// What a user records is what the engine plays: a take of a scripted key sequence on the
// engine's own voices holds, byte for byte, the blocks a second engine renders from the same
// messages (converted as a 16-bit device receives them).
TEST_F(RecordingTest, AKeySequenceRecordsAsADirectRenderOfItsBlocks) {
  drivers_.Add(0, "Rec Driver", Config(0, "type=16\npreferred=64"));
  BuildWithEngineVoices(44100);
  Choose("Rec Driver");
  SeedEngineRandom(4711);
  ASSERT_TRUE(playback_->StartPlayback());
  ASSERT_EQ(playback_->hostBlockSize, 64);

  // Before block b: keys down (+) and up (-). Z, X and C are notes 48, 50 and 52; Q is 60.
  struct Key {
    int block;
    char key;
    bool down;
  };
  const Key script[] = {{1, 'Z', true},   {4, 'X', true},  {4, 'C', true},  {9, 'Z', false},
                        {12, 'Q', true},  {15, 'X', false}, {15, 'C', false}, {20, 'Q', false}};
  const int kBlocks = 40, kFirstRecorded = 3, kLastRecorded = 30;
  const auto note = [](char key) { return key == 'Z' ? 48 : key == 'X' ? 50 : key == 'C' ? 52 : 60; };
  const std::string path = Path("keys.wav");
  for (int b = 0; b < kBlocks; ++b) {
    for (const Key& k : script) {
      if (k.block == b) playback_->OnComputerKeyboardKey(k.down ? kMessageKeyDown : kMessageKeyUp, uint32_t(k.key));
    }
    if (b == kFirstRecorded) {
      ASSERT_TRUE(playback_->StartRecording(path.c_str()));
    }
    if (b == kLastRecorded) playback_->RequestRecordingStop();
    ASSERT_GE(drivers_.Pull(0, 1), b + 1);
    if (b % 7 == 0) playback_->ServiceRecording();
  }
  ASSERT_TRUE(playback_->StopPlayback());

  // The same blocks, rendered directly.
  EngineRig direct(44100, 512, 2, 0, false);
  SeedEngineRandom(4711);
  ASSERT_TRUE(direct.engine->SetHostBlockSize(64, 0));
  direct.engine->Reset();
  std::string rendered;
  std::vector<float> l(64), r(64);
  std::vector<int16_t> frames(128);
  for (int b = 0; b <= kLastRecorded; ++b) {
    std::vector<MidiEventRecord> events;
    for (const Key& k : script) {
      if (k.block != b) continue;
      events.push_back(k.down ? MidiEventRecord{0, 0x90, uint8_t(note(k.key)), 127, 0}
                              : MidiEventRecord{0, 0x80, uint8_t(note(k.key)), 0, 0});
    }
    direct.engine->ProcessHostBlock(events.empty() ? nullptr : events.data(), int32_t(events.size()), SilentInputBlock,
                                    l.data(), r.data());
    ConvertToInterleavedInt16(l.data(), r.data(), frames.data(), 64);
    if (b >= kFirstRecorded) rendered.append(reinterpret_cast<const char*>(frames.data()), frames.size() * 2);
  }
  const uint32_t bytes = (kLastRecorded - kFirstRecorded + 1) * 256;
  ASSERT_EQ(rendered.size(), bytes);
  size_t loud = 0;
  for (size_t i = 0; i + 1 < rendered.size(); i += 2) loud += std::abs(int16_t(uint8_t(rendered[i]) | uint8_t(rendered[i + 1]) << 8)) > 100;
  EXPECT_GT(loud, rendered.size() / 8) << "the keys sound";
  const std::string file = ReadFileBytes(path);
  EXPECT_EQ(file.substr(0, 46), Header(44100, bytes));
  EXPECT_TRUE(file.substr(46) == rendered) << "the take differs from the direct render";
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
