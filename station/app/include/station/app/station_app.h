// The station program's spine without its windows: StationGlobals (settings, database, users,
// record storage, the record-table rebuild, the capture channels, the recorder and capture
// control), the main window's initialisation, StartStation, the one-second timer's work, and the
// orderly exit (ExitStation, Video_sys_exit). The window itself, the network services, the alarm
// worker and the stream output are reached through interfaces, so the whole order runs in tests
// against a recording double of the capture library.
//
// Threads: the UI thread calls every member. The capture library's threads call the recorder's
// stream callbacks from StartStation on; the recorder posts its results to the main-thread queue,
// which the UI thread drains (RunMainThreadTasks), and the exit drains it last.
//
// Lifetime: construct before the window's run, destroy after it. Every object handed to the
// constructor outlives the StationApp. Destruction stops the record-table rebuild (up to a
// minute), the web server and the recorder's writer before the database closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "station/app/language.h"
#include "station/app/station_alarms.h"
#include "station/app/station_capture.h"
#include "station/app/station_services.h"
#include "station/app/station_shell.h"
#include "station/core/record_storage.h"
#include "station/core/record_table.h"
#include "station/core/station_config.h"
#include "station/core/station_db.h"
#include "station/core/user_store.h"
#include "station/record/capture_channels.h"
#include "station/record/capture_control.h"
#include "station/record/main_thread_tasks.h"
#include "station/record/recorder.h"
#include "station/settings/settings_rules.h"
#include "stationfiles/station_files.h"

namespace station::app {

// The build number file the updater reads.
inline constexpr const char *kBuildNumberFile = stationfiles::kBuildNumber;
// Marker file: Simplified Chinese whatever the locale.
inline constexpr const char *kChineseMarker = "win2k.dll";
inline constexpr int kStartupWindowMessage = 0x532;  // WM_STATION_STARTUP_MODE

// Rewrites "swversion.dll" in folder with the decimal build number (no terminator, no line end).
// False when the file could not be written.
bool WriteBuildNumberFile(const std::string &folder);

// The recorder's queue to the UI thread: wake is called (any thread) after a post that found the
// queue empty, so that the UI schedules a drain; posts before that drain empties the queue ride on it.
class WakingTaskQueue final : public MainThreadTasks {
 public:
  void Post(std::function<void()> task) override;
  size_t Drain() { return queue_.Drain(); }
  size_t Pending() { return queue_.Pending(); }
  // Set before any thread posts.
  std::function<void()> wake;

 private:
  TaskQueue queue_;
};

struct StationParts {
  const StationCaptureApi &capture;
  StationShell &shell;
  // Built from the station's own users store and channels when null (the program's case).
  std::function<std::unique_ptr<NetworkServices>(StationConfig &, UserStore &, CaptureChannels &)> makeNetwork{};
  // Null: the stand-in of a service that is not built (it logs and fails).
  AlarmWorker *alarmWorker = nullptr;
  StreamOutput *streamOutput = nullptr;
  AlarmServices *alarms = nullptr;
  // Set: the alarm side (motion analysis, alarm worker, stream output) is built over the station's
  // own globals and serves wherever the three above are null (the program's case).
  std::optional<AlarmSideOptions> builtAlarms{};
  // The system default locale id; 0: read it from the environment.
  uint32_t systemLocaleId = 0;
  // The users store's work factor for passwords it stores (tests make it small).
  uint32_t passwordIterations = kDefaultPasswordIterations;
};

class StationApp {
 public:
  explicit StationApp(StationParts parts);
  ~StationApp();
  StationApp(const StationApp &) = delete;
  StationApp &operator=(const StationApp &) = delete;

  // The main window's initialisation: language, drive table and settings, database, build number
  // file, skin, tray icon, StartStation, splash, login state.
  void InitDialog();
  void StartStation();
  // The exit command: the login and exit-right checks, then Shutdown. False when refused; a login
  // it asked for is kept even then.
  bool ExitStation();
  // The orderly exit without the checks (also the session end: SIGTERM, SIGINT, log-out): hides
  // the window, stops the alarm worker and the network services, closes and indexes every record
  // file, releases the capture library, logs, ends the window's run. Runs once.
  void Shutdown();
  // Closes each channel's record file before stopping its capture, then releases the library.
  void VideoSysExit();
  // The power broadcast. Before the system sleeps (suspending) every opened channel's device link
  // is marked down and capture is released as the exit does it, so the record files are closed
  // and indexed; when it wakes, capture and recording start again. Nothing without capture.
  void OnPowerBroadcast(bool suspending);
  // A newer build was found (any thread): the UI thread shows the upgrade prompt, then takes the
  // orderly exit.
  void OnNewerBuild();
  // The window's end, after the run: the window's own teardown, then the output hot keys are
  // released. Once.
  void DestroyWindow();
  // Timer 1224.
  void OnTimer();
  // The TV output: to a channel, or a step from the current one that wraps round the opened
  // channels (down from 0 to the last); not saved here.
  void SetOutputChannel(int channel);
  void MoveOutputChannel(int step);
  // Runs what the recorder posted to the UI thread.
  size_t RunMainThreadTasks() { return tasks_.Drain(); }

  bool Ended() const { return ended_; }
  bool LoggedIn() const { return loggedIn_; }
  void SetLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
  int UiLanguageIndex() const { return language_.index; }

  StationConfig &Config() { return config_; }
  StationDb &Db() { return db_; }
  UserStore &Users() { return users_; }
  CaptureChannels &Channels() { return channels_; }
  Recorder &Rec() { return *recorder_; }
  CaptureControl &Control() { return *control_; }
  NetworkServices &Network() { return *network_; }
  WakingTaskQueue &MainThread() { return tasks_; }
  const StationCaptureApi &Capture() const { return capture_; }
  // The alarm side when it was built (StationParts::builtAlarms), else null.
  StationAlarms *Alarms() { return builtAlarms_.get(); }
  RecordStorage &Storage() { return storage_; }
  // The alarm services capture control and recording call (motion analysis, first-start drive
  // marks), which the settings pages call too.
  AlarmServices &MotionServices() { return *alarms_; }

 private:
  void EndRun();
  void AppendLog(uint32_t stringId);
  void StopEverything();
  void OutputRotationTick();
  // Starts the DSPs, DMA and capture of every opened channel, then the recordings.
  void StartCapture();

  const StationCaptureApi &capture_;
  StationShell &shell_;
  AlarmWorker *alarmWorker_;
  StreamOutput *streamOutput_;
  uint32_t systemLocaleId_;

  // StationGlobals, in the order they are built; destroyed the other way round.
  StationConfig config_{};
  StationDb db_;
  UserStore users_;
  RecordRowRemover rowRemover_{db_};
  RecordStorage storage_;
  RecordTableRebuild rebuild_{db_};
  CaptureChannels channels_;
  WakingTaskQueue tasks_;
  std::unique_ptr<StationAlarms> builtAlarms_;
  std::unique_ptr<settings::DriveMarkingAlarmServices> alarms_;
  std::unique_ptr<NetworkServices> network_;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<CaptureControl> control_;

  LanguageChoice language_;
  bool loggedIn_ = false;
  bool ended_ = false;
  bool shutDown_ = false;
  bool captureRunning_ = false;
  int outputRotationTick_ = 0;
  bool asleep_ = false;  // capture was released for a system sleep
  bool windowDestroyed_ = false;
};

}  // namespace station::app
