// Threads, buffers and the USB reader of CaptureEngine. The supervisor is in supervisor.cpp.
#include "capture_engine.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "capture_operations.h"
#include "channel_table.h"
#include "debug_log.h"
#include "decoder_boards.h"
#include "device_channels.h"
#include "device_enumerator.h"
#include "library_state.h"
#include "picture_buffer_lengths.h"
#include "vexo_cap_app.h"
#include "video_hardware_driver.h"

namespace vexohw {
namespace {

// Length of the reader's pause in each pass, in milliseconds. RecoverLink also waits this long
// between closing the link and listing devices.
constexpr uint32_t kReaderPauseMs = 1;
// Sleep taken after every ListDevices call, once the device table lock has been released.
constexpr uint32_t kListPauseMs = 1;
// Cap on the entries ListDevices reports, which matches the 8 slots of its result array.
constexpr int kMaxListed = 8;
// When the bridge's ListDevices returns this status, ListDevices keeps only those listed locations
// that the device table already holds, and it reads no device details.
constexpr FT_STATUS kListKnownOnly = 3;
// The location list takes one word per attached device and no capacity: room for a full bus.
constexpr size_t kLocationWords = 128;

// Short stream tag used in encoder thread names. For example, the sub stream of device position 2,
// channel 5 is named "vexo-encs2.5". "?" is returned only for a value outside the enum.
const char *StreamTag(StreamKind kind) {
  switch (kind) {
    case StreamKind::kMain: return "m";
    case StreamKind::kSub: return "s";
    case StreamKind::kQcif: return "q";
  }
  return "?";
}

// Wraps the statistics lock so that LibraryObject keeps one instance for the library's lifetime.
struct StatisticsLockObject {
  plat::CriticalSection lock;
};

}  // namespace

// Library-lifetime state (library_state.h): device threads log statistics until the unload.
plat::CriticalSection &StatisticsLock() { return LibraryObject<StatisticsLockObject>().lock; }

// The reader's calls on its device.
class CaptureEngine::Sink : public StreamSink {
 public:
  // Holds the engine by reference, so it must not outlive the engine. ReadUsbStream builds one on
  // its stack for each pass.
  explicit Sink(CaptureEngine &engine) : e_(engine) {}
  bool StreamStarted() override { return e_.device_.StreamStarted(); }
  void StartStream() override { e_.device_.StartStream(1); }
  void PeriodicRefresh() override { e_.device_.PeriodicRefresh(); }
  int RefreshCounter() override { return e_.device_.RefreshCounter(); }
  void SetRefreshCounter(int count) override { e_.device_.SetRefreshCounter(count); }
  void RegisterReport(uint8_t chip, uint8_t reg, uint8_t value) override { e_.device_.SetRegisterReport(chip, reg, value); }
  // Wakes the completion thread for this channel. The channel indexes frameReady_ unchecked, so it
  // must be in 0..kBufferChannels-1. The picture is counted only once the device reports its
  // stream started.
  void PictureReady(int channel) override {
    e_.frameReady_[static_cast<size_t>(channel)].Set();
    if (e_.device_.StreamStarted()) e_.CountPicture(channel);
  }
  // A drop is counted only when the API-side state is known, the channel is in range and its
  // record exists. Otherwise the drop is ignored.
  void PictureDropped(int channel) override {
    DeviceChannels *channels = e_.Channels();
    if (!channels || channel < 0 || static_cast<size_t>(channel) >= channels->records.size()) return;
    if (ChannelRecord *record = channels->records[static_cast<size_t>(channel)].load()) ++record->droppedCaptured;
  }
  void AudioReady() override { e_.audioEvent_.Set(); }
  // Uses kDefaultExpectedPictures until the API-side state is known.
  int ExpectedPicturesPerSecond() override {
    DeviceChannels *channels = e_.Channels();
    return channels ? channels->expectedPicturesPerSecond.load() : kDefaultExpectedPictures;
  }

 private:
  CaptureEngine &e_;
};

// The device's link as the reader reads it: every call under the link lock.
class CaptureEngine::LinkSource : public ByteSource {
 public:
  explicit LinkSource(CVideoHardwareDriver &device) : device_(device) {}
  // Reports the bytes waiting to be read; GetStatus's transmit and event counts are discarded. A
  // null handle yields FT_INVALID_HANDLE without calling the bridge. The status is kept in
  // `status` for ReadUsbStream's log.
  bool QueueLength(uint32_t &bytes) override {
    plat::CsLock hold(device_.LinkLock());
    FT_HANDLE handle = device_.Handle();
    uint32_t tx = 0, events = 0;
    status = handle ? device_.Bridge()->GetStatus(handle, &bytes, &tx, &events) : static_cast<FT_STATUS>(FT_INVALID_HANDLE);
    return status == FT_OK;
  }
  // Uses the same lock and null-handle rule as QueueLength. `got` receives the number of bytes
  // actually read.
  bool Read(uint8_t *into, uint32_t count, uint32_t &got) override {
    plat::CsLock hold(device_.LinkLock());
    FT_HANDLE handle = device_.Handle();
    status = handle ? device_.Bridge()->Read(handle, into, count, &got) : static_cast<FT_STATUS>(FT_INVALID_HANDLE);
    return status == FT_OK;
  }
  // Last bridge status of this source. ReadUsbStream logs it when the reader reports
  // kStatusFailed.
  FT_STATUS status = FT_OK;

 private:
  CVideoHardwareDriver &device_;
};

// Both audio buffers are created here, each numbered by its index. The threads start separately,
// in StartDeviceThreads.
CaptureEngine::CaptureEngine(CVideoHardwareDriver &device, CaptureOperations &ops, DeviceChannels *channels,
                             DeviceTable &table)
    : device_(device), ops_(ops), channels_(channels), table_(table) {
  for (int i = 0; i < kAudioBuffers; ++i) audio_[static_cast<size_t>(i)] = std::make_unique<CAudioBuffer>(i);
}

CaptureEngine::~CaptureEngine() { Stop(); }

// Once the looked-up state is found it is cached, so later calls skip the library lookup. While it
// is still null, every call searches again.
DeviceChannels *CaptureEngine::Channels() {
  DeviceChannels *channels = channels_.load();
  if (!channels) {
    channels = TheApp().ChannelsOf(&device_);
    if (channels) channels_ = channels;
  }
  return channels;
}

// Also false while the API-side state is unknown.
bool CaptureEngine::CaptureRunning() {
  DeviceChannels *channels = Channels();
  return channels && channels->running.load() != 0;
}

// ---- Start and stop ------------------------------------------------------------------------------

bool CaptureEngine::StartDeviceThreads() {
  // Once Stop has run, the engine never starts threads again.
  if (stopped_) return false;
  // Thread names carry the device position; for example, position 3 gives "vexo-sup3".
  const std::string tag = std::to_string(device_.Position());
  bool ok = supervisor_.Start("vexo-sup" + tag, [this] { SupervisorThread(); });
  if (ok) {
    // The timer's callback runs TimerTick. A zero id means no timer was created, and that counts
    // as a failure.
    timerId_ = plat::TimeSetEvent(kSupervisorPeriodMs, true, [this](plat::TimerId id, uintptr_t) { TimerTick(id); });
    ok = timerId_ != 0;
  }
  // Each later step runs only if every earlier one succeeded, so after a failure the remaining
  // threads are never started.
  ok = ok && eventThread_.Start("vexo-event" + tag, [this] { EventThread(); });
  if (ok) {
    readerGo_.Set();  // the reader is kicked once; from then on it kicks itself
    ok = readerThread_.Start("vexo-usb" + tag, [this] { ReaderThread(); });
  }
  ok = ok && completionThread_.Start("vexo-done" + tag, [this] { CompletionThread(); });
  // On any failure the supervisor path stops first, then the device threads, the same order Stop
  // uses.
  if (!ok) {
    StopSupervisor();
    StopDeviceThreadsOnly();
  }
  return ok;
}

int CaptureEngine::StartEncoderThreads() {
  int started = 0;
  for (int k = 0; k < kStreamKinds; ++k) {
    const auto kind = static_cast<StreamKind>(k);
    for (int ch = 0; ch < kEncoderThreadsPerStream; ++ch) {
      plat::Thread &thread = encoders_[static_cast<size_t>(k)][static_cast<size_t>(ch)];
      // Threads already running are skipped, so a second call starts only the missing ones. After
      // Stop, none start.
      if (stopped_ || thread.Joinable()) continue;
      const std::string name = "vexo-enc" + std::string(StreamTag(kind)) + std::to_string(device_.Position()) + "." +
                               std::to_string(ch);
      if (thread.Start(name, [this, kind, ch] { EncoderThread(kind, ch); })) ++started;
    }
  }
  return started;
}

void CaptureEngine::Stop() {
  // exchange lets only the first call do the work. Later calls, including the destructor's, return
  // at once.
  if (stopped_.exchange(true)) return;
  StopSupervisor();
  StopDeviceThreadsOnly();
  StopEncoders();
  // The link is closed only after the reader thread has been joined, and the buffers are freed
  // only after every thread that uses them has ended.
  device_.CloseLink();
  FreeBuffers();
  // Audio buffers go last because the event thread's audio dispatch, which is joined above, uses
  // them.
  for (auto &audio : audio_) audio.reset();
}

void CaptureEngine::StopSupervisor() {
  // Marks the device stopping before the stop event is set, so a supervisor pass already under way
  // returns false and its loop ends.
  device_.MarkStopping();
  supervisorStop_.Set();
  // exchange(0) lets only one caller handle the timer's stop. A later caller finds 0 and skips
  // straight to the join.
  if (const plat::TimerId id = timerId_.exchange(0)) {
    // Killing the timer here instead of waiting for its next tick: after a successful kill its
    // callback neither runs nor starts again, so the stop work is done here. When the callback
    // already killed itself it signals the timer-stopped event.
    if (plat::TimeKillEvent(id))
      ResetSupervisorCounters();
    else
      timerStopped_.Wait();
  }
  // Waits on the thread's exit event before joining it; the thread sets that event as it leaves
  // its loop.
  if (supervisor_.Joinable()) {
    supervisorExit_.Wait();
    supervisor_.Join();
  }
}

void CaptureEngine::StopDeviceThreadsOnly() {
  // Each stop event is set just before its thread is joined: first the event thread, then the
  // reader, then completion.
  eventStop_.Set();
  eventThread_.Join();
  readerStop_.Set();
  if (readerThread_.Joinable()) {
    readerExit_.Wait();
    readerThread_.Join();
  }
  completionStop_.Set();
  completionThread_.Join();
}

void CaptureEngine::StopEncoders() {
  for (int k = 0; k < kStreamKinds; ++k) {
    for (int ch = 0; ch < kEncoderThreadsPerStream; ++ch) {
      // Each encoder is stopped and joined before its queue is cleared, so no encoder is inside
      // that queue while it empties.
      encoderStop_[static_cast<size_t>(k)][static_cast<size_t>(ch)].Set();
      encoders_[static_cast<size_t>(k)][static_cast<size_t>(ch)].Join();
      FrameQueue &queue = queues_[static_cast<size_t>(k)][static_cast<size_t>(ch)];
      plat::CsLock hold(queue.Lock());
      queue.Clear();
    }
  }
}

// ---- Thread bodies -------------------------------------------------------------------------------

void CaptureEngine::SupervisorThread() {
  for (;;) {
    // Index 0 is the stop event. A tick runs one pass, and a pass that returns false also ends the
    // loop.
    if (plat::WaitForAny({&supervisorStop_, &supervisorTick_}) == 0) break;
    if (!SupervisorPass()) break;
  }
  supervisorExit_.Set();
}

void CaptureEngine::EventThread() {
  // Loops only while the audio event (index 1) wakes it. Stop or any other result ends the thread.
  while (plat::WaitForAny({&eventStop_, &audioEvent_}) == 1) {
    // A wake that arrives while capture is off or the buffers are changing is dropped, not
    // retried.
    if (!CaptureRunning() || buffersChanging_) continue;
    std::shared_lock hold(bufferLock_);
    ops_.DispatchAudio(*this);
  }
}

void CaptureEngine::ReaderThread() {
  // The pause of every pass waits on the stop event, so a stop never waits for it.
  auto pauseUntilStop = [this] {
    ++readerPasses_;
    return readerStop_.Wait(kReaderPauseMs);
  };
  for (;;) {
    // readerGo_ is set again at the end of every pass, so this wait returns at once until stop is
    // set.
    if (plat::WaitForAny({&readerStop_, &readerGo_}) == 0) break;
    if (CaptureRunning() && device_.DeviceEnabled()) {
      // With the stream configured, passes run back to back while each one parses packets. The 1
      // ms pause follows the first pass that does not.
      if (streamConfigured.load()) {
        while (!readerStop_.IsSignalled() && ReadUsbStream() == 1) {
        }
      }
      if (pauseUntilStop()) break;
    } else {
      // With capture off or the device disabled, the reader still pauses and then tries to reopen
      // a link that is down.
      if (pauseUntilStop()) break;
      if (!device_.LinkUp() && !readerStop_.IsSignalled()) RecoverLink();
    }
    readerGo_.Set();
  }
  readerExit_.Set();
}

void CaptureEngine::CompletionThread() {
  // Slot 0 is the stop event; slot ch+1 is channel ch's frame-ready event.
  std::array<plat::Event *, 1 + kBufferChannels> events{};
  events[0] = &completionStop_;
  for (int ch = 0; ch < kBufferChannels; ++ch) events[static_cast<size_t>(ch) + 1] = &frameReady_[static_cast<size_t>(ch)];
  for (;;) {
    const int index = plat::WaitForAny(events.data(), events.size());
    // Index 0 (stop) or a negative result ends the thread. Index i completes channel i-1; for
    // example, index 3 completes channel 2.
    if (index <= 0) break;
    if (!CaptureRunning() || buffersChanging_) continue;
    std::shared_lock hold(bufferLock_);
    ops_.CompleteFrame(*this, index - 1);
  }
}

void CaptureEngine::EncoderThread(StreamKind kind, int channel) {
  const auto k = static_cast<size_t>(kind);
  const auto ch = static_cast<size_t>(channel);
  for (;;) {
    const int index = plat::WaitForAny({&encoderStop_[k][ch], &encoderWork_[k][ch]});
    if (index == 0) break;
    // Results other than stop or work are ignored. A work signal that arrives while the buffers
    // change is dropped.
    if (index != 1 || buffersChanging_) continue;
    std::shared_lock hold(bufferLock_);
    switch (kind) {
      case StreamKind::kMain: ops_.EncodeMainStream(*this, channel); break;
      case StreamKind::kSub: ops_.EncodeSubStream(*this, channel); break;
      case StreamKind::kQcif: ops_.EncodeQcifStream(*this, channel); break;
    }
  }
}

// ---- Buffers and queues ----------------------------------------------------------------------------

void CaptureEngine::AllocateBuffers() {
  {
    // Set before the exclusive lock is requested so that threads skip their passes instead of
    // queueing behind it. Cleared once the sets are complete.
    buffersChanging_ = true;
    std::unique_lock hold(bufferLock_);
    // Sized by role for the device's board model; channels beyond the device's count get none (a
    // set that exists is kept, but a channel the device gained since gets its buffers).
    const int channels = std::clamp(device_.ChannelCount(), 0, kBufferChannels);
    for (int role = 0; role < kBufferRoles; ++role) {
      auto &set = sets_[static_cast<size_t>(role)];
      if (!set) set = std::make_unique<BufferSet>();
      const PictureBufferLengths lengths = PictureBufferLengthsFor(static_cast<BufferRole>(role), device_.BoardModel());
      for (int ch = 0; ch < channels; ++ch)
        for (int slot = 0; slot < kBuffersPerChannel; ++slot) {
          auto &buffer = (*set)[static_cast<size_t>(ch)][static_cast<size_t>(slot)];
          // Only missing buffers are created, so existing ones keep their contents and lengths
          // even if the board model's lengths differ.
          if (!buffer) buffer = std::make_unique<CVideoBuffer>(slot, ch, lengths.data, lengths.second);
        }
    }
    buffersChanging_ = false;
  }
  // Runs after the exclusive lock is released, because ApplyCaptureSize takes the same
  // shared_mutex shared. Taking it while holding it exclusively on the same thread is not allowed.
  ApplyCaptureSizes();
}

void CaptureEngine::FreeBuffers() {
  buffersChanging_ = true;
  std::unique_lock hold(bufferLock_);
  // Every queue is emptied, under the buffer lock and its own lock, before the picture sets are
  // destroyed.
  for (auto &kindQueues : queues_)
    for (FrameQueue &queue : kindQueues) {
      plat::CsLock q(queue.Lock());
      queue.Clear();
    }
  // Audio buffers are kept here; only Stop frees them.
  for (auto &set : sets_) set.reset();
  buffersChanging_ = false;
}

FrameQueue &CaptureEngine::Queue(StreamKind kind, int channel) {
  // An out-of-range channel clamps to the nearest end: -1 gives channel 0's queue, and 9 gives
  // channel 7's.
  const auto ch = static_cast<size_t>(std::clamp(channel, 0, kBufferChannels - 1));
  return queues_[static_cast<size_t>(kind)][ch];
}

void CaptureEngine::SignalWork(StreamKind kind, int channel) {
  // Unlike Queue, an out-of-range channel is dropped rather than clamped.
  if (channel < 0 || channel >= kEncoderThreadsPerStream) return;
  encoderWork_[static_cast<size_t>(kind)][static_cast<size_t>(channel)].Set();
}

void CaptureEngine::ApplyCaptureSizes() {
  for (int ch = 0; ch < kBufferChannels; ++ch) ApplyCaptureSize(ch);
}

void CaptureEngine::ApplyCaptureSize(int channel) {
  if (channel < 0 || channel >= kBufferChannels) return;
  // Without API-side state, mode 0 and kDefaultVideoStandard are used.
  int mode = 0, standard = kDefaultVideoStandard;
  if (DeviceChannels *channels = Channels()) {
    mode = channels->captureMode[static_cast<size_t>(channel)].load();
    standard = channels->videoStandard[static_cast<size_t>(channel)].load();
  }
  int width = 0, height = 0;
  // When CaptureSizeFor has no size for this mode, board and standard, the buffers keep their
  // current picture size.
  if (!CaptureSizeFor(mode, device_.BoardModel(), standard, width, height)) return;
  std::shared_lock hold(bufferLock_);
  if (BufferSet *capture = Set(BufferRole::kCapture))
    for (auto &buffer : (*capture)[static_cast<size_t>(channel)])
      if (buffer) buffer->SetPictureSize(width, height);
}

// ---- Reader ------------------------------------------------------------------------------------

StreamSetup CaptureEngine::CurrentSetup() {
  StreamSetup setup;
  const PacketGeometry geometry = PacketGeometryFor(device_.BoardModel());
  setup.packetSize = geometry.packetSize;
  setup.headerSize = geometry.headerSize;
  setup.boardModel = device_.BoardModel();
  setup.decoderKind = device_.DecoderKind();
  // The set pointer is read at call time; both callers hold the buffer lock shared while the setup
  // is in use.
  setup.capture = Set(BufferRole::kCapture);
  setup.audio = {audio_[0].get(), audio_[1].get()};
  return setup;
}

void CaptureEngine::ResetStreamForSettings() {
  // The reader lock comes first, so no read pass runs while markers and reader state reset. The
  // buffer lock follows, keeping the header's lock order.
  plat::CsLock reading(readerLock_);
  std::shared_lock hold(bufferLock_);
  if (BufferSet *capture = Set(BufferRole::kCapture))
    for (auto &channel : *capture)
      for (auto &buffer : channel)
        if (buffer) {
          // The reader refills a buffer once its marker is clear: never under the preview.
          plat::CsLock lock(buffer->Lock());
          if (!buffer->PreviewHolds()) buffer->SetReadyMarker(0);
        }
  // After the markers: the reader starts again in buffers that are free now, not in ones frame
  // completion or the preview still read.
  reader_.ResetForSettings(CurrentSetup());
}

int CaptureEngine::ReadUsbStream() {
  // Returns 0 without touching the link when capture is off or the bridge is missing or not
  // loaded.
  if (!CaptureRunning() || !device_.Bridge() || !device_.Bridge()->IsLoaded()) return 0;
  if (!device_.LinkUp()) RecoverLink();
  {
    bool reinitialise = false;
    {
      plat::CsLock stats(StatisticsLock());
      // Example: state 1 with a count of 21 (above kRecoverySeconds, 20) triggers one
      // re-initialisation, after which the state becomes 2 with count 0. The decision is read
      // under the statistics lock; the work runs outside it.
      reinitialise = recoveryState_ == 1 && recoveryCount_ > kRecoverySeconds;
    }
    if (reinitialise) {
      DebugLog("ReInitVideoDriver !!!! Start\n");
      ReinitialiseDevice();
      SetRecovery(2, 0);
    }
  }
  // Checked again because recovery or re-initialisation may have left the link down or capture
  // stopped.
  if (!device_.LinkUp() || !device_.Handle() || !CaptureRunning()) return 0;

  // Skips the pass while the buffers change instead of waiting behind the exclusive holder.
  if (buffersChanging_) return 0;
  plat::CsLock reading(readerLock_);
  std::shared_lock hold(bufferLock_);
  LinkSource source(device_);
  Sink sink(*this);
  // kParsed returns 1, so ReaderThread runs another pass at once. A failed status marks the link
  // lost and logs the bridge status. A failed read only marks the link down, and the next pass
  // calls RecoverLink.
  switch (reader_.ReadPass(source, CurrentSetup(), sink)) {
    case StreamReader::Result::kParsed:
      return 1;
    case StreamReader::Result::kStatusFailed:
      device_.MarkLinkLost();
      DebugLog("USB Lost m_nIndex = %d ftStatus = %d \n", device_.DeviceIndex(), static_cast<int>(source.status));
      return 0;
    case StreamReader::Result::kReadFailed:
      device_.SetLinkUp(false);
      return 0;
    default:
      return 0;
  }
}

// RecoverLink runs the same sequence after reopening. On success the channel count is stored and
// the library is flagged initialised.
int CaptureEngine::ReinitialiseDevice() {
  device_.ResetVideoEngine();
  device_.EnableVideo(0);
  const int channels = ops_.InitDevice(device_);
  if (channels <= 0) {
    // With no channels the link is marked down, so the next ReadUsbStream goes through
    // RecoverLink.
    device_.SetLinkUp(false);
    return 0;
  }
  device_.SetChannelCount(channels);
  ops_.ApplySettings(device_);
  TheApp().libraryInitialised = 1;
  return 1;
}

// Fills found with (location, bridge index) pairs and returns how many, at most kMaxListed.
// Returns -1 when the list status is neither FT_OK nor kListKnownOnly. All bridge calls run under
// the device table lock.
int CaptureEngine::ListDevices(std::array<std::pair<uint32_t, int>, 8> &found) {
  const CFTDIObject *bridge = device_.Bridge();
  int count = -1;
  {
    plat::CsLock hold(table_.lock);
    uint32_t devices = 0;
    // A failed call counts as zero devices; the count is not used afterwards.
    if (bridge->CreateDeviceInfoList(&devices) != FT_OK) devices = 0;
    std::vector<uint32_t> locations(kLocationWords, 0);
    uint32_t listed = 0;
    const FT_STATUS status = bridge->ListDevices(locations.data(), &listed);
    // The reported count is clamped to the 128 words of the location list, so the loops never
    // index past it.
    const uint32_t usable = std::min<uint32_t>(listed, kLocationWords);
    if (status == kListKnownOnly) {
      count = 0;
      for (uint32_t i = 0; i < usable && count < kMaxListed; ++i) {
        const auto location = static_cast<int32_t>(locations[i]);
        // Zero locations are skipped; so are locations the device table does not already hold.
        if (location == 0) continue;
        if (std::find(table_.location.begin(), table_.location.end(), location) == table_.location.end()) continue;
        found[static_cast<size_t>(count++)] = {locations[i], static_cast<int>(i)};
      }
    } else if (status == FT_OK) {
      count = 0;
      for (uint32_t i = 0; i < usable && count < kMaxListed; ++i) {
        uint32_t flags = 0, type = 0, id = 0, location = 0;
        char serial[16] = {}, description[64] = {};
        FT_HANDLE handle = nullptr;
        if (bridge->GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description, &handle) != FT_OK)
          continue;
        // Only devices whose description begins with kCaptureDescription are kept. The location
        // comes from the location list at the same index i.
        if (std::memcmp(description, kCaptureDescription, kCaptureDescriptionLength) != 0) continue;
        found[static_cast<size_t>(count++)] = {locations[i], static_cast<int>(i)};
      }
    }
  }
  plat::Sleep(kListPauseMs);
  return count;
}

bool CaptureEngine::RecoverLink() {
  const CFTDIObject *bridge = device_.Bridge();
  if (!bridge || !bridge->IsLoaded()) return false;
  // The old link is closed before listing, so the device can be listed and opened afresh.
  device_.CloseLink();
  plat::Sleep(kReaderPauseMs);

  std::array<std::pair<uint32_t, int>, 8> found{};
  const int count = ListDevices(found);
  const int position = device_.Position();
  // Gives up when too few devices are listed for this device's bridge index; for example, index 2
  // needs at least 3.
  if (count <= 0 || count < device_.DeviceIndex() + 1) return false;
  if (position < 0 || position >= kMaxCaptureDevices) return false;
  {
    plat::CsLock hold(table_.lock);
    const auto p = static_cast<size_t>(position);
    // The location this position already owns is searched for first. A match only updates its
    // bridge index.
    const int32_t known = table_.location[p];
    bool matched = false;
    for (int i = 0; i < count && !matched; ++i) {
      if (static_cast<int32_t>(found[static_cast<size_t>(i)].first) != known) continue;
      table_.deviceIndex[p] = found[static_cast<size_t>(i)].second;
      matched = true;
    }
    if (!matched) {
      // The device came back elsewhere: take the first listed device that no other one claims.
      for (int i = 0; i < count && !matched; ++i) {
        const auto location = static_cast<int32_t>(found[static_cast<size_t>(i)].first);
        if (std::find(table_.location.begin(), table_.location.end(), location) != table_.location.end()) continue;
        // A location that is unclaimed but zero or negative ends the search, and recovery then
        // fails.
        if (location <= 0) break;
        table_.location[p] = location;
        table_.deviceIndex[p] = found[static_cast<size_t>(i)].second;
        matched = true;
      }
      if (!matched) return false;
    }
  }
  // Open and configure the link; the device runs again only once it re-initialised.
  if (device_.OpenLink(table_, device_.Description(), false) == 0) return false;

  device_.ResetVideoEngine();
  device_.EnableVideo(0);
  const int channels = ops_.InitDevice(device_);
  bool up = false;
  if (channels < 1) {
    device_.SetLinkUp(false);
  } else {
    device_.SetChannelCount(channels);
    ops_.ApplySettings(device_);
    TheApp().libraryInitialised = 1;
    // Stream-started is cleared, so Sink::PictureReady counts no pictures until the device reports
    // its stream started again.
    device_.ClearStreamStarted();
    device_.MarkLinkRestored();
    up = true;
  }
  DebugLog("USB 恢复\n");
  return up;
}

}  // namespace vexohw
