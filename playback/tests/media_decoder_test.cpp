// The decoders through the playback library's own code: MPEG-4 frames decoded by CXvidDecoder
// against ffmpeg's decode of the same stream, the key-frame and size rules, and ADPCM blocks made
// by the suite's encoder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "adpcm_decoder.h"
#include "audio/adpcm_codec.h"
#include "media_fixtures.h"
#include "xvid_decoder.h"

namespace vexoplay {
namespace {

using test::Bytes;

constexpr size_t kPictureBuffer = 4194304;  // a player's work buffer

TEST(MediaXvidDecoder, FfmpegStreamMatchesFfmpegDecode) {
  test::TempFolder folder;
  const std::vector<Bytes> frames = test::FfmpegMpeg4Frames(folder, 352, 288, 12, 6);
  ASSERT_EQ(12u, frames.size());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(frames), 352, 288);
  ASSERT_EQ(12u, reference.size());

  CXvidDecoder decoder;
  Bytes picture(kPictureBuffer);
  for (size_t i = 0; i < frames.size(); ++i) {
    int width = 0, height = 0;
    // The bytes consumed: the frame, less the stuffing ffmpeg's encoder may leave after it.
    const int used = decoder.Decode(frames[i], picture, width, height);
    ASSERT_GE(used, static_cast<int>(frames[i].size()) - 1) << "frame " << i;
    ASSERT_LE(used, static_cast<int>(frames[i].size())) << "frame " << i;
    if (i == 0) {
      EXPECT_EQ(352, width);
      EXPECT_EQ(288, height);
    } else {
      EXPECT_EQ(0, width) << "only an announced size other than the known one changes the caller's size";
    }
    // Two decoders of the same standard differ only by their inverse transforms' rounding.
    const test::PictureMatch match = test::Compare(picture, reference[i], 352, 288);
    EXPECT_GT(match.lumaPsnr, 45) << "frame " << i;
    EXPECT_GT(match.chromaPsnr, 45) << "frame " << i;
  }
}

TEST(MediaXvidDecoder, NothingBeforeTheFirstKeyFrame) {
  test::TempFolder folder;
  const std::vector<Bytes> frames = test::FfmpegMpeg4Frames(folder, 176, 144, 5, 3);
  ASSERT_EQ(5u, frames.size());
  CXvidDecoder decoder;
  Bytes picture(kPictureBuffer, 0xAB);
  int width = 176, height = 144;
  // A P frame with no volume header and no key frame before it: refused, picture untouched.
  EXPECT_EQ(-1, decoder.Decode(frames[1], picture, width, height));
  EXPECT_EQ(-1, decoder.Decode(frames[2], picture, width, height));
  EXPECT_EQ(0xAB, picture[0]);
  // The key frame with its volume header: its length, and the size it announces.
  width = height = 0;
  EXPECT_GE(decoder.Decode(frames[3], picture, width, height), static_cast<int>(frames[3].size()) - 1);
  EXPECT_EQ(176, width);
  EXPECT_EQ(144, height);
  EXPECT_GT(decoder.Decode(frames[4], picture, width, height), 0);
  // Reset forgets the key frame.
  decoder.Reset();
  EXPECT_EQ(-1, decoder.Decode(frames[4], picture, width, height));
}

TEST(MediaXvidDecoder, StreamSwitchingSizeReportsItOnTheNewKeyFrame) {
  test::TempFolder folder;
  const std::vector<Bytes> small = test::FfmpegMpeg4Frames(folder, 352, 288, 3, 3, "small.avi");
  const std::vector<Bytes> large = test::FfmpegMpeg4Frames(folder, 704, 576, 3, 3, "large.avi");
  ASSERT_EQ(3u, small.size());
  ASSERT_EQ(3u, large.size());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(large), 704, 576);
  ASSERT_EQ(3u, reference.size());

  CXvidDecoder decoder;
  Bytes picture(kPictureBuffer);
  int width = 0, height = 0;
  for (const Bytes &f : small) ASSERT_GT(decoder.Decode(f, picture, width, height), 0);
  EXPECT_EQ(352, width);
  EXPECT_EQ(288, height);
  for (size_t i = 0; i < large.size(); ++i) {
    ASSERT_GE(decoder.Decode(large[i], picture, width, height), static_cast<int>(large[i].size()) - 1);
    EXPECT_EQ(704, width);
    EXPECT_EQ(576, height);
    EXPECT_GT(test::Compare(picture, reference[i], 704, 576).lumaPsnr, 45) << "frame " << i;
  }
}

// A stream turned on its side keeps the picture's area: the new width must still be taken, or the
// rows are written at the old stride past the buffer's end. The buffer is exactly the picture.
TEST(MediaXvidDecoder, ASwitchToAnotherShapeOfTheSameAreaTakesTheNewSize) {
  test::TempFolder folder;
  const std::vector<Bytes> wide = test::FfmpegMpeg4Frames(folder, 352, 288, 2, 2, "wide.avi");
  const std::vector<Bytes> tall = test::FfmpegMpeg4Frames(folder, 288, 352, 2, 2, "tall.avi");
  ASSERT_EQ(2u, wide.size());
  ASSERT_EQ(2u, tall.size());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(tall), 288, 352);
  ASSERT_EQ(2u, reference.size());

  CXvidDecoder decoder;
  Bytes picture(352 * 288 * 2);
  int width = 352, height = 288;
  for (const Bytes &f : wide) ASSERT_GT(decoder.Decode(f, picture, width, height), 0);
  for (size_t i = 0; i < tall.size(); ++i) {
    width = 352;
    height = 288;
    ASSERT_GE(decoder.Decode(tall[i], picture, width, height), static_cast<int>(tall[i].size()) - 1) << "frame " << i;
    EXPECT_EQ(288, decoder.Width());
    EXPECT_EQ(352, decoder.Height());
    if (i == 0) {
      EXPECT_EQ(288, width);
      EXPECT_EQ(352, height);
    }
    EXPECT_GT(test::Compare(picture, reference[i], 288, 352).lumaPsnr, 45) << "frame " << i;
  }
}

// A picture narrower than xvidcore's 16-pixel row groups, in a buffer of exactly its size followed
// by a guard: the picture matches ffmpeg's decode and nothing is written past it (xvidcore is not
// instrumented, so the guard shows what the sanitizer cannot).
TEST(MediaXvidDecoder, APictureNarrowerThanSixteenPixelsStaysInsideItsBuffer) {
  test::TempFolder folder;
  const std::vector<Bytes> frames = test::FfmpegMpeg4Frames(folder, 10, 64, 2, 2, "narrow.avi");
  ASSERT_EQ(2u, frames.size());
  const std::vector<Bytes> reference = test::FfmpegDecode420(folder, test::Concatenate(frames), 10, 64);
  ASSERT_EQ(2u, reference.size());

  constexpr size_t kPicture = 10 * 64 * 2, kGuard = 4096;
  CXvidDecoder decoder;
  Bytes buffer(kPicture + kGuard, 0x5A);
  for (size_t i = 0; i < frames.size(); ++i) {
    int width = 10, height = 64;
    ASSERT_GE(decoder.Decode(frames[i], std::span<uint8_t>(buffer.data(), kPicture), width, height),
              static_cast<int>(frames[i].size()) - 1) << "frame " << i;
    for (size_t at = kPicture; at < buffer.size(); ++at) ASSERT_EQ(0x5A, buffer[at]) << "frame " << i << ", byte " << at;
    EXPECT_GT(test::Compare(buffer, reference[i], 10, 64).lumaPsnr, 45) << "frame " << i;
  }
}

TEST(MediaXvidDecoder, PictureLargerThanTheBufferIsRefusedNotWritten) {
  test::TempFolder folder;
  const std::vector<Bytes> frames = test::FfmpegMpeg4Frames(folder, 352, 288, 2, 2);
  ASSERT_EQ(2u, frames.size());
  CXvidDecoder decoder;
  // One byte short of a 352 x 288 YUY2 picture: ASan would see any write past it.
  Bytes picture(352 * 288 * 2 - 1, 0x11);
  int width = 0, height = 0;
  EXPECT_EQ(-1, decoder.Decode(frames[0], picture, width, height));
  EXPECT_EQ(352, width) << "the size is still learnt";
  EXPECT_EQ(-1, decoder.Decode(frames[1], picture, width, height));
  for (uint8_t byte : picture) ASSERT_EQ(0x11, byte);
}

TEST(MediaXvidDecoder, CreateTwiceKeepsTheInstanceAndGarbageIsRefused) {
  CXvidDecoder decoder;
  ASSERT_TRUE(decoder.HasInstance());
  EXPECT_EQ(-1, decoder.Create(1, 1));
  EXPECT_TRUE(decoder.HasInstance());
  EXPECT_EQ(0, decoder.Destroy());
  EXPECT_FALSE(decoder.HasInstance());
  Bytes picture(kPictureBuffer);
  int width = 0, height = 0;
  const Bytes payload = {0, 0, 1, 0xB6, 0x55};
  EXPECT_EQ(-1, decoder.Decode(payload, picture, width, height)) << "no instance";
  EXPECT_EQ(0, decoder.Create(0, 0));
  // Bytes that are no MPEG-4 at all, then an empty payload.
  Bytes noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  EXPECT_EQ(-1, decoder.Decode(noise, picture, width, height));
  EXPECT_EQ(-1, decoder.Decode({}, picture, width, height));
  EXPECT_EQ(0, width);
}

// ---- ADPCM -------------------------------------------------------------------------------------

TEST(MediaAdpcmDecoder, DecodesTheSuitesBlocks) {
  // A 440 Hz tone through the suite's encoder (16-bit input), decoded by the player's decoder.
  std::array<uint8_t, 2 * 320> input{};
  for (int i = 0; i < 320; ++i) {
    const auto s = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * i / 8000.0)));
    plat::PutLe16(input.data() + 2 * i, static_cast<uint16_t>(s));
  }
  auto encoder = adpcm::AdpcmCodec::Create(CAdpcmDecoder::kCodecKind);
  ASSERT_TRUE(encoder);
  std::array<uint8_t, adpcm::AdpcmBlockBytes(320)> block{};
  ASSERT_EQ(168, encoder->Encode(input, 320, block));

  CAdpcmDecoder decoder;
  EXPECT_EQ(1, decoder.Create());
  std::array<int16_t, 5120> output{};  // the players' 10240-byte audio buffer
  uint32_t count = 0;
  EXPECT_EQ(1, decoder.Decode(block, output, count));
  ASSERT_EQ(320u, count);
  double error = 0;
  for (int i = 0; i < 320; ++i) error += std::abs(output[i] - static_cast<int16_t>(plat::GetLe16(input.data() + 2 * i)));
  EXPECT_LT(error / 320, 400) << "the decoded tone follows the input";
}

TEST(MediaAdpcmDecoder, DamagedBlocksStaySilent) {
  CAdpcmDecoder decoder;
  std::array<int16_t, 16> output{};
  struct Case {
    const char *what;
    Bytes block;
    size_t outputSamples;
  };
  const Case cases[] = {
      {"shorter than its header", {1, 2, 3}, 16},
      {"step index above 88", {0, 0, 0, 0, 89, 0, 0, 0, 0x12}, 16},
      {"step index with a high byte", {0, 0, 0, 0, 0, 0, 0, 1, 0x12}, 16},
      {"more samples than the output holds", Bytes(8 + 9, 0x33), 16},
      {"no output", Bytes(8 + 2, 0x33), 0},
  };
  for (const Case &c : cases) {
    uint32_t count = 0;
    EXPECT_EQ(1, decoder.Decode(c.block, std::span<int16_t>(output.data(), c.outputSamples), count)) << c.what;
    EXPECT_EQ(0u, count) << c.what;
  }
}

}  // namespace
}  // namespace vexoplay
