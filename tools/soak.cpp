// Render soak: one plug-in instance driven through its AEffect record, as a host drives it, by a
// seeded random stream: notes, controllers, pitch bend, program changes, host parameter changes,
// staged presets (setChunk, whole and partial) and library programs, latch, all-notes-off, tempo
// changes; host blocks of 1..4096 frames, calls shorter than the block, and sample-rate changes
// while suspended. It fails on the first sample that is not finite, on a voice still active once
// a final all-notes-off and the longest tail have passed, and on heap growth between the end of
// the warm-up and the end of the run. The output hash is the same for the same seed: --repeat
// plays the run twice in one process and compares.
//   soak [-s SEED] [-t SECONDS | -m MINUTES] [--repeat] [-q] [--hold CODES] [--play CHUNK]
// --hold f1cm,f2cm keeps those parameters at their defaults (to soak on past a known finding).
// Built in the sanitizer tree (native); scripts/soak runs it for minutes, the tests for seconds.
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_SOAK_ASAN 1
#endif
#ifdef QV_SOAK_ASAN
// The address sanitizer's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "core/EngineParams.h"
#include "core/MIDISynth.h"
#include "params/ChunkDataParser.h"
#include "params/EngineRandom.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "tools/SeededRandom.h"
#include "tools/vsthost/VstHost.h"
#include "vst/QuillarventEffect.h"
#include "vst/VstEntry.h"

using namespace qv;

namespace {

using Random = qvtools::SeededRandom;

size_t HeapInUse() {
#ifdef QV_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  // Chunks above glibc's mmap threshold are not in the arena's count; the threshold rises when
  // such a chunk is freed, so the same buffer allocated again later lands in the arena: counting
  // both keeps that move from reading as growth.
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

const int32_t kRates[] = {44100, 48000, 22050, 32000, 88200, 96000};
constexpr int kPresetPool = 6;   // staged chunks, library programs and bank slots
constexpr int kMaxHeld = 12;     // keys held at once by the stream
constexpr double kTailLimitSeconds = 180.0;

struct Figures {
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the output's bit patterns
  double audioSeconds = 0.0;
  int64_t frames = 0;
  int64_t calls = 0;
  int64_t events = 0;
  int64_t noteOns = 0;
  int64_t parameterChanges = 0;
  int64_t stagedPresets = 0;
  int64_t programs = 0;
  int64_t allNotesOff = 0;
  int64_t rateChanges = 0;
  int64_t segments = 0;
  int32_t smallestBlock = 1 << 30;
  int32_t largestBlock = 0;
  int32_t mostActive = 0;
  double mutedSeconds = 0.0;  // rendered while the engine was muted (no block size fitted)
  int32_t activeAtEnd = 0;  // voices active when the final all-notes-off came
  double peak = 0.0;
  double tailSeconds = 0.0;
  long long heapGrowth = 0;
  size_t heapBaseline = 0;
  size_t heapPeak = 0;
  std::string failure;
};

class Soak {
 public:
  Soak(uint64_t seed, const std::string& root, bool quiet, const std::vector<int32_t>& held)
      : rnd_(seed), seed_(seed), root_(root), quiet_(quiet) {
    for (int32_t i : held) heldParameter_[i] = true;
  }

  bool Prepare();
  Figures Run(double seconds);
  // Plays a chord on a state saved by SaveState for some seconds at 44100 Hz in blocks of 512
  // and prints the peak of every second; false on a sample that is not finite.
  bool Play(const std::vector<uint8_t>& chunk, double seconds);

 private:
  CQuillarventEffect* Effect() const { return static_cast<CQuillarventEffect*>(host_.Effect()->object); }
  CSynthEngine* Engine() const { return Effect()->GetEngine(); }
  void Suspend() { host_.Dispatch(vst2::effMainsChanged, 0, 0); }
  void Resume() { host_.Dispatch(vst2::effMainsChanged, 0, 1); }
  void SetBlock(int32_t block) {
    host_.settings.blockAnswer = block;
    host_.Dispatch(vst2::effSetBlockSize, 0, block);
  }
  void SetRate(int32_t rate) {
    rate_ = rate;
    host_.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, float(rate));
  }
  int32_t PickBlock();
  void Call(int32_t frames, bool withEvents);
  void QueueRandomEvents(int32_t frames);
  void UiAction(int32_t frames);
  bool CheckOutput(int32_t frames);
  int32_t ActiveVoices() const;
  // The recent host actions, told when the run fails.
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A ring of fixed lines, so that the soak's own bookkeeping allocates nothing while it runs.
  static constexpr int kRecent = 24;
  char recent_[kRecent][160] = {};
  int64_t recentCount_ = 0;
  // Parameters the stream never changes (--hold): they keep their defaults everywhere.
  bool heldParameter_[kVstParameterCount] = {};
  // The instance's state as its chunk, into soak-seed<N>.chunk in the working folder.
  void SaveState() {
    const std::vector<uint8_t> chunk = host_.GetChunk();
    const std::string name = "soak-seed" + std::to_string(seed_) + ".chunk";
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
      std::fwrite(chunk.data(), 1, chunk.size(), file);
      std::fclose(file);
      std::fprintf(stderr, "soak: the instance's state is in %s\n", name.c_str());
    }
  }
  bool WritePresetFiles();

  Random rnd_;
  uint64_t seed_;
  std::string root_;
  bool quiet_;
  qvhost::CVstHost host_;
  int32_t rate_ = 44100;
  int32_t block_ = 512;
  double tempo_ = 120.0;
  double samplePos_ = 0.0;
  std::vector<float> left_, right_;
  std::vector<std::vector<uint8_t>> chunks_;  // whole and partial chunks, as a host keeps them
  bool held_[128] = {};
  int32_t heldCount_ = 0;
  Figures f_;
};

// Presets of random words written by the store's own savers: whole ones into the presets folder
// (the library's programs), partial ones beside them, and a bank naming both kinds.
bool Soak::WritePresetFiles() {
  char folder[256];
  if (!GetPresetsFolder(folder, 255) || !CreateFolderTree(folder)) return false;
  const std::string presets = folder;
  const std::string partials = presets + "/Partial Presets";
  if (!CreateFolderTree(partials.c_str())) return false;
  std::string bank;
  CComplexMidiSynthPreset store(0, nullptr, -1);
  ChunkDataParser whole, partial;
  whole.SetKind(kChunkKindPreset, 0);
  partial.SetKind(kChunkKindPartial, 1);
  for (int k = 0; k < kPresetPool; ++k) {
    store.LoadDefaultValues();
    store.SetDefaultMidiLinks();
    for (int n = 0; n < 300; ++n) {
      const int32_t index = rnd_.Below(kSynthParamCount), step = rnd_.Below(128);
      if (!heldParameter_[index]) store.SetParameterRaw(index, step, false);
    }
    const std::string name = "Soak " + std::to_string(k) + ".tfx";
    store.SavePresetToChunk(whole);
    if (whole.SaveToFile((presets + "/" + name).c_str()) != kChunkOk) return false;
    const uint8_t groups[] = {uint8_t(rnd_.Below(40)), uint8_t(40 + rnd_.Below(40)), 255};
    store.SavePartialPresetToChunk(partial, groups, false);
    if (partial.SaveToFile((partials + "/" + name).c_str()) != kChunkOk) return false;
    bank += std::to_string(2 * k) + "=" + name + "\n";
    bank += std::to_string(2 * k + 1) + "=Partial Presets/" + name + "\n";
  }
  char bankPath[256];
  if (!GetProgramBankPath(bankPath, 255)) return false;
  const std::string bankFolder = std::string(bankPath).substr(0, std::string(bankPath).rfind('/'));
  if (!CreateFolderTree(bankFolder.c_str())) return false;
  FILE* file = std::fopen(bankPath, "wb");
  if (!file) return false;
  std::fwrite(bank.data(), 1, bank.size(), file);
  std::fclose(file);
  if (PresetLibrary) PresetLibrary->Rescan();
  ReloadProgramBank();
  return true;
}

bool Say(const char* what) {
  std::fprintf(stderr, "soak: %s\n", what);
  return false;
}

bool Soak::Prepare() {
  const std::string common = root_ + "/Common Files", plugin = root_ + "/Plugin";
  if (!CreateFolderTree(common.c_str()) || !CreateFolderTree(plugin.c_str())) return Say("no folders");
  SetCommonFilesFolderOverride(common.c_str());
  SetPluginFolderOverride(plugin.c_str());
  // The process-wide generator (engine seeds, the denormal noise) starts alike in every run.
  SeedEngineRandom(uint32_t(seed_));
  // The shared state first, so the library and the bank see the presets written below.
  if (!AcquireSharedEngine(kHostVst, 1, 0)) return Say("no shared state");
  if (!WritePresetFiles()) return Say("the preset files and the bank were not written");
  if (!host_.Create(VSTPluginMain)) return Say("no instance");
  host_.Start(float(rate_), block_);
  // Chunks as a host keeps them: the instance's own after random host parameter changes.
  for (int k = 0; k < kPresetPool; ++k) {
    for (int n = 0; n < 200; ++n) {
      const int32_t index = rnd_.Below(kVstParameterCount);
      const float value = rnd_.Unit();
      if (!heldParameter_[index]) host_.SetParameter(index, value);
    }
    chunks_.push_back(host_.GetChunk());
  }
  host_.Dispatch(vst2::effSetProgram, 0, 0);
  return true;
}

// Mostly sizes the engine takes (a multiple of 4 with an internal block of 16..128 dividing it);
// one segment in five a size of 1..4096 at random, most of which it refuses and stays silent.
int32_t Soak::PickBlock() {
  switch (rnd_.Below(10)) {
    case 0: return rnd_.Range(1, 16);
    case 1: return rnd_.Range(1, 4096);
    case 2:
    case 3: return 1 << rnd_.Range(4, 12);  // 16..4096
    case 4: return 4 * rnd_.Range(4, 32);   // 16..128
    default: return 16 * rnd_.Range(1, 256);
  }
}

void Soak::QueueRandomEvents(int32_t frames) {
  // About 25 events a second, at random frames of the call, in time order.
  const double expected = 25.0 * frames / rate_;
  int32_t n = int32_t(expected);
  if (rnd_.Chance(expected - n)) ++n;
  n = std::min(n, 64);
  int32_t at[64];
  for (int32_t i = 0; i < n; ++i) at[i] = rnd_.Below(frames);
  std::sort(at, at + n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = at[i];
    const int32_t kind = rnd_.Below(100);
    if (kind < 55) {
      // Notes: press while few are held, else release one.
      if (heldCount_ < kMaxHeld && (heldCount_ == 0 || rnd_.Chance(0.5))) {
        const int key = rnd_.Range(24, 108);
        host_.QueueEvent(d, 0x90, uint8_t(key), uint8_t(rnd_.Range(1, 127)));
        if (!held_[key]) ++heldCount_;
        held_[key] = true;
        ++f_.noteOns;
      } else {
        int key = rnd_.Range(0, 127);
        while (!held_[key]) key = (key + 1) & 127;
        // Half of the releases as a note-on of velocity 0, as many keyboards send them.
        if (rnd_.Chance(0.5)) host_.QueueEvent(d, 0x80, uint8_t(key), uint8_t(rnd_.Below(128)));
        else host_.QueueEvent(d, 0x90, uint8_t(key), 0);
        held_[key] = false;
        --heldCount_;
      }
    } else if (kind < 80) {
      host_.QueueEvent(d, 0xB0, uint8_t(rnd_.Range(1, 119)), uint8_t(rnd_.Below(128)));
    } else if (kind < 92) {
      host_.QueueEvent(d, 0xE0, uint8_t(rnd_.Below(128)), uint8_t(rnd_.Below(128)));
    } else if (kind < 97) {
      host_.QueueEvent(d, 0xD0, uint8_t(rnd_.Below(128)), 0);
    } else if (kind < 99) {
      host_.QueueEvent(d, 0xC0, uint8_t(rnd_.Below(2 * kPresetPool + 2)), 0);
      ++f_.programs;
    } else if (rnd_.Chance(0.2)) {
      // Controller 123: every held key lets go.
      host_.QueueEvent(d, 0xB0, 123, 0);
      std::memset(held_, 0, sizeof held_);
      heldCount_ = 0;
      ++f_.allNotesOff;
    } else {
      host_.QueueEvent(d, 0xB0, 64, uint8_t(rnd_.Below(128)));  // the sustain pedal
    }
    ++f_.events;
  }
  if (n > 0) host_.SendEvents();
}

// What a host's UI thread does between two process calls, at about these rates a second of
// audio: 8 parameter changes, 0.3 staged chunks, 0.15 library programs, 0.1 latch switches,
// 0.05 all-notes-off requests, 0.1 tempo changes.
void Soak::UiAction(int32_t frames) {
  const double s = double(frames) / rate_;
  if (rnd_.Chance(8.0 * s)) {
    const int32_t index = rnd_.Below(kVstParameterCount);
    const float value = rnd_.Unit();
    if (!heldParameter_[index]) host_.SetParameter(index, value);
    Note("parameter %d := %.6f", index, double(value));
    ++f_.parameterChanges;
  }
  if (rnd_.Chance(0.3 * s)) {
    const int32_t k = rnd_.Below(int32_t(chunks_.size()));
    host_.SetChunk(chunks_[size_t(k)]);
    Note("chunk %d staged", k);
    ++f_.stagedPresets;
  }
  if (rnd_.Chance(0.15 * s)) {
    const int32_t k = rnd_.Below(kPresetPool);
    host_.Dispatch(vst2::effSetProgram, 0, k);
    Note("program %d", k);
    ++f_.programs;
  }
  if (rnd_.Chance(0.1 * s)) host_.SetParameter(kParamKeyboardLatch, rnd_.Chance(0.5) ? 1.0f : 0.0f);
  if (rnd_.Chance(0.05 * s)) {
    Engine()->RequestAllNotesOff();
    std::memset(held_, 0, sizeof held_);
    heldCount_ = 0;
    ++f_.allNotesOff;
  }
  if (rnd_.Chance(0.1 * s)) tempo_ = 40.0 + 200.0 * double(rnd_.Unit());
}

void Soak::Note(const char* format, ...) {
  char* text = recent_[recentCount_++ % kRecent];
  const int n = std::snprintf(text, sizeof recent_[0], "frame %" PRId64 ": ", f_.frames);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + n, sizeof recent_[0] - size_t(n), format, args);
  va_end(args);
}

int32_t Soak::ActiveVoices() const {
  const CSynthEngine* e = Engine();
  int32_t active = e->GetActiveNodeCount();
  if (e->GetMonoVoice() && e->GetMonoVoice()->GetState() != kModuleIdle) ++active;
  for (int i = 0; i < e->GetRingSize(); ++i) {
    const VoiceRingNode* node = e->GetRingNode(i);
    if (node->note < 0 && node->voice && node->voice->GetState() != kModuleIdle) ++active;
  }
  return active;
}

bool Soak::CheckOutput(int32_t frames) {
  for (int c = 0; c < 2; ++c) {
    const float* x = c == 0 ? left_.data() : right_.data();
    for (int32_t i = 0; i < frames; ++i) {
      if (!std::isfinite(x[i])) {
        char text[200];
        std::snprintf(text, sizeof text, "sample %" PRId64 " of channel %d is %g (rate %d, block %d, call of %d)",
                      f_.frames + i, c, double(x[i]), rate_, block_, frames);
        f_.failure = text;
        for (int64_t k = std::max<int64_t>(0, recentCount_ - kRecent); k < recentCount_; ++k)
          std::fprintf(stderr, "  %s\n", recent_[k % kRecent]);
        SaveState();
        return false;
      }
      f_.peak = std::max(f_.peak, double(std::fabs(x[i])));
      uint32_t bits;
      std::memcpy(&bits, &x[i], 4);
      for (int b = 0; b < 4; ++b) {
        f_.hash ^= (bits >> (8 * b)) & 0xFF;
        f_.hash *= 0x100000001B3ull;
      }
    }
  }
  return true;
}

void Soak::Call(int32_t frames, bool withEvents) {
  if (withEvents) QueueRandomEvents(frames);
  host_.SetTime(samplePos_, tempo_);
  float* outputs[2] = {left_.data(), right_.data()};
  float* inputs[2] = {nullptr, nullptr};
  vst2::AEffect* a = host_.Effect();
  a->processReplacing(a, inputs, outputs, frames);
  samplePos_ += frames;
  ++f_.calls;
  if (CheckOutput(frames)) f_.frames += frames;
  f_.audioSeconds += double(frames) / rate_;
  if (Engine()->IsMuted()) f_.mutedSeconds += double(frames) / rate_;
  f_.mostActive = std::max(f_.mostActive, ActiveVoices());
}

Figures Soak::Run(double seconds) {
  left_.assign(kRenderBufferFrames, 0.0f);
  right_.assign(kRenderBufferFrames, 0.0f);
  // Warm-up: every rate once (a rate met for the first time builds its tables), the largest
  // block, every staged chunk and program once, so that what stays allocated afterwards is the
  // steady state.
  for (int32_t rate : kRates) {
    Suspend();
    SetRate(rate);
    SetBlock(4096);
    Resume();
    Call(4096, false);
  }
  for (const std::vector<uint8_t>& c : chunks_) {
    host_.SetChunk(c);
    Call(512, false);
  }
  for (int k = 0; k < kPresetPool; ++k) host_.Dispatch(vst2::effSetProgram, 0, k);
  // The test host's event lists at the most events a call of the stream queues.
  for (int k = 0; k < 65; ++k) host_.QueueEvent(k, 0xD0, 0, 0);
  host_.SendEvents();
  Call(512, false);
  f_.heapBaseline = f_.heapPeak = HeapInUse();
  const Figures warm = f_;

  double nextReport = 60.0;
  while (f_.failure.empty() && f_.audioSeconds - warm.audioSeconds < seconds) {
    // A segment: suspended, perhaps a new rate, a new block size, resumed.
    Suspend();
    if (f_.segments > 0 && rnd_.Chance(0.3)) {
      int32_t r = kRates[rnd_.Below(int32_t(sizeof kRates / sizeof kRates[0]))];
      if (r != rate_) ++f_.rateChanges;
      SetRate(r);
    }
    block_ = PickBlock();
    SetBlock(block_);
    f_.smallestBlock = std::min(f_.smallestBlock, block_);
    f_.largestBlock = std::max(f_.largestBlock, block_);
    Resume();
    ++f_.segments;
    const double length = 0.5 + 5.0 * double(rnd_.Unit());
    const int64_t end = f_.frames + int64_t(length * rate_);
    while (f_.failure.empty() && f_.frames < end) {
      // Calls of the block size render at once; shorter ones go through the shell's adapter.
      const int32_t frames = rnd_.Chance(0.6) ? block_ : rnd_.Range(1, block_);
      UiAction(frames);
      Call(frames, true);
    }
    f_.heapPeak = std::max(f_.heapPeak, HeapInUse());
    if (!quiet_ && f_.audioSeconds - warm.audioSeconds >= nextReport) {
      // The output hash only at the end: one taken halfway would read as another run's.
      std::printf("soak: %.0f s of audio, heap %+lld bytes since the warm-up, at most %d voices active\n",
                  f_.audioSeconds - warm.audioSeconds, (long long)HeapInUse() - (long long)f_.heapBaseline,
                  f_.mostActive);
      std::fflush(stdout);
      nextReport += 60.0;
    }
  }
  if (!f_.failure.empty()) return f_;

  // The end: the rate and block size the warm-up ended with (so the heap compares like with
  // like), two seconds of play, then latch off, controller 123 and the engine's own
  // all-notes-off, and render until every voice is free: no voice may outlast the longest tail.
  Suspend();
  SetRate(kRates[sizeof kRates / sizeof kRates[0] - 1]);
  block_ = 512;
  SetBlock(block_);
  Resume();
  for (const int64_t end = f_.frames + 2 * rate_; f_.failure.empty() && f_.frames < end;) Call(block_, true);
  f_.activeAtEnd = ActiveVoices();
  host_.SetParameter(kParamKeyboardLatch, 0.0f);
  host_.QueueEvent(0, 0xB0, 123, 0);
  host_.SendEvents();
  Engine()->RequestAllNotesOff();
  const int64_t start = f_.frames;
  while (f_.failure.empty() && ActiveVoices() > 0) {
    if (double(f_.frames - start) / rate_ > kTailLimitSeconds) {
      f_.failure = std::to_string(ActiveVoices()) + " voices still active " +
                   std::to_string(int(kTailLimitSeconds)) + " s after the final all-notes-off";
      break;
    }
    Call(block_, false);
  }
  f_.tailSeconds = double(f_.frames - start) / rate_;
  // Heap growth: what is allocated now against the end of the warm-up.
  f_.heapGrowth = (long long)HeapInUse() - (long long)f_.heapBaseline;
  f_.heapPeak = std::max(f_.heapPeak, HeapInUse());
  if (f_.failure.empty() && f_.heapGrowth > 16 * 1024)
    f_.failure = "the heap grew by " + std::to_string(f_.heapGrowth) + " bytes";
  f_.audioSeconds -= warm.audioSeconds;
  f_.mutedSeconds -= warm.mutedSeconds;
  return f_;
}

bool Soak::Play(const std::vector<uint8_t>& chunk, double seconds) {
  left_.assign(kRenderBufferFrames, 0.0f);
  right_.assign(kRenderBufferFrames, 0.0f);
  if (host_.SetChunk(chunk) == 0) return Say("the chunk was refused");
  block_ = 512;
  Call(block_, false);
  for (int key : {48, 55, 60, 64}) host_.QueueEvent(0, 0x90, uint8_t(key), 100);
  host_.SendEvents();
  for (int second = 0; second < int(seconds); ++second) {
    f_.peak = 0.0;
    for (int b = 0; b < rate_ / block_; ++b) {
      Call(block_, false);
      if (!f_.failure.empty()) {
        std::printf("second %d: %s\n", second, f_.failure.c_str());
        return false;
      }
    }
    std::printf("second %d: peak %.4g, active voices %d\n", second, f_.peak, ActiveVoices());
  }
  return true;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
void RemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

int Usage() {
  std::fprintf(stderr, "usage: soak [-s SEED] [-t SECONDS | -m MINUTES] [--repeat] [-q] [--hold CODES] [--play CHUNK]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  double seconds = 600.0;
  bool repeat = false, quiet = false;
  std::string play;
  std::vector<int32_t> held;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-s" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
    else if (a == "-t" && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (a == "-m" && i + 1 < argc) seconds = 60.0 * std::atof(argv[++i]);
    else if (a == "--repeat") repeat = true;
    else if (a == "-q") quiet = true;
    else if (a == "--play" && i + 1 < argc) play = argv[++i];
    else if (a == "--hold" && i + 1 < argc) {
      // Four-character codes separated by commas.
      for (const char* c = argv[++i]; *c;) {
        const int16_t index = std::strlen(c) >= 4 ? ParameterIndexFromCode(MakeParameterCode(c)) : int16_t(-1);
        if (index < 0) return Usage();
        held.push_back(index);
        c += 4;
        if (*c == ',') ++c;
      }
    }
    else return Usage();
  }
  if (!(seconds > 0.0)) return Usage();

  std::vector<Figures> runs;
  for (int run = 0; run < (repeat ? 2 : 1); ++run) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/qvsoak-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      std::fprintf(stderr, "soak: cannot make a folder under %s\n", pattern.c_str());
      return 1;
    }
    Figures f;
    {
      Soak soak(seed, pattern, quiet, held);
      if (!soak.Prepare()) {
        std::fprintf(stderr, "soak: cannot prepare the instance under %s\n", pattern.c_str());
        return 1;
      }
      if (!play.empty()) {
        FILE* file = std::fopen(play.c_str(), "rb");
        std::vector<uint8_t> chunk;
        if (file) {
          uint8_t buffer[4096];
          for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) chunk.insert(chunk.end(), buffer, buffer + n);
          std::fclose(file);
        }
        const bool ok = soak.Play(chunk, seconds);
        ReleaseSharedEngine();
        RemoveTree(pattern);
        return ok ? 0 : 1;
      }
      f = soak.Run(seconds);
    }
    ReleaseSharedEngine();
    RemoveTree(pattern);
    const std::string verdict = f.failure.empty() ? "ok" : "FAILED: " + f.failure;
    std::printf("soak seed %" PRIu64 ": %.1f s of audio in %" PRId64 " calls, %" PRId64 " segments, host blocks %d to %d,"
                " %" PRId64 " rate changes\n"
                "  events %" PRId64 " (note-ons %" PRId64 "), parameter changes %" PRId64 ", staged presets %" PRId64
                ", programs %" PRId64 ", all-notes-off %" PRId64 "\n"
                "  muted %.1f s (host blocks the engine refused); voices: at most %d active, %d at the final"
                " all-notes-off, the last freed %.2f s after it\n"
                "  largest sample %.3g (%+.1f dBFS, 1.0 being full scale); heap growth %lld bytes\n"
                "  output hash %016" PRIx64 " (FNV-1a over every sample of the run): %s\n",
                seed, f.audioSeconds, f.calls, f.segments, f.smallestBlock, f.largestBlock, f.rateChanges, f.events,
                f.noteOns, f.parameterChanges, f.stagedPresets, f.programs, f.allNotesOff, f.mutedSeconds,
                f.mostActive, f.activeAtEnd, f.tailSeconds, f.peak, f.peak > 0.0 ? 20.0 * std::log10(f.peak) : -999.0,
                f.heapGrowth, f.hash, verdict.c_str());
    std::fflush(stdout);
    if (!f.failure.empty()) return 1;
    runs.push_back(f);
  }
  if (repeat && runs[0].hash != runs[1].hash) {
    std::printf("soak: FAILED: the two runs of seed %" PRIu64 " gave output hashes %016" PRIx64 " and %016" PRIx64
                "\n", seed, runs[0].hash, runs[1].hash);
    return 1;
  }
  if (repeat)
    std::printf("soak: the two runs of seed %" PRIu64 " gave the same output hash %016" PRIx64 "\n", seed, runs[0].hash);
  return 0;
}
