// 24-bit BMP pictures: the reader behind the capture library's no-signal picture and
// LoadYUVFromBmpFile, and the writer of its BMP files and of the station's snapshot files. A BMP
// file is outside input: the reader checks every size it reads against its limits and against
// the file before it allocates anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace picture {

// The two headers in front of the pixels: "BM", the 14-byte file header and the 40-byte
// information header, all little-endian.
inline constexpr size_t kBmpFileHeaderBytes = 14;
inline constexpr size_t kBmpInfoHeaderBytes = 40;
inline constexpr size_t kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
static_assert(kBmpHeaderBytes == 54);

// Largest picture the reader accepts, each side.
inline constexpr int kBmpMaxSide = 8192;

// A picture of width x height pixels, three bytes each in the order red, green, blue (for a
// standard file), rows top to bottom without padding.
struct RgbPicture {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
};

// Bytes of one stored row of a 24-bit BMP: width x 3 rounded up to a multiple of 4.
inline size_t BmpRowStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

// Reads a 24-bit uncompressed BMP file. True with the picture filled; false leaves it empty.
// status (may be null) receives the outcome: "OK", "Can't open file for reading :\n<path>",
// "Not a valid BMP File", "Read Error!", "This is a compressed file.", "Not a 24-bit BMP File",
// "Corrupt palette", "Bad picture size", "Memory alloc Failed" or "Read Error" (the file ends
// before its last row). Any thread.
bool ReadBmpFile(const std::string &path, RgbPicture &picture, std::string *status = nullptr);
// The same reader over an open stream positioned at the file's first byte (the fuzz target
// reads from memory this way). The stream stays open.
bool ReadBmpStream(std::FILE *file, RgbPicture &picture, std::string *status = nullptr);

// The header fields a writer may choose; the rest follow from the picture.
struct BmpWriteOptions {
  uint32_t pixelsPerMetre = 2835;  // both resolutions; 2835 is 72 dots per inch
  bool imageSizeField = true;      // store the pixel bytes in the image-size field (else 0)
};

// Writes picture (width, height > 0; rgb holds width x height x 3 bytes) as a 24-bit BMP file:
// bottom-up rows padded to 4 bytes. An existing file is replaced. False when the picture is empty
// or inconsistent or the file cannot be written. Any thread.
bool WriteBmpFile(const std::string &path, const RgbPicture &picture, const BmpWriteOptions &options = {});

}  // namespace picture
