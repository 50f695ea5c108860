/*
 * Turns the bytes of a MIDI file into one MidiSequence and converts its ticks to seconds, tempo
 * and quarter notes. ParseMidiFile reads the header, then walks the chunks and hands each track to
 * a TrackReader, which appends events and tempo changes with ticks counted from the track's own
 * start. Sorting after the last track merges these runs into one timeline. The tempo lookups stop
 * at the first later change, so they depend on that order. When parsing fails, the sequence may
 * hold what was read up to the fault.
 */
#include "tools/vsthost/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/vsthost/FileAccess.h"

namespace qvhost {

namespace {

// Widening to 32 bits comes before the shift, since a byte of 0x80 or more moved up 24 places
// would not fit a signed int. The caller makes sure that four bytes are there.
uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t ReadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::string Hex(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(b));
  return text;
}

// One track's bytes; errors name the track and the offset in the file.
class TrackReader {
 public:
  TrackReader(const uint8_t* data, size_t size, size_t fileOffset, int track)
      : p_(data), size_(size), fileOffset_(fileOffset), track_(track) {}

  // Each pass reads a delta time, then takes one of three paths: a meta event (0xFF),
  // system-exclusive data, or a channel message. Ticks add up over all three, so the delta before
  // a skipped event still delays the next note.
  bool Read(MidiSequence& out, std::string& error) {
    uint64_t tick = 0;
    uint8_t running = 0;
    while (pos_ < size_) {
      eventStart_ = pos_;
      uint32_t delta = 0;
      if (!ReadVlq(delta, error)) return false;
      tick += delta;
      if (!Need(1, error)) return false;
      const uint8_t b = p_[pos_];
      if (b == 0xFF) {
        ++pos_;
        if (!Need(1, error)) return false;
        const uint8_t type = p_[pos_++];
        uint32_t length = 0;
        // The length is checked before the body is addressed or the position moves, so the tempo
        // code below can read its bytes directly.
        if (!ReadVlq(length, error) || !Need(length, error)) return false;
        const uint8_t* body = p_ + pos_;
        pos_ += length;
        // A meta event ends running status: a data byte straight after it is refused, not joined
        // to the earlier status.
        running = 0;
        if (type == 0x51) {
          if (length != 3) return Fail("a tempo event of " + std::to_string(length) + " bytes", error);
          // The three bytes are big-endian: 07 A1 20 gives 500000 microseconds per quarter note,
          // which is 120 beats per minute.
          const uint32_t micros = (uint32_t(body[0]) << 16) | (uint32_t(body[1]) << 8) | body[2];
          // TempoAt divides by this value, so zero must not reach the tempo map.
          if (micros == 0) return Fail("a tempo of 0 microseconds per quarter note", error);
          out.tempos.push_back(TempoChange{tick, micros});
        } else if (type == 0x2F) {
          break;  // end of track: anything after it is not read
        }
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {
        ++pos_;
        uint32_t length = 0;
        if (!ReadVlq(length, error) || !Need(length, error)) return false;
        pos_ += length;
        running = 0;
        continue;
      }
      // Running status: a byte below 0x80 here is already the first data byte, so it is left
      // unread for the loop below. In 90 3C 64 00 3E 64 the second event has delta 0 and takes its
      // status 0x90 from the first.
      uint8_t status = running;
      if (b & 0x80) {
        if (b >= 0xF0) return Fail("the status byte " + Hex(b) + ", which files do not hold", error);
        status = b;
        running = b;
        ++pos_;
      } else if (!running) {
        return Fail("a data byte without a status", error);
      }
      // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
      // messages two. The mask drops the channel, so 0xC5 counts as 0xC0.
      const uint32_t dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
      if (!Need(dataBytes, error)) return false;
      MidiFileEvent e{tick, {status, 0, 0}, uint8_t(1 + dataBytes)};
      for (uint32_t i = 0; i < dataBytes; ++i) {
        const uint8_t d = p_[pos_++];
        if (d & 0x80) return Fail("the data byte " + Hex(d) + " above 127", error);
        e.bytes[1 + i] = d;
      }
      out.events.push_back(e);
    }
    // The sequence ends with its longest track. A track without an end event counts up to its last
    // event.
    if (tick > out.endTick) out.endTick = tick;
    return true;
  }

 private:
  bool Fail(const std::string& what, std::string& error) {
    error = "track " + std::to_string(track_) + ", event at byte " + std::to_string(fileOffset_ + eventStart_) +
            ": " + what;
    return false;
  }
  // Compares with the bytes left instead of adding n to the position, which could wrap. The
  // subtraction cannot go below zero because the position moves only over bytes already checked.
  bool Need(uint32_t n, std::string& error) {
    if (size_ - pos_ >= n) return true;
    return Fail("an event runs past the end of the track", error);
  }
  // Seven bits a byte, highest first, with the top bit meaning that more follow: 83 60 is 3 * 128
  // + 96 = 480. Four bytes give at most 28 bits, so the value cannot overflow.
  bool ReadVlq(uint32_t& value, std::string& error) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (!Need(1, error)) return false;
      const uint8_t b = p_[pos_++];
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return Fail("a variable-length number longer than 4 bytes", error);
  }

  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  size_t eventStart_ = 0;  // its delta time's first byte
  size_t fileOffset_;
  int track_;
};

}  // namespace

bool ParseMidiFile(const uint8_t* data, size_t size, MidiSequence& out, std::string& error) {
  out = MidiSequence();
  // 14 bytes are the 8-byte chunk head and the three 16-bit fields read below; this also keeps
  // size - 8 from wrapping.
  if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) {
    error = "not a standard MIDI file (no MThd header)";
    return false;
  }
  const uint32_t headerLength = ReadBE32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) {
    error = "the header chunk is shorter than 6 bytes or runs past the end of the file";
    return false;
  }
  out.format = ReadBE16(data + 8);
  const uint16_t trackCount = ReadBE16(data + 10);
  const uint16_t division = ReadBE16(data + 12);
  if (out.format > 2) {
    error = "unknown file format " + std::to_string(out.format);
    return false;
  }
  if (division & 0x8000) {
    // The high byte is the negated frame rate, the low byte the ticks per frame: 0xE728 gives
    // -(-25) = 25 frames of 40 ticks, or 1000 ticks a second.
    const int fps = -int(int8_t(division >> 8));
    out.smpteFramesPerSecond = uint8_t(fps);
    out.ticksPerFrame = uint8_t(division & 0xFF);
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || out.ticksPerFrame == 0) {
      error = "an unknown SMPTE time division";
      return false;
    }
  } else {
    if (division == 0) {
      error = "a time division of 0 ticks per quarter note";
      return false;
    }
    out.ticksPerQuarter = division;
  }
  // Uses the announced length, so a header longer than 6 bytes is stepped over in full.
  size_t pos = 8 + size_t(headerLength);
  int tracks = 0;
  // Chunks with another name are skipped and not counted as tracks. The length check keeps pos
  // within size, so size - pos stays valid.
  while (tracks < trackCount && size - pos >= 8) {
    const uint32_t length = ReadBE32(data + pos + 4);
    if (length > size - pos - 8) {
      error = "track " + std::to_string(tracks) + " runs past the end of the file";
      return false;
    }
    if (std::memcmp(data + pos, "MTrk", 4) == 0) {
      TrackReader reader(data + pos + 8, length, pos + 8, tracks);
      if (!reader.Read(out, error)) return false;
      ++tracks;
    }
    pos += 8 + size_t(length);
  }
  if (tracks < trackCount) {
    error = "the file announces " + std::to_string(trackCount) + " tracks but holds " + std::to_string(tracks);
    return false;
  }
  // Tracks were read one after the other, so a stable sort keeps track order within a tick.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
  // Stability matters for two changes at one tick: the one read last comes last and is the one in
  // force.
  std::stable_sort(out.tempos.begin(), out.tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  return true;
}

bool ReadMidiFile(const std::string& path, MidiSequence& out, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadWholeFile(path, bytes, reason)) {
    error = "cannot open " + path;
    return false;
  }
  if (!ParseMidiFile(bytes.data(), bytes.size(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// SMPTE time ignores the tempo map, and 29 stands for 30000/1001 frames a second. Otherwise the
// spans between changes are summed, each at its own tempo. With 480 ticks per quarter and a change
// to 250000 at tick 480, tick 960 is 0.5 + 0.25 = 0.75 seconds.
double MidiSequence::TickToSeconds(uint64_t tick) const {
  if (smpteFramesPerSecond) {
    const double fps = smpteFramesPerSecond == 29 ? 30000.0 / 1001.0 : double(smpteFramesPerSecond);
    return double(tick) / (fps * double(ticksPerFrame));
  }
  double seconds = 0.0;
  uint64_t at = 0;
  double micros = 500000.0;
  for (const TempoChange& t : tempos) {
    if (t.tick >= tick) break;
    seconds += double(t.tick - at) * micros / (1e6 * ticksPerQuarter);
    at = t.tick;
    micros = t.microsPerQuarter;
  }
  return seconds + double(tick - at) * micros / (1e6 * ticksPerQuarter);
}

// A change exactly at the tick already counts here, whereas TickToSeconds can leave it out because
// its span would be zero long.
double MidiSequence::TempoAt(uint64_t tick) const {
  double micros = 500000.0;
  for (const TempoChange& t : tempos) {
    if (t.tick > tick) break;
    micros = t.microsPerQuarter;
  }
  return 60e6 / micros;
}

double MidiSequence::TickToQuarters(uint64_t tick) const {
  return smpteFramesPerSecond ? 0.0 : double(tick) / double(ticksPerQuarter);
}

}  // namespace qvhost
