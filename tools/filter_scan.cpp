// The voice filters' listening scan: random cases of swept cutoffs, reproducible from a seed, each
// rendered through the plug-in's AEffect record as a host drives it (host calls of 1, 7 or 333
// frames under an announced block, so through the shell's block adapter) and judged by every
// rule of tools/ListeningRules.h. About three cases in four sweep the cutoff by modulators (at
// audio rate, as LFOs, their products, rising and fading depths, glides, long releases), one in
// four by the filter envelope alone (from initial level 0 with a fast attack, rising to final
// level 127 in the release, falling at once from the top). The renders judged against:
//   reference   the same notes with every moving block in state-variable form: the cliff and
//               click rules (but in a key the one plays on a voice it still held and the other
//               afresh), and the onset (a sweep's own zap at a note's start); where it fails
//               without it, a voice's end (an envelope closing the filter as the amp lets go).
//               Never the peak or the release: a fault both forms share (a crack at a note-off)
//               would pass as the patch's own;
//   held still  without the cutoff modulation, each filter envelope held at one level for the
//               whole note, a render at every 8 steps over the levels it passes and at its largest
//               (tools/FilterRenders.h), or the still patch alone where no envelope moves: onset,
//               release, dies away, peak and silence. Where one of those fails against them, at
//               every step (a narrow resonance held between two places 8 steps apart can miss every
//               harmonic the sweep passes over, and so play far under it), and with two or more
//               envelopes moving, at the places their sweep passes out of step as well (PathPlaces);
//   still       without the cutoff modulation (its envelopes moving): the peak of a patch swept by
//               modulators and an envelope both, and the click detector's check;
//   dry         at resonance 0, without filters;
//   resting     the modulators silent: the cutoff where a sweep rests, for the peak, the onset, the
//               release and the dying away of a modulated patch that fail without it.
// Where the patch itself plays past a limit without its cutoff modulation (past the peak's +18 dBFS,
// or a release 3 dB over its held note), the case says so (OWN lines): one that passes only on
// those renders, and one that fails while they play past the limit as well (it still fails); so
// does a tail that fails to die away where, window by window, one of them plays as loud then (or
// it rings out within 50 ms of their end).
// Held still, an envelope case renders 17 times more where its envelope spans every level; a
// thousand cases render about twice the audio they did before there were envelope cases (41000 s
// against 20000).
//
//   filter_scan [--seed S] [--cases N] [--first K] [-j JOBS]  the scan: per-rule counts, the worst
//                                                           figures, one line per failing case
//   filter_scan --case K [--seed S] [--wav DIR]             one case: what it plays and every
//                                                           verdict (and its renders as WAV files)
//   filter_scan --reported [--case K]                       the cases listeners reported
//   ... [--vary CODE=a,b,c]... [--brief]                    each case once with every combination
//                                                           of those parameter steps (a line each)
//   filter_scan --list [--cases N] [--first K]              the cases, without rendering
//   filter_scan --case K [--seed S] --plan                  its rate, internal block and plan as
//                                                           one line of text (a test's fixture)
//   filter_scan --calibrate [--cases N] [--first K]         the click detector on the still, dry
//                                                           and reference renders, clean and with
//                                                           clicks put in
//
// Where a filter changes form the judges need the place to the internal block. Beside the
// plug-in, each case renders once more on an engine driven directly in the same host blocks, its
// filters read after every internal block (tools/FilterRenders.h). The shell's adapter hands its
// engine whole announced blocks with the same events at the same frames and outputs them exactly
// one block late, so that render is the plug-in's, bit for bit, B frames earlier: the scan checks
// it for every case (a case where it differs is listed, and judged at the host calls' resolution
// from the process-wide count read after every host call). The reference, held-still, still, dry
// and resting renders run on the engine directly as well.
//
// Built optimized by scripts/scan (a sanitizer build is far too slow for a thousand cases).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/SweepingFilter.h"
#include "params/EngineRandom.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ProcessValues.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "tools/FilterRenders.h"
#include "tools/ListeningRules.h"
#include "tools/SeededRandom.h"
#include "tools/vsthost/VstHost.h"
#include "tools/vsthost/WavFile.h"
#include "vst/QuillarventEffect.h"
#include "vst/VstEntry.h"

using qvscan::Plan;
using qvscan::Variant;

namespace {

using Random = qvtools::SeededRandom;

// ---- the cases ---------------------------------------------------------------------------------

const char* const kTypeNames[] = {"LP6", "HP6", "AP6", "LS6", "HS6", "LP12", "HP12", "AP12", "LS12", "HS12", "BP6", "BS6",
                                  "P6", "LP24", "HP24", "BP12", "BS12", "ALP6", "AHP6", "ALP12", "AHP12", "ALP24", "AHP24"};
enum Family { kLowpass, kHighpass, kBandpass, kNotch, kAllpass, kShelf, kPeak, kAnalog };
Family FamilyOf(int type) {
  switch (type) {
    case 0: case 5: case 13: return kLowpass;
    case 1: case 6: case 14: return kHighpass;
    case 10: case 15: return kBandpass;
    case 11: case 16: return kNotch;
    case 2: case 7: return kAllpass;
    case 3: case 4: case 8: case 9: return kShelf;
    case 12: return kPeak;
    default: return kAnalog;
  }
}
// The types the bound holds (plain two-pole and cascaded).
bool Bounded(int type) { return type >= 5 && type <= 16; }
// Types whose gain word sets a boost (the others' gain stays at unity in the scan).
bool HasGainStage(int type) { return FamilyOf(type) == kShelf || FamilyOf(type) == kPeak; }

const char* const kRoutingNames[] = {"filter 1", "filter 2", "Split", "Parallel", "Series"};
const char* const kModModes[] = {"Sync to Note", "Fixed Freq", "Sync to Beat", "LFO"};
const char* const kSources[] = {"None", "SC Env", "M1", "M2", "M1+M2", "M1*M2"};

// A modulator's frequency in hertz (its period tells the chatter rule how slow it is), worked out
// from the parameter's own rules: "Fixed Freq" plays the note of its coarse step, "Sync to Note"
// the note played plus the step less 64, "Low Freq Osc" 0.1 Hz x 100^(step / 127); each times
// "Freq Multiplier" + 1 (not the LFO).
double ModulatorHz(int mode, int coarse, int multiplier, int lowestNote) {
  auto noteHz = [](double n) { return 440.0 * std::exp2((n - 69.0) / 12.0); };
  if (mode == 1) return noteHz(coarse) * (multiplier + 1);
  if (mode == 0) return noteHz(lowestNote + coarse - 64) * (multiplier + 1);
  if (mode == 3) return 0.1 * std::pow(100.0, coarse / 127.0);
  return 0.0;
}

struct Case {
  int index = -1;
  uint64_t seed = 0;
  std::string scenario;
  int rate = 44100, block = 512, call = 333, internal = 64;
  std::vector<std::pair<std::string, int>> steps;  // parameter codes and steps over the defaults
  std::string phrase;                              // what is played, in words
  Plan plan;
  double slowestPeriod = 0.0;  // of the modulators moving a cutoff (0: none periodic)
  bool dryRule = false;        // resonance 0 on types without a gain stage: the dry bound applies
  int chordNotes = 0;          // the notes of a chord struck and released at once (0: a legato line)
  std::string envelope;        // how the filter envelope sweeps the cutoff alone ("": a case with modulators)
  int Step(const std::string& code, int fallback) const {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (it->first == code) return it->second;
    return fallback;
  }
  void Set(const std::string& code, int step) {
    steps.emplace_back(code, step);
    plan.Set(code.c_str(), step);
  }
  std::string Describe() const {
    std::string s = scenario + ": " + std::to_string(rate) + " Hz, block " + std::to_string(block) + ", calls of " +
                    std::to_string(call) + ", internal " + std::to_string(internal) + "; ";
    s += phrase + "; ";
    // Each parameter once, at the step it ends with.
    for (size_t i = 0; i < steps.size(); ++i) {
      bool later = false;
      for (size_t j = i + 1; j < steps.size(); ++j) later = later || steps[j].first == steps[i].first;
      if (!later) s += steps[i].first + "=" + std::to_string(Step(steps[i].first, 0)) + " ";
    }
    if (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

size_t Frames(double seconds, int rate) { return size_t(std::lround(seconds * rate)); }

// A modulator whose cutoff sweep runs at audio rate ("Fixed Freq" or "Sync to Note").
void AudioModulator(Case& c, Random& r, int m, bool fixed) {
  const std::string p = "m" + std::to_string(m);
  c.Set(p + "lm", fixed ? 1 : 0);
  c.Set(p + "ct", fixed ? r.Range(30, 127) : r.Range(40, 100));
  c.Set(p + "wt", r.Pick({0, 0, 1, 2, 4}));
  c.Set(p + "vl", r.Pick({8, 16, 32, 64, 96, 127}));
  if (r.Chance(0.5)) c.Set(p + "dc", r.Range(20, 110));
}

// The host's side of a case: the rate, the host's calls and announced block, the internal block.
void HostSetup(Case& c, Random& r) {
  c.rate = r.Pick({22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000});
  c.call = r.Pick({1, 7, 333});
  c.block = r.Pick({64, 128, 256, 512, 1024, 4096});
  c.internal = r.Pick({4, 8, 16, 32, 64, 128});
  // A host block of more internal blocks than the engine holds (256) is refused: the setting
  // rises until the block fits (N is the setting, twice it above 48000 Hz, at most 128).
  auto internalBlock = [&c]() { return std::min(std::min(128, c.rate > 48000 ? 2 * c.internal : c.internal), c.block); };
  while (c.block / internalBlock() > 256) c.internal *= 2;
}

// The keys of a chord: 1 to 4, apart (the shell lets a repeated event of the same frame through
// once, as hosts send it).
std::vector<int> ChordKeys(Random& r) {
  std::vector<int> chord;
  const int notes = r.Range(1, 4);
  while (int(chord.size()) < notes) {
    const int key = r.Range(36, 84);
    if (std::find(chord.begin(), chord.end(), key) == chord.end()) chord.push_back(key);
  }
  return chord;
}

// The phrase: a chord (or a legato line), a rest, a note; velocities apart, a bend now and then.
// `by` names what moves the cutoff.
void Phrase(Case& c, Random& r, const std::vector<int>& chord, double hold, bool mono, int routing, int type1, int type2,
            const std::string& by) {
  const bool two = routing != 0;
  Plan& p = c.plan;
  const int rate = c.rate;
  const size_t start = size_t(r.Below(c.block));  // inside a host block
  size_t off;
  std::string words;
  if (mono) {
    // Three keys, each pressed before the last is let go: the pitch glides between them.
    int key = chord[0];
    size_t at = start;
    words = "legato line";
    for (int k = 0; k < 3; ++k) {
      const int velocity = r.Range(20, 127);
      p.On(at, key, velocity);
      words += " " + std::to_string(key) + "/" + std::to_string(velocity);
      const size_t next = at + Frames(hold / 3.0, rate);
      if (k < 2) {
        // Another key: the same key pressed again before its note-off would be let go by it.
        int nextKey = key;
        while (nextKey == key) nextKey = std::max(24, std::min(96, key + r.Range(-12, 12)));
        p.Off(next + Frames(0.02, rate), key);
        key = nextKey;
      } else {
        p.Off(next, key);
      }
      at = next;
    }
    off = at;
  } else {
    words = "chord";
    c.chordNotes = mono ? 0 : int(chord.size());
    for (int n : chord) {
      const int velocity = r.Range(20, 127);
      p.On(start, n, velocity);
      words += " " + std::to_string(n) + "/" + std::to_string(velocity);
    }
    off = start + Frames(hold, rate);
    for (int n : chord) p.Off(off, n);
  }
  if (r.Chance(0.3)) {
    // A bend up and back while the chord holds.
    const int depth = r.Range(-8192, 8191);
    for (int k = 0; k <= 16; ++k)
      p.Bend(start + (off - start) * size_t(k) / 17, int(depth * std::sin(3.14159265358979 * k / 16.0)));
    words += ", bend " + std::to_string(depth);
  }
  const size_t rest = off + Frames(0.3 + 0.7 * r.Unit(), rate);
  const int note = r.Range(40, 80), velocity = r.Range(20, 127);
  p.On(rest, note, velocity);
  const size_t noteOff = rest + Frames(0.3 + 0.5 * r.Unit(), rate);
  p.Off(noteOff, note);
  const double tail = c.Step("o1vr", 64) >= 85 ? 4.0 : 2.0;
  p.frames = noteOff + Frames(tail, rate);
  p.notes = {{start, off, rest}, {rest, noteOff, p.frames}};
  p.Sort();
  char text[160];
  std::snprintf(text, sizeof text, "%s held %.2f s, rest, note %d/%d held %.2f s", words.c_str(),
                double(off - start) / rate, note, velocity, double(noteOff - rest) / rate);
  c.phrase = text;
  c.phrase += std::string(", ") + kRoutingNames[routing] + " " + kTypeNames[type1] +
              (two && routing != 0 ? std::string(" + ") + kTypeNames[type2] : std::string()) + " by " + by;
}

// A case whose cutoff modulators sweep it: every parameter step and the phrase, from the case's
// own generator.
Case MakeSweepCase(uint64_t seed, int index) {
  Case c;
  c.index = index;
  c.seed = seed;
  Random r(seed * 0x9E3779B97F4A7C15ull + uint64_t(index) * 0xD1B54A32D192ED03ull + 1);
  HostSetup(c, r);

  static const char* const scenarios[] = {"audio-rate sweep", "depth rising", "depth under a slow LFO", "glide",
                                          "fastest LFO", "envelope sweep", "sweep stops", "long release"};
  const int scenario = r.Below(8);
  c.scenario = scenarios[scenario];

  // The filters: a type the bound holds most of the time; a second of another family.
  const int routing = r.Below(5);
  auto pickType = [&r]() {
    return r.Chance(0.7) ? r.Range(5, 16) : r.Pick({0, 1, 2, 3, 4, 17, 18, 19, 20, 21, 22});
  };
  const int type1 = pickType();
  int type2 = pickType();
  while (FamilyOf(type2) == FamilyOf(type1)) type2 = pickType();
  const int resonance = r.Pick({0, 0, 20, 64, 96, 110, 127, 127});
  const bool one = routing != 1, two = routing != 0;
  c.Set("vfst", routing == 2 ? 0 : (routing == 3 ? 1 : 2));
  c.Set("f1bp", one ? 0 : 1);
  c.Set("f2bp", two ? 0 : 1);
  if (routing == 2) c.Set("o2bp", 0);  // Split: filter 2 filters layer 2
  int source = r.Pick({2, 4, 5});
  for (int f = 1; f <= 2; ++f) {
    const std::string p = "f" + std::to_string(f);
    const int type = f == 1 ? type1 : type2;
    c.Set(p + "ft", type);
    c.Set(p + "cf", r.Range(30, 110));
    c.Set(p + "re", r.Chance(0.8) ? resonance : r.Pick({0, 64, 127}));
    if (HasGainStage(type)) c.Set(p + "gn", r.Pick({0, 32, 96, 127, 127}));
    if (r.Chance(0.2)) c.Set(p + "ks", r.Range(0, 127));
    if (r.Chance(0.2)) c.Set(p + "cv", r.Range(0, 127));
  }
  // Resonance 0 on types without a gain stage: the dry bound applies (types of the filters in use).
  c.dryRule = true;
  for (int f = 1; f <= 2; ++f) {
    const std::string p = "f" + std::to_string(f);
    if (c.Step(p + "bp", 1) == 1) continue;
    const int type = c.Step(p + "ft", 0);
    if (c.Step(p + "re", 0) != 0 || !(Bounded(type) || type <= 2) || HasGainStage(type)) c.dryRule = false;
  }

  // The sweep.
  int lowestNote = 127;
  const std::vector<int> chord = ChordKeys(r);
  for (int n : chord) lowestNote = std::min(lowestNote, n);
  double hold = 0.4 + 0.8 * r.Unit();
  bool mono = false;
  switch (scenario) {
    case 0:  // a steady audio-rate sweep, one modulator or two
      AudioModulator(c, r, 1, r.Chance(0.7));
      if (source != 2) AudioModulator(c, r, 2, r.Chance(0.5));
      break;
    case 1:  // the depth rises on the modulator's envelope
      AudioModulator(c, r, 1, r.Chance(0.7));
      c.Set("m1ea", r.Range(75, 100));
      if (source != 2) AudioModulator(c, r, 2, true);
      hold = 1.5 + 1.5 * r.Unit();
      break;
    case 2:  // an audio-rate modulator times a slow LFO
      source = 5;
      AudioModulator(c, r, 1, true);
      c.Set("m2lm", 3);
      c.Set("m2ct", r.Range(0, 60));
      c.Set("m2wt", r.Pick({0, 1}));
      c.Set("m2vl", r.Range(64, 127));
      if (r.Chance(0.5)) c.Set("m2dc", r.Range(10, 64));
      hold = 1.5 + 1.5 * r.Unit();
      break;
    case 3:  // mono legato with portamento: a Sync to Note modulator glides with the notes
      mono = true;
      c.Set("plmd", 1);
      c.Set("lega", 1);
      c.Set("pmtm", r.Range(40, 100));
      AudioModulator(c, r, 1, false);
      if (source != 2) AudioModulator(c, r, 2, false);
      hold = 1.0 + r.Unit();
      break;
    case 4:  // the fastest LFO
      c.Set("m1lm", 3);
      c.Set("m1ct", 127);
      c.Set("m1wt", r.Pick({0, 1, 2, 4}));
      c.Set("m1vl", r.Range(32, 127));
      if (r.Chance(0.5)) c.Set("m1dc", r.Range(20, 100));
      if (source != 2) AudioModulator(c, r, 2, true);
      break;
    case 5:  // the filter envelope opens at once and falls, under an audio-rate sweep
      for (const char* f : {"f1", "f2"}) {
        const std::string p(f);
        c.Set(p + "fi", 0);
        c.Set(p + "fa", 0);
        c.Set(p + "fz", 127);
        c.Set(p + "fc", r.Range(20, 70));
        c.Set(p + "fs", r.Range(0, 80));
        c.Set(p + "mn", r.Range(64, 127));
      }
      AudioModulator(c, r, 1, r.Chance(0.7));
      if (source != 2) AudioModulator(c, r, 2, true);
      break;
    case 6:  // the sweep stops: the modulator's envelope decays to nothing while the notes hold
      AudioModulator(c, r, 1, r.Chance(0.7));
      c.Set("m1ec", r.Range(40, 85));
      c.Set("m1es", 0);
      if (source != 2) {
        AudioModulator(c, r, 2, true);
        c.Set("m2ec", r.Range(40, 85));
        c.Set("m2es", 0);
      }
      hold = 1.2 + r.Unit();
      break;
    default:  // a long release, the sweep fading with it
      AudioModulator(c, r, 1, r.Chance(0.7));
      c.Set("o1vr", r.Range(85, 105));
      c.Set("o2vr", r.Range(85, 105));
      c.Set("m1er", r.Range(70, 105));
      if (source != 2) AudioModulator(c, r, 2, true);
      break;
  }
  c.Set("f1cm", source);
  c.Set("f2cm", r.Chance(0.8) ? source : r.Pick({2, 4, 5}));
  if (!mono && r.Chance(0.1)) c.Set("plmd", 1);
  if (r.Chance(0.25)) {
    c.Set("unis", 1);
    c.Set("vcun", r.Range(0, 6));
    c.Set("unps", r.Range(0, 127));
    c.Set("tntp", r.Range(0, 10));
  }
  if (r.Chance(0.3)) c.Set("o1vr", std::max(c.Step("o1vr", 64), r.Range(40, 80)));

  // The slowest periodic modulator moving a cutoff.
  for (int m = 1; m <= 2; ++m) {
    bool used = false;
    for (const char* f : {"f1", "f2"}) {
      const std::string p(f);
      if (c.Step(p + "bp", 1) == 1) continue;
      const int s = c.Step(p + "cm", 0);
      used = used || s == 4 || s == 5 || (s == 2 && m == 1) || (s == 3 && m == 2);
    }
    const std::string p = "m" + std::to_string(m);
    if (!used || c.Step(p + "vl", 127) == 0) continue;
    const double hz = ModulatorHz(c.Step(p + "lm", 0), c.Step(p + "ct", 64), c.Step(p + "hn", 0), lowestNote);
    if (hz > 0.0) c.slowestPeriod = std::max(c.slowestPeriod, 1.0 / hz);
  }

  Phrase(c, r, chord, hold, mono, routing, type1, type2, kSources[source]);
  return c;
}

// The filter envelope sweeping the cutoff alone (no cutoff modulation on any filter): from initial
// level 0 with a fast attack, rising in the release towards final level 127, or falling at once
// from the top; over resonance 64 to 127, any cutoff, decay and sustain, key follow, every type,
// chords, mono lines and unison, filter 2 and the routings.
const char* const kEnvelopeKinds[] = {"envelope from 0", "envelope rising in the release", "envelope falling from the top"};

Case MakeEnvelopeCase(uint64_t seed, int index, uint64_t stream) {
  Case c;
  c.index = index;
  c.seed = seed;
  Random r(stream);
  HostSetup(c, r);
  const int kind = r.Below(3);
  c.envelope = kEnvelopeKinds[kind];
  c.scenario = c.envelope;
  const int routing = r.Below(5);
  auto pickType = [&r]() { return r.Chance(0.6) ? r.Range(5, 16) : r.Range(0, 22); };
  const int type1 = pickType();
  int type2 = pickType();
  while (FamilyOf(type2) == FamilyOf(type1)) type2 = pickType();
  const int resonance = r.Chance(0.3) ? 127 : r.Range(64, 127);
  c.Set("vfst", routing == 2 ? 0 : (routing == 3 ? 1 : 2));
  c.Set("f1bp", routing != 1 ? 0 : 1);
  c.Set("f2bp", routing != 0 ? 0 : 1);
  if (routing == 2) c.Set("o2bp", 0);  // Split: filter 2 filters layer 2
  for (int f = 1; f <= 2; ++f) {
    const std::string p = "f" + std::to_string(f);
    const int type = f == 1 ? type1 : type2;
    c.Set(p + "ft", type);
    c.Set(p + "cf", r.Range(0, 127));
    c.Set(p + "re", r.Chance(0.8) ? resonance : r.Range(64, 127));
    if (HasGainStage(type)) c.Set(p + "gn", r.Pick({0, 32, 96, 127, 127}));
    if (r.Chance(0.4)) c.Set(p + "ks", r.Range(0, 127));
    if (r.Chance(0.2)) c.Set(p + "cv", r.Range(0, 127));
    c.Set(p + "cm", 0);
    c.Set(p + "mn", r.Range(64, 127));
    if (r.Chance(0.3)) c.Set(p + "fv", r.Range(0, 127));
    switch (kind) {
      case 0:  // from nothing, a fast attack
        c.Set(p + "fi", 0);
        c.Set(p + "fa", r.Range(0, 30));
        c.Set(p + "fz", r.Range(90, 127));
        c.Set(p + "fc", r.Range(10, 100));
        c.Set(p + "fs", r.Range(0, 127));
        c.Set(p + "ff", r.Chance(0.5) ? 0 : r.Range(0, 127));
        break;
      case 1:  // the cutoff rises in the release
        c.Set(p + "fi", r.Range(0, 127));
        c.Set(p + "fa", r.Range(0, 60));
        c.Set(p + "fz", r.Range(0, 127));
        c.Set(p + "fc", r.Range(10, 100));
        c.Set(p + "fs", r.Range(0, 60));
        c.Set(p + "ff", 127);
        break;
      default:  // open at the start, falling at once
        c.Set(p + "fi", 127);
        c.Set(p + "fa", 0);
        c.Set(p + "fz", 127);
        c.Set(p + "fc", r.Range(0, 50));
        c.Set(p + "fs", r.Range(0, 40));
        c.Set(p + "ff", r.Range(0, 40));
        break;
    }
    c.Set(p + "fr", r.Range(10, 90));
  }
  const std::vector<int> chord = ChordKeys(r);
  double hold = 0.4 + 0.8 * r.Unit();
  // Mono: retriggered or legato, now and then with portamento.
  const bool mono = r.Chance(0.3);
  if (mono) {
    c.Set("plmd", 1);
    c.Set("lega", r.Chance(0.5) ? 1 : 0);
    if (r.Chance(0.5)) c.Set("pmtm", r.Range(20, 90));
    hold = 1.0 + r.Unit();
  }
  if (r.Chance(0.3)) {
    c.Set("unis", 1);
    c.Set("vcun", r.Range(0, 6));
    c.Set("unps", r.Range(0, 127));
    c.Set("tntp", r.Range(0, 10));
  }
  if (r.Chance(0.5)) c.Set("o1vr", r.Range(40, 100));
  Phrase(c, r, chord, hold, mono, routing, type1, type2, c.envelope);
  return c;
}

// Every parameter step of a case and its phrase. About a quarter of the cases sweep the cutoff by
// the filter envelope alone; which is drawn from a generator of its own, so that every other case
// is the one its seed and index gave before there were such cases.
Case MakeCase(uint64_t seed, int index) {
  Random pick(seed * 0xC2B2AE3D27D4EB4Full + uint64_t(index) * 0x165667B19E3779F9ull + 5);
  if (pick.Chance(0.25)) return MakeEnvelopeCase(seed, index, pick.Next());
  return MakeSweepCase(seed, index);
}

// ---- the cases listeners reported --------------------------------------------------------------
// What a report leaves open (the modulators' tunes, the cutoff, the depth) is set as close to its
// words as a render shows its fault; --vary moves any of it.

// The default patch's chord at 44100 Hz in host calls of 333 under a block of 512, filter 1 alone.
Case ReportedBase(const std::string& name, int rate = 44100) {
  Case c;
  c.scenario = name;
  c.rate = rate;
  c.block = 512;
  c.call = 333;
  c.internal = 64;
  c.Set("vfst", 2);
  c.Set("f1bp", 0);
  c.Set("f2bp", 1);
  return c;
}

// A chord held, released and rung out.
void ChordPhrase(Case& c, std::vector<int> chord, double hold, double tail, int velocity = 100) {
  Plan& p = c.plan;
  const size_t off = Frames(hold, c.rate);
  for (int n : chord) p.On(0, n, velocity);
  for (int n : chord) p.Off(off, n);
  p.frames = off + Frames(tail, c.rate);
  p.notes = {{0, off, p.frames}};
  p.Sort();
  c.phrase = "chord held " + std::to_string(hold).substr(0, 4) + " s";
}

std::vector<Case> ReportedCases() {
  std::vector<Case> cases;
  // Lowpass 12 (and 24) at resonance 127, its cutoff on an audio-rate sine whose depth rises over
  // about 3 s (the modulator's envelope): the level falls where the bound first holds.
  for (int type : {5, 13}) {
    Case c = ReportedBase(type == 5 ? "reported: Lowpass 12 rising depth (cliff)" : "reported: Lowpass 24 rising depth (cliff, click)");
    c.Set("f1ft", type);
    c.Set("f1re", 127);
    c.Set("f1cf", 82);
    c.Set("f1cm", 2);
    c.Set("m1lm", 1);
    c.Set("m1ct", 64);
    c.Set("m1vl", 127);
    c.Set("m1ea", 98);
    ChordPhrase(c, {48, 55, 60, 64}, 4.0, 1.5);
    c.slowestPeriod = 0.0;
    cases.push_back(c);
  }
  // "Modulator 1 * Modulator 2" (Fixed Freq sine, coarse 100, times a slow LFO), Lowpass 24,
  // resonance 127, a sine oscillator: the release blooms, then the voice stops dead.
  for (int rate : {44100, 96000}) {
    Case c = ReportedBase("reported: M1*M2 Lowpass 24 release (bloom, cut)", rate);
    c.Set("o1t1", 0);
    c.Set("f1ft", 13);
    c.Set("f1re", 127);
    c.Set("f1cf", 82);
    c.Set("f1cm", 5);
    c.Set("m1lm", 1);
    c.Set("m1ct", 100);
    c.Set("m2lm", 3);
    c.Set("m2ct", 20);
    c.Set("m2vl", 127);
    ChordPhrase(c, {48, 55, 60, 64}, 2.0, 3.0);
    c.slowestPeriod = 1.0 / ModulatorHz(3, 20, 0, 48);
    cases.push_back(c);
  }
  // A Sync to Note modulator on the cutoff of a legato patch with portamento, resonance 64: the
  // bound toggles once a modulator cycle, each time onto a clamped plateau.
  {
    Case c = ReportedBase("reported: Sync to Note glide (chatter, click)");
    c.Set("plmd", 1);
    c.Set("lega", 1);
    c.Set("pmtm", 90);
    c.Set("f1ft", 5);
    c.Set("f1re", 64);
    c.Set("f1cf", 82);
    c.Set("f1cm", 2);
    c.Set("m1lm", 0);
    c.Set("m1ct", 64);
    c.Set("m1vl", 127);
    Plan& p = c.plan;
    const int keys[] = {36, 60, 43, 67, 48, 72, 40};
    size_t at = 0;
    for (int k = 0; k < 7; ++k) {
      p.On(at, keys[k], 100);
      const size_t next = at + Frames(1.0, c.rate);
      p.Off(next + Frames(k < 6 ? 0.02 : 0.0, c.rate), keys[k]);
      at = next;
    }
    p.frames = at + Frames(1.5, c.rate);
    p.notes = {{0, at, p.frames}};
    p.Sort();
    c.phrase = "legato line of 7 keys, 1 s each";
    cases.push_back(c);
  }
  // Highpass 12 at resonance 0 under a fast sweep: level steps between blocks.
  {
    Case c = ReportedBase("reported: Highpass 12 resonance 0 fast sweep (cliff, click)");
    c.Set("f1ft", 6);
    c.Set("f1re", 0);
    c.Set("f1cf", 82);
    c.Set("f1cm", 4);
    c.Set("m1lm", 1);
    c.Set("m1ct", 100);
    c.Set("m1vl", 127);
    c.Set("m2vl", 127);
    ChordPhrase(c, {48, 55, 60, 64}, 2.0, 1.0);
    c.dryRule = true;
    cases.push_back(c);
  }
  // Peaking 6 dB, resonance 127, gain 127, a square modulator plus a fast envelope, 32000 Hz,
  // host calls of 333 frames: the recursion runs away.
  {
    Case c = ReportedBase("reported: Peaking 6 square + envelope at 32000 Hz (peak)", 32000);
    c.Set("f1ft", 12);
    c.Set("f1re", 127);
    c.Set("f1gn", 127);
    c.Set("f1cf", 120);
    c.Set("f1cm", 4);
    c.Set("m1lm", 1);
    c.Set("m1wt", 4);
    c.Set("m1ct", 40);
    c.Set("m1vl", 127);
    c.Set("m2lm", 1);
    c.Set("m2ct", 40);
    c.Set("m2vl", 64);
    c.Set("f1fi", 0);
    c.Set("f1fa", 0);
    c.Set("f1fc", 30);
    c.Set("f1fs", 40);
    ChordPhrase(c, {48, 55, 60, 64}, 2.0, 1.0);
    cases.push_back(c);
  }
  // Filters 1 and 2 in parallel or in series at resonance 127 under a moderate depth.
  for (int k = 0; k < 3; ++k) {
    const int rate = k == 0 ? 44100 : 96000;
    const int type = k == 1 ? 5 : 13;
    Case c = ReportedBase(k == 0 ? "reported: Parallel Lowpass 24 (peak)" : (k == 1 ? "reported: Series Lowpass 12 at 96000 Hz (peak)"
                                                                                  : "reported: Series Lowpass 24 at 96000 Hz (peak)"),
                       rate);
    c.Set("vfst", k == 0 ? 1 : 2);
    c.Set("f2bp", 0);
    for (const char* f : {"f1", "f2"}) {
      const std::string p(f);
      c.Set(p + "ft", type);
      c.Set(p + "re", 127);
      c.Set(p + "cf", 82);
      c.Set(p + "cm", 4);
    }
    c.Set("m1lm", 1);
    c.Set("m1ct", k == 1 ? 64 : 100);
    c.Set("m1vl", k == 1 ? 16 : 32);
    c.Set("m2vl", 32);
    if (k == 1) c.Set("f1cf", 100);
    ChordPhrase(c, {48, 55, 60, 64}, 2.0, 1.0);
    cases.push_back(c);
  }
  // The filter envelope alone moving the cutoff (no cutoff modulation): a chord whose envelope
  // opens from initial level 0 over the shortest attack (about 5 ms) bursts at its start; one
  // whose envelope rises to final level 127 in the release swells after note-off.
  struct EnvelopeReport {
    const char* name;
    int rate, type, resonance, cutoff;
    std::vector<std::pair<std::string, int>> envelope;
  };
  const std::vector<std::pair<std::string, int>> fromZero = {{"f1fi", 0}, {"f1fa", 0}};
  const std::vector<std::pair<std::string, int>> risingRelease = {
      {"f1fi", 0}, {"f1fa", 0}, {"f1fc", 60}, {"f1fs", 0}, {"f1ff", 127}, {"f1fr", 60}};
  const EnvelopeReport envelopes[] = {
      {"reported: envelope from 0, Lowpass 24 res 127 chord at 96000 Hz (onset)", 96000, 13, 127, 40, fromZero},
      {"reported: envelope from 0, Lowpass 24 res 90 cutoff 13 (onset)", 44100, 13, 90, 13, fromZero},
      {"reported: envelope from 0, Lowpass 12 res 127 chord (onset)", 44100, 5, 127, 20, fromZero},
      {"reported: envelope from 0, Lowpass 24 res 64 low cutoff (onset)", 44100, 13, 64, 10, fromZero},
      {"reported: final level 127, Lowpass 24 res 127 (swell after note-off)", 44100, 13, 127, 40, risingRelease},
      {"reported: final level 127, Highpass 24 res 127 (swell after note-off)", 44100, 14, 127, 40, risingRelease},
      {"reported: final level 127, Highpass 24 res 119 (swell after note-off)", 44100, 14, 119, 40, risingRelease},
  };
  for (const EnvelopeReport& e : envelopes) {
    Case c = ReportedBase(e.name, e.rate);
    c.Set("f1ft", e.type);
    c.Set("f1re", e.resonance);
    c.Set("f1cf", e.cutoff);
    c.Set("f1cm", 0);
    for (const auto& step : e.envelope) c.Set(step.first, step.second);
    c.envelope = "reported";
    ChordPhrase(c, {48, 55, 60, 64}, 1.0, 2.0);
    cases.push_back(c);
  }
  // The factory "Rubber Pluck" (resources/presets/factory), its low-pass made Lowpass 24 at
  // resonance 127, key 36.
  {
    Case c = ReportedBase("reported: Rubber Pluck as Lowpass 24 res 127, key 36 (onset)");
    const std::pair<const char*, int> preset[] = {
        {"o1vl", 110}, {"o1va", 0},  {"o1vc", 75}, {"o1vs", 90}, {"o1vr", 60},  {"f1ft", 5},  {"f1cf", 22},
        {"f1ks", 80},  {"f1re", 64}, {"f1gn", 56}, {"f1mn", 62}, {"f1fi", 0},   {"f1fz", 127}, {"f1fa", 0},
        {"f1fc", 52},  {"f1fs", 8},  {"f1ff", 0},  {"f1fr", 30}, {"f1fv", 110}, {"eqfs", 1},  {"eq8b", 0},
        {"eq8t", 1},   {"eq8f", 24}};
    for (const auto& step : preset) c.Set(step.first, step.second);
    c.Set("f1ft", 13);
    c.Set("f1re", 127);
    c.envelope = "reported";
    ChordPhrase(c, {36}, 1.0, 2.0);
    cases.push_back(c);
  }
  // A sine oscillator through Lowpass 24 at resonance 127 whose cutoff an audio-rate sine ("Fixed
  // Freq") times a slow LFO sweeps, with a 4 s amplitude release and a short one: the released
  // voice sounds on at its held level until the engine fades it out.
  for (int release : {102, 40}) {
    Case c = ReportedBase(release > 64 ? "reported: M1*M2 Lowpass 24, 4 s release (dies away)"
                                       : "reported: M1*M2 Lowpass 24, short release (dies away)");
    c.Set("o1t1", 0);
    c.Set("o1vr", release);
    c.Set("f1ft", 13);
    c.Set("f1re", 127);
    c.Set("f1cf", 82);
    c.Set("f1cm", 5);
    c.Set("m1lm", 1);
    c.Set("m1ct", 100);
    c.Set("m2lm", 3);
    c.Set("m2ct", 20);
    c.Set("m2vl", 127);
    ChordPhrase(c, {48, 55, 60, 64}, 2.0, release > 64 ? 9.0 : 4.0);
    c.slowestPeriod = 1.0 / ModulatorHz(3, 20, 0, 48);
    cases.push_back(c);
  }
  for (size_t i = 0; i < cases.size(); ++i) cases[i].index = int(i);
  return cases;
}

// ---- rendering ---------------------------------------------------------------------------------

// The process's shared state in folders of its own (removed at exit), and one engine kept alive
// so that the denormal noise every engine shares is made once, the same in every run.
class Process {
 public:
  bool Prepare() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/qvscan-XXXXXX";
    if (!mkdtemp(&pattern[0])) return false;
    root_ = pattern;
    const std::string common = root_ + "/Common Files", plugin = root_ + "/Plugin";
    if (!qv::CreateFolderTree(common.c_str()) || !qv::CreateFolderTree(plugin.c_str())) return false;
    qv::SetCommonFilesFolderOverride(common.c_str());
    qv::SetPluginFolderOverride(plugin.c_str());
    qv::SeedEngineRandom(1);
    shared_ = qv::AcquireSharedEngine(qv::kHostVst, 1, 0);
    if (!shared_) return false;
    keeper_.reset(new qv::CSynthEngine);
    return true;
  }
  ~Process() {
    keeper_.reset();
    if (shared_) qv::ReleaseSharedEngine();
    if (!root_.empty()) nftw(root_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  qv::CSharedEngineState* Shared() const { return shared_; }

 private:
  static int Remove(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
  std::string root_;
  qv::CSharedEngineState* shared_ = nullptr;
  std::unique_ptr<qv::CSynthEngine> keeper_;
};

uint32_t CaseSeed(const Case& c) { return uint32_t(c.seed * 7919u + uint64_t(c.index) * 104729u + 17u); }

// The plug-in's render of the case: host calls of c.call frames after one call of the announced
// block (the patch takes effect), the events queued in the call that holds their frame. The
// result is aligned to the engine's frames (the adapter's block of latency dropped), and
// `calls` gets the engine blocks each change of the process-wide count fell in.
struct PluginRender {
  qvlisten::Sound sound;
  int32_t internal = 0;
  std::vector<qvlisten::Change> changes;  // each over the engine blocks rendered in its host call
  int64_t formChanges = 0;
  bool ok = false;
};

PluginRender RenderPlugin(const Case& c) {
  PluginRender out;
  qv::SeedEngineRandom(CaseSeed(c));
  qvhost::CVstHost host;
  if (!host.Create(VSTPluginMain)) return out;
  qv::InternalBufferSize = c.internal;
  host.Start(float(c.rate), c.block);
  auto* effect = static_cast<qv::CQuillarventEffect*>(host.Effect()->object);
  qv::CSynthEngine* engine = effect->GetEngine();
  if (engine->IsMuted()) return out;
  out.internal = engine->GetBlockSize();
  qvscan::ApplyPatch(*engine, c.plan, Variant::kRender);
  host.Render(c.block);  // a call of the block itself renders at once: the patch takes effect
  // One frame more where the last call would be exactly B: a call of B renders and plays at once
  // (its own block, not the one the buffered calls were reading).
  const size_t b = size_t(c.block), total = c.plan.frames + b + ((c.plan.frames + b) % size_t(c.call) == b ? 1 : 0);
  size_t done = 0, next = 0;
  while (done < total) {
    const size_t n = std::min(size_t(c.call), total - done);
    while (next < c.plan.events.size() && c.plan.events[next].frame < done + n) {
      const qvscan::Event& e = c.plan.events[next++];
      host.QueueEvent(int32_t(e.frame - std::min(e.frame, done)), e.status, e.data1, e.data2);
    }
    host.SendEvents();
    const int32_t before = qv::VoiceFilterFormChanges.load(std::memory_order_relaxed);
    host.Render(int32_t(n));
    const int32_t after = qv::VoiceFilterFormChanges.load(std::memory_order_relaxed);
    // Engine block k (its frames from k B) renders once (k + 1) B frames have been read: this
    // call rendered blocks done / B to (done + n) / B - 1. The block the last calls render past
    // the plan's frames is not the case's.
    if (after != before && done / b * b < c.plan.frames) {
      const size_t kFirst = done / b, kLast = (done + n) / b > kFirst ? (done + n) / b - 1 : kFirst;
      for (int32_t k = before; k < after; ++k) {
        qvlisten::Change ch;
        ch.first = kFirst * b;
        ch.last = kLast * b + b - size_t(out.internal);
        ch.step = size_t(out.internal);
        out.changes.push_back(ch);
      }
      out.formChanges += after - before;
    }
    done += n;
  }
  // The warm-up call and the adapter's block of latency.
  const size_t skip = 2 * b;
  out.sound.rate = c.rate;
  out.sound.left.assign(host.left.begin() + long(skip), host.left.begin() + long(skip + c.plan.frames));
  out.sound.right.assign(host.right.begin() + long(skip), host.right.begin() + long(skip + c.plan.frames));
  host.Close();
  out.ok = true;
  return out;
}

// A render on an engine driven directly in the plug-in's host blocks (the block adapter hands its
// engine whole announced blocks), read after every internal block.
qvlisten::Sound RenderEngine(const Case& c, qv::CSharedEngineState* shared, Variant v, qvscan::Trace* trace) {
  qv::SeedEngineRandom(CaseSeed(c));
  qv::InternalBufferSize = c.internal;
  shared->SetSampleRate(c.rate);  // the rate's tables, as the plug-in has them built
  qv::CSynthEngine engine;
  engine.BuildParts(c.rate, shared, 0);
  engine.SetHostBlockSize(c.block, 0);
  engine.Reset();
  return qvscan::Render(engine, c.plan, v, c.rate, trace);
}

// The held stretches of a case away from its note events: from 20 ms after each note's start to
// its note-off, leaving out 10 ms around every event (a mono voice's retrigger, a legato key's
// change, a step of the pitch wheel: the patch's own edges).
std::vector<qvlisten::Span> QuietStretches(const Case& c) {
  std::vector<qvlisten::Span> spans;
  const size_t settle = Frames(0.02, c.rate), margin = Frames(0.01, c.rate);
  for (const qvlisten::NoteSpan& n : c.plan.notes) {
    size_t from = n.on + settle;
    const size_t to = n.off > margin ? n.off - margin : 0;
    for (const qvscan::Event& e : c.plan.events) {
      if (e.frame + margin <= from || e.frame >= to) continue;
      if (e.frame > from + margin) spans.push_back({from, e.frame - margin});
      from = std::max(from, e.frame + margin);
    }
    if (to > from) spans.push_back({from, to});
  }
  return spans;
}

// ---- judging -----------------------------------------------------------------------------------

const char* const kRules[] = {"cliff",  "click",  "chatter", "onset", "release",    "dies away",
                              "end",    "finite", "peak",    "resonance 0", "silence"};
constexpr int kRuleCount = 11;

struct Result {
  int index = -1;
  std::string describe;
  std::vector<qvlisten::Verdict> verdicts;
  bool agree = false;        // the engine's render is the plug-in's, bit for bit
  int64_t changes = 0;
  int referenceClicks = 0;   // changes where the reference clicks as well
  double stillClick = -1e9;  // the detector's largest on the still patch's held stretches
  double dryClick = -1e9;    // and on the dry chord's
  double seconds = 0.0;      // of audio rendered
  double chordEnds = -1.0;   // ms between the first and the last voice end of a chord released at once
  std::string error;
  // Limits the case passes only because the patch itself plays past them without its cutoff
  // modulation (a line each: the rule and what it shows).
  std::vector<std::string> own;
};

Result RunCase(const Case& c, qv::CSharedEngineState* shared, const std::string& wavDir) {
  Result res;
  res.index = c.index;
  res.describe = c.Describe();
  const PluginRender plugin = RenderPlugin(c);
  if (!plugin.ok) {
    res.error = "the plug-in did not render (block refused?)";
    return res;
  }
  qvscan::Trace trace;
  // Two or more envelopes moving: where their sweep takes them (PathPlaces).
  std::vector<qvscan::HeldPlace> places = qvscan::HeldStillPlaces(c.plan);
  int envelopesMoving = 0;
  for (int f = 0; f < qvscan::kHeldFilterCount; ++f) envelopesMoving += places[0].level[f] >= 0 ? 1 : 0;
  trace.recordEnvelopes = envelopesMoving > 1;
  const qvlisten::Sound located = RenderEngine(c, shared, Variant::kRender, &trace);
  qvscan::Trace referenceTrace;
  const qvlisten::Sound reference = RenderEngine(c, shared, Variant::kReference, &referenceTrace);
  // Without a cutoff modulation on any filter the still patch is the render itself.
  const bool unmodulated = c.Step("f1cm", 0) == 0 && c.Step("f2cm", 0) == 0 && c.Step("f3cm", 0) == 0;
  const qvlisten::Sound still = unmodulated ? located : RenderEngine(c, shared, Variant::kStill, nullptr);
  qvlisten::Sound dry;
  if (c.dryRule) dry = RenderEngine(c, shared, Variant::kDry, nullptr);
  // The patch held still along its filter envelopes' sweep; the still patch where they do not move.
  // Its places 8 steps apart first; where a level rule fails against them, at every step (a narrow
  // resonance held between two places can miss every harmonic the sweep passes over).
  const bool envelopeMoves = envelopesMoving > 0;
  std::vector<qvlisten::Sound> heldRenders;
  auto renderHeld = [&]() {
    heldRenders.clear();
    for (const qvscan::HeldPlace& place : places) {
      Case held = c;
      held.plan = qvscan::HeldStillPlan(c.plan, place);
      heldRenders.push_back(RenderEngine(held, shared, Variant::kStill, nullptr));
    }
  };
  if (envelopeMoves) renderHeld();
  qvlisten::Renders heldStill = envelopeMoves ? qvlisten::RendersOf(heldRenders) : qvlisten::Renders{&still};
  const qvlisten::Sound& render = plugin.sound;
  res.seconds = double(c.plan.frames) / c.rate *
                double(3 + (unmodulated ? 0 : 1) + (c.dryRule ? 1 : 0) + int(heldRenders.size()));
  res.agree = located.left == render.left && located.right == render.right && trace.formChanges == plugin.formChanges;
  res.changes = plugin.formChanges;
  // A chord released at once: how far apart its voices end (the judges hear them as one end).
  if (c.chordNotes > 1 && c.plan.notes.size() > 1) {
    size_t first = size_t(-1), last = 0;
    for (size_t f : trace.voiceEnds) {
      if (f < c.plan.notes[0].off || f >= c.plan.notes[0].end) continue;
      first = std::min(first, f);
      last = std::max(last, f);
    }
    if (first != size_t(-1)) res.chordEnds = double(last - first) * 1000.0 / c.rate;
  }
  const std::vector<qvlisten::Change>& changes = res.agree ? trace.changes : plugin.changes;
  // A key that comes after the render's voice has ended and the reference's has not (or the other
  // way round) starts from another voice in each: the changes within its note are not held
  // against the reference (the rules that judge the level hold them against the patch held still).
  std::vector<size_t> keys;
  for (const qvscan::Event& e : c.plan.events)
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) keys.push_back(e.frame);
  int apart = 0;
  const std::vector<qvlisten::Change> alike =
      qvlisten::OnLikeVoices(changes, keys, trace.voiceEnds, referenceTrace.voiceEnds, &apart);
  auto noteApart = [&](qvlisten::Verdict v) {
    if (apart > 0)
      v.note += "; " + std::to_string(apart) + " changes where the reference plays the key on another voice not judged";
    return v;
  };

  // The peak's reference: the loudest held still, and with a modulator on a cutoff in use as
  // well, the still patch (its envelope moving) where that is louder.
  bool modulated = false;
  for (int f = 1; f <= 3; ++f) {
    const std::string p = "f" + std::to_string(f);
    modulated = modulated || (c.Step(p + "bp", f == 1 ? 0 : 1) == 0 && c.Step(p + "cm", 0) != 0);
  }
  res.verdicts.push_back(
      noteApart(qvlisten::LevelCliff(render, reference, qvlisten::PastOnsets(alike, c.plan.notes, c.rate))));
  res.verdicts.push_back(noteApart(qvlisten::ClicksAtChanges(render, reference, alike, &res.referenceClicks)));
  // Without the locator's lives, each change counts for the filter of the whole render.
  std::vector<qvlisten::FilterLife> lives = trace.lives;
  if (!res.agree) {
    lives.assign(1, qvlisten::FilterLife{{}, 0, render.Frames()});
    for (const qvlisten::Change& ch : plugin.changes) lives[0].changes.push_back(ch.first);
  }
  res.verdicts.push_back(qvlisten::Chatter(lives, c.rate, c.slowestPeriod));
  // A modulation whose modulators fall silent leaves the cutoff where it rests, not where the
  // still patch has it (a resonance parked on a harmonic there is the patch's own level; a
  // modulator's envelope starting from nothing rests it there at a note's start): the peak and
  // the onset take that render as well where they fail without it.
  qvlisten::Sound resting;
  bool rested = false;
  auto withResting = [&](const qvlisten::Renders& renders) {
    if (!rested) resting = RenderEngine(c, shared, Variant::kResting, nullptr);
    rested = true;
    qvlisten::Renders more = renders;
    more.push_back(&resting);
    return more;
  };
  // Every note-on starts a note of its own (a mono line's keys retrigger the envelopes), held to
  // the note-off of the note it plays in.
  std::vector<qvlisten::NoteSpan> starts;
  for (const qvscan::Event& e : c.plan.events) {
    if ((e.status & 0xF0) != 0x90 || e.data2 == 0 || (!starts.empty() && starts.back().on == e.frame)) continue;
    for (const qvlisten::NoteSpan& n : c.plan.notes)
      if (e.frame >= n.on && e.frame < n.off) starts.push_back({e.frame, n.off, n.end});
  }
  // The rules that judge the level against the renders held still.
  qvlisten::Verdict onset, release, dies, peak, silence;
  float heldPeak = 0.0f;
  auto judgeLevels = [&]() {
    heldPeak = qvlisten::LoudestPeak(heldStill);
    silence = qvlisten::NoSilence(render, c.plan.notes, heldPeak * 1e-8f);
    const float stillPeak = modulated ? std::max(heldPeak, qvlisten::PeakOf(still)) : heldPeak;
    // A note starting under a sweep plays the sweep from its start: the onset takes the reference
    // (every moving block in state-variable form, which a moving cutoff cannot pump) as well. A
    // resonance swept fast across the harmonics rings louder than any place held still does, in
    // either form: that zap is the patch's own.
    qvlisten::Renders onsetRenders = heldStill;
    onsetRenders.push_back(&reference);
    onset = qvlisten::Onset(render, onsetRenders, starts);
    if (!onset.pass && modulated) onset = qvlisten::Onset(render, withResting(onsetRenders), starts);
    release = qvlisten::ReleaseBloom(render, heldStill, c.plan.notes);
    // (a cutoff that steps to where the sweep rests as its modulators' envelopes let go rings there)
    if (!release.pass && modulated) release = qvlisten::ReleaseBloom(render, withResting(heldStill), c.plan.notes);
    // A sweep that makes a note sound at all (a high-pass it takes down, a band it moves onto the
    // notes) leaves the patch without it near silent, dying away at once: a modulated patch's
    // release dies away as late as its modulators resting let it, where it fails without them.
    dies = qvlisten::DiesAway(render, heldStill, c.plan.notes);
    if (!dies.pass && modulated) dies = qvlisten::DiesAway(render, withResting(heldStill), c.plan.notes);
    // (never against the reference: a fault of the code it shares, as a crack at a note-off both
    // forms played, would pass as the patch's own)
    peak = qvlisten::PeakBound(render, stillPeak);
    if (!peak.pass && modulated) {
      withResting({});
      peak = qvlisten::PeakBound(render, stillPeak, qvlisten::PeakOf(resting));
    }
  };
  judgeLevels();
  if (envelopeMoves && !(onset.pass && release.pass && dies.pass && peak.pass && silence.pass)) {
    places = qvscan::HeldStillPlaces(c.plan, 1);
    renderHeld();
    // Two or more envelopes: the places their sweep passes out of step as well (levels 4 apart).
    if (envelopesMoving > 1) {
      qvscan::Trace low, high;
      low.recordEnvelopes = high.recordEnvelopes = true;
      Case held = c;
      held.plan = qvscan::HeldStillPlan(c.plan, places.front());
      RenderEngine(held, shared, Variant::kStill, &low);
      held.plan = qvscan::HeldStillPlan(c.plan, places.back());
      RenderEngine(held, shared, Variant::kStill, &high);
      for (const qvscan::HeldPlace& place : qvscan::PathPlaces(c.plan, trace, low, high, 4)) {
        held.plan = qvscan::HeldStillPlan(c.plan, place);
        heldRenders.push_back(RenderEngine(held, shared, Variant::kStill, nullptr));
      }
    }
    heldStill = qvlisten::RendersOf(heldRenders);
    res.seconds += double(c.plan.frames) / c.rate * double(heldRenders.size());
    judgeLevels();
  }
  // Where the patch itself plays past a limit (the renders without its cutoff modulation do), said
  // per case, so that no rule is loosened for a kind of case: a rule that passes only on theirs,
  // and a rule that fails where they play past the limit as well (the case still fails).
  const float loudestStill = modulated ? std::max(heldPeak, qvlisten::PeakOf(still)) : heldPeak;
  if (peak.pass && !qvlisten::PeakBound(render, 0.0f).pass)
    res.own.push_back("peak: " + qvlisten::Figure(qvlisten::Db(qvlisten::PeakOf(render))) +
                      " dBFS, past +18 dBFS as the patch without its cutoff modulation plays (" + peak.note + ")");
  if (!peak.pass && loudestStill > qvlisten::FromDb(18.0))
    res.own.push_back("peak: fails, and without its cutoff modulation the patch itself plays past +18 dBFS, at " +
                      qvlisten::Figure(qvlisten::Db(loudestStill)) + " dBFS");
  if (release.pass) {
    const qvlisten::Verdict alone = qvlisten::ReleaseBloom(render, qvlisten::Renders{}, c.plan.notes);
    if (!alone.pass)
      res.own.push_back("release: " + qvlisten::Figure(alone.worst) + " dB over the held note at " +
                        qvlisten::Figure(double(alone.at) / c.rate) +
                        " s, as the patch without its cutoff modulation plays there (" + release.note + ")");
  } else {
    double rises = -std::numeric_limits<double>::infinity();
    for (const qvlisten::Sound* s : heldStill) {
      const qvlisten::Verdict own = qvlisten::ReleaseBloom(*s, qvlisten::Renders{}, c.plan.notes);
      if (own.judged > 0) rises = std::max(rises, own.worst);
    }
    if (rises > qvlisten::ReleaseSettings().marginDb)
      res.own.push_back("release: fails, and without its cutoff modulation the patch's own release rises " +
                        qvlisten::Figure(rises) + " dB over its held note");
  }
  if (!dies.pass) {
    const qvlisten::Renders dying = modulated ? withResting(heldStill) : heldStill;
    const qvlisten::Outliving o =
        qvlisten::TailAgainstStill(render, qvlisten::Energy(render), qvlisten::Measured(dying), c.plan.notes);
    if (o.uncovered == 0)
      res.own.push_back("dies away: fails, and in each of its " + std::to_string(o.over) +
                        " windows past the allowance a render without its cutoff modulation plays as loud at that time" +
                        (o.ringOut > 0 ? " but in " + std::to_string(o.ringOut) +
                                             ", where they have all ended and it rings out within 50 ms of them"
                                       : std::string()) +
                        " (" + dies.note + ")");
  }
  res.verdicts.push_back(onset);
  res.verdicts.push_back(release);
  res.verdicts.push_back(dies);
  // A voice that ends as abruptly held still (a short amp release under a loud resonance) ends as
  // the patch does: its end is judged against theirs (1 dB over the worst of them). So does one
  // whose envelope closes the filter as the amp lets go (a high-pass rising in the release), which
  // ends the note on its own: against the reference's end, every moving block in state-variable
  // form, where that is as abrupt.
  qvlisten::Verdict end = qvlisten::VoiceEnds(render, c.plan.notes);
  auto endsAs = [&](const qvlisten::Renders& renders, const char* which) {
    double worst = -std::numeric_limits<double>::infinity();
    for (const qvlisten::Sound* s : renders) {
      const qvlisten::Verdict v = qvlisten::VoiceEnds(*s, c.plan.notes);
      if (v.judged > 0) worst = std::max(worst, v.worst);
    }
    if (worst + 1.0 > end.limit) {
      end.limit = worst + 1.0;
      end.pass = end.worst <= end.limit;
      end.failures = end.pass ? 0 : end.failures;
      end.note += std::string("; ") + which + " ends " + std::to_string(int(std::lround(worst))) + " dB past the bound";
    }
  };
  if (!end.pass && envelopeMoves) endsAs(heldStill, "held still");
  if (!end.pass && envelopeMoves) endsAs({&reference}, "the reference");
  res.verdicts.push_back(end);
  res.verdicts.push_back(qvlisten::Finite(render));
  res.verdicts.push_back(peak);
  if (c.dryRule) res.verdicts.push_back(qvlisten::DryBound(render, qvlisten::PeakOf(dry)));
  res.verdicts.push_back(silence);
  if (!silence.pass) {
    int silent = 0;
    for (const qvlisten::Sound* s : heldStill) silent += qvlisten::NoSilence(*s, c.plan.notes, heldPeak * 1e-8f).pass ? 0 : 1;
    if (silent > 0)
      res.own.push_back("silence: fails, and without its cutoff modulation the patch itself falls silent while sounding (" +
                        std::to_string(silent) + " of " + std::to_string(heldStill.size()) + " renders held still)");
  }

  // The detector on what the bound does not touch: the still patch's and the dry notes' held
  // stretches away from note events (at most 300 ms of each).
  for (const qvlisten::Span& span : QuietStretches(c)) {
    const size_t to = std::min(span.to, span.from + Frames(0.3, c.rate));
    res.stillClick = std::max(res.stillClick, qvlisten::LargestClick(still, span.from, to).prominenceDb);
    if (c.dryRule) res.dryClick = std::max(res.dryClick, qvlisten::LargestClick(dry, span.from, to).prominenceDb);
  }

  if (!wavDir.empty()) {
    std::string error;
    const std::string stem = wavDir + "/case" + std::to_string(c.index);
    qvhost::WriteFloatWav(stem + "-render.wav", render.left, render.right, c.rate, error);
    qvhost::WriteFloatWav(stem + "-reference.wav", reference.left, reference.right, c.rate, error);
    qvhost::WriteFloatWav(stem + "-still.wav", still.left, still.right, c.rate, error);
    if (c.dryRule) qvhost::WriteFloatWav(stem + "-dry.wav", dry.left, dry.right, c.rate, error);
    if (rested) qvhost::WriteFloatWav(stem + "-resting.wav", resting.left, resting.right, c.rate, error);
    for (size_t k = 0; k < heldRenders.size(); ++k)
      qvhost::WriteFloatWav(stem + "-held" + std::to_string(k) + ".wav", heldRenders[k].left, heldRenders[k].right, c.rate, error);
  }
  return res;
}

// ---- the click detector's calibration on renders the bound does not touch --------------------

// The residual's RMS over both channels around a frame (10 ms either side).
double ResidualRms(const qvlisten::Sound& s, size_t at) {
  const size_t side = Frames(0.01, int(s.rate));
  const size_t from = at > side ? at - side : 0, to = std::min(s.Frames(), at + side);
  double sum = 0.0;
  size_t count = 0;
  for (const std::vector<float>* x : {&s.left, &s.right}) {
    const std::vector<double> e = qvlisten::Residual(*x, from, to, s.rate, qvlisten::ClickSettings());
    for (double v : e) sum += v * v;
    count += e.size();
  }
  return count ? std::sqrt(sum / double(count)) : 0.0;
}

// A click put into both channels at `at`: a single-sample spike, a step that stays, or the signal
// held flat for 0.5 ms (a clamped plateau), of amplitude a.
void Inject(qvlisten::Sound& s, size_t at, int kind, double a) {
  const size_t plateau = Frames(0.0005, int(s.rate));
  for (std::vector<float>* x : {&s.left, &s.right}) {
    std::vector<float>& v = *x;
    if (kind == 0) v[at] += float(a);
    if (kind == 1)
      for (size_t i = at; i < v.size(); ++i) v[i] += float(a);
    if (kind == 2)
      for (size_t i = at; i < std::min(v.size(), at + plateau); ++i) v[i] = v[at - 1];
  }
}

// For each case: the detector's largest on the held stretches (20 ms after the start to the
// note-off) of the still patch, the dry notes and the reference; then clicks injected into each
// at a random place of a held stretch: spikes and steps 30, 40 and 62 dB over the residual's
// RMS there and at -24 and -12 dBFS, and a 0.5 ms plateau; found when the detector's largest
// within 1 ms of the place stands out by the margin.
int Calibrate(uint64_t seed, int first, int cases, qv::CSharedEngineState* shared) {
  const qvlisten::ClickSettings settings;
  const char* const kinds[] = {"spike", "step", "plateau"};
  const double relative[] = {30.0, 40.0, 62.0};
  const double absolute[] = {-24.0, -12.0};
  struct Count {
    int found = 0, tried = 0;
    double weakest = 1e9;
    std::vector<double> all;
  };
  std::map<std::string, Count> found;
  std::map<std::string, std::vector<double>> clean;
  for (int k = first; k < first + cases; ++k) {
    const Case c = MakeCase(seed, k);
    Random r(uint64_t(k) * 31 + 7);
    const Variant variants[] = {Variant::kStill, Variant::kDry, Variant::kReference};
    for (Variant v : variants) {
      const qvlisten::Sound sound = RenderEngine(c, shared, v, nullptr);
      double largest = -1e9;
      size_t where = 0;
      for (const qvlisten::Span& span : QuietStretches(c)) {
        const qvlisten::Click q = qvlisten::LargestClick(sound, span.from, span.to, settings);
        if (q.prominenceDb > largest) {
          largest = q.prominenceDb;
          where = q.at;
        }
      }
      clean[qvscan::VariantName(v)].push_back(largest);
      if (largest >= 12.0)
        std::printf("clean %s of case %d: %.1f dB at %.4f s\n", qvscan::VariantName(v), k, largest, double(where) / c.rate);
      // Injected clicks, each into a fresh copy.
      const qvlisten::NoteSpan& n = c.plan.notes[0];
      const size_t from = n.on + Frames(0.05, c.rate);
      if (n.off <= from + Frames(0.05, c.rate)) continue;
      for (int kind = 0; kind < 3; ++kind) {
        for (int level = 0; level < (kind == 2 ? 1 : 5); ++level) {
          const size_t at = from + size_t(r.Below(int(n.off - from - Frames(0.05, c.rate))));
          const double rms = ResidualRms(sound, at);
          if (qvlisten::Energy(sound).Rms(at - Frames(0.01, c.rate), at + Frames(0.01, c.rate)) < 1e-4) continue;
          const double a = level < 3 ? rms * qvlisten::FromDb(relative[level]) : qvlisten::FromDb(absolute[level - 3]);
          if (kind < 2 && level < 3 && a < 1e-5) continue;  // below -100 dBFS: not a click anyone hears
          qvlisten::Sound x = sound;
          Inject(x, at, kind, r.Chance(0.5) ? a : -a);
          const size_t ms = Frames(0.001, c.rate);
          const qvlisten::Click q = qvlisten::LargestClick(x, at - ms, at + ms + 1, settings);
          std::string key = std::string(qvscan::VariantName(v)) + " " + kinds[kind];
          if (kind < 2) {
            char text[32];
            std::snprintf(text, sizeof text, level < 3 ? " %+.0f dB over residual" : " at %.0f dBFS",
                          level < 3 ? relative[level] : absolute[level - 3]);
            key += text;
          }
          Count& cnt = found[key];
          ++cnt.tried;
          if (q.prominenceDb >= settings.marginDb) ++cnt.found;
          cnt.weakest = std::min(cnt.weakest, q.prominenceDb);
          cnt.all.push_back(q.prominenceDb);
        }
      }
    }
  }
  for (auto& p : clean) {
    std::vector<double>& v = p.second;
    std::sort(v.begin(), v.end());
    int over = 0;
    for (double x : v) over += x >= settings.marginDb;
    std::printf("clean %-10s: %zu renders, largest %.1f dB, 99th %.1f, median %.1f; %d at the margin %.0f dB or more\n",
                p.first.c_str(), v.size(), v.back(), v[v.size() * 99 / 100], v[v.size() / 2], over, settings.marginDb);
  }
  for (auto& p : found) {
    std::printf("injected %-40s found %4d of %4d, weakest %.1f dB; found at", p.first.c_str(), p.second.found,
                p.second.tried, p.second.weakest);
    for (double m : {9.0, 12.0, 15.0, 18.0, 21.0}) {
      int n = 0;
      for (double x : p.second.all) n += x >= m;
      std::printf(" %.0f: %d", m, n);
    }
    std::printf("\n");
  }
  for (auto& p : clean) {
    std::printf("clean %-10s over", p.first.c_str());
    for (double m : {9.0, 12.0, 15.0, 18.0, 21.0}) {
      int n = 0;
      for (double x : p.second) n += x >= m;
      std::printf(" %.0f: %d", m, n);
    }
    std::printf("\n");
  }
  return 0;
}

// ---- results between processes ------------------------------------------------------------------

// One result as lines of tab-separated fields (notes carry no tabs or newlines).
std::string Serialize(const Result& r) {
  char head[256];
  std::snprintf(head, sizeof head, "C\t%d\t%d\t%" PRId64 "\t%d\t%.3f\t%.3f\t%.3f\t%.3f\t", r.index, r.agree ? 1 : 0,
                r.changes, r.referenceClicks, r.stillClick, r.dryClick, r.seconds, r.chordEnds);
  std::string s = head + r.describe + "\t" + r.error + "\n";
  for (const qvlisten::Verdict& v : r.verdicts) {
    char line[256];
    std::snprintf(line, sizeof line, "V\t%d\t%s\t%d\t%d\t%d\t%.4f\t%.4f\t%zu\t", r.index, v.rule.c_str(), v.pass ? 1 : 0,
                  v.judged, v.failures, v.worst, v.limit, v.at);
    s += line + v.note + "\n";
  }
  for (const std::string& o : r.own) s += "O\t" + std::to_string(r.index) + "\t" + o + "\n";
  return s;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  return out;
}

std::vector<Result> Parse(const std::string& text) {
  std::vector<Result> results;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = SplitTabs(text.substr(from, end - from));
    from = end + 1;
    if (f[0] == "C" && f.size() >= 11) {
      Result r;
      r.index = std::atoi(f[1].c_str());
      r.agree = f[2] == "1";
      r.changes = std::atoll(f[3].c_str());
      r.referenceClicks = std::atoi(f[4].c_str());
      r.stillClick = std::atof(f[5].c_str());
      r.dryClick = std::atof(f[6].c_str());
      r.seconds = std::atof(f[7].c_str());
      r.chordEnds = std::atof(f[8].c_str());
      r.describe = f[9];
      r.error = f[10];
      results.push_back(r);
    } else if (f[0] == "V" && f.size() >= 10 && !results.empty()) {
      qvlisten::Verdict v;
      v.rule = f[2];
      v.pass = f[3] == "1";
      v.judged = std::atoi(f[4].c_str());
      v.failures = std::atoi(f[5].c_str());
      v.worst = std::atof(f[6].c_str());
      v.limit = std::atof(f[7].c_str());
      v.at = size_t(std::atoll(f[8].c_str()));
      v.note = f[9];
      results.back().verdicts.push_back(v);
    } else if (f[0] == "O" && f.size() >= 3 && !results.empty()) {
      results.back().own.push_back(f[2]);
    }
  }
  return results;
}

// ---- reports -----------------------------------------------------------------------------------

const char* Unit(const std::string& rule) {
  if (rule == "chatter") return "(changes past the allowance, or ms short of 30)";
  if (rule == "finite" || rule == "silence") return "(count)";
  if (rule == "cliff") return "dB past the reference";
  if (rule == "release") return "dB past the held level / held still";
  if (rule == "onset") return "dB over the held level / held still";
  if (rule == "dies away") return "dB past 30 under the held level";
  if (rule == "click") return "dB over the residual";
  return "dB past the bound";
}

void PrintVerdicts(const Result& r, int rate) {
  for (const qvlisten::Verdict& v : r.verdicts) {
    std::printf("  %-12s %s  judged %d, failed %d, worst %.1f (limit %.1f) at %.3f s: %s\n", v.rule.c_str(),
                v.pass ? "pass" : "FAIL", v.judged, v.failures, std::isfinite(v.worst) ? v.worst : 0.0, v.limit,
                double(v.at) / rate, v.note.c_str());
  }
  for (const std::string& o : r.own) std::printf("  the patch's own, %s\n", o.c_str());
  std::printf("  the plug-in's render %s the engine's (form changes %" PRId64 "); reference clicks at changes %d;"
              " detector on the still patch %.1f dB%s%s\n",
              r.agree ? "is" : "is NOT", r.changes, r.referenceClicks, r.stillClick,
              r.dryClick > -1e8 ? (", on the dry notes " + qvlisten::Figure(r.dryClick) + " dB").c_str() : "",
              r.chordEnds >= 0.0 ? ("; the chord's voices ended " + qvlisten::Figure(r.chordEnds) + " ms apart").c_str() : "");
}

// What the cases cover: how many play at each rate, host call, routing, type (of a filter in use),
// cutoff source and modulator mode (of a modulator moving a cutoff), and in each scenario.
void PrintCoverage(uint64_t seed, const std::vector<int>& indices) {
  std::map<std::string, std::map<std::string, int>> seen;
  for (int k : indices) {
    const Case c = MakeCase(seed, k);
    seen["rate"][std::to_string(c.rate)]++;
    seen["host call"][std::to_string(c.call)]++;
    seen["scenario"][c.scenario]++;
    const int vfst = c.Step("vfst", 2), one = c.Step("f1bp", 1) == 0, two = c.Step("f2bp", 1) == 0;
    const int routing = one && two ? (vfst == 0 ? 2 : (vfst == 1 ? 3 : 4)) : (one ? 0 : 1);
    seen["routing"][kRoutingNames[routing]]++;
    bool m[3] = {false, false, false};
    for (int f = 1; f <= 2; ++f) {
      const std::string p = "f" + std::to_string(f);
      if (c.Step(p + "bp", 1) == 1) continue;
      seen["type"][kTypeNames[c.Step(p + "ft", 0)]]++;
      const int source = c.Step(p + "cm", 0);
      seen["source"][kSources[source]]++;
      m[1] = m[1] || source == 2 || source >= 4;
      m[2] = m[2] || source == 3 || source >= 4;
    }
    for (int j = 1; j <= 2; ++j)
      if (m[j]) seen["modulator"][kModModes[c.Step("m" + std::to_string(j) + "lm", 0)]]++;
    if (!c.envelope.empty()) seen["envelope"][c.envelope]++;
    if (c.Step("unis", 0)) seen["also"]["unison"]++;
    if (c.Step("plmd", 0)) seen["also"]["mono"]++;
    if (c.phrase.find("bend") != std::string::npos) seen["also"]["bend"]++;
    if (c.Step("f1fa", 1) == 0 && c.Step("f1fi", 1) == 0) seen["also"]["instant-attack envelope"]++;
    if (c.Step("o1vr", 64) >= 85) seen["also"]["long release"]++;
  }
  for (const auto& axis : seen) {
    std::printf("  %-10s", axis.first.c_str());
    for (const auto& v : axis.second) std::printf(" %s %d,", v.first.c_str(), v.second);
    std::printf("\n");
  }
}

int Summarize(const std::vector<Result>& results, uint64_t seed, const char* command) {
  int failingCases = 0, disagree = 0, errors = 0;
  double seconds = 0.0, stillWorst = -1e9, dryWorst = -1e9;
  int stillOver = 0, dryOver = 0, refClicks = 0, chords = 0;
  double chordEnds = 0.0;
  struct Tally {
    int cases = 0, judged = 0, places = 0, own = 0;
    double worst = -1e300;
    int worstCase = -1;
    std::string note;
  };
  std::map<std::string, Tally> tally;
  for (const Result& r : results) {
    seconds += r.seconds;
    if (!r.error.empty()) ++errors;
    if (!r.agree && r.error.empty()) ++disagree;
    refClicks += r.referenceClicks;
    if (r.chordEnds >= 0.0) {
      ++chords;
      chordEnds = std::max(chordEnds, r.chordEnds);
    }
    stillWorst = std::max(stillWorst, r.stillClick);
    dryWorst = std::max(dryWorst, r.dryClick);
    stillOver += r.stillClick >= qvlisten::ClickSettings().marginDb;
    dryOver += r.dryClick >= qvlisten::ClickSettings().marginDb;
    bool failed = !r.error.empty();
    for (const qvlisten::Verdict& v : r.verdicts) {
      Tally& t = tally[v.rule];
      t.judged += v.judged;
      t.places += v.failures;
      if (!v.pass) {
        ++t.cases;
        for (const std::string& o : r.own)
          if (o.compare(0, v.rule.size() + 7, v.rule + ": fails") == 0) ++t.own;
        failed = true;
      }
      if (v.judged > 0 && v.worst > t.worst) {
        t.worst = v.worst;
        t.worstCase = r.index;
        t.note = v.note;
      }
    }
    failingCases += failed;
  }
  std::printf("filter_scan: %s\n", command);
  std::printf("seed %" PRIu64 ", %zu cases, %.0f s of audio rendered; %d cases fail a rule; %d cases where the"
              " plug-in's render is not the engine's; %d not rendered\n",
              seed, results.size(), seconds, failingCases, disagree, errors);
  // ("own": of the failing cases, those where the patch itself does the same without its cutoff
  // modulation; they fail all the same)
  std::printf("%-12s %8s %5s %10s %10s  %s\n", "rule", "failing", "own", "places", "judged",
              "worst figure (case): what it shows");
  for (int k = 0; k < kRuleCount; ++k) {
    const Tally& t = tally[kRules[k]];
    std::printf("%-12s %8d %5d %10d %10d  ", kRules[k], t.cases, t.own, t.places, t.judged);
    if (t.worstCase >= 0)
      std::printf("%.1f %s (case %d): %s\n", t.worst, Unit(kRules[k]), t.worstCase, t.note.c_str());
    else
      std::printf("-\n");
  }
  std::printf("click detector where the bound does not act: still patch largest %.1f dB (%d cases at the margin or more),"
              " dry chord largest %.1f dB (%d); changes where the reference clicks too: %d\n",
              stillWorst, stillOver, dryWorst, dryOver, refClicks);
  std::printf("voice ends: the voices of a chord released at once ended at most %.1f ms apart (%d chords); the mix's"
              " end is judged as theirs\n",
              chordEnds, chords);
  std::vector<int> indices;
  for (const Result& r : results) indices.push_back(r.index);
  std::printf("cases played:\n");
  PrintCoverage(seed, indices);
  // The cases to look at apart from the rules: where the plug-in's render is not the engine's
  // (the changes are then judged at the host calls' resolution), and where the detector finds a
  // click in what the bound does not touch.
  std::string apart, alarms;
  for (const Result& r : results) {
    if (!r.agree && r.error.empty()) apart += " " + std::to_string(r.index);
    if (r.stillClick >= qvlisten::ClickSettings().marginDb || r.dryClick >= qvlisten::ClickSettings().marginDb)
      alarms += " " + std::to_string(r.index);
  }
  if (!apart.empty()) std::printf("the plug-in's render is not the engine's in cases%s\n", apart.c_str());
  // The cases that pass a limit only because the patch itself plays past it (not failures: what
  // the patch does without its cutoff modulation, shown so that each can be listened to).
  int own = 0;
  for (const Result& r : results) own += r.own.empty() ? 0 : 1;
  if (own > 0)
    std::printf("%d cases where the patch itself plays past a limit without its cutoff modulation (a rule passed on"
                " its renders, or failed where they play past it as well):\n", own);
  for (const Result& r : results)
    for (const std::string& o : r.own) std::printf("OWN case %d %s\n", r.index, o.c_str());
  if (!alarms.empty()) std::printf("the detector finds a click in the still or dry render of cases%s\n", alarms.c_str());
  for (const Result& r : results) {
    std::string rules;
    for (const qvlisten::Verdict& v : r.verdicts)
      if (!v.pass) rules += (rules.empty() ? "" : ",") + v.rule;
    if (!r.error.empty()) rules += (rules.empty() ? "" : ",") + std::string("not rendered");
    if (rules.empty()) continue;
    std::printf("FAIL case %d [%s]: filter_scan --seed %" PRIu64 " --case %d  # %s\n", r.index, rules.c_str(), seed,
                r.index, r.describe.c_str());
    // What each broken rule's worst place shows, and how long after the last note-on before it.
    const Case c = MakeCase(seed, r.index);
    for (const qvlisten::Verdict& v : r.verdicts) {
      if (v.pass) continue;
      size_t on = 0;
      for (const qvscan::Event& e : c.plan.events)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0 && e.frame <= v.at) on = e.frame;
      std::printf("    %-11s %.1f (limit %.1f) at %.3f s, %.0f ms after a note-on: %s\n", v.rule.c_str(), v.worst, v.limit,
                  double(v.at) / c.rate, double(v.at - on) * 1000.0 / c.rate, v.note.c_str());
    }
  }
  return failingCases > 0 ? 1 : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: filter_scan [--seed S] [--cases N] [--first K] [-j JOBS] | --case K [--seed S] [--wav DIR]"
               " | --case K [--seed S] --plan | --reported [--case K] [--vary CODE=a,b,..] [--brief] | --list [--cases N]"
               " | --calibrate\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  int cases = 1000, first = 0, jobs = 1, one = -1;
  bool reported = false, list = false, calibrate = false, brief = false, plan = false;
  std::vector<std::pair<std::string, std::vector<int>>> vary;
  std::string wav;
  std::string command;
  for (int i = 0; i < argc; ++i) command += std::string(i ? " " : "") + argv[i];
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 0);
    else if (a == "--cases" && i + 1 < argc) cases = std::atoi(argv[++i]);
    else if (a == "--first" && i + 1 < argc) first = std::atoi(argv[++i]);
    else if (a == "-j" && i + 1 < argc) jobs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--case" && i + 1 < argc) one = std::atoi(argv[++i]);
    else if (a == "--wav" && i + 1 < argc) wav = argv[++i];
    else if (a == "--reported") reported = true;
    else if (a == "--list") list = true;
    else if (a == "--calibrate") calibrate = true;
    else if (a == "--brief") brief = true;
    else if (a == "--plan") plan = true;
    else if (a == "--vary" && i + 1 < argc) {
      // CODE=a,b,c: the case once with each step of the parameter.
      const std::string v = argv[++i];
      const size_t eq = v.find('=');
      if (eq != 4) return Usage();
      std::vector<int> steps;
      for (size_t at = eq + 1; at < v.size();) {
        steps.push_back(std::atoi(v.c_str() + at));
        const size_t comma = v.find(',', at);
        at = comma == std::string::npos ? v.size() : comma + 1;
      }
      vary.emplace_back(v.substr(0, 4), steps);
    }
    else return Usage();
  }
  if (cases < 1) return Usage();

  if (list) {
    std::vector<int> indices;
    for (int k = first; k < first + cases; ++k) {
      std::printf("case %d: %s\n", k, MakeCase(seed, k).Describe().c_str());
      indices.push_back(k);
    }
    PrintCoverage(seed, indices);
    return 0;
  }

  if (plan) {
    // A case's host, internal block and plan as text, for a test to keep it as a fixture.
    if (one < 0) return Usage();
    const Case c = MakeCase(seed, one);
    std::printf("rate %d internal %d\n%s\n", c.rate, c.internal, PlanText(c.plan).c_str());
    return 0;
  }

  if (calibrate) {
    Process process;
    if (!process.Prepare()) return 1;
    return Calibrate(seed, first, cases, process.Shared());
  }

  if (!wav.empty() && !qv::CreateFolderTree(wav.c_str())) return Usage();
  if (one >= 0 || reported) {
    Process process;
    if (!process.Prepare()) return 1;
    std::vector<Case> todo = reported ? ReportedCases() : std::vector<Case>{MakeCase(seed, one)};
    if (reported && one >= 0) {
      if (one >= int(todo.size())) return Usage();
      todo = {todo[size_t(one)]};
    }
    // Every combination of the --vary steps over each case.
    for (const auto& v : vary) {
      std::vector<Case> next;
      for (const Case& c : todo) {
        for (int step : v.second) {
          Case d = c;
          d.Set(v.first, step);
          next.push_back(d);
        }
      }
      todo = next;
    }
    int failed = 0;
    for (const Case& c : todo) {
      const Result r = RunCase(c, process.Shared(), wav);
      if (brief) {
        std::string line;
        for (const auto& v : vary) line += v.first + "=" + std::to_string(c.Step(v.first, -1)) + " ";
        for (const qvlisten::Verdict& v : r.verdicts) {
          char text[64];
          std::snprintf(text, sizeof text, "%s%s %.1f  ", v.pass ? "" : "*", v.rule.c_str(), v.worst);
          line += text;
        }
        std::printf("%s\n", line.c_str());
      } else {
        std::printf("case %d: %s\n", c.index, r.describe.c_str());
        if (!r.error.empty()) std::printf("  %s\n", r.error.c_str());
        PrintVerdicts(r, c.rate);
      }
      for (const qvlisten::Verdict& v : r.verdicts) failed += !v.pass;
    }
    return failed > 0 ? 1 : 0;
  }

  // Workers: each takes every jobs-th case and writes its results to a file of its own.
  const auto started = std::chrono::steady_clock::now();
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/qvscan-results-XXXXXX";
  if (!mkdtemp(&dir[0])) return 1;
  std::vector<pid_t> workers;
  for (int w = 0; w < jobs; ++w) {
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      int status = 0;
      {
        Process process;
        FILE* out = std::fopen((dir + "/worker" + std::to_string(w)).c_str(), "wb");
        if (!out || !process.Prepare()) _exit(1);
        for (int k = first + w; k < first + cases; k += jobs) {
          const std::string text = Serialize(RunCase(MakeCase(seed, k), process.Shared(), wav));
          std::fwrite(text.data(), 1, text.size(), out);
          std::fflush(out);
        }
        std::fclose(out);
      }
      std::fflush(stdout);
      _exit(status);
    }
    workers.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : workers) {
    int status = 0;
    waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::vector<Result> results;
  for (int w = 0; w < jobs; ++w) {
    const std::string path = dir + "/worker" + std::to_string(w);
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
      char buffer[65536];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
      std::fclose(in);
    }
    std::remove(path.c_str());
    for (Result& r : Parse(text)) results.push_back(std::move(r));
  }
  rmdir(dir.c_str());
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.index < b.index; });
  if (!ok || int(results.size()) != cases) std::printf("filter_scan: a worker failed (%zu of %d cases)\n", results.size(), cases);
  const int status = Summarize(results, seed, command.c_str());
  std::printf("wall time %.0f s with %d workers\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), jobs);
  return ok ? status : 1;
}
