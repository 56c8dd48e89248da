/*
 * Opens a RIFF AVI file from a Source and builds, for each stream, the list of samples its index
 * points at, then serves reads of whole samples or of byte ranges that span samples. Open walks
 * the top-level chunks once. The first 'hdrl' list goes to ParseHeaderList, which walks its chunks
 * through WalkChunks and hands each 'strl' list to ParseStreamList; the first 'movi' list only has
 * its bounds recorded; an 'idx1' seen after both goes to ParseIndex. Without an index, ScanMovi
 * may build the samples by walking 'movi' instead. A failed Open leaves the reader closed with its
 * state reset.
 */
#include "avi/avi_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/byte_order.h"

namespace avi {

namespace {

class FileSource : public Source {
 public:
  // Owns fd and closes it on destruction. The size is fixed when the file is opened, so bytes
  // appended later cannot be read.
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void *into, size_t size) override {
    // The bounds are tested as offset first, then size against the remainder, so offset + size
    // never has to be computed and cannot overflow.
    if (offset > size_ || size > size_ - offset) return false;
    auto *p = static_cast<uint8_t *>(into);
    while (size > 0) {
      const ssize_t got = ::pread(fd_, p, size, static_cast<off_t>(offset));
      // An interrupted pread is retried. A return of 0 (end of file) or a real error fails the
      // whole read.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got;
      size -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class BytesSource : public Source {
 public:
  // Takes its own copy, so the caller's buffer may go away after MemorySource returns.
  BytesSource(const uint8_t *data, size_t size) : bytes_(data, data + size) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void *into, size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size) std::memcpy(into, bytes_.data() + offset, size);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// RIFF pads odd data to an even length. For example, data at 20 of size 5 ends at 25, and the next
// chunk starts at 26.
uint64_t PaddedEnd(uint64_t dataBegin, uint32_t size) { return dataBegin + size + (size & 1u); }

}  // namespace

std::unique_ptr<Source> OpenFileSource(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Only regular files are accepted. Anything else is closed again and reported as null, just like
  // a failed open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<Source> MemorySource(const uint8_t *data, size_t size) {
  return std::make_unique<BytesSource>(data, size);
}

OpenResult Reader::Open(const std::string &path) {
  auto source = OpenFileSource(path);
  if (!source) {
    // The earlier file is dropped even when the new path cannot be opened.
    Close();
    return OpenResult::kCannotOpen;
  }
  return Open(std::move(source));
}

OpenResult Reader::Open(std::unique_ptr<Source> source) {
  Close();
  if (!source) return OpenResult::kCannotOpen;
  source_ = std::move(source);
  const uint64_t fileSize = source_->Size();

  uint8_t riff[kListHeaderSize];
  if (!source_->ReadAt(0, riff, sizeof riff) || plat::GetLe32(riff) != kRiff || plat::GetLe32(riff + 8) != kAviForm) {
    Close();
    return OpenResult::kNotAvi;
  }
  // A writer that never finished leaves the RIFF length 0: the file's own end bounds it then.
  const uint32_t riffSize = plat::GetLe32(riff + 4);
  // Otherwise the end is the RIFF length plus its 8-byte header, capped at the file size. For
  // example, a length of 1000 in a 2000-byte file gives riffEnd = 1008.
  const uint64_t riffEnd = riffSize == 0 ? fileSize : std::min<uint64_t>(kChunkHeaderSize + uint64_t{riffSize}, fileSize);

  bool haveHeaders = false;
  bool haveIndex = false;
  OpenResult result = OpenResult::kOk;
  uint64_t pos = kListHeaderSize;
  while (result == OpenResult::kOk && pos + kChunkHeaderSize <= riffEnd) {
    FourCC id = 0;
    uint32_t size = 0;
    // An unreadable header ends the walk. The checks after the loop then decide whether enough was
    // found.
    if (!ChunkAt(pos, id, size)) break;
    const uint64_t dataBegin = pos + kChunkHeaderSize;
    uint64_t dataEnd = dataBegin + size;
    FourCC listType = 0;
    if (id == kList) {
      uint8_t type[4];
      if (size < 4 || !source_->ReadAt(dataBegin, type, 4)) {
        result = OpenResult::kDamaged;
        break;
      }
      // A LIST's size includes its 4-byte type, so dataBegin points at the type; for 'movi' that
      // is the offset other code calls moviBegin_.
      listType = plat::GetLe32(type);
    }
    if (dataEnd > riffEnd) {
      // The chunk being written when an unfinished file's writer stopped: its samples end here.
      if (riffSize == 0 && moviEnd_ != 0 && listType != kMovi) break;
      // Only the samples and the index of a file cut short may run past its end: what is there
      // is usable.
      if (listType != kMovi && id != kIdx1) {
        result = OpenResult::kDamaged;
        break;
      }
      dataEnd = riffEnd;
    }
    // Only the first 'hdrl' and the first 'movi' are used. Later copies are stepped over without
    // being read.
    if (listType == kHdrl && !haveHeaders) {
      result = ParseHeaderList(dataBegin + 4, dataEnd);
      haveHeaders = result == OpenResult::kOk;
    } else if (listType == kMovi && moviEnd_ == 0) {
      // moviEnd_ == 0 doubles as "no 'movi' seen yet". ParseIndex and ScanMovi both depend on
      // these two bounds.
      moviBegin_ = dataBegin;
      moviEnd_ = dataEnd;
    } else if (id == kIdx1 && !haveIndex && haveHeaders && moviEnd_ != 0) {
      result = ParseIndex(dataBegin, dataEnd);
      haveIndex = result == OpenResult::kOk;
    }
    pos = PaddedEnd(dataBegin, size);
  }
  // A file needs headers with at least one stream and a 'movi' list, even when the walk itself hit
  // no error.
  if (result == OpenResult::kOk && (!haveHeaders || streams_.empty() || moviEnd_ == 0)) result = OpenResult::kDamaged;
  if (result == OpenResult::kOk && !haveIndex) {
    if (scanUnindexed_)
      ScanMovi(std::max(moviEnd_, riffEnd));
    else
      result = OpenResult::kNoIndex;
  }
  if (result != OpenResult::kOk) Close();
  return result;
}

// scanUnindexed_ is kept, so the setting survives Close and the next Open.
void Reader::Close() {
  source_.reset();
  main_ = MainHeader{};
  mainHeaderOffset_ = 0;
  streams_.clear();
  moviBegin_ = moviEnd_ = 0;
  skipped_ = 0;
}

bool Reader::ChunkAt(uint64_t offset, FourCC &id, uint32_t &size) {
  uint8_t header[kChunkHeaderSize];
  if (!source_->ReadAt(offset, header, sizeof header)) return false;
  id = plat::GetLe32(header);
  size = plat::GetLe32(header + 4);
  return true;
}

template <typename Visit>
OpenResult Reader::WalkChunks(uint64_t begin, uint64_t end, Visit visit) {
  uint64_t pos = begin;
  // visit is only called with a chunk whose data lies inside [begin, end). A trailing padding byte
  // may fall at end, and the loop condition stops there.
  while (pos + kChunkHeaderSize <= end) {
    FourCC id = 0;
    uint32_t size = 0;
    if (!ChunkAt(pos, id, size)) return OpenResult::kDamaged;
    const uint64_t dataBegin = pos + kChunkHeaderSize;
    if (dataBegin + size > end) return OpenResult::kDamaged;
    const OpenResult r = visit(id, dataBegin, size);
    if (r != OpenResult::kOk) return r;
    pos = PaddedEnd(dataBegin, size);
  }
  return OpenResult::kOk;
}

OpenResult Reader::ParseHeaderList(uint64_t begin, uint64_t end) {
  bool haveMain = false;
  const OpenResult r = WalkChunks(begin, end, [&](FourCC id, uint64_t dataBegin, uint32_t size) {
    if (id == kAvih) {
      uint8_t data[kMainHeaderSize];
      // Bytes beyond the stored 56 are ignored. A shorter 'avih' damages the whole file.
      if (size < kMainHeaderSize || !source_->ReadAt(dataBegin, data, sizeof data)) return OpenResult::kDamaged;
      ReadMainHeader(data, sizeof data, main_);
      mainHeaderOffset_ = dataBegin;
      haveMain = true;
    } else if (id == kList) {
      uint8_t type[4];
      if (size < 4 || !source_->ReadAt(dataBegin, type, 4)) return OpenResult::kDamaged;
      if (plat::GetLe32(type) == kStrl) {
        // One stream past kMaxStreams rejects the file instead of dropping the stream.
        if (streams_.size() >= kMaxStreams) return OpenResult::kDamaged;
        // WalkChunks has already checked that dataBegin + size stays inside the header list, so
        // the stream list cannot reach past its parent.
        return ParseStreamList(dataBegin + 4, dataBegin + size);
      }
    }
    return OpenResult::kOk;
  });
  if (r != OpenResult::kOk) return r;
  return haveMain ? OpenResult::kOk : OpenResult::kDamaged;
}

OpenResult Reader::ParseStreamList(uint64_t begin, uint64_t end) {
  StreamInfo stream;
  bool haveHeader = false;
  const OpenResult r = WalkChunks(begin, end, [&](FourCC id, uint64_t dataBegin, uint32_t size) {
    if (id == kStrh) {
      uint8_t data[kStreamHeaderSize];
      if (size < kStreamHeaderSize || !source_->ReadAt(dataBegin, data, sizeof data)) return OpenResult::kDamaged;
      ReadStreamHeader(data, sizeof data, stream.header);
      stream.headerOffset = dataBegin;
      haveHeader = true;
    } else if (id == kStrf) {
      // Checked before resize, so a forged length cannot force a large allocation. A stream
      // without 'strf' keeps an empty format, and a repeated 'strh' or 'strf' replaces the earlier
      // one.
      if (size > kMaxFormatBytes) return OpenResult::kDamaged;
      stream.format.resize(size);
      if (!source_->ReadAt(dataBegin, stream.format.data(), size)) return OpenResult::kDamaged;
    }
    return OpenResult::kOk;
  });
  if (r != OpenResult::kOk) return r;
  if (!haveHeader) return OpenResult::kDamaged;
  // Streams are appended in file order, so the number in a chunk id ("01wb" -> 1) indexes streams_
  // directly.
  streams_.push_back(std::move(stream));
  return OpenResult::kOk;
}

OpenResult Reader::ParseIndex(uint64_t begin, uint64_t end) {
  // A trailing partial entry is dropped. The index is bounded by riffEnd, which never exceeds the
  // file size, so this allocation stays within the file's length.
  const uint64_t count = (end - begin) / kIndexEntrySize;
  std::vector<uint8_t> entries(static_cast<size_t>(count * kIndexEntrySize));
  if (!entries.empty() && !source_->ReadAt(begin, entries.data(), entries.size())) return OpenResult::kDamaged;

  // Offsets count from the 'movi' code; some writers give file offsets instead. The first entry
  // of a stream decides which, by where its chunk really is.
  int base = -1;  // 0: relative to movi, 1: absolute
  for (uint64_t i = 0; i < count; ++i) {
    IndexEntry e;
    ReadIndexEntry(entries.data() + i * kIndexEntrySize, kIndexEntrySize, e);
    const int stream = StreamOfChunkId(e.chunkId);
    // Entries naming no known stream are dropped without counting in skipped_.
    if (stream < 0 || static_cast<size_t>(stream) >= streams_.size()) continue;  // 'rec ' lists, junk
    auto matches = [&](uint64_t chunkAt) {
      FourCC id = 0;
      uint32_t size = 0;
      // The chunk must start after the 'movi' code and fit, header and data, before moviEnd_, and
      // its stored id and length must equal the entry's. For example, moviBegin_ 2048 with offset
      // 4 puts the header at 2052 and the data at 2060.
      return chunkAt >= moviBegin_ + 4 && chunkAt + kChunkHeaderSize + uint64_t{e.length} <= moviEnd_ &&
             ChunkAt(chunkAt, id, size) && id == e.chunkId && size == e.length;
    };
    if (base < 0) {
      if (matches(moviBegin_ + e.offset)) base = 0;
      else if (matches(e.offset)) base = 1;
    }
    const uint64_t chunkAt = base == 1 ? uint64_t{e.offset} : moviBegin_ + e.offset;
    if (base < 0 || !matches(chunkAt)) {
      ++skipped_;
      continue;
    }
    StreamInfo &s = streams_[static_cast<size_t>(stream)];
    Sample sample;
    sample.dataOffset = chunkAt + kChunkHeaderSize;
    sample.size = e.length;
    sample.flags = e.flags;
    // bytesBefore is a running sum in index order. It never decreases, which ReadStreamBytes needs
    // for its binary search.
    sample.bytesBefore = s.totalBytes;
    sample.chunkId = e.chunkId;
    s.samples.push_back(sample);
    s.totalBytes += e.length;
  }
  return OpenResult::kOk;
}

void Reader::ScanMovi(uint64_t end) {
  // Starts past the 4-byte 'movi' code. Samples found here keep flags 0, so none is marked as a
  // key frame.
  uint64_t pos = moviBegin_ + 4;
  while (pos + kChunkHeaderSize <= end) {
    FourCC id = 0;
    uint32_t size = 0;
    if (!ChunkAt(pos, id, size)) break;
    const uint64_t dataBegin = pos + kChunkHeaderSize;
    if (dataBegin + uint64_t{size} > end) break;  // the chunk being written
    const int stream = StreamOfChunkId(id);
    // A LIST, such as 'rec ', is stepped over as a single chunk, contents included.
    if (id != kList && stream >= 0 && static_cast<size_t>(stream) < streams_.size()) {
      StreamInfo &s = streams_[static_cast<size_t>(stream)];
      Sample sample;
      sample.dataOffset = dataBegin;
      sample.size = size;
      sample.bytesBefore = s.totalBytes;
      sample.chunkId = id;
      s.samples.push_back(sample);
      s.totalBytes += size;
    }
    pos = PaddedEnd(dataBegin, size);
  }
}

int Reader::FindStream(FourCC type) const {
  // Linear search that returns the lowest matching stream number.
  for (size_t i = 0; i < streams_.size(); ++i)
    if (streams_[i].header.type == type) return static_cast<int>(i);
  return -1;
}

bool Reader::ReadSample(size_t stream, size_t sample, std::vector<uint8_t> &out) {
  if (!source_ || stream >= streams_.size() || sample >= streams_[stream].samples.size()) return false;
  const Sample &s = streams_[stream].samples[sample];
  out.resize(s.size);
  // A zero-size sample succeeds with an empty out and no read.
  return s.size == 0 || source_->ReadAt(s.dataOffset, out.data(), s.size);
}

size_t Reader::ReadStreamBytes(size_t stream, uint64_t position, uint8_t *into, size_t size) {
  if (!source_ || stream >= streams_.size() || !into) return 0;
  const std::vector<Sample> &samples = streams_[stream].samples;
  // The last sample that starts at or before position.
  auto it = std::upper_bound(samples.begin(), samples.end(), position,
                             [](uint64_t pos, const Sample &s) { return pos < s.bytesBefore; });
  // Since the first sample's bytesBefore is 0, this is reached only when the stream has no
  // samples.
  if (it == samples.begin()) return 0;
  --it;
  size_t done = 0;
  for (; it != samples.end() && done < size; ++it) {
    const uint64_t at = position + done;
    // An empty sample shares bytesBefore with the next one and may be where the search lands, so
    // it is skipped. For sizes 100, 0 and 50 (bytesBefore 0, 100, 100), position 90 with size 40
    // takes 10 bytes from the first sample, skips the second and takes 30 from the third.
    if (at < it->bytesBefore || at >= it->bytesBefore + it->size) continue;  // empty samples
    const uint64_t inSample = at - it->bytesBefore;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(it->size - inSample, size - done));
    // A failed read stops the copy, and the bytes already copied are still counted.
    if (!source_->ReadAt(it->dataOffset + inSample, into + done, take)) break;
    done += take;
  }
  // Fewer than size bytes come back when the stream ends first. A position at or past totalBytes
  // returns 0.
  return done;
}

}  // namespace avi
