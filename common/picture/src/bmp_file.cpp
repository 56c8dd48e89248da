/*
 * Reads and writes 24-bit uncompressed BMP pictures, converting between the file's bottom-up,
 * padded rows of blue-green-red bytes and RgbPicture's top-down, unpadded red-green-blue rows.
 * Both directions go through BmpHeaders. The reader takes the 54 header bytes from the stream,
 * decodes them with ParseHeaders and checks compression, bit count, pixel offset, sides and total
 * length before it allocates. The writer fills BmpHeaders from the picture and the options and
 * emits them with SerializeHeaders ahead of the rows. ReadBmpFile only opens the path and hands
 * the stream to ReadBmpStream.
 */
#include "picture/bmp_file.h"

#include <array>
#include <memory>
#include <new>

#include "platform/byte_order.h"

namespace picture {

namespace {

constexpr uint32_t kBitsPerPixel = 24;
constexpr uint32_t kNoCompression = 0;

// The fields of the two headers that the reader and the writer use, at their byte offsets.
struct BmpHeaders {
  uint32_t fileSize = 0;     // 2
  uint32_t pixelOffset = 0;  // 10
  uint32_t infoSize = 0;     // 14
  int32_t width = 0;         // 18
  int32_t height = 0;        // 22
  uint16_t planes = 0;       // 26
  uint16_t bitCount = 0;     // 28
  uint32_t compression = 0;  // 30
  uint32_t imageSize = 0;    // 34
  uint32_t xPixelsPerMetre = 0;  // 38
  uint32_t yPixelsPerMetre = 0;  // 42
  uint32_t coloursUsed = 0;      // 46
  uint32_t coloursImportant = 0; // 50
};

// Width and height are reinterpreted as signed, so a negative height (a top-down file) stays
// visible to the size check.
BmpHeaders ParseHeaders(const std::array<uint8_t, kBmpHeaderBytes> &b) {
  BmpHeaders h;
  h.fileSize = plat::GetLe32(&b[2]);
  h.pixelOffset = plat::GetLe32(&b[10]);
  h.infoSize = plat::GetLe32(&b[14]);
  h.width = static_cast<int32_t>(plat::GetLe32(&b[18]));
  h.height = static_cast<int32_t>(plat::GetLe32(&b[22]));
  h.planes = plat::GetLe16(&b[26]);
  h.bitCount = plat::GetLe16(&b[28]);
  h.compression = plat::GetLe32(&b[30]);
  h.imageSize = plat::GetLe32(&b[34]);
  h.xPixelsPerMetre = plat::GetLe32(&b[38]);
  h.yPixelsPerMetre = plat::GetLe32(&b[42]);
  h.coloursUsed = plat::GetLe32(&b[46]);
  h.coloursImportant = plat::GetLe32(&b[50]);
  return h;
}

// Bytes 6 to 9 are never set and stay zero from the value-initialised array.
std::array<uint8_t, kBmpHeaderBytes> SerializeHeaders(const BmpHeaders &h) {
  std::array<uint8_t, kBmpHeaderBytes> b{};
  b[0] = 'B';
  b[1] = 'M';
  plat::PutLe32(&b[2], h.fileSize);
  plat::PutLe32(&b[10], h.pixelOffset);
  plat::PutLe32(&b[14], h.infoSize);
  plat::PutLe32(&b[18], static_cast<uint32_t>(h.width));
  plat::PutLe32(&b[22], static_cast<uint32_t>(h.height));
  plat::PutLe16(&b[26], h.planes);
  plat::PutLe16(&b[28], h.bitCount);
  plat::PutLe32(&b[30], h.compression);
  plat::PutLe32(&b[34], h.imageSize);
  plat::PutLe32(&b[38], h.xPixelsPerMetre);
  plat::PutLe32(&b[42], h.yPixelsPerMetre);
  plat::PutLe32(&b[46], h.coloursUsed);
  plat::PutLe32(&b[50], h.coloursImportant);
  return b;
}

// Sets status only when the caller gave one and always returns false, so each failure path is a
// single return.
bool Fail(std::string *status, const std::string &text) {
  if (status) *status = text;
  return false;
}

// The stream's length in bytes, or -1. Leaves the position at the start.
long StreamLength(std::FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return length;
}

// Closes the file when the owning pointer leaves scope, so every early return in the reader and
// the writer releases the handle.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadBmpStream(std::FILE *file, RgbPicture &picture, std::string *status) {
  // Cleared first so that every failure return leaves the caller with an empty picture.
  picture = RgbPicture{};
  const long length = StreamLength(file);
  if (length < 0) return Fail(status, "Read Error!");

  std::array<uint8_t, kBmpHeaderBytes> bytes{};
  // The signature is read and checked on its own, so a short or non-BMP file gets the signature
  // message rather than a read error.
  if (std::fread(bytes.data(), 1, 2, file) != 2 || bytes[0] != 'B' || bytes[1] != 'M')
    return Fail(status, "Not a valid BMP File");
  if (std::fread(bytes.data() + 2, 1, bytes.size() - 2, file) != bytes.size() - 2) return Fail(status, "Read Error!");
  const BmpHeaders h = ParseHeaders(bytes);

  if (h.compression != kNoCompression) return Fail(status, "This is a compressed file.");
  if (h.bitCount != kBitsPerPixel) return Fail(status, "Not a 24-bit BMP File");
  // Pixels may not start inside the headers; a larger offset (a palette or extra header bytes) is
  // skipped by the seek below.
  if (h.pixelOffset < kBmpHeaderBytes) return Fail(status, "Corrupt palette");
  // Bottom-up pictures only (a negative height would mean top-down rows).
  if (h.width <= 0 || h.height <= 0 || h.width > kBmpMaxSide || h.height > kBmpMaxSide)
    return Fail(status, "Bad picture size");
  // Every row with its padding must be in the file: a short file is refused rather than leaving
  // pixels unwritten. The sides are bounded, so none of these products overflows.
  const size_t stride = BmpRowStride(h.width);
  // Example: width 5, height 2 and offset 54 give stride 16 and rowsEnd 86, so a file of 85 bytes
  // is refused.
  const size_t rowsEnd = size_t{h.pixelOffset} + stride * static_cast<size_t>(h.height);
  if (rowsEnd > static_cast<size_t>(length)) return Fail(status, "Read Error");

  // Unpadded bytes of one picture row; the stride's extra bytes (1 in the width-5 example) are
  // read into row and dropped.
  const size_t rowBytes = static_cast<size_t>(h.width) * 3;
  std::vector<uint8_t> rgb;
  std::vector<uint8_t> row;
  try {
    // Up to 8192 x 8192 x 3 bytes; a failed allocation is turned into a status instead of escaping
    // as an exception.
    rgb.resize(rowBytes * static_cast<size_t>(h.height));
    row.resize(stride);
  } catch (const std::bad_alloc &) {
    return Fail(status, "Memory alloc Failed");
  }
  if (std::fseek(file, static_cast<long>(h.pixelOffset), SEEK_SET) != 0) return Fail(status, "Read Error");
  // File rows run from the bottom picture row up; each pixel's bytes are stored reversed.
  for (int fileRow = 0; fileRow < h.height; ++fileRow) {
    if (std::fread(row.data(), 1, stride, file) != stride) return Fail(status, "Read Error");
    // File row 0 is the bottom picture row: with height 2, file row 0 fills picture row 1 and file
    // row 1 fills row 0.
    uint8_t *out = rgb.data() + static_cast<size_t>(h.height - 1 - fileRow) * rowBytes;
    for (size_t x = 0; x < rowBytes; x += 3) {
      // Swaps the first and third byte of each pixel, turning the stored blue-green-red into
      // red-green-blue.
      out[x] = row[x + 2];
      out[x + 1] = row[x + 1];
      out[x + 2] = row[x];
    }
  }
  // Assigned only after every row was read, so a read error part way leaves the picture empty.
  picture.rgb = std::move(rgb);
  picture.width = h.width;
  picture.height = h.height;
  if (status) *status = "OK";
  return true;
}

bool ReadBmpFile(const std::string &path, RgbPicture &picture, std::string *status) {
  picture = RgbPicture{};
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(status, "Can't open file for reading :\n" + path);
  return ReadBmpStream(file.get(), picture, status);
}

bool WriteBmpFile(const std::string &path, const RgbPicture &picture, const BmpWriteOptions &options) {
  // The same side limits as the reader, so any picture written can be read back.
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kBmpMaxSide || picture.height > kBmpMaxSide)
    return false;
  const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
  // The buffer must match the sides exactly; a shorter or longer one is refused before any file is
  // created.
  if (picture.rgb.size() != rowBytes * static_cast<size_t>(picture.height)) return false;
  const size_t stride = BmpRowStride(picture.width);
  // At the largest sides, 24576 x 8192 is 201,326,592 bytes, so fileSize and imageSize fit in 32
  // bits.
  const size_t imageSize = stride * static_cast<size_t>(picture.height);

  BmpHeaders h;
  h.fileSize = static_cast<uint32_t>(kBmpHeaderBytes + imageSize);
  h.pixelOffset = kBmpHeaderBytes;
  h.infoSize = kBmpInfoHeaderBytes;
  h.width = picture.width;
  h.height = picture.height;
  h.planes = 1;
  h.bitCount = kBitsPerPixel;
  h.compression = kNoCompression;
  h.imageSize = options.imageSizeField ? static_cast<uint32_t>(imageSize) : 0;
  h.xPixelsPerMetre = options.pixelsPerMetre;
  h.yPixelsPerMetre = options.pixelsPerMetre;

  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const auto headers = SerializeHeaders(h);
  if (std::fwrite(headers.data(), 1, headers.size(), file.get()) != headers.size()) return false;
  // Padding bytes are zeroed once here; the loop only overwrites the first rowBytes of the row.
  std::vector<uint8_t> row(stride, 0);
  for (int fileRow = 0; fileRow < picture.height; ++fileRow) {
    // The bottom picture row is written first, mirroring the reader's row order.
    const uint8_t *in = picture.rgb.data() + static_cast<size_t>(picture.height - 1 - fileRow) * rowBytes;
    for (size_t x = 0; x < rowBytes; x += 3) {
      row[x] = in[x + 2];
      row[x + 1] = in[x + 1];
      row[x + 2] = in[x];
    }
    if (std::fwrite(row.data(), 1, stride, file.get()) != stride) return false;
  }
  // The handle is released from its owner and closed here, so a failure to flush buffered bytes on
  // close returns false.
  return std::fclose(file.release()) == 0;
}

}  // namespace picture
