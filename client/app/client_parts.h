// The client's parts behind the main window, over the storage side: "config.dat" (window
// assignments, start-unlocked flag, loop interval, disk manager at start), the client log in the
// address book, the record drives, the window recordings with their segment rotation, the
// settings dialog and the disk manager, the record player. It also installs the record-file
// writer (CMediaFile) the stream clients record through, and hands the stream clients' recordings
// and the window's record buttons and disk caption to the recording control.
//
// Threads: user-interface thread only. Lifetime: made before the main window, which it serves,
// and destroyed after it; AttachWindow(nullptr) before the window goes.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "client/client_config.h"
#include "client/record_control.h"
#include "client/record_drives.h"
#include "client/station_store.h"
#include "client/stream_player.h"
#include "client_services.h"
#include "sqldb/sqlite_db.h"

namespace client::app {

class CPallasDlg;

class ClientParts final : public ClientServices, public RecordingWindowHost {
 public:
  ClientParts(StationStore &stations, std::array<CPlayer, kWindowCount> &players);
  ~ClientParts() override;

  void AttachWindow(CPallasDlg *window) { window_ = window; }
  ClientSettings &Settings() { return settings_; }

  // ClientServices
  bool LoadClientConfig() override;
  WindowAssignment Assignment(int window) override;
  bool StartUnlocked() override { return settings_.global.bToolButtons == 1; }
  int LoopIntervalSeconds() override { return settings_.global.nLoopSeconds; }
  bool ShowDiskManagerAtStart() override { return settings_.global.bShowDiskManager != 0; }
  bool AppendClientLog(const std::string &text) override;
  bool RestartWindowRecordings() override;
  void CheckRecordSegmentEnd(const plat::LocalDateTime &now) override;
  void WindowConnected(int window) override;
  bool StartAllRecordings() override;
  bool StopAllRecordings() override;
  bool StartWindowRecording(int window) override;
  bool StopWindowRecording(int window) override;
  void RunDiskManager() override;
  bool OpenSettings() override;
  bool StartRecordPlayer() override;
  bool OpenHelp() override;
  bool MakeSnapshotPath(int window, const plat::LocalDateTime &time, std::string &path) override;

  // RecordingWindowHost
  void StartRecord(int window, const std::string &path) override;
  void StopRecord(int window) override;
  void ShowMessageBox(const std::string &text, const std::string &caption) override;
  void ShowRecordingButtons(bool recordingStarted) override;
  void SetDiskCaption(const std::string &text) override;

 private:
  StationStore &stations_;
  std::array<CPlayer, kWindowCount> &players_;
  ClientSettings settings_{};
  RecordDrives drives_;
  WindowRecordControl control_;
  sqldb::CppSQLite3DB logDb_;
  CPallasDlg *window_ = nullptr;
};

}  // namespace client::app
