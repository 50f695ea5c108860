// Renders of a patch through an engine driven directly, with where each voice filter changed the form it renders in (CSweepingFilter2::FormChanges, read
// after every internal block: exact to the block) and each filter's life through a note. The
// variants a listening judge compares with (tools/ListeningRules.h): the reference (every
// modulated block in state-variable form, SweptFormEverywhere), the patch without its cutoff
// modulation and the notes with every filter bypassed. tools/filter_scan.cpp and the transition
// table (tests/engine/filter/FilterTransitionTableTest.cpp) render through it.
//
// The caller builds the engine for its rate (its tables, or a shared state whose rate slot has
// them); Render sets the patch, renders and leaves SweptFormEverywhere as it found it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "filter/SweepingFilter.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "synth/ComplexMidiSynth.h"
#include "synth/SynthEngine.h"
#include "tools/ListeningRules.h"

namespace qvscan {

inline int32_t Param(const char* code) { return qv::ParameterIndexFromCode(qv::MakeParameterCode(code)); }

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
};

// Follows the filters of every voice group of an engine block by block.
class FilterWatch {
 public:
  // Takes every filter's counts as they stand before the first block.
  explicit FilterWatch(qv::CSynthEngine& e) : engine_(e) {
    Visit([this](qv::CComplexMidiSynth* voice) {
      for (int j = 0; j < 3; ++j) {
        const qv::CSweepingFilter2* f = voice->GetFilter(j);
        slots_.emplace(f, Slot{int(slots_.size()), f->FormChanges, f->BoundedBlocks, -1});
      }
    });
  }
  // After the internal block that started at `frame`, ending at `end`.
  void After(size_t frame, size_t end, Trace& t) {
    size_t at = 0;
    Visit([&](qv::CComplexMidiSynth* voice) {
      const bool active = voice->GetState() != qv::kModuleIdle;
      for (int j = 0; j < 3; ++j, ++at) {
        qv::CSweepingFilter2* f = voice->GetFilter(j);
        // The filters come in the same order block after block: the slot found at this place the
        // last time, unless another filter stands there now (a search per filter and block cost
        // more than the render).
        if (at == seen_.size()) seen_.push_back({nullptr, nullptr});
        if (seen_[at].first != f) {
          auto it = slots_.find(f);
          if (it == slots_.end()) it = slots_.emplace(f, Slot{int(slots_.size()), f->FormChanges, f->BoundedBlocks, -1}).first;
          seen_[at] = {f, &it->second};
        }
        Slot& s = *seen_[at].second;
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
        if (!active && s.life >= 0) {
          t.lives[size_t(s.life)].to = frame;
          if (j == 0) t.voiceEnds.push_back(frame);
          s.life = -1;
        }
      }
    });
  }

 private:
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
  out.left.reserve(plan.frames + size_t(host));
  out.right.reserve(plan.frames + size_t(host));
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
      watch.After(start + size_t(k * n), start + size_t((k + 1) * n), t);
    }
    out.left.insert(out.left.end(), left.begin(), left.end());
    out.right.insert(out.right.end(), right.begin(), right.end());
  }
  out.left.resize(plan.frames);
  out.right.resize(plan.frames);
  qv::SweptFormEverywhere = saved;
  return out;
}

}  // namespace qvscan
