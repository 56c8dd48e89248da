// The 128-word EEPROM image of a USB bridge: its fixed header, the three USB string descriptors
// (manufacturer, description, serial), the user area and the checksum word.
//
// Shared by the bridge driver over libftdi1, the device simulator and the tool that makes the
// installation's provisioning image, so that all three agree on where things are.
//
// Layout (byte offsets; words are little-endian):
//   0x00        channel mode (0x01: synchronous 245 FIFO), 0x01 driver options
//   0x02 0x04   vendor id, product id;  0x06 release number
//   0x08 0x09   configuration attributes, maximum power in 2 mA units
//   0x0E..0x13  byte offset and byte length of the manufacturer, description and serial
//               string descriptors (each descriptor: length, 0x03, UTF-16LE characters)
//   0x1E        EEPROM kind (0x56: 128 words)
//   0xA0..      the string descriptors, one after the other
//   after them  the user area, up to the checksum word
//   0xFE        checksum word over words 0 to 126
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace usbf {

inline constexpr size_t kEepromWords = 128;
inline constexpr size_t kEepromBytes = kEepromWords * 2;
inline constexpr size_t kChecksumWord = kEepromWords - 1;
inline constexpr size_t kStringsStart = 0xA0;

using EepromImage = std::array<uint16_t, kEepromWords>;

struct EepromStrings {
  std::string manufacturer;
  std::string description;
  std::string serial;
};

// A whole erased EEPROM: every word 0xFFFF.
EepromImage BlankEeprom();

// A programmed image holding the three texts (ASCII; other bytes become '?'). Empty when the
// texts do not fit between the strings start and the checksum word.
std::optional<EepromImage> BuildEeprom(const EepromStrings &strings, uint16_t vendorId, uint16_t productId);

uint16_t EepromChecksum(const EepromImage &image);
// Recomputes the checksum word after words were changed.
void SealEeprom(EepromImage &image);

// The texts of a programmed image. Empty when the checksum does not match (an erased or
// half-written EEPROM) or a string pointer leads outside the string area.
std::optional<EepromStrings> ReadEepromStrings(const EepromImage &image);

// The user area: the bytes after the last string descriptor up to the checksum word. Empty for an
// image ReadEepromStrings refuses.
struct UserArea {
  size_t offset = 0;  // byte offset in the image
  size_t size = 0;    // bytes
};
std::optional<UserArea> FindUserArea(const EepromImage &image);
// Copies up to `count` bytes of the user area to out; returns how many.
size_t ReadUserArea(const EepromImage &image, const UserArea &area, uint8_t *out, size_t count);
// Puts count bytes (at most area.size) at the start of the user area and reseals the image.
void WriteUserArea(EepromImage &image, const UserArea &area, const uint8_t *data, size_t count);

// Byte access to the little-endian words.
uint8_t EepromByte(const EepromImage &image, size_t offset);
void SetEepromByte(EepromImage &image, size_t offset, uint8_t value);

}  // namespace usbf
