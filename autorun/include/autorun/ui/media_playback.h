// The media player's playback engine: GStreamer's playbin through its C API. Video frames come
// out of an application sink as 32-bit BGRx pictures, which the media player's view paints in
// its display area; sound comes out of a second application sink as 16-bit stereo at 44.1 kHz
// and goes to the process's wave-out output (ALSA, silent without a sound card).
//
// The engine lives on the user-interface thread; GStreamer's own streaming threads only hand the
// latest frame over under a lock and wake the view through a queued call, and write sound blocks
// to the output under the sound lock. Owned by its
// MediaPlayerControl.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "autorun/media_controls.h"
#include "platform/audio_out.h"

typedef struct _GstElement GstElement;

namespace autorun {

class GstMediaBackend final : public MediaBackend {
 public:
  // realTime false plays as fast as the machine decodes (tests: no waiting for the wall clock).
  explicit GstMediaBackend(bool realTime = true);
  ~GstMediaBackend() override;

  bool Open(const std::string &path) override;
  void Close() override;
  bool Play() override;
  bool Pause() override;
  bool Stop() override;
  bool Seek(int64_t positionMs) override;
  int64_t LengthMs() override;
  int64_t PositionMs() override;
  bool HasVideo() override;
  Mode GetMode() override;

  // The latest video frame (null before the first one).
  QImage LatestFrame();
  // Called on the user-interface thread after a new frame arrived.
  std::function<void()> onFrame;
  // Blocks until the media ends or fails, at most timeoutMs; true when it ended.
  bool WaitForEnd(uint32_t timeoutMs);

 private:
  static int OnNewSample(GstElement *sink, void *self);
  static int OnNewSound(GstElement *sink, void *self);
  void ReleaseSound();
  void DrainBus();
  bool SetState(int state);
  bool realTime_;
  GstElement *playbin_ = nullptr;
  GstElement *videoSink_ = nullptr;
  Mode mode_ = Mode::Closed;
  bool atEnd_ = false;  // the stream ended: playing again starts from the beginning
  // The last call was a seek that set the media going (its pipeline was still playing, as one
  // that reached its end stays): a Play right after it has nothing left to do.
  bool seekStartedPlay_ = false;
  std::mutex frameLock_;
  QImage frame_;
  std::shared_ptr<GstMediaBackend *> alive_;  // queued frame calls check it
  // Sound: the output and the blocks written to it, each owning its bytes until done.
  struct SoundBlock {
    std::vector<uint8_t> bytes;
    plat::WaveBlock block;
  };
  std::mutex soundLock_;
  std::unique_ptr<plat::AudioOut> soundOut_;
  bool soundFailed_ = false;
  std::deque<std::unique_ptr<SoundBlock>> soundBlocks_;
};

// Makes every media player play through GStreamer from now on.
void InstallGstMediaBackend(bool realTime = true);

}  // namespace autorun
