// Writes one RIFF AVI file: the headers at creation, one chunk per sample into the 'movi' list,
// and at the end the 'idx1' index with the stream lengths filled in.
//
// The file never grows past the size limit given at creation (at most kMaxFileBytes): a chunk
// that would take the finished file, index included, beyond it is refused with kFull and nothing
// is written, so the owner can go on in a new file.
//
// Threads: one object is used by one thread at a time; the owner serialises its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avi/avi_format.h"

namespace avi {

struct StreamSetup {
  StreamHeader header;          // length and suggested buffer size are completed by Finish
  std::vector<uint8_t> format;  // the 'strf' data
  FourCC chunkId = 0;           // the id of this stream's chunks ("00dc", "01wb")
};

enum class WriteStatus {
  kOk,
  kFull,      // the chunk would take the file beyond its size limit; nothing written
  kFailed,    // the system refused the write (disk full, I/O error); the file is abandoned
  kNotOpen,   // no file, or no such stream
};

class Writer {
 public:
  Writer() = default;
  ~Writer();  // abandons a file that was not finished
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;

  // Creates path, which must not exist yet (an existing file is never overwritten), with mode
  // 0644, and writes the headers. 0, or the errno value of the failing step (EEXIST when the file
  // exists, EINVAL for no streams or a limit too small for the headers). A file whose headers
  // cannot be written is removed again.
  int Create(const std::string &path, const MainHeader &main, std::vector<StreamSetup> streams,
             uint64_t maxFileBytes = kMaxFileBytes);

  // The index flags of a chunk found again by Resume, from its stream and data.
  using ChunkFlags = std::function<uint32_t(size_t stream, const uint8_t *data, size_t size)>;
  // Takes up a file whose writer never finished (RIFF length 0, no index: its program was
  // killed): keeps the chunks of its 'movi' list up to the last whole one, cuts off the rest and
  // leaves the object as if it had written those chunks itself, so that Finish completes the
  // file. 0, or an errno value (EINVAL: not an unfinished AVI file).
  int Resume(const std::string &path, const ChunkFlags &flags);

  // Appends one chunk of stream `stream` with its index entry. The space for the chunk and for
  // the index after it is allocated first: when the drive has no room for both, nothing is
  // written, the file is abandoned (kFailed) and still has room for the index of what it holds.
  WriteStatus WriteChunk(size_t stream, const uint8_t *data, size_t size, uint32_t indexFlags);

  // Completes the headers (stream lengths: bytes / sample size, or chunks when the sample size is
  // 0; suggested buffer sizes at least the largest chunk; the main header's frame count from the
  // first stream), appends the index and closes. 0 or an errno value; the file is closed either way.
  int Finish();
  // Closes the file as it is (no index); it stays on the disk.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string &Path() const { return path_; }
  // Bytes in the file now, and what Finish would leave.
  uint64_t FileBytes() const { return offset_; }
  uint64_t FinishedBytes() const { return offset_ + kChunkHeaderSize + kIndexEntrySize * index_.size(); }
  size_t StreamCount() const { return streams_.size(); }
  uint32_t Chunks(size_t stream) const;
  uint64_t DataBytes(size_t stream) const;
  uint32_t LargestChunk(size_t stream) const;
  // Headers the owner may still change before Finish.
  StreamHeader &Header(size_t stream) { return streams_.at(stream).setup.header; }
  MainHeader &Main() { return main_; }

 private:
  struct Stream {
    StreamSetup setup;
    uint64_t headerOffset = 0;  // file offset of its 'strh' data
    uint32_t chunks = 0;
    uint64_t bytes = 0;
    uint32_t largest = 0;
  };
  bool WriteAll(const void *data, size_t size);
  bool WriteAt(uint64_t offset, const void *data, size_t size);
  bool ReserveTo(uint64_t end);

  int fd_ = -1;
  std::string path_;
  uint64_t limit_ = kMaxFileBytes;
  MainHeader main_;
  std::vector<Stream> streams_;
  uint64_t mainHeaderOffset_ = 0;
  uint64_t moviListOffset_ = 0;  // offset of "LIST" of the movi list
  uint64_t offset_ = 0;
  // The file's space is allocated up to here (past its end too): the chunks written and room for
  // the index that follows them, so that a drive filling up cannot keep a file from its index.
  uint64_t reservedTo_ = 0;
  bool canReserve_ = true;  // false where the file system allocates no space ahead
  std::vector<IndexEntry> index_;
};

}  // namespace avi
