// The alarm worker: a channel's accepted motion event becomes two JPEG pictures, the buzzer, the
// alarm sound and an alarm mail with the first picture attached; and the video-loss alarm raised
// once per loss from the video-status reports.
//
// Threads: one alarm thread runs AlarmWorkerLoop, woken by one auto-reset event per channel (so
// wake-ups that arrive while it handles the channel collapse into one) plus the stop event. Each
// mail runs on a thread of its own with a private copy of the channel's mail job, taken under
// AlarmMailLock, so a later alarm refills the job without touching a send in progress. The alarm
// states are read and written under AlarmStateLock, which is never held while AlarmMailLock is
// taken. The stop tells the mails under way and those waiting for their turn to end (the mail
// stop event of their start: a later start does not take it back), without waiting for them; the
// destructor joins them, so none outlives the worker. The video-status handlers run on the main thread (PostVideoStatus takes a report
// there from the capture thread).
#pragma once

#include <array>
#include <ctime>
#include <mutex>
#include <thread>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "station/alarm/motion_alarm_entry.h"
#include "station/alarm/snapshot.h"
#include "station/core/record_storage.h"
#include "station/core/station_config.h"
#include "station/mail/alarm_mail.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/main_thread_tasks.h"

namespace station {

// The sounds of an alarm: the PC buzzer and the channel's sound file (played asynchronously, a
// new sound replacing one still playing). Any thread.
class AlarmSignals {
 public:
  virtual ~AlarmSignals() = default;
  virtual bool Beep(int frequencyHz, int durationMs) = 0;
  virtual bool PlaySoundFile(const std::string &path) = 0;
};
// Until the station has a buzzer and a sound-file player: both fail and log that they are missing.
AlarmSignals &NoAlarmSignals();

// Sends one alarm mail; the event (may be null) is signalled when the worker stops, and a send
// under way or waiting for its turn then ends.
using AlarmMailSender = std::function<bool(AlarmMailJob, const MailServerSettings &, plat::Event *stop)>;

struct AlarmWorkerPeers {
  StationConfig &config;
  const CaptureApi &capture;
  CaptureChannels &channels;
  RecordStorage &storage;
  AlarmSignals &alarmSignals = NoAlarmSignals();
  AlarmMailSender sendMail = SendAlarmMail;
  std::function<time_t()> now = [] { return std::time(nullptr); };  // the pictures' time
};

enum AlarmState { kAlarmIdle = 0, kAlarmTakingPictures = 1, kAlarmPicturesTaken = 2, kAlarmRaising = 3 };

class CAlarmWorker final : public AlarmWakeups {
 public:
  static constexpr int kStopEvent = kChannelCount;  // index 36

  explicit CAlarmWorker(AlarmWorkerPeers peers);
  ~CAlarmWorker() override;
  CAlarmWorker(const CAlarmWorker &) = delete;
  CAlarmWorker &operator=(const CAlarmWorker &) = delete;

  // Main thread. Start is false when the thread cannot be started (or already runs).
  bool StartAlarmWorker();
  void StopAlarmWorker();
  bool Running() const { return running_.load(); }

  // AlarmWakeups: the main window wakes the worker for a channel's accepted motion event.
  bool HasAlarmEvent(int channel) override;
  void SetAlarmEvent(int channel) override;
  void SetMotionAlarmMark(int channel) override;
  void ClearMotionAlarmMark(int channel) override;
  int MotionAlarmMark(int channel) const;

  void RaiseMotionAlarm(int channel);
  void RaiseVideoLossAlarm(int channel);
  // A channel's video status (main thread): a loss after the channel showed a signal raises its
  // video-loss alarm once, when the channel's video-loss alarm option is on (on the V1 skin its
  // motion-alarm option as well); further "lost" reports raise nothing until a signal returns. A
  // channel that has not shown a signal yet raises nothing.
  void ReportVideoStatus(int channel, bool videoLost, bool v1Skin);
  void PlayAlarmSound(int channel);

  int AlarmStateOf(int channel);
  std::string AttachmentPath(int channel);
  // Waits for every mail thread started so far to end (tests, shutdown).
  void JoinMailThreads();

  // Finished passes of the loop for a channel; any thread.
  int Passes(int channel) const { return passes_[static_cast<size_t>(channel)].load(); }

 private:
  void AlarmWorkerLoop();
  void TakePicture(int channel, int number, time_t now);
  bool FillMailJob(AlarmMailJob &job, int channel, std::string body);
  void StartMailThread(AlarmMailJob job, bool motion);
  void ReapMailThreads();

  StationConfig &config_;
  const CaptureApi &capture_;
  CaptureChannels &channels_;
  RecordStorage &storage_;
  AlarmSignals &signals_;
  AlarmMailSender sendMail_;
  std::function<time_t()> now_;

  plat::Thread alarmThread_;
  plat::Event exitEvent_;
  std::atomic<bool> running_{false};
  std::array<std::unique_ptr<plat::Event>, kChannelCount + 1> events_;
  std::atomic<bool> eventsMade_{false};

  plat::CriticalSection stateLock_;  // AlarmStateLock
  std::array<int, kChannelCount> state_{};
  plat::CriticalSection mailLock_;   // AlarmMailLock
  std::array<AlarmMailJob, kChannelCount> jobs_;
  std::array<std::string, kChannelCount> attachment_;  // guarded by mailLock_
  std::array<std::atomic<int>, kChannelCount> passes_{};
  std::array<std::atomic<int>, kChannelCount> motionAlarmMark_{};  // MotionAlarmMark
  std::array<bool, kChannelCount> signalSeen_{};  // a signal since the last loss; main thread
  std::array<std::array<std::vector<uint8_t>, 2>, kChannelCount> pictures_;  // alarm thread

  struct MailThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mailThreadsMutex_;
  std::list<MailThread> mailThreads_;
  // The mail stop event of the current start (manual reset), handed to each mail thread it starts;
  // set by the stop, replaced by a new one at the next start. Guarded by mailThreadsMutex_.
  std::shared_ptr<plat::Event> mailStop_ = std::make_shared<plat::Event>(true);
};

// The three skins' caption bitmaps (no signal, recording, signal).
enum class CaptionSkin { Oem, V1, Standard };

// The main window's video-status state: per channel the caption shown and whether the current
// loss was reported. Main thread.
class VideoStatusCaptions {
 public:
  using SetCaption = std::function<void(int channel, int bitmapId)>;  // sets the bitmap, invalidates
  using IsRecording = std::function<bool(int channel)>;
  VideoStatusCaptions(CAlarmWorker &worker, IsRecording recording, SetCaption setCaption)
      : worker_(worker), recording_(std::move(recording)), setCaption_(std::move(setCaption)) {}

  // The handler of the active skin (OnVideoStatusSkinOem, ...V1, ...Std).
  void OnVideoStatus(CaptionSkin skin, int channel, bool videoLost);
  // From the capture library's thread: the report handled on the main thread.
  void PostVideoStatus(MainThreadTasks &mainThread, CaptionSkin skin, int channel, bool videoLost);
  int CaptionState(int channel) const { return caption_[static_cast<size_t>(channel)]; }

 private:
  CAlarmWorker &worker_;
  IsRecording recording_;
  SetCaption setCaption_;
  std::array<int, kChannelCount> caption_{};  // 0 no signal, 1 signal, 2 recording
};

// The file name part of path: after the last backslash, else after the last slash, else all of
// it; without keepExtension also cut at the last full stop.
std::string FileNameFromPath(const std::string &path, bool keepExtension);

}  // namespace station
