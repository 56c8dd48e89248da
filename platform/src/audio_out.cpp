// The shared queue of the audio outputs, the silent and recording backends, the recording itself,
// the default-output factory and the software volume.
#include "platform/audio_out.h"

#include <algorithm>
#include <utility>

#include "audio_out_queue.h"
#include "platform/clock.h"

namespace plat {

// Accepts only mono or stereo, 8 or 16 bits per sample, at 1000 to 192000 samples per second; for
// example 44100 Hz stereo 16-bit passes, while three channels or 24 bits are refused.
bool IsPlayableFormat(const WaveFormat &format) {
  return (format.channels == 1 || format.channels == 2) && (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         format.samplesPerSecond >= 1000 && format.samplesPerSecond <= 192000;
}

// ---- QueuedAudioOut ------------------------------------------------------------------------------

AudioResult QueuedAudioOut::QueryFormat(const WaveFormat &format) {
  return IsPlayableFormat(format) ? AudioResult::kOk : AudioResult::kBadFormat;
}

// control_ serialises Open, Write, Reset and Close. open_ is set only after StartDevice succeeds,
// so a failed start leaves the output closed and Open may be tried again.
AudioResult QueuedAudioOut::Open(const WaveFormat &format, Event *doneEvent) {
  std::lock_guard<std::mutex> control(control_);
  if (open_) return AudioResult::kAlreadyOpen;
  if (const AudioResult query = QueryFormat(format); query != AudioResult::kOk) return query;
  {
    // The format and the done event are stored under mutex_ because the device side (timer
    // callbacks, writer threads) reads them.
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    doneEvent_ = doneEvent;
  }
  if (const AudioResult started = StartDevice(format); started != AudioResult::kOk) return started;
  open_ = true;
  return AudioResult::kOk;
}

AudioResult QueuedAudioOut::Write(WaveBlock *block) {
  std::lock_guard<std::mutex> control(control_);
  if (!open_) return AudioResult::kNotOpen;
  if (!block || !block->data) return AudioResult::kInvalid;
  // Trims the caller's block down to whole frames. With a 4-byte frame, 10 bytes become 8, and 3
  // bytes become 0 and are refused.
  const size_t frame = std::max<size_t>(1, format_.BlockAlign());
  block->bytes -= block->bytes % frame;
  if (block->bytes == 0) return AudioResult::kInvalid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A block still queued or not yet taken back is refused: Finish and MarkDone find blocks by
    // pointer, so the same block must never be in the queues twice.
    if (std::find(queued_.begin(), queued_.end(), block) != queued_.end() ||
        std::find(done_.begin(), done_.end(), block) != done_.end())
      return AudioResult::kInvalid;  // still the output's
    block->done = false;
    queued_.push_back(block);
  }
  // Called after mutex_ is released because backends call Front and Finish from here, which take
  // that non-recursive mutex.
  BlockQueued(*block);
  return AudioResult::kOk;
}

// Hands back finished blocks in the order they finished; null when none is waiting.
WaveBlock *QueuedAudioOut::TakeDone() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (done_.empty()) return nullptr;
  WaveBlock *block = done_.front();
  done_.pop_front();
  return block;
}

AudioResult QueuedAudioOut::Reset() {
  std::lock_guard<std::mutex> control(control_);
  if (!open_) return AudioResult::kNotOpen;
  // The backend is halted first so that it no longer reads any block once that block moves to
  // done_, where its owner may free it.
  Halt();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!queued_.empty()) {
      MarkDone(queued_.front());
      queued_.pop_front();
    }
  }
  Resume();
  return AudioResult::kOk;
}

AudioResult QueuedAudioOut::Close() {
  std::lock_guard<std::mutex> control(control_);
  if (!open_) return AudioResult::kNotOpen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Close refuses with kStillPlaying while blocks are queued; Shutdown therefore resets first.
    if (!queued_.empty()) return AudioResult::kStillPlaying;
  }
  StopDevice();
  open_ = false;
  return AudioResult::kOk;
}

// The volumes are atomics and need no lock; a backend reads them again for each block or chunk it
// writes.
AudioResult QueuedAudioOut::SetVolume(uint16_t left, uint16_t right) {
  left_ = left;
  right_ = right;
  return AudioResult::kOk;
}

AudioResult QueuedAudioOut::GetVolume(uint16_t &left, uint16_t &right) {
  left = left_.load();
  right = right_.load();
  return AudioResult::kOk;
}

void QueuedAudioOut::Shutdown() {
  Reset();
  Close();
}

WaveBlock *QueuedAudioOut::Front() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.empty() ? nullptr : queued_.front();
}

// Only the front block can be finished. A late callback for a block that Reset already handed back
// finds another front, or none, and returns false.
bool QueuedAudioOut::Finish(WaveBlock *block) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queued_.empty() || queued_.front() != block) return false;
  queued_.pop_front();
  MarkDone(block);
  return true;
}

// The caller holds mutex_. The done event is set once for each block, whether it was played or
// reset.
void QueuedAudioOut::MarkDone(WaveBlock *block) {
  block->done = true;
  done_.push_back(block);
  if (doneEvent_) doneEvent_->Set();
}

// ---- Silent and recording backends ---------------------------------------------------------------

namespace {

// Plays nothing: the front block is done once its playing time has passed on the process clock.
// With a recording, every open, write, reset and close is also kept there.
class SilentAudioOut final : public QueuedAudioOut {
 public:
  explicit SilentAudioOut(std::shared_ptr<AudioRecording> recording) : recording_(std::move(recording)) {}
  // Shutdown runs here rather than in a base destructor, so that the virtual StopDevice and Halt
  // still reach this class.
  ~SilentAudioOut() override { Shutdown(); }

  AudioBackend Backend() const override { return recording_ ? AudioBackend::kRecording : AudioBackend::kSilent; }

 protected:
  AudioResult StartDevice(const WaveFormat &format) override {
    if (recording_) recording_->RecordOpen(format);
    return AudioResult::kOk;
  }
  void StopDevice() override {
    StopTimer();  // nothing is queued any more, so normally none runs
    if (recording_) recording_->RecordClose();
  }
  void BlockQueued(const WaveBlock &block) override {
    if (recording_) recording_->RecordWrite(Format(), block.data, block.bytes, LeftVolume(), RightVolume());
    std::lock_guard<std::mutex> lock(timerMutex_);
    // A timer is started only when none runs; a block queued behind a playing one is scheduled by
    // Played when the earlier block ends.
    if (!halted_ && timer_ == 0) PlayFront();
  }
  void Halt() override {
    {
      std::lock_guard<std::mutex> lock(timerMutex_);
      halted_ = true;
    }
    // halted_ is set before the timer is stopped, so BlockQueued cannot start a new timer in
    // between.
    StopTimer();
    if (recording_) recording_->RecordReset();
  }
  void Resume() override {
    std::lock_guard<std::mutex> lock(timerMutex_);
    halted_ = false;
    // After a Reset the queue is empty, so usually nothing is scheduled here.
    if (timer_ == 0) PlayFront();
  }

 private:
  void StopTimer() {
    TimerId running = 0;
    {
      std::lock_guard<std::mutex> lock(timerMutex_);
      std::swap(running, timer_);
    }
    // Without timerMutex_, which the callback takes; once killed the callback is not running.
    if (running) TimeKillEvent(running);
  }

  // timerMutex_ held: schedules the end of the front block, when there is one.
  void PlayFront() {
    WaveBlock *front = Front();
    if (!front) return;
    // The duration is ceil(bytes × 1000 / bytes per second), at least 1 ms. For example, 1000
    // bytes at 44100 bytes per second give 1044099 / 44100 = 23 ms. A zero rate is raised to 1 to
    // avoid dividing by zero.
    const uint64_t perSecond = std::max<uint32_t>(1, Format().BytesPerSecond());
    const uint64_t ms = std::max<uint64_t>(1, (front->bytes * 1000 + perSecond - 1) / perSecond);
    // The result is clamped to 32 bits. The callback carries the block it was set for, so Finish
    // can check that this block is still the front one.
    timer_ = TimeSetEvent(static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu)), false,
                          [this, front](TimerId id, uintptr_t) { Played(id, front); });
  }

  void Played(TimerId id, WaveBlock *block) {
    std::lock_guard<std::mutex> lock(timerMutex_);
    // StopTimer has cleared timer_, or a newer timer replaced it, so this callback is stale and
    // does nothing.
    if (timer_ != id) return;  // halted meanwhile
    timer_ = 0;
    Finish(block);
    // Chains straight on to the next queued block unless a halt came first.
    if (!halted_) PlayFront();
  }

  std::shared_ptr<AudioRecording> recording_;
  std::mutex timerMutex_;
  TimerId timer_ = 0;
  bool halted_ = false;
};

std::mutex g_factoryMutex;
AudioOutFactory g_factory;

}  // namespace

std::unique_ptr<AudioOut> CreateSilentAudioOut() { return std::make_unique<SilentAudioOut>(nullptr); }

namespace {

// Reports the ALSA backend yet plays nothing: query and open answer kNoDevice, every other call
// answers kNotOpen, and TakeDone never finds a block.
class RefusingAudioOut final : public AudioOut {
 public:
  AudioBackend Backend() const override { return AudioBackend::kAlsa; }
  AudioResult QueryFormat(const WaveFormat &) override { return AudioResult::kNoDevice; }
  AudioResult Open(const WaveFormat &, Event *) override { return AudioResult::kNoDevice; }
  AudioResult Write(WaveBlock *) override { return AudioResult::kNotOpen; }
  WaveBlock *TakeDone() override { return nullptr; }
  AudioResult Reset() override { return AudioResult::kNotOpen; }
  AudioResult Close() override { return AudioResult::kNotOpen; }
  AudioResult SetVolume(uint16_t, uint16_t) override { return AudioResult::kNotOpen; }
  AudioResult GetVolume(uint16_t &, uint16_t &) override { return AudioResult::kNotOpen; }
};

}  // namespace

std::unique_ptr<AudioOut> CreateRefusingAudioOut() { return std::make_unique<RefusingAudioOut>(); }

std::unique_ptr<AudioOut> CreateRecordingAudioOut(std::shared_ptr<AudioRecording> recording) {
  // A null recording is replaced by a fresh one, so this output always records.
  if (!recording) recording = std::make_shared<AudioRecording>();
  return std::make_unique<SilentAudioOut>(std::move(recording));
}

std::unique_ptr<AudioOut> CreateAudioOut() {
  // The factory is copied under the lock and called outside it, so a factory may itself call
  // SetAudioOutFactory without deadlocking. A factory that returns null falls back to ALSA.
  AudioOutFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    factory = g_factory;
  }
  if (factory)
    if (std::unique_ptr<AudioOut> out = factory()) return out;
  return CreateAlsaAudioOut();
}

AudioOutFactory SetAudioOutFactory(AudioOutFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  // Returns the factory it replaced, which lets scoped installers restore it.
  std::swap(factory, g_factory);
  return factory;
}

ScopedAudioRecording::ScopedAudioRecording() : recording_(std::make_shared<AudioRecording>()) {
  std::shared_ptr<AudioRecording> recording = recording_;
  // The lambda shares the recording, so writes through any output created while this guard lives
  // land in recording_. Nested guards restore their factories in reverse order.
  previous_ = SetAudioOutFactory([recording] { return CreateRecordingAudioOut(recording); });
}

ScopedAudioRecording::~ScopedAudioRecording() { SetAudioOutFactory(std::move(previous_)); }

// ---- AudioRecording ------------------------------------------------------------------------------

std::vector<AudioRecording::Written> AudioRecording::Blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

std::vector<uint8_t> AudioRecording::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  // Concatenates the written blocks in write order, with volume not applied.
  for (const Written &block : blocks_) out.insert(out.end(), block.bytes.begin(), block.bytes.end());
  return out;
}

size_t AudioRecording::BlockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

int AudioRecording::Opens() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(opens_.size());
}

int AudioRecording::Closes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closes_;
}

int AudioRecording::Resets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resets_;
}

bool AudioRecording::LastFormat(WaveFormat &format) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // False, with format untouched, when nothing was opened since construction or the last Clear.
  if (opens_.empty()) return false;
  format = opens_.back();
  return true;
}

void AudioRecording::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.clear();
  opens_.clear();
  closes_ = 0;
  resets_ = 0;
}

void AudioRecording::RecordOpen(const WaveFormat &format) {
  std::lock_guard<std::mutex> lock(mutex_);
  opens_.push_back(format);
}

void AudioRecording::RecordClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++closes_;
}

void AudioRecording::RecordReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++resets_;
}

void AudioRecording::RecordWrite(const WaveFormat &format, const uint8_t *data, size_t bytes, uint16_t left,
                                 uint16_t right) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copies the samples as written, before any volume, and keeps the volumes beside them.
  blocks_.push_back({format, std::vector<uint8_t>(data, data + bytes), left, right});
}

// ---- Volume --------------------------------------------------------------------------------------

namespace {

// Computes s × v / kFullVolume in 64 bits, truncated toward zero. A zero volume gives silence and
// full volume leaves the sample unchanged.
int Scale(int sample, uint16_t volume) { return static_cast<int>(static_cast<int64_t>(sample) * volume / kFullVolume); }

}  // namespace

void ApplyVolume(const WaveFormat &format, uint8_t *data, size_t bytes, uint16_t left, uint16_t right) {
  // Returns early when there is nothing to change: left at full, and right at full or unused
  // because the format is mono.
  if (!data || (left == kFullVolume && (right == kFullVolume || format.channels == 1))) return;
  const bool stereo = format.channels == 2;
  if (format.bitsPerSample == 8) {
    for (size_t i = 0; i < bytes; ++i) {
      // 8-bit samples are unsigned and centred on 128; in stereo even bytes are left and odd bytes
      // right. At zero volume, 200 becomes 128.
      const uint16_t volume = stereo && (i & 1) ? right : left;
      data[i] = static_cast<uint8_t>(128 + Scale(data[i] - 128, volume));
    }
  } else if (format.bitsPerSample == 16) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      // 16-bit samples are signed little-endian, and sample i/2 is right when odd in stereo. A
      // trailing odd byte is left alone, as are formats of other bit depths.
      const uint16_t volume = stereo && ((i / 2) & 1) ? right : left;
      const auto sample = static_cast<int16_t>(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
      const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(Scale(sample, volume)));
      data[i] = static_cast<uint8_t>(scaled & 0xFF);
      data[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
  }
}

}  // namespace plat
