/*
 * Binary streams with little-endian number helpers: Stream builds typed reads, writes and copying
 * on the Read, Write and Remaining of its memory and file subclasses. Every failure is thrown as a
 * StreamError, which also records its code as the last system error. A read past the end gives
 * kShortReadError.
 */
#include "autorun/stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "autorun/messages.h"
#include "platform/byte_order.h"

namespace autorun {

StreamError::StreamError(int code, const std::string &what) : std::runtime_error(what), code_(code) {
  SetLastSystemError(code);
}

void Stream::Need(uint64_t n) const {
  if (n > Remaining()) throw StreamError(kShortReadError, "stream read error");
}

uint8_t Stream::ReadU8() {
  uint8_t v;
  Read(&v, 1);
  return v;
}

uint16_t Stream::ReadU16() {
  uint8_t b[2];
  Read(b, 2);
  return plat::GetLe16(b);
}

int16_t Stream::ReadI16() { return static_cast<int16_t>(ReadU16()); }

uint32_t Stream::ReadU32() {
  uint8_t b[4];
  Read(b, 4);
  return plat::GetLe32(b);
}

int32_t Stream::ReadI32() { return static_cast<int32_t>(ReadU32()); }

std::vector<uint8_t> Stream::ReadBytes(uint64_t n) {
  // Need is checked before the vector is sized, so a count larger than the stream holds throws
  // instead of allocating.
  Need(n);
  std::vector<uint8_t> bytes(n);
  if (n) Read(bytes.data(), n);
  return bytes;
}

void Stream::WriteU16(uint16_t v) {
  uint8_t b[2];
  plat::PutLe16(b, v);
  Write(b, 2);
}

void Stream::WriteU32(uint32_t v) {
  uint8_t b[4];
  plat::PutLe32(b, v);
  Write(b, 4);
}

void Stream::CopyFrom(Stream &source, uint64_t n) {
  // The whole length is checked up front, so a short source throws before anything is written.
  source.Need(n);
  uint8_t chunk[64 * 1024];
  while (n > 0) {
    size_t part = n < sizeof chunk ? static_cast<size_t>(n) : sizeof chunk;
    source.Read(chunk, part);
    Write(chunk, part);
    n -= part;
  }
}

void MemoryStream::Read(void *buffer, size_t n) {
  // The count is checked against the bytes left after position_ before copying, so a short read
  // copies nothing and leaves the position unchanged.
  if (n > data_.size() - std::min(position_, data_.size())) throw StreamError(kShortReadError, "stream read error");
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
}

void MemoryStream::Write(const void *buffer, size_t n) {
  if (n == 0) return;
  // Writing past the end grows the buffer; writing inside it overwrites in place.
  if (position_ + n > data_.size()) data_.resize(position_ + n);
  std::memcpy(data_.data() + position_, buffer, n);
  position_ += n;
}

void MemoryStream::Seek(uint64_t position) {
  // Like a memory stream of the platform, a position past the end is allowed; a write there
  // fills the gap with zeros.
  if (position > data_.size()) data_.resize(position);
  position_ = static_cast<size_t>(position);
}

FileStream::FileStream(const std::string &path, Mode mode) {
  // Write mode creates or truncates the file and also allows reading back.
  file_ = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "w+b");
  if (!file_) throw StreamError(errno, "cannot open " + path);
  readOnly_ = mode == Mode::Read;
  if (readOnly_) {
    struct stat st {};
    // The size of a read-only file is taken once at open, and Size reuses it.
    if (fstat(fileno(file_), &st) == 0) readSize_ = static_cast<uint64_t>(st.st_size);
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

void FileStream::Read(void *buffer, size_t n) {
  if (n == 0) return;
  if (std::fread(buffer, 1, n, file_) != n) {
    // A short read without a stream error is end of file and is reported as kShortReadError;
    // clearerr lets later reads and seeks go on.
    int code = std::ferror(file_) ? errno : kShortReadError;
    std::clearerr(file_);
    throw StreamError(code ? code : kShortReadError, "stream read error");
  }
}

void FileStream::Write(const void *buffer, size_t n) {
  if (n && std::fwrite(buffer, 1, n, file_) != n) {
    int code = errno;
    std::clearerr(file_);
    throw StreamError(code ? code : EIO, "stream write error");
  }
}

uint64_t FileStream::Position() const {
  off_t position = ftello(file_);
  // A failed ftello is reported as position 0 rather than thrown.
  return position < 0 ? 0 : static_cast<uint64_t>(position);
}

void FileStream::Seek(uint64_t position) {
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) throw StreamError(errno, "stream seek error");
}

uint64_t FileStream::Size() const {
  if (readOnly_) return readSize_;
  // Buffered writes are flushed first so fstat sees every byte written.
  std::fflush(file_);
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

void FileStream::Flush() {
  if (std::fflush(file_) != 0) throw StreamError(errno, "stream write error");
}

}  // namespace autorun
