// The two "config.dat" readers: the station's settings image (101744 bytes) and the remote
// client's (7688 bytes). Both files are whole images behind a checksum, so the input is a set of
// changes to a stored image of the defaults rather than a whole file:
//
//   [flags] then records of [offset: 3 bytes, little-endian] [n: 1 byte] [n bytes]
//
// flags bit 0: the client's image, else the station's; bit 1: keep the checksum the changes left
// (else it is made right, so the reader goes past it); bit 2: cut the image after the last change.
// A record's offset wraps within the image; its bytes stop at the image's end.
//
// What the reader keeps must be usable as it is: every count, index and divisor in the range the
// header of each format promises, every text terminated inside its field, and a second write and
// read give the same image as the first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "client/client_config.h"
#include "config_fields.h"
#include "station/core/config_image.h"
#include "station/core/station_config.h"

namespace {

void Trap(bool fault) {
  if (fault) __builtin_trap();
}

template <size_t N>
void CheckText(const char (&text)[N]) {
  Trap(std::memchr(text, 0, N) == nullptr);
}

// Checks every text field a block visitor walks.
struct TextChecker {
  template <size_t N>
  void operator()(size_t, const char (&text)[N]) {
    CheckText(text);
  }
  template <class T, size_t N>
  void operator()(size_t, const T (&items)[N]) {
    for (const T &item : items) (*this)(0, item);
  }
  void operator()(size_t, const station::DriveRow &row) { CheckText(row.szRoot); }
  template <class T>
  void operator()(size_t, const T &) {}
};

// Applies the change records to image; the end of the last change.
size_t ApplyChanges(std::vector<uint8_t> &image, const uint8_t *data, size_t size) {
  size_t end = 0;
  while (size >= 4) {
    const size_t offset = (data[0] | data[1] << 8 | data[2] << 16) % image.size();
    size_t n = data[3];
    data += 4;
    size -= 4;
    if (n > size) n = size;
    const size_t fits = n < image.size() - offset ? n : image.size() - offset;
    std::memcpy(image.data() + offset, data, fits);
    end = offset + fits > end ? offset + fits : end;
    data += n;
    size -= n;
  }
  return end;
}

void FixChecksum(std::vector<uint8_t> &image) {
  if (image.size() < 8) return;
  const uint8_t crc = station::ConfigCrc8(std::span<const uint8_t>(image).subspan(8));
  image[4] = crc;
  image[5] = image[6] = image[7] = 0;
}

void Station(std::vector<uint8_t> image) {
  station::StationConfig config;
  if (!station::DecodeConfigImage(image, config)) return;
  const station::GlobalConfig &g = config.global;
  Trap(g.nDriveCount < 0 || g.nDriveCount > station::kDriveRows);
  Trap(g.nAdapterCount < 0 || g.nAdapterCount > station::kAdapterRows);
  Trap(g.nRecordDrive < 0 || g.nRecordDrive >= station::kDriveRows || g.nSelAdapter >= station::kAdapterRows);
  Trap(g.nOutputChannel < 0 || g.nOutputChannel >= station::kChannelCount);
  Trap(60 % g.nSegmentMinutes != 0 || g.nSegmentMinutes < 5);
  for (const int32_t *table : {g.anChannelOrder, g.anIdentity}) {
    bool seen[station::kChannelCount] = {};
    for (int i = 0; i < station::kChannelCount; ++i) {
      Trap(table[i] < 0 || table[i] >= station::kChannelCount || seen[table[i]]);
      seen[table[i]] = true;
    }
  }
  for (const station::ChannelConfig &c : config.channels) {
    Trap(c.nResolution < 0 || c.nResolution > 3 || c.nRecordSize < 0 || c.nRecordSize > 1);
    Trap(c.nMotionSensitivity < 0 || c.nMotionSensitivity > 6 || c.nQualityLevel < 0 || c.nQualityLevel > 2);
    Trap(c.nCameraType < 0 || c.nCameraType > 2 || c.nPtzProtocol < 0 || c.nPtzProtocol > 2);
    Trap(c.nComIndex < 0 || c.nComIndex > 255 || c.nBaudIndex < 0 || c.nBaudIndex > 7);
    Trap(c.nDataBitsIndex < 0 || c.nDataBitsIndex > 1 || c.nParityIndex < 0 || c.nParityIndex > 2);
    Trap(c.nStopBitsIndex < 0 || c.nStopBitsIndex > 2);
  }
  TextChecker texts;
  station::config_fields::VisitGlobalConfig(g, texts);
  for (const station::ChannelConfig &c : config.channels) station::config_fields::VisitChannelConfig(c, texts);

  const std::vector<uint8_t> once = station::EncodeConfigImage(config);
  station::StationConfig again;
  Trap(!station::DecodeConfigImage(once, again));
  Trap(station::EncodeConfigImage(again) != once);
}

void Client(std::vector<uint8_t> image) {
  client::ClientSettings settings;
  if (!client::DecodeClientConfig(image, settings)) return;
  const client::ClientGlobalConfig &g = settings.global;
  Trap(g.nDriveCount < 0 || g.nDriveCount > client::kDriveRows);
  Trap(g.nRecordDrive < 0 || g.nRecordDrive >= client::kDriveRows);
  Trap(g.nSegmentMinutes < 1 || g.nSegmentMinutes > 60);
  for (const client::DriveRow &row : g.DriveTable) CheckText(row.szRoot);
  CheckText(g.szUser);
  CheckText(g.szPassword);
  CheckText(g.szText2216);
  CheckText(g.szText2248);
  CheckText(g.szText2312);
  for (const client::WindowSlot &slot : settings.windowSlots) CheckText(slot.szName);

  const std::vector<uint8_t> once = client::EncodeClientConfig(settings);
  client::ClientSettings again;
  Trap(!client::DecodeClientConfig(once, again));
  Trap(client::EncodeClientConfig(again) != once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::vector<uint8_t> image;
  if (flags & 1) {
    static client::ClientSettings defaults = [] {
      client::ClientSettings s;
      client::SetClientConfigDefaults(s);
      return s;
    }();
    image = client::EncodeClientConfig(defaults);
  } else {
    static const std::vector<uint8_t> defaults = [] {
      station::StationConfig c;
      station::SetDefaultConfig(c);
      return station::EncodeConfigImage(c);
    }();
    image = defaults;
  }
  const size_t end = ApplyChanges(image, data + 1, size - 1);
  if (!(flags & 2)) FixChecksum(image);
  if (flags & 4) image.resize(end);
  if (flags & 1) Client(std::move(image));
  else Station(std::move(image));
  return 0;
}
