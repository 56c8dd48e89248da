#include "station/core/config_image.h"

#include <algorithm>
#include <cstring>

#include "config_fields.h"
#include "station/core/fixed_text.h"

namespace station {
namespace {

using config_fields::WireSize;

constexpr uint8_t kMagic0 = 'K';
constexpr uint8_t kMagic1 = 'Z';
constexpr size_t kChecksumOffset = 4;

void PutLe(uint8_t *p, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const uint8_t *p, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

// Writes the fields of one block into its stored bytes. `block` points at the block's first byte
// inside the image; the field lists keep every offset inside the block (checked at compile time).
class FieldWriter {
 public:
  explicit FieldWriter(uint8_t *block) : block_(block) {}

  void operator()(size_t offset, int32_t v) { PutLe(block_ + offset, static_cast<uint32_t>(v), 4); }
  void operator()(size_t offset, uint32_t v) { PutLe(block_ + offset, v, 4); }
  void operator()(size_t offset, uint64_t v) { PutLe(block_ + offset, v, 8); }
  template <size_t N>
  void operator()(size_t offset, const char (&text)[N]) {
    std::memcpy(block_ + offset, text, N);
  }
  template <size_t N>
  void operator()(size_t offset, const uint8_t (&bytes)[N]) {
    std::memcpy(block_ + offset, bytes, N);
  }
  template <class T, size_t N>
  void operator()(size_t offset, const T (&items)[N]) {
    for (size_t i = 0; i < N; ++i) (*this)(offset + i * WireSize<T>::value, items[i]);
  }
  void operator()(size_t offset, const DriveRow &row) {
    FieldWriter rowWriter(block_ + offset);
    config_fields::VisitDriveRow(row, rowWriter);
  }

 private:
  uint8_t *block_;
};

// Reads the fields of one block from its stored bytes.
class FieldReader {
 public:
  explicit FieldReader(const uint8_t *block) : block_(block) {}

  void operator()(size_t offset, int32_t &v) { v = static_cast<int32_t>(static_cast<uint32_t>(GetLe(block_ + offset, 4))); }
  void operator()(size_t offset, uint32_t &v) { v = static_cast<uint32_t>(GetLe(block_ + offset, 4)); }
  void operator()(size_t offset, uint64_t &v) { v = GetLe(block_ + offset, 8); }
  template <size_t N>
  void operator()(size_t offset, char (&text)[N]) {
    std::memcpy(text, block_ + offset, N);
    TerminateText(text);
  }
  template <size_t N>
  void operator()(size_t offset, uint8_t (&bytes)[N]) {
    std::memcpy(bytes, block_ + offset, N);
  }
  template <class T, size_t N>
  void operator()(size_t offset, T (&items)[N]) {
    for (size_t i = 0; i < N; ++i) (*this)(offset + i * WireSize<T>::value, items[i]);
  }
  void operator()(size_t offset, DriveRow &row) {
    FieldReader rowReader(block_ + offset);
    config_fields::VisitDriveRow(row, rowReader);
  }

 private:
  const uint8_t *block_;
};

int32_t Bounded(int32_t count, int32_t limit) { return std::clamp(count, 0, limit); }

// A value outside [low, high] becomes `fallback` (the factory value).
void KeepWithin(int32_t &value, int32_t low, int32_t high, int32_t fallback) {
  if (value < low || value > high) value = fallback;
}

// A channel table that is not a permutation of the channels becomes the identity again.
void KeepChannelPermutation(int32_t (&table)[kChannelCount]) {
  bool seen[kChannelCount] = {};
  bool valid = true;
  for (int32_t entry : table) {
    if (entry < 0 || entry >= kChannelCount || seen[entry]) valid = false;
    if (valid) seen[entry] = true;
  }
  if (!valid)
    for (int i = 0; i < kChannelCount; ++i) table[i] = i;
}

// The fields that the station uses to index its tables, lists and menus, or divides by. A file
// written by another program, or damaged in a way the checksum missed, must not send any of
// them outside its range.
void KeepIndexesInRange(StationConfig &config) {
  GlobalConfig &g = config.global;
  // The counts index the drive and adapter tables wherever they are used.
  g.nDriveCount = Bounded(g.nDriveCount, kDriveRows);
  g.nAdapterCount = Bounded(g.nAdapterCount, kAdapterRows);
  KeepWithin(g.nRecordDrive, 0, kDriveRows - 1, 0);
  if (g.nSelAdapter >= kAdapterRows) g.nSelAdapter = -1;  // negative already means the loopback address
  KeepWithin(g.nOutputChannel, 0, kChannelCount - 1, 0);
  KeepChannelPermutation(g.anChannelOrder);
  KeepChannelPermutation(g.anIdentity);
  // The segment boundaries are multiples of the segment length within the hour.
  if (g.nSegmentMinutes != 5 && g.nSegmentMinutes != 10 && g.nSegmentMinutes != 20 && g.nSegmentMinutes != 30 &&
      g.nSegmentMinutes != 60)
    g.nSegmentMinutes = 5;

  for (ChannelConfig &c : config.channels) {
    KeepWithin(c.nResolution, 0, 3, 0);
    KeepWithin(c.nRecordSize, 0, 1, 0);
    KeepWithin(c.nMotionSensitivity, 0, 6, 3);
    KeepWithin(c.nQualityLevel, 0, 2, 2);
    KeepWithin(c.nCameraType, 0, 2, 0);
    KeepWithin(c.nPtzProtocol, 0, 2, 0);
    KeepWithin(c.nComIndex, 0, 255, 0);
    KeepWithin(c.nBaudIndex, 0, 7, 0);
    KeepWithin(c.nDataBitsIndex, 0, 1, 1);
    KeepWithin(c.nParityIndex, 0, 2, 0);
    KeepWithin(c.nStopBitsIndex, 0, 2, 0);
  }
}

}  // namespace

uint8_t ConfigCrc8(std::span<const uint8_t> bytes) {
  uint8_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
  }
  return crc;
}

ConfigImageState CheckConfigImage(std::span<const uint8_t> image) {
  if (image.size() < kConfigImageSize) return ConfigImageState::Truncated;
  image = image.first(kConfigImageSize);
  if (image[0] != kMagic0 || image[1] != kMagic1) return ConfigImageState::BadMagic;
  const uint32_t stored = static_cast<uint32_t>(GetLe(image.data() + kChecksumOffset, 4));
  if (stored != ConfigCrc8(image.subspan(kConfigHeaderSize))) return ConfigImageState::BadChecksum;
  return ConfigImageState::Valid;
}

std::vector<uint8_t> EncodeConfigImage(const StationConfig &config) {
  std::vector<uint8_t> image(kConfigImageSize, 0);
  image[0] = kMagic0;
  image[1] = kMagic1;

  GlobalConfig stored = config.global;
  std::memset(stored.szPassword, 0, sizeof stored.szPassword);  // the remembered login password is never stored
  FieldWriter global(image.data() + kGlobalConfigOffset);
  config_fields::VisitGlobalConfig(stored, global);

  for (size_t ch = 0; ch < config.channels.size(); ++ch) {
    FieldWriter channel(image.data() + kChannelConfigOffset + ch * kChannelConfigSize);
    config_fields::VisitChannelConfig(config.channels[ch], channel);
  }

  const uint8_t crc = ConfigCrc8(std::span<const uint8_t>(image).subspan(kConfigHeaderSize));
  PutLe(image.data() + kChecksumOffset, crc, 4);
  return image;
}

bool DecodeConfigImage(std::span<const uint8_t> image, StationConfig &config) {
  if (CheckConfigImage(image) != ConfigImageState::Valid) return false;

  FieldReader global(image.data() + kGlobalConfigOffset);
  config_fields::VisitGlobalConfig(config.global, global);
  for (size_t ch = 0; ch < config.channels.size(); ++ch) {
    FieldReader channel(image.data() + kChannelConfigOffset + ch * kChannelConfigSize);
    config_fields::VisitChannelConfig(config.channels[ch], channel);
  }

  std::memset(config.global.szPassword, 0, sizeof config.global.szPassword);
  KeepIndexesInRange(config);
  return true;
}

}  // namespace station
