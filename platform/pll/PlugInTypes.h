// Small types of our plug-in library: host event records, length-prefixed strings, MIDI events
// of a host buffer, and the link through which a library object reaches its host.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pll/PlugInHostAbi.h"

struct Point16 {
  int16_t v;
  int16_t h;
};

struct Rect16 {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// The host's event record (mouse and key events of the plug-in's window).
struct EventRecord {
  int16_t what;
  int32_t message;  // key down: the character in the low byte
  uint32_t when;    // ticks
  Point16 where;
  uint16_t modifiers;
};

enum : int16_t { kMouseDownEvent = 1, kKeyDownEvent = 3 };
enum : uint16_t {
  kFineDragModifier = 0x0100,
  kKeyCommandModifier = 0x0800,
  kSecondaryClickModifier = 0x1000,  // also: "do not mark as touched"
};

// A length-prefixed string: the length byte, then at most 255 bytes.
struct Str255 {
  uint8_t bytes[256];
};
// At most 255 bytes of text.
void CopyCStringToPString(const char* text, Str255& out);
// At most size - 1 bytes and a NUL (size >= 1).
void CopyPStringToCString(const Str255& text, char* out, size_t size);
// A new[] copy of a name, cut to 255 bytes (null reads as ""); the owner delete[]s it.
char* CopyPlugInName(const char* name);

// One MIDI message of a host buffer: its offset in samples from the buffer's first frame.
struct PlugInMidiEvent {
  int32_t offset;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t data3;
};

// How a library object reaches the host: the services and the host's token for the process.
struct HostLink {
  const QvHostServices* services = nullptr;
  intptr_t token = 0;
};

// The window the host opened for a process.
struct PlugInPort {
  void* nativeWindow;
};

class CPlugInView;  // the view kit (the window's views)
using PlugInViewCreator = CPlugInView* (*)();
