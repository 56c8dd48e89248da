// Boards: the capture devices grouped and ordered, and the board information block that maps
// channel numbers onto devices and is handed to the host.
//
// Threads: the list is filled and finished on the host's thread during initialisation, before
// any device thread reads it; afterwards it is only read. No lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexohw {

class CVideoHardwareDriver;

inline constexpr uint32_t kCaptureDeviceKind = 0x8804;  // the only kind this library creates
inline constexpr uint32_t kOtherCaptureKind = 0x8808;   // also counted as a capture device
inline constexpr int kMaxBoards = 8;                    // entries in the board information block
inline constexpr size_t kNameBytes = 64;

using BoardName = std::array<char, kNameBytes>;
BoardName DefaultBoardName();  // "*Castora*"

// One device as the board list sees it; boards keep copies.
struct CDsp {
  CVideoHardwareDriver *device = nullptr;  // not owned
  uint32_t deviceValue0 = 0;
  uint32_t deviceValue1 = 0;
  uint32_t boardKey = 0;    // groups devices into boards and orders the boards
  uint32_t recordWord = 0;  // goes into the board information block
  uint32_t kind = kCaptureDeviceKind;
  BoardName name = DefaultBoardName();
  uint32_t audioMarker = 0;  // 0: a video device

  // The entry for a capture device, from its identity fields.
  static CDsp ForCaptureDevice(CVideoHardwareDriver &device);
  int ChannelCount() const;  // the device's, 0 without a device
};

class CBoard {
 public:
  std::vector<std::unique_ptr<CDsp>> videoDevices;
  std::vector<std::unique_ptr<CDsp>> audioDevices;  // never filled by this library
  int key = 0;
  int audioCount = 0;
  int videoCount = 0;
  int number = 0;  // 1 for the first board created, then 2, 3, ...
  int deviceLimit = 2;
  int channelCount = 0;
  BoardName name = DefaultBoardName();
  uint32_t value = 0;

  // The device the board-indexed exports use: the first video device, chosen on first use.
  // Null when the board has none.
  CDsp *CurrentDevice();

 private:
  friend class CBoardList;
  void Add(const CDsp &dsp);
  CDsp *current_ = nullptr;
};

// Board information block: 2984 bytes, little-endian, as the host receives it.
struct BoardInfoEntry {
  uint16_t recordWord = 0;    // of the board's first video device
  uint16_t deviceKind = 0;    // low 16 bits, of the board's first video device
  int32_t firstChannel = 0;   // sum of the channel counts of the boards before it
  int32_t deviceCount = 0;    // video devices
  int32_t channelCount = 0;
  int32_t channelCountAgain = 0;
  uint8_t reserved[352] = {};
};
static_assert(sizeof(BoardInfoEntry) == 372, "board entry is 372 bytes");

struct BoardInfoBlock {
  int32_t boardCount = 0;          // entries in use (at most kMaxBoards)
  int32_t captureDeviceCount = 0;  // devices of kind 0x8804 or 0x8808 added
  BoardInfoEntry boards[kMaxBoards];
};
static_assert(sizeof(BoardInfoBlock) == 2984, "board information block is 2984 bytes");

inline constexpr size_t kBoardInfoBytes = 2984;
void EncodeBoardInfo(const BoardInfoBlock &block, uint8_t (&out)[kBoardInfoBytes]);
// False when fewer than kBoardInfoBytes are given or the board count is outside 0..8.
bool DecodeBoardInfo(const uint8_t *data, size_t length, BoardInfoBlock &block);

class CBoardList {
 public:
  // Files one device: a capture device gets a board of its own.
  void AddDsp(const CDsp &dsp);
  // Sorts the boards by key (equal keys keep their order) and fills the information block.
  void FinishBoards();

  int BoardCount() const { return static_cast<int>(boards_.size()); }
  int CaptureDeviceCount() const { return captureDevices_; }
  // Null for an index outside 0..BoardCount()-1.
  CBoard *BoardAt(int index);
  const BoardInfoBlock &Info() const { return info_; }
  void CopyBoardInfo(uint8_t (&out)[kBoardInfoBytes]) const { EncodeBoardInfo(info_, out); }

 private:
  CBoard &NewBoard(const CDsp &dsp);

  std::vector<std::unique_ptr<CBoard>> boards_;
  int captureDevices_ = 0;
  BoardInfoBlock info_;
};

}  // namespace vexohw
