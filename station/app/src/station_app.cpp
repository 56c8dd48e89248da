/*
 * StationApp owns the station's configuration, database, users, storage, network services,
 * recorder and capture control, and wires them with optional alarm and output parts. The
 * constructor falls back to placeholders for any part not supplied. InitDialog chooses the
 * language, loads the settings and the database, builds the UI and calls StartStation, which opens
 * the capture channels and starts the servers and the alarm worker. Shutdown, and the destructor
 * for runs that never reached it, release capture through VideoSysExit. VideoSysExit drains
 * tasks_, so record rows posted by the recorder reach the database on this thread.
 */
#include "station/app/station_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "station/app/station_network.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/mail/alarm_mail.h"
#include "station/record/avi_record_file.h"

namespace station::app {

namespace {

constexpr uint32_t kStringSystemRun = 375;  // "DVR System Run"
constexpr uint32_t kStringExit = 487;       // "DVR Exit"
constexpr int kStringWarningCaption = 491;  // "Waring"
constexpr int kStringNoDriver = 696;        // "The current system could not install the video card driver! ..."
constexpr int kStringNoDevice = 506;        // "No DVR device detected ! ..."
// These are the arguments StartStation passes to ConfigSubChannelSplit.
constexpr int kSubChannelSplitChannels = 16, kSubChannelSplitFactor = 2;

std::unique_ptr<NetworkServices> DefaultNetwork(const StationParts &parts, StationConfig &config, UserStore &users,
                                                StationDb &db, CaptureChannels &channels,
                                                std::function<void()> onUpgrade) {
  // A supplied factory gets only the configuration, users and channels. Otherwise the full
  // StationNetwork is built, with the database, capture API, upgrade callback and loaded server
  // list.
  if (parts.makeNetwork) return parts.makeNetwork(config, users, channels);
  return std::make_unique<StationNetwork>(config, users, db, parts.capture, channels, std::move(onUpgrade),
                                          net::LoadStationServers());
}

}  // namespace

// The old file is removed first and the build number is written as decimal text, for example 1234
// as the four bytes "1234". The result is false if the open fails, the write is short, or the
// close fails.
bool WriteBuildNumberFile(const std::string &folder) {
  const std::string path = folder + kBuildNumberFile;
  ::unlink(path.c_str());
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(kBuildNumber));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
  return ::close(fd) == 0 && written;
}

void WakingTaskQueue::Post(std::function<void()> task) {
  // A drain already asked for runs this task too: the UI thread is woken once per batch, not for
  // every post (the recorder posts for every recorded picture).
  if (queue_.Push(std::move(task)) && wake) wake();
}

// Explicitly supplied parts win. Otherwise builtAlarms provides the worker, output and services.
// Failing both, the Missing placeholders answer with failures.
StationApp::StationApp(StationParts parts)
    : capture_(parts.capture),
      shell_(parts.shell),
      alarmWorker_(parts.alarmWorker ? parts.alarmWorker : &MissingAlarmWorker()),
      streamOutput_(parts.streamOutput ? parts.streamOutput : &MissingStreamOutput()),
      systemLocaleId_(parts.systemLocaleId),
      users_(db_, parts.passwordIterations),
      storage_(config_, SystemStorage(), &rowRemover_) {
  // The network comes first because the recorder takes its live fan-out from it.
  network_ = DefaultNetwork(parts, config_, users_, db_, channels_, [this] { OnNewerBuild(); });
  AlarmServices *alarmServices = parts.alarms ? parts.alarms : &NoAlarmServices();
  if (parts.builtAlarms) {
    builtAlarms_ = std::make_unique<StationAlarms>(AlarmSidePeers{config_, capture_, channels_, storage_, tasks_},
                                                   std::move(*parts.builtAlarms));
    if (!parts.alarmWorker) alarmWorker_ = &builtAlarms_->Worker();
    if (!parts.streamOutput) streamOutput_ = &builtAlarms_->Output();
    if (!parts.alarms) alarmServices = &builtAlarms_->Services();
  }
  // The recorder and capture control both receive the drive-marking wrapper, not the raw alarm
  // services.
  alarms_ = std::make_unique<settings::DriveMarkingAlarmServices>(config_, *alarmServices);
  AlarmServices &alarms = *alarms_;
  recorder_ = std::make_unique<Recorder>(
      RecorderPeers{config_, storage_, db_, capture_, channels_, tasks_, shell_, alarms});
  recorder_->SetLiveFanOut(network_->FanOut());
  control_ = std::make_unique<CaptureControl>(
      CaptureControlPeers{config_, capture_, channels_, *recorder_, rebuild_, shell_, alarms});
  // The alarm side can only attach once the recorder exists.
  if (builtAlarms_) builtAlarms_->AttachRecorder(*recorder_);
  rebuild_.SetFileRecovery(FinishInterruptedRecordFile);
}

StationApp::~StationApp() {
  // A window that never ran its exit (a failed start, an exception) still leaves in order.
  if (builtAlarms_) builtAlarms_->Stop();
  // Capture is released only if StartCapture ran and no VideoSysExit has run since.
  if (captureRunning_) VideoSysExit();
  rebuild_.Stop(60000);
  network_->StopWebServer();
  network_->StopNetServices();
  recorder_->UnregisterStreamCallbacks();
  // Capture control holds a reference to the recorder, so it is destroyed first.
  control_.reset();
  recorder_.reset();
  tasks_.Drain();  // the rows of files the recorder closed on its way out
}

void StationApp::InitDialog() {
  const std::string folder = GetExeFolder();
  const bool chineseMarker = FileExists(folder + kChineseMarker);
  // A locale id of 0 in the parts means the system default locale is used.
  const uint32_t lcid = systemLocaleId_ ? systemLocaleId_ : SystemDefaultLocaleId();
  if (!chineseMarker) LogDebug("lcid =%x \n", lcid);
  // The language is chosen before the settings so that loading messages have a language. It is
  // chosen again after loading, once bForceEnglish is known.
  language_ = ChooseLanguage(chineseMarker, lcid, false);
  SetUiLanguage(language_.textLanguage);

  storage_.RefreshDriveTable();
  switch (LoadStationConfig(config_, users_)) {
    case ConfigSource::Main: break;
    case ConfigSource::Backup:
      LogDebug("%s missing or damaged: settings from %s, which replaces it \n", kConfigFileName, kConfigBackupName);
      break;
    case ConfigSource::Defaults: LogDebug("%s and %s unusable: default settings \n", kConfigFileName, kConfigBackupName); break;
  }
  // The built-in mail account's setting, before the network controller may fetch its password.
  LoadBuiltInMailAccount();
  if (db_.OpenStationDb()) {
    ApplyAdminPasswordReset(users_);  // the loader ran before the database could carry it out
    rebuild_.CheckRecordTableRebuild(DriveRootsOf(config_.global));
  } else {
    storage_.RefreshDriveTable();
    db_.CloseStationDb();
    rebuild_.ResetRecordTable(DriveRootsOf(config_.global));
  }
  language_ = ChooseLanguage(chineseMarker, lcid, config_.global.bForceEnglish != 0);
  SetUiLanguage(language_.textLanguage);
  if (!WriteBuildNumberFile(folder)) LogDebug("%s could not be written \n", kBuildNumberFile);

  config_.global.nSkinVariant = shell_.BuildUi();
  shell_.AddTrayIcon();
  StartStation();
  shell_.CloseSplash();
  // Only a bRememberLogin value of exactly 1 starts the station logged in.
  loggedIn_ = config_.global.bRememberLogin == 1;
  shell_.PlaceStateButtons(loggedIn_);
}

void StationApp::StartStation() {
  shell_.ResetViews();
  CallExport(capture_.ConfigSubChannelSplit, kSubChannelSplitChannels, kSubChannelSplitFactor);
  CallExport(capture_.SetDisplayCard_Mode, config_.global.nDisplayMode);
  // Handles are reset to -1 before the channels are opened, so a channel left unopened stays at
  // -1.
  for (auto &handle : channels_.handles) handle.store(-1);
  recorder_->RegisterStreamCallbacks();
  shell_.StartClockTimer();
  shell_.ShowChannelViews();

  const int result = control_->InitCaptureChannels();
  if (result == kCaptureReady) {
    StartCapture();
    if (config_.global.bWebService) network_->StartWebServer(config_.global);
    // Only -1 aborts the start. The placeholder network returns 0, so the station continues
    // without a controller.
    if (network_->StartNetCtl() == -1) {
      // The controller refuses: nothing more is started, and what was started stops before the
      // run ends, so that no thread outlives the window.
      network_->StopWebServer();
      VideoSysExit();
      EndRun();
      return;
    }
    LogDebug("StartTCPServer Start \n");
    network_->StartLiveServer(config_.global.nLivePort);
    LogDebug("StartTCPServer Start \n");
    network_->StartPlaybackServer(config_.global.nPlaybackPort);
    if (config_.global.bP2P) network_->StartP2P();
    else network_->StopP2P();
    alarmWorker_->StartAlarmWorker();
    AppendLog(kStringSystemRun);
    shell_.StopPageRotation();
  } else {
    // kNoDisplayDriver shows the driver text, and every other failure shows the no-device text. OK
    // continues without capture, and Cancel ends the run.
    const int text = result == kNoDisplayDriver ? kStringNoDriver : kStringNoDevice;
    if (shell_.MessageBox(kStringWarningCaption, text, kMbOkCancel | kMbSystemModal) != kIdOk) {
      StopEverything();
      EndRun();
      return;
    }
  }
  shell_.PostStartupMode();
  // Stream output is registered whether or not capture started.
  streamOutput_->RegisterRawFrameCallbacks();
  streamOutput_->WriteVirtualCameraRegistry();
  if (config_.global.bOutputHotkeys) streamOutput_->RegisterOutputHotkeys();
}

void StationApp::StopEverything() {
  // Unlike Shutdown, this leaves the web server and the frame callbacks alone.
  alarmWorker_->StopAlarmWorker();
  network_->StopNetCtl();
  network_->StopNetServices();
  VideoSysExit();
}

bool StationApp::ExitStation() {
  // A login the exit asks for stays, as any command's login does, even when the exit right is
  // then refused: the next command must not ask again.
  if (!loggedIn_ && shell_.RunLoginPanel()) {
    loggedIn_ = true;
    shell_.PlaceStateButtons(true);
  }
  const std::string user(TextOf(config_.global.szUser));
  // admin needs no exit right, but the exit still fails if no login has succeeded.
  if (user != "admin" && !users_.HasExitRight(user)) return false;
  if (!loggedIn_) return false;
  Shutdown();
  return true;
}

void StationApp::Shutdown() {
  if (shutDown_ || ended_) return;  // once, and not after a start that already ended the run
  shutDown_ = true;
  shell_.HideMainWindow();
  shell_.CloseFloatingWindows();
  alarmWorker_->StopAlarmWorker();
  network_->StopNetCtl();
  network_->StopNetServices();
  network_->StopWebServer();
  // No picture reaches the motion analysis or the stream output once capture is being released.
  streamOutput_->UnregisterRawFrameCallbacks();
  LogDebug("Video_sys_exit In \n");
  VideoSysExit();
  LogDebug("Video_sys_exit Out \n");
  AppendLog(kStringExit);
  shell_.DestroyChannelTree();
  EndRun();
  LogDebug("OnBnClickedPowerBu End \n");
}

// Handles are released in three passes: capture stops and files close, then every DSP stops, then
// after a short sleep every channel closes, and finally the DSPs deinitialise. Count is clamped to
// 0 to kChannelCount.
void StationApp::VideoSysExit() {
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  for (int i = 0; i < count; ++i) {
    if (!channels_.Opened(i)) continue;
    recorder_->CloseChannelRecord(i);
    CallExport(capture_.StopVideoCapture, channels_.Handle(i));
  }
  for (int i = 0; i < count; ++i)
    if (channels_.Opened(i)) CallExport(capture_.StopDsp, channels_.Handle(i));
  plat::Sleep(1);
  for (int i = 0; i < count; ++i)
    if (channels_.Opened(i)) CallExport(capture_.ChannelClose, channels_.Handle(i));
  CallExport(capture_.DeInitDSPs);
  captureRunning_ = false;
  // The writer closes the files; their rows reach the database through the main-thread queue.
  recorder_->Flush();
  tasks_.Drain();
  // With count 0 and handles at -1, a later VideoSysExit or power-down pass opens and stops
  // nothing.
  channels_.count.store(0);
  for (auto &handle : channels_.handles) handle.store(-1);
  shell_.DestroyPanels();
}

void StationApp::OnTimer() {
  shell_.OnClockTick();
  recorder_->CheckRecordSegment(plat::CurrentClock().EpochMs());
  OutputRotationTick();
}

// The move happens once every nPatrolSeconds + 1 calls. With 5, the counter rises from 0 to 5 over
// six calls, and the seventh call resets it and moves.
void StationApp::OutputRotationTick() {
  if (!config_.global.bOutputRotation) return;
  if (outputRotationTick_ < config_.global.nPatrolSeconds) {
    ++outputRotationTick_;
    return;
  }
  outputRotationTick_ = 0;
  MoveOutputChannel(1);
}

// The channel wraps at both ends. With 4 channels, 3 + 1 gives 0, and 0 - 1 gives 3.
void StationApp::MoveOutputChannel(int step) {
  const int count = channels_.count.load();
  int next = config_.global.nOutputChannel + step;
  if (next >= count) next = 0;
  if (next < 0) next = count - 1;
  SetOutputChannel(next);
}

void StationApp::SetOutputChannel(int channel) {
  // The setting is stored even when the channel is out of range. In that case no output is
  // started, as with 0 opened channels.
  config_.global.nOutputChannel = channel;
  if (channel >= 0 && channel < channels_.count.load() && channel < kChannelCount)
    CallExport(capture_.StartVideoOutput, channels_.channelBoard[static_cast<size_t>(channel)],
               channels_.channelOnBoard[static_cast<size_t>(channel)]);
}

void StationApp::AppendLog(uint32_t stringId) {
  AppendLogEntry(db_, TextOf(config_.global.szUser), LoadResString(stringId));
}

void StationApp::EndRun() {
  // Once ended_ is set, Shutdown, the power broadcast and the upgrade prompt all do nothing.
  ended_ = true;
  shell_.EndDialog();
}

}  // namespace station::app
