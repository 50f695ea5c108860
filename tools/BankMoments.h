// When the factory bank's level rules strike their chords. A fresh instance starts some of its
// parts at once and runs them whatever the keys do: a "Monophonic" modulator (one for every
// voice, with its envelope), the tremolo, chorus and vibrato LFOs and the controller LFOs. What a
// chord sounds like then depends on when it comes, so the rules strike it every quarter second
// over the longest cycle among those parts; a program without any sounds alike at every moment
// and is struck once. tests/vst/FactoryPresetsTest.cpp and tools/listen_presets.cpp both take
// their moments from here, so the tool prints the figures the test judges.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ModulatorMath.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"

namespace qvbank {

// A quarter second apart, over at most 10 s (the slowest rate of the curve, 0.1 Hz).
constexpr double kMomentStep = 0.25;
constexpr double kLongestSpan = 10.0;

class FreeRunning {
 public:
  FreeRunning(const qv::CComplexMidiSynthPreset& p, float beatsPerSecond, int32_t rate)
      : p_(p), bps_(beatsPerSecond), rate_(rate) {}

  // The longest cycle, in seconds, of what runs on its own in the program; 0 when nothing does.
  double LongestCycle() const {
    double cycle = 0.0;
    for (const char* m : {"m1", "m2", "m3", "m4"}) cycle = std::max(cycle, Modulator(m));
    // Tremolo, vibrato, chorus: on, moving, and (the chorus) heard.
    if (On("trbp") && Word("tram") != 0) cycle = std::max(cycle, EffectLfo("tr", "rt", true));
    if (On("vbbp") && Word("vbam") != 0) cycle = std::max(cycle, EffectLfo("vb", "rt", false));
    if (On("chbp") && Word("chma") != 0 && Word("cham") != 0) cycle = std::max(cycle, EffectLfo("ch", "mr", true));
    for (const char* l : {"l1", "l2"}) cycle = std::max(cycle, CtrlLfo(l));
    return cycle;
  }

 private:
  // A unit's parameter by its code: the unit's two letters and the parameter's two.
  qv::ParameterValue Word(const std::string& code) const {
    const int16_t index = qv::ParameterIndexFromCode(qv::MakeParameterCode(code.c_str()));
    if (index < 0) std::abort();  // a code misspelt here would read as 0
    return p_.GetParameterWord(index);
  }
  int32_t Step(const std::string& code) const { return std::min(int32_t(Word(code)) >> 7, 127); }
  bool On(const std::string& code) const { return Step(code) == 0; }  // "On (Active)" is the first item
  static double Cycle(double hz) { return hz > 0.0 ? 1.0 / hz : 0.0; }
  // A rate word (0.1 to 10 Hz), or the beat clock's rate when `synced`.
  double Hz(const std::string& u, const char* rate, bool synced, const char* multiplier, const char* multiplier2) const {
    if (!synced) return double(qv::RatioCurve[Step(u + rate)]);
    const qv::ParameterValue a = Word(u + multiplier), b = Word(u + multiplier2);
    return qv::BeatRateHz(bps_, &a, &b);
  }
  // Seconds of an envelope time word (synced: a sixteenth of a beat a step).
  double EnvelopeSeconds(const std::string& code, bool synced) const {
    return synced ? Step(code) / 16.0 / double(bps_) : double(qv::EnvelopeTimeTable[Step(code)]) / rate_;
  }

  // A "Monophonic" modulator that moves: its wave's cycle at its rate or the beat's (the random
  // and pattern waves repeat, if at all, after 32 steps; white noise sounds alike at every moment,
  // as does a wave at a note's or a fixed audio frequency), and the time its envelope takes from
  // the instance's start to its sustain.
  double Modulator(const std::string& m) const {
    if (Step(m + "pm") != 1 || Word(m + "vl") == 0) return 0.0;
    const int32_t wave = Step(m + "wt"), mode = Step(m + "lm");
    const bool beat = mode == 2, slow = beat || mode == 3;
    const double hz = Hz(m, "ct", beat, "fm", "f3");
    double cycle = 0.0;
    if (wave >= 9) cycle = 32.0 * Cycle(hz);
    else if (wave != 5 && slow) cycle = Cycle(hz);
    if (On(m + "ep")) {
      const bool synced = Step(m + "eb") != 0;
      cycle = std::max(cycle, EnvelopeSeconds(m + "ea", synced) + EnvelopeSeconds(m + "ec", synced));
    }
    return cycle;
  }
  // An effect LFO's cycle; of two channels, the slower one's ("L-R Freq Ratio").
  double EffectLfo(const std::string& u, const char* rate, bool stereo) const {
    const double hz = Hz(u, rate, Step(u + "sm") != 0, "bm", "b3");
    const double ratio = stereo ? double(qv::LRRatioTable[Step(u + "td")]) : 1.0;
    return Cycle(hz * std::min(1.0, ratio));
  }
  // A controller LFO that moves a controller: its wave's cycle (random and pattern: 32 steps).
  double CtrlLfo(const std::string& l) const {
    if (!On(l + "bp") || Word(l + "cn") == 0) return 0.0;
    const double hz = Hz(l, "rt", Step(l + "md") != 0, "bm", "b3");
    return (Step(l + "wt") >= 7 ? 32.0 : 1.0) * Cycle(hz);
  }

  const qv::CComplexMidiSynthPreset& p_;
  float bps_;
  int32_t rate_;
};

// The moments to strike at, in seconds from the first: every quarter second over the cycle.
inline std::vector<double> StrikeMoments(double cycle) {
  std::vector<double> moments{0.0};
  const double span = std::min(cycle, kLongestSpan);
  for (double t = kMomentStep; t < span - 1e-9; t += kMomentStep) moments.push_back(t);
  return moments;
}

}  // namespace qvbank
