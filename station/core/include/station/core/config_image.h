// The stored form of StationConfig, 101744 bytes, little-endian:
//   0  'K' 'Z'    magic
//   2  0 0
//   4  i32        ConfigCrc8 of every byte from offset 8 (0..255)
//   8  GlobalConfig (4824 bytes)
//   4832 36 ChannelConfig blocks of 2692 bytes, channel 0 first
//
// The remembered login password (GlobalConfig::szPassword) is a station user's password that
// nothing ever reads back, so it is never stored: its 32 bytes are written as zeros and ignored
// when read. The two passwords the station must send to peers (szRemotePassword, szMailPassword)
// are stored; config_file.cpp keeps the files readable by their owner only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "station/core/station_config.h"

namespace station {

// CRC-8 with polynomial 0x07, initial value 0, most significant bit first, no reflection, no
// final XOR.
uint8_t ConfigCrc8(std::span<const uint8_t> bytes);

enum class ConfigImageState {
  Truncated,    // fewer than kConfigImageSize bytes
  BadMagic,     // the first two bytes are not 'K' 'Z'
  BadChecksum,  // the i32 at offset 4 is not ConfigCrc8 of the bytes from offset 8
  Valid,
};

// Checks a stored image (only its first kConfigImageSize bytes count).
ConfigImageState CheckConfigImage(std::span<const uint8_t> image);

// The stored image of config, checksum included.
std::vector<uint8_t> EncodeConfigImage(const StationConfig &config);

// Reads every field of a Valid image into config. Texts without a terminator are cut at the last
// UTF-8 character boundary that leaves room for one; szPassword is cleared. Values the station
// uses as indexes or divisors are brought into range: the drive and adapter counts are bounded by
// their tables (0..32, 0..16); out of range, the record drive row (0..31), the output channel
// (0..35), the segment minutes (5, 10, 20, 30, 60) and each channel's resolution (0..3), record
// size (0..1), motion sensitivity (0..6), quality level, camera type and PTZ protocol (0..2),
// serial port (0..255), baud (0..7), data bits (0..1), parity and stop bits (0..2) indexes take
// their factory values; an adapter row beyond the table selects the loopback address (-1); a
// channel order or identity table that is not a permutation of 0..35 becomes the identity.
// False, and config untouched, when the image is not Valid.
bool DecodeConfigImage(std::span<const uint8_t> image, StationConfig &config);

}  // namespace station
