/*
 * Reads and writes the bridge's 128-word EEPROM image, addressed byte by byte inside little-endian
 * words. BuildEeprom lays down a fixed header and packs the three string descriptors one after
 * another from kStringsStart, then seals the checksum word. ReadEepromStrings first checks that
 * checksum and then follows the three pointer slots through GetString. FindUserArea takes the end
 * of the last descriptor, rounds it up to a word and uses the span from there up to the checksum
 * word. WriteUserArea reseals after every change, so an image stays readable only if it is sealed
 * after any byte edit.
 */
#include "eeprom_image.h"

namespace usbf {
namespace {

// Byte offset of the first pointer slot. Each slot holds a descriptor's byte offset and then its
// byte length.
constexpr size_t kStringPointers = 0x0E;  // three (offset, length) byte pairs
constexpr uint8_t kStringDescriptorType = 0x03;
// 127 × 2 = 254 (0xFE), the byte offset of the checksum word.
constexpr size_t kStringsEnd = kChecksumWord * 2;  // strings and user area end before the checksum

// Appends one USB string descriptor at `offset`; returns the offset after it.
size_t PutString(EepromImage &image, size_t offset, size_t pointerSlot, const std::string &text) {
  // A descriptor is 2 header bytes plus 2 bytes per character, so "ABC" occupies 8 bytes: 8, 3,
  // 'A', 0, 'B', 0, 'C', 0. Both the offset and the length must fit in one byte. BuildEeprom's
  // size check ensures this for the images it makes.
  size_t length = 2 + 2 * text.size();
  SetEepromByte(image, pointerSlot, static_cast<uint8_t>(offset));
  SetEepromByte(image, pointerSlot + 1, static_cast<uint8_t>(length));
  SetEepromByte(image, offset, static_cast<uint8_t>(length));
  SetEepromByte(image, offset + 1, kStringDescriptorType);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Each character becomes one UTF-16LE unit with a zero high byte. Bytes of 0x80 or more are
    // written as '?'.
    SetEepromByte(image, offset + 2 + 2 * i, c < 0x80 ? c : '?');
    SetEepromByte(image, offset + 3 + 2 * i, 0);
  }
  return offset + length;
}

// Reads the descriptor named by pointer slot; empty when it does not lie inside the string area
// or is not a string descriptor. `end` receives the offset after it.
std::optional<std::string> GetString(const EepromImage &image, size_t pointerSlot, size_t &end) {
  size_t offset = EepromByte(image, pointerSlot);
  size_t length = EepromByte(image, pointerSlot + 1);
  // `end` is set to kStringsStart here, so an absent string never pushes the user area's start
  // forward.
  if (length == 0) {  // no string: allowed, reads as empty
    end = kStringsStart;
    return std::string();
  }
  // The descriptor must start inside the string area, have an even length of at least 2 and end at
  // or before the checksum word.
  if (offset < kStringsStart || length < 2 || length % 2 != 0 || offset + length > kStringsEnd) return std::nullopt;
  // The descriptor's own length byte must match the slot's length, and its second byte must be the
  // string type.
  if (EepromByte(image, offset) != length || EepromByte(image, offset + 1) != kStringDescriptorType)
    return std::nullopt;
  std::string text;
  for (size_t i = offset + 2; i < offset + length; i += 2) {
    uint8_t low = EepromByte(image, i);
    uint8_t high = EepromByte(image, i + 1);
    // A unit with a nonzero high byte or a low byte of 0x80 or more reads as '?', the same
    // substitution PutString makes when writing.
    text.push_back(high == 0 && low < 0x80 ? static_cast<char>(low) : '?');
  }
  end = offset + length;
  return text;
}

}  // namespace

uint8_t EepromByte(const EepromImage &image, size_t offset) {
  // An even offset is the word's low byte and an odd offset its high byte. For example, offset 3
  // is the high byte of word 1, which is the vendor id.
  uint16_t word = image[offset / 2];
  return static_cast<uint8_t>(offset % 2 ? word >> 8 : word & 0xFF);
}

void SetEepromByte(EepromImage &image, size_t offset, uint8_t value) {
  uint16_t &word = image[offset / 2];
  // Only the addressed byte changes; the mask keeps the other half of the word.
  word = offset % 2 ? static_cast<uint16_t>((word & 0x00FF) | (value << 8))
                    : static_cast<uint16_t>((word & 0xFF00) | value);
}

EepromImage BlankEeprom() {
  EepromImage image;
  image.fill(0xFFFF);
  return image;
}

// The texts must fit in 0xFE − 0xA0 = 94 bytes. Three headers take 6 of them, which leaves 44
// characters in total.
std::optional<EepromImage> BuildEeprom(const EepromStrings &strings, uint16_t vendorId, uint16_t productId) {
  // 6 is the three 2-byte descriptor headers, and each character adds 2 bytes.
  size_t needed = 6 + 2 * (strings.manufacturer.size() + strings.description.size() + strings.serial.size());
  if (kStringsStart + needed > kStringsEnd) return std::nullopt;
  // Value-initialised, so every byte not set below is 0. That includes the bytes after the serial,
  // which become the initial user area.
  EepromImage image{};
  SetEepromByte(image, 0x00, 0x01);  // synchronous 245 FIFO
  image[1] = vendorId;
  image[2] = productId;
  // Release number 0x0900, which TypeOf in device_scan.cpp lists as kind 8.
  image[3] = 0x0900;
  SetEepromByte(image, 0x08, 0x80);  // bus powered
  SetEepromByte(image, 0x09, 0xFA);  // 500 mA
  SetEepromByte(image, 0x1E, 0x56);
  size_t offset = kStringsStart;
  offset = PutString(image, offset, kStringPointers, strings.manufacturer);
  offset = PutString(image, offset, kStringPointers + 2, strings.description);
  // The offset after the serial is not needed. FindUserArea finds the area's start again from the
  // pointer slots.
  PutString(image, offset, kStringPointers + 4, strings.serial);
  // Sealing comes last so that the checksum covers every byte written above.
  SealEeprom(image);
  return image;
}

uint16_t EepromChecksum(const EepromImage &image) {
  // Starts at 0xAAAA, XORs each word in and rotates the sum left one bit. For example, a first
  // word of 0x0001 gives 0xAAAB, which rotates to 0x5557. Word 127 itself is not included.
  uint16_t sum = 0xAAAA;
  for (size_t i = 0; i < kChecksumWord; ++i) {
    sum ^= image[i];
    sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
  }
  return sum;
}

void SealEeprom(EepromImage &image) { image[kChecksumWord] = EepromChecksum(image); }

std::optional<EepromStrings> ReadEepromStrings(const EepromImage &image) {
  // The checksum is checked before any pointer is followed, so an image whose checksum fails never
  // has its slots read.
  if (image[kChecksumWord] != EepromChecksum(image)) return std::nullopt;
  size_t end = 0;
  auto manufacturer = GetString(image, kStringPointers, end);
  auto description = GetString(image, kStringPointers + 2, end);
  auto serial = GetString(image, kStringPointers + 4, end);
  if (!manufacturer || !description || !serial) return std::nullopt;
  return EepromStrings{*manufacturer, *description, *serial};
}

std::optional<UserArea> FindUserArea(const EepromImage &image) {
  if (!ReadEepromStrings(image)) return std::nullopt;
  size_t last = kStringsStart;
  // Walks the three slots again to find the largest descriptor end. `last` stays at kStringsStart
  // when every string is empty.
  for (size_t slot = kStringPointers; slot < kStringPointers + 6; slot += 2) {
    size_t end = kStringsStart;
    GetString(image, slot, end);
    if (end > last) last = end;
  }
  // Rounds an odd end up to even. For example, 0xB7 becomes 0xB8, giving 0xFE − 0xB8 = 70 bytes.
  last = (last + 1) & ~size_t{1};  // the user area starts on a word
  return UserArea{last, kStringsEnd - last};
}

size_t ReadUserArea(const EepromImage &image, const UserArea &area, uint8_t *out, size_t count) {
  // Copies min(count, area.size) bytes, so a large count is cut to the area's size.
  size_t n = count < area.size ? count : area.size;
  for (size_t i = 0; i < n; ++i) out[i] = EepromByte(image, area.offset + i);
  return n;
}

void WriteUserArea(EepromImage &image, const UserArea &area, const uint8_t *data, size_t count) {
  // Bytes past count keep their old values. The image is resealed even when count is 0.
  for (size_t i = 0; i < count && i < area.size; ++i) SetEepromByte(image, area.offset + i, data[i]);
  SealEeprom(image);
}

}  // namespace usbf
