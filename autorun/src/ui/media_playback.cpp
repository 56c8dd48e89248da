#include "autorun/ui/media_playback.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/debug_output.h"

namespace autorun {
namespace {

void InitGst() {
  static bool done = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)done;
}

// Sound leaves as 16-bit stereo at 44.1 kHz, the wave-out output's plainest format.
constexpr int kSoundRate = 44100;
constexpr int kSoundChannelsOut = 2;

// How long a state change or a seek may take to preroll: generous, as a loaded machine decodes
// the first frame slowly, yet bounded, so that a stalled stream does not hold the window forever.
constexpr GstClockTime kStateChangeBound = 60 * GST_SECOND;

}  // namespace

GstMediaBackend::GstMediaBackend(bool realTime)
    : realTime_(realTime), alive_(std::make_shared<GstMediaBackend *>(this)) {
  InitGst();
}

GstMediaBackend::~GstMediaBackend() {
  *alive_ = nullptr;
  Close();
}

int GstMediaBackend::OnNewSample(GstElement *sink, void *data) {
  auto *self = static_cast<GstMediaBackend *>(data);
  GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_EOS;
  GstCaps *caps = gst_sample_get_caps(sample);
  GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0, height = 0;
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (s && gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) && buffer &&
      width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // BGRx rows are 4-byte aligned, so the stride is width * 4; a short buffer is dropped.
    const size_t stride = static_cast<size_t>(width) * 4;
    if (map.size >= stride * static_cast<size_t>(height)) {
      QImage image(map.data, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32);
      std::lock_guard lock(self->frameLock_);
      self->frame_ = image.copy();
    }
    gst_buffer_unmap(buffer, &map);
    std::weak_ptr<GstMediaBackend *> alive = self->alive_;
    if (QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [alive] {
        if (auto p = alive.lock(); p && *p && (*p)->onFrame) (*p)->onFrame();
      }, Qt::QueuedConnection);
    }
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

int GstMediaBackend::OnNewSound(GstElement *sink, void *data) {
  auto *self = static_cast<GstMediaBackend *>(data);
  GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
  if (!sample) return GST_FLOW_EOS;
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    std::lock_guard lock(self->soundLock_);
    // Blocks the output has played are freed; the output opens with the first block.
    if (self->soundOut_) {
      while (plat::WaveBlock *done = self->soundOut_->TakeDone()) {
        (void)done;
        self->soundBlocks_.pop_front();
      }
    } else if (!self->soundFailed_) {
      self->soundOut_ = plat::CreateAudioOut();
      plat::WaveFormat format{kSoundChannelsOut, kSoundRate, 16};
      if (!self->soundOut_ || self->soundOut_->Open(format, nullptr) != plat::AudioResult::kOk) {
        plat::DebugOutput("autorun: no sound output for the media player");
        self->soundOut_.reset();
        self->soundFailed_ = true;
      }
    }
    if (self->soundOut_ && map.size > 0) {
      auto block = std::make_unique<SoundBlock>();
      block->bytes.assign(map.data, map.data + map.size);
      block->block.data = block->bytes.data();
      block->block.bytes = block->bytes.size();
      if (self->soundOut_->Write(&block->block) == plat::AudioResult::kOk) self->soundBlocks_.push_back(std::move(block));
    }
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// Called with the streaming threads stopped or paused: what is queued stops at once.
void GstMediaBackend::ReleaseSound() {
  std::lock_guard lock(soundLock_);
  if (soundOut_) {
    soundOut_->Reset();
    while (soundOut_->TakeDone()) {
    }
    soundOut_->Close();
    soundOut_.reset();
  }
  soundBlocks_.clear();
  soundFailed_ = false;
}

bool GstMediaBackend::SetState(int state) {
  if (!playbin_) return false;
  GstStateChangeReturn r = gst_element_set_state(playbin_, static_cast<GstState>(state));
  if (r == GST_STATE_CHANGE_FAILURE) return false;
  if (r == GST_STATE_CHANGE_ASYNC) {
    // Opening prerolls the first frame: wait for it (bounded), not for time to pass. A change
    // still under way after the bound did not happen: an unprerolled player knows no length.
    r = gst_element_get_state(playbin_, nullptr, nullptr, kStateChangeBound);
    if (r == GST_STATE_CHANGE_ASYNC) plat::DebugOutput("autorun: the media did not get ready in time");
  }
  return r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL;
}

bool GstMediaBackend::Open(const std::string &path) {
  Close();
  GError *error = nullptr;
  gchar *uri = gst_filename_to_uri(path.c_str(), &error);
  if (!uri) {
    if (error) g_error_free(error);
    return false;
  }
  playbin_ = gst_element_factory_make("playbin", nullptr);
  videoSink_ = gst_element_factory_make("appsink", nullptr);
  if (!playbin_ || !videoSink_) {
    plat::DebugOutput("autorun: GStreamer's playbin or appsink is missing");
    g_free(uri);
    if (videoSink_) gst_object_unref(videoSink_);
    videoSink_ = nullptr;
    Close();
    return false;
  }
  GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
  g_object_set(videoSink_, "caps", caps, "emit-signals", TRUE, "sync", realTime_ ? TRUE : FALSE, "max-buffers", 2,
               "drop", FALSE, nullptr);
  gst_caps_unref(caps);
  g_signal_connect(videoSink_, "new-sample", G_CALLBACK(OnNewSample), this);
  GstElement *soundSink = gst_element_factory_make("appsink", nullptr);
  if (soundSink) {
    GstCaps *soundCaps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                             "interleaved", "rate", G_TYPE_INT, kSoundRate, "channels", G_TYPE_INT,
                                             kSoundChannelsOut, nullptr);
    g_object_set(soundSink, "caps", soundCaps, "emit-signals", TRUE, "sync", realTime_ ? TRUE : FALSE, nullptr);
    gst_caps_unref(soundCaps);
    g_signal_connect(soundSink, "new-sample", G_CALLBACK(OnNewSound), this);
    g_object_set(playbin_, "audio-sink", soundSink, nullptr);
  }
  g_object_set(playbin_, "uri", uri, "video-sink", videoSink_, nullptr);
  g_free(uri);
  if (!SetState(GST_STATE_PAUSED)) {
    plat::DebugOutput("autorun: cannot play " + path);
    Close();
    return false;
  }
  mode_ = Mode::Stopped;
  return true;
}

void GstMediaBackend::Close() {
  if (playbin_) {
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);  // owns the sinks
  }
  ReleaseSound();
  playbin_ = videoSink_ = nullptr;
  mode_ = Mode::Closed;
  atEnd_ = false;
  seekStartedPlay_ = false;
  std::lock_guard lock(frameLock_);
  frame_ = QImage();
}

bool GstMediaBackend::Play() {
  // Seek and Play together restart a player: when the seek already set the media going, the end
  // the bus may hold by now is that of the play-through just asked for, not a reason to start
  // it once more (an engine faster than real time can finish it within the seek).
  if (std::exchange(seekStartedPlay_, false) && mode_ == Mode::Playing) return true;
  DrainBus();
  if (mode_ == Mode::Closed) return false;
  // Playing again after the end starts from the beginning. The end is known from the stream's
  // end message, not from the position, which may stop short of the length: a pipeline left at
  // its end does not play again without a seek.
  if (mode_ == Mode::Stopped && (atEnd_ || (LengthMs() > 0 && PositionMs() >= LengthMs())) && !Seek(0)) return false;
  seekStartedPlay_ = false;  // this Play's own seek
  if (!SetState(GST_STATE_PLAYING)) return false;
  mode_ = Mode::Playing;
  return true;
}

bool GstMediaBackend::Pause() {
  seekStartedPlay_ = false;
  if (mode_ == Mode::Closed || !SetState(GST_STATE_PAUSED)) return false;
  mode_ = Mode::Paused;
  return true;
}

bool GstMediaBackend::Stop() {
  seekStartedPlay_ = false;
  if (mode_ == Mode::Closed || !SetState(GST_STATE_PAUSED)) return false;
  ReleaseSound();
  mode_ = Mode::Stopped;
  return true;
}

bool GstMediaBackend::Seek(int64_t positionMs) {
  seekStartedPlay_ = false;
  if (!playbin_) return false;
  // An end already on the bus belongs to the play-through before the seek: taken off now, it
  // cannot later stop the media the seek sets going.
  DrainBus();
  bool ok = gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                    static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    std::max<int64_t>(positionMs, 0) * GST_MSECOND);
  if (ok) {
    GstState current = GST_STATE_VOID_PENDING;
    gst_element_get_state(playbin_, &current, nullptr, kStateChangeBound);
    atEnd_ = false;
    // A pipeline in the playing state plays on from the new position, a player stopped at its
    // end included: the media is going again.
    if (current == GST_STATE_PLAYING) {
      mode_ = Mode::Playing;
      seekStartedPlay_ = true;
    }
  }
  return ok;
}

int64_t GstMediaBackend::LengthMs() {
  seekStartedPlay_ = false;
  gint64 length = 0;
  if (!playbin_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) || length < 0) return 0;
  return length / GST_MSECOND;
}

int64_t GstMediaBackend::PositionMs() {
  seekStartedPlay_ = false;
  gint64 position = 0;
  if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) || position < 0) return 0;
  return position / GST_MSECOND;
}

bool GstMediaBackend::HasVideo() {
  gint videos = 0;
  if (playbin_) g_object_get(playbin_, "n-video", &videos, nullptr);
  return videos > 0;
}

void GstMediaBackend::DrainBus() {
  if (!playbin_) return;
  GstBus *bus = gst_element_get_bus(playbin_);
  while (GstMessage *message =
             gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    // The end or a failure leaves the player stopped.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) plat::DebugOutput("autorun: media playback failed");
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) atEnd_ = true;
    mode_ = Mode::Stopped;
    gst_message_unref(message);
  }
  gst_object_unref(bus);
}

QImage GstMediaBackend::LatestFrame() {
  std::lock_guard lock(frameLock_);
  return frame_;
}

MediaBackend::Mode GstMediaBackend::GetMode() {
  seekStartedPlay_ = false;
  DrainBus();
  return mode_;
}

bool GstMediaBackend::WaitForEnd(uint32_t timeoutMs) {
  seekStartedPlay_ = false;
  if (!playbin_) return false;
  GstBus *bus = gst_element_get_bus(playbin_);
  GstMessage *message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  if (!message) return false;
  bool ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  gst_message_unref(message);
  if (ended) atEnd_ = true;
  mode_ = Mode::Stopped;
  return ended;
}

void InstallGstMediaBackend(bool realTime) {
  SetMediaBackendMaker([realTime] { return std::make_unique<GstMediaBackend>(realTime); });
}

}  // namespace autorun
