// The byte streams every stored form of the menu program is read from and written to: a memory
// stream and a file stream behind one interface, with the fixed-width little-endian value reads
// and writes. A read that would pass the end throws StreamError (nothing is read short), and every
// length or count taken from the data is checked against the bytes that remain before anything is
// allocated for it. Not thread-safe; one stream belongs to one caller at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace autorun {

// A failed stream operation. Its code is a system error code (errno); constructing one makes it
// the thread's last system error, which ShowLastError reports.
class StreamError : public std::runtime_error {
 public:
  StreamError(int code, const std::string &what);
  int code() const { return code_; }

 private:
  int code_;
};

// The code of a read past the end of the data, and of a length or count that asks for more
// bytes than remain.
inline constexpr int kShortReadError = 61;  // ENODATA, "No data available"

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads exactly n bytes or throws.
  virtual void Read(void *buffer, size_t n) = 0;
  virtual void Write(const void *buffer, size_t n) = 0;
  virtual uint64_t Position() const = 0;
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Size() const = 0;

  uint64_t Remaining() const {
    uint64_t size = Size(), position = Position();
    return position < size ? size - position : 0;
  }
  // Throws unless at least n bytes remain.
  void Need(uint64_t n) const;

  uint8_t ReadU8();
  bool ReadBool() { return ReadU8() != 0; }
  int16_t ReadI16();
  uint16_t ReadU16();
  int32_t ReadI32();
  uint32_t ReadU32();
  // Exactly n bytes; n is checked against what remains first.
  std::vector<uint8_t> ReadBytes(uint64_t n);

  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteU16(uint16_t v);
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteU32(uint32_t v);
  void WriteBytes(const std::vector<uint8_t> &bytes) { Write(bytes.data(), bytes.size()); }

  // Copies n bytes from source's position to this stream's position.
  void CopyFrom(Stream &source, uint64_t n);
};

class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  void Read(void *buffer, size_t n) override;
  void Write(const void *buffer, size_t n) override;
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override;
  uint64_t Size() const override { return data_.size(); }

  const std::vector<uint8_t> &Bytes() const { return data_; }
  void Clear() {
    data_.clear();
    position_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

class FileStream final : public Stream {
 public:
  enum class Mode { Read, Create };
  // Throws StreamError with the system's code when the file cannot be opened or created.
  FileStream(const std::string &path, Mode mode);
  ~FileStream() override;
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  void Read(void *buffer, size_t n) override;
  void Write(const void *buffer, size_t n) override;
  uint64_t Position() const override;
  void Seek(uint64_t position) override;
  uint64_t Size() const override;

  // Writes buffered data; throws on failure.
  void Flush();

 private:
  std::FILE *file_ = nullptr;
  bool readOnly_ = false;
  uint64_t readSize_ = 0;  // a file opened for reading is taken at its size when opened
};

}  // namespace autorun
