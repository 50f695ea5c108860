// Listens to presets with numbers: each preset file given is loaded into an engine and plays a
// short melody (single notes) and then a held chord, at 44100 Hz; one line per preset says how it
// sounds, so that a sound designer can check that a "Bass" sits low, a "Pad" swells and a
// "Pluck" dies away, and that nothing leaves a DC offset or peaks past full scale.
//   listen_presets [-o OCTAVE] PRESET.tfx...
//   listen_presets -k FIRST LAST [-r RATE] PRESET.tfx...
//   listen_presets -l PRESET.tfx...
//   listen_presets -H [-r RATE] PRESET.tfx...
// A file that does not load is named on the error stream and the others are played; the exit code
// is then 1 (0 when every file loaded, 2 for wrong arguments).
// OCTAVE (default 0) moves the melody and the chord by that many octaves (the melody starts at
// C3 + 12 OCTAVE). -k and -l play as the factory bank's tests do (tests/vst/FactoryPresetsTest.cpp),
// each key or chord on an engine of its own, new as a fresh instance is, in host blocks of 512, so
// their figures are the tests' figures:
// With -k each preset plays every key from FIRST to LAST (MIDI notes) alone, velocity 100, struck
// at 50 ms, held 1.5 s and rung out for a quarter second; one line per key gives the level of its
// loudest 400 ms (RMS of both channels, dBFS), the sample peak (dBFS), the fundamental heard over
// the last half second held (Hz) and how far the key lies under both its neighbours (dB: the
// quieter neighbour's level less its own; at either end the one neighbour's; the bank allows 6).
// With -l each preset plays the chords of the factory bank's level rules: C4 E4 G4 C5 at velocity
// 100 (its loudest 400 ms, dBFS) and C3 E3 G3 C4 E4 G4 C5 E5 at velocity 127 (its sample peak,
// dBFS), each struck 50 ms in, held two seconds and rung out for one and a half; a program whose
// parts run free of the keys (tools/BankMoments.h) plays them again later, every quarter second
// over the longest cycle, silence before. One line per moment, then the loudest and quietest
// chord and the highest peak.
// With -H each preset plays the chords of -l and every third key from A0 to C8 (as -k plays it) at
// RATE (default 44100); one line per preset gives a hash of every sample (64-bit FNV-1a over the
// floats' bytes, left then right of each render in turn) and how often a voice filter changed
// the form it renders in: a change that must keep every sample of the bank leaves both as they are.
// Columns of the melody-and-chord listing:
//   peak      largest sample of either channel over the whole rendering
//   rms_mel   RMS of the melody, rms_chd of the held chord (both channels)
//   dc        mean of the chord's last second (both channels), relative to its RMS
//   f0        the fundamental of the melody's first note (autocorrelation), and the note's own
//   bright    brightness: the RMS frequency of the chord's last second, Hz
//   atk_ms    time from the first note-on to 90 % of that note's largest level
//   rel_ms    time from the chord's release until its level falls 60 dB below the chord's peak
//   width     side / mid RMS over the chord
//   click     how much the largest step between samples of a 1024-sample window stands out
//             from both neighbouring windows' (a tone, onset or release stays within a few; a
//             jump or a cut shows as a large ratio), and where (seconds)
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BankMoments.h"
#include "core/Distortion.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "osc/WavetableSets.h"
#include "params/ChunkDataParser.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "synth/SynthEngine.h"

using namespace qv;

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 512;

struct Note {
  double on, off;  // seconds
  int key;
};

double Rms(const std::vector<float>& x, size_t a, size_t b) {
  double s = 0.0;
  b = std::min(b, x.size());
  for (size_t i = a; i < b; ++i) s += double(x[i]) * x[i];
  return b > a ? std::sqrt(s / double(b - a)) : 0.0;
}

double Fundamental(const std::vector<float>& x, size_t a, size_t b, int32_t rate = kRate, int32_t maxHz = 2000) {
  const size_t lo = size_t(rate / maxHz), hi = size_t(rate / 25);
  if (b < a + 2 * hi) return 0.0;
  double best = 0.0;
  size_t bestLag = 0;
  std::vector<double> r(hi + 2, 0.0);
  for (size_t lag = lo; lag <= hi + 1; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = a; i + lag < b; ++i) {
      xy += double(x[i]) * x[i + lag];
      xx += double(x[i]) * x[i];
      yy += double(x[i + lag]) * x[i + lag];
    }
    r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    if (lag <= hi) best = std::max(best, r[lag]);
  }
  for (size_t lag = lo + 1; lag <= hi; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      bestLag = lag;
      break;
    }
  }
  if (!bestLag) return 0.0;
  const double y0 = r[bestLag - 1], y1 = r[bestLag], y2 = r[bestLag + 1];
  const double d = y0 - 2 * y1 + y2;
  return rate / (double(bestLag) + (d != 0.0 ? 0.5 * (y0 - y2) / d : 0.0));
}

// Brightness: the RMS frequency of x[a, a + n) in hertz, fs / (2 pi) times the RMS of its first
// difference over its own RMS (the square root of the spectrum's second moment).
double RmsFrequency(const std::vector<float>& x, size_t a, size_t n) {
  if (a < 1 || a + n > x.size()) return 0.0;
  double d = 0.0, s = 0.0;
  for (size_t i = a; i < a + n; ++i) {
    const double diff = double(x[i]) - x[i - 1];
    d += diff * diff;
    s += double(x[i]) * x[i];
  }
  return s > 0.0 ? kRate / (2.0 * 3.14159265358979323846) * std::sqrt(d / s) : 0.0;
}

// The level of a rendering as the factory bank's tests take it: the loudest RMS of both channels
// together over windows of 400 ms, one starting every 10 ms.
double LoudestWindowRms(const std::vector<float>& L, const std::vector<float>& R, int32_t rate) {
  const size_t n = size_t(rate) * 2 / 5;
  double best = 0.0;
  for (size_t a = 0; a + n <= L.size(); a += size_t(rate) / 100) {
    const double l = Rms(L, a, a + n), r = Rms(R, a, a + n);
    best = std::max(best, std::sqrt(0.5 * (l * l + r * r)));
  }
  return best;
}

double Db(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -999.0; }

float PeakOf(const std::vector<float>& L, const std::vector<float>& R) {
  float peak = 0.0f;
  for (size_t i = 0; i < L.size(); ++i) peak = std::max({peak, std::fabs(L[i]), std::fabs(R[i])});
  return peak;
}

// The files that did not load, each named on the error stream as it failed: the exit code says
// whether any did, so a listing that lacks a preset does not pass for a whole one.
int filesGiven = 0;
std::vector<std::string> unloadable;

bool LoadPreset(CSynthEngine& engine, const char* file) {
  std::string reason;
  if (FILE* f = std::fopen(file, "rb")) {
    std::fclose(f);
    ChunkDataParser parser;
    parser.SetKind(kChunkKindPreset, 0);
    const int result = parser.LoadFromFile(file, true);
    if (result == kChunkOk) {
      engine.GetPreset()->LoadPresetFromChunk(parser, false);
      return true;
    }
    reason = result == kChunkWrongKind ? "a Quillarvent file, but not a preset" : "not a Quillarvent preset";
  } else {
    reason = std::strerror(errno);
    // A pattern the shell matched to nothing arrives as it was typed.
    if (std::strpbrk(file, "*?[")) reason += "; no file matches this pattern";
  }
  std::fprintf(stderr, "listen_presets: %s: cannot load (%s)\n", file, reason.c_str());
  unloadable.push_back(file);
  return false;
}

// The exit code: 1 when a file did not load.
int Finish() {
  std::fflush(stdout);
  if (unloadable.empty()) return 0;
  std::fprintf(stderr, "listen_presets: %zu of %d files could not be loaded\n", unloadable.size(), filesGiven);
  return 1;
}

// Keys struck together at `on` (samples), held `hold` samples, until `total`; both channels into L
// and R.
void PlayKeys(CSynthEngine& engine, const std::vector<int>& keys, int velocity, int64_t on, int64_t hold, int64_t total,
              std::vector<float>& L, std::vector<float>& R) {
  L.clear();
  R.clear();
  std::vector<float> left(kBlock), right(kBlock);
  const int64_t off = on + hold;
  for (int64_t t = 0; t < total; t += kBlock) {
    std::vector<MidiEventRecord> ev;
    for (int key : keys)
      if (on >= t && on < t + kBlock) ev.push_back({int32_t(on - t), 0x90, uint8_t(key), uint8_t(velocity), 0});
    for (int key : keys)
      if (off >= t && off < t + kBlock) ev.push_back({int32_t(off - t), 0x80, uint8_t(key), 0, 0});
    engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), SilentInputBlock, left.data(),
                            right.data());
    const size_t n = size_t(std::min<int64_t>(kBlock, total - t));
    L.insert(L.end(), left.begin(), left.begin() + n);
    R.insert(R.end(), right.begin(), right.begin() + n);
  }
}

// An engine at `rate` with the preset of `file` staged (applied at its first block); null when the
// file does not load.
std::unique_ptr<CSynthEngine> EngineWith(const char* file, int32_t rate) {
  std::unique_ptr<CSynthEngine> engine(new CSynthEngine);
  engine->BuildParts(rate, nullptr, 0);
  engine->SetHostBlockSize(kBlock, 1);
  engine->Reset();
  if (!LoadPreset(*engine, file)) return nullptr;
  return engine;
}

// Every key from first to last alone (see the head of the file).
void SweepKeys(const char* file, int firstKey, int lastKey, int32_t rate) {
  std::printf("%s at %d Hz\n%5s %8s %8s %9s %7s\n", file, int(rate), "key", "rms_db", "peak_db", "f0_hz", "dip_db");
  const int64_t on = rate / 20, hold = 3 * int64_t(rate) / 2, total = on + hold + rate / 4;
  struct Key {
    int key;
    double level, peak, f0;
  };
  std::vector<Key> keys;
  std::vector<float> L, R;
  for (int key = firstKey; key <= lastKey; ++key) {
    std::unique_ptr<CSynthEngine> engine = EngineWith(file, rate);
    if (!engine) return;
    PlayKeys(*engine, {key}, 100, on, hold, total, L, R);
    std::vector<float> M(L.size());
    for (size_t i = 0; i < L.size(); ++i) M[i] = 0.5f * (L[i] + R[i]);
    const size_t off = size_t(on + hold);
    keys.push_back({key, Db(LoudestWindowRms(L, R, rate)), Db(PeakOf(L, R)),
                    Fundamental(M, off - size_t(rate) / 2, off, rate, 5000)});
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const double below = i > 0 ? keys[i - 1].level : keys[i + 1 < keys.size() ? i + 1 : i].level;
    const double above = i + 1 < keys.size() ? keys[i + 1].level : below;
    std::printf("%5d %8.1f %8.1f %9.1f %7.1f\n", keys[i].key, keys[i].level, keys[i].peak, keys[i].f0,
                std::min(below, above) - keys[i].level);
  }
}

// The level rules of the factory bank (see the head of the file).
void ChordLevels(const char* file) {
  std::unique_ptr<CSynthEngine> first = EngineWith(file, kRate);
  if (!first) return;
  std::vector<float> L, R;
  PlayKeys(*first, {}, 0, 0, 0, kBlock, L, R);  // the preset takes effect at the first block
  const qvbank::FreeRunning free(*first->GetPreset(), first->GetBeatsPerSecond(), kRate);
  const std::vector<double> moments = qvbank::StrikeMoments(free.LongestCycle());
  const int64_t hold = 2 * int64_t(kRate), tail = int64_t(kRate) * 3 / 2;
  double loudest = -999.0, quietest = 999.0, highest = -999.0;
  std::printf("%s\n", file);
  for (double moment : moments) {
    const int64_t on = 2205 + int64_t(std::lround(moment * kRate));
    std::unique_ptr<CSynthEngine> engine = EngineWith(file, kRate);
    PlayKeys(*engine, {60, 64, 67, 72}, 100, on, hold, on + hold + tail, L, R);
    const double level = Db(LoudestWindowRms(L, R, kRate));
    engine = EngineWith(file, kRate);
    PlayKeys(*engine, {48, 52, 55, 60, 64, 67, 72, 76}, 127, on, hold, on + hold + tail, L, R);
    const double peak = Db(PeakOf(L, R));
    std::printf("  at %5.2f s  chord %7.1f dBFS  hard chord peak %6.1f dBFS\n", moment, level, peak);
    loudest = std::max(loudest, level);
    quietest = std::min(quietest, level);
    highest = std::max(highest, peak);
  }
  std::printf("  %zu moments: chord %.1f to %.1f dBFS, hard chord peak at most %.1f dBFS\n", moments.size(), quietest,
              loudest, highest);
}

// The hash of every render of a preset (see the head of the file).
void HashRenders(const char* file, int32_t rate) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto add = [&hash](const std::vector<float>& x) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(x.data());
    for (size_t i = 0; i < x.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  };
  const int32_t changesBefore = VoiceFilterFormChanges.load(std::memory_order_relaxed);
  std::vector<float> L, R;
  std::unique_ptr<CSynthEngine> first = EngineWith(file, rate);
  if (!first) return;
  PlayKeys(*first, {}, 0, 0, 0, kBlock, L, R);
  const qvbank::FreeRunning free(*first->GetPreset(), first->GetBeatsPerSecond(), rate);
  const int64_t hold = 2 * int64_t(rate), tail = int64_t(rate) * 3 / 2;
  for (double moment : qvbank::StrikeMoments(free.LongestCycle())) {
    const int64_t on = rate / 20 + int64_t(std::lround(moment * rate));
    std::unique_ptr<CSynthEngine> engine = EngineWith(file, rate);
    PlayKeys(*engine, {60, 64, 67, 72}, 100, on, hold, on + hold + tail, L, R);
    add(L);
    add(R);
    engine = EngineWith(file, rate);
    PlayKeys(*engine, {48, 52, 55, 60, 64, 67, 72, 76}, 127, on, hold, on + hold + tail, L, R);
    add(L);
    add(R);
  }
  const int64_t on = rate / 20, keyHold = 3 * int64_t(rate) / 2, total = on + keyHold + rate / 4;
  for (int key = 21; key <= 108; key += 3) {
    std::unique_ptr<CSynthEngine> engine = EngineWith(file, rate);
    PlayKeys(*engine, {key}, 100, on, keyHold, total, L, R);
    add(L);
    add(R);
  }
  const int32_t changes = VoiceFilterFormChanges.load(std::memory_order_relaxed) - changesBefore;
  std::printf("%016llx %6d %s\n", static_cast<unsigned long long>(hash), int(changes), file);
}

void BuildTables(int32_t rate) {
  EngineSampleRate = rate;
  BuildRateTables(rate);
  BuildFilterTables(rate, 220);
  BuildWavetableSet512(rate, 220);
  BuildWavetableSet1024(rate, 220);
}

}  // namespace

int main(int argc, char** argv) {
  int octave = 0;
  int first = 1;
  BuildLookupTables();
  BuildShaperTables();
  BuildParameterTables();
  AllocateWavetableRecords();
  if (argc > 3 && !std::strcmp(argv[1], "-k")) {
    const int a = std::atoi(argv[2]), b = std::atoi(argv[3]);
    int32_t rate = kRate;
    first = 4;
    if (argc > 5 && !std::strcmp(argv[4], "-r")) {
      rate = std::atoi(argv[5]);
      first = 6;
    }
    BuildTables(rate);
    filesGiven = argc - first;
    for (int i = first; i < argc; ++i) SweepKeys(argv[i], std::max(0, a), std::min(127, b), rate);
    return Finish();
  }
  if (argc > 2 && !std::strcmp(argv[1], "-l")) {
    BuildTables(kRate);
    filesGiven = argc - 2;
    for (int i = 2; i < argc; ++i) ChordLevels(argv[i]);
    return Finish();
  }
  if (argc > 2 && !std::strcmp(argv[1], "-H")) {
    int32_t rate = kRate;
    first = 2;
    if (argc > 4 && !std::strcmp(argv[2], "-r")) {
      rate = std::atoi(argv[3]);
      first = 4;
    }
    BuildTables(rate);
    filesGiven = argc - first;
    for (int i = first; i < argc; ++i) HashRenders(argv[i], rate);
    return Finish();
  }
  if (argc > 2 && !std::strcmp(argv[1], "-o")) {
    octave = std::atoi(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr,
                 "usage: listen_presets [-o OCTAVE] PRESET.tfx...\n"
                 "       listen_presets -k FIRST LAST [-r RATE] PRESET.tfx...\n"
                 "       listen_presets -l PRESET.tfx...\n"
                 "       listen_presets -H [-r RATE] PRESET.tfx...\n");
    return 2;
  }
  BuildTables(kRate);
  filesGiven = argc - first;

  const int base = 48 + 12 * octave;
  std::vector<Note> notes;
  const int melody[] = {0, 4, 7, 12, 7, 4, 0};
  for (int k = 0; k < 7; ++k) notes.push_back({0.1 + 0.4 * k, 0.1 + 0.4 * k + 0.3, base + melody[k]});
  const double chordOn = 3.2, chordOff = 6.2, end = 9.2;
  for (int d : {12, 16, 19, 23}) notes.push_back({chordOn, chordOff, base + d});

  std::printf("%-28s %7s %7s %7s %8s %15s %8s %7s %7s %6s %13s\n", "preset", "peak", "rms_mel", "rms_chd", "dc",
              "f0/note_hz", "bright", "atk_ms", "rel_ms", "width", "click@s");
  for (int a = first; a < argc; ++a) {
    CSynthEngine engine;
    engine.BuildParts(kRate, nullptr, 0);
    engine.SetHostBlockSize(kBlock, 1);
    engine.Reset();
    if (!LoadPreset(engine, argv[a])) continue;
    std::vector<float> L, R, left(kBlock), right(kBlock);
    const int64_t total = int64_t(end * kRate);
    for (int64_t t = 0; t < total; t += kBlock) {
      std::vector<MidiEventRecord> ev;
      for (const Note& n : notes) {
        const int64_t on = int64_t(n.on * kRate), off = int64_t(n.off * kRate);
        if (off >= t && off < t + kBlock) ev.push_back({int32_t(off - t), 0x80, uint8_t(n.key), 0, 0});
        if (on >= t && on < t + kBlock) ev.push_back({int32_t(on - t), 0x90, uint8_t(n.key), 100, 0});
      }
      std::stable_sort(ev.begin(), ev.end(), [](const MidiEventRecord& x, const MidiEventRecord& y) {
        return x.offset < y.offset;
      });
      engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), SilentInputBlock, left.data(),
                              right.data());
      L.insert(L.end(), left.begin(), left.end());
      R.insert(R.end(), right.begin(), right.end());
    }
    std::vector<float> M(L.size()), S(L.size());
    float peak = 0.0f;
    bool finite = true;
    for (size_t i = 0; i < L.size(); ++i) {
      M[i] = 0.5f * (L[i] + R[i]);
      S[i] = 0.5f * (L[i] - R[i]);
      finite = finite && std::isfinite(L[i]) && std::isfinite(R[i]);
      peak = std::max({peak, std::fabs(L[i]), std::fabs(R[i])});
    }
    std::vector<float> steps;
    for (size_t w = 0; w + 1024 <= L.size(); w += 1024) {
      float s = peak * 1e-3f;
      for (size_t i = std::max<size_t>(w, 1); i < w + 1024; ++i)
        s = std::max({s, std::fabs(L[i] - L[i - 1]), std::fabs(R[i] - R[i - 1])});
      steps.push_back(s);
    }
    double click = 1.0, clickAt = 0.0;
    for (size_t w = 1; w + 1 < steps.size(); ++w) {
      const double r = double(steps[w]) / double(std::max(steps[w - 1], steps[w + 1]));
      if (r > click) {
        click = r;
        clickAt = double(w * 1024) / kRate;
      }
    }
    const size_t melA = size_t(0.1 * kRate), melB = size_t(3.0 * kRate);
    const size_t chA = size_t(chordOn * kRate), chB = size_t(chordOff * kRate);
    const double rmsMel = std::hypot(Rms(L, melA, melB), Rms(R, melA, melB)) / std::sqrt(2.0);
    const double rmsChd = std::hypot(Rms(L, chA, chB), Rms(R, chA, chB)) / std::sqrt(2.0);
    double dc = 0.0;
    for (size_t i = chB - kRate; i < chB; ++i) dc += M[i];
    dc /= kRate;
    const double f0 = Fundamental(M, size_t(0.2 * kRate), size_t(0.38 * kRate));
    const double noteHz = 440.0 * std::pow(2.0, (base - 69) / 12.0);
    float notePeak = 0.0f;
    for (size_t i = melA; i < size_t(0.5 * kRate); ++i) notePeak = std::max(notePeak, std::fabs(M[i]));
    size_t atk = melA;
    while (atk < size_t(0.5 * kRate) && std::fabs(M[atk]) < 0.9f * notePeak) ++atk;
    float chordPeak = 0.0f;
    for (size_t i = chA; i < chB; ++i) chordPeak = std::max(chordPeak, std::fabs(M[i]));
    size_t rel = M.size();
    for (size_t i = M.size(); i > chB; --i) {
      if (std::fabs(M[i - 1]) > chordPeak * 1e-3f) {
        rel = i;
        break;
      }
    }
    if (rel == M.size() && std::fabs(M.back()) <= chordPeak * 1e-3f) rel = chB;
    const double width = Rms(S, chA, chB) / std::max(1e-12, Rms(M, chA, chB));
    std::string name = argv[a];
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::printf("%-28.28s %7.3f %7.3f %7.3f %8.4f %7.1f/%-7.1f %8.0f %7.0f %7.0f %6.2f %6.1f@%-6.3f%s\n", name.c_str(), peak,
                rmsMel, rmsChd, rmsChd > 0 ? dc / rmsChd : 0.0, f0, noteHz, RmsFrequency(M, chB - kRate, kRate),
                1000.0 * double(atk - melA) / kRate, 1000.0 * double(rel - chB) / kRate, width, click, clickAt,
                finite ? "" : "  NOT FINITE");
  }
  return Finish();
}
