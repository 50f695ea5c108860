// The tagged chunk: the one container format of presets, partial presets, tuning and MIDI-links
// presets and the host chunks of both plug-ins.
//
// A chunk is a 56-byte ChunkHeader followed by a body: the marker 0x01010101 and then named,
// typed entries ("s_" int16, "l_" int32, "d_" int64, "f_" float, "c_" text), each starting on a
// 4-byte boundary, all values big-endian. ChunkDataParser holds the entries in memory in
// insertion order, serializes them into its own buffer or a caller's, and reads them back.
//
// Memory form: word 0 (total size) in machine order, header words 1..13 as the caller left them.
// File form (files and chunks handed to hosts): header words 0..5 big-endian. SaveToFile and
// LoadFromFile convert; shells that hand chunks to hosts convert with ChunkHeaderToFileOrder /
// ChunkHeaderToMemoryOrder.
//
// Nothing read from outside is trusted: a chunk whose size word exceeds the bytes handed over
// or the size limit, or whose entries run past its end, is refused whole and the container keeps
// what it held. Each container is used by one thread at a time (the UI thread of its owner);
// the audio thread never touches one. No locks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

constexpr uint32_t MakeChunkTag(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kChunkMakerTag = MakeChunkTag("qrda");
constexpr uint32_t kChunkProductTag = MakeChunkTag("qvst");
constexpr uint32_t kChunkProduct2Tag = MakeChunkTag("qvrt");
constexpr uint32_t kChunkKindPreset = MakeChunkTag("elck");
constexpr uint32_t kChunkKindPartial = MakeChunkTag("qvpp");
constexpr uint32_t kChunkKindTuning = MakeChunkTag("qvtu");
constexpr uint32_t kChunkKindLinks = MakeChunkTag("qvml");
constexpr uint32_t kChunkKindArpeggiator = MakeChunkTag("qvar");
constexpr uint32_t kChunkKindPattern = MakeChunkTag("qvpt");

constexpr uint32_t kChunkMarker = 0x01010101u;
constexpr int32_t kChunkHeaderSize = 56;
constexpr int32_t kChunkBufferSize = 16384;  // initial size of a container's buffer
// Largest chunk a container builds, accepts or loads. Above the 16384 of the original buffer
// because a whole preset with a long description and many links exceeds it.
constexpr int32_t kChunkMaxSize = 262144;
constexpr int kChunkMaxTexts = 32;
constexpr int32_t kChunkTextSlotSize = 4096;  // a text holds at most 4095 bytes
constexpr int kChunkMaxNameLength = 252;      // prefix, name and NUL fit in 255 bytes

// Results of the file and parse operations.
constexpr int kChunkOk = 0;
constexpr int kChunkWrongMaker = -1;
constexpr int kChunkWrongProduct = -2;
constexpr int kChunkWrongKind = -4;
constexpr int kChunkCannotRead = -5;  // cannot open, short header, or not a readable chunk
constexpr int kChunkShortWrite = -6;
constexpr int kChunkParseFailed = -444;

enum ChunkEntryType : uint8_t {
  kChunkEntryNone = 0,
  kChunkEntryFloat = 1,
  kChunkEntryInt32 = 2,
  kChunkEntryInt64 = 3,
  kChunkEntryInt16 = 4,
  kChunkEntryText = 5,
};

// The first 56 bytes of every chunk, in memory form.
struct ChunkHeader {
  uint32_t totalSize;  // header included
  uint32_t version;    // writers put 1; readers ignore it
  uint32_t maker;
  uint32_t product;
  uint32_t product2;
  uint32_t kind;
  uint8_t reserved[32];  // zeros in files; the VST program chunk keeps its program name here
};
static_assert(sizeof(ChunkHeader) == 56, "ChunkHeader is 56 bytes");

// Byte order: reverse the bytes of a value in place (big-endian to machine order and back on
// the little-endian targets).
void SwapBytes16(uint16_t& v);
void SwapBytes32(uint32_t& v);
void SwapBytes64(uint64_t& v);
// Raises n in place to the next multiple of 4.
void RoundUpToMultipleOf4(int32_t& n);

// Header words 0..5 of the chunk at `chunk` (56 bytes) between machine order and file order.
void ChunkHeaderToFileOrder(void* chunk);
void ChunkHeaderToMemoryOrder(void* chunk);

// Reads only a chunk file's header: outputs words 2..5 (maker, product, second product, kind).
// All outputs are 0 on failure. Returns 0, or -5 when the file cannot be opened or holds fewer
// than 56 bytes.
int ReadChunkFileHeader(const char* path, uint32_t* maker, uint32_t* product, uint32_t* product2,
                        uint32_t* kind);

class ChunkDataParser {
 public:
  ChunkDataParser();
  virtual ~ChunkDataParser();
  ChunkDataParser(const ChunkDataParser&) = delete;
  ChunkDataParser& operator=(const ChunkDataParser&) = delete;

  // The flag is kept and never read.
  void SetKind(uint32_t kind, int flag = 0);
  uint32_t GetKind() const { return kind_; }
  uint32_t GetMakerTag() const { return maker_; }
  uint32_t GetProductTag() const { return product_; }
  uint32_t GetProduct2Tag() const { return product2_; }

  // Removes every entry; text slots are kept for reuse. Kind and tags stay.
  void Clear();

  // Add an entry at the end, or replace the value of the entry of that name in place. Refused
  // (false, nothing changed) when the name is longer than 252 bytes, the name exists with
  // another type, a text is 4095 bytes or longer, a 33rd text would be needed, or the chunk
  // would grow past kChunkMaxSize. The buffer grows to hold the chunk, so GetBuffer() may
  // change after a setter.
  bool SetInt16(const char* name, int16_t value);
  bool SetInt32(const char* name, int32_t value);
  bool SetInt64(const char* name, uint32_t low, uint32_t high);
  bool SetFloat(const char* name, float value);
  bool SetString(const char* name, const char* text);

  // True and the value when an entry of that name and type exists; otherwise false and the
  // output untouched. GetInt64 writes the low word first, then the high word.
  bool GetInt16(const char* name, int16_t* out) const;
  bool GetInt32(const char* name, int32_t* out) const;
  bool GetInt64(const char* name, uint32_t out[2]) const;
  bool GetFloat(const char* name, float* out) const;
  // Empties the buffer (size >= 1), then copies at most size - 1 bytes of the text and a NUL.
  bool GetString(const char* name, char* buffer, int32_t size) const;

  // Position in insertion order, or -1.
  int FindEntry(const char* name) const;
  int GetEntryCount() const { return int(entries_.size()); }
  // Valid until the next change of the entries.
  const char* GetEntryName(int position) const;
  ChunkEntryType GetEntryType(int position) const;

  int32_t GetBodySize() const;
  int32_t GetChunkSize() const { return GetBodySize() + kChunkHeaderSize; }

  // Writes the total size (machine order) at byte 0 and the marker and entries from byte 56;
  // bytes 4..55 are left as the caller put them. `buffer` must hold GetChunkSize() bytes (the
  // container's own buffer always does). Returns 0.
  int Serialize(void* buffer) const;

  // Writes the container as a file (header words 0..5 big-endian, reserved bytes zero).
  // Returns 0, -5 (cannot open) or -6 (short write, or a chunk above kChunkMaxSize).
  int SaveToFile(const char* path);

  // Replaces the entries by those of a chunk in memory form; `available` is the number of bytes
  // readable at `chunk`. A chunk without the marker (or with no body) gives no entries and 0.
  // Every whole entry is kept: a tail of 1..3 bytes after the last one is ignored, and zero
  // filling (a name field without its prefix) adds no entry. A damaged chunk (size word above `available` or the limit, a name not ended inside the
  // body or longer than 255 bytes, a value past the end) is refused with -444 and the entries
  // stay as they were; -444 also when storing fails for lack of memory (entries read so far
  // stay). With stringsOnly only the text entries are kept. Texts past the 32nd are dropped;
  // a text longer than 4095 bytes is cut; an entry whose name exists with another type is
  // skipped.
  int Parse(const void* chunk, bool stringsOnly, int32_t available);
  // Parse of the container's own buffer (as LoadFromFile without parse, or a shell, left it).
  int ParseBuffer(bool stringsOnly);

  // Reads a chunk file into the buffer (header in memory form) and parses it when asked.
  // Returns 0, -1 (maker), -2 (product), -4 (kind differs from this container's), -5 (cannot
  // open, short or oversized, size word lying, body damaged). On any failure the entries and
  // the buffer are as they were.
  int LoadFromFile(const char* path, bool parse, bool stringsOnly = false);

  // The information texts of a preset file; a null buffer is skipped. Sizes: author and
  // copyright 63, description 4095, categories 31. Returns 0 or LoadFromFile's code (buffers
  // untouched then).
  int ReadPresetInfo(const char* path, char* category1, char* category2, char* author,
                     char* copyright, char* description);

  // The serialization buffer (at least kChunkBufferSize bytes, owned). Shells build host chunks
  // in it and copy host chunks into it; ReserveBuffer grows it (contents kept) up to
  // kChunkMaxSize and returns false above that.
  uint8_t* GetBuffer() { return buffer_.get(); }
  const uint8_t* GetBuffer() const { return buffer_.get(); }
  int32_t GetBufferSize() const { return bufferSize_; }
  bool ReserveBuffer(int32_t size);

 private:
  struct Entry {
    uint32_t nameOffset;  // into names_, NUL-terminated there
    uint32_t nameLength;
    ChunkEntryType type;
    int32_t slot;    // text: slot index, else -1
    uint64_t value;  // text: byte count
  };

  int Find(const char* name, size_t length) const;
  const char* NameOf(const Entry& e) const { return names_.data() + e.nameOffset; }
  void RebuildIndex(size_t tableSize);
  void MakeRoom(size_t nameLength, bool text);
  int AddOrReplace(const char* name, size_t nameLength, ChunkEntryType type, uint64_t value,
                   const char* text, size_t textLength);
  bool CheckedSet(const char* name, ChunkEntryType type, uint64_t value, const char* text);
  int ParseValidated(const uint8_t* body, int32_t size, bool stringsOnly);

  uint32_t kind_ = 0;
  int kindFlag_ = 0;
  uint32_t maker_;
  uint32_t product_;
  uint32_t product2_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t bufferSize_ = 0;
  // Entries, their names in one arena and an open-addressing index of positions (-1 empty,
  // power-of-two size): a parse allocates nothing per entry, and a reused container nothing.
  std::vector<Entry> entries_;
  std::vector<char> names_;
  std::vector<int32_t> index_;
  std::vector<uint8_t> scratch_;  // a file's body before it is accepted
  std::vector<std::unique_ptr<char[]>> textSlots_;
  int textsInUse_ = 0;
  int32_t bodySize_ = 4;  // kept current by every change
};

}  // namespace qv
