// Renders of a patch through an engine driven directly, with where each voice filter changed the form it renders in (CSweepingFilter2::FormChanges, read
// after every internal block: exact to the block) and each filter's life through a note. The
// variants a listening judge compares with (tools/ListeningRules.h): the reference (every
// modulated block in state-variable form, SweptFormEverywhere), the patch without its cutoff
// modulation, the notes with every filter bypassed, and the patch held still along its filter
// envelopes' sweep (HeldStillPlaces, RenderHeldStill: without its cutoff modulation, each
// envelope held at one level for the whole note, at levels 8 steps apart over every level the
// envelope passes). tools/filter_scan.cpp and the transition table
// (tests/engine/filter/FilterTransitionTableTest.cpp) render through it.
//
// The caller builds the engine for its rate (its tables, or a shared state whose rate slot has
// them); Render sets the patch, renders and leaves SweptFormEverywhere as it found it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/EnvelopeGenerator.h"
#include "filter/SweepingFilter.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "synth/ComplexMidiSynth.h"
#include "synth/SynthEngine.h"
#include "tools/ListeningRules.h"

namespace qvscan {

inline int32_t Param(const char* code) { return qv::ParameterIndexFromCode(qv::MakeParameterCode(code)); }
inline int32_t Param(const std::string& code) { return Param(code.c_str()); }

struct Event {
  size_t frame;
  uint8_t status, data1, data2;
};

// A patch (parameter steps over the defaults) and what is played on it.
struct Plan {
  std::vector<std::pair<int32_t, int32_t>> steps;  // parameter index, step
  std::vector<Event> events;                       // in time order
  size_t frames = 0;                               // the render's length
  std::vector<qvlisten::NoteSpan> notes;           // what the judges take as notes
  void Set(const char* code, int32_t step) { steps.emplace_back(Param(code), step); }
  // The step the patch gives a parameter: the last one set, else its default.
  int32_t Step(const char* code) const {
    const int32_t index = Param(code);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (it->first == index) return it->second;
    return qv::GetParameterDefaultStep(index);
  }
  void On(size_t frame, int note, int velocity) { events.push_back({frame, 0x90, uint8_t(note), uint8_t(velocity)}); }
  void Off(size_t frame, int note) { events.push_back({frame, 0x80, uint8_t(note), 0}); }
  // The pitch wheel, -8192..8191.
  void Bend(size_t frame, int value) {
    const int v = value + 8192 < 0 ? 0 : (value + 8192 > 16383 ? 16383 : value + 8192);
    events.push_back({frame, 0xE0, uint8_t(v & 127), uint8_t(v >> 7)});
  }
  void Sort() {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
  }
};

// A plan as one line of text and back (a case of the scan kept as a test's fixture):
// "frames=F notes=on:off:end,... steps=code:step,... events=frame:status:data1:data2,...".
inline std::string PlanText(const Plan& p) {
  std::string t = "frames=" + std::to_string(p.frames) + " notes=";
  for (size_t i = 0; i < p.notes.size(); ++i)
    t += (i ? "," : "") + std::to_string(p.notes[i].on) + ":" + std::to_string(p.notes[i].off) + ":" +
         std::to_string(p.notes[i].end);
  t += " steps=";
  for (size_t i = 0; i < p.steps.size(); ++i) {
    const qv::ParameterCode code = qv::GetParameterCode(p.steps[i].first);
    const char name[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    t += (i ? "," : "") + std::string(name) + ":" + std::to_string(p.steps[i].second);
  }
  t += " events=";
  for (size_t i = 0; i < p.events.size(); ++i) {
    const Event& e = p.events[i];
    t += (i ? "," : "") + std::to_string(e.frame) + ":" + std::to_string(e.status) + ":" + std::to_string(e.data1) +
         ":" + std::to_string(e.data2);
  }
  return t;
}

// The plan PlanText wrote (false where the text is not one: a field missing, a number or a
// parameter code not read).
inline bool PlanFromText(const std::string& text, Plan* out) {
  Plan p;
  auto field = [&](const char* name) -> std::string {
    const std::string key = std::string(name) + "=";
    const size_t at = text.find(key);
    if (at == std::string::npos || (at > 0 && text[at - 1] != ' ')) return std::string(1, '\0');
    const size_t from = at + key.size(), to = text.find(' ', from);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  // The items of a field, each split at ':' into numbers (the first item may be a code).
  auto items = [](const std::string& f, std::vector<std::vector<std::string>>* rows) {
    rows->clear();
    for (size_t at = 0; at < f.size();) {
      size_t end = f.find(',', at);
      if (end == std::string::npos) end = f.size();
      std::vector<std::string> row;
      for (size_t a = at; a <= end;) {
        size_t colon = f.find(':', a);
        if (colon == std::string::npos || colon > end) colon = end;
        row.push_back(f.substr(a, colon - a));
        a = colon + 1;
      }
      rows->push_back(row);
      at = end + 1;
    }
  };
  auto number = [](const std::string& s, long long* v) {
    if (s.empty() || s.find_first_not_of("0123456789-") != std::string::npos) return false;
    *v = std::stoll(s);
    return true;
  };
  const std::string frames = field("frames"), notes = field("notes"), steps = field("steps"), events = field("events");
  for (const std::string* f : {&frames, &notes, &steps, &events})
    if (f->size() == 1 && (*f)[0] == '\0') return false;
  long long v = 0;
  if (!number(frames, &v) || v < 0) return false;
  p.frames = size_t(v);
  std::vector<std::vector<std::string>> rows;
  items(notes, &rows);
  for (const auto& r : rows) {
    long long on, off, end;
    if (r.size() != 3 || !number(r[0], &on) || !number(r[1], &off) || !number(r[2], &end)) return false;
    p.notes.push_back({size_t(on), size_t(off), size_t(end)});
  }
  items(steps, &rows);
  for (const auto& r : rows) {
    long long step;
    if (r.size() != 2 || r[0].size() != 4 || !number(r[1], &step)) return false;
    const int32_t index = Param(r[0]);
    if (index < 0) return false;
    p.steps.emplace_back(index, int32_t(step));
  }
  items(events, &rows);
  for (const auto& r : rows) {
    long long e[4];
    if (r.size() != 4) return false;
    for (int k = 0; k < 4; ++k)
      if (!number(r[size_t(k)], &e[k]) || e[k] < 0 || (k > 0 && e[k] > 255)) return false;
    p.events.push_back({size_t(e[0]), uint8_t(e[1]), uint8_t(e[2]), uint8_t(e[3])});
  }
  *out = p;
  return true;
}

enum class Variant { kRender, kReference, kStill, kDry, kResting };
inline const char* VariantName(Variant v) {
  return v == Variant::kRender      ? "render"
         : v == Variant::kReference ? "reference"
         : v == Variant::kStill     ? "still"
         : v == Variant::kDry       ? "dry"
                                    : "resting";
}

// Writes the plan's patch into an engine's preset (every parameter from its default), as the
// variant has it: without the cutoff modulation ("Frequency Mod Src" None on every filter), with
// every filter bypassed, or resting (the modulation connected, every modulator's volume 0).
inline void ApplyPatch(qv::CSynthEngine& engine, const Plan& plan, Variant variant) {
  qv::CComplexMidiSynthPreset* preset = engine.GetPreset();
  preset->LoadDefaultValues();
  for (const auto& s : plan.steps) preset->SetParameterRaw(s.first, s.second, false);
  for (const char* f : {"f1", "f2", "f3"}) {
    const std::string p(f);
    if (variant == Variant::kStill) preset->SetParameterRaw(Param((p + "cm").c_str()), 0, false);
    if (variant == Variant::kDry) preset->SetParameterRaw(Param((p + "bp").c_str()), 1, false);
  }
  if (variant == Variant::kResting)
    for (const char* m : {"m1vl", "m2vl", "m3vl", "m4vl"}) preset->SetParameterRaw(Param(m), 0, false);
}

// What the voice filters did in a render: every change of form (exact to the internal block),
// each filter's life through a note, and the running counts at the end.
struct Trace {
  std::vector<qvlisten::Change> changes;
  std::vector<qvlisten::FilterLife> lives;
  int64_t formChanges = 0;
  int64_t boundedBlocks = 0;
  std::vector<size_t> voiceEnds;  // frames where a voice went idle
  // Asked for (recordEnvelopes): each sounding voice's three filter envelope values after every
  // internal block, the voice by the slot of its first filter (the same voice in every render of
  // one plan on a fresh engine).
  struct EnvelopeValues {
    int voice;
    float value[3];
    size_t frame;  // the block's end
  };
  bool recordEnvelopes = false;
  std::vector<EnvelopeValues> envelopes;
};

// Follows the filters of every voice group of an engine block by block.
class FilterWatch {
 public:
  // Takes every filter's counts as they stand before the first block.
  explicit FilterWatch(qv::CSynthEngine& e) : engine_(e) {
    Visit([this](qv::CComplexMidiSynth* voice) {
      for (int j = 0; j < 3; ++j) {
        const qv::CSweepingFilter2* f = voice->GetFilter(j);
        slots_.emplace(f, Slot{int(slots_.size()), f->FormChanges, f->BoundedBlocks, -1, f->NoteStarts});
      }
    });
  }
  // After the internal block that started at `frame`, ending at `end`.
  void After(size_t frame, size_t end, Trace& t) {
    size_t at = 0;
    Visit([&](qv::CComplexMidiSynth* voice) {
      const bool active = voice->GetState() != qv::kModuleIdle;
      for (int j = 0; j < 3; ++j, ++at) {
        const qv::CSweepingFilter2* f = voice->GetFilter(j);
        // Most filters of most blocks (the idle voices') have nothing to record: checked here, with
        // no locals of its own, the visit stays cheap (under the address sanitizer the full step's
        // frame cost more than the check); the rest take the full step.
        if (at < seen_.size() && seen_[at].first == f) {
          const Slot& s = *seen_[at].second;
          if (f->NoteStarts == s.starts && f->FormChanges == s.count && f->BoundedBlocks == s.bounded && s.life < 0 &&
              !active)
            continue;
        }
        Step(voice, j, active, at, frame, end, t);
      }
    });
  }

 private:
  // One filter after one block: its slot found, its new life, changes and counts recorded.
  [[gnu::noinline]] void Step(qv::CComplexMidiSynth* voice, int j, bool active, size_t at, size_t frame, size_t end,
                              Trace& t) {
    qv::CSweepingFilter2* f = voice->GetFilter(j);
    // The filters come in the same order block after block: the slot found at this place the
    // last time, unless another filter stands there now (a search per filter and block cost
    // more than the render).
    if (at == seen_.size()) seen_.push_back({nullptr, nullptr});
    if (seen_[at].first != f) {
      auto it = slots_.find(f);
      if (it == slots_.end()) it = slots_.emplace(f, Slot{int(slots_.size()), f->FormChanges, f->BoundedBlocks, -1, f->NoteStarts}).first;
      seen_[at] = {f, &it->second};
    }
    Slot& s = *seen_[at].second;
    // A note started afresh on a voice still sounding (a mono voice, not legato) begins a life
    // of its own: its filter starts from a cleared state, in the direct form.
    if (f->NoteStarts != s.starts) {
      s.starts = f->NoteStarts;
      if (active && s.life >= 0) {
        t.lives[size_t(s.life)].to = frame;
        s.life = -1;
      }
    }
    if (active && s.life < 0) {
      s.life = int(t.lives.size());
      t.lives.push_back(qvlisten::FilterLife{{}, frame, end});
    }
    if (f->FormChanges != s.count) {
      for (int32_t k = s.count; k < f->FormChanges; ++k) {
        qvlisten::Change c;
        c.first = c.last = frame;
        c.step = end - frame;
        c.filter = s.index;
        c.into = f->FormHeld ? 1 : 0;  // the form the block ended in
        t.changes.push_back(c);
        if (s.life >= 0) t.lives[size_t(s.life)].changes.push_back(frame);
      }
      t.formChanges += f->FormChanges - s.count;
      s.count = f->FormChanges;
    }
    t.boundedBlocks += f->BoundedBlocks - s.bounded;
    s.bounded = f->BoundedBlocks;
    if (s.life >= 0) t.lives[size_t(s.life)].to = end;
    if (j == 0 && active && t.recordEnvelopes) {
      Trace::EnvelopeValues e{s.index, {0.0f, 0.0f, 0.0f}, end};
      for (int k = 0; k < 3; ++k) e.value[k] = float(voice->GetFilterEnvelope(k)->value);
      t.envelopes.push_back(e);
    }
    if (!active && s.life >= 0) {
      t.lives[size_t(s.life)].to = frame;
      if (j == 0) t.voiceEnds.push_back(frame);
      s.life = -1;
    }
  }
  // Every voice of the engine: the mono group and each ring node's group.
  template <class F>
  void Visit(F f) {
    auto visit = [&f](qv::CMIDISynth* m) {
      if (m) f(static_cast<qv::CComplexMidiSynth*>(m));
    };
    visit(engine_.GetMonoVoice());
    for (int i = 0; i < qv::kUnisonSubVoices; ++i) visit(engine_.GetMonoUnisonVoice(i));
    for (int n = 0; n < qv::kMaxRingNodes; ++n) {
      const qv::VoiceRingNode* node = engine_.GetRingNode(n);
      visit(node->voice);
      for (int i = 0; i < qv::kUnisonSubVoices; ++i) visit(node->unison[i]);
    }
  }
  struct Slot {
    int index;
    int32_t count, bounded;
    int life;
    int32_t starts;
  };
  qv::CSynthEngine& engine_;
  std::map<const qv::CSweepingFilter2*, Slot> slots_;
  std::vector<std::pair<const qv::CSweepingFilter2*, Slot*>> seen_;  // by place in the visit
};

// Renders the plan's events on an engine that is built, its block sizes negotiated and reset: the
// patch of the variant first (one silent host block for it to take effect, not kept), then
// plan.frames frames in host blocks of the engine's last negotiated size. Each host block runs as
// ProcessHostBlock runs it (the control routine once, then its internal blocks), but with the
// filters read after every internal block: the output is ProcessHostBlock's, bit for bit (the
// shell's engine is not asked for its voices' activity or its changes for the GUI, which no sound
// depends on).
inline qvlisten::Sound Render(qv::CSynthEngine& engine, const Plan& plan, Variant variant, int32_t rate, Trace* trace) {
  const bool saved = qv::SweptFormEverywhere;
  qv::SweptFormEverywhere = variant == Variant::kReference;
  ApplyPatch(engine, plan, variant);
  const int32_t host = engine.GetLastHostBlockSize(), n = engine.GetBlockSize();
  std::vector<float> left(static_cast<size_t>(host)), right(static_cast<size_t>(host));
  engine.ProcessHostBlock(nullptr, 0, qv::SilentInputBlock, left.data(), right.data());
  qvlisten::Sound out;
  out.rate = rate;
  out.left = qvlisten::KeptBuffers<float>::Take();
  out.right = qvlisten::KeptBuffers<float>::Take();
  out.left.clear();
  out.right.clear();
  out.left.reserve(plan.frames + size_t(host));
  out.right.reserve(plan.frames + size_t(host));
  // Only a render whose trace is asked for is watched: the watch only reads, and its visit of
  // every voice's filters after each internal block is wasted on the held-still and reference
  // renders (most renders of the listening tables), whose trace nobody reads.
  Trace local;
  Trace& t = trace ? *trace : local;
  FilterWatch watch(engine);
  size_t next = 0;
  std::vector<qv::MidiEventRecord> due;
  for (size_t start = 0; start < plan.frames; start += size_t(host)) {
    due.clear();
    while (next < plan.events.size() && plan.events[next].frame < start + size_t(host)) {
      const Event& e = plan.events[next++];
      due.push_back(qv::MidiEventRecord{int32_t(e.frame - std::min(e.frame, start)), e.status, e.data1, e.data2, 0});
    }
    engine.ControlRoutine(due.empty() ? nullptr : due.data(), int32_t(due.size()));
    for (int32_t k = 0; k < host / n; ++k) {
      engine.RenderBlock(qv::SilentInputBlock, left.data() + k * n, right.data() + k * n);
      if (trace) watch.After(start + size_t(k * n), start + size_t((k + 1) * n), t);
    }
    out.left.insert(out.left.end(), left.begin(), left.end());
    out.right.insert(out.right.end(), right.begin(), right.end());
  }
  out.left.resize(plan.frames);
  out.right.resize(plan.frames);
  qv::SweptFormEverywhere = saved;
  return out;
}

// ---- the patch held still along its filter envelopes' sweep ----------------------------------
//
// A filter envelope moves its filter's cutoff by Amount x its level (velocity-scaled) from its
// initial level through its attack and sustain levels, and in the release from wherever it stood
// towards its final level: it passes only levels between the smallest and the largest of those
// four. With all four at one level L the envelope is constant for the whole note (every stage
// starts and ends on L, the release from the level it stood at, the first block of a note uses
// its own level rather than the lagged one) and the cutoff holds still at base + Amount x L. The
// held-still renders hold every filter's envelope so at levels 8 steps apart from its smallest
// level, and its largest, with the cutoff modulation off as the still variant has it: between
// them they play every place the sweep passes, none of them moving.

constexpr int kHeldStillSpacing = 8;
constexpr int kHeldFilterCount = 3;

// One place along the sweep: each filter's envelope level (0..127), or -1 where the filter's
// envelope does not move its cutoff (left as the patch has it).
struct HeldPlace {
  int level[kHeldFilterCount] = {-1, -1, -1};
};

// The smallest and largest level filter f's (0..2) envelope passes; false where it does not move
// the cutoff (the filter bypassed, Amount 0, or every level the same).
inline bool EnvelopeSweep(const Plan& plan, int f, int* low, int* high) {
  const std::string p = "f" + std::to_string(f + 1);
  if (plan.Step((p + "bp").c_str()) != 0 || plan.Step((p + "mn").c_str()) == 0) return false;
  int lo = 127, hi = 0;
  for (const char* level : {"fi", "fz", "fs", "ff"}) {
    const int step = plan.Step((p + level).c_str());
    lo = std::min(lo, step);
    hi = std::max(hi, step);
  }
  *low = lo;
  *high = hi;
  return hi > lo;
}

// The places the held-still renders stand at: place k holds each moving envelope at its smallest
// level + k x spacing, at most its largest (which the last place holds every one at). A patch
// whose envelopes do not move has one place, which leaves them as they are (the still variant).
inline std::vector<HeldPlace> HeldStillPlaces(const Plan& plan, int spacing = kHeldStillSpacing) {
  spacing = std::max(1, spacing);
  int low[kHeldFilterCount], high[kHeldFilterCount];
  bool moves[kHeldFilterCount];
  int count = 1;
  for (int f = 0; f < kHeldFilterCount; ++f) {
    moves[f] = EnvelopeSweep(plan, f, &low[f], &high[f]);
    // lo, lo + s, ... below hi, and hi.
    if (moves[f]) count = std::max(count, (high[f] - low[f] + spacing - 1) / spacing + 1);
  }
  std::vector<HeldPlace> places(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k)
    for (int f = 0; f < kHeldFilterCount; ++f)
      if (moves[f]) places[size_t(k)].level[f] = std::min(high[f], low[f] + k * spacing);
  return places;
}

// The plan with each held filter's envelope at its place's level (initial, attack, sustain and
// final level all at it); render it as Variant::kStill (the cutoff modulation off).
inline Plan HeldStillPlan(const Plan& plan, const HeldPlace& place) {
  Plan held = plan;
  for (int f = 0; f < kHeldFilterCount; ++f) {
    if (place.level[f] < 0) continue;
    const std::string p = "f" + std::to_string(f + 1);
    for (const char* level : {"fi", "fz", "fs", "ff"}) held.Set((p + level).c_str(), place.level[f]);
  }
  return held;
}

// One held-still render on an engine as Render takes it.
inline qvlisten::Sound RenderHeldStill(qv::CSynthEngine& engine, const Plan& plan, const HeldPlace& place, int32_t rate) {
  return Render(engine, HeldStillPlan(plan, place), Variant::kStill, rate, nullptr);
}

// Every held-still render of the plan on one engine; `before` runs ahead of each render (the
// caller's reset and seeding, so that each plays as on a fresh engine; by default Reset).
inline std::vector<qvlisten::Sound> RenderHeldStill(qv::CSynthEngine& engine, const Plan& plan, int32_t rate,
                                                    const std::function<void()>& before = std::function<void()>(),
                                                    int spacing = kHeldStillSpacing) {
  std::vector<qvlisten::Sound> renders;
  for (const HeldPlace& place : HeldStillPlaces(plan, spacing)) {
    if (before) before();
    else engine.Reset();
    renders.push_back(RenderHeldStill(engine, plan, place, rate));
  }
  return renders;
}

// The places a sweep of two or more envelopes passes that the grid leaves out: the grid holds the
// envelopes in step (place k: each at its smallest level + k x spacing), the sweep moves them each
// at its own pace (one falling fast while another still opens). From the render's envelope values
// (recordEnvelopes), each voice's level of each moving envelope, read against that voice's values
// held still at the grid's first and last places in the same block (`low`, `high`: a level is
// linear in its value), rounded to the nearest multiple of `spacing` over the envelope's smallest
// level (or its largest), and exactly where the voice's envelopes all stand still a while (a
// sustain); every combination the voices pass that no grid place of that spacing holds.
inline std::vector<HeldPlace> PathPlaces(const Plan& plan, const Trace& render, const Trace& low, const Trace& high,
                                         int spacing = kHeldStillSpacing) {
  spacing = std::max(1, spacing);
  int lo[kHeldFilterCount], hi[kHeldFilterCount], moving = 0;
  bool moves[kHeldFilterCount];
  for (int f = 0; f < kHeldFilterCount; ++f) {
    moves[f] = EnvelopeSweep(plan, f, &lo[f], &hi[f]);
    moving += moves[f] ? 1 : 0;
  }
  std::vector<HeldPlace> places;
  if (moving < 2) return places;
  // Each voice's values held still, block by block (a voice plays several notes, at their own
  // velocities: the same ones at the same blocks in every render of the plan).
  auto held = [](const Trace& t) {
    std::map<std::pair<int, size_t>, Trace::EnvelopeValues> at;
    for (const Trace::EnvelopeValues& e : t.envelopes) at.emplace(std::make_pair(e.voice, e.frame), e);
    return at;
  };
  const std::map<std::pair<int, size_t>, Trace::EnvelopeValues> atLow = held(low), atHigh = held(high);
  std::set<std::vector<int>> seen;
  for (const HeldPlace& grid : HeldStillPlaces(plan, spacing)) {
    std::vector<int> key;
    for (int f = 0; f < kHeldFilterCount; ++f)
      if (moves[f]) key.push_back(grid.level[f]);
    seen.insert(key);
  }
  // (each voice's values since they last changed: where none of its envelopes moved for
  // kStillFrames, the voice stands at one place, a sustain it may hold for long, and a narrow
  // resonance a step away plays far under it: held exactly there)
  constexpr size_t kStillFrames = 2048;
  std::map<int, Trace::EnvelopeValues> since;
  for (const Trace::EnvelopeValues& e : render.envelopes) {
    const auto l = atLow.find(std::make_pair(e.voice, e.frame)), h = atHigh.find(std::make_pair(e.voice, e.frame));
    if (l == atLow.end() || h == atHigh.end()) continue;
    auto run = since.find(e.voice);
    bool same = run != since.end();
    for (int f = 0; f < kHeldFilterCount && same; ++f) same = !moves[f] || run->second.value[f] == e.value[f];
    if (!same) run = since.insert_or_assign(e.voice, e).first;
    const bool still = same && e.frame >= run->second.frame + kStillFrames;
    const int step = still ? 1 : spacing;
    HeldPlace place;
    std::vector<int> key;
    for (int f = 0; f < kHeldFilterCount; ++f) {
      if (!moves[f]) continue;
      const float span = h->second.value[f] - l->second.value[f];
      if (!(span != 0.0f)) continue;  // (no level to read: the voice's envelope has no range)
      const float level = float(lo[f]) + (e.value[f] - l->second.value[f]) / span * float(hi[f] - lo[f]);
      int k = int(std::lround((level - float(lo[f])) / float(step)));
      k = std::max(0, k);
      const int at = std::min(hi[f], lo[f] + k * step);
      place.level[f] = at;
      key.push_back(at);
    }
    if (int(key.size()) < moving || !seen.insert(key).second) continue;
    places.push_back(place);
  }
  return places;
}

}  // namespace qvscan
