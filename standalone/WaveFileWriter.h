// WAV recording: 16-bit PCM with an 18-byte format chunk, written through winmm's buffered file
// functions (mmio). The two size fields are written when the file is closed.
//
// The writer copies each block into mmio's own I/O buffer (the caller's buffer, a device buffer
// that is freed when the device closes, never becomes mmio's buffer), and it ends a recording
// whole before the sizes can overflow: mmio addresses its file with signed 32-bit offsets, so the
// file stays below 2 GiB (and so below the RIFF format's 4 GiB).
//
// Threads: UI thread only (the playback hands the device's blocks over through a ring).
#pragma once
#include <cstdint>

namespace qv {

class CWaveFileWriter {
 public:
  static constexpr int32_t kOpenOk = 0, kOpenFailed = 1;
  static constexpr int32_t kWriteOk = 0, kWriteFailed = 4;
  static constexpr int32_t kCloseOk = 0, kCloseFailed = 1;
  static constexpr int32_t kHeaderBytes = 46;
  // Largest file: mmio's offsets are signed 32-bit.
  static constexpr int64_t kMaxFileBytes = 0x7FFFFFFF;

  CWaveFileWriter() = default;
  ~CWaveFileWriter();
  CWaveFileWriter(const CWaveFileWriter&) = delete;
  CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

  // Creates (replaces) the file and writes everything up to the data chunk's start.
  int32_t Open(const char* fileName, int32_t rate, int32_t bits, int32_t channels);
  // Appends frames × channels × bits / 8 bytes. A failure sets the error flag; later blocks are
  // still written.
  int32_t Write(const void* buffer, int32_t frames);
  // Writes the sizes (covering what was written successfully) and closes the file; 1 when
  // finishing a chunk failed (the file is closed in both cases); 0 when nothing is open.
  int32_t Close();

  bool IsOpen() const { return file_ != nullptr; }
  // Whether frames more still fit below the size limit.
  bool HasRoomFor(int32_t frames) const;
  // Whether bytes more of data fit after dataBytes in a file of at most limit bytes.
  static bool FitsBelowLimit(int64_t dataBytes, int64_t bytes, int64_t limit) {
    return bytes >= 0 && kHeaderBytes + dataBytes + bytes <= limit;
  }
  int64_t GetDataBytes() const { return dataBytes_; }

  int32_t errorFlag = 0;
  // Tests lower it to reach the end of a recording quickly.
  int64_t maxFileBytes = kMaxFileBytes;

 private:
  struct File;  // the platform's handle and chunk records
  File* file_ = nullptr;
  int32_t rate_ = 0, bits_ = 0, channels_ = 0;
  int64_t dataBytes_ = 0;
};

}  // namespace qv
