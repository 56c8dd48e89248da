/*
 * Checks how CBoardList turns capture devices into numbered boards and how it builds the
 * fixed-size board block that DecodeBoardInfo reads back. Each device is made without a link,
 * wrapped by CDsp::ForCaptureDevice and passed to AddDsp. FinishBoards then sorts the boards by
 * key and fills Info(). CopyBoardInfo writes the little-endian block.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board_list.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

// Devices without a link: the board list only reads their channel count and identity.
struct Devices {
  // Owns the drivers so that the raw device pointers held by the boards stay valid for the whole
  // test.
  std::vector<std::unique_ptr<CVideoHardwareDriver>> all;
  CVideoHardwareDriver &Add(int channels, uint8_t model = 4) {
    // The device index is the driver's position in `all`. The second device added therefore has
    // the enumeration position 1, which CaptureDeviceIdentity expects as its boardKey.
    all.push_back(std::make_unique<CVideoHardwareDriver>(nullptr, static_cast<int>(all.size())));
    all.back()->SetChannelCount(channels);
    all.back()->SetBoardModel(model);
    return *all.back();
  }
};

// Replaces the key taken from the device, so a test can choose the sort order apart from the order
// of adding.
CDsp DspWithKey(CVideoHardwareDriver &device, uint32_t key) {
  CDsp dsp = CDsp::ForCaptureDevice(device);
  dsp.boardKey = key;
  return dsp;
}

TEST(BoardList, EveryCaptureDeviceGetsABoardOfItsOwn) {
  Devices devices;
  CBoardList boards;
  boards.AddDsp(CDsp::ForCaptureDevice(devices.Add(4)));
  boards.AddDsp(CDsp::ForCaptureDevice(devices.Add(4)));
  ASSERT_EQ(2, boards.BoardCount());
  for (int i = 0; i < 2; ++i) {
    CBoard *board = boards.BoardAt(i);
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(i + 1, board->number);
    EXPECT_EQ(1, board->videoCount);
    EXPECT_EQ(devices.all[static_cast<size_t>(i)].get(), board->CurrentDevice()->device);
    EXPECT_EQ(board, devices.all[static_cast<size_t>(i)]->Board());
  }
  EXPECT_EQ(nullptr, boards.BoardAt(2));
  EXPECT_EQ(nullptr, boards.BoardAt(-1));
  // The capture device count is only checked after FinishBoards, which fills Info().
  boards.FinishBoards();
  EXPECT_EQ(2, boards.Info().captureDeviceCount);
}

TEST(BoardList, SortKeepsTheOrderOfEqualKeys) {
  Devices devices;
  CBoardList boards;
  // Added with keys 5, 3, 3, so the boards are numbered 1, 2, 3 in that order.
  for (uint32_t key : {5u, 3u, 3u}) boards.AddDsp(DspWithKey(devices.Add(4), key));
  boards.FinishBoards();
  std::vector<int> keys, numbers;
  for (int i = 0; i < boards.BoardCount(); ++i) {
    keys.push_back(boards.BoardAt(i)->key);
    numbers.push_back(boards.BoardAt(i)->number);
  }
  EXPECT_EQ((std::vector<int>{3, 3, 5}), keys);
  // After the sort the keys read 3, 3, 5. The two boards with key 3 keep their adding order
  // (numbers 2 then 3), so the sort is stable and the numbers keep the adding order.
  EXPECT_EQ((std::vector<int>{2, 3, 1}), numbers);
}

TEST(BoardList, BoardBlockHasItsFixedLayout) {
  Devices devices;
  CBoardList boards;
  boards.AddDsp(DspWithKey(devices.Add(4, 27), 1));
  boards.AddDsp(DspWithKey(devices.Add(8, 4), 2));
  boards.FinishBoards();

  uint8_t block[kBoardInfoBytes];
  // Any byte that CopyBoardInfo leaves unwritten stays 0xEE and fails the zero checks below.
  std::fill(std::begin(block), std::end(block), 0xEE);
  boards.CopyBoardInfo(block);
  auto le32 = [&](size_t at) { return block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24; };
  auto le16 = [&](size_t at) { return block[at] | block[at + 1] << 8; };
  EXPECT_EQ(2, le32(0));
  EXPECT_EQ(2, le32(4));
  struct Entry {
    int record, kind, first, devices, channels;
  };
  // The record word is the board model (27, then 4). The first channel is a running sum: 0, then 0
  // + 4.
  const Entry expected[] = {{27, 0x8804, 0, 1, 4}, {4, 0x8804, 4, 1, 8}};
  for (size_t i = 0; i < 2; ++i) {
    // Entries start after an 8-byte header and are 372 bytes apart.
    const size_t at = 8 + i * 372;
    EXPECT_EQ(expected[i].record, le16(at + 0)) << i;
    EXPECT_EQ(expected[i].kind, le16(at + 2)) << i;
    EXPECT_EQ(expected[i].first, le32(at + 4)) << i;
    EXPECT_EQ(expected[i].devices, le32(at + 8)) << i;
    EXPECT_EQ(expected[i].channels, le32(at + 12)) << i;
    // The channel count appears twice, at offsets 12 and 16 of the entry.
    EXPECT_EQ(expected[i].channels, le32(at + 16)) << i;
    for (size_t b = 20; b < 372; ++b) ASSERT_EQ(0, block[at + b]) << i << " byte " << b;
  }
  // The space for the unused entries, up to kBoardInfoBytes, is zeroed as well.
  for (size_t b = 8 + 2 * 372; b < kBoardInfoBytes; ++b) ASSERT_EQ(0, block[b]) << b;

  BoardInfoBlock decoded;
  ASSERT_TRUE(DecodeBoardInfo(block, sizeof(block), decoded));
  EXPECT_EQ(4, decoded.boards[1].firstChannel);
  // A buffer one byte short is refused, and so is a count of 9, which is more than the eight
  // entries the block holds.
  EXPECT_FALSE(DecodeBoardInfo(block, sizeof(block) - 1, decoded));
  block[0] = 9;
  EXPECT_FALSE(DecodeBoardInfo(block, sizeof(block), decoded));
}

TEST(BoardList, BlockHoldsAtMostEightBoards) {
  Devices devices;
  CBoardList boards;
  for (int i = 0; i < 10; ++i) boards.AddDsp(CDsp::ForCaptureDevice(devices.Add(4)));
  boards.FinishBoards();
  EXPECT_EQ(10, boards.BoardCount());
  // The list keeps all 10 boards, but the block holds only 8, while the capture device count still
  // counts all 10.
  EXPECT_EQ(8, boards.Info().boardCount);
  EXPECT_EQ(10, boards.Info().captureDeviceCount);
  // The eighth board starts at 7 boards × 4 channels = 28.
  EXPECT_EQ(28, boards.Info().boards[7].firstChannel);
}

TEST(BoardList, DeviceChannelCountsAreBounded) {
  Devices devices;
  CBoardList boards;
  boards.AddDsp(CDsp::ForCaptureDevice(devices.Add(200)));
  boards.AddDsp(CDsp::ForCaptureDevice(devices.Add(-3)));
  boards.FinishBoards();
  // A count of 200 is cut down to 8, and -3 is raised to 0.
  EXPECT_EQ(8, boards.Info().boards[0].channelCount);
  EXPECT_EQ(0, boards.Info().boards[1].channelCount);
}

TEST(BoardList, CaptureDeviceIdentity) {
  Devices devices;
  devices.Add(4);
  CVideoHardwareDriver &device = devices.Add(8, 44);
  // The location splits into its low 16 bits (0x0034, deviceValue0) and its high 16 bits (0x0012,
  // deviceValue1).
  device.SetLocation(0x00120034);
  const CDsp dsp = CDsp::ForCaptureDevice(device);
  EXPECT_EQ(0x0034u, dsp.deviceValue0);
  EXPECT_EQ(0x0012u, dsp.deviceValue1);
  EXPECT_EQ(1u, dsp.boardKey);  // the enumeration position
  EXPECT_EQ(44u, dsp.recordWord);
  EXPECT_EQ(kCaptureDeviceKind, dsp.kind);
  EXPECT_STREQ("*Castora*", dsp.name.data());
}

}  // namespace
}  // namespace vexohw::test
