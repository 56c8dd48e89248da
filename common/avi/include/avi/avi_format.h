// The RIFF AVI layout the suite's record files use (AVI 1.0 with an 'idx1' index): four-character
// codes, the main and stream headers with their stored sizes, the index entry, and the size limit
// of a file. Every header is read and written field by field, little-endian; nothing here is ever
// copied to or from a file as a memory image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace avi {

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
// "vids" for MakeFourCC('v','i','d','s'); non-printable bytes as '?'.
std::string FourCCText(FourCC code);

inline constexpr FourCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr FourCC kList = MakeFourCC('L', 'I', 'S', 'T');
inline constexpr FourCC kAviForm = MakeFourCC('A', 'V', 'I', ' ');
inline constexpr FourCC kHdrl = MakeFourCC('h', 'd', 'r', 'l');
inline constexpr FourCC kAvih = MakeFourCC('a', 'v', 'i', 'h');
inline constexpr FourCC kStrl = MakeFourCC('s', 't', 'r', 'l');
inline constexpr FourCC kStrh = MakeFourCC('s', 't', 'r', 'h');
inline constexpr FourCC kStrf = MakeFourCC('s', 't', 'r', 'f');
inline constexpr FourCC kMovi = MakeFourCC('m', 'o', 'v', 'i');
inline constexpr FourCC kIdx1 = MakeFourCC('i', 'd', 'x', '1');
inline constexpr FourCC kRec = MakeFourCC('r', 'e', 'c', ' ');

inline constexpr FourCC kStreamVideo = MakeFourCC('v', 'i', 'd', 's');
inline constexpr FourCC kStreamAudio = MakeFourCC('a', 'u', 'd', 's');
inline constexpr FourCC kXvid = MakeFourCC('X', 'V', 'I', 'D');

// Main header flags.
inline constexpr uint32_t kAvifHasIndex = 0x10;
// Index entry flags.
inline constexpr uint32_t kAviifKeyFrame = 0x10;

// A RIFF chunk header: four-character code and 32-bit length; the data follows, padded to an even
// length.
inline constexpr size_t kChunkHeaderSize = 8;
inline constexpr size_t kListHeaderSize = 12;  // "LIST", length, list type

// Stored sizes.
inline constexpr size_t kMainHeaderSize = 56;
inline constexpr size_t kStreamHeaderSize = 56;
inline constexpr size_t kBitmapInfoHeaderSize = 40;
inline constexpr size_t kWaveFormatSize = 18;  // WAVEFORMATEX without extra bytes
inline constexpr size_t kIndexEntrySize = 16;

// Largest file the writer makes: chunk lengths and index offsets are 32-bit, and many readers
// take them as signed, so a file stays below 2 GiB, its index included.
inline constexpr uint64_t kMaxFileBytes = 0x7FFFFFFFu;

// 'avih'.
struct MainHeader {
  uint32_t microSecPerFrame = 0;
  uint32_t maxBytesPerSec = 0;
  uint32_t paddingGranularity = 0;
  uint32_t flags = 0;
  uint32_t totalFrames = 0;
  uint32_t initialFrames = 0;
  uint32_t streams = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint32_t, 4> reserved{};
  bool operator==(const MainHeader &) const = default;
};

// 'strh'. The frame rectangle is stored as four 16-bit values.
struct StreamHeader {
  FourCC type = 0;
  FourCC handler = 0;
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
  std::array<int16_t, 4> frame{};  // left, top, right, bottom
  bool operator==(const StreamHeader &) const = default;
};

// BITMAPINFOHEADER, the video stream's format.
struct BitmapInfoHeader {
  uint32_t size = kBitmapInfoHeaderSize;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  FourCC compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  bool operator==(const BitmapInfoHeader &) const = default;
};

// WAVEFORMATEX, the audio stream's format (its first 18 bytes).
struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
  bool operator==(const WaveFormat &) const = default;
};

// One 'idx1' entry: chunk id, flags, offset of the chunk header from the 'movi' code, data length.
struct IndexEntry {
  FourCC chunkId = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Writers: each fills exactly its stored size at out.
void PutMainHeader(uint8_t *out, const MainHeader &h);
void PutStreamHeader(uint8_t *out, const StreamHeader &h);
void PutBitmapInfoHeader(uint8_t *out, const BitmapInfoHeader &h);
void PutWaveFormat(uint8_t *out, const WaveFormat &f);
void PutIndexEntry(uint8_t *out, const IndexEntry &e);

// Readers: false (result untouched) when size is below the stored size. Longer input is fine:
// the fields are read from its start.
bool ReadMainHeader(const uint8_t *in, size_t size, MainHeader &h);
bool ReadStreamHeader(const uint8_t *in, size_t size, StreamHeader &h);
bool ReadBitmapInfoHeader(const uint8_t *in, size_t size, BitmapInfoHeader &h);
bool ReadWaveFormat(const uint8_t *in, size_t size, WaveFormat &f);
bool ReadIndexEntry(const uint8_t *in, size_t size, IndexEntry &e);

// "00dc" (compressed video), "01wb" (audio) ...: the chunk id of stream n (0..99) with a two-letter
// kind.
FourCC StreamChunkId(int stream, char kind1, char kind2);
// The stream number of a chunk id ("00dc" -> 0), or -1 when its first two bytes are not digits.
int StreamOfChunkId(FourCC id);

}  // namespace avi
