/*
 * Turns the client's settings into a fixed-size byte image and back, and loads and saves that
 * image as the program folder's config file. VisitGlobal and VisitSlot name each stored field with
 * its offset once. An Encoder writes those fields little-endian into a zeroed buffer, and a
 * Decoder reads them back through the same visitors. The image starts with a two-byte mark and a
 * checksum over everything after the header; ValidImage checks both before decoding, and
 * KeepInRange then clamps the decoded values that serve as indexes. Saving and loading never treat
 * a file holding the station's settings as the client's.
 */
#include "client/client_config.h"

#include <cstdio>
#include <cstring>

#include "client/client_strings.h"
#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/config_image.h"
#include "station/core/fixed_text.h"

namespace client {
namespace {

// Encoding stores the one-byte result of ConfigCrc8 here as a 32-bit little-endian value, so the
// upper three bytes are zero.
constexpr size_t kChecksumOffset = 4;

// The stored fields of each record, in stored order, as (offset in the record, field). The
// encoder and the decoder walk the same lists, so the layout is written down once; drive rows
// are the station's (station::VisitDriveRow).
template <class Global, class Io>
void VisitGlobal(Global &g, Io &io) {
  io(0, g.nVersion);
  io(4, g.bShowDiskManager);
  io(8, g.nDriveCount);
  io(12, g.nRecordDrive);
  for (int i = 0; i < kDriveRows; ++i) {
    // Each drive row gets an Io based at the row's start, so VisitDriveRow's offsets count from
    // the row. Row 2, for example, starts at 16 + 2 * sizeof(DriveRow).
    Io row = io.At(16 + static_cast<size_t>(i) * sizeof(DriveRow));
    station::VisitDriveRow(g.DriveTable[i], row);
  }
  io(2064, g.bToolButtons);
  io(2068, g.reserved2068);
  io(2072, g.szUser);
  io(2136, g.szPassword);
  io(2168, g.reserved2168);
  io(2172, g.reserved2172);
  // The five ports are consecutive 4-byte fields, at bytes 2176 through 2192.
  for (int i = 0; i < 5; ++i) io(2176 + 4 * static_cast<size_t>(i), g.anPorts[i]);
  io(2196, g.reserved2196);
  io(2200, g.reserved2200);
  io(2204, g.reserved2204);
  io(2208, g.qwReserveBytes);
  io(2216, g.szText2216);
  io(2248, g.szText2248);
  io(2312, g.szText2312);
  io(2344, g.reserved2344);
  io(2348, g.reserved2348);
  io(3624, g.reserved3624);
  io(3628, g.reserved3628);
  io(3636, g.nLoopSeconds);
  io(3640, g.nSegmentMinutes);
  io(3644, g.reserved3644);
}

template <class Slot, class Io>
void VisitSlot(Slot &s, Io &io) {
  io(0, s.szName);
  // Nine channel values as consecutive 4-byte fields at bytes 32 through 64, just before
  // reserved68.
  for (int i = 0; i < 9; ++i) io(32 + 4 * static_cast<size_t>(i), s.anChannel[i]);
  io(68, s.reserved68);
  io(72, s.bRecord);
  io(76, s.reserved76);
  io(104, s.nStation);
  io(108, s.nRemoteChannel);
}

// Writes into a buffer the caller must make large enough for every visited offset. At returns a
// child whose offsets count from base + offset.
class Encoder {
 public:
  explicit Encoder(uint8_t *base) : base_(base) {}
  Encoder At(size_t offset) const { return Encoder(base_ + offset); }
  void operator()(size_t offset, int32_t v) { plat::PutLe32(base_ + offset, static_cast<uint32_t>(v)); }
  // A 64-bit value goes in as two little-endian 32-bit halves, low half first, which gives the
  // same bytes as one 8-byte little-endian value.
  void operator()(size_t offset, uint64_t v) {
    plat::PutLe32(base_ + offset, static_cast<uint32_t>(v));
    plat::PutLe32(base_ + offset + 4, static_cast<uint32_t>(v >> 32));
  }
  template <size_t N>
  void operator()(size_t offset, const char (&text)[N]) { std::memcpy(base_ + offset, text, N); }
  template <size_t N>
  void operator()(size_t offset, const uint8_t (&bytes)[N]) { std::memcpy(base_ + offset, bytes, N); }

 private:
  uint8_t *base_;
};

class Decoder {
 public:
  explicit Decoder(const uint8_t *base) : base_(base) {}
  Decoder At(size_t offset) const { return Decoder(base_ + offset); }
  void operator()(size_t offset, int32_t &v) { v = static_cast<int32_t>(plat::GetLe32(base_ + offset)); }
  void operator()(size_t offset, uint64_t &v) {
    v = uint64_t{plat::GetLe32(base_ + offset)} | (uint64_t{plat::GetLe32(base_ + offset + 4)} << 32);
  }
  template <size_t N>
  void operator()(size_t offset, char (&text)[N]) {
    // All N bytes are copied and the text is then terminated inside the array, so a field without
    // a terminator in the file still yields a bounded string.
    std::memcpy(text, base_ + offset, N);
    station::TerminateText(text);
  }
  template <size_t N>
  void operator()(size_t offset, uint8_t (&bytes)[N]) { std::memcpy(bytes, base_ + offset, N); }

 private:
  const uint8_t *base_;
};

bool ValidImage(std::span<const uint8_t> image) {
  // Only the first kClientConfigSize bytes count. A longer input with extra bytes after the image
  // is still accepted, while a shorter one is refused.
  if (image.size() < kClientConfigSize) return false;
  image = image.first(kClientConfigSize);
  if (image[0] != 'K' || image[1] != 'Z') return false;
  return plat::GetLe32(image.data() + kChecksumOffset) == station::ConfigCrc8(image.subspan(kClientHeaderSize));
}

// The values used as indexes or divisors: a file written by another program, or damaged in a way
// the checksum missed, must not send them outside their range.
void KeepInRange(ClientGlobalConfig &g) {
  // For example, a stored drive count of -3 becomes 0 and one of kDriveRows + 5 becomes
  // kDriveRows. A record drive equal to kDriveRows becomes 0.
  if (g.nDriveCount < 0) g.nDriveCount = 0;
  if (g.nDriveCount > kDriveRows) g.nDriveCount = kDriveRows;
  if (g.nRecordDrive < 0 || g.nRecordDrive >= kDriveRows) g.nRecordDrive = 0;
  // The checked value is written back, so later readers can use nSegmentMinutes directly.
  g.nSegmentMinutes = SegmentMinutes(g);
}

}  // namespace

// A function-local static is built on the first call, and every caller gets the same lock.
plat::CriticalSection &ClientConfigLock() {
  static plat::CriticalSection lock;
  return lock;
}

int SegmentMinutes(const ClientGlobalConfig &global) {
  // Any value outside 1 to 60, such as 0 or 90, gives kDefaultSegmentMinutes; the stored field is
  // left unchanged.
  return global.nSegmentMinutes >= 1 && global.nSegmentMinutes <= 60 ? global.nSegmentMinutes : kDefaultSegmentMinutes;
}

void SetClientConfigDefaults(ClientSettings &settings) {
  // Zeroing the whole struct first leaves every field not set below at zero, the reserved ones
  // included.
  std::memset(&settings, 0, sizeof settings);
  ClientGlobalConfig &g = settings.global;
  g.nVersion = kClientConfigVersion;
  g.bShowDiskManager = 1;
  g.nRecordDrive = 0;
  g.bToolButtons = 1;
  station::SetText(g.szUser, "admin");
  station::SetText(g.szPassword, "quern");
  for (int i = 0; i < 5; ++i) g.anPorts[i] = 9600 + i;
  g.reserved2196 = 1;
  g.reserved2200 = 1;
  g.qwReserveBytes = kDefaultReserveBytes;
  g.reserved2344 = 1;
  g.nLoopSeconds = 5;
  g.nSegmentMinutes = kDefaultSegmentMinutes;

  // Window names follow the language current at this call: window 0 gets string 495 followed by
  // "01", and window 8 gets it followed by "09".
  const std::string prefix = ClientString(495);
  static constexpr int32_t kChannelDefaults[9] = {0, 0, 0, 25, 100, 168, 218, 96, 4};
  for (int w = 0; w < kWindowCount; ++w) {
    WindowSlot &slot = settings.windowSlots[w];
    char number[8];
    std::snprintf(number, sizeof number, "%02d", w + 1);
    station::SetText(slot.szName, prefix + number);
    std::memcpy(slot.anChannel, kChannelDefaults, sizeof kChannelDefaults);
    // Both are set to -1 rather than the zero the memset left.
    slot.nStation = -1;
    slot.nRemoteChannel = -1;
  }
}

std::vector<uint8_t> EncodeClientConfig(const ClientSettings &settings) {
  // The buffer starts zeroed, so every byte no field covers is written as zero.
  std::vector<uint8_t> image(kClientConfigSize, 0);
  image[0] = 'K';
  image[1] = 'Z';
  Encoder global(image.data() + kClientHeaderSize);
  VisitGlobal(settings.global, global);
  for (int w = 0; w < kWindowCount; ++w) {
    Encoder slot(image.data() + kWindowSlotOffset + static_cast<size_t>(w) * kWindowSlotSize);
    VisitSlot(settings.windowSlots[w], slot);
  }
  // The checksum is taken only after every field and slot has been written, because it covers all
  // bytes after the header.
  const uint8_t crc = station::ConfigCrc8(std::span<const uint8_t>(image).subspan(kClientHeaderSize));
  plat::PutLe32(image.data() + kChecksumOffset, crc);
  return image;
}

bool DecodeClientConfig(std::span<const uint8_t> image, ClientSettings &settings) {
  // An invalid image returns false and leaves settings untouched.
  if (!ValidImage(image)) return false;
  Decoder global(image.data() + kClientHeaderSize);
  VisitGlobal(settings.global, global);
  for (int w = 0; w < kWindowCount; ++w) {
    Decoder slot(image.data() + kWindowSlotOffset + static_cast<size_t>(w) * kWindowSlotSize);
    VisitSlot(settings.windowSlots[w], slot);
  }
  KeepInRange(settings.global);
  return true;
}

// The client's image is exactly as large as the station's.
static_assert(kClientConfigSize == station::kClientConfigImageSize);

namespace {

// The station's settings in the client's "config.dat" (both programs started from one folder):
// never read as the client's, never written over.
bool HoldsStationConfig(const std::string &path) {
  if (!station::HoldsOtherProgramsConfig(path, kClientConfigSize)) return false;
  plat::DebugOutput("client config: \"config.dat\" in " + plat::ProgramFolder() +
                    " holds the station's settings: it is left as it is and the client's settings are not saved\n");
  return true;
}

}  // namespace

bool SaveClientConfig(const ClientSettings &settings) {
  // The lock is held across both the check for the station's file and the write, so concurrent
  // saves cannot interleave between them.
  plat::CsLock lock(ClientConfigLock());
  if (HoldsStationConfig(plat::ProgramFile(kClientConfigFile))) return false;
  if (station::WriteFileReplacing(plat::ProgramFile(kClientConfigFile), EncodeClientConfig(settings))) return true;
  plat::DebugOutput("client config: \"config.dat\" could not be written");
  return false;
}

int EnsureClientConfig(ClientSettings &settings) {
  // Only whether the file opens is checked, and settings is left alone when it does; reading the
  // content is left to LoadClientConfig.
  std::FILE *file = std::fopen(plat::ProgramFile(kClientConfigFile).c_str(), "rb");
  if (file) {
    std::fclose(file);
    return 1;
  }
  SetClientConfigDefaults(settings);
  // The save's result is ignored, and 1 is returned either way.
  SaveClientConfig(settings);
  return 1;
}

bool LoadClientConfig(ClientSettings &settings) {
  // This runs first so that a missing file is created with the defaults before it is read.
  EnsureClientConfig(settings);
  // A file holding the station's settings yields in-memory defaults and true, and the file itself
  // is not overwritten.
  if (HoldsStationConfig(plat::ProgramFile(kClientConfigFile))) {
    SetClientConfigDefaults(settings);
    return true;
  }
  std::vector<uint8_t> image;
  // An unreadable file is replaced with the defaults, and false is returned; this is the only
  // false result.
  if (!station::ReadFilePrefix(plat::ProgramFile(kClientConfigFile), kClientConfigSize, image)) {
    SetClientConfigDefaults(settings);
    SaveClientConfig(settings);
    return false;
  }
  // A damaged image is replaced with the defaults both in memory and on disk, yet the load still
  // returns true.
  if (!DecodeClientConfig(image, settings)) {
    plat::DebugOutput("client config: \"config.dat\" is damaged; the defaults are used");
    SetClientConfigDefaults(settings);
    SaveClientConfig(settings);
  }
  return true;
}

}  // namespace client
