#include "camfilter/lenscast_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace lenscast {

namespace {

std::atomic_ref<int32_t> TrailerField(uint8_t *view, size_t field) {
  return std::atomic_ref<int32_t>(*reinterpret_cast<int32_t *>(view + kSlotTrailer + field));
}

// The trailer's width and height as the station last stored them.
void ReadTrailerSize(uint8_t *view, int &width, int &height) {
  width = TrailerField(view, kTrailerWidth).load(std::memory_order_relaxed);
  height = TrailerField(view, kTrailerHeight).load(std::memory_order_relaxed);
}

// The station is started only from a full path to a regular file it may run: PATH comes from a
// file any program of this user can write, and a relative path would depend on the working folder
// of whichever program opened the camera.
bool IsExecutableFile(const std::string &path) {
  struct stat st {};
  return path.front() == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string SlotName() {
  const char *name = std::getenv(kSlotNameVariable);
  return name && *name ? name : kSlotName;
}

MediaType MediaType::Yuy2(int width, int height) {
  MediaType type;
  type.valid = width > 0 && height > 0;
  type.width = width;
  type.height = height;
  type.imageSize = type.valid ? static_cast<size_t>(width) * static_cast<size_t>(height) * 2 : 0;
  return type;
}

bool PictureFits(int64_t width, int64_t height, size_t mappingSize) {
  if (width <= 0 || height <= 0 || width % 2 != 0) return false;
  return width * height * 2 <= static_cast<int64_t>(mappingSize);
}

bool PeekSlotPictureSize(const std::string &slotName, int &width, int &height) {
  plat::SharedMemory mapping;
  if (!mapping.Open(slotName) || mapping.Size() < kSlotSize) return false;
  int w = 0, h = 0;
  ReadTrailerSize(mapping.Data(), w, h);
  if (!PictureFits(w, h, kSlotSize)) return false;
  width = w;
  height = h;
  return true;
}

std::string FileNamePart(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

void LogStreamMessage(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  plat::DebugOutput(std::string("[NivoST Stream]-") + text + " ");
}

CLenscastStream::CLenscastStream(std::string slotName) : slotName_(std::move(slotName)) {
  RefreshPictureSize();
  closing_ = false;
  if (width_ != 0 && height_ != 0) mediaType_ = MediaType::Yuy2(width_, height_);
}

CLenscastStream::~CLenscastStream() { ClosePictureSlot(); }

// Takes the trailer's size when it is one a picture in this mapping can have; 0 x 0 (nothing
// written yet) is taken as it is. A size whose picture would not fit the slot is refused and the last
// good size kept, so nothing downstream is ever sized from it.
bool CLenscastStream::AdoptTrailerSize() {
  uint8_t *view = view_.load();
  if (!view) return false;
  int w = 0, h = 0;
  ReadTrailerSize(view, w, h);
  if ((w == 0 || h == 0) && w >= 0 && h >= 0) {
    width_ = w;
    height_ = h;
    return true;
  }
  if (!PictureFits(w, h, kSlotSize)) {
    LogStreamMessage("refused picture size %d x %d", w, h);
    return false;
  }
  width_ = w;
  height_ = h;
  return true;
}

bool CLenscastStream::OpenPictureSlot() {
  std::lock_guard hold(slotLock_);
  ClosePictureSlot();
  if (!mapping_.Open(slotName_)) return false;
  if (mapping_.Size() < kSlotSize) {
    // A slot shorter than the station's layout has no trailer where the station keeps it.
    LogStreamMessage("slot %s is %zu bytes, refused", slotName_.c_str(), mapping_.Size());
    mapping_.Close();
    return false;
  }
  view_ = mapping_.Data();
  AdoptTrailerSize();
  slotOpen_ = true;
  return true;
}

void CLenscastStream::ClosePictureSlot() {
  std::lock_guard hold(slotLock_);
  closing_ = true;
  while (busy_) plat::Sleep(kBusyPollMs);
  view_ = nullptr;
  mapping_.Close();
}

void CLenscastStream::RefreshPictureSize() {
  std::lock_guard hold(slotLock_);
  if (slotOpen_) {
    AdoptTrailerSize();
    return;
  }
  if (OpenPictureSlot()) return;
  StartStationIfAllowed();
}

// The station is started only when it allowed it (AUTORUN 1), names its program (PATH) and is not
// running already; then the slot is looked for once a second. A station that runs without a slot
// is left alone.
void CLenscastStream::StartStationIfAllowed() {
  const auto autorun = plat::RegGetDword(kStationKey, "AUTORUN");
  const auto path = plat::RegGetString(kStationKey, "PATH");
  if (!autorun || *autorun != 1 || !path || path->empty() || path->size() > kMaxStationPath) return;
  if (plat::FindProcessByName(FileNamePart(*path)) != 0) return;
  if (!IsExecutableFile(*path)) {
    LogStreamMessage("station program %s is not an executable file", path->c_str());
    return;
  }
  const pid_t started = plat::StartProgram(*path);
  if (started < 0) {
    LogStreamMessage("cannot start %s: %s", path->c_str(), std::strerror(-started));
    return;
  }
  plat::Sleep(kStationWaitMs);
  for (int tries = 0; tries < kSlotTries; ++tries) {
    if (OpenPictureSlot()) return;
    plat::Sleep(kStationWaitMs);
  }
  LogStreamMessage("no picture slot after starting %s", path->c_str());
}

bool CLenscastStream::GetMediaType(MediaType &type) {
  RefreshPictureSize();
  closing_ = false;
  if (width_ == 0 || height_ == 0) return false;
  type = mediaType_;
  return true;
}

void CLenscastStream::OnThreadCreate() {
  std::lock_guard hold(streamLock_);
  streamTime_ = 0;
  firstSample_ = true;
  interrupted_ = false;
}

// The first sample of a stream: the picture that waited in the slot may be as old as the moment
// the last reader stopped (or the station's start), so it is handed back unread; the station then
// writes its next one, which is waited for while the slot stays open.
bool CLenscastStream::AwaitCurrentPicture(uint8_t *view) {
  auto ready = TrailerField(view, kTrailerReady);
  int w = 0, h = 0;
  ReadTrailerSize(view, w, h);
  // A picture of another size is one this stream never takes: it is left as it is.
  if (ready.load(std::memory_order_acquire) == 1 && (w != mediaType_.width || h != mediaType_.height)) return false;
  int32_t waiting = 1;
  if (ready.compare_exchange_strong(waiting, 0, std::memory_order_acq_rel))
    LogStreamMessage("a picture nobody took was dropped; waiting for the next");
  const uint32_t start = plat::TickCount();
  while (ready.load(std::memory_order_acquire) != 1) {
    if (closing_ || interrupted_ || plat::TickCount() - start >= kFirstPictureWaitMs) return false;
    plat::Sleep(kBusyPollMs);
  }
  return true;
}

FillResult CLenscastStream::FillBuffer(uint8_t *data, size_t size, SampleTimes &times) {
  std::lock_guard hold(streamLock_);
  times.start = streamTime_;
  times.end = times.start + mediaType_.avgTimePerFrame;
  streamTime_ = times.end;
  // busy is raised before closing is looked at: the closing side raises closing before it looks
  // at busy, so one of the two always sees the other and the view is never unmapped under a copy.
  busy_ = true;
  FillResult result = FillResult::NotCopied;
  uint8_t *view = view_.load();
  if (closing_ || !data) {
    result = FillResult::EndOfStream;
  } else if (view && mediaType_.valid && size == mediaType_.imageSize) {
    if (firstSample_) {
      firstSample_ = false;
      AwaitCurrentPicture(view);
    }
    auto ready = TrailerField(view, kTrailerReady);
    int w = 0, h = 0;
    // Only a picture the station finished (ready 1) is taken: while ready is 0 the station may be
    // writing the next one into the same bytes.
    if (ready.load(std::memory_order_acquire) == 1) {
      ReadTrailerSize(view, w, h);
      if (w == mediaType_.width && h == mediaType_.height) {
        std::memcpy(data, view, mediaType_.imageSize);
        ready.store(0, std::memory_order_release);
        result = FillResult::Copied;
      }
    }
  }
  busy_ = false;
  return result;
}

}  // namespace lenscast
