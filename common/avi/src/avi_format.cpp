/*
 * Converts the AVI header structures, index entries and stream chunk ids to and from their stored
 * little-endian byte form, field by field at fixed offsets, and renders a four-character code as
 * text. The Put functions write exactly the stored size and check no bounds, so the caller must
 * supply the room. The Read functions first check the pointer and the given size and return false
 * without touching the result when either falls short. Signed fields pass through their unsigned
 * bit pattern, so a negative height or frame edge round-trips unchanged.
 */
#include "avi/avi_format.h"

#include "platform/byte_order.h"

namespace avi {

using plat::GetLe16;
using plat::GetLe32;
using plat::PutLe16;
using plat::PutLe32;

// The lowest byte becomes the first character, matching MakeFourCC, which packs its first argument
// lowest. Any byte outside printable ASCII 0x20..0x7E keeps the '?' it started with.
std::string FourCCText(FourCC code) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) text[static_cast<size_t>(i)] = c;
  }
  return text;
}

void PutMainHeader(uint8_t *out, const MainHeader &h) {
  // The ten counted fields fill bytes 0..39 in declaration order, and the four reserved words fill
  // 40..55, which is kMainHeaderSize.
  const uint32_t fields[10] = {h.microSecPerFrame, h.maxBytesPerSec, h.paddingGranularity, h.flags, h.totalFrames,
                               h.initialFrames,    h.streams,        h.suggestedBufferSize, h.width, h.height};
  for (int i = 0; i < 10; ++i) PutLe32(out + 4 * i, fields[i]);
  for (int i = 0; i < 4; ++i) PutLe32(out + 40 + 4 * i, h.reserved[static_cast<size_t>(i)]);
}

bool ReadMainHeader(const uint8_t *in, size_t size, MainHeader &h) {
  // Bytes past the first 56 are ignored, so a longer 'avih' chunk still reads.
  if (!in || size < kMainHeaderSize) return false;
  uint32_t *fields[10] = {&h.microSecPerFrame, &h.maxBytesPerSec, &h.paddingGranularity, &h.flags, &h.totalFrames,
                          &h.initialFrames,    &h.streams,        &h.suggestedBufferSize, &h.width, &h.height};
  for (int i = 0; i < 10; ++i) *fields[i] = GetLe32(in + 4 * i);
  for (int i = 0; i < 4; ++i) h.reserved[static_cast<size_t>(i)] = GetLe32(in + 40 + 4 * i);
  return true;
}

void PutStreamHeader(uint8_t *out, const StreamHeader &h) {
  PutLe32(out + 0, h.type);
  PutLe32(out + 4, h.handler);
  PutLe32(out + 8, h.flags);
  PutLe16(out + 12, h.priority);
  PutLe16(out + 14, h.language);
  PutLe32(out + 16, h.initialFrames);
  PutLe32(out + 20, h.scale);
  PutLe32(out + 24, h.rate);
  PutLe32(out + 28, h.start);
  PutLe32(out + 32, h.length);
  PutLe32(out + 36, h.suggestedBufferSize);
  PutLe32(out + 40, h.quality);
  PutLe32(out + 44, h.sampleSize);
  // The frame rectangle takes the last eight bytes, 48..55, as four 16-bit values. The cast keeps
  // each value's bit pattern.
  for (int i = 0; i < 4; ++i) PutLe16(out + 48 + 2 * i, static_cast<uint16_t>(h.frame[static_cast<size_t>(i)]));
}

bool ReadStreamHeader(const uint8_t *in, size_t size, StreamHeader &h) {
  if (!in || size < kStreamHeaderSize) return false;
  h.type = GetLe32(in + 0);
  h.handler = GetLe32(in + 4);
  h.flags = GetLe32(in + 8);
  h.priority = GetLe16(in + 12);
  h.language = GetLe16(in + 14);
  h.initialFrames = GetLe32(in + 16);
  h.scale = GetLe32(in + 20);
  h.rate = GetLe32(in + 24);
  h.start = GetLe32(in + 28);
  h.length = GetLe32(in + 32);
  h.suggestedBufferSize = GetLe32(in + 36);
  h.quality = GetLe32(in + 40);
  h.sampleSize = GetLe32(in + 44);
  // The cast back to int16_t restores negative edges written by PutStreamHeader.
  for (int i = 0; i < 4; ++i) h.frame[static_cast<size_t>(i)] = static_cast<int16_t>(GetLe16(in + 48 + 2 * i));
  return true;
}

void PutBitmapInfoHeader(uint8_t *out, const BitmapInfoHeader &h) {
  PutLe32(out + 0, h.size);
  // Width and height are signed and are stored by their 32-bit pattern.
  PutLe32(out + 4, static_cast<uint32_t>(h.width));
  PutLe32(out + 8, static_cast<uint32_t>(h.height));
  PutLe16(out + 12, h.planes);
  PutLe16(out + 14, h.bitCount);
  PutLe32(out + 16, h.compression);
  PutLe32(out + 20, h.sizeImage);
  PutLe32(out + 24, static_cast<uint32_t>(h.xPelsPerMeter));
  PutLe32(out + 28, static_cast<uint32_t>(h.yPelsPerMeter));
  PutLe32(out + 32, h.clrUsed);
  PutLe32(out + 36, h.clrImportant);
}

bool ReadBitmapInfoHeader(const uint8_t *in, size_t size, BitmapInfoHeader &h) {
  if (!in || size < kBitmapInfoHeaderSize) return false;
  h.size = GetLe32(in + 0);
  h.width = static_cast<int32_t>(GetLe32(in + 4));
  h.height = static_cast<int32_t>(GetLe32(in + 8));
  h.planes = GetLe16(in + 12);
  h.bitCount = GetLe16(in + 14);
  h.compression = GetLe32(in + 16);
  h.sizeImage = GetLe32(in + 20);
  h.xPelsPerMeter = static_cast<int32_t>(GetLe32(in + 24));
  h.yPelsPerMeter = static_cast<int32_t>(GetLe32(in + 28));
  h.clrUsed = GetLe32(in + 32);
  h.clrImportant = GetLe32(in + 36);
  return true;
}

void PutWaveFormat(uint8_t *out, const WaveFormat &f) {
  PutLe16(out + 0, f.formatTag);
  PutLe16(out + 2, f.channels);
  PutLe32(out + 4, f.samplesPerSec);
  PutLe32(out + 8, f.avgBytesPerSec);
  PutLe16(out + 12, f.blockAlign);
  PutLe16(out + 14, f.bitsPerSample);
  PutLe16(out + 16, f.extraSize);
}

// This is the only reader whose minimum is below its stored size. Sixteen bytes are enough, and
// extraSize reads as 0 when the two extra bytes are absent.
bool ReadWaveFormat(const uint8_t *in, size_t size, WaveFormat &f) {
  // A plain WAVEFORMAT (16 bytes) has no extra-size field.
  if (!in || size < kWaveFormatSize - 2) return false;
  f.formatTag = GetLe16(in + 0);
  f.channels = GetLe16(in + 2);
  f.samplesPerSec = GetLe32(in + 4);
  f.avgBytesPerSec = GetLe32(in + 8);
  f.blockAlign = GetLe16(in + 12);
  f.bitsPerSample = GetLe16(in + 14);
  f.extraSize = size >= kWaveFormatSize ? GetLe16(in + 16) : 0;
  return true;
}

// Offsets are written as given. Whether they count from the 'movi' code or from the file start is
// up to the caller.
void PutIndexEntry(uint8_t *out, const IndexEntry &e) {
  PutLe32(out + 0, e.chunkId);
  PutLe32(out + 4, e.flags);
  PutLe32(out + 8, e.offset);
  PutLe32(out + 12, e.length);
}

bool ReadIndexEntry(const uint8_t *in, size_t size, IndexEntry &e) {
  if (!in || size < kIndexEntrySize) return false;
  e.chunkId = GetLe32(in + 0);
  e.flags = GetLe32(in + 4);
  e.offset = GetLe32(in + 8);
  e.length = GetLe32(in + 12);
  return true;
}

FourCC StreamChunkId(int stream, char kind1, char kind2) {
  // Only the last two decimal digits of stream are kept, so the caller must stay within 0..99. For
  // example, stream 1 with 'w','b' gives "01wb".
  return MakeFourCC(static_cast<char>('0' + (stream / 10) % 10), static_cast<char>('0' + stream % 10), kind1, kind2);
}

int StreamOfChunkId(FourCC id) {
  // The lowest byte holds the tens digit, so "12wb" yields 1*10 + 2 = 12. A byte outside '0'..'9'
  // in either of the two places returns -1.
  const int d1 = static_cast<int>(id & 0xFF) - '0';
  const int d2 = static_cast<int>((id >> 8) & 0xFF) - '0';
  if (d1 < 0 || d1 > 9 || d2 < 0 || d2 > 9) return -1;
  return d1 * 10 + d2;
}

}  // namespace avi
