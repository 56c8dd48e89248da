// CMediaFile: the reader of a raw frame-stream record file (the client's ".mp4" files: frames laid
// end to end, each a frame header and its payload). The file players read it by position; a file
// that is still being written is followed with RefreshSize, which measures how far it has grown.
//
// Threads: one object is used by one thread at a time (each player owns its readers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "frame_header.h"

namespace vexoplay {

inline constexpr int kSeekSet = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

class CMediaFile {
 public:
  // The longest path kept (bytes; a longer one is cut at a character boundary).
  static constexpr size_t kMaxPathBytes = 255;

  CMediaFile() = default;
  ~CMediaFile();  // Close
  CMediaFile(const CMediaFile &) = delete;
  CMediaFile &operator=(const CMediaFile &) = delete;

  // Closes any open file and opens path for reading; 0 when it cannot be opened, else 1. Measures
  // the size; unchanged := 0.
  int Open(const std::string &path);
  // Up to buffer.size() bytes from the current position; the count read (0 when no file is open).
  size_t Read(std::span<uint8_t> buffer);
  // Mode kSeekSet, kSeekEnd: seeks and returns 0 (-1 when the seek fails). kSeekCurrent with
  // offset 0 returns the current position, with another offset seeks relative to it. 0 when no
  // file is open.
  int64_t Seek(int64_t offset, int mode);
  // Measures the end of the file again, keeping the position: unchanged := 1 when it equals the
  // recorded size, otherwise size := the end and unchanged := 0. Returns 1.
  int RefreshSize();
  uint64_t Size() const { return size_; }
  int Unchanged() const { return unchanged_; }
  const std::string &Path() const { return path_; }
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  enum class FrameRead {
    kFrame,      // header and whole payload read; the position is after the frame
    kEnd,        // fewer bytes than the header or its payload are written yet; position kept
    kNotHeader,  // no recognised header here; position kept
    kTooLarge,   // the header's payload exceeds maxPayload; position kept
  };
  // Reads the frame at the current position: its header and payload, at most maxPayload bytes of
  // payload (the caller's buffer). Lengths are checked against the file before the payload is
  // read, so a damaged length never reads past what is there.
  FrameRead ReadFrame(FrameHeader &header, std::vector<uint8_t> &payload, size_t maxPayload);

 private:
  std::string path_;
  int unchanged_ = 0;
  std::FILE *file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace vexoplay
