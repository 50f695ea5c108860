// WAV files through winmm's buffered file functions.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "standalone/WaveFileWriter.h"

namespace qv {

// Streams PCM frames into a RIFF/WAVE file whose length is unknown until the end. Open writes the
// format and starts the data chunk, Write appends blocks, and Close goes back to enter the final
// chunk sizes. This state exists from a successful Open until Close, and file_ is null otherwise.
// lastGoodEnd links the three: a failed block is cut off there, both for the next Write and for
// the size Close records.
struct CWaveFileWriter::File {
  HMMIO handle = nullptr;
  MMCKINFO riff = {};
  MMCKINFO chunk = {};  // "fmt ", then "data"
  LONG lastGoodEnd = 0;  // file position after the last successful write
};

namespace {
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Low byte first on any machine, as WAV requires: 44100 (0xAC44) becomes 44 AC 00 00.
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}
}  // namespace

CWaveFileWriter::~CWaveFileWriter() { Close(); }

int32_t CWaveFileWriter::Open(const char* fileName, int32_t rate, int32_t bits, int32_t channels) {
  // A recording still open is finished first, even when the new arguments are then refused.
  Close();
  if (!fileName || rate <= 0 || bits <= 0 || channels <= 0) return kOpenFailed;
  rate_ = rate;
  bits_ = bits;
  channels_ = channels;
  dataBytes_ = 0;
  // The 18-byte format: tag, channels, rate, bytes per second, block alignment, bits, extra size.
  uint8_t format[18];
  // For 44100 Hz, 2 channels and 16 bits this is 176400, with a block alignment of 4.
  const uint32_t bytesPerSecond = uint32_t(rate) * uint32_t(channels) * uint32_t(bits) / 8;
  Put16(format, 1);
  Put16(format + 2, uint32_t(channels));
  Put32(format + 4, uint32_t(rate));
  Put32(format + 8, bytesPerSecond);
  Put16(format + 12, uint32_t(channels) * uint32_t(bits) / 8);
  Put16(format + 14, uint32_t(bits));
  Put16(format + 16, 0);

  // mmio's own I/O buffer (MMIO_ALLOCBUF): blocks are copied into it.
  HMMIO h = mmioOpenA(const_cast<char*>(fileName), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  if (!h) return kOpenFailed;
  File* f = new File;
  f->handle = h;
  f->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  bool ok = mmioCreateChunk(h, &f->riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR;
  f->chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  f->chunk.cksize = sizeof format;
  ok = ok && mmioCreateChunk(h, &f->chunk, 0) == MMSYSERR_NOERROR;
  ok = ok && mmioWrite(h, reinterpret_cast<const char*>(format), sizeof format) == LONG(sizeof format);
  ok = ok && mmioAscend(h, &f->chunk, 0) == MMSYSERR_NOERROR;
  // The record still describes the format chunk. Clearing it starts the data chunk with size 0,
  // which Close corrects.
  std::memset(&f->chunk, 0, sizeof f->chunk);
  f->chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ok = ok && mmioCreateChunk(h, &f->chunk, 0) == MMSYSERR_NOERROR;
  ok = ok && mmioFlush(h, 0) == MMSYSERR_NOERROR;
  if (!ok) {
    // file_ is still null here, so the writer stays closed; the partly written file remains on
    // disk.
    mmioClose(h, 0);
    delete f;
    return kOpenFailed;
  }
  // Normally 46: 12 bytes of RIFF header, 26 of format chunk and 8 of data header.
  f->lastGoodEnd = mmioSeek(h, 0, SEEK_CUR);
  file_ = f;
  return kOpenOk;
}

int32_t CWaveFileWriter::Write(const void* buffer, int32_t frames) {
  if (!file_ || !buffer || frames < 0) {
    errorFlag = 1;
    return kWriteFailed;
  }
  // Multiplied in 64 bits so the bit count cannot overflow before the division: 512 stereo frames
  // of 16 bits give 2048 bytes.
  const LONG bytes = LONG(int64_t(frames) * channels_ * bits_ / 8);
  if (mmioWrite(file_->handle, static_cast<const char*>(buffer), bytes) == bytes) {
    dataBytes_ += bytes;
    file_->lastGoodEnd = mmioSeek(file_->handle, 0, SEEK_CUR);
    return kWriteOk;
  }
  // What a failed write left behind is overwritten by the next block and not counted.
  errorFlag = 1;
  mmioSeek(file_->handle, file_->lastGoodEnd, SEEK_SET);
  return kWriteFailed;
}

int32_t CWaveFileWriter::Close() {
  if (!file_) return kCloseOk;
  File* f = file_;
  file_ = nullptr;
  // mmioAscend takes the chunk's size from the current position, so this must come first.
  mmioSeek(f->handle, f->lastGoodEnd, SEEK_SET);
  bool ok = mmioAscend(f->handle, &f->chunk, 0) == MMSYSERR_NOERROR;
  // The data chunk is left before the RIFF chunk around it. The call stands left of "&& ok" so
  // that it runs even after a failure.
  ok = mmioAscend(f->handle, &f->riff, 0) == MMSYSERR_NOERROR && ok;
  mmioClose(f->handle, 0);
  delete f;
  return ok ? kCloseOk : kCloseFailed;
}

}  // namespace qv
