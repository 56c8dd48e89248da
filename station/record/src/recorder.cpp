#include "station/record/recorder.h"

#include <cerrno>

#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "station/core/config_file.h"
#include "station/core/record_paths.h"
#include "station/core/record_table.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/record/device_versions.h"
#include "station/record/segment_schedule.h"

namespace station {

namespace {

constexpr int kFrameKey = FRAME_TYPE_I;
constexpr int kFrameB = FRAME_TYPE_B;
constexpr int kFrameP = FRAME_TYPE_P;
constexpr int kFrameAudio = FRAME_TYPE_AUDIO;
constexpr int kStreamWithAudio = 1;
constexpr int kMotionRecording = 1;

constexpr uint32_t kStringDisk = 374;
constexpr uint32_t kStringWarning = 491;
constexpr uint32_t kStringNoDiskSpace = 492;

bool IsVideo(int frameType) { return frameType == kFrameKey || frameType == kFrameB || frameType == kFrameP; }

int64_t NowMs() { return plat::CurrentClock().EpochMs(); }

// A record file that could not be opened or written is tried again this often, from a key frame.
constexpr int64_t kRecordRetryMs = 2000;

constexpr int64_t kNeverChecked = std::numeric_limits<int64_t>::min();
// How often a recording channel's pictures ask the main thread to check its record dot.
constexpr int64_t kRecordDotCheckMs = 200;

// True when the dot was never checked or was last checked kRecordDotCheckMs ago; then now is
// the last check.
bool RecordDotCheckDue(std::atomic<int64_t> &lastMs) {
  const int64_t now = NowMs();
  const int64_t last = lastMs.load();
  if (last != kNeverChecked && now - last < kRecordDotCheckMs && now >= last) return false;
  lastMs.store(now);
  return true;
}

// A state the dot shows changed: the channel's next picture has the dot checked at once.
void RecheckRecordDot(std::atomic<int64_t> &lastMs) { lastMs.store(kNeverChecked); }

}  // namespace

plat::CriticalSection &RecordStateLock() {
  static plat::CriticalSection *lock = new plat::CriticalSection;  // outlives every recorder
  return *lock;
}

struct Recorder::ChannelState {
  // A record file object exists (m_pAviFile), and the session it belongs to.
  std::atomic<bool> hasFile{false};
  std::atomic<uint32_t> session{0};
  std::atomic<bool> keyFrameSeen{false};    // m_bKeyFrameSeen
  std::atomic<bool> rotate{false};          // m_bRotate, written under RecordStateLock
  std::atomic<bool> recordPending{false};   // m_bRecordPending
  std::atomic<bool> recording{false};       // m_bRecording
  std::atomic<int> recordMark{0};           // g_recordMark
  std::atomic<int> alarmState{0};           // AlarmRecordState, written under RecordStateLock
  std::atomic<bool> fileReady{false};       // m_bFileReady, written by the writer
  std::atomic<bool> needKeyFrame{false};    // a video frame was dropped: wait for a key frame
  std::atomic<bool> startPosted{false};     // a deferred start waits on the main thread
  std::atomic<bool> framePosted{false};     // a recording-frame drawing waits on the main thread
  std::atomic<int64_t> frameCheckMs{kNeverChecked};  // when the last recording-frame drawing was posted
  // The settings the capture threads and the writer read (published by the main thread).
  std::atomic<int> recordOn{0};
  std::atomic<int> streamType{0};
  std::atomic<int> recordType{0};
  std::atomic<int> motionAlarm{0};
  std::array<std::atomic<uint32_t>, 7> recordWeek{};
  std::array<std::atomic<uint32_t>, 7> alarmWeek{};
};

// The writer thread's own state of a channel.
struct Recorder::WriterChannel {
  std::unique_ptr<CAviFileObj> file;
  uint32_t session = 0;
  int width = 0;
  int height = 0;
  int rate = 0;
  bool fullLogged = false;
  int64_t retryAtMs = 0;    // no new try of a failed file before
  bool retrying = false;    // the file failed; the next key frame may start a new one
  bool failedLogged = false;
};

Recorder::Recorder(RecorderPeers peers, RecordLimits limits)
    : config_(peers.config),
      storage_(peers.storage),
      db_(peers.db),
      capture_(peers.capture),
      channels_(peers.channels),
      mainThread_(peers.mainThread),
      window_(peers.window),
      alarms_(peers.alarms),
      limits_(limits),
      alive_(std::make_shared<Recorder *>(this)),
      queue_(limits.queueBytes, limits.commandReserve) {
  RecordStateLock();
  for (int c = 0; c < kChannelCount; ++c) {
    states_[static_cast<size_t>(c)] = std::make_unique<ChannelState>();
    writerChannels_[static_cast<size_t>(c)] = std::make_unique<WriterChannel>();
    PublishSettings(c);
  }
  writer_.Start("rec writer", [this] { WriterLoop(); });
}

Recorder::~Recorder() {
  if (callbacksRegistered_) UnregisterStreamCallbacks();
  for (int c = 0; c < kChannelCount; ++c) CloseChannelRecord(c);
  queue_.Stop();
  writer_.Join();
  alive_.reset();
}

// ---- Stream callbacks ----------------------------------------------------------------------------

void Recorder::OnMainStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  if (user) static_cast<Recorder *>(user)->OnMainStream(channel, frame, length, frameType);
}

namespace {

// The sub and QCIF streams feed the live clients only; B frames are not sent on them.
template <typename FanOut>
void FanOutSubStream(LiveFanOut *fan, int streamType, int channel, const uint8_t *frame, int length, int frameType,
                     FanOut fanOut) {
  if (!fan || !fan->Listening()) return;
  if (frameType == kFrameKey || frameType == kFrameP || (frameType == kFrameAudio && streamType == kStreamWithAudio))
    (fan->*fanOut)(channel, frame, length, frameType);
}

}  // namespace

void Recorder::OnSubStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  auto *self = static_cast<Recorder *>(user);
  if (!self || !ValidChannel(channel) || !frame || length <= 0) return;
  FanOutSubStream(self->fanOut_.load(), self->State(channel).streamType.load(), channel, frame, length, frameType,
                  &LiveFanOut::FanOutSubStream);
}

void Recorder::OnQcifStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user) {
  auto *self = static_cast<Recorder *>(user);
  if (!self || !ValidChannel(channel) || !frame || length <= 0) return;
  FanOutSubStream(self->fanOut_.load(), self->State(channel).streamType.load(), channel, frame, length, frameType,
                  &LiveFanOut::FanOutQcifStream);
}

void Recorder::OnMainStream(int channel, const uint8_t *frame, int length, int frameType) {
  if (!ValidChannel(channel) || !frame || length <= 0) return;
  ChannelState &s = State(channel);
  const bool withAudio = s.streamType.load() == kStreamWithAudio;

  // Live clients first.
  LiveFanOut *fan = fanOut_.load();
  if (fan && fan->Listening() && (IsVideo(frameType) || (frameType == kFrameAudio && withAudio)))
    fan->FanOutStream(channel, frame, length, frameType);

  if (s.hasFile.load()) {
    if (frameType == kFrameKey) s.keyFrameSeen.store(true);
    // Segment boundary: the writer closes this file and opens the next; a channel whose
    // recording switch is off keeps its file and its raised flag. The next file begins with a key
    // frame (one was asked for at the boundary), so the frames up to it stay in this file rather
    // than being left out of both.
    if (s.rotate.load() && s.recordOn.load() && frameType == kFrameKey) {
      RecordItem item;
      item.kind = RecordItemKind::kRotate;
      item.channel = channel;
      item.session = s.session.load();
      item.timeMs = NowMs();
      if (queue_.PushCommand(item, nullptr, 0, false)) {
        plat::CsLock hold(RecordStateLock());
        segmentStart_.store(item.timeMs);
        s.rotate.store(false);
      }
    }
    if (s.keyFrameSeen.load()) {
      if (IsVideo(frameType)) QueueFrame(channel, frame, length, frameType);
      // An audio block shorter than its header carries nothing to store.
      else if (frameType == kFrameAudio && withAudio && length >= STREAM_FRAME_HEADER_SIZE)
        QueueFrame(channel, frame, length, frameType);
    }
  }

  // The record dot, drawn by its view, stays until the main thread changes it, so the main thread
  // checks it a few times a second rather than waking for each of the channel's pictures.
  if (s.recordOn.load() && RecordDotCheckDue(s.frameCheckMs) && !s.framePosted.exchange(true)) {
    PostToMain([channel](Recorder &r) {
      r.State(channel).framePosted.store(false);
      r.window_.DrawRecordingFrame(channel);
    });
  }
  // A timed recording that waited for its schedule starts on the main thread.
  if (s.recordPending.load() && !ScheduledAt(channel, NowMs(), false) && !s.startPosted.exchange(true)) {
    PostToMain([channel](Recorder &r) {
      r.State(channel).startPosted.store(false);
      if (r.State(channel).recordPending.load()) r.StartChannelRecord(channel);
    });
  }
}

void Recorder::QueueFrame(int channel, const uint8_t *frame, int length, int frameType) {
  ChannelState &s = State(channel);
  const bool video = frameType != kFrameAudio;
  if (video && frameType != kFrameKey && s.needKeyFrame.load()) return;
  RecordItem item;
  item.kind = RecordItemKind::kFrame;
  item.frameType = static_cast<uint8_t>(frameType);
  item.channel = channel;
  item.session = s.session.load();
  if (queue_.PushFrame(item, frame, static_cast<size_t>(length))) {
    if (frameType == kFrameKey) s.needKeyFrame.store(false);
  } else if (video) {
    s.needKeyFrame.store(true);
  }
}

void Recorder::RegisterStreamCallbacks() {
  CallExport(capture_.RegisterStreamDirectReadCallback, &Recorder::OnMainStreamPacket, static_cast<void *>(this));
  CallExport(capture_.RegisterSubStreamDirectReadCallback, &Recorder::OnSubStreamPacket, static_cast<void *>(this));
  CallExport(capture_.RegisterSubQCIFStreamDirectReadCallback, &Recorder::OnQcifStreamPacket, static_cast<void *>(this));
  callbacksRegistered_ = true;
}

void Recorder::UnregisterStreamCallbacks() {
  CallExport(capture_.RegisterStreamDirectReadCallback, EncodedFrameCallback{nullptr}, static_cast<void *>(nullptr));
  CallExport(capture_.RegisterSubStreamDirectReadCallback, EncodedFrameCallback{nullptr}, static_cast<void *>(nullptr));
  CallExport(capture_.RegisterSubQCIFStreamDirectReadCallback, EncodedFrameCallback{nullptr}, static_cast<void *>(nullptr));
  callbacksRegistered_ = false;
}

void Recorder::PostToMain(std::function<void(Recorder &)> task) {
  std::weak_ptr<Recorder *> alive = alive_;
  mainThread_.Post([alive, task = std::move(task)] {
    if (auto self = alive.lock()) task(**self);
  });
}

// ---- Main thread ---------------------------------------------------------------------------------

void Recorder::RetryRecordRows() {
  std::vector<ClosedRecordFile> rows;
  {
    std::lock_guard<std::mutex> hold(pendingRows_->mutex);
    rows.swap(pendingRows_->rows);
  }
  std::vector<ClosedRecordFile> failed;
  for (const ClosedRecordFile &row : rows)
    if (!InsertRecordRow(db_, row.channel, row.name, row.path, row.start, row.end)) failed.push_back(row);
  if (failed.empty()) return;
  std::lock_guard<std::mutex> hold(pendingRows_->mutex);
  pendingRows_->rows.insert(pendingRows_->rows.end(), failed.begin(), failed.end());
}

void Recorder::ReportDroppedPictures() {
  // A counter below the last one started again (the channel was opened again).
  auto since = [](uint64_t now, uint64_t before) { return now >= before ? now - before : now; };
  for (int c = 0; c < kChannelCount; ++c) {
    if (!channels_.Opened(c)) continue;
    uint32_t captured = 0, mainStream = 0;
    if (CallExport(capture_.GetDroppedPictures, channels_.Handle(c), &captured, &mainStream) != 0) continue;
    const auto at = static_cast<size_t>(c);
    const uint64_t lostCaptured = since(captured, drops_.captured[at]);
    const uint64_t lostMain = since(mainStream, drops_.mainStream[at]);
    drops_.captured[at] = captured;
    drops_.mainStream[at] = mainStream;
    if (lostCaptured > 0 || lostMain > 0)
      LogDebug("Channel %d dropped pictures: %llu with no free capture buffer, %llu with the main-stream encoder "
               "behind \n",
               c + 1, static_cast<unsigned long long>(lostCaptured), static_cast<unsigned long long>(lostMain));
  }
  const uint64_t queue = queue_.DroppedFrames();
  if (queue > drops_.queue)
    LogDebug("Record queue full: %llu frames dropped \n", static_cast<unsigned long long>(queue - drops_.queue));
  drops_.queue = queue;
}

void Recorder::CheckRecordSegment(int64_t nowEpochMs) {
  RetryRecordRows();
  // The first check starts the minute; a clock set back starts it again.
  constexpr int64_t kDropReportMs = 60'000;
  if (!drops_.started || nowEpochMs < drops_.at) {
    drops_.started = true;
    drops_.at = nowEpochMs;
  } else if (nowEpochMs - drops_.at >= kDropReportMs) {
    drops_.at = nowEpochMs;
    ReportDroppedPictures();
  }
  const int64_t start = segmentStart_.load();
  if (start < 0) return;
  // The free space falls while the files grow: below the reserve the worker frees space now,
  // not when the next file opens.
  if (config_.global.bOverwrite != 0) storage_.GetRecordDrive(StorageWait::NoWait);
  if (!SegmentBoundaryReached(nowEpochMs, NextSegmentBoundaryMs(start, config_.global.nSegmentMinutes))) return;
  {
    plat::CsLock hold(RecordStateLock());
    segmentStart_.store(nowEpochMs);
    for (int c = 0; c < kChannelCount; ++c)
      if (channels_.Opened(c)) State(c).rotate.store(true);
  }
  // The files rotate at their next key frame: asked for now, it comes with the next picture
  // instead of at the end of the group of pictures.
  for (int c = 0; c < kChannelCount; ++c)
    if (channels_.Opened(c) && State(c).recordOn.load()) CallExport(capture_.CaptureIFrame, channels_.Handle(c));
}

void Recorder::OpenRecordFile(int channel, const std::string &path, int64_t startEpochMs) {
  if (!ValidChannel(channel)) return;
  ChannelState &s = State(channel);
  if (s.alarmState.load() <= 0) {
    if (IsRecordScheduled(channel)) {
      s.recordPending.store(true);
      return;
    }
    s.recordPending.store(false);
  }
  const ChannelConfig &cfg = Config(channel);
  const int handle = channels_.Handle(channel);
  const int version = handle != -1 ? CallExport(capture_.GetSystem_Version, handle) : 0;
  // The channel's own full-size switch: the capture library records the channel by it.
  const std::optional<FrameSize> size = RecordFrameSize(version, cfg.nResolution, cfg.nStandard, cfg.bFullSize != 0);
  if (!size) return;
  CreateRecordFile(channel, startEpochMs, path, size->width, size->height);
  if (cfg.bMotionAlarm && !alarms_.MotionTrackShown(channel)) alarms_.SelectMotionChannel(channel);
}

void Recorder::CreateRecordFile(int channel, int64_t startEpochMs, const std::string &path, int width, int height) {
  if (!ValidChannel(channel) || !channels_.Opened(channel)) return;
  ChannelState &s = State(channel);
  const ChannelConfig &cfg = Config(channel);
  RecordItem open;
  open.kind = RecordItemKind::kOpen;
  open.channel = channel;
  open.timeMs = startEpochMs;
  open.width = width;
  open.height = height;
  open.rate = RecordFileRate(cfg.nRecordFrameRate, cfg.bDeinterlace != 0);
  {
    std::lock_guard<std::mutex> hold(sessionMutex_);
    open.session = ++nextSession_;
    s.session.store(open.session);
    s.hasFile.store(true);
  }
  {
    // A boundary flag raised before this file began does not concern it.
    plat::CsLock hold(RecordStateLock());
    s.rotate.store(false);
  }
  // The writer closes the channel's previous file first.
  queue_.PushCommand(open, reinterpret_cast<const uint8_t *>(path.data()), path.size(), true);
  // A file begins with a key frame: asked for now, as at a boundary, it comes with the next
  // picture, so the file's first picture is the one taken at the second its name gives rather
  // than up to a group of pictures (seconds) later.
  CallExport(capture_.CaptureIFrame, channels_.Handle(channel));
}

bool Recorder::CloseDiscards(int channel) const {
  // A motion recording that had no alarm is not kept.
  const ChannelState &s = State(channel);
  return s.recordType.load() == kMotionRecording && s.alarmState.load() <= 0;
}

void Recorder::CloseChannelRecord(int channel) {
  if (!ValidChannel(channel)) return;
  ChannelState &s = State(channel);
  RecordItem close;
  close.kind = RecordItemKind::kClose;
  close.channel = channel;
  bool had;
  {
    std::lock_guard<std::mutex> hold(sessionMutex_);
    had = s.hasFile.exchange(false);
    close.session = s.session.load();
  }
  if (!had) return;
  close.discard = CloseDiscards(channel) ? 1 : 0;
  queue_.PushCommand(close, nullptr, 0, true);
  if (Config(channel).bMotionAlarm && s.alarmState.load() > 0) {
    plat::CsLock hold(RecordStateLock());
    s.alarmState.store(0);
    RecheckRecordDot(s.frameCheckMs);
  }
}

void Recorder::StartChannelRecord(int channel) {
  if (!ValidChannel(channel)) return;
  ChannelState &s = State(channel);
  ChannelConfig &cfg = Config(channel);
  const int handle = channels_.Handle(channel);
  CloseChannelRecord(channel);
  cfg.bRecordOn = 1;
  s.recordMark.store(1);
  PublishSettings(channel);
  Save();

  const int64_t start = NowMs();
  SetSegmentStart(start);
  s.keyFrameSeen.store(false);
  CallExport(capture_.StartVideoCapture, handle);
  std::string path;
  if (!MakeRecordPath(channel, start, path, StorageWait::Wait) && !MakeRecordPath(channel, start, path, StorageWait::Wait)) {
    window_.ShowNoDiskWindow();
    StopAllRecord(kPanelRecord);
    return;
  }
  UpdateDiskCaption();
  s.keyFrameSeen.store(false);
  CallExport(capture_.Set_Main_Enable, handle, 0);
  OpenRecordFile(channel, path, start);
  s.recording.store(true);
  cfg.bRecordOn = 1;
  PublishSettings(channel);
  Save();
}

void Recorder::StopChannelRecord(int channel) {
  if (!ValidChannel(channel)) return;
  ChannelState &s = State(channel);
  ChannelConfig &cfg = Config(channel);
  s.recording.store(false);
  // A stopped recording does not start again by itself when its schedule allows it.
  s.recordPending.store(false);
  if (channels_.Opened(channel)) {
    if (!cfg.bMotionAlarm) CallExport(capture_.Set_Main_Enable, channels_.Handle(channel), 1);
    CloseChannelRecord(channel);
    cfg.bRecordOn = 0;
    s.recordMark.store(0);
  }
  cfg.bRecordOn = 0;
  PublishSettings(channel);
  Save();
}

int Recorder::StartupRecording() {
  const int64_t start = NowMs();
  SetSegmentStart(start);
  for (int c = 0; c < kChannelCount; ++c) {
    if (!channels_.Opened(c)) continue;
    ChannelState &s = State(c);
    const ChannelConfig &cfg = Config(c);
    const int handle = channels_.Handle(c);
    if (cfg.bRecordOn) {
      s.keyFrameSeen.store(false);
      s.recordMark.store(1);
      CallExport(capture_.Set_Main_Enable, handle, 0);
      std::string path;
      if (!MakeRecordPath(c, start, path, StorageWait::Wait) && !MakeRecordPath(c, start, path, StorageWait::Wait)) {
        StopAllRecord(kPanelRecord);
        return -1;
      }
      UpdateDiskCaption();
      OpenRecordFile(c, path, start);
      s.recording.store(true);
    } else if (cfg.bMotionAlarm == 1) {
      CallExport(capture_.Set_Main_Enable, handle, 0);
    }
  }
  return 0;
}

void Recorder::RecordAll(PanelMode mode) {
  if (!window_.CheckLogin()) return;
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  switch (mode) {
    case kPanelRecord:
      StopAllRecord(kPanelRecord);
      for (int c = 0; c < count; ++c) {
        Config(c).bRecordOn = 1;
        PublishSettings(c);
      }
      Save();
      if (StartupRecording() == -1) window_.ShowMessage(kStringWarning, kStringNoDiskSpace);
      break;
    case kPanelAlarm:
      for (int c = 0; c < count; ++c) {
        Config(c).bMotionAlarm = 1;
        Config(c).bAlarmRecord = 1;
        PublishSettings(c);
        alarms_.SelectMotionChannel(c);
        window_.RefreshChannelPanel();
      }
      Save();
      break;
    case kPanelAudio:
      for (int c = 0; c < count; ++c) {
        Config(c).nStreamType = kStreamWithAudio;
        PublishSettings(c);
        Save();
        window_.RefreshChannelPanel();
      }
      break;
  }
}

void Recorder::StopAllRecord(PanelMode mode) {
  if (!window_.CheckLogin()) return;
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  switch (mode) {
    case kPanelRecord:
      for (int c = 0; c < kChannelCount; ++c) {
        if (!channels_.Opened(c)) continue;
        ChannelState &s = State(c);
        if (!Config(c).bMotionAlarm) CallExport(capture_.Set_Main_Enable, channels_.Handle(c), 1);
        CloseChannelRecord(c);
        Config(c).bRecordOn = 0;
        s.recordMark.store(0);
        s.recording.store(false);
        s.keyFrameSeen.store(false);
        s.recordPending.store(false);
        PublishSettings(c);
      }
      Save();
      for (int c = 0; c < count; ++c) {
        alarms_.ClearMotionAlarmMark(c);
        Config(c).bRecordOn = 0;
        PublishSettings(c);
      }
      Save();
      break;
    case kPanelAlarm:
      for (int c = 0; c < count; ++c) {
        Config(c).bMotionAlarm = 0;
        Config(c).bAlarmRecord = 0;
        PublishSettings(c);
        alarms_.UnbindMotionWindows();
        alarms_.StopMotionWorker(c);
        window_.RefreshChannelPanel();
      }
      Save();
      break;
    case kPanelAudio:
      for (int c = 0; c < count; ++c) {
        Config(c).nStreamType = 0;
        PublishSettings(c);
        Save();
        window_.RefreshChannelPanel();
      }
      break;
  }
}

bool Recorder::IsRecordScheduled(int channel) {
  if (!ValidChannel(channel)) return false;
  const plat::LocalDateTime now = plat::LocalTime();
  return (Config(channel).dwRecordWeek[now.dayOfWeek % 7] >> now.hour) & 1u;
}

bool Recorder::IsAlarmScheduled(int channel) {
  if (!ValidChannel(channel)) return false;
  const plat::LocalDateTime now = plat::LocalTime();
  return (Config(channel).dwAlarmWeek[now.dayOfWeek % 7] >> now.hour) & 1u;
}

bool Recorder::ScheduledAt(int channel, int64_t epochMs, bool alarmWeek) const {
  const plat::LocalDateTime t = plat::LocalTimeOf(epochMs);
  const ChannelState &s = State(channel);
  const auto &week = alarmWeek ? s.alarmWeek : s.recordWeek;
  return (week[static_cast<size_t>(t.dayOfWeek % 7)].load() >> t.hour) & 1u;
}

void Recorder::UpdateDiskCaption() { window_.UpdateDiskCaption(LoadResString(kStringDisk) + storage_.ChooseRecordDrive()); }

void Recorder::ChannelSettingsChanged(int channel) {
  if (ValidChannel(channel)) PublishSettings(channel);
}

void Recorder::PublishSettings(int channel) {
  ChannelState &s = State(channel);
  const ChannelConfig &cfg = Config(channel);
  s.recordOn.store(cfg.bRecordOn);
  RecheckRecordDot(s.frameCheckMs);
  s.streamType.store(cfg.nStreamType);
  s.recordType.store(cfg.nRecordType);
  s.motionAlarm.store(cfg.bMotionAlarm);
  for (size_t d = 0; d < 7; ++d) {
    s.recordWeek[d].store(cfg.dwRecordWeek[d]);
    s.alarmWeek[d].store(cfg.dwAlarmWeek[d]);
  }
}

void Recorder::CloseAllRecordFiles() {
  for (int c = 0; c < kChannelCount; ++c) CloseChannelRecord(c);
  Flush();
}

void Recorder::Flush() { queue_.WaitDrained(); }

void Recorder::SetSegmentStart(int64_t epochMs) {
  plat::CsLock hold(RecordStateLock());
  segmentStart_.store(epochMs);
}

void Recorder::Save() { SaveStationConfig(config_); }

bool Recorder::MakeRecordPath(int channel, int64_t epochMs, std::string &path, StorageWait wait) {
  return storage_.Get_Save_filename(plat::LocalTimeOf(epochMs), path, channel, wait);
}

bool Recorder::Recording(int channel) const { return ValidChannel(channel) && State(channel).recording.load(); }
int Recorder::RecordMark(int channel) const { return ValidChannel(channel) ? State(channel).recordMark.load() : 0; }
bool Recorder::HasRecordFile(int channel) const { return ValidChannel(channel) && State(channel).hasFile.load(); }
bool Recorder::FileReady(int channel) const { return ValidChannel(channel) && State(channel).fileReady.load(); }
bool Recorder::RecordPending(int channel) const { return ValidChannel(channel) && State(channel).recordPending.load(); }
bool Recorder::RotatePending(int channel) const { return ValidChannel(channel) && State(channel).rotate.load(); }
bool Recorder::KeyFrameSeen(int channel) const { return ValidChannel(channel) && State(channel).keyFrameSeen.load(); }
int64_t Recorder::SegmentStart() const { return segmentStart_.load(); }
int Recorder::AlarmRecordState(int channel) const { return ValidChannel(channel) ? State(channel).alarmState.load() : 0; }

void Recorder::SetAlarmRecordState(int channel, int state) {
  if (!ValidChannel(channel)) return;
  plat::CsLock hold(RecordStateLock());
  State(channel).alarmState.store(state);
  RecheckRecordDot(State(channel).frameCheckMs);
}

// ---- Record writer thread ------------------------------------------------------------------------

void Recorder::WriterLoop() {
  RecordItem item;
  const uint8_t *payload = nullptr;
  while (queue_.Front(item, payload)) {
    if (ValidChannel(item.channel)) {
      WriterChannel &w = *writerChannels_[static_cast<size_t>(item.channel)];
      switch (item.kind) {
        case RecordItemKind::kFrame:
          WriterFrame(item, payload);
          break;
        case RecordItemKind::kOpen:
          WriterOpen(item, std::string(reinterpret_cast<const char *>(payload), item.payloadSize));
          break;
        case RecordItemKind::kClose:
          if (w.file && w.session == item.session) WriterClose(item.channel, item.discard != 0);
          break;
        case RecordItemKind::kRotate:
          WriterRotate(item);
          break;
      }
    }
    queue_.Pop();
  }
  for (int c = 0; c < kChannelCount; ++c)
    if (writerChannels_[static_cast<size_t>(c)]->file) WriterClose(c, false);
}

void Recorder::WriterOpen(const RecordItem &item, const std::string &path) {
  WriterChannel &w = *writerChannels_[static_cast<size_t>(item.channel)];
  if (w.file) WriterClose(item.channel, false);
  w.session = item.session;
  w.width = item.width;
  w.height = item.height;
  w.rate = item.rate;
  WriterStartFile(item.channel, item.timeMs, path);
}

bool Recorder::WriterStartFile(int channel, int64_t startEpochMs, std::string path) {
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  StationDb &db = db_;
  MainThreadTasks &mainThread = mainThread_;
  std::shared_ptr<PendingRows> pending = pendingRows_;
  auto file = std::make_unique<CAviFileObj>(
      [&db, &mainThread, pending](const ClosedRecordFile &row) {
        mainThread.Post([&db, row, pending] {
          if (InsertRecordRow(db, row.channel, row.name, row.path, row.start, row.end)) return;
          LogDebug("record row of %s not written: tried again\n", row.path.c_str());
          std::lock_guard<std::mutex> hold(pending->mutex);
          pending->rows.push_back(row);
        });
      },
      limits_.maxFileBytes);
  file->SetVideoFormat(kFccVideo, w.width, w.height, w.rate, 1);
  file->SetAudioValues(8000, 1, 8);
  file->SetAudioFormat(0);

  // Never overwrite a record file: one of this name exists when a recording was started again
  // within the same second; the new file then takes the next free second.
  int64_t start = startEpochMs;
  for (int k = 0; k < 60 && FileExists(path); ++k) {
    start += 1000;
    if (!MakeRecordPath(channel, start, path, StorageWait::NoWait)) break;
  }
  storage_.AddOpenFile(path);
  w.fullLogged = false;
  const bool opened = file->Open(path, kAviCreateWrite) >= 0;
  const int openError = errno;
  if (!opened) {
    LogDebug("Create File fail [%d]%s \n", channel, path.c_str());
    storage_.RemoveOpenFile(path);
    w.retryAtMs = NowMs() + kRecordRetryMs;
    if (openError == ENOSPC || openError == EDQUOT) WriterWriteFailed(channel);
  } else {
    w.failedLogged = false;
    w.retrying = false;
    const plat::LocalDateTime startTime = plat::LocalTimeOf(start);
    file->SetStartTime(startTime);
    file->SetFileName(RecordFileName(channel, startTime));
    file->SetChannel(channel);
  }
  // A file that failed to open stays until a retry, the next rotation or a stop replaces it.
  w.file = std::move(file);
  State(channel).fileReady.store(opened);
  return opened;
}

void Recorder::WriterClose(int channel, bool discard) {
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  w.retrying = false;
  State(channel).fileReady.store(false);
  if (!w.file) return;
  const bool open = w.file->IsOpen();
  const std::string path = w.file->Path();
  if (discard) w.file->Discard();
  else w.file->Close();
  if (open) storage_.RemoveOpenFile(path);
  w.file.reset();
}

void Recorder::WriterRotate(const RecordItem &item) {
  const int channel = item.channel;
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  ChannelState &s = State(channel);
  if (!w.file || w.session != item.session) return;  // the file it was meant for is gone
  std::string path;
  if (!MakeRecordPath(channel, item.timeMs, path, StorageWait::NoWait)) {
    LogDebug("[%s][%d]Get_Save_filename fail [%d] \n", "PallasDlg", 2027, channel);
    return;  // the current file goes on
  }
  const bool alarm = s.alarmState.load() > 0;
  const bool discard = CloseDiscards(channel);
  WriterClose(channel, discard);
  if (s.motionAlarm.load() && alarm) {
    plat::CsLock hold(RecordStateLock());
    s.alarmState.store(0);
    RecheckRecordDot(s.frameCheckMs);
  }
  const uint32_t session = item.session;
  if (s.recordType.load() == kMotionRecording && alarm) {
    // The motion recording ends with the segment of its alarm.
    {
      std::lock_guard<std::mutex> hold(sessionMutex_);
      if (s.session.load() == session) s.hasFile.store(false);
    }
    PostToMain([channel, session](Recorder &r) {
      if (r.State(channel).session.load() != session || r.State(channel).hasFile.load()) return;
      r.Config(channel).bRecordOn = 0;
      r.State(channel).recordMark.store(0);
      r.PublishSettings(channel);
    });
    return;
  }
  PostToMain([](Recorder &r) { r.UpdateDiskCaption(); });
  // The next file, unless the schedule holds a timed recording back this hour.
  if (!alarm) {
    if (ScheduledAt(channel, item.timeMs, false)) {
      std::lock_guard<std::mutex> hold(sessionMutex_);
      if (s.session.load() == session) {
        s.hasFile.store(false);
        s.recordPending.store(true);
      }
      return;
    }
    s.recordPending.store(false);
  }
  WriterStartFile(channel, item.timeMs, path);
  if (s.motionAlarm.load()) {
    PostToMain([channel](Recorder &r) {
      if (!r.alarms_.MotionTrackShown(channel)) r.alarms_.SelectMotionChannel(channel);
    });
  }
}

void Recorder::WriterWriteFailed(int channel) {
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  const std::string path = w.file ? w.file->Path() : std::string();
  if (!w.failedLogged) LogDebug("Record file write fail [%d]%s: the drive counts as full \n", channel, path.c_str());
  w.failedLogged = true;
  w.retryAtMs = NowMs() + kRecordRetryMs;
  storage_.ReportWriteFailure(path.empty() ? storage_.ChooseRecordDrive() : path);
  if (!diskNoticePosted_.exchange(true)) {
    PostToMain([](Recorder &r) {
      r.window_.ShowNoDiskWindow();
      r.UpdateDiskCaption();
    });
  }
}

bool Recorder::WriterRetryFile(int channel) {
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  const int64_t now = NowMs();
  if (now < w.retryAtMs) return false;
  w.retryAtMs = now + kRecordRetryMs;
  // What the failed file holds is completed and keeps its row; closed, it no longer keeps the
  // deletion worker from the drive's oldest files.
  if (w.file && w.file->BytesWritten() > 0) WriterClose(channel, CloseDiscards(channel));
  w.retrying = true;
  std::string path;
  if (!MakeRecordPath(channel, now, path, StorageWait::NoWait)) return false;
  if (w.file) WriterClose(channel, CloseDiscards(channel));
  return WriterStartFile(channel, now, path);
}

void Recorder::WriterFrame(const RecordItem &item, const uint8_t *frame) {
  const int channel = item.channel;
  WriterChannel &w = *writerChannels_[static_cast<size_t>(channel)];
  if (w.session != item.session || (!w.file && !w.retrying)) return;
  const bool key = item.frameType == kFrameKey;
  if ((!w.file || !w.file->Writable()) && (!key || !WriterRetryFile(channel))) return;
  const int length = static_cast<int>(item.payloadSize);
  if (item.frameType == kFrameAudio) {
    if (w.file->WriteAudio(frame, length, 0) == kAviErrFileWrite) WriterWriteFailed(channel);
    return;
  }
  // A file near its size limit ends before a key frame; the next file begins with it.
  if (key && w.file->BytesWritten() > 0 && w.file->FinishedBytes() + item.payloadSize >= limits_.rotateAtBytes) {
    const int64_t start = NowMs();
    std::string path;
    if (MakeRecordPath(channel, start, path, StorageWait::NoWait)) {
      WriterClose(channel, CloseDiscards(channel));
      if (!WriterStartFile(channel, start, path)) return;
    }
  }
  const int result = w.file->WriteVideo(frame, length, key ? 1 : 0, 0);
  if (result == kAviErrFileWrite) WriterWriteFailed(channel);
  if (result == kAviOk) diskNoticePosted_.store(false);
  if (result == kAviErrFileFull && !w.fullLogged) {
    LogDebug("Record file full [%d]%s \n", channel, w.file->Path().c_str());
    w.fullLogged = true;
  }
}

}  // namespace station
