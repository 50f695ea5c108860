// The test driver's behaviour; the platform wrappers add the three IUnknown slots.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asio/AsioDriver.h"
#include "asio/testdriver/TestAsioDriver.h"

namespace asio {

// The initial values are the whole configuration of a slot that was given no text; Parse changes
// only the keys it finds.
struct TestDriverConfig {
  std::string log;
  std::string name = "Test ASIO";
  int32_t inputs = 2;
  int32_t outputs = 2;
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  ASIOSampleType type = ASIOSTInt32LSB;
  int32_t minSize = 64, maxSize = 2048, preferred = 256, granularity = -1;
  std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0};
  std::vector<std::string> failing;
  // 0 means that opening the panel leaves preferred as it is.
  int32_t panelPreferred = 0;
  int32_t blocks = -1;  // -1 request, -2 endless, else that many
  bool quiet = false;
  std::string errorMessage = "Test driver error";

  bool Fails(const char* call) const;
  static TestDriverConfig Parse(const std::string& text);
};

// Construction reads the slot's configuration; a host then goes through createBuffers, start, stop
// and disposeBuffers. Host calls arrive on the host's threads, pulls on the test's, and
// bufferSwitch goes out on thread_, so what these share is locked.
class CTestAsioDriverCore : public IAsio {
 public:
  explicit CTestAsioDriverCore(int32_t slot);
  virtual ~CTestAsioDriverCore();

  ASIOBool ASIO_METHOD init(void* sysHandle) override;
  void ASIO_METHOD getDriverName(char* name) override;
  int32_t ASIO_METHOD getDriverVersion() override;
  void ASIO_METHOD getErrorMessage(char* text) override;
  ASIOError ASIO_METHOD start() override;
  ASIOError ASIO_METHOD stop() override;
  ASIOError ASIO_METHOD getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) override;
  ASIOError ASIO_METHOD getLatencies(int32_t* inputLatency, int32_t* outputLatency) override;
  ASIOError ASIO_METHOD getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                      int32_t* granularity) override;
  ASIOError ASIO_METHOD canSampleRate(ASIOSampleRate rate) override;
  ASIOError ASIO_METHOD getSampleRate(ASIOSampleRate* rate) override;
  ASIOError ASIO_METHOD setSampleRate(ASIOSampleRate rate) override;
  ASIOError ASIO_METHOD getClockSources(void* clocks, int32_t* numSources) override;
  ASIOError ASIO_METHOD setClockSource(int32_t reference) override;
  ASIOError ASIO_METHOD getSamplePosition(void* samplePosition, void* timeStamp) override;
  ASIOError ASIO_METHOD getChannelInfo(ASIOChannelInfo* info) override;
  ASIOError ASIO_METHOD createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                      ASIOCallbacks* callbacks) override;
  ASIOError ASIO_METHOD disposeBuffers() override;
  ASIOError ASIO_METHOD controlPanel() override;
  ASIOError ASIO_METHOD future(int32_t selector, void* opt) override;
  ASIOError ASIO_METHOD outputReady() override;

  // TestAsioPull and TestAsioBlocksPulled.
  int32_t Pull(int32_t blocks, int32_t waitMs);
  int32_t BlocksPulled();

 protected:
  void Record(const std::string& line);

 private:
  // Owns the sample memory of one channel; the host holds plain pointers to both halves.
  struct Buffer {
    bool isInput;
    int32_t channel;
    std::vector<uint8_t> halves[2];
  };
  void Run();
  void StopThread();
  int32_t BytesPerSample() const;

  // The slot in use, which is 0 when the constructor was given one out of range.
  int32_t slot_;
  TestDriverConfig config_;
  // Separate from lock_, so writing the log does not hold up the block counters.
  std::mutex logLock_;
  // Changed only while thread_ is not running, which is why Run reads it without a lock.
  std::vector<Buffer> buffers_;
  int32_t bufferSize_ = 0;
  // Borrowed from the host between createBuffers and disposeBuffers.
  ASIOCallbacks* callbacks_ = nullptr;
  double rate_ = 44100.0;

  std::thread thread_;
  // Guards stopRequested_, requested_ and pulled_, which the host, test and driver threads share;
  // wake_ announces their changes.
  std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  // Stays true after a stop until the next start clears it.
  bool stopRequested_ = false;
  // Total asked for since start, compared with pulled_; it is not a count of blocks still owed.
  int32_t requested_ = 0;
  int32_t pulled_ = 0;
};

}  // namespace asio
