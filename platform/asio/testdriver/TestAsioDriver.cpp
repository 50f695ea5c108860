// The test driver's behaviour, shared by the COM DLL and the native in-process drivers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asio/testdriver/TestAsioDriverCore.h"
#include "text/CopyBounded.h"

namespace asio {

namespace {
// Guards both tables below. The lock order is slotsLock, then a driver's lock_: TestAsioPull nests
// them that way, while start and StopThread take them one after the other.
std::mutex slotsLock;
std::string slotConfig[kTestDriverSlots];
// Set in start and cleared at the beginning of StopThread. When two drivers share a slot, the one
// started last is the one that pulls reach.
CTestAsioDriverCore* slotRunning[kTestDriverSlots] = {};

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kTestDriverSlots; }

// Empty parts are kept: "a||b" gives "a", "" and "b". Empty text gives one empty part, so the
// result has at least one entry.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Text that does not begin with a number gives 0, and anything after the digits is dropped: "64x"
// gives 64.
int32_t ToInt(const std::string& s) { return int32_t(std::strtol(s.c_str(), nullptr, 10)); }

// Two digits per byte, high half first, in memory order: a little-endian 32-bit sample of value 1
// reads "01000000".
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

// A driver's name field: a shorter name NUL-padded; one of 32 characters or more fills the whole
// field without a NUL, as some drivers leave it (hosts must cope).
void FillNameField(char* to, size_t size, const std::string& from) {
  // The whole field is zeroed first, so bytes the bounded copy leaves alone are NUL and not the
  // host's old content.
  std::memset(to, 0, size);
  if (from.size() >= size) std::memcpy(to, from.data(), size);
  else qv::CopyBounded(to, size, from.c_str());
}

// Pattern bytes of an output half before each switch, so "nothing written" shows.
constexpr uint8_t kPattern = 0xA5;
}  // namespace

// Exact comparison, spaces included: "fail=init, start" splits into "init" and " start", so only
// init fails.
bool TestDriverConfig::Fails(const char* call) const {
  for (const std::string& f : failing)
    if (f == call) return true;
  return false;
}

// Starts from the struct's defaults and overwrites what the text names. When a key comes twice,
// the later line wins.
TestDriverConfig TestDriverConfig::Parse(const std::string& text) {
  TestDriverConfig c;
  for (const std::string& raw : Split(text, '\n')) {
    std::string line = raw;
    // Text with CR LF line ends would otherwise leave a CR at the end of each value, for example
    // in the log path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first '=' divides the line, so a value may contain more of them: "name=A=B" sets "A=B".
    // Blank lines have none and are skipped.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "log") c.log = value;
    else if (key == "name") c.name = value;
    else if (key == "inputs") c.inputs = ToInt(value);
    else if (key == "outputs") c.outputs = ToInt(value);
    else if (key == "inputNames") c.inputNames = Split(value, '|');
    else if (key == "outputNames") c.outputNames = Split(value, '|');
    else if (key == "type") c.type = ToInt(value);
    else if (key == "min") c.minSize = ToInt(value);
    else if (key == "max") c.maxSize = ToInt(value);
    else if (key == "preferred") c.preferred = ToInt(value);
    else if (key == "granularity") c.granularity = ToInt(value);
    else if (key == "panelPreferred") c.panelPreferred = ToInt(value);
    else if (key == "quiet") c.quiet = value == "1";
    else if (key == "errorMessage") c.errorMessage = value;
    else if (key == "fail") c.failing = Split(value, ',');
    else if (key == "rates") {
      // The default rates go first, because the loop appends. An empty list still adds one rate of
      // 0, as Split returns one empty part.
      c.rates.clear();
      for (const std::string& r : Split(value, ',')) c.rates.push_back(std::strtod(r.c_str(), nullptr));
    } else if (key == "blocks") {
      // The two words become the negative codes that Run tests. With 0 the thread starts but never
      // pulls a block.
      c.blocks = value == "request" ? -1 : value == "endless" ? -2 : ToInt(value);
    }
  }
  return c;
}

// Only the text is stored; each driver parses its own copy when constructed. Null restores the
// defaults, since empty text sets no key.
void TestAsioConfigure(int32_t slot, const char* text) {
  if (!ValidSlot(slot)) return;
  std::lock_guard<std::mutex> g(slotsLock);
  slotConfig[slot] = text ? text : "";
}

int32_t TestAsioPull(int32_t slot, int32_t blocks, int32_t waitMs) {
  if (!ValidSlot(slot)) return -1;
  // The slot lock stays held while waiting, so the driver cannot be deleted meanwhile; its own
  // thread never takes the slot lock.
  std::lock_guard<std::mutex> g(slotsLock);
  // Null before start and after a stop. A stop from another thread waits at the slot lock until
  // this pull returns, so a long waitMs delays it.
  CTestAsioDriverCore* d = slotRunning[slot];
  return d ? d->Pull(blocks, waitMs) : -1;
}

int32_t TestAsioBlocksPulled(int32_t slot) {
  if (!ValidSlot(slot)) return -1;
  std::lock_guard<std::mutex> g(slotsLock);
  CTestAsioDriverCore* d = slotRunning[slot];
  return d ? d->BlocksPulled() : -1;
}

// A slot out of range falls back to slot 0 here, whereas the functions above reject it. The text
// is copied under the lock and parsed after the lock is released.
CTestAsioDriverCore::CTestAsioDriverCore(int32_t slot) : slot_(ValidSlot(slot) ? slot : 0) {
  std::string text;
  {
    std::lock_guard<std::mutex> g(slotsLock);
    text = slotConfig[slot_];
  }
  config_ = TestDriverConfig::Parse(text);
  // Tops the names up to the channel count, which lets getChannelInfo index them with any valid
  // channel. With inputs=3 and inputNames=Mic the names are "Mic", "In 2" and "In 3".
  for (int32_t i = int32_t(config_.inputNames.size()); i < config_.inputs; ++i)
    config_.inputNames.push_back("In " + std::to_string(i + 1));
  for (int32_t i = int32_t(config_.outputNames.size()); i < config_.outputs; ++i)
    config_.outputNames.push_back("Out " + std::to_string(i + 1));
}

// The thread is joined before any member goes away, since Run uses the buffers, the log and the
// locks. "release" is therefore the last line of this driver.
CTestAsioDriverCore::~CTestAsioDriverCore() {
  StopThread();
  Record("release");
}

// Host thread and driver thread both come here, hence the lock. The file is opened and closed for
// each line, so a line is out of the process's own buffers when the call returns. Without a log
// path, or when the file does not open, the line is dropped.
void CTestAsioDriverCore::Record(const std::string& line) {
  if (config_.log.empty()) return;
  std::lock_guard<std::mutex> g(logLock_);
  FILE* f = std::fopen(config_.log.c_str(), "ab");
  if (!f) return;
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

ASIOBool CTestAsioDriverCore::init(void* sysHandle) {
  // The handle is not used as a window, only recorded as present or null. Success is ASIOTrue
  // here, unlike the ASIOError results of the other calls.
  const bool ok = !config_.Fails("init");
  Record(std::string("init ") + (sysHandle ? "window" : "null") + (ok ? "" : " FAIL"));
  return ok ? ASIOTrue : ASIOFalse;
}

void CTestAsioDriverCore::getDriverName(char* name) {
  Record("getDriverName");
  // Up to 31 characters and the NUL, so the caller's buffer must hold 32 bytes.
  std::string n = config_.name.substr(0, 31);
  std::memcpy(name, n.c_str(), n.size() + 1);
}

int32_t CTestAsioDriverCore::getDriverVersion() {
  Record("getDriverVersion");
  return 1;
}

void CTestAsioDriverCore::getErrorMessage(char* text) {
  Record("getErrorMessage");
  // Up to 123 characters and the NUL, so the caller's buffer must hold 124 bytes.
  std::string m = config_.errorMessage.substr(0, 123);
  std::memcpy(text, m.c_str(), m.size() + 1);
}

// Needs a successful createBuffers first and refuses a second start while running. The log shows
// the same "start FAIL" for each of these reasons.
ASIOError CTestAsioDriverCore::start() {
  if (config_.Fails("start") || buffers_.empty() || running_) {
    Record("start FAIL");
    return ASE_HWMalfunction;
  }
  Record("start");
  {
    // stopRequested_ is still true after an earlier stop, and Run would return at once if it were
    // not cleared before the thread begins. The counters restart too, so block counts are per
    // start.
    std::lock_guard<std::mutex> g(lock_);
    running_ = true;
    stopRequested_ = false;
    requested_ = 0;
    pulled_ = 0;
  }
  {
    // Published after the counters are reset, so a pull that arrives before the thread exists is
    // kept in requested_ and served when Run first looks.
    std::lock_guard<std::mutex> g(slotsLock);
    slotRunning[slot_] = this;
  }
  thread_ = std::thread([this] { Run(); });
  return ASE_OK;
}

// Shared by stop, disposeBuffers and the destructor, and does no harm when repeated or when
// nothing was started. It must not be called from inside bufferSwitch, because the driver's thread
// cannot join itself.
void CTestAsioDriverCore::StopThread() {
  {
    std::lock_guard<std::mutex> g(slotsLock);
    // A driver started later in the same slot keeps its entry.
    if (slotRunning[slot_] == this) slotRunning[slot_] = nullptr;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  // lock_ is not held while joining: Run needs it to count its current block and to see the stop
  // request, so holding it would deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(lock_);
  running_ = false;
}

// Recorded before the join, so the lines of a block still in progress can follow "stop" in the
// log.
ASIOError CTestAsioDriverCore::stop() {
  Record("stop");
  StopThread();
  return ASE_OK;
}

// Each round waits for permission, plays one block without holding lock_, counts it and turns to
// the other half. After start the first half is 0.
void CTestAsioDriverCore::Run() {
  int32_t index = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      // A stop wins over any block still owed. With blocks=3 the wait passes at 0, 1 and 2 pulled,
      // then the thread sleeps until it is stopped.
      wake_.wait(g, [this] {
        if (stopRequested_) return true;
        if (config_.blocks == -2) return true;
        if (config_.blocks == -1) return pulled_ < requested_;
        return pulled_ < config_.blocks;
      });
      if (stopRequested_) return;
    }
    // buffers_ is read without a lock: createBuffers refuses while running, and disposeBuffers
    // joins this thread before clearing. Input halves are not written here.
    for (Buffer& b : buffers_)
      if (!b.isInput) std::memset(b.halves[index].data(), kPattern, b.halves[index].size());
    if (!config_.quiet) Record("bufferSwitch " + std::to_string(index));
    // Called with lock_ released, so a slow host does not block TestAsioBlocksPulled.
    callbacks_->bufferSwitch(index, ASIOTrue);
    if (!config_.quiet) {
      // Reads the half the host was just given, so its samples must be in place when bufferSwitch
      // returns.
      for (const Buffer& b : buffers_) {
        if (b.isInput) continue;
        Record("block " + std::to_string(index) + " out" + std::to_string(b.channel) + " " +
               Hex(b.halves[index].data(), b.halves[index].size()));
      }
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      // Counted after the block is recorded, so once Pull sees the count, the block's lines are
      // already in the log.
      ++pulled_;
    }
    // One condition variable serves both directions, the thread waiting for requests and Pull
    // waiting for blocks, so everyone is woken.
    wake_.notify_all();
    index ^= 1;
    if (config_.blocks == -2) std::this_thread::yield();
  }
}

// Requests add up: Pull(2) and then Pull(3) makes the second wait for 5 blocks in total. After a
// timeout the result can be below the target, and the blocks still owed are pulled later.
int32_t CTestAsioDriverCore::Pull(int32_t blocks, int32_t waitMs) {
  std::unique_lock<std::mutex> g(lock_);
  requested_ += blocks;
  const int32_t target = requested_;
  wake_.notify_all();
  if (waitMs > 0)
    wake_.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return pulled_ >= target || stopRequested_; });
  return pulled_;
}

int32_t CTestAsioDriverCore::BlocksPulled() {
  std::lock_guard<std::mutex> g(lock_);
  return pulled_;
}

ASIOError CTestAsioDriverCore::getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) {
  Record("getChannels");
  *numInputChannels = config_.inputs;
  *numOutputChannels = config_.outputs;
  return ASE_OK;
}

// Both are one buffer of the last successful createBuffers, and 0 before the first.
ASIOError CTestAsioDriverCore::getLatencies(int32_t* inputLatency, int32_t* outputLatency) {
  Record("getLatencies");
  *inputLatency = *outputLatency = bufferSize_;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                             int32_t* granularity) {
  // On this path the four results are left unwritten.
  if (config_.Fails("getBufferSize")) {
    Record("getBufferSize FAIL");
    return ASE_InvalidMode;
  }
  Record("getBufferSize");
  *minSize = config_.minSize;
  *maxSize = config_.maxSize;
  *preferredSize = config_.preferred;
  *granularity = config_.granularity;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::canSampleRate(ASIOSampleRate rate) {
  bool ok = false;
  // Exact comparison works because whole rates such as 44100 are represented exactly in a double.
  for (double r : config_.rates) ok = ok || r == rate;
  char line[64];
  std::snprintf(line, sizeof line, "canSampleRate %.0f%s", rate, ok ? "" : " FAIL");
  Record(line);
  return ok ? ASE_OK : ASE_NoClock;
}

ASIOError CTestAsioDriverCore::getSampleRate(ASIOSampleRate* rate) {
  Record("getSampleRate");
  *rate = rate_;
  return ASE_OK;
}

// The rate is not compared with the configured list, which only canSampleRate consults. A refused
// call keeps the old rate.
ASIOError CTestAsioDriverCore::setSampleRate(ASIOSampleRate rate) {
  const bool ok = !config_.Fails("setSampleRate");
  char line[64];
  std::snprintf(line, sizeof line, "setSampleRate %.0f%s", rate, ok ? "" : " FAIL");
  Record(line);
  if (!ok) return ASE_NoClock;
  rate_ = rate;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::getClockSources(void*, int32_t* numSources) {
  Record("getClockSources");
  if (numSources) *numSources = 0;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::setClockSource(int32_t) {
  Record("setClockSource");
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::getSamplePosition(void*, void*) {
  Record("getSamplePosition");
  return ASE_SPNotAdvancing;
}

// The host fills in channel and isInput; the rest is written here, but only after the channel
// passed the range check.
ASIOError CTestAsioDriverCore::getChannelInfo(ASIOChannelInfo* info) {
  const bool input = info->isInput != ASIOFalse;
  const int32_t count = input ? config_.inputs : config_.outputs;
  const bool ok = info->channel >= 0 && info->channel < count;
  Record("getChannelInfo " + std::to_string(info->channel) + (input ? " in" : " out") + (ok ? "" : " FAIL"));
  if (!ok) return ASE_InvalidParameter;
  // Active means that the current buffers include this channel in this direction.
  info->isActive = ASIOFalse;
  for (const Buffer& b : buffers_)
    if (b.isInput == input && b.channel == info->channel) info->isActive = ASIOTrue;
  info->channelGroup = 0;
  info->type = config_.type;
  const std::vector<std::string>& names = input ? config_.inputNames : config_.outputNames;
  FillNameField(info->name, sizeof info->name, names[size_t(info->channel)]);
  return ASE_OK;
}

// Sizes the buffer halves: 256 samples of Int24LSB take 768 bytes, of Int32LSB 1024.
int32_t CTestAsioDriverCore::BytesPerSample() const {
  switch (config_.type) {
    case ASIOSTInt16MSB:
    case ASIOSTInt16LSB:
      return 2;
    case ASIOSTInt24MSB:
    case ASIOSTInt24LSB:
      return 3;
    default:
      return 4;
  }
}

// One pass checks the channels and builds the log line, so a refused call still shows every
// channel asked for. Existing buffers are touched only after all checks passed.
ASIOError CTestAsioDriverCore::createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                             ASIOCallbacks* callbacks) {
  std::string line = "createBuffers " + std::to_string(numChannels) + " " + std::to_string(bufferSize);
  bool ok = !config_.Fails("createBuffers") && callbacks && bufferSize > 0 && numChannels > 0 && !running_;
  for (int32_t i = 0; i < numChannels; ++i) {
    const bool input = bufferInfos[i].isInput != ASIOFalse;
    const int32_t c = bufferInfos[i].channelNum;
    line += (input ? " in" : " out") + std::to_string(c);
    if (c < 0 || c >= (input ? config_.inputs : config_.outputs)) ok = false;
  }
  if (!ok) {
    Record(line + " FAIL");
    // A failure asked for by the configuration reports ASE_NoMemory, a bad argument
    // ASE_InvalidParameter, so a test can tell them apart.
    return config_.Fails("createBuffers") ? ASE_NoMemory : ASE_InvalidParameter;
  }
  Record(line);
  buffers_.clear();
  bufferSize_ = bufferSize;
  // The pointer is kept, not a copy, so the host's struct has to live until disposeBuffers.
  callbacks_ = callbacks;
  const size_t bytes = size_t(bufferSize) * size_t(BytesPerSample());
  buffers_.resize(size_t(numChannels));
  for (int32_t i = 0; i < numChannels; ++i) {
    Buffer& b = buffers_[size_t(i)];
    b.isInput = bufferInfos[i].isInput != ASIOFalse;
    b.channel = bufferInfos[i].channelNum;
    for (int h = 0; h < 2; ++h) {
      b.halves[h].assign(bytes, b.isInput ? 0 : kPattern);
      // The host gets raw pointers into the vectors. The halves are not resized afterwards, so the
      // pointers hold until the next successful createBuffers or disposeBuffers.
      bufferInfos[i].buffers[h] = b.halves[h].data();
    }
  }
  // A host that wanted time information would say so here; this one answers 0 to everything.
  const int32_t answer = callbacks->asioMessage(1, 0, nullptr, nullptr);
  Record("asioMessage 1 -> " + std::to_string(answer));
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::disposeBuffers() {
  Record("disposeBuffers");
  // Must come before the clearing, as Run walks buffers_ and calls through callbacks_. It also
  // covers a host that disposes without stopping.
  StopThread();
  buffers_.clear();
  callbacks_ = nullptr;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::controlPanel() {
  if (config_.Fails("controlPanel")) {
    Record("controlPanel FAIL");
    return ASE_NotPresent;
  }
  Record("controlPanel");
  // Plays the part of a user changing the buffer size in the panel: the next getBufferSize reports
  // the new value. At 0 nothing changes.
  if (config_.panelPreferred > 0) config_.preferred = config_.panelPreferred;
  return ASE_OK;
}

ASIOError CTestAsioDriverCore::future(int32_t selector, void*) {
  Record("future " + std::to_string(selector));
  return ASE_InvalidParameter;
}

ASIOError CTestAsioDriverCore::outputReady() {
  if (!config_.quiet) Record("outputReady");
  return ASE_OK;
}

}  // namespace asio
