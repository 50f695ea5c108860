// The tagged chunk parser on its own: a chunk in memory form, handed over in a heap buffer of
// exactly its size.
#include <cstring>
#include <memory>

#include "ReaderWorld.h"

namespace qvfuzz {

using namespace qv;

namespace {

// Names, types and values of every entry, as the getters give them.
std::string DescribeEntries(const ChunkDataParser& p) {
  std::string out;
  for (int i = 0; i < p.GetEntryCount(); ++i) {
    const char* name = p.GetEntryName(i);
    if (!name) return Say("entry %d has no name", i);
    out += name;
    out += '\0';
    ChunkEntryType type = p.GetEntryType(i);
    out += char('0' + type);
    char value[64] = {};
    switch (type) {
      case kChunkEntryInt16: {
        int16_t v = 0;
        if (!p.GetInt16(name, &v)) return Say("GetInt16 misses entry %d", i);
        std::snprintf(value, sizeof value, "%d", v);
        break;
      }
      case kChunkEntryInt32: {
        int32_t v = 0;
        if (!p.GetInt32(name, &v)) return Say("GetInt32 misses entry %d", i);
        std::snprintf(value, sizeof value, "%d", v);
        break;
      }
      case kChunkEntryInt64: {
        uint32_t v[2] = {};
        if (!p.GetInt64(name, v)) return Say("GetInt64 misses entry %d", i);
        std::snprintf(value, sizeof value, "%08x%08x", v[1], v[0]);
        break;
      }
      case kChunkEntryFloat: {
        float v = 0;
        if (!p.GetFloat(name, &v)) return Say("GetFloat misses entry %d", i);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        std::snprintf(value, sizeof value, "%08x", bits);
        break;
      }
      case kChunkEntryText: {
        char text[4096];
        if (!p.GetString(name, text, sizeof text)) return Say("GetString misses entry %d", i);
        out += text;
        break;
      }
      case kChunkEntryNone: break;
      default: return Say("entry %d has the type %d", i, int(type));
    }
    out += value;
    out += '\n';
  }
  return out;
}

}  // namespace

std::string CheckChunkParser(const uint8_t* data, size_t size) {
  if (size > size_t(INT32_MAX)) return "";
  std::unique_ptr<uint8_t[]> chunk(new uint8_t[size]);
  if (size) std::memcpy(chunk.get(), data, size);
  const int32_t available = int32_t(size);

  ChunkDataParser parser;
  SetPriorParser(parser);
  const std::vector<uint8_t> before = SerializeEntries(parser);
  int r = parser.Parse(chunk.get(), false, available);
  if (r == kChunkParseFailed) {
    return SerializeEntries(parser) == before ? "" : "a refused chunk changed the container's entries";
  }
  if (r != kChunkOk) return Say("Parse returned %d", r);

  if (parser.GetChunkSize() > parser.GetBufferSize()) return "the container's buffer cannot hold its entries";
  int texts = 0;
  for (int i = 0; i < parser.GetEntryCount(); ++i) {
    if (parser.GetEntryType(i) == kChunkEntryText) ++texts;
    if (parser.FindEntry(parser.GetEntryName(i)) != i) return Say("entry %d is not found by its name", i);
  }
  if (texts > kChunkMaxTexts) return Say("%d texts in one container", texts);
  const std::string entries = DescribeEntries(parser);
  if (parser.Serialize(parser.GetBuffer()) != kChunkOk) return "the container cannot serialize into its buffer";

  // Written again and read back: the same entries and the same bytes.
  const std::vector<uint8_t> written = SerializeEntries(parser);
  ChunkDataParser again;
  r = again.Parse(written.data(), false, int32_t(written.size()));
  if (r != kChunkOk) return Say("the written chunk does not parse (%d)", r);
  if (DescribeEntries(again) != entries) return "the written chunk reads back other entries";
  if (SerializeEntries(again) != written) return "the written chunk writes other bytes";

  // The same chunk in the container's own buffer, as the shells hand it over.
  ChunkDataParser own;
  if (!own.ReserveBuffer(available)) return "a parsed chunk does not fit a container's buffer";
  std::memcpy(own.GetBuffer(), chunk.get(), size);
  r = own.ParseBuffer(false);
  if (r != kChunkOk || DescribeEntries(own) != entries) return "the chunk reads otherwise from the own buffer";

  // Strings only: nothing but texts, each as the whole parse read it.
  ChunkDataParser strings;
  r = strings.Parse(chunk.get(), true, available);
  if (r != kChunkOk) return Say("the strings-only parse returned %d", r);
  for (int i = 0; i < strings.GetEntryCount(); ++i)
    if (strings.GetEntryType(i) != kChunkEntryText) return "the strings-only parse kept an entry that is no text";
  for (int i = 0; i < parser.GetEntryCount(); ++i) {
    if (parser.GetEntryType(i) != kChunkEntryText) continue;
    const char* name = parser.GetEntryName(i);
    if (strings.FindEntry(name) < 0) {
      // Only a full set of texts there excuses a missing one: a name that clashed with another
      // type here was kept there and took a slot.
      if (strings.GetEntryCount() < kChunkMaxTexts) return Say("text \"%s\" is missing from the strings-only parse", name);
      continue;
    }
    char a[4096], b[4096];
    parser.GetString(name, a, sizeof a);
    strings.GetString(name, b, sizeof b);
    if (std::strcmp(a, b) != 0) return Say("text \"%s\" reads otherwise in the strings-only parse", name);
  }
  return "";
}

}  // namespace qvfuzz
