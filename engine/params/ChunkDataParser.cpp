/*
 * Keeps named, typed values in memory and converts them to and from a compact binary chunk: a
 * header of six 32-bit words, then a body made of a marker and a run of entries padded to 4 bytes.
 * Setters go through CheckedSet, which grows the buffer before AddOrReplace changes anything;
 * Serialize and SaveToFile write the entries in insertion order. Loading runs the other way: a
 * body is validated as a whole first, and then ParseValidated clears the entries and refills them.
 * Entries, name bytes, hash index, text slots and bodySize_ describe one state and must change
 * together.
 */
#include "params/ChunkDataParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace qv {

// The two forms differ in the header alone: body fields are big-endian in both, while header words
// copied with memcpy take the machine's order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the memory form assumes a little-endian machine");

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  // The cast comes before the shift because a byte of 0x80 or more, promoted to int and shifted by
  // 24, would run into the sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t ReadBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint64_t ReadBE64(const uint8_t* p) { return (uint64_t(ReadBE32(p)) << 32) | ReadBE32(p + 4); }

void WriteBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void WriteBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void WriteBE64(uint8_t* p, uint64_t v) {
  WriteBE32(p, uint32_t(v >> 32));
  WriteBE32(p + 4, uint32_t(v));
}

uint32_t ReadMachine32(const uint8_t* p) {
  // The copy through memcpy allows p to be unaligned.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// FNV-1a over the name bytes.
size_t HashName(const char* name, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}

// For example 5 becomes 8, while 8 stays 8.
int32_t RoundUp4(int32_t n) { return (n + 3) & ~3; }

// The first character alone decides the type; the second one is not examined. An unknown letter
// gives a type-0 entry, which carries no value.
ChunkEntryType TypeFromPrefix(uint8_t c) {
  switch (c) {
    case 'd': return kChunkEntryInt64;
    case 'f': return kChunkEntryFloat;
    case 'l': return kChunkEntryInt32;
    case 's': return kChunkEntryInt16;
    case 'c': return kChunkEntryText;
    default: return kChunkEntryNone;
  }
}

const char* PrefixOf(ChunkEntryType t) {
  switch (t) {
    case kChunkEntryInt64: return "d_";
    case kChunkEntryInt32: return "l_";
    case kChunkEntryFloat: return "f_";
    case kChunkEntryInt16: return "s_";
    case kChunkEntryText: return "c_";
    default: return "x_";  // read back as a type-0 entry again
  }
}

// The 3 covers the two prefix characters and the NUL: a four-letter name needs 7 bytes and takes
// 8, a five-letter name fills 8 exactly.
int32_t NameFieldSize(size_t nameLength) { return RoundUp4(int32_t(nameLength) + 3); }

// For text, value is the length in bytes, and the field is a 2-byte length plus the text, rounded
// up to 4. Length 2 gives (2 + 5) & ~3 = 4, length 3 gives 8. The other types ignore value.
int32_t ValueFieldSize(ChunkEntryType t, uint64_t value) {
  switch (t) {
    case kChunkEntryInt64: return 8;
    case kChunkEntryFloat:
    case kChunkEntryInt32:
    case kChunkEntryInt16: return 4;
    case kChunkEntryText: return int32_t((value + 5) & ~uint64_t(3));
    default: return 0;
  }
}

// The walk over a body, shared by the validating pass and the storing pass so the two cannot
// disagree: an entry takes at least 4 bytes, so a tail of 1..3 bytes is no entry and is ignored;
// a name field without its two-character prefix (zero filling) is no entry either and is stepped
// over without a value. Only a field that starts an entry and runs past the body is damage.
constexpr int32_t kMinEntrySize = 4;
// pos can lie up to 3 bytes past size when the last value lacks its padding; the difference is
// then negative and the walk ends.
bool MoreEntries(int32_t pos, int32_t size) { return size - pos >= kMinEntrySize; }

// One entry as found in a body: where its name text starts and ends, its type and where its
// value starts.
struct RawEntry {
  int32_t nameStart;
  int32_t nameLength;  // prefix included, NUL excluded
  ChunkEntryType type;
  int32_t valuePos;
  int32_t next;
};

// Reads the entry at pos of a body of `size` bytes; false when it is damaged.
bool ReadRawEntry(const uint8_t* body, int32_t size, int32_t pos, RawEntry& e) {
  // Prefix, name and NUL take at most 255 bytes; the NUL must lie inside the body.
  int32_t limit = pos + 255 < size ? pos + 255 : size;
  // The NUL counts among the 255 bytes, so nameLength is at most 254, which leaves 252 characters
  // after the prefix.
  const void* nul = std::memchr(body + pos, 0, size_t(limit - pos));
  if (!nul) return false;
  e.nameStart = pos;
  e.nameLength = int32_t(static_cast<const uint8_t*>(nul) - (body + pos));
  e.type = e.nameLength >= 2 ? TypeFromPrefix(body[pos]) : kChunkEntryNone;
  // Rounding the position itself works because entries start at multiples of 4 from the start of
  // the body. A zero byte where a name should start gives nameLength 0 and moves on by 4, so the
  // walk advances even over filling.
  int32_t v = RoundUp4(pos + e.nameLength + 1);
  e.valuePos = v;
  int64_t need;
  switch (e.type) {
    case kChunkEntryInt64: need = 8; e.next = v + 8; break;
    case kChunkEntryFloat:
    case kChunkEntryInt32: need = 4; e.next = v + 4; break;
    // Just the 2 value bytes must be present, yet the field takes 4; a body may therefore end
    // without the last two padding bytes.
    case kChunkEntryInt16: need = 2; e.next = v + 4; break;
    case kChunkEntryText:
      // The length word must itself lie inside the body before ReadBE16 reads it.
      if (int64_t(v) + 2 > size) return false;
      need = 2 + int64_t(ReadBE16(body + v));
      // Worked in 64 bits and rounded up: at v = 12 with a 5-byte text, need is 7 and the next
      // entry starts at (12 + 7 + 3) & ~3 = 20.
      e.next = int32_t((int64_t(v) + need + 3) & ~int64_t(3));
      break;
    default: need = 0; e.next = v; break;
  }
  return int64_t(v) + need <= size;
}

bool ValidateBody(const uint8_t* body, int32_t size) {
  // The first 4 bytes are the marker, which Parse and LoadFromFile compare themselves.
  int32_t pos = 4;
  RawEntry e;
  while (MoreEntries(pos, size)) {
    if (!ReadRawEntry(body, size, pos, e)) return false;
    pos = e.next;
  }
  return true;
}

}  // namespace

void SwapBytes16(uint16_t& v) { v = uint16_t((v >> 8) | (v << 8)); }

void SwapBytes32(uint32_t& v) {
  v = (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

// Swaps the bytes inside each half and then exchanges the halves: 0x0102030405060708 becomes
// 0x0807060504030201.
void SwapBytes64(uint64_t& v) {
  uint32_t hi = uint32_t(v >> 32), lo = uint32_t(v);
  SwapBytes32(hi);
  SwapBytes32(lo);
  v = (uint64_t(lo) << 32) | hi;
}

void RoundUpToMultipleOf4(int32_t& n) { n = RoundUp4(n); }

// Converts the six header words in place and leaves the body alone. The chunk must be in memory
// order on entry, since a second call would swap the words back.
void ChunkHeaderToFileOrder(void* chunk) {
  uint8_t* p = static_cast<uint8_t*>(chunk);
  for (int i = 0; i < 6; ++i) WriteBE32(p + 4 * i, ReadMachine32(p + 4 * i));
}

void ChunkHeaderToMemoryOrder(void* chunk) {
  uint8_t* p = static_cast<uint8_t*>(chunk);
  for (int i = 0; i < 6; ++i) {
    uint32_t v = ReadBE32(p + 4 * i);
    std::memcpy(p + 4 * i, &v, 4);
  }
}

// Reads the identifying words without judging them, so the caller can inspect a file of any maker
// or kind. Each output may be null; those given are zeroed first and stay zero when the file
// cannot be opened or is shorter than a header.
int ReadChunkFileHeader(const char* path, uint32_t* maker, uint32_t* product, uint32_t* product2,
                        uint32_t* kind) {
  uint32_t* outs[4] = {maker, product, product2, kind};
  for (uint32_t* o : outs)
    if (o) *o = 0;
  if (!path) return kChunkCannotRead;
  FILE* f = std::fopen(path, "rb");
  if (!f) return kChunkCannotRead;
  uint8_t header[kChunkHeaderSize];
  size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  if (got < sizeof header) return kChunkCannotRead;
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = ReadBE32(header + 8 + 4 * i);
  return kChunkOk;
}

// The buffer starts zeroed, so ParseBuffer on a fresh parser reads a total size of 0 and yields an
// empty set of entries.
ChunkDataParser::ChunkDataParser()
    : maker_(kChunkMakerTag),
      product_(kChunkProductTag),
      product2_(kChunkProduct2Tag),
      buffer_(new uint8_t[kChunkBufferSize]()),
      bufferSize_(kChunkBufferSize) {}

ChunkDataParser::~ChunkDataParser() = default;

// SaveToFile writes this kind into the header and LoadFromFile refuses a file whose kind differs,
// so it has to be set before either call.
void ChunkDataParser::SetKind(uint32_t kind, int flag) {
  kind_ = kind;
  kindFlag_ = flag;
}

// Empties the entries but keeps the index size and the allocated text slots for reuse. A body size
// of 4 stands for the marker, which is present even without entries.
void ChunkDataParser::Clear() {
  entries_.clear();
  names_.clear();
  std::fill(index_.begin(), index_.end(), -1);
  textsInUse_ = 0;
  bodySize_ = 4;
}

// Grows the buffer and keeps its content; on failure the old buffer stays in place. Success may
// move the buffer, so pointers into it taken earlier must not be used afterwards.
bool ChunkDataParser::ReserveBuffer(int32_t size) {
  if (size <= bufferSize_) return true;
  if (size > kChunkMaxSize) return false;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(size)]());
  if (!grown) return false;
  std::memcpy(grown.get(), buffer_.get(), size_t(bufferSize_));
  buffer_ = std::move(grown);
  bufferSize_ = size;
  return true;
}

// Linear probing from the hash position. The search ends because AddOrReplace keeps the index at
// most half full, and an empty cell proves absence because single entries are never removed.
int ChunkDataParser::Find(const char* name, size_t length) const {
  // With an empty index the mask would wrap to all ones and the probe would read outside the
  // table.
  if (index_.empty()) return -1;
  size_t mask = index_.size() - 1;
  for (size_t i = HashName(name, length) & mask;; i = (i + 1) & mask) {
    int32_t pos = index_[i];
    if (pos < 0) return -1;
    const Entry& e = entries_[size_t(pos)];
    if (e.nameLength == length && std::memcmp(NameOf(e), name, length) == 0) return pos;
  }
}

// tableSize must be a power of two, since the mask replaces a modulo, and larger than the number
// of entries, or the probe would find no free cell.
void ChunkDataParser::RebuildIndex(size_t tableSize) {
  std::vector<int32_t> table(tableSize, -1);  // may throw before anything changed
  size_t mask = tableSize - 1;
  for (size_t p = 0; p < entries_.size(); ++p) {
    size_t i = HashName(NameOf(entries_[p]), entries_[p].nameLength) & mask;
    while (table[i] >= 0) i = (i + 1) & mask;
    table[i] = int32_t(p);
  }
  index_.swap(table);
}

// Kept out of AddOrReplace so that the common path stays small.
__attribute__((noinline)) void ChunkDataParser::MakeRoom(size_t nameLength, bool text) {
  if (text && textsInUse_ >= int(textSlots_.size())) {
    // Reserving the full count first means emplace_back cannot reallocate and throw, which would
    // leak the new array. Slots are created one at a time and reused after Clear.
    textSlots_.reserve(kChunkMaxTexts);
    textSlots_.emplace_back(new char[kChunkTextSlotSize]);
  }
  if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() < 64 ? 64 : entries_.size() * 2);
  size_t names = names_.size() + nameLength + 1;
  if (names > names_.capacity()) names_.reserve(names * 2 < 512 ? 512 : names * 2);
  // The index starts at 128 cells and doubles when the next entry would fill more than half: with
  // 64 entries present, 65 * 2 = 130 exceeds 128 and it grows to 256.
  if ((entries_.size() + 1) * 2 > index_.size()) RebuildIndex(index_.empty() ? 128 : index_.size() * 2);
}

// Adds or replaces; returns the position, -1 when refused (other type, no text slot left).
// Throws std::bad_alloc only before anything changed.
int ChunkDataParser::AddOrReplace(const char* name, size_t nameLength, ChunkEntryType type,
                                  uint64_t value, const char* text, size_t textLength) {
  // textLength must be below kChunkTextSlotSize, as the NUL goes behind the text in a slot of that
  // size; CheckedSet and ParseValidated both see to that.
  int found = Find(name, nameLength);
  if (found >= 0) {
    Entry& e = entries_[size_t(found)];
    if (e.type != type) return -1;
    if (type == kChunkEntryText) {
      char* slot = textSlots_[size_t(e.slot)].get();
      std::memcpy(slot, text, textLength);
      slot[textLength] = 0;
    }
    // Must run before e.value is overwritten, because the old text length gives the old field
    // size. Replacing a 3-byte text with a 2-byte one changes the body by 4 - 8 = -4.
    bodySize_ += ValueFieldSize(type, value) - ValueFieldSize(e.type, e.value);
    e.value = value;
    return found;
  }
  int slot = -1;
  if (type == kChunkEntryText) {
    if (textsInUse_ >= kChunkMaxTexts) return -1;
    // Slots are handed out in order and stay with their entry until Clear, so the count in use is
    // also the next free slot.
    slot = textsInUse_;
  }
  // Room first (this may throw), then the change (which cannot).
  if (slot >= int(textSlots_.size()) || entries_.size() == entries_.capacity() ||
      names_.size() + nameLength + 1 > names_.capacity() || (entries_.size() + 1) * 2 > index_.size())
    MakeRoom(nameLength, slot >= 0);
  // Entries are appended and never reordered, so a position stays valid until the next Clear.
  int position = int(entries_.size());
  // The entry records an offset rather than a pointer because names_ may move when it grows.
  uint32_t offset = uint32_t(names_.size());
  names_.insert(names_.end(), name, name + nameLength);
  names_.push_back(0);
  entries_.push_back(Entry{offset, uint32_t(nameLength), type, slot, value});
  size_t mask = index_.size() - 1;
  size_t i = HashName(name, nameLength) & mask;
  while (index_[i] >= 0) i = (i + 1) & mask;
  index_[i] = position;
  if (slot >= 0) {
    ++textsInUse_;
    char* s = textSlots_[size_t(slot)].get();
    std::memcpy(s, text, textLength);
    s[textLength] = 0;
  }
  bodySize_ += NameFieldSize(nameLength) + ValueFieldSize(type, value);
  return position;
}

// Common path of the setters: makes every check that can refuse the change and grows the buffer
// before touching the entries, so a false result leaves them as they were. For text the value
// argument is ignored and replaced by the length; a null text counts as empty.
bool ChunkDataParser::CheckedSet(const char* name, ChunkEntryType type, uint64_t value,
                                 const char* text) {
  if (!name) return false;
  size_t nameLength = std::strlen(name);
  if (nameLength > size_t(kChunkMaxNameLength)) return false;
  size_t textLength = 0;
  if (type == kChunkEntryText) {
    if (!text) text = "";
    textLength = std::strlen(text);
    if (textLength >= size_t(kChunkTextSlotSize - 1)) return false;
    value = textLength;
  }
  // Size of the chunk after the change, so the buffer can always hold it.
  int64_t total = GetChunkSize();
  int pos = FindEntry(name);
  if (pos >= 0) {
    const Entry& e = entries_[size_t(pos)];
    if (e.type != type) return false;
    total += ValueFieldSize(type, value) - ValueFieldSize(e.type, e.value);
  } else {
    if (type == kChunkEntryText && textsInUse_ >= kChunkMaxTexts) return false;
    // A new 32-bit entry with a four-letter name adds 8 + 4 = 12 bytes.
    total += NameFieldSize(nameLength) + ValueFieldSize(type, value);
  }
  if (total > kChunkMaxSize || !ReserveBuffer(int32_t(total))) return false;
  try {
    return AddOrReplace(name, nameLength, type, value, text, textLength) >= 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ChunkDataParser::SetInt16(const char* name, int16_t value) {
  // The unsigned cast prevents sign extension into the 64-bit value: -1 is held as 0xFFFF, and
  // GetInt16 converts it back.
  return CheckedSet(name, kChunkEntryInt16, uint16_t(value), nullptr);
}

bool ChunkDataParser::SetInt32(const char* name, int32_t value) {
  return CheckedSet(name, kChunkEntryInt32, uint32_t(value), nullptr);
}

bool ChunkDataParser::SetInt64(const char* name, uint32_t low, uint32_t high) {
  return CheckedSet(name, kChunkEntryInt64, (uint64_t(high) << 32) | low, nullptr);
}

bool ChunkDataParser::SetFloat(const char* name, float value) {
  uint32_t bits;
  // The bit pattern is stored, not a converted number, so the value comes back bit for bit.
  std::memcpy(&bits, &value, 4);
  return CheckedSet(name, kChunkEntryFloat, bits, nullptr);
}

bool ChunkDataParser::SetString(const char* name, const char* text) {
  return CheckedSet(name, kChunkEntryText, 0, text);
}

int ChunkDataParser::FindEntry(const char* name) const {
  if (!name) return -1;
  return Find(name, std::strlen(name));
}

// The pointer leads into the shared name storage, so a later addition or Clear may invalidate it.
const char* ChunkDataParser::GetEntryName(int position) const {
  if (position < 0 || position >= int(entries_.size())) return nullptr;
  return NameOf(entries_[size_t(position)]);
}

ChunkEntryType ChunkDataParser::GetEntryType(int position) const {
  // A type-0 entry read from a chunk gives the same answer as a position out of range;
  // GetEntryName tells the two apart by returning null for the latter.
  if (position < 0 || position >= int(entries_.size())) return kChunkEntryNone;
  return entries_[size_t(position)].type;
}

// The getters do not convert: the stored type must match exactly, so a 16-bit entry is not found
// by GetInt32. A null out just tests for presence, and a failed call leaves out unchanged.
bool ChunkDataParser::GetInt16(const char* name, int16_t* out) const {
  int pos = FindEntry(name);
  if (pos < 0 || entries_[size_t(pos)].type != kChunkEntryInt16) return false;
  if (out) *out = int16_t(uint16_t(entries_[size_t(pos)].value));
  return true;
}

bool ChunkDataParser::GetInt32(const char* name, int32_t* out) const {
  int pos = FindEntry(name);
  if (pos < 0 || entries_[size_t(pos)].type != kChunkEntryInt32) return false;
  if (out) *out = int32_t(uint32_t(entries_[size_t(pos)].value));
  return true;
}

bool ChunkDataParser::GetInt64(const char* name, uint32_t out[2]) const {
  int pos = FindEntry(name);
  if (pos < 0 || entries_[size_t(pos)].type != kChunkEntryInt64) return false;
  if (out) {
    // Low word first, matching the argument order of SetInt64.
    out[0] = uint32_t(entries_[size_t(pos)].value);
    out[1] = uint32_t(entries_[size_t(pos)].value >> 32);
  }
  return true;
}

bool ChunkDataParser::GetFloat(const char* name, float* out) const {
  int pos = FindEntry(name);
  if (pos < 0 || entries_[size_t(pos)].type != kChunkEntryFloat) return false;
  if (out) {
    uint32_t bits = uint32_t(entries_[size_t(pos)].value);
    std::memcpy(out, &bits, 4);
  }
  return true;
}

bool ChunkDataParser::GetString(const char* name, char* buffer, int32_t size) const {
  // Emptied before the lookup, so the caller has a terminated string even when the entry is
  // missing.
  if (buffer && size >= 1) buffer[0] = 0;
  int pos = FindEntry(name);
  if (pos < 0 || entries_[size_t(pos)].type != kChunkEntryText) return false;
  if (buffer && size >= 1) {
    const Entry& e = entries_[size_t(pos)];
    size_t n = size_t(e.value);
    // A longer text is cut without notice and the call still returns true: size 4 and "abcdef"
    // give "abc".
    if (n > size_t(size - 1)) n = size_t(size - 1);
    std::memcpy(buffer, textSlots_[size_t(e.slot)].get(), n);
    buffer[n] = 0;
  }
  return true;
}

int32_t ChunkDataParser::GetBodySize() const { return bodySize_; }

// Writes the memory form: the total size in machine order, then the big-endian body. The header
// words between them are not touched. A caller's buffer must hold GetChunkSize() bytes, as its
// size cannot be checked here.
int ChunkDataParser::Serialize(void* buffer) const {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t total = GetChunkSize();
  // The own buffer is kept large enough by the setters and loaders; never write past it.
  if (out == buffer_.get() && total > bufferSize_) return kChunkShortWrite;
  uint32_t word0 = uint32_t(total);
  std::memcpy(out, &word0, 4);
  uint8_t* body = out + kChunkHeaderSize;
  WriteBE32(body, kChunkMarker);
  int32_t pos = 4;
  for (const Entry& e : entries_) {
    int32_t field = NameFieldSize(e.nameLength);
    // Zeroing the whole field first supplies both the NUL after the name and the padding, so equal
    // entries give equal bytes.
    std::memset(body + pos, 0, size_t(field));
    std::memcpy(body + pos, PrefixOf(e.type), 2);
    std::memcpy(body + pos + 2, NameOf(e), e.nameLength);
    pos += field;
    int32_t valueSize = ValueFieldSize(e.type, e.value);
    std::memset(body + pos, 0, size_t(valueSize));
    switch (e.type) {
      case kChunkEntryInt64: WriteBE64(body + pos, e.value); break;
      case kChunkEntryInt16: WriteBE16(body + pos, uint16_t(e.value)); break;
      case kChunkEntryFloat:
      case kChunkEntryInt32: WriteBE32(body + pos, uint32_t(e.value)); break;
      case kChunkEntryText:
        WriteBE16(body + pos, uint16_t(e.value));
        std::memcpy(body + pos + 2, textSlots_[size_t(e.slot)].get(), size_t(e.value));
        break;
      default: break;
    }
    pos += valueSize;
  }
  return kChunkOk;
}

int ChunkDataParser::SaveToFile(const char* path) {
  if (!path) return kChunkCannotRead;
  int32_t total = GetChunkSize();
  // Done before the file is opened, because "wb" truncates: a refusal here leaves an existing file
  // intact.
  if (total > kChunkMaxSize || !ReserveBuffer(total)) return kChunkShortWrite;
  FILE* f = std::fopen(path, "wb");
  if (!f) return kChunkCannotRead;
  uint8_t* p = buffer_.get();
  Serialize(p);
  ChunkHeader h{};
  h.totalSize = uint32_t(total);
  h.version = 1;
  h.maker = maker_;
  h.product = product_;
  h.product2 = product2_;
  h.kind = kind_;
  // Replaces the size word Serialize wrote with the complete header, still in machine order until
  // the next call converts it in the buffer.
  std::memcpy(p, &h, sizeof h);
  ChunkHeaderToFileOrder(p);
  size_t written = std::fwrite(p, 1, size_t(total), f);
  // Buffered bytes may reach the disk only at closing, so a failed fclose counts as a failed
  // write.
  bool closed = std::fclose(f) == 0;
  return (written == size_t(total) && closed) ? kChunkOk : kChunkShortWrite;
}

// Refills the entries from a body that ValidateBody has accepted. A name met twice keeps its first
// position and takes the later value. If memory runs out, the entries added up to then remain and
// the old ones are gone.
int ChunkDataParser::ParseValidated(const uint8_t* body, int32_t size, bool stringsOnly) {
  Clear();
  try {
    int32_t pos = 4;
    RawEntry e;
    while (MoreEntries(pos, size) && ReadRawEntry(body, size, pos, e)) {
      pos = e.next;
      if (e.nameLength < 2) continue;  // filling, not an entry
      if (stringsOnly && e.type != kChunkEntryText) continue;
      const char* name = reinterpret_cast<const char*>(body + e.nameStart) + 2;
      const size_t nameLength = size_t(e.nameLength - 2);
      const uint8_t* v = body + e.valuePos;
      uint64_t value = 0;
      const char* text = nullptr;
      size_t textLength = 0;
      switch (e.type) {
        case kChunkEntryInt64: value = ReadBE64(v); break;
        case kChunkEntryFloat:
        case kChunkEntryInt32: value = ReadBE32(v); break;
        case kChunkEntryInt16: value = ReadBE16(v); break;
        case kChunkEntryText:
          textLength = ReadBE16(v);
          // An overlong text is cut to fit its slot with the NUL, and value takes the cut length
          // so that bodySize_ matches what Serialize will write.
          if (textLength > size_t(kChunkTextSlotSize - 1)) textLength = size_t(kChunkTextSlotSize - 1);
          text = reinterpret_cast<const char*>(v + 2);
          value = textLength;
          break;
        default: break;
      }
      // Refusals (another type under a known name, a 33rd text) skip the entry.
      AddOrReplace(name, nameLength, e.type, value, text, textLength);
    }
  } catch (const std::bad_alloc&) {
    return kChunkParseFailed;
  }
  return kChunkOk;
}

// The chunk must be in memory order. Damage is reported before the entries change, while an empty
// chunk or one with another marker counts as success and clears them.
int ChunkDataParser::Parse(const void* chunk, bool stringsOnly, int32_t available) {
  const uint8_t* p = static_cast<const uint8_t*>(chunk);
  if (!p || available < 4) return kChunkParseFailed;
  // Read as unsigned into 64 bits, so a huge size cannot turn negative; a total below the header
  // size makes size negative and is treated as empty.
  int64_t total = ReadMachine32(p);
  int64_t size = total - kChunkHeaderSize;
  if (size <= 4) {
    Clear();
    return kChunkOk;
  }
  if (total > available || total > kChunkMaxSize) return kChunkParseFailed;
  const uint8_t* body = p + kChunkHeaderSize;
  if (ReadBE32(body) != kChunkMarker) {
    Clear();
    return kChunkOk;
  }
  if (!ValidateBody(body, int32_t(size))) return kChunkParseFailed;
  // Keep the own buffer able to hold the entries: they never serialize larger than the chunk
  // they came from. A chunk inside the own buffer already fits it.
  bool inOwnBuffer = p >= buffer_.get() && p < buffer_.get() + bufferSize_;
  // Growing the own buffer while body points into it would leave body pointing at freed memory.
  if (!inOwnBuffer && !ReserveBuffer(int32_t(total))) return kChunkParseFailed;
  return ParseValidated(body, int32_t(size), stringsOnly);
}

int ChunkDataParser::ParseBuffer(bool stringsOnly) {
  return Parse(buffer_.get(), stringsOnly, bufferSize_);
}

// With parse false only the buffer is filled and the entries stay as they were; ParseBuffer can
// read them later. Bytes in the file beyond the header's total size are ignored.
int ChunkDataParser::LoadFromFile(const char* path, bool parse, bool stringsOnly) {
  if (!path) return kChunkCannotRead;
  FILE* f = std::fopen(path, "rb");
  if (!f) return kChunkCannotRead;
  ChunkHeader h;
  if (std::fread(&h, 1, sizeof h, f) != sizeof h) {
    std::fclose(f);
    return kChunkCannotRead;
  }
  ChunkHeaderToMemoryOrder(&h);
  int result = kChunkOk;
  // The first mismatch decides the result. The version and product2 words are not compared.
  if (h.maker != maker_) result = kChunkWrongMaker;
  else if (h.product != product_) result = kChunkWrongProduct;
  else if (h.kind != kind_) result = kChunkWrongKind;
  else if (h.totalSize < uint32_t(kChunkHeaderSize) || h.totalSize > uint32_t(kChunkMaxSize))
    result = kChunkCannotRead;
  if (result != kChunkOk) {
    std::fclose(f);
    return result;
  }
  int32_t total = int32_t(h.totalSize);
  int32_t size = total - kChunkHeaderSize;
  // The body goes to a scratch area first: a damaged body is refused before the buffer or the
  // entries change.
  bool ok = true;
  try {
    // The extra byte keeps the scratch area non-empty even for a body of size 0.
    if (scratch_.size() < size_t(size) + 1) scratch_.resize(size_t(size) + 1);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  uint8_t* body = scratch_.data();
  ok = ok && std::fread(body, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (!ok) return kChunkCannotRead;
  // A body without the marker is let through, as Parse will treat it as having no entries.
  if (size > 4 && ReadBE32(body) == kChunkMarker && !ValidateBody(body, size)) return kChunkCannotRead;
  if (!ReserveBuffer(total)) return kChunkCannotRead;
  std::memcpy(buffer_.get(), &h, sizeof h);
  std::memcpy(buffer_.get() + kChunkHeaderSize, body, size_t(size));
  if (parse) Parse(buffer_.get(), stringsOnly, bufferSize_);
  return kChunkOk;
}

int ChunkDataParser::ReadPresetInfo(const char* path, char* category1, char* category2,
                                    char* author, char* copyright, char* description) {
  int result = LoadFromFile(path, true, true);
  if (result != kChunkOk) return result;
  if (author) GetString("PAUT", author, 63);
  if (copyright) GetString("PCOP", copyright, 63);
  if (description) GetString("PDES", description, 4095);
  if (category1) GetString("PCT1", category1, 31);
  if (category2) GetString("PCT2", category2, 31);
  return kChunkOk;
}

}  // namespace qv
