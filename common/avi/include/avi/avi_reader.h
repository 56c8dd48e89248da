// Reads a RIFF AVI file: the main header, each stream's header and format, and the samples each
// stream's index entries point at. Files come from outside (copied, damaged, cut short), so every
// length read from the file is checked against its container and the file before it is used: a
// list never reaches beyond its parent, an index entry must name a chunk that lies inside the
// 'movi' list and carries the id and length the entry gives, a format is read only up to its
// chunk's length.
//
// Threads: one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi/avi_format.h"

namespace avi {

// Where the bytes come from: a file, or memory (tests, the fuzz target).
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly size bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void *into, size_t size) = 0;
};

// A file opened read-only; null when it cannot be opened.
std::unique_ptr<Source> OpenFileSource(const std::string &path);
// A copy of the given bytes.
std::unique_ptr<Source> MemorySource(const uint8_t *data, size_t size);

struct Sample {
  uint64_t dataOffset = 0;  // file offset of the chunk's data
  uint32_t size = 0;
  uint32_t flags = 0;       // index flags (kAviifKeyFrame)
  uint64_t bytesBefore = 0; // data bytes of the stream's earlier samples
  FourCC chunkId = 0;
};

struct StreamInfo {
  StreamHeader header;
  std::vector<uint8_t> format;  // the 'strf' data, at most kMaxFormatBytes
  std::vector<Sample> samples;  // in index order
  uint64_t totalBytes = 0;
  uint64_t headerOffset = 0;    // file offset of its 'strh' data
};

enum class OpenResult {
  kOk,
  kCannotOpen,  // no such file, or not readable
  kNotAvi,      // not a RIFF 'AVI ' file
  kDamaged,     // headers or index cut short or pointing outside the file
  kNoIndex,     // no 'idx1' (a file whose writer never finished)
};

class Reader {
 public:
  static constexpr size_t kMaxStreams = 16;
  static constexpr size_t kMaxFormatBytes = 4096;

  // With this set, a file without an index (one its writer is still writing) opens with kOk and
  // the samples found by walking its 'movi' list, up to the last whole chunk. Off by default.
  void SetScanUnindexed(bool on) { scanUnindexed_ = on; }

  OpenResult Open(const std::string &path);
  OpenResult Open(std::unique_ptr<Source> source);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }

  const MainHeader &Main() const { return main_; }
  size_t StreamCount() const { return streams_.size(); }
  const StreamInfo &Stream(size_t stream) const { return streams_.at(stream); }
  // The first stream of the given type ('vids', 'auds'), or -1.
  int FindStream(FourCC type) const;
  // Index entries that were left out because they did not point at a matching chunk.
  size_t SkippedEntries() const { return skipped_; }
  // File offsets of the 'avih' data and of the 'movi' list's "LIST" code.
  uint64_t MainHeaderOffset() const { return mainHeaderOffset_; }
  uint64_t MoviListOffset() const { return moviBegin_ - kChunkHeaderSize; }

  // The whole sample `sample` of the stream into out. False for a sample out of range or a read
  // that fails.
  bool ReadSample(size_t stream, size_t sample, std::vector<uint8_t> &out);
  // Up to `size` bytes of the stream's data from byte position `position` (samples laid end to
  // end, as audio samples are counted); the number of bytes read.
  size_t ReadStreamBytes(size_t stream, uint64_t position, uint8_t *into, size_t size);

 private:
  // Calls visit(id, data offset, length) for each chunk of [begin, end) and stops at its first
  // failure; kDamaged for a chunk that runs past end or cannot be read.
  template <typename Visit>
  OpenResult WalkChunks(uint64_t begin, uint64_t end, Visit visit);
  OpenResult ParseHeaderList(uint64_t begin, uint64_t end);
  OpenResult ParseStreamList(uint64_t begin, uint64_t end);
  OpenResult ParseIndex(uint64_t begin, uint64_t end);
  // Walks the chunks after the 'movi' code up to end (the writer of an unfinished file has not
  // yet set the list's length, so its chunks may follow the list as written).
  void ScanMovi(uint64_t end);
  bool ChunkAt(uint64_t offset, FourCC &id, uint32_t &size);

  std::unique_ptr<Source> source_;
  MainHeader main_;
  uint64_t mainHeaderOffset_ = 0;
  std::vector<StreamInfo> streams_;
  uint64_t moviBegin_ = 0;  // offset of the 'movi' code
  uint64_t moviEnd_ = 0;
  size_t skipped_ = 0;
  bool scanUnindexed_ = false;
};

}  // namespace avi
