// The EEPROM image layout the driver, the simulator and the provisioning image share.

#include "eeprom_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using usbf::EepromImage;

// Dereferences BuildEeprom's result unchecked, so these three texts must fit the image; the two
// numbers end up as words of the image, and word 1 of the provisioning image is checked against
// the first one below.
EepromImage Sample() { return *usbf::BuildEeprom({"VEXO", "DUDIR04 Test", "DU123"}, 0x0403, 0x6014); }

TEST(EepromImage, TextsRoundTrip) {
  auto strings = usbf::ReadEepromStrings(Sample());
  ASSERT_TRUE(strings);
  EXPECT_EQ(strings->manufacturer, "VEXO");
  EXPECT_EQ(strings->description, "DUDIR04 Test");
  EXPECT_EQ(strings->serial, "DU123");
}

TEST(EepromImage, BlankOrCorruptedImagesHaveNoTexts) {
  EXPECT_FALSE(usbf::ReadEepromStrings(usbf::BlankEeprom()));
  EXPECT_FALSE(usbf::FindUserArea(usbf::BlankEeprom()));
  EepromImage flipped = Sample();
  // Bit 8 of word 3 is flipped without calling SealEeprom, so the stored checksum no longer
  // matches and the reader refuses the image.
  flipped[3] ^= 0x0100;
  EXPECT_FALSE(usbf::ReadEepromStrings(flipped));

  // A string pointer that leads past the checksum is refused even with a matching checksum.
  EepromImage outside = Sample();
  usbf::SetEepromByte(outside, 0x10, 0xF0);
  usbf::SetEepromByte(outside, 0x11, 0x20);
  // Resealing after the byte writes makes the checksum match again, so only the pointer check can
  // reject this image.
  usbf::SealEeprom(outside);
  EXPECT_FALSE(usbf::ReadEepromStrings(outside));
}

TEST(EepromImage, TextsThatDoNotFitAreRefused) {
  // Sixty characters against the 12-character description Sample builds.
  std::string longText(60, 'x');
  EXPECT_FALSE(usbf::BuildEeprom({"VEXO", longText, "DU000001"}, 0x0403, 0x6014));
}

TEST(EepromImage, UserAreaLiesBetweenTheTextsAndTheChecksum) {
  EepromImage image = Sample();
  auto area = usbf::FindUserArea(image);
  ASSERT_TRUE(area);
  // Each text takes 2 + 2 × its length bytes: "VEXO" 2 + 8 = 10, "DUDIR04 Test" 2 + 24 = 26,
  // "DU123" 2 + 10 = 12.
  size_t textsEnd = usbf::kStringsStart + 10 + 26 + 12;
  EXPECT_EQ(area->offset, textsEnd);
  // kChecksumWord is a word index; times 2 gives its byte offset, where the user area must end.
  EXPECT_EQ(area->offset + area->size, usbf::kChecksumWord * 2);
}

TEST(EepromImage, ProvisioningImageIsA256ByteImageOfACaptureDevice) {
  std::FILE *file = std::fopen(DEVICEHW_IMAGE, "rb");
  ASSERT_NE(file, nullptr);
  // 300 bytes is more than one image, so a longer file reads past kEepromBytes and fails the size
  // check.
  unsigned char bytes[300];
  size_t n = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  ASSERT_EQ(n, usbf::kEepromBytes);
  EepromImage image{};
  // Little-endian: byte 2w is the low half of word w and byte 2w + 1 the high half.
  for (size_t w = 0; w < usbf::kEepromWords; ++w) image[w] = static_cast<uint16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8);
  auto strings = usbf::ReadEepromStrings(image);
  ASSERT_TRUE(strings);
  // rfind from position 0 returns 0 only when the description starts with "DUDIR04".
  EXPECT_EQ(strings->description.rfind("DUDIR04", 0), 0u);
  EXPECT_EQ(image[1], 0x0403);
}

}  // namespace
