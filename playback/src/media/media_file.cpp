/*
 * Wraps a stdio file opened for binary reading. It records the file's size at open and measures it
 * again on request, so a record that is still growing can be followed. ReadFrame reads one
 * header-plus-payload frame at the current position. On any result other than a whole frame it
 * seeks back to where it began, so the caller can try again later at the same place. Offsets go
 * through fseeko and ftello as off_t, not long.
 */
#include "media_file.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace vexoplay {
namespace {

// The end of the file, with the position left at the end.
uint64_t EndOf(std::FILE *file) {
  if (fseeko(file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(file);
  // A failed ftello gives -1, which is reported as 0, the same as an empty file.
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

// path cut to at most max bytes, never inside a UTF-8 sequence.
std::string CutPath(const std::string &path, size_t max) {
  if (path.size() <= max) return path;
  size_t cut = max;
  while (cut > 0 && (static_cast<uint8_t>(path[cut]) & 0xC0) == 0x80) --cut;
  return path.substr(0, cut);
}

}  // namespace

CMediaFile::~CMediaFile() { Close(); }

int CMediaFile::Open(const std::string &path) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return 0;
  path_ = CutPath(path, kMaxPathBytes);
  size_ = EndOf(file_);
  // EndOf leaves the position at the end, so it is moved back to the start before the first read.
  fseeko(file_, 0, SEEK_SET);
  unchanged_ = 0;
  return 1;
}

size_t CMediaFile::Read(std::span<uint8_t> buffer) {
  if (!file_ || buffer.empty()) return 0;
  return std::fread(buffer.data(), 1, buffer.size(), file_);
}

int64_t CMediaFile::Seek(int64_t offset, int mode) {
  if (!file_) return 0;
  switch (mode) {
    case kSeekSet: return fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
    case kSeekEnd: return fseeko(file_, static_cast<off_t>(offset), SEEK_END);
    case kSeekCurrent:
      // Offset 0 in current mode only asks for the position and returns it instead of fseeko's 0.
      if (offset == 0) return static_cast<int64_t>(ftello(file_));
      return fseeko(file_, static_cast<off_t>(offset), SEEK_CUR);
    default: return -1;
  }
}

int CMediaFile::RefreshSize() {
  if (!file_) return 1;
  const off_t position = ftello(file_);
  const uint64_t end = EndOf(file_);
  // Puts back the position that EndOf moved, so a reader partway through the file carries on where
  // it was.
  fseeko(file_, position, SEEK_SET);
  if (end == size_) {
    unchanged_ = 1;
  } else {
    size_ = end;
    unchanged_ = 0;
  }
  return 1;
}

void CMediaFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  path_.clear();
}

CMediaFile::FrameRead CMediaFile::ReadFrame(FrameHeader &header, std::vector<uint8_t> &payload, size_t maxPayload) {
  if (!file_) return FrameRead::kEnd;
  const off_t start = ftello(file_);
  // Every outcome except a whole frame goes through rewind, which returns to the start of the
  // frame.
  auto rewind = [&](FrameRead result) {
    fseeko(file_, start, SEEK_SET);
    return result;
  };
  uint8_t bytes[kFrameHeaderBytes];
  // The legacy form is the shorter: read that much first, then the rest of a long header.
  size_t have = Read(std::span<uint8_t>(bytes, kLegacyFrameHeaderBytes));
  // Fewer than 4 bytes can't hold a magic, so this counts as the end of what has been written.
  if (have < 4) return rewind(FrameRead::kEnd);
  const size_t headerBytes = FrameHeaderBytesOfMagic(std::span<const uint8_t>(bytes, have));
  if (headerBytes == 0) return rewind(FrameRead::kNotHeader);
  // The rest of a long header is read only after a full legacy-length read. For example, 24 bytes
  // read with magic 400 means 4 more are needed.
  if (have == kLegacyFrameHeaderBytes && headerBytes > have)
    have += Read(std::span<uint8_t>(bytes + have, headerBytes - have));
  if (have < headerBytes) return rewind(FrameRead::kEnd);
  FrameHeader parsed;
  if (!ParseFrameHeader(std::span<const uint8_t>(bytes, headerBytes), parsed)) return rewind(FrameRead::kNotHeader);
  const size_t payloadBytes = parsed.PayloadBytes();
  // The limit is checked before the resize, so a damaged length can never allocate beyond the
  // caller's bound.
  if (payloadBytes > maxPayload) return rewind(FrameRead::kTooLarge);
  // Only what the file holds now: a frame its writer has not finished is left for later.
  const uint64_t end = static_cast<uint64_t>(start) + headerBytes + payloadBytes;
  struct stat st {};
  // fstat gives the size right now rather than the stored size_, which may be out of date. A frame
  // at 1000 with a 28-byte header and 500 bytes of payload needs the file to reach 1528.
  if (fstat(fileno(file_), &st) != 0 || end > static_cast<uint64_t>(st.st_size)) return rewind(FrameRead::kEnd);
  payload.resize(payloadBytes);
  if (Read(payload) < payloadBytes) return rewind(FrameRead::kEnd);
  // The caller's header is written only once the whole frame has been read.
  header = parsed;
  return FrameRead::kFrame;
}

}  // namespace vexoplay
