// Standard MIDI files: the events and tempo map of well-formed files (format 0 and 1, running
// status, sysex and meta events read past, SMPTE time), and every malformed file refused with
// the first fault named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tools/vsthost/MidiFile.h"

using namespace qvhost;

namespace {

using Bytes = std::vector<uint8_t>;

// The two vectors must be different objects: std::vector::insert may not take a range of the
// vector it inserts into.
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// Builds the number from its end: the lowest seven bits go last with the high bit clear, and each
// higher group is put in front with 0x80 set to say that more follows. 200 gives 0x81 0x48 (1 *
// 128 + 72), and 0 still gives one byte.
Bytes Vlq(uint32_t v) {
  Bytes out = {uint8_t(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), uint8_t(0x80 | (v & 0x7F)));
  return out;
}
// The chunk length is fixed at 6 and the division is stored as given, so a value with its top bit
// set makes an SMPTE header. Format sits in bytes 8 and 9, the track count in bytes 10 and 11.
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
          uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}
// The length is taken from the body and is therefore right; a test that needs a wrong one patches
// the finished bytes.
Bytes Track(const Bytes& body) {
  Bytes t = {'M', 'T', 'r', 'k'};
  Append(t, Be32(uint32_t(body.size())));
  Append(t, body);
  return t;
}
// The track count comes from the list. The header takes 14 bytes and a chunk's own header 8, so
// the first track's length is in bytes 18 to 21 and its first event at byte 22, the offset that
// many of the expected errors name.
Bytes File(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
  Bytes f = Header(format, uint16_t(tracks.size()), division);
  for (const Bytes& t : tracks) Append(f, Track(t));
  return f;
}
// An end-of-track event with its delta time of 0 in front, so it adds nothing to the end tick.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// A flat copy of a parsed event that can be compared and printed, so that EXPECT_EQ on whole lists
// shows the differing entries.
struct Ev {
  uint64_t tick;
  uint8_t b0, b1, b2, length;
};
// Copies three bytes whatever the length says, so a two-byte event matches only if the parser
// leaves its third byte at 0.
std::vector<Ev> Events(const MidiSequence& s) {
  std::vector<Ev> out;
  for (const MidiFileEvent& e : s.events) out.push_back(Ev{e.tick, e.bytes[0], e.bytes[1], e.bytes[2], e.length});
  return out;
}
bool operator==(const Ev& a, const Ev& b) {
  return a.tick == b.tick && a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.length == b.length;
}
// The bytes are widened to int because a stream prints a uint8_t as a character.
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.tick << ": " << int(e.b0) << " " << int(e.b1) << " " << int(e.b2) << " /" << int(e.length) << "}";
}

}  // namespace

// One body is parsed twice, first with a faulty last event and then with that event replaced. Both
// parses fill the same sequence, so events left over from the refused file would show in the
// second comparison.
TEST(MidiFile, FormatZeroWithRunningStatusSysexAndMeta) {
  Bytes body;
  Append(body, {0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'});   // track name
  Append(body, {0x00, 0x90, 60, 100});
  Append(body, {0x60, 62, 90});                                  // running status at tick 96
  // The sysex event ends running status. Its length byte 3 counts the closing 0xF7, so the next
  // delta time starts right after that byte.
  Append(body, {0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7});           // sysex read past
  Append(body, {0x00, 0x64, 0});                                 // running status after sysex: refused below
  const Bytes bad = File(0, 96, {body});
  MidiSequence s;
  std::string error;
  EXPECT_FALSE(ParseMidiFile(bad.data(), bad.size(), s, error));
  // The offset counts from the start of the file to the event's delta time: 14 for the file
  // header, 8 for the track header and 8 + 4 + 3 + 6 = 21 bytes of earlier events make 43.
  EXPECT_EQ(error, "track 0, event at byte 43: a data byte without a status");

  // Takes off just the three bytes of the refused event; the body then ends with the sysex again.
  body.resize(body.size() - 3);
  // Only a delta time; the status byte follows in the next Append. It moves the program change to
  // tick 96 + 200 = 296.
  Append(body, Vlq(200));
  Append(body, {0xC1, 5});          // program change: one data byte
  // 0x81 0x00 is 1 * 128 + 0, which brings the note-off to tick 296 + 128 = 424.
  Append(body, {0x81, 0x00, 0x80, 60, 0});  // delta 128
  Append(body, {0x00, 0xE0, 0x00, 0x40});
  Append(body, {0x00, 0xD3, 77});
  Append(body, kEnd);
  // These bytes are inside the chunk's stated length, so it is the end event that stops the
  // reading and not the size.
  Append(body, {0x00, 0x90, 1, 1});  // after the end: not read
  const Bytes good = File(0, 96, {body});
  ASSERT_TRUE(ParseMidiFile(good.data(), good.size(), s, error)) << error;
  const std::vector<Ev> expected = {{0, 0x90, 60, 100, 3}, {96, 0x90, 62, 90, 3}, {296, 0xC1, 5, 0, 2},
                                    {424, 0x80, 60, 0, 3}, {424, 0xE0, 0, 0x40, 3}, {424, 0xD3, 77, 0, 2}};
  EXPECT_EQ(Events(s), expected);
  EXPECT_EQ(s.ticksPerQuarter, 96);
  EXPECT_EQ(s.endTick, 424u);
  // A file without a tempo event leaves the list empty; the default tempo is not entered in it.
  EXPECT_TRUE(s.tempos.empty());
}

// Format 1: tracks merge by tick, a tie kept in track order; the tempo map from any track.
TEST(MidiFile, FormatOneMergesTracksAndReadsTheTempoMap) {
  Bytes conductor;
  Append(conductor, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000: 120 bpm
  // The delta time of the tempo event appended next; the array there starts at its 0xFF.
  Append(conductor, Vlq(480));
  Append(conductor, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});  // 1000000: 60 bpm at tick 480
  Append(conductor, kEnd);
  Bytes a;
  Append(a, {0x00, 0x90, 60, 100});
  Append(a, Vlq(960));
  Append(a, {0x80, 60, 0});
  Append(a, kEnd);
  Bytes b;
  Append(b, Vlq(480));
  Append(b, {0x91, 64, 80});
  Append(b, Vlq(480));
  Append(b, {0x81, 64, 0});
  Append(b, Vlq(100));
  Append(b, {0xFF, 0x2F, 0x00});
  // The conductor is track 0, a is track 1 and b is track 2, and this order decides the tie at
  // tick 960.
  const Bytes f = File(1, 480, {conductor, a, b});
  MidiSequence s;
  std::string error;
  ASSERT_TRUE(ParseMidiFile(f.data(), f.size(), s, error)) << error;
  // Both note-offs fall on tick 960, one as a single delta of 960 and one as 480 + 480. Track a
  // comes first in the file, so its 0x80 precedes the 0x81 of track b.
  const std::vector<Ev> expected = {{0, 0x90, 60, 100, 3}, {480, 0x91, 64, 80, 3}, {960, 0x80, 60, 0, 3},
                                    {960, 0x81, 64, 0, 3}};
  EXPECT_EQ(Events(s), expected);
  // The latest end of the three tracks: 480 for the conductor, 960 for a and 480 + 480 + 100 =
  // 1060 for b, later than the last note.
  EXPECT_EQ(s.endTick, 1060u);
  ASSERT_EQ(s.tempos.size(), 2u);
  // 480 ticks at 120 bpm = 0.5 s, then 60 bpm: tick 960 at 1.5 s, tick 720 at 1.0 s.
  EXPECT_DOUBLE_EQ(s.TickToSeconds(0), 0.0);
  EXPECT_DOUBLE_EQ(s.TickToSeconds(240), 0.25);
  EXPECT_DOUBLE_EQ(s.TickToSeconds(480), 0.5);
  // Time adds up across the tempo change: 0.5 s for the first 480 ticks, then 240 / 480 of a
  // quarter at one second each, 0.5 s more.
  EXPECT_DOUBLE_EQ(s.TickToSeconds(720), 1.0);
  EXPECT_DOUBLE_EQ(s.TickToSeconds(960), 1.5);
  // A tempo holds from its own tick on: 479 still has the old one and 480 the new.
  EXPECT_DOUBLE_EQ(s.TempoAt(479), 120.0);
  EXPECT_DOUBLE_EQ(s.TempoAt(480), 60.0);
  // Quarters depend on the division alone and not on the tempo: 720 / 480 = 1.5.
  EXPECT_DOUBLE_EQ(s.TickToQuarters(720), 1.5);
}

TEST(MidiFile, SmpteTimeDivision) {
  Bytes body = {0x00, 0x90, 60, 100};
  Append(body, Vlq(250));
  Append(body, {0x80, 60, 0});
  Append(body, kEnd);
  // The high byte 0xE7 is -25 as a signed byte and the low byte 0x28 is 40, so a second has 25 *
  // 40 = 1000 ticks and tick 250 is at 0.25 s.
  const Bytes f = File(0, 0xE728, {body});  // -25 frames per second, 40 ticks per frame
  MidiSequence s;
  std::string error;
  ASSERT_TRUE(ParseMidiFile(f.data(), f.size(), s, error)) << error;
  EXPECT_EQ(s.smpteFramesPerSecond, 25);
  EXPECT_EQ(s.ticksPerFrame, 40);
  EXPECT_DOUBLE_EQ(s.TickToSeconds(250), 0.25);
  const Bytes drop = File(0, 0xE350, {body});  // -29: 29.97 frames per second, 80 ticks
  ASSERT_TRUE(ParseMidiFile(drop.data(), drop.size(), s, error)) << error;
  // At 30000 / 1001 frames of 80 ticks, a second has about 2397.6 ticks. A plain 29 or 30 frames
  // per second would give 2320 or 2400 and miss the expected time.
  EXPECT_DOUBLE_EQ(s.TickToSeconds(2398), 2398.0 / (80.0 * 30000.0 / 1001.0));
}

TEST(MidiFile, DamagedFilesAreRefusedWithTheFirstFault) {
  const Bytes note = {0x00, 0x90, 60, 100};
  Bytes twoTracks = File(1, 96, {kEnd});
  // Byte 11 is the low byte of the track count, so the header now promises one track more than the
  // file holds.
  twoTracks[11] = 2;
  Bytes longTrack = File(0, 96, {note});
  // The body has 4 bytes, so a length of 50 reaches past the end of the file.
  longTrack[21] = 50;  // the track's length byte
  // The header announces one track. The file is accepted only if the unknown chunk is stepped over
  // by its length of 2 and not counted as a track.
  Bytes unknownChunkThenTrack = Header(0, 1, 96);
  Append(unknownChunkThenTrack, {'X', 'x', 'x', 'x', 0, 0, 0, 2, 9, 9});
  Append(unknownChunkThenTrack, Track(note));
  struct Case {
    const char* what;
    Bytes file;
    const char* error;  // null: accepted
  };
  // Faults in an event are reported at the file offset where the event begins, hence byte 22 for a
  // lone first event, even where the bad byte comes later. In the SMPTE rows 0xE9 is -23, a rate
  // that is not known, and 0xE700 has 0 ticks per frame.
  const std::vector<Case> cases = {
      {"empty", {}, "not a standard MIDI file (no MThd header)"},
      {"other magic", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a standard MIDI file (no MThd header)"},
      {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 0, 0, 1, 0, 96},
       "the header chunk is shorter than 6 bytes or runs past the end of the file"},
      {"header past the end", {'M', 'T', 'h', 'd', 0, 0, 1, 0, 0, 0, 0, 1, 0, 96},
       "the header chunk is shorter than 6 bytes or runs past the end of the file"},
      {"format 3", File(3, 96, {}), "unknown file format 3"},
      {"zero division", File(0, 0, {note}), "a time division of 0 ticks per quarter note"},
      {"SMPTE 23", File(0, 0xE928, {note}), "an unknown SMPTE time division"},
      {"SMPTE no ticks", File(0, 0xE700, {note}), "an unknown SMPTE time division"},
      {"missing track", twoTracks, "the file announces 2 tracks but holds 1"},
      {"track past the end", longTrack, "track 0 runs past the end of the file"},
      {"unknown chunk skipped", unknownChunkThenTrack, nullptr},
      {"cut note", File(0, 96, {{0x00, 0x90, 60}}), "track 0, event at byte 22: an event runs past the end of the track"},
      {"data above 127", File(0, 96, {{0x00, 0x90, 60, 200}}), "track 0, event at byte 22: the data byte 0xC8 above 127"},
      {"system status", File(0, 96, {{0x00, 0xF8}}), "track 0, event at byte 22: the status byte 0xF8, which files do not hold"},
      {"five-byte delta", File(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}),
       "track 0, event at byte 22: a variable-length number longer than 4 bytes"},
      {"meta past the end", File(0, 96, {{0x00, 0xFF, 0x01, 0x10, 'a'}}),
       "track 0, event at byte 22: an event runs past the end of the track"},
      {"tempo of 2 bytes", File(0, 96, {{0x00, 0xFF, 0x51, 0x02, 1, 2}}), "track 0, event at byte 22: a tempo event of 2 bytes"},
      {"tempo of 0", File(0, 96, {{0x00, 0xFF, 0x51, 0x03, 0, 0, 0}}),
       "track 0, event at byte 22: a tempo of 0 microseconds per quarter note"},
      {"no end of track", File(0, 96, {note}), nullptr},
  };
  for (const Case& c : cases) {
    MidiSequence s;
    std::string error;
    // The empty case passes size 0 with a pointer that may be null, so the parser has to check the
    // size before it reads the magic.
    const bool ok = ParseMidiFile(c.file.data(), c.file.size(), s, error);
    EXPECT_EQ(ok, c.error == nullptr) << c.what;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

// The demo phrase shipped beside the programs: a rising arpeggio and a held chord at 100 bpm.
TEST(MidiFile, DemoPhrase) {
  // The file is looked for in the program's own folder, so it must be put there before this test
  // runs.
  const std::string path = qvtest::ProgramFolder() + "/QuillarventDemo.mid";
  MidiSequence s;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(path, s, error)) << error;
  // Eight arpeggio notes take 16 entries and the chord the other 8. The assert also guards the
  // fixed indexes below, up to 23.
  ASSERT_EQ(s.events.size(), 24u);
  EXPECT_EQ(s.ticksPerQuarter, 480);
  EXPECT_DOUBLE_EQ(s.TempoAt(0), 100.0);
  const uint8_t arpeggio[] = {60, 64, 67, 72, 76, 79, 84, 79};
  // Each note lasts 220 ticks and the next starts after 240, so on and off alternate: note i is at
  // 2 * i and its release at 2 * i + 1. The velocity falls by 4 a note, from 96 to 68.
  for (int i = 0; i < 8; ++i) {
    const MidiFileEvent& on = s.events[size_t(2 * i)];
    const MidiFileEvent& off = s.events[size_t(2 * i + 1)];
    EXPECT_EQ(on.tick, uint64_t(240 * i)) << i;
    EXPECT_EQ(on.bytes[0], 0x90);
    EXPECT_EQ(on.bytes[1], arpeggio[i]);
    EXPECT_EQ(on.bytes[2], 96 - 4 * i);
    EXPECT_EQ(off.tick, uint64_t(240 * i + 220)) << i;
    EXPECT_EQ(off.bytes[0], 0x80);
    EXPECT_EQ(off.bytes[1], arpeggio[i]);
  }
  EXPECT_EQ(s.events[16].tick, 1920u);
  EXPECT_EQ(s.events[23].tick, 3600u);
  EXPECT_EQ(s.endTick, 3840u);
  // 3840 / 480 = 8 quarters, at 100 bpm 0.6 s each.
  EXPECT_DOUBLE_EQ(s.TickToSeconds(s.endTick), 4.8);
}
