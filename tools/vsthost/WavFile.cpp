/*
 * Builds a complete float WAV image in memory from two channel vectors and writes it to disk in
 * one piece. BuildFloatWav lays down a 58-byte header and then the interleaved samples, emitting
 * numbers byte by byte in little-endian order whatever the machine's own order is. WriteFloatWav
 * adds the file handling and reports a failure through its error text.
 */
#include "tools/vsthost/WavFile.h"

#include <cstdio>
#include <cstring>

#include "tools/vsthost/FileAccess.h"

namespace qvhost {

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

std::vector<uint8_t> BuildFloatWav(const std::vector<float>& left, const std::vector<float>& right,
                                   int32_t sampleRate) {
  const uint32_t frames = uint32_t(left.size() < right.size() ? left.size() : right.size());
  // Two channels of four bytes: 100 frames give 800 data bytes.
  const uint32_t dataBytes = frames * 8;
  std::vector<uint8_t> out;
  out.reserve(58 + size_t(dataBytes));
  PutTag(out, "RIFF");
  // The 50 is the WAVE tag (4), the fmt chunk (8 + 18), the fact chunk (8 + 4) and the data
  // chunk's header (8).
  Put32(out, 50 + dataBytes);  // everything after this field
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 18);
  Put16(out, 3);  // IEEE float
  Put16(out, 2);
  Put32(out, uint32_t(sampleRate));
  Put32(out, uint32_t(sampleRate) * 8);  // bytes per second
  Put16(out, 8);                         // bytes per frame
  Put16(out, 32);
  Put16(out, 0);
  PutTag(out, "fact");
  Put32(out, 4);
  Put32(out, frames);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    for (float v : {left[i], right[i]}) {
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      Put32(out, bits);
    }
  }
  return out;
}

bool WriteFloatWav(const std::string& path, const std::vector<float>& left,
                   const std::vector<float>& right, int32_t sampleRate, std::string& error) {
  const std::vector<uint8_t> bytes = BuildFloatWav(left, right, sampleRate);
  FILE* f = OpenFile(path, "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the last buffered bytes and can fail too; it stands first in the test so the
  // file is closed even after a short write.
  if (std::fclose(f) != 0 || !written) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace qvhost
