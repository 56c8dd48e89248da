// Recording: the main-stream handler on the capture library's threads, the record commands and
// the one-second segment check on the station's main thread, and the record writer thread that
// does all of the disk work.
//
// Threads and locks:
// - The stream callbacks (OnMainStreamPacket, OnSubStreamPacket, OnQcifStreamPacket) run on the
//   capture library's encoder and audio threads inside its delivery lock. They hand frames to the
//   live fan-out, raise or clear flags, and copy the frames a record file wants into the record
//   queue; they never touch the disk, the database, the settings file or a window, and never
//   wait: a frame that finds the queue full is dropped (and the channel's next frames until a key
//   frame, so that a file never holds a frame whose reference is missing).
// - The record writer thread ("rec writer") owns every record file object: it opens, writes,
//   rotates and closes the files in the order the work was queued, so no file object is ever used
//   by two threads or after it was deleted. Record rows, window updates and settings changes that
//   follow from its work are posted to the main thread.
// - Everything else is called on the station's main thread. Commands that close a file return at
//   once; Flush waits until the writer has carried them out.
// - RecordStateLock guards the rotation flags, the segment start and the alarm-recording states.
//   The capture library's lock is always taken before it; nothing here takes a capture-library
//   lock while holding it.
//
// Lifetime: every object given to the constructor outlives the recorder. Destroy it on the main
// thread after the stream callbacks were unregistered (the destructor unregisters them when it
// registered them), then drain the main-thread queue once more: it holds the rows of the files
// the destructor closed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sync.h"
#include "station/core/record_storage.h"
#include "station/core/station_config.h"
#include "station/core/station_db.h"
#include "station/record/avi_record_file.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/main_thread_tasks.h"
#include "station/record/record_queue.h"
#include "station/record/station_peers.h"

namespace station {

// Guards the rotation flags, the segment start and the alarm-recording states. Recursive.
plat::CriticalSection &RecordStateLock();

// Channel-panel modes of the record-all and stop-all commands.
enum PanelMode { kPanelRecord = 0, kPanelAlarm = 1, kPanelAudio = 2 };

struct RecordLimits {
  // Largest record file, index included; and the size from which the writer starts the next file
  // at the next key frame, so a file is cut between two groups of pictures.
  uint64_t maxFileBytes = avi::kMaxFileBytes;
  uint64_t rotateAtBytes = avi::kMaxFileBytes - (64u << 20);
  // The record queue: its bytes, and the part only commands may use.
  size_t queueBytes = 32u << 20;
  size_t commandReserve = 256u << 10;
};

struct RecorderPeers {
  StationConfig &config;
  RecordStorage &storage;
  StationDb &db;
  const CaptureApi &capture;
  CaptureChannels &channels;
  MainThreadTasks &mainThread;
  StationWindow &window = NoStationWindow();
  AlarmServices &alarms = NoAlarmServices();
};

class Recorder {
 public:
  explicit Recorder(RecorderPeers peers, RecordLimits limits = {});
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  // ---- Stream callbacks (capture threads); user is the Recorder ----------------------------
  static void OnMainStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user);
  static void OnSubStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user);
  static void OnQcifStreamPacket(int channel, const uint8_t *frame, int length, int frameType, void *user);
  void OnMainStream(int channel, const uint8_t *frame, int length, int frameType);

  // Registers the three callbacks with the capture library, this recorder as their user value,
  // and unregisters them (main thread).
  void RegisterStreamCallbacks();
  void UnregisterStreamCallbacks();
  // The live server's fan-out (null: none). Set it while the callbacks are unregistered, or keep
  // the old object alive until they are.
  void SetLiveFanOut(LiveFanOut *fanOut) { fanOut_.store(fanOut); }

  // ---- Main thread -----------------------------------------------------------------------
  // The one-second check: at a segment boundary, raises the rotation flag of every opened channel;
  // and once a minute, logs the pictures dropped since the last report (ReportDroppedPictures).
  void CheckRecordSegment(int64_t nowEpochMs);
  // Logs, per opened channel, the pictures the capture library dropped since the last report (no
  // free capture buffer; main-stream encoder behind), and the frames the full record queue
  // dropped; nothing when nothing was dropped.
  void ReportDroppedPictures();
  void OpenRecordFile(int channel, const std::string &path, int64_t startEpochMs);
  void CreateRecordFile(int channel, int64_t startEpochMs, const std::string &path, int width, int height);
  void CloseChannelRecord(int channel);
  void StartChannelRecord(int channel);
  void StopChannelRecord(int channel);
  // 0, or -1 when no record path could be made.
  int StartupRecording();
  void RecordAll(PanelMode mode);
  void StopAllRecord(PanelMode mode);
  bool IsRecordScheduled(int channel);
  bool IsAlarmScheduled(int channel);
  void UpdateDiskCaption();
  // The channel's settings changed (a settings page): the capture threads take the new ones.
  void ChannelSettingsChanged(int channel);
  // Closes every channel's record file (shutdown) and waits until the writer has done so.
  void CloseAllRecordFiles();
  // Waits until the writer has carried out everything queued before the call.
  void Flush();

  // ---- State (any thread) ----------------------------------------------------------------
  bool Recording(int channel) const;      // m_bRecording
  int RecordMark(int channel) const;      // g_recordMark
  bool HasRecordFile(int channel) const;  // a record file object exists for the channel
  bool FileReady(int channel) const;      // the current record file opened
  bool RecordPending(int channel) const;  // a timed recording waits for its schedule
  bool RotatePending(int channel) const;
  bool KeyFrameSeen(int channel) const;
  // The start of the current segment (ms since 1970), or -1 when none was set.
  int64_t SegmentStart() const;
  // Alarm-recording state of the alarm worker: above 0 while an alarm of the segment is pending.
  int AlarmRecordState(int channel) const;
  void SetAlarmRecordState(int channel, int state);
  uint64_t DroppedFrames() const { return queue_.DroppedFrames(); }

 private:
  struct ChannelState;
  struct WriterChannel;

  static bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }
  ChannelState &State(int channel) { return *states_[static_cast<size_t>(channel)]; }
  const ChannelState &State(int channel) const { return *states_[static_cast<size_t>(channel)]; }
  ChannelConfig &Config(int channel) { return config_.channels[static_cast<size_t>(channel)]; }
  void PublishSettings(int channel);
  bool ScheduledAt(int channel, int64_t epochMs, bool alarmWeek) const;
  void SetSegmentStart(int64_t epochMs);
  void Save();
  bool MakeRecordPath(int channel, int64_t epochMs, std::string &path, StorageWait wait);
  void QueueFrame(int channel, const uint8_t *frame, int length, int frameType);
  // Runs task on the main thread unless the recorder is gone by then.
  void PostToMain(std::function<void(Recorder &)> task);

  // Writer thread.
  void WriterLoop();
  void WriterOpen(const RecordItem &item, const std::string &path);
  void WriterClose(int channel, bool discard);
  void WriterRotate(const RecordItem &item);
  void WriterFrame(const RecordItem &item, const uint8_t *frame);
  bool WriterStartFile(int channel, int64_t startEpochMs, std::string path);
  // A file that failed to open or to be written: a new one from the next key frame, at most
  // every kRecordRetryMs.
  bool WriterRetryFile(int channel);
  void WriterWriteFailed(int channel);
  bool CloseDiscards(int channel) const;
  // Main thread: writes the rows that could not be written before.
  void RetryRecordRows();

  StationConfig &config_;
  RecordStorage &storage_;
  StationDb &db_;
  const CaptureApi &capture_;
  CaptureChannels &channels_;
  MainThreadTasks &mainThread_;
  StationWindow &window_;
  AlarmServices &alarms_;
  RecordLimits limits_;

  std::array<std::unique_ptr<ChannelState>, kChannelCount> states_;
  std::atomic<int64_t> segmentStart_{-1};  // m_tSegmentStart; written under RecordStateLock
  // The dropped-picture counts of the last report (main thread).
  struct DropCounts {
    bool started = false;
    int64_t at = 0;
    std::array<uint32_t, kChannelCount> captured{}, mainStream{};
    uint64_t queue = 0;
  };
  DropCounts drops_;
  std::atomic<LiveFanOut *> fanOut_{nullptr};
  bool callbacksRegistered_ = false;
  std::mutex sessionMutex_;  // session changes by the main thread and the writer
  uint32_t nextSession_ = 0;
  // Tasks posted to the main thread hold this weakly and do nothing once the recorder is gone.
  std::shared_ptr<Recorder *> alive_;
  // Rows of closed files the database refused (no descriptor left, most often); the posted row
  // tasks add to it, the one-second check tries them again.
  struct PendingRows {
    std::mutex mutex;
    std::vector<ClosedRecordFile> rows;
  };
  std::shared_ptr<PendingRows> pendingRows_ = std::make_shared<PendingRows>();
  std::atomic<bool> diskNoticePosted_{false};

  RecordQueue queue_;
  std::array<std::unique_ptr<WriterChannel>, kChannelCount> writerChannels_;
  plat::Thread writer_;
};

}  // namespace station
