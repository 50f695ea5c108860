// The voice ring: note allocation with stealing, the note scanner, monophonic key tracking and
// the rendering of the active voices.
//
// Ring order, following next from the head: the active nodes in allocation order ending with the
// current node, then the free nodes. A note-on takes the node after the current one, which is a
// free node while one exists; a note-off moves its node to the head, so that once every node is
// busy released notes are stolen first (the most recent first); a node is freed when its voice
// has finished. In monophonic mode the nodes only remember the held keys
// and one dedicated voice group plays.
#include <utility>

#include "core/EngineParams.h"
#include "synth/SynthEngine.h"

namespace qv {

namespace {
bool IsFinished(const CMIDISynth* v) {
  return v->state == kModuleIdle && v->hardState != kModuleIdle;
}
}  // namespace

void CSynthEngine::SendToGroup(CMIDISynth* voice, CMIDISynth* const* unison, const NoteEvent& e) {
  voice->HandleMidiEvent(e);
  for (int i = 0; i < GroupSubVoices(); ++i) unison[i]->HandleMidiEvent(e);
}

// Before BuildParts no voice exists: nothing to stop.
void CSynthEngine::StopGroup(CMIDISynth* voice, CMIDISynth* const* unison, bool hard, int subVoices) {
  if (!voice) return;
  voice->Stop(hard);
  for (int i = 0; i < subVoices; ++i) unison[i]->Stop(hard);
}

void CSynthEngine::Unlink(VoiceRingNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
}

void CSynthEngine::InsertAfter(VoiceRingNode* node, VoiceRingNode* where) {
  node->prev = where;
  node->next = where->next;
  where->next->prev = node;
  where->next = node;
}

void CSynthEngine::BuildVoiceRing(int size) {
  if (size < 1) size = 1;
  if (size > kMaxRingNodes) size = kMaxRingNodes;
  if (size == ringSize_) return;
  // Notes that sound while the size changes keep playing: their groups move to the front nodes
  // in ring order, newest kept when the ring shrinks below the number of active notes.
  VoiceRingNode* order[kMaxRingNodes];
  int active = 0;
  if (ringSize_ > 0) {
    VoiceRingNode* node = head_;
    for (int k = 0; k < activeNodes_ && node; ++k, node = node->next) order[active++] = node;
  }
  const int drop = active > size ? active - size : 0;
  for (int k = 0; k < drop; ++k) {
    VoiceRingNode* n = order[k];
    if (monoFlag_) {
      if (monoVoice_ && n->note == monoVoice_->GetNote()) StopGroup(monoVoice_, monoUnison_, true, kUnisonSubVoices);
    } else {
      StopGroup(n->voice, n->unison, true, kUnisonSubVoices);
    }
    n->note = -1;
    n->velocity = 0;
  }
  // Swap each kept node's contents (group, note) into node slot k = 0, 1, ...
  for (int k = drop; k < active; ++k) {
    VoiceRingNode* from = order[k];
    VoiceRingNode* to = &nodes_[k - drop];
    if (from != to) {
      std::swap(from->voice, to->voice);
      for (int u = 0; u < kUnisonSubVoices; ++u) std::swap(from->unison[u], to->unison[u]);
      std::swap(from->note, to->note);
      std::swap(from->velocity, to->velocity);
      for (int j = k + 1; j < active; ++j)
        if (order[j] == to) order[j] = from;
    }
  }
  const int kept = active - drop;
  ringSize_ = int16_t(size);
  for (int i = 0; i < kMaxRingNodes; ++i) {
    VoiceRingNode& n = nodes_[i];
    n.index = int16_t(i);
    if (i >= kept) {
      // Nodes past the ring, or free ones, must not keep a sounding voice.
      if (n.note >= 0 && !monoFlag_) StopGroup(n.voice, n.unison, true, kUnisonSubVoices);
      n.note = -1;
      n.velocity = 0;
    }
    if (i < size) {
      n.prev = &nodes_[(i + size - 1) % size];
      n.next = &nodes_[(i + 1) % size];
    }
  }
  activeNodes_ = int16_t(kept);
  head_ = kept > 0 ? &nodes_[0] : nullptr;
  current_ = kept > 0 ? &nodes_[kept - 1] : nullptr;
  FindLowestHeldNote();
}

void CSynthEngine::AllocateVoice(const NoteEvent& e) {
  VoiceRingNode* node;
  bool wasActive = false;
  if (!head_) {
    node = &nodes_[0];
    head_ = current_ = node;
    activeNodes_ = 0;
  } else {
    node = current_->next;
    current_ = node;
    // An active node follows the current one only when the ring is full: it is the head, the
    // most recently released note if any was released, else the oldest held one.
    wasActive = node->note >= 0;
  }
  node->note = e.note;
  node->velocity = e.velocity;
  if (monoFlag_) {
    // More keys than nodes: the oldest key is forgotten (the newest always sounds).
    if (wasActive) head_ = node->next;
    else ++activeNodes_;
    FindLowestHeldNote();
    return;
  }
  if (!wasActive) {
    ++activeNodes_;
  } else if (activeNodes_ >= ringSize_) {
    head_ = node->next;  // the stolen node was the oldest; it is now the newest
  }
  if (wasActive || node->voice->GetState() != kModuleIdle) StopGroup(node->voice, node->unison, false, GroupSubVoices());
  SendToGroup(node->voice, node->unison, e);
}

bool CSynthEngine::ReleaseRingNode(int note) {
  const int i = FindReleasableNode(note);
  if (i < 0) return false;
  VoiceRingNode* node = &nodes_[i];
  node->note = -1;
  node->velocity = 0;
  if (--activeNodes_ <= 0) {
    activeNodes_ = 0;
    head_ = current_ = nullptr;
    FindLowestHeldNote();
    return true;
  }
  if (node == current_) {
    current_ = node->prev;
  } else if (node == head_) {
    head_ = node->next;
  } else {
    Unlink(node);
    InsertAfter(node, current_);
  }
  FindLowestHeldNote();
  return true;
}

int CSynthEngine::FindNodeByNote(int note) const {
  const VoiceRingNode* node = current_;
  for (int k = 0; k < activeNodes_ && node; ++k, node = node->prev)
    if (node->note == note) return node->index;
  return -1;
}

int CSynthEngine::FindReleasableNode(int note) const {
  const VoiceRingNode* node = head_;
  for (int k = 0; k < activeNodes_ && node; ++k, node = node->next) {
    if (monoFlag_) {
      if (node->note == note) return node->index;
    } else if (node->voice->GetNote() == note && node->voice->GetState() == kModuleIdle) {
      return node->index;
    }
  }
  return -1;
}

void CSynthEngine::FindLowestHeldNote() {
  lowestNode_ = nullptr;
  if (!monoFlag_) return;
  VoiceRingNode* node = head_;
  for (int k = 0; k < activeNodes_ && node; ++k, node = node->next)
    if (!lowestNode_ || node->note < lowestNode_->note) lowestNode_ = node;
}

// A released note goes in front of the head, so that it is stolen first once every node is
// busy. A node that already is the head stays where it is: when it is the only active note it is
// also the current node, and the next note-on then takes a free node after it, leaving the
// release to ring out.
void CSynthEngine::MoveToHead(VoiceRingNode* node) {
  if (node == head_) return;
  if (node == current_) current_ = node->prev;
  Unlink(node);
  InsertAfter(node, head_->prev);
  head_ = node;
}

void CSynthEngine::ProcessNoteEvents(MidiEventRecord* events, int32_t count, int32_t blockStart,
                                     int32_t& position) {
  const uint32_t start = uint32_t(blockStart);
  ScanNoteEvents(events, count, start, start + uint32_t(blockSize_), position);
}

void CSynthEngine::ScanNoteEvents(const MidiEventRecord* events, int32_t count, uint32_t start,
                                  uint32_t end, int32_t& position) {
  int32_t p = position;
  while (p < count && uint32_t(events[p].offset) < start) ++p;
  while (p < count && uint32_t(events[p].offset) < end) {
    const MidiEventRecord& r = events[p++];
    const int kind = r.status >> 4;
    if (kind != 0x8 && kind != 0x9) continue;
    NoteEvent e{r.status, uint8_t(r.data1 & 0x7F), uint8_t(r.data2 & 0x7F), uint8_t(r.data3 & 0x7F),
                blockSize_ > 0 ? int32_t(uint32_t(r.offset) / uint32_t(blockSize_)) : 0};
    if (kind == 0x9 && e.velocity == 0) e.status = uint8_t(0x80 | (r.status & 0x0F));
    if ((e.status >> 4) == 0x8) HandleNoteOff(e);
    else HandleNoteOn(e);
  }
  position = p;
}

void CSynthEngine::HandleNoteOff(const NoteEvent& e) {
  if (latchState_ && arpeggiatorBypassed_) return;
  if (!monoFlag_) {
    const int i = FindNodeByNote(e.note);
    if (i < 0) return;
    VoiceRingNode* node = &nodes_[i];
    SendToGroup(node->voice, node->unison, e);
    MoveToHead(node);
    return;
  }
  if (FindReleasableNode(e.note) < 0) return;
  if (activeNodes_ == 1) {
    // The last key. A voice that no longer plays it (it ended by itself while other keys were
    // down) has nothing to release: free the key's node now, or it would come back later.
    const bool plays = monoVoice_->GetNote() == e.note;
    if (plays && monoVoice_->GetState() == kModuleHeld)
      SendToGroup(monoVoice_, monoUnison_, e);
    else if (!plays || monoVoice_->GetState() == kModuleIdle)
      ReleaseRingNode(e.note);
    return;
  }
  const int m = monoVoice_->GetNote();
  ReleaseRingNode(e.note);
  if (!lowestNode_ || m == lowestNode_->note) return;
  StopGroup(monoVoice_, monoUnison_, false, GroupSubVoices());
  SendToGroup(monoVoice_, monoUnison_,
              NoteEvent{0x90, uint8_t(lowestNode_->note), uint8_t(lowestNode_->velocity), e.data3, e.startDelay});
}

void CSynthEngine::HandleNoteOn(const NoteEvent& e) {
  if (!monoFlag_) {
    AllocateVoice(e);
    return;
  }
  if (FindReleasableNode(e.note) >= 0) {
    StopGroup(monoVoice_, monoUnison_, false, GroupSubVoices());
    SendToGroup(monoVoice_, monoUnison_, e);
    return;
  }
  if (activeNodes_ > 0) {
    const ModuleState s = monoVoice_->GetState();
    const int m = monoVoice_->GetNote();
    StopGroup(monoVoice_, monoUnison_, false, GroupSubVoices());
    // A voice that no longer holds its key (released, or already ended within this block)
    // leaves that key's node behind: free it now.
    if (s != kModuleHeld) ReleaseRingNode(m);
  } else if (monoVoice_->GetState() != kModuleIdle) {
    StopGroup(monoVoice_, monoUnison_, false, GroupSubVoices());  // a tail without a key
  }
  SendToGroup(monoVoice_, monoUnison_, e);
  AllocateVoice(e);
}

// ---- rendering of the active voices (audio thread) ----

void CSynthEngine::RenderVoices() {
  CVoiceFactory* f = voiceFactory_ ? voiceFactory_ : &defaultFactory_;
  const int sub = GroupSubVoices();
  if (monoFlag_) {
    const int note = monoVoice_->GetNote();
    f->RenderVoice(monoVoice_);
    for (int i = 0; i < sub; ++i) f->RenderVoiceAdd(monoUnison_[i]);
    if (IsFinished(monoVoice_)) {
      StopGroup(monoVoice_, monoUnison_, true, sub);
      ReleaseRingNode(note);
    }
    return;
  }
  VoiceRingNode* node = head_;
  for (int k = 0; k < activeNodes_ && node; ++k, node = node->next) {
    if (k == 0) f->RenderVoice(node->voice);
    else f->RenderVoiceAdd(node->voice);
    for (int i = 0; i < sub; ++i) f->RenderVoiceAdd(node->unison[i]);
  }
  for (int i = 0; i < ringSize_; ++i) {
    VoiceRingNode& n = nodes_[i];
    if (!IsFinished(n.voice)) continue;
    StopGroup(n.voice, n.unison, true, sub);
    ReleaseRingNode(n.voice->GetNote());
  }
}

}  // namespace qv
