// A voice filter on a small engine fixture: its parameter block, sources for the six input ports
// and an output buffer, plus independent long-double reference filters (textbook bilinear forms
// computed from tan() of the grid frequency, not from the engine's tables).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "core/MIDISynth.h"
#include "core/VoiceLanes.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "support/Pi.h"

namespace qvtest {

using qv::ParameterValue;
using Sig = std::vector<long double>;

inline void BuildFilterTestTables(int fs = 44100) {
  static bool built = false;
  if (!built) {
    qv::BuildLookupTables();
    qv::BuildShaperTables();
  }
  built = true;
  qv::BuildFilterTables(fs, 220);
}

// The ways this processor renders a filter: its own kernels, and the lanes of every lane set
// it runs (core/VoiceLanes.h), so that every sweep also covers each lane set's sample loops.
inline std::vector<int> FilterSimdPaths() {
  std::vector<int> paths;
  for (int set = qv::kVoiceLanesOff; set <= qv::WidestVoiceLaneSet(); ++set) paths.push_back(set);
  return paths;
}
inline const char* FilterSimdPathName(int path) {
  static const char* const names[] = {"own kernels", "SSE2 lanes", "AVX2 lanes", "AVX-512 lanes"};
  return path >= 0 && path <= 3 ? names[path] : "?";
}

// Selects a lane set for the scope and restores the one that was in use.
class FilterSimdPathScope {
 public:
  explicit FilterSimdPathScope(int path) : was_(qv::GetVoiceLaneSet()) { qv::SetVoiceLaneSet(path); }
  ~FilterSimdPathScope() { qv::SetVoiceLaneSet(was_); }
  FilterSimdPathScope(const FilterSimdPathScope&) = delete;
  FilterSimdPathScope& operator=(const FilterSimdPathScope&) = delete;

 private:
  int32_t was_;
};

// The engine values a filter reads.
class FilterTestEngine : public qv::CEngineContext {
 public:
  void SetMono(bool mono, bool legato) {
    monoFlag_ = mono;
    legatoFlag_ = legato;
  }
  void SetUnison(bool on, int count) {
    unisonFlag_ = on;
    unisonCount_ = int16_t(count);
  }
  void SetPortamentoBlocks(int blocks) { portamentoBlocks_ = blocks; }
};

// Port numbers.
enum { kPortEnvelope = 0, kPortAudio = 1, kPortCutoffMod = 2, kPortResonanceMod = 3, kPortGainMod = 4, kPortPanMod = 5 };

struct FilterRig {
  explicit FilterRig(int blockSize = 64, int unisonIndex = 0)
      : filter(44100, 8, qv::kModuleTypeMath, nullptr, int16_t(unisonIndex)),
        s0(44100, 8, 1, nullptr), s1(44100, 8, 1, nullptr), s2(44100, 8, 1, nullptr),
        s3(44100, 8, 1, nullptr), s4(44100, 8, 1, nullptr), s5(44100, 8, 1, nullptr) {
    words = engine.GetPatchImage()->words + qv::PatchBlockStart(qv::kBlockFilter1);
    for (int i = 0; i < qv::FilterWord::Count; ++i) words[i] = 0;
    for (int w : {qv::FilterWord::CutoffVelSens, qv::FilterWord::ResonanceVelSens, qv::FilterWord::GainVelSens,
                  qv::FilterWord::Gain, qv::FilterWord::Pan, qv::FilterWord::PanVelSens, qv::FilterWord::PanKeySens}) {
      Set(w, 64);
    }
    filter.SetEngine(&engine);
    filter.BindParams(words);
    SetBlockSize(blockSize);
    sources[0] = &s0; sources[1] = &s1; sources[2] = &s2; sources[3] = &s3; sources[4] = &s4; sources[5] = &s5;
    float* bufs[6] = {env, audio, mod, res, gain, pan};
    for (int p = 0; p < 6; ++p) sources[p]->SetOutputBuffer(bufs[p]);
    for (float& v : mod) v = 1.0f;
    res[0] = gain[0] = pan[0] = 1.0f;
    env[0] = 0.0f;
    Connect(kPortEnvelope);
    Connect(kPortAudio);
    filter.SetOutputBuffer(out);
  }

  void SetBlockSize(int n) {
    blockSize = n;
    filter.SetBlockSize(int16_t(n), int16_t(n));
  }
  void Set(int word, int step) { words[word] = ParameterValue(step << 7); }
  void SetRaw(int word, int value) { words[word] = ParameterValue(value); }
  void Connect(int port) { ASSERT_TRUE(filter.ConnectInput(sources[port], port)); }
  void Disconnect(int port) { filter.DisconnectInput(port); }

  // Note-on of a filter type as the voice does it: layout, NoteOn, kernel choice.
  void Start(int type, bool stereo, bool modulated, int note = 60, int velocity = 100, int distortion = 0) {
    Set(qv::FilterWord::FilterType, type);
    Set(qv::FilterWord::Distortion, distortion);
    if (modulated && !filter.inputs[kPortCutoffMod].connected) Connect(kPortCutoffMod);
    if (!modulated && filter.inputs[kPortCutoffMod].connected) Disconnect(kPortCutoffMod);
    filter.channelMode = int16_t(stereo ? 2 : 1);
    filter.note = int16_t(note);
    filter.velocity = int16_t(velocity);
    filter.NoteOn();
    filter.SelectRenderKernels();
  }
  // Through the filter's kernel, or, while a lane set is in use and the kernel runs in lanes,
  // the way the engine renders it then: prepared, its sample loop in a lane group of one, and
  // panned into the output.
  void Render(bool add = false) {
    filter.addToOutput = add;
    if (qv::GetVoiceLaneSet() == qv::kVoiceLanesOff || !filter.HasLaneKernel()) {
      filter.Render();
      return;
    }
    if (filter.state == qv::kModuleIdle) {
      if (!add) std::fill(out, out + 2 * blockSize, 0.0f);
      return;
    }
    filter.PrepareLane(laneOut);
    qv::CSweepingFilter2* f = &filter;
    qv::RunVoiceFilterLanes(&f, 1);
    filter.MixLaneOutput(out, add);
  }
  int Channels() const { return filter.channelMode == 1 ? 1 : 2; }

  FilterTestEngine engine;
  ParameterValue* words = nullptr;
  qv::CSweepingFilter2 filter;
  qv::CMIDISynth s0, s1, s2, s3, s4, s5;
  qv::CMIDISynth* sources[6] = {};
  int blockSize = 64;
  alignas(16) float env[4] = {};
  alignas(16) float audio[256] = {};
  alignas(16) float mod[256] = {};
  alignas(16) float res[4] = {};
  alignas(16) float gain[4] = {};
  alignas(16) float pan[4] = {};
  alignas(16) float out[512] = {};
  alignas(16) float laneOut[256] = {};
};

// ---- independent references ----

inline long double GridFrequency(long double index) {
  return 20000.0L / std::exp2(32.0L / 3.0L) * std::exp2((32.0L / 3.0L) * index / 8191.0L);
}
inline long double WarpAt(long double index, int fs = 44100) { return std::tan(kPiL * GridFrequency(index) / fs); }
inline long double ResonanceAt(int step) { return 0.5L * std::pow(200.0L, step / 127.0L); }
// "Gain" curve: 0.25 at step 1 (and 0) to 4 at step 127, 1 at step 64.
inline long double GainAt(int step) { return 0.25L * std::pow(16.0L, (step < 1 ? 0 : step - 1) / 126.0L); }

inline Sig Delay(const Sig& x, int d) {
  Sig y(x.size(), 0.0L);
  for (size_t i = size_t(d); i < x.size(); ++i) y[i] = x[i - size_t(d)];
  return y;
}
inline Sig Scale(const Sig& x, long double k) {
  Sig y(x);
  for (auto& v : y) v *= k;
  return y;
}
inline Sig Sum(const Sig& a, const Sig& b) {
  Sig y(a);
  for (size_t i = 0; i < y.size(); ++i) y[i] += b[i];
  return y;
}

enum class Shape { Lowpass, Highpass, Bandpass, Bandstop, Allpass };

// First-order bilinear sections at warp g (undelayed). The all-pass is (p - z^-1)/(1 - p z^-1).
inline Sig OnePole(Shape s, long double g, const Sig& x) {
  const long double p = (1 - g) / (1 + g);
  long double b0, b1;
  if (s == Shape::Lowpass) b0 = b1 = g / (1 + g);
  else if (s == Shape::Highpass) b0 = 1 / (1 + g), b1 = -b0;
  else b0 = p, b1 = -1;
  Sig y(x.size());
  long double x1 = 0, y1 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    y[i] = b0 * x[i] + b1 * x1 + p * y1;
    x1 = x[i];
    y1 = y[i];
  }
  return y;
}

// Textbook bilinear biquads with Q = R at warp K = g (direct form I, undelayed).
inline Sig Biquad(Shape s, long double g, long double q, const Sig& x) {
  const long double a0 = 1 + g / q + g * g;
  const long double a1 = 2 * (g * g - 1) / a0, a2 = (1 - g / q + g * g) / a0;
  long double b0, b1, b2;
  switch (s) {
    case Shape::Lowpass: b0 = g * g / a0; b1 = 2 * b0; b2 = b0; break;
    case Shape::Highpass: b0 = 1 / a0; b1 = -2 * b0; b2 = b0; break;
    case Shape::Bandpass: b0 = (g / q) / a0; b1 = 0; b2 = -b0; break;
    case Shape::Bandstop: b0 = (1 + g * g) / a0; b1 = a1; b2 = b0; break;
    default: b0 = a2; b1 = a1; b2 = 1; break;
  }
  Sig y(x.size());
  long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    y[i] = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y[i];
  }
  return y;
}

// Largest |a - b| relative to the larger of 1e-3 and the peak of b.
inline double RelativeError(const std::vector<float>& a, const Sig& b) {
  long double peak = 1e-3L, err = 0;
  for (size_t i = 0; i < b.size(); ++i) peak = std::max(peak, std::fabs(b[i]));
  for (size_t i = 0; i < b.size(); ++i) err = std::max(err, std::fabs(a[i] - b[i]));
  return double(err / peak);
}

// Deterministic test signal in -amp..amp with distinct values.
inline Sig Noise(size_t n, long double amp, uint32_t seed = 12345) {
  Sig x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amp * ((seed >> 8) / 8388608.0L - 1.0L);
  }
  return x;
}

}  // namespace qvtest
