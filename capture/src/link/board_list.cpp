/*
 * Groups capture devices into boards and turns the result into the 2984-byte little-endian board
 * information block. AddDsp files each device as it is found: a capture-kind video device opens a
 * new board, and a device with a nonzero audio marker joins every board whose video device shares
 * its location, with a present driver told its board. FinishBoards runs once all devices are in;
 * it orders the boards by key and fills the block, which EncodeBoardInfo writes out and
 * DecodeBoardInfo reads back. Boards own copies of the CDsp entries, not the drivers they point
 * to.
 */
#include "board_list.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

bool IsCaptureKind(uint32_t kind) { return kind == kCaptureDeviceKind || kind == kOtherCaptureKind; }

using plat::GetLe16;
using plat::PutLe16;
// Signed block fields are stored as the bit pattern of their 32-bit two's complement and read back
// the same way.
void PutLe32(uint8_t *p, int32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }
int32_t GetLe32(const uint8_t *p) { return static_cast<int32_t>(plat::GetLe32(p)); }

constexpr size_t kHeaderBytes = 8;
constexpr size_t kEntryBytes = sizeof(BoardInfoEntry);

}  // namespace

// The copy includes the terminating zero, and the rest of the array stays zero.
BoardName DefaultBoardName() {
  BoardName name{};
  constexpr char kDefault[] = "*Castora*";
  std::memcpy(name.data(), kDefault, sizeof(kDefault));
  return name;
}

CDsp CDsp::ForCaptureDevice(CVideoHardwareDriver &device) {
  const std::array<uint16_t, 4> identity = device.IdentityFields();
  CDsp dsp;
  dsp.device = &device;
  dsp.deviceValue0 = identity[0];
  dsp.deviceValue1 = identity[1];
  dsp.boardKey = identity[2];
  dsp.recordWord = identity[3];
  dsp.kind = kCaptureDeviceKind;
  return dsp;
}

int CDsp::ChannelCount() const { return device ? device->ChannelCount() : 0; }

// Picked on the first call and kept, so later calls return the cached device.
CDsp *CBoard::CurrentDevice() {
  if (!current_ && !videoDevices.empty()) current_ = videoDevices.front().get();
  return current_;
}

// The marker picks the list: 0 files the copy as a video device, any other value as an audio
// device. Only capture kinds are kept, so the counts cover those alone.
void CBoard::Add(const CDsp &dsp) {
  if (!IsCaptureKind(dsp.kind)) return;  // other kinds are not kept
  auto copy = std::make_unique<CDsp>(dsp);
  if (dsp.audioMarker == 0) {
    videoDevices.push_back(std::move(copy));
    ++videoCount;
  } else {
    audioDevices.push_back(std::move(copy));
    ++audioCount;
  }
}

CBoard &CBoardList::NewBoard(const CDsp &dsp) {
  auto board = std::make_unique<CBoard>();
  // Numbers follow creation order and are not changed by the later sort.
  board->number = BoardCount() + 1;
  board->key = static_cast<int>(dsp.boardKey);
  board->Add(dsp);
  boards_.push_back(std::move(board));
  CBoard &added = *boards_.back();
  if (dsp.device) dsp.device->SetBoard(&added);
  added.channelCount += dsp.ChannelCount();
  return added;
}

void CBoardList::AddDsp(const CDsp &dsp) {
  const bool capture = IsCaptureKind(dsp.kind);
  if (capture) ++captureDevices_;
  if (capture && dsp.audioMarker == 0) {
    NewBoard(dsp);
    return;
  }
  // Reaching here with marker 0 means a non-capture kind, so room is false on every board and the
  // device gets a board of its own, where Add keeps no copy but its channels are still counted.
  if (dsp.audioMarker == 0) {
    for (auto &board : boards_) {
      const bool room = capture && board->videoCount < board->deviceLimit &&
                        std::count_if(board->videoDevices.begin(), board->videoDevices.end(),
                                      [&](const auto &d) { return d->kind == dsp.kind; }) < 2;
      if (static_cast<uint32_t>(board->key) == dsp.boardKey && room) {
        board->Add(dsp);
        if (dsp.device) dsp.device->SetBoard(board.get());
        board->channelCount += dsp.ChannelCount();
        return;
      }
    }
    NewBoard(dsp);
    return;
  }
  // An audio device joins every board whose video device sits at the same location.
  const int32_t location = dsp.device ? dsp.device->Location() : -1;
  // A device without a driver matches video devices whose location is -1, and a device that
  // matches no board is filed nowhere.
  for (auto &board : boards_) {
    const bool sameLocation =
        std::any_of(board->videoDevices.begin(), board->videoDevices.end(),
                    [&](const auto &d) { return d->device && d->device->Location() == location; });
    if (!sameLocation) continue;
    board->Add(dsp);
    if (dsp.device) dsp.device->SetBoard(board.get());
  }
}

CBoard *CBoardList::BoardAt(int index) {
  return index >= 0 && index < BoardCount() ? boards_[static_cast<size_t>(index)].get() : nullptr;
}

void CBoardList::FinishBoards() {
  // Must run after the last AddDsp. Boards past the eighth stay in the list but are left out of
  // the block. First channels are running sums, so boards with 4, 8 and 4 channels start at 0, 4
  // and 12.
  std::stable_sort(boards_.begin(), boards_.end(), [](const auto &a, const auto &b) { return a->key < b->key; });
  info_ = BoardInfoBlock{};
  info_.boardCount = std::min(BoardCount(), kMaxBoards);  // the block holds eight boards
  info_.captureDeviceCount = captureDevices_;
  int32_t firstChannel = 0;
  for (int i = 0; i < info_.boardCount; ++i) {
    CBoard &board = *boards_[static_cast<size_t>(i)];
    BoardInfoEntry &entry = info_.boards[i];
    if (!board.videoDevices.empty()) {
      entry.deviceKind = static_cast<uint16_t>(board.videoDevices.front()->kind);
      entry.recordWord = static_cast<uint16_t>(board.videoDevices.front()->recordWord);
    }
    entry.deviceCount = board.videoCount;
    entry.channelCount = board.channelCount;
    entry.channelCountAgain = board.channelCount;
    entry.firstChannel = firstChannel;
    firstChannel += board.channelCount;
  }
}

void EncodeBoardInfo(const BoardInfoBlock &block, uint8_t (&out)[kBoardInfoBytes]) {
  std::memset(out, 0, sizeof(out));
  PutLe32(out + 0, block.boardCount);
  PutLe32(out + 4, block.captureDeviceCount);
  for (size_t i = 0; i < static_cast<size_t>(kMaxBoards); ++i) {
    const BoardInfoEntry &e = block.boards[i];
    // Entry i starts at 8 + 372 i, so the eighth ends at 8 + 8 x 372 = 2984. Entries past
    // boardCount are written too.
    uint8_t *p = out + kHeaderBytes + i * kEntryBytes;
    PutLe16(p + 0, e.recordWord);
    PutLe16(p + 2, e.deviceKind);
    PutLe32(p + 4, e.firstChannel);
    PutLe32(p + 8, e.deviceCount);
    PutLe32(p + 12, e.channelCount);
    PutLe32(p + 16, e.channelCountAgain);
    std::memcpy(p + 20, e.reserved, sizeof(e.reserved));
  }
}

bool DecodeBoardInfo(const uint8_t *data, size_t length, BoardInfoBlock &block) {
  if (!data || length < kBoardInfoBytes) return false;
  const int32_t boards = GetLe32(data);
  // Only the count is checked, and all eight entries are read whatever it is.
  if (boards < 0 || boards > kMaxBoards) return false;
  block = BoardInfoBlock{};
  block.boardCount = boards;
  block.captureDeviceCount = GetLe32(data + 4);
  for (size_t i = 0; i < static_cast<size_t>(kMaxBoards); ++i) {
    const uint8_t *p = data + kHeaderBytes + i * kEntryBytes;
    BoardInfoEntry &e = block.boards[i];
    e.recordWord = GetLe16(p + 0);
    e.deviceKind = GetLe16(p + 2);
    e.firstChannel = GetLe32(p + 4);
    e.deviceCount = GetLe32(p + 8);
    e.channelCount = GetLe32(p + 12);
    e.channelCountAgain = GetLe32(p + 16);
    std::memcpy(e.reserved, p + 20, sizeof(e.reserved));
  }
  return true;
}

}  // namespace vexohw
