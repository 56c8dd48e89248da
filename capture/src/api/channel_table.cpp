/*
 * Carries out the channel record's locked text and preview fields, the reset of both tables, the
 * mapping of a channel index onto a device and sub-channel, and a bounded UTF-16 to UTF-8
 * conversion. Each text and preview setter and getter takes the record's own lock, so a reader
 * gets text and positions, or window and rectangle, from one write. MapChannel walks the spans
 * that BoardSpans builds from the board information block.
 */
#include "channel_table.h"

#include <algorithm>
#include <cstring>

namespace vexohw {

void ChannelRecord::SetOsdText(const char *utf8, int16_t x, int16_t y) {
  std::lock_guard<std::mutex> lock(textLock_);
  // Clearing the whole field first means a shorter text leaves no bytes of the previous one
  // behind, and a null text leaves the field all zero.
  std::memset(osd_.text, 0, sizeof(osd_.text));
  if (utf8 == nullptr) {
    osd_.textX = -1;
    osd_.textY = -1;
    return;
  }
  // At most sizeof - 1 bytes are copied, so the last byte keeps the zero from the memset; a longer
  // text is cut by bytes, possibly inside a multi-byte character.
  std::strncpy(osd_.text, utf8, sizeof(osd_.text) - 1);
  osd_.textX = x;
  osd_.textY = y;
}

void ChannelRecord::SetTimePosition(int16_t x, int16_t y) {
  std::lock_guard<std::mutex> lock(textLock_);
  osd_.timeX = x;
  osd_.timeY = y;
}

OsdTextSnapshot ChannelRecord::OsdText() const {
  std::lock_guard<std::mutex> lock(textLock_);
  return osd_;
}

void ChannelRecord::SetPreviewTarget(VexoWindowHandle window, const VexoRect &rect) {
  std::lock_guard<std::mutex> lock(textLock_);
  preview_.window = window;
  preview_.rect = rect;
}

PreviewTarget ChannelRecord::Preview() const {
  std::lock_guard<std::mutex> lock(textLock_);
  return preview_;
}

void ChannelRecord::Reset(int ownIndex) {
  // InitDSPs resets the tables while its new preview thread already reads the indexes: the
  // index is written only when the record is first given its place.
  if (index != ownIndex) index = ownIndex;
  device = -1;
  subChannel = 0;
  handle = -1;
  devicePtr = nullptr;
  lastRawFrame = nullptr;
  captureOn = 0;
  osdOn = 0;
  videoLost = 0;
  droppedCaptured = 0;
  droppedMainStream = 0;
  maskOn = 0;
  motionDetectionOn = 0;
  motionPrecision = kDefaultMotionPrecision;
  bitrateControlMode = 0;
  ibpPattern = kDefaultIbpPattern;
  quantI = kDefaultQuantI;
  quantP = kDefaultQuantP;
  quantB = kDefaultQuantB;
  frameRateShare = kDefaultFrameRateShare;
  targetBitRate = kDefaultTargetBitRate;
  osdColor1 = kDefaultOsdColor;
  osdColor2 = kDefaultOsdColor;
  maskRects.clear();
  // Asks for the old mask storage to be given back, not only emptied.
  maskRects.shrink_to_fit();
  maskCount = 0;
  encoderPictureFormat = 0;
  previewOn = 1;
  // The snapshots are cleared under the lock, so a concurrent OsdText or Preview sees either the
  // old or the cleared values, never a mix.
  std::lock_guard<std::mutex> lock(textLock_);
  osd_ = OsdTextSnapshot{};
  preview_ = PreviewTarget{};
}

void ChannelStreamInfo::Reset(int ownIndex) {
  index = ownIndex;
  subChannel = -1;
  openIndex = -1;
  captureOn = 0;
  streamType = kDefaultStreamType;
  audioPreviewOn = 0;
  devicePtr = nullptr;
}

void ChannelTables::Reset() {
  for (int i = 0; i < kMaxChannels; ++i) {
    records[i].Reset(i);
    streams[i].Reset(i);
    mainSequence[i] = 0;
    subSequence[i] = 0;
    qcifSequence[i] = 0;
  }
}

std::vector<BoardSpan> BoardSpans(const BoardInfoBlock &block) {
  std::vector<BoardSpan> spans;
  // A negative count gives no spans; a count above kMaxBoards reads only the first kMaxBoards
  // entries.
  const int count = std::clamp(block.boardCount, 0, kMaxBoards);
  for (int i = 0; i < count; ++i) {
    const BoardInfoEntry &entry = block.boards[i];
    spans.push_back(BoardSpan{entry.firstChannel, entry.deviceCount, entry.channelCount});
  }
  return spans;
}

bool MapChannel(const std::vector<BoardSpan> &boards, int index, int &device, int &subChannel) {
  int channel = 0;  // running channel counter over the boards
  int base = 0;     // running device base
  for (const BoardSpan &board : boards) {
    const int first = board.firstChannel;
    const int count = board.channelCount;
    // Example: board 0 has first 0, 2 devices, 4 channels; board 1 has first 4, 1 device, 4
    // channels. Index 5 misses board 0, so channel becomes 4 and base 2; on board 1 the counter
    // reaches 5 at j 0, k 1, giving device 2, sub-channel 1.
    if (count > 0 && index >= first && index - first < count) {
      // The running counter walks the board's channels from its first device on; since the
      // counter reaches the index within the first device's turn, every channel of the board
      // lands on that device.
      int c = channel;
      for (int j = 0; j < board.deviceCount; ++j) {
        for (int k = 0; k < count; ++k) {
          if (c == index) {
            device = base + j;
            subChannel = k;
            return true;
          }
          ++c;
        }
      }
    }
    // Negative counts add nothing, so a malformed board does not shift the channels or device
    // bases of the boards after it.
    if (count > 0) channel += count;
    base += board.deviceCount > 0 ? board.deviceCount : 0;
  }
  return false;
}

std::string Utf16ToUtf8Bounded(const uint16_t *text, size_t maxUnits, size_t maxBytes) {
  std::string out;
  if (text == nullptr) return out;
  size_t i = 0;
  // Reading stops at a zero unit or after maxUnits units, so the input need not be terminated
  // within that range.
  while (i < maxUnits && text[i] != 0) {
    uint32_t cp = text[i++];
    // A high surrogate joins a following low one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600 and uses both units. A high surrogate last in range, or followed by anything else,
    // becomes U+FFFD and the next unit is read on its own.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i < maxUnits && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i] - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Standard UTF-8 lengths: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
    // four; U+FFFD takes three.
    char bytes[4];
    size_t n;
    if (cp < 0x80) {
      bytes[0] = static_cast<char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (out.size() + n > maxBytes) break;  // a longer text is cut before the character
    out.append(bytes, n);
  }
  return out;
}

}  // namespace vexohw
