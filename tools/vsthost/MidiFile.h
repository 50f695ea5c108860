// Standard MIDI files (formats 0, 1 and 2) read into one time-ordered list of channel messages
// with the file's tempo map, for the test host to play through a plug-in.
//
// Nothing in a file is trusted: every length is checked against the bytes that remain, and a
// damaged file is refused with a message naming the first fault. System-exclusive and meta
// events other than tempo and end of track are read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvhost {

struct MidiFileEvent {
  uint64_t tick;
  uint8_t bytes[3];  // status and up to two data bytes, unused ones 0
  uint8_t length;    // 2 or 3
};

struct TempoChange {
  uint64_t tick;
  uint32_t microsPerQuarter;
};

struct MidiSequence {
  uint16_t format = 0;
  // Ticks per quarter note; or, with smpteFramesPerSecond set, ticks per frame.
  uint16_t ticksPerQuarter = 480;
  uint8_t smpteFramesPerSecond = 0;
  uint8_t ticksPerFrame = 0;
  std::vector<MidiFileEvent> events;  // by tick; within a tick by track, then file order
  std::vector<TempoChange> tempos;    // by tick; 120 beats per minute before the first
  uint64_t endTick = 0;               // the latest end of track

  // Seconds from the start to a tick, through the tempo map.
  double TickToSeconds(uint64_t tick) const;
  // Beats per minute in force at a tick (120 before the first tempo event).
  double TempoAt(uint64_t tick) const;
  // Quarter notes from the start to a tick (0 for SMPTE time).
  double TickToQuarters(uint64_t tick) const;
};

// False with a message when the bytes are not a well-formed file.
bool ParseMidiFile(const uint8_t* data, size_t size, MidiSequence& out, std::string& error);
bool ReadMidiFile(const std::string& path, MidiSequence& out, std::string& error);

}  // namespace qvhost
