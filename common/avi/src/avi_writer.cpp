/*
 * Writes an AVI file piece by piece. Create lays down the RIFF and hdrl headers with length fields
 * still to be filled and opens a new file. WriteChunk appends each stream's chunks while keeping
 * the idx1 entries and per-stream counts in memory. Finish appends the index and patches lengths
 * and header fields in place. Resume rebuilds that state from a file whose writer stopped before
 * Finish, using Reader to list its whole chunks and cutting off what follows. offset_ tracks the
 * end of written data and must match the file position, because WriteAll and writev append there
 * while WriteAt leaves it alone.
 */
#include "avi/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "avi/avi_reader.h"
#include "platform/byte_order.h"

namespace avi {

namespace {

// Rounds a size up to even, since RIFF chunks are word aligned: Padded(301) is 302 and Padded(302)
// stays 302.
size_t Padded(size_t size) { return size + (size & 1); }

// Space is allocated ahead in steps of this size, so that most chunks need no call for it.
constexpr uint64_t kReserveStep = 256 * 1024;

// Fills the first 8 bytes of out with the chunk's code and its length, both little endian; the
// length excludes this header and any pad byte.
void PutChunkHeader(uint8_t *out, FourCC id, uint32_t size) {
  plat::PutLe32(out, id);
  plat::PutLe32(out + 4, size);
}

}  // namespace

// A writer destroyed without Finish closes the file with no index, leaving it in the unfinished
// form that Resume can take up.
Writer::~Writer() { Abandon(); }

// Returns 0 or an errno value, and closes any file already open first. Gives EINVAL for zero or
// more than 99 streams, or when the headers plus one chunk header would pass the limit. The stream
// setups are moved into streams_.
int Writer::Create(const std::string &path, const MainHeader &main, std::vector<StreamSetup> streams,
                   uint64_t maxFileBytes) {
  Abandon();
  if (streams.empty() || streams.size() > 99) return EINVAL;
  // A caller's limit can lower kMaxFileBytes but never raise it.
  limit_ = std::min(maxFileBytes, kMaxFileBytes);
  main_ = main;
  main_.streams = static_cast<uint32_t>(streams.size());

  // The header block: RIFF, hdrl with avih and one strl per stream, then the movi list header.
  std::vector<uint8_t> head(kListHeaderSize);
  // The RIFF length stays 0 until Finish writes it, so a file left unfinished keeps 0 here.
  PutChunkHeader(head.data(), kRiff, 0);
  plat::PutLe32(head.data() + 8, kAviForm);
  // Room for the hdrl list header is taken now; its length is known only after every strl list, so
  // it is filled in later.
  const size_t hdrlAt = head.size();
  head.resize(head.size() + kListHeaderSize);
  plat::PutLe32(head.data() + hdrlAt + 8, kHdrl);
  head.resize(head.size() + kChunkHeaderSize + kMainHeaderSize);
  PutChunkHeader(head.data() + hdrlAt + kListHeaderSize, kAvih, kMainHeaderSize);
  // Kept so that Finish can rewrite avih in place with the final totals.
  mainHeaderOffset_ = hdrlAt + kListHeaderSize + kChunkHeaderSize;
  PutMainHeader(head.data() + mainHeaderOffset_, main_);

  streams_.clear();
  for (StreamSetup &setup : streams) {
    const size_t strlAt = head.size();
    const size_t formatSize = setup.format.size();
    // Each strl list holds an strh chunk and an strf chunk whose format bytes are padded to even
    // length. The whole list is sized in one resize, and p is taken after it, because a resize can
    // move head's storage.
    head.resize(strlAt + kListHeaderSize + kChunkHeaderSize + kStreamHeaderSize + kChunkHeaderSize + Padded(formatSize));
    uint8_t *p = head.data() + strlAt;
    // A list's length counts everything after its 8-byte header, starting with the strl code.
    PutChunkHeader(p, kList, static_cast<uint32_t>(head.size() - strlAt - kChunkHeaderSize));
    plat::PutLe32(p + 8, kStrl);
    p += kListHeaderSize;
    PutChunkHeader(p, kStrh, kStreamHeaderSize);
    Stream stream;
    // Where this stream's strh data sits in the file, so that Finish can patch its length and
    // buffer size.
    stream.headerOffset = static_cast<uint64_t>(p + kChunkHeaderSize - head.data());
    PutStreamHeader(p + kChunkHeaderSize, setup.header);
    p += kChunkHeaderSize + kStreamHeaderSize;
    PutChunkHeader(p, kStrf, static_cast<uint32_t>(formatSize));
    std::copy(setup.format.begin(), setup.format.end(), p + kChunkHeaderSize);
    stream.setup = std::move(setup);
    streams_.push_back(std::move(stream));
  }
  // Written only now because the hdrl length has to cover every strl list.
  plat::PutLe32(head.data() + hdrlAt, kList);
  plat::PutLe32(head.data() + hdrlAt + 4, static_cast<uint32_t>(head.size() - hdrlAt - kChunkHeaderSize));

  moviListOffset_ = head.size();
  head.resize(head.size() + kListHeaderSize);
  // The movi length starts at 4, which covers only the movi code; Finish sets the real span.
  PutChunkHeader(head.data() + moviListOffset_, kList, 4);
  plat::PutLe32(head.data() + moviListOffset_ + 8, kMovi);
  // Checked before the file is created, so a limit that is too small never leaves a file behind.
  if (head.size() + kChunkHeaderSize > limit_) {
    streams_.clear();
    return EINVAL;
  }

  // With O_EXCL an existing path fails with EEXIST and is left untouched.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    streams_.clear();
    return errno;
  }
  path_ = path;
  offset_ = 0;
  reservedTo_ = 0;
  canReserve_ = true;
  index_.clear();
  // WriteAll also moves offset_ from 0 to the header size, so offset_ equals the file size
  // afterwards.
  if (!WriteAll(head.data(), head.size())) {
    // A file without its headers is of no use to any reader (the drive is full, most likely).
    const int error = errno ? errno : EIO;
    Abandon();
    ::unlink(path.c_str());
    return error;
  }
  return 0;
}

// Returns 0 or an errno value. Only a file that Reader first opens as kNoIndex is taken up; a
// finished file gets EINVAL. The second open, with unindexed scanning, must list its chunks. flags
// receives each kept chunk's first bytes, at most 32, and returns its index flags; with a null
// flags every entry gets 0.
int Writer::Resume(const std::string &path, const ChunkFlags &flags) {
  Abandon();
  Reader reader;
  if (reader.Open(path) != OpenResult::kNoIndex) return EINVAL;
  reader.SetScanUnindexed(true);
  if (reader.Open(path) != OpenResult::kOk || reader.StreamCount() > 99) return EINVAL;

  // The chunks of every stream in file order, as the index lists them.
  std::vector<std::pair<size_t, const Sample *>> found;
  for (size_t stream = 0; stream < reader.StreamCount(); ++stream)
    for (const Sample &sample : reader.Stream(stream).samples) found.emplace_back(stream, &sample);
  // Sorting by data offset restores file order across streams, which is the order the index of a
  // finished file needs.
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.second->dataOffset < b.second->dataOffset; });

  main_ = reader.Main();
  mainHeaderOffset_ = reader.MainHeaderOffset();
  moviListOffset_ = reader.MoviListOffset();
  // A resumed file works to the full limit, not to whatever limit its first writer was given.
  limit_ = kMaxFileBytes;
  streams_.clear();
  for (size_t stream = 0; stream < reader.StreamCount(); ++stream) {
    Stream s;
    s.setup.header = reader.Stream(stream).header;
    s.setup.format = reader.Stream(stream).format;
    s.headerOffset = reader.Stream(stream).headerOffset;
    streams_.push_back(std::move(s));
  }
  index_.clear();
  // If there is no whole chunk, the file is cut back to just after the movi list header.
  uint64_t end = moviListOffset_ + kListHeaderSize;
  for (const auto &[stream, sample] : found) {
    const uint64_t chunkEnd = sample->dataOffset + Padded(sample->size);
    // The index of a finished file must fit the 32-bit lengths too.
    if (chunkEnd + kChunkHeaderSize + kIndexEntrySize * (index_.size() + 1) > limit_) break;
    uint8_t head[32];
    // bytesBefore is the sample's position within its stream's bytes, so this fetches the start of
    // the sample; got may be below 32 for short samples.
    const size_t got = reader.ReadStreamBytes(stream, sample->bytesBefore, head, std::min<size_t>(sizeof head, sample->size));
    IndexEntry entry;
    entry.chunkId = sample->chunkId;
    entry.flags = flags ? flags(stream, head, got) : 0;
    // Offsets count from the movi code, as in WriteChunk; dataOffset minus the chunk header gives
    // the chunk's start.
    entry.offset = static_cast<uint32_t>(sample->dataOffset - kChunkHeaderSize - (moviListOffset_ + kChunkHeaderSize));
    entry.length = sample->size;
    index_.push_back(entry);
    Stream &s = streams_[stream];
    ++s.chunks;
    s.bytes += sample->size;
    s.largest = std::max(s.largest, sample->size);
    // end moves only past kept chunks, so the chunk that fails the limit check and every chunk
    // after it are cut off below.
    end = chunkEnd;
  }
  reader.Close();

  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return errno;
  // What follows the last whole chunk is the part the stopped writer never completed. A file
  // that ends there keeps its size untouched: cutting it to the same length would also free the
  // room its writer had allocated for the index.
  struct stat st {};
  // The file is also cut when fstat fails.
  const bool cut = ::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != end;
  // The seek is needed because open leaves the position at 0, and later chunks are appended at the
  // current position.
  if ((cut && ::ftruncate(fd_, static_cast<off_t>(end)) != 0) || ::lseek(fd_, static_cast<off_t>(end), SEEK_SET) < 0) {
    const int error = errno;
    Abandon();
    return error;
  }
  path_ = path;
  offset_ = end;
  // Nothing counts as reserved, so the next ReserveTo allocates again starting from end.
  reservedTo_ = end;
  canReserve_ = true;
  return 0;
}

// Returns kNotOpen also for a bad stream index, or for null data with a nonzero size. After kFull
// the file stays usable for a smaller chunk. kFailed closes it, leaving an unfinished file.
WriteStatus Writer::WriteChunk(size_t stream, const uint8_t *data, size_t size, uint32_t indexFlags) {
  if (fd_ < 0 || stream >= streams_.size() || (size > 0 && !data)) return WriteStatus::kNotOpen;
  // The chunk, its index entry and the index's own header must all fit under the limit.
  const uint64_t after = FinishedBytes() + kChunkHeaderSize + Padded(size) + kIndexEntrySize;
  // With 8-byte chunk headers and 16-byte entries, a 1001-byte chunk takes 8 + 1002 + 16 = 1026
  // bytes of the limit.
  if (after > limit_) return WriteStatus::kFull;

  // Space is reserved before any byte of the chunk is written, so a full drive normally shows up
  // here.
  if (!ReserveTo(after)) {
    Abandon();
    return WriteStatus::kFailed;
  }

  Stream &s = streams_[stream];
  uint8_t header[kChunkHeaderSize];
  PutChunkHeader(header, s.setup.chunkId, static_cast<uint32_t>(size));
  uint8_t pad = 0;
  // The pad part has length 1 only for odd sizes, so the zero pad byte goes out in the same call.
  iovec parts[3] = {{header, sizeof header}, {const_cast<uint8_t *>(data), size}, {&pad, size & 1}};
  // Taken before the loop moves offset_.
  const uint64_t chunkAt = offset_;
  size_t want = sizeof header + Padded(size);
  int first = 0;
  while (want > 0) {
    const ssize_t done = ::writev(fd_, parts + first, 3 - first);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      Abandon();
      return WriteStatus::kFailed;
    }
    offset_ += static_cast<uint64_t>(done);
    want -= static_cast<size_t>(done);
    size_t left = static_cast<size_t>(done);
    while (first < 3 && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < 3) {
      parts[first].iov_base = static_cast<uint8_t *>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }

  IndexEntry entry;
  entry.chunkId = s.setup.chunkId;
  entry.flags = indexFlags;
  // With a 12-byte list header and an 8-byte chunk header, the first chunk gets offset 4.
  entry.offset = static_cast<uint32_t>(chunkAt - (moviListOffset_ + kChunkHeaderSize));
  entry.length = static_cast<uint32_t>(size);
  index_.push_back(entry);
  ++s.chunks;
  s.bytes += size;
  s.largest = std::max(s.largest, static_cast<uint32_t>(size));
  return WriteStatus::kOk;
}

// Returns 0 or the first errno met, and closes the file in every case. Once an error is recorded,
// the steps that follow are skipped.
int Writer::Finish() {
  if (fd_ < 0) return EBADF;
  int error = 0;
  // The end of the last chunk, taken before the index moves offset_.
  const uint64_t moviEnd = offset_;

  // With no chunks, an idx1 header of length 0 is still written.
  std::vector<uint8_t> idx(kChunkHeaderSize + kIndexEntrySize * index_.size());
  PutChunkHeader(idx.data(), kIdx1, static_cast<uint32_t>(idx.size() - kChunkHeaderSize));
  for (size_t i = 0; i < index_.size(); ++i) PutIndexEntry(idx.data() + kChunkHeaderSize + kIndexEntrySize * i, index_[i]);
  if (!WriteAll(idx.data(), idx.size())) {
    error = errno ? errno : EIO;
    // No part of an index stays: the file ends at its last whole chunk, as an unfinished one.
    if (::ftruncate(fd_, static_cast<off_t>(moviEnd)) == 0) offset_ = moviEnd;
  }

  uint32_t largest = 0;
  for (Stream &s : streams_) {
    StreamHeader &h = s.setup.header;
    // Streams with a sampleSize count their length in samples of that many bytes, and the others
    // count one per chunk. An audio stream with sampleSize 1 and 3852 bytes gets a length of 3852.
    h.length = h.sampleSize ? static_cast<uint32_t>(s.bytes / h.sampleSize) : s.chunks;
    h.suggestedBufferSize = std::max(h.suggestedBufferSize, s.largest);
    largest = std::max(largest, h.suggestedBufferSize);
    uint8_t data[kStreamHeaderSize];
    PutStreamHeader(data, h);
    if (!error && !WriteAt(s.headerOffset, data, sizeof data)) error = errno ? errno : EIO;
  }
  main_.flags |= kAvifHasIndex;
  // The first stream's chunk count becomes the frame total.
  main_.totalFrames = streams_.empty() ? 0 : streams_.front().chunks;
  main_.suggestedBufferSize = std::max(main_.suggestedBufferSize, largest);
  uint8_t mainData[kMainHeaderSize];
  PutMainHeader(mainData, main_);
  uint8_t size[4];
  if (!error && !WriteAt(mainHeaderOffset_, mainData, sizeof mainData)) error = errno ? errno : EIO;
  // The movi length spans the movi code and the chunks, not the index.
  plat::PutLe32(size, static_cast<uint32_t>(moviEnd - moviListOffset_ - kChunkHeaderSize));
  if (!error && !WriteAt(moviListOffset_ + 4, size, 4)) error = errno ? errno : EIO;
  // The RIFF length covers everything after its own 8-byte header, index included.
  plat::PutLe32(size, static_cast<uint32_t>(offset_ - kChunkHeaderSize));
  if (!error && !WriteAt(4, size, 4)) error = errno ? errno : EIO;
  // Space allocated ahead and not used goes back to the drive.
  if (!error && reservedTo_ > offset_ && ::ftruncate(fd_, static_cast<off_t>(offset_)) != 0) error = errno;

  // A close error is reported only when nothing failed earlier.
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  return error;
}

// Closes without writing the index or any lengths, so the file stays as written so far. Calling it
// on a closed writer does nothing.
void Writer::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// An out-of-range stream index yields 0.
uint32_t Writer::Chunks(size_t stream) const { return stream < streams_.size() ? streams_[stream].chunks : 0; }
uint64_t Writer::DataBytes(size_t stream) const { return stream < streams_.size() ? streams_[stream].bytes : 0; }
uint32_t Writer::LargestChunk(size_t stream) const { return stream < streams_.size() ? streams_[stream].largest : 0; }

// Allocates disk space up to end without changing the file size. Returns false only when both
// attempts fail with an error other than EINTR, EOPNOTSUPP or ENOSYS.
bool Writer::ReserveTo(uint64_t end) {
  if (end <= reservedTo_ || !canReserve_) return true;
  // Starting at the larger of the two means already allocated room is not asked for again.
  const uint64_t from = std::max(reservedTo_, offset_);
  // A step ahead where the drive has it, else just what is needed now.
  for (const uint64_t to : {std::min(end + kReserveStep, limit_), end}) {
    // The first attempt is skipped when the limit caps it below end.
    if (to < end) continue;
    int done;
    while ((done = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from))) != 0 &&
           errno == EINTR) {
    }
    if (done == 0) {
      reservedTo_ = to;
      return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      canReserve_ = false;  // written as it comes; a full drive is found by the write itself
      return true;
    }
  }
  return false;
}

// Appends at the file position, retrying on short writes and EINTR. A write of zero bytes counts
// as failure so the loop cannot spin. offset_ grows by whatever did get written, even on failure.
bool Writer::WriteAll(const void *data, size_t size) {
  const auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd_, p, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    size -= static_cast<size_t>(done);
    offset_ += static_cast<uint64_t>(done);
  }
  return true;
}

// pwrite leaves both the file position and offset_ alone, so Finish can patch headers without
// disturbing appends.
bool Writer::WriteAt(uint64_t offset, const void *data, size_t size) {
  const auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    const ssize_t done = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    size -= static_cast<size_t>(done);
    offset += static_cast<uint64_t>(done);
  }
  return true;
}

}  // namespace avi
