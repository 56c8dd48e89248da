// The virtual camera's picture source: the reader side of the station's output slot
// ("NivoShareMem0"), without any GStreamer type, so that the element, the device provider and the
// tests share one implementation.
//
// Threads: FillBuffer runs on the element's streaming thread; creation, GetMediaType,
// RefreshPictureSize and destruction run on the application's threads (state changes, caps
// queries). The station writes the slot from its own process; the two meet only through the
// slot's ready field (acquire load, release store), never through a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/shared_memory.h"

namespace lenscast {

// The slot as the station lays it out: one YUY2 picture from offset 0, and at the trailer four
// int32 values: ready, channel, width, height.
inline constexpr const char *kSlotName = "NivoShareMem0";
inline constexpr size_t kSlotSize = 4147200;
inline constexpr size_t kSlotTrailer = 4147184;
inline constexpr size_t kTrailerReady = 0;
inline constexpr size_t kTrailerChannel = 4;
inline constexpr size_t kTrailerWidth = 8;
inline constexpr size_t kTrailerHeight = 12;
// Tests point the camera at a slot of their own with this environment variable, so that a station
// running on the same machine is neither read nor disturbed.
inline constexpr const char *kSlotNameVariable = "VEXO_LENSCAST_SLOT";

inline constexpr const char *kFilterName = "NivoST01";           // the camera's name in device lists
inline constexpr const char *kObjectName = "Castora Video Capture";
inline constexpr const char *kStationKey = "Software\\NivoST";    // PATH and AUTORUN
inline constexpr size_t kMaxStationPath = 128;
inline constexpr int kDefaultWidth = 352;
inline constexpr int kDefaultHeight = 288;
inline constexpr int64_t kAvgTimePerFrame = 666666;  // 100 ns units: 15 pictures a second
inline constexpr int kFramesPerSecond = 15;
// The station start: a wait before the first look for the slot, then this many looks one wait apart.
inline constexpr uint32_t kStationWaitMs = 1000;
inline constexpr int kSlotTries = 20;
inline constexpr uint32_t kBusyPollMs = 10;
// A stream's first sample waits this long at most for the station's next picture (a channel
// without a signal sends one a second).
inline constexpr uint32_t kFirstPictureWaitMs = 1500;

// The name of the slot the camera reads: kSlotName, or the test's override.
std::string SlotName();

// The one media type the camera offers: YUY2 at the station's picture size, 15 a second.
struct MediaType {
  bool valid = false;
  int width = 0;
  int height = 0;
  int64_t avgTimePerFrame = kAvgTimePerFrame;
  size_t imageSize = 0;  // width x height x 2

  static MediaType Yuy2(int width, int height);
  bool operator==(const MediaType &) const = default;
};

// Whether a picture size read from the slot's trailer may be used: positive, an even width (YUY2
// carries pixels in pairs), and width x height x 2 within a mapping of mappingSize bytes. A zero
// width or height is not a size but the slot's "no picture yet".
bool PictureFits(int64_t width, int64_t height, size_t mappingSize);

// The picture size in an existing slot without starting anything (the device provider's probe).
// False when there is no slot, the mapping is short, or the size is refused.
bool PeekSlotPictureSize(const std::string &slotName, int &width, int &height);

// The part of a program path after its last separator ('/' or '\'), the whole text without one.
std::string FileNamePart(std::string_view path);

// A debug line with the camera's prefix, "[NivoST Stream]-<text> ", at most 1023 characters of text.
void LogStreamMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

struct SampleTimes {
  int64_t start = 0;  // 100 ns units
  int64_t end = 0;
};

enum class FillResult {
  Copied,      // a new picture from the slot is in the buffer, the slot's ready value is back at 0
  NotCopied,   // no new picture (none written since the last copy, no slot, another size)
  EndOfStream  // the slot is being closed, or there is no buffer
};

class CLenscastStream {
 public:
  // Sets the start values and takes the picture size with RefreshPictureSize, which may start the
  // station and wait for its slot (up to kSlotTries looks on the process clock). The media type is
  // fixed here from the size known then; a size of 0 leaves it invalid.
  explicit CLenscastStream(std::string slotName = SlotName());
  ~CLenscastStream();  // ClosePictureSlot
  CLenscastStream(const CLenscastStream &) = delete;
  CLenscastStream &operator=(const CLenscastStream &) = delete;

  // Application threads.
  void RefreshPictureSize();
  bool OpenPictureSlot();
  void ClosePictureSlot();
  // Refreshes the size and clears closing; false while the width or height is 0, else the pin's
  // media type (fixed at creation).
  bool GetMediaType(MediaType &type);
  bool CheckMediaType(const MediaType &type) const { return mediaType_.valid && type == mediaType_; }
  const MediaType &mediaType() const { return mediaType_; }
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }
  bool slotOpen() const { return slotOpen_.load(); }

  // Streaming thread.
  // A new stream: a picture waiting in the slot now was written before anybody asked for it (the
  // station writes the next one only once the last was taken), so the first sample does not take
  // it but waits for the station's next picture.
  void OnThreadCreate();
  // Stamps the next sample on the 15-a-second timeline, then copies a new picture of the media
  // type's size from the slot into data (size bytes) and hands the slot back (ready := 0). The
  // first sample of a stream drops the picture that waited and waits up to kFirstPictureWaitMs
  // (process clock) for the next one; without one it is NotCopied.
  FillResult FillBuffer(uint8_t *data, size_t size, SampleTimes &times);
  // The element's unlock: a first sample waiting for a picture gives up at once (NotCopied), and
  // so does every first sample until ResumeWaits.
  void InterruptWaits() { interrupted_ = true; }
  void ResumeWaits() { interrupted_ = false; }

 private:
  bool AdoptTrailerSize();
  bool AwaitCurrentPicture(uint8_t *view);  // streaming thread, busy raised
  void StartStationIfAllowed();

  const std::string slotName_;
  std::recursive_mutex slotLock_;  // opening, closing and refreshing from application threads
  std::atomic<int> width_{kDefaultWidth};
  std::atomic<int> height_{kDefaultHeight};
  plat::SharedMemory mapping_;
  std::atomic<uint8_t *> view_{nullptr};  // the slot picture; the trailer is view + kSlotTrailer
  std::atomic<bool> slotOpen_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> interrupted_{false};
  bool firstSample_ = true;  // under streamLock_: the next sample is a stream's first
  MediaType mediaType_;
  std::mutex streamLock_;  // the stream time and the copy (the filter's lock)
  int64_t streamTime_ = 0;
};

}  // namespace lenscast
