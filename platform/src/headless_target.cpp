/*
 * Acts as a windowless video target that records what it is asked to present, so that tests can
 * inspect it. Present first consumes one scripted result: any result other than kDone is returned
 * without recording anything. Otherwise the picture is converted to packed RGB and stored as the
 * last presentation, a copy without pixels is appended to the history, and WaitForPresentations
 * callers are woken. Setters change visibility, client size and device failure, and counters
 * report present calls and device creations. Every member except the window handle is accessed
 * under mutex_.
 */
#include "platform/headless_target.h"

#include <chrono>

namespace plat {

namespace {

// Only a safety net for a broken test: presentations normally arrive within milliseconds.
constexpr auto kPresentationWaitLimit = std::chrono::seconds(60);

// Reads three bytes as blue, green, red and returns 0x00RRGGBB: bytes 0x10, 0x20, 0x30 give
// 0x302010.
uint32_t Pack(const uint8_t *bgr) { return uint32_t{bgr[2]} << 16 | uint32_t{bgr[1]} << 8 | bgr[0]; }

}  // namespace

std::vector<uint32_t> ToRgb32(const Picture &picture) {
  std::vector<uint32_t> out;
  // Null pixels or a width or height of zero or less give an empty vector.
  if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return out;
  const auto w = static_cast<size_t>(picture.width);
  out.assign(w * static_cast<size_t>(picture.height), 0);
  // Scratch row for one YUY2 line converted to four-byte BGRX. Other formats are read in place,
  // stepping by their own pixel size and packing the first three bytes of each pixel.
  std::vector<uint8_t> row(w * 4);
  for (int y = 0; y < picture.height; ++y) {
    // Rows are addressed by pitch, which may exceed width times pixel size.
    const uint8_t *in = picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch;
    const uint8_t *bgr = in;
    int step = BytesPerPixel(picture.format);
    if (picture.format == PixelFormat::kYuy2) {
      ConvertYuy2(in, picture.pitch, picture.width, 1, row.data(), static_cast<int>(row.size()), PixelFormat::kBgrx32);
      bgr = row.data();
      step = 4;
    }
    uint32_t *dst = out.data() + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) dst[x] = Pack(bgr + x * static_cast<size_t>(step));
  }
  return out;
}

HeadlessVideoTarget::HeadlessVideoTarget(Size client) : client_(client) { handle_ = RegisterWindow(*this); }

HeadlessVideoTarget::~HeadlessVideoTarget() { UnregisterWindow(handle_); }

void HeadlessVideoTarget::SetVisible(bool visible) {
  std::lock_guard<std::mutex> hold(mutex_);
  visible_ = visible;
}

void HeadlessVideoTarget::SetClientSize(Size size) {
  std::lock_guard<std::mutex> hold(mutex_);
  client_ = size;
}

void HeadlessVideoTarget::SetDeviceFailure(bool fail) {
  std::lock_guard<std::mutex> hold(mutex_);
  failDevices_ = fail;
}

void HeadlessVideoTarget::ScriptResults(const std::vector<PresentResult> &results) {
  std::lock_guard<std::mutex> hold(mutex_);
  script_.assign(results.begin(), results.end());
}

int HeadlessVideoTarget::Presentations() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int>(history_.size());
}

int HeadlessVideoTarget::PresentCalls() {
  std::lock_guard<std::mutex> hold(mutex_);
  return presentCalls_;
}

int HeadlessVideoTarget::DeviceCreations() {
  std::lock_guard<std::mutex> hold(mutex_);
  return deviceCreations_;
}

HeadlessVideoTarget::Presentation HeadlessVideoTarget::Last() {
  std::lock_guard<std::mutex> hold(mutex_);
  return last_;
}

std::vector<HeadlessVideoTarget::Presentation> HeadlessVideoTarget::History() {
  std::lock_guard<std::mutex> hold(mutex_);
  return history_;
}

// Compares against the total history since construction, not new arrivals: with one presentation
// recorded, a count of 2 waits for one more. Returns false once the 60-second limit passes.
bool HeadlessVideoTarget::WaitForPresentations(int count) {
  std::unique_lock<std::mutex> hold(mutex_);
  return presented_.wait_for(hold, kPresentationWaitLimit, [&] { return static_cast<int>(history_.size()) >= count; });
}

bool HeadlessVideoTarget::IsVisible() {
  std::lock_guard<std::mutex> hold(mutex_);
  return visible_;
}

Size HeadlessVideoTarget::ClientSize() {
  std::lock_guard<std::mutex> hold(mutex_);
  return client_;
}

bool HeadlessVideoTarget::CreateDevice() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++deviceCreations_;
  return !failDevices_;
}

PresentResult HeadlessVideoTarget::Present(const Picture &picture, const Rect &source, const Rect &target) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++presentCalls_;
    if (!script_.empty()) {
      const PresentResult result = script_.front();
      script_.pop_front();
      // A scripted kDone is consumed and the call goes on to record as usual.
      if (result != PresentResult::kDone) return result;
    }
  }
  Presentation p;
  p.format = picture.format;
  p.width = picture.width;
  p.height = picture.height;
  p.source = source;
  p.target = target;
  p.rgb = ToRgb32(picture);  // outside the lock: readers are not held up by the conversion
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // History entries carry no pixels; only last_ holds the converted image.
    Presentation summary = p;
    summary.rgb.clear();
    history_.push_back(std::move(summary));
    last_ = std::move(p);
  }
  presented_.notify_all();
  return PresentResult::kDone;
}

}  // namespace plat
