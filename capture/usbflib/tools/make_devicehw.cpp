// Writes the EEPROM provisioning image "devicehw.dll": 128 little-endian 16-bit words that the
// capture library writes unchanged into an unprogrammed capture device's bridge EEPROM.
//   make_devicehw <output file>

#include <cstdio>

#include "eeprom_image.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_devicehw <output file>\n");
    return 2;
  }
  // The description must begin with "DUDIR04": that is how the capture library knows its devices.
  auto image = usbf::BuildEeprom({"VEXO", "DUDIR04 USB Video Capture", "DU000000"}, 0x0403, 0x6014);
  if (!image) return 1;
  unsigned char bytes[usbf::kEepromBytes];
  for (size_t i = 0; i < usbf::kEepromBytes; ++i) bytes[i] = usbf::EepromByte(*image, i);
  std::FILE *file = std::fopen(argv[1], "wb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  ok = std::fclose(file) == 0 && ok;
  return ok ? 0 : 1;
}
