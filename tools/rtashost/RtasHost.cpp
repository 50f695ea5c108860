/*
 * Drives an opened module through one dispatch function and answers the module's calls back
 * through a table of static functions that recover the host from their context pointer. Open must
 * succeed before a process is set up, and Close drops the process table. Each process has two
 * names: the host's token, which the services use, and the module's handle, which callers pass in.
 * Renders are packed as closures and passed to the audio thread through a single job slot guarded
 * by jobLock_. A separate lock_ guards processes, MIDI queues and notifications, and is never held
 * while the module is being called.
 */
#include "rtashost/RtasHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvhost {

namespace {
constexpr int32_t kFixedCallFrames = 32;
}  // namespace

CRtasHost::CRtasHost() {
  services_.size = sizeof(QvHostServices);
  services_.context = this;
  services_.GetSampleRate = &ServiceSampleRate;
  services_.OpenMidiConnection = &ServiceOpenMidi;
  services_.CloseMidiConnection = &ServiceCloseMidi;
  services_.EnableMidiNode = &ServiceEnableNode;
  services_.TakeMidiEvents = &ServiceTakeMidi;
  services_.GetConnectionCount = &ServiceConnectionCount;
  services_.GetTempo = &ServiceTempo;
  services_.ControlChanged = &ServiceControlChanged;
  services_.ControlTouched = &ServiceControlTouched;
  // Started last, when the services table is filled and the members are initialised, because the
  // thread begins waiting on the job fields at once.
  audioThread_ = std::thread([this] { AudioThreadMain(); });
}

// A render that is already running finishes before join returns; a job still waiting in the slot
// is dropped, since the thread tests stopping_ first.
CRtasHost::~CRtasHost() {
  {
    std::lock_guard<std::mutex> g(jobLock_);
    stopping_ = true;
  }
  jobSignal_.notify_all();
  audioThread_.join();
}

// ---- module ----

int32_t CRtasHost::Open(const ModuleEntries& entries) {
  if (!entries.open || !entries.newPlugIn || !entries.getRoutineDescriptor || !entries.close) return kQvErrorBadArgument;
  entries_ = entries;
  int32_t r = entries_.open(entries_.module, &services_);
  if (r != kQvOk) return r;
  if (!entries_.newPlugIn()) return kQvErrorFailed;
  dispatch_ = entries_.getRoutineDescriptor(kQvSelectorDispatch);
  if (!dispatch_) return kQvErrorFailed;
  std::memset(&typeInfo_, 0, sizeof typeInfo_);
  return dispatch_(kQvOpGetTypeInfo, nullptr, &typeInfo_);
}

// The module closes while its processes are still in the table, so a service call made during
// closing can still find its token. lock_ is taken only afterwards: those services take it too,
// and it is not recursive.
void CRtasHost::Close() {
  if (entries_.close) entries_.close();
  dispatch_ = nullptr;
  std::lock_guard<std::mutex> g(lock_);
  processes_.clear();
}

int32_t CRtasHost::Call(int32_t opcode, void* process, void* args) {
  return dispatch_ ? dispatch_(opcode, process, args) : kQvErrorNotReady;
}

// ---- processes ----

void* CRtasHost::SetUpProcess(int16_t index, int32_t* result) {
  intptr_t token;
  {
    std::lock_guard<std::mutex> g(lock_);
    token = nextToken_++;
    // The entry exists before the module hears of the token, so a MIDI connection opened during
    // set-up finds its process. The lock is released before the call for the same reason.
    processes_[token] = ProcessState{};
  }
  QvSetUpArgs a{};
  a.index = index;
  a.token = token;
  const int32_t r = Call(kQvOpSetUpProcess, nullptr, &a);
  // A failed dispatch reports its own code; otherwise the result the module left in the arguments
  // counts. The process is judged by its handle alone, and a null one removes the entry again.
  if (result) *result = r == kQvOk ? a.result : r;
  std::lock_guard<std::mutex> g(lock_);
  if (!a.process) {
    processes_.erase(token);
    return nullptr;
  }
  processes_[token].handle = a.process;
  return a.process;
}

void CRtasHost::DestroyProcess(void* process) {
  // The module goes first, while the token still resolves for whatever it closes on the way out.
  Call(kQvOpDestroyProcess, process, nullptr);
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = processes_.begin(); it != processes_.end(); ++it) {
    if (it->second.handle == process) {
      processes_.erase(it);
      break;
    }
  }
}

// The caller must hold lock_, and keep it for as long as it uses the returned pointer. The search
// is linear because the map is keyed by token, not by handle.
CRtasHost::ProcessState* CRtasHost::FindState(void* handle) {
  for (auto& p : processes_)
    if (p.second.handle == handle) return &p.second;
  return nullptr;
}

intptr_t CRtasHost::TokenOf(void* process) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& p : processes_)
    if (p.second.handle == process) return p.first;
  // Tokens count up from 1, so 0 can stand for an unknown handle.
  return 0;
}

uint32_t CRtasHost::GetClock(void* process) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& p : processes_)
    if (p.second.handle == process) return p.second.clock;
  return 0;
}

void CRtasHost::QueueMidi(void* process, int32_t node, uint32_t stamp, uint8_t status, uint8_t data1, uint8_t data2) {
  std::lock_guard<std::mutex> g(lock_);
  ProcessState* s = FindState(process);
  if (!s || node < 0 || node > 1) return;
  std::vector<QvHostMidiEvent>& q = s->queue[node];
  QvHostMidiEvent e{stamp, status, data1, data2, 0};
  // Kept in time order; events of one time keep the order they were queued in.
  auto at = std::upper_bound(q.begin(), q.end(), e,
                             [](const QvHostMidiEvent& a, const QvHostMidiEvent& b) { return a.stamp < b.stamp; });
  q.insert(at, e);
}

int32_t CRtasHost::QueuedMidi(void* process, int32_t node) const {
  std::lock_guard<std::mutex> g(lock_);
  for (const auto& p : processes_)
    if (p.second.handle == process && node >= 0 && node <= 1) return int32_t(p.second.queue[node].size());
  return 0;
}

// ---- rendering ----

int32_t CRtasHost::RenderVariable(void* process, int32_t count, float* left, float* right,
                                  const std::vector<const float*>& inputs) {
  return RunOnAudioThread(VariableJob(process, count, left, right, inputs));
}

void CRtasHost::StartRenderVariable(void* process, int32_t count, float* left, float* right,
                                    const std::vector<const float*>& inputs) {
  StartJob(VariableJob(process, count, left, right, inputs));
}

std::function<int32_t()> CRtasHost::VariableJob(void* process, int32_t count, float* left, float* right,
                                                const std::vector<const float*>& inputs) {
  // Captures copies, so the list of input pointers outlives the caller's vector, but the sample
  // blocks behind them must stay valid until Wait returns. The clock is read when the job runs,
  // and it advances even if the module returns an error.
  return [=]() {
    float* outputs[2] = {left, right};
    const int32_t r = CallRender(kQvOpRenderVariable, process, inputs, outputs, count, GetClock(process), count, 0);
    AdvanceClock(process, count);
    return r;
  };
}

int32_t CRtasHost::RenderFixed(void* process, int32_t length, float* left, float* right,
                               const std::vector<const float*>& inputs) {
  return RunOnAudioThread([=]() {
    const uint32_t clock = GetClock(process);
    int32_t first = kQvOk;
    std::vector<const float*> in(inputs.size());
    // A length of 100 gives calls of 32, 32, 32 and 4 frames with indexes 0 to 3, all carrying the
    // same time stamp and the length 100. A failing call does not stop the rest, and a length of 0
    // or less makes no call and returns kQvOk.
    for (int32_t call = 0, start = 0; start < length; ++call, start += kFixedCallFrames) {
      const int32_t frames = std::min(kFixedCallFrames, length - start);
      for (size_t i = 0; i < inputs.size(); ++i) in[i] = inputs[i] ? inputs[i] + start : nullptr;
      float* outputs[2] = {left + start, right + start};
      const int32_t r = CallRender(kQvOpRenderFixed, process, in, outputs, frames, clock, length, call);
      if (r != kQvOk && first == kQvOk) first = r;
    }
    AdvanceClock(process, length);
    return first;
  });
}

int32_t CRtasHost::CallRender(int32_t opcode, void* process, const std::vector<const float*>& inputs,
                              float* const* outputs, int32_t count, uint32_t timeStamp, int32_t length,
                              int32_t call) {
  QvRenderArgs a{};
  a.inputs = inputs.empty() ? nullptr : inputs.data();
  a.inputCount = int32_t(inputs.size());
  a.outputs = outputs;
  a.outputCount = 2;
  a.count = count;
  a.timeStamp = timeStamp;
  a.hostBufferLength = length;
  a.callIndex = call;
  return Call(opcode, process, &a);
}

void CRtasHost::AdvanceClock(void* process, int32_t frames) {
  std::lock_guard<std::mutex> g(lock_);
  // The clock is unsigned and wraps after 2^32 samples, about 27 hours at 44100 Hz. A negative
  // count leaves it where it is.
  if (ProcessState* s = FindState(process)) s->clock += uint32_t(frames > 0 ? frames : 0);
}

int32_t CRtasHost::RunOnAudioThread(std::function<int32_t()> job) {
  StartJob(std::move(job));
  return Wait();
}

void CRtasHost::StartJob(std::function<int32_t()> job) {
  std::unique_lock<std::mutex> g(jobLock_);
  // The slot stays taken until Wait collects the result, so each start needs its own Wait; a
  // second start on the same thread without one would block here for good.
  jobSignal_.wait(g, [this] { return !jobPending_; });
  job_ = std::move(job);
  jobPending_ = true;
  jobDone_ = false;
  jobSignal_.notify_all();
}

int32_t CRtasHost::Wait() {
  std::unique_lock<std::mutex> g(jobLock_);
  jobSignal_.wait(g, [this] { return !jobPending_ || jobDone_; });
  // With no job started there is nothing to wait for, and the answer is kQvOk.
  if (!jobPending_) return kQvOk;
  jobPending_ = false;
  jobSignal_.notify_all();
  return jobResult_;
}

void CRtasHost::AudioThreadMain() {
  std::unique_lock<std::mutex> g(jobLock_);
  for (;;) {
    // jobDone_ keeps a finished job from being run again before Wait has collected it.
    jobSignal_.wait(g, [this] { return stopping_ || (jobPending_ && !jobDone_); });
    if (stopping_) return;
    std::function<int32_t()> job = std::move(job_);
    // The job runs unlocked, so the main thread can enter Wait, or set stopping_, during a long
    // render.
    g.unlock();
    const int32_t r = job();
    g.lock();
    jobResult_ = r;
    jobDone_ = true;
    jobSignal_.notify_all();
  }
}

// ---- services ----

double CRtasHost::ServiceSampleRate(void* context) { return static_cast<CRtasHost*>(context)->sampleRate_; }

int32_t CRtasHost::ServiceOpenMidi(void* context, intptr_t token) {
  auto* h = static_cast<CRtasHost*>(context);
  const int32_t r = h->midiResult_;
  if (r == 0) {
    std::lock_guard<std::mutex> g(h->lock_);
    auto it = h->processes_.find(token);
    if (it != h->processes_.end()) it->second.midiOpen = true;
  }
  // Sent after the block above has released lock_, because Notify takes it again. A refused
  // connection is reported too, with its code as the value.
  h->Notify(Notification{Notification::kMidiOpened, token, 0, r, std::string()});
  return r;
}

int32_t CRtasHost::ServiceCloseMidi(void* context, intptr_t token) {
  auto* h = static_cast<CRtasHost*>(context);
  {
    std::lock_guard<std::mutex> g(h->lock_);
    auto it = h->processes_.find(token);
    if (it != h->processes_.end()) it->second.midiOpen = false;
  }
  h->Notify(Notification{Notification::kMidiClosed, token, 0, 0, std::string()});
  return 0;
}

void CRtasHost::ServiceEnableNode(void* context, intptr_t token, int32_t node, const char* name) {
  static_cast<CRtasHost*>(context)->Notify(
      Notification{Notification::kNodeEnabled, token, node, 0, std::string(name ? name : "")});
}

int32_t CRtasHost::ServiceTakeMidi(void* context, intptr_t token, int32_t node, uint32_t endStamp,
                                   QvHostMidiEvent* out, int32_t capacity) {
  auto* h = static_cast<CRtasHost*>(context);
  std::lock_guard<std::mutex> g(h->lock_);
  auto it = h->processes_.find(token);
  if (it == h->processes_.end() || node < 0 || node > 1 || !out || capacity <= 0) return 0;
  std::vector<QvHostMidiEvent>& q = it->second.queue[node];
  int32_t n = 0;
  // The queue is sorted, so the first event at or past endStamp ends the search. With stamps 0, 40
  // and 64 and an endStamp of 64, the first two are taken and 64 stays for the next call, as do
  // events beyond capacity.
  while (n < capacity && size_t(n) < q.size() && q[size_t(n)].stamp < endStamp) {
    out[n] = q[size_t(n)];
    ++n;
  }
  q.erase(q.begin(), q.begin() + n);
  return n;
}

int32_t CRtasHost::ServiceConnectionCount(void* context) {
  return static_cast<CRtasHost*>(context)->connectionCount_.load();
}

double CRtasHost::ServiceTempo(void* context) { return static_cast<CRtasHost*>(context)->tempo_.load(); }

void CRtasHost::ServiceControlChanged(void* context, intptr_t token, int32_t control, int32_t value) {
  static_cast<CRtasHost*>(context)->Notify(
      Notification{Notification::kControlChanged, token, control, value, std::string()});
}

void CRtasHost::ServiceControlTouched(void* context, intptr_t token, int32_t control, int32_t touched) {
  static_cast<CRtasHost*>(context)->Notify(Notification{
      touched ? Notification::kControlTouched : Notification::kControlReleased, token, control, 0, std::string()});
}

void CRtasHost::Notify(Notification n) {
  std::lock_guard<std::mutex> g(lock_);
  notifications_.push_back(std::move(n));
}

std::vector<Notification> CRtasHost::TakeNotifications() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Notification> out;
  // The swap empties the list under the lock, so a notification is handed out once, in order of
  // arrival.
  out.swap(notifications_);
  return out;
}

// ---- files and codes ----

namespace {
// Lowest byte first, as RIFF files need: 0x01020304 is written as 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
}  // namespace

bool WriteWavFile(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                  int32_t sampleRate) {
  const size_t frames = std::min(left.size(), right.size());
  // Two channels of 4 bytes make 8 bytes a frame. The RIFF size adds the 36 header bytes that
  // follow it: 1000 frames give 8000 and 8036.
  const uint32_t dataBytes = uint32_t(frames * 8);
  std::string h;
  h += "RIFF";
  Put32(h, 36 + dataBytes);
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 3);  // IEEE float
  Put16(h, 2);
  Put32(h, uint32_t(sampleRate));
  Put32(h, uint32_t(sampleRate) * 8);
  Put16(h, 8);
  Put16(h, 32);
  h += "data";
  Put32(h, dataBytes);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
  for (size_t i = 0; ok && i < frames; ++i) {
    const float pair[2] = {left[i], right[i]};
    ok = std::fwrite(pair, sizeof pair, 1, f) == 1;
  }
  // fclose stands first so that the file is closed even after a failed write, and an error while
  // flushing counts as failure.
  return std::fclose(f) == 0 && ok;
}

// The highest byte comes first, so 0x71767274 reads "qvrt".
std::string CodeText(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((code >> shift) & 0xFF);
  return s;
}

uint32_t CodeFromText(const std::string& text) {
  uint32_t code = 0;
  // Short text is filled with zero bytes, so "ab" gives 0x61620000, and characters past the fourth
  // are ignored. The cast keeps a negative char from setting the higher bits.
  for (size_t i = 0; i < 4; ++i) code = (code << 8) | (i < text.size() ? uint8_t(text[i]) : 0u);
  return code;
}

}  // namespace qvhost
