/*
 * Implements the main window's ClientServices and the recording control's RecordingWindowHost over
 * one settings block, the record drives and the per-window players. The constructor fills
 * settings_ with defaults before anything reads them and installs MakeMediaRecordFile as the
 * record-file factory; the destructor clears it. Most recording calls go on to control_, a
 * WindowRecordControl built over settings_ and drives_ with this object as its host, which calls
 * back into StartRecord, StopRecord and the window methods here. ShowRecordingButtons and
 * SetDiskCaption do nothing while no window is attached.
 */
#include "client_parts.h"

#include "client/client_log.h"
#include "client/record_file.h"
#include "client/settingsui/client_settings_dialog.h"
#include "client/settingsui/disk_manager_dialog.h"
#include "client/stationui/address_book_page.h"
#include "client/stationui/channel_map_page.h"
#include "main_window.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/user_guide.h"

namespace client::app {

namespace {

// The stream clients' record files: the client's raw frame-stream writer.

}  // namespace

// settings_ is declared before drives_ and control_, so it is constructed before they are given
// it; its defaults are only set in the body.
ClientParts::ClientParts(StationStore &stations, std::array<CPlayer, kWindowCount> &players)
    : stations_(stations), players_(players), drives_(settings_.global), control_(settings_, drives_, stations, *this) {
  SetClientConfigDefaults(settings_);
  SetRecordFileFactory(MakeMediaRecordFile);
}

// An empty factory takes MakeMediaRecordFile's place when the parts go.
ClientParts::~ClientParts() { SetRecordFileFactory({}); }

bool ClientParts::LoadClientConfig() {
  const bool loaded = client::LoadClientConfig(settings_);
  // The log is opened whether or not the settings were read, and a nonzero result is treated as
  // failure; a failure only writes a debug line, because the return value reports the settings
  // alone.
  if (logDb_.Open(plat::ProgramFile(kAddressBookFile), false, false) != 0)
    plat::DebugOutput("farview: the client log cannot be opened; log lines are lost\n");
  return loaded;
}

WindowAssignment ClientParts::Assignment(int window) {
  // An out-of-range window comes back unassigned, -1 for both station and channel.
  if (window < 0 || window >= kWindowCount) return {};
  const WindowSlot &slot = settings_.windowSlots[window];
  return {slot.nStation, slot.nRemoteChannel};
}

bool ClientParts::AppendClientLog(const std::string &text) {
  // While the log is closed nothing is written and the caller gets false.
  if (!logDb_.IsOpen()) return false;
  client::AppendClientLog(logDb_, settings_.global.szUser, text);
  return true;
}

bool ClientParts::RestartWindowRecordings() {
  control_.RestartWindowRecordings();
  control_.ShowDriveInUse();  // from the start, not only once a recording began
  return true;
}

void ClientParts::CheckRecordSegmentEnd(const plat::LocalDateTime &) {
  // Each window's write failure is handed to control_ before the segment check, so failed windows
  // are reported before a rotation.
  for (int w = 0; w < kWindowCount; ++w)
    if (players_[static_cast<size_t>(w)].TakeRecordFailure()) control_.RecordingFailed(w);
  control_.CheckRecordSegmentEnd();
}

void ClientParts::WindowConnected(int window) { control_.WindowConnected(window); }

bool ClientParts::StartAllRecordings() {
  // These recording calls return true whatever control_ did.
  control_.StartAllRecordings();
  return true;
}

bool ClientParts::StopAllRecordings() {
  control_.StopAllRecordings();
  return true;
}

bool ClientParts::StartWindowRecording(int window) {
  control_.StartWindowRecording(window);
  return true;
}

bool ClientParts::StopWindowRecording(int window) {
  control_.StopWindowRecording(window);
  return true;
}

void ClientParts::RunDiskManager() {
  // exec() runs the dialog modally and returns when it closes.
  settingsui::CSYS_Disk_Seting dialog(settings_, drives_, window_);
  dialog.exec();
  control_.ShowDriveInUse();  // the drives may have changed
}

bool ClientParts::OpenSettings() {
  QRect placement;
  if (window_) {
    const QRect frame = window_->frameGeometry();
    // Inset from the window frame: a frame from (100, 50) to (900, 650) gives the settings dialog
    // (120, 68) to (760, 572); with no window the placement stays a null rectangle.
    placement = QRect(QPoint(frame.left() + 20, frame.top() + 18), QPoint(frame.right() - 140, frame.bottom() - 78));
  }
  settingsui::ClientSettingsPages pages;
  // The dialog calls these factories to make its pages; each captures this, so they are valid only
  // while ClientParts lives.
  pages.channelMap = [this](QWidget *parent) { return new stationui::CCH_INFO(stations_, settings_, parent); };
  // The page is cast to CCH_INFO, so this must only be given a page that channelMap made.
  pages.refreshChannelMap = [](QWidget *page) { static_cast<stationui::CCH_INFO *>(page)->Refresh(); };
  pages.addressBook = [this](QWidget *parent) { return new stationui::CCLIENT_ADDRESS(stations_, settings_, parent); };
  settingsui::sys_conf dialog(settings_, drives_, pages, placement, window_);
  dialog.exec();
  control_.ShowDriveInUse();
  return true;
}

bool ClientParts::StartRecordPlayer() {
  const std::string path = plat::ProgramFile(plat::LinuxProgramName("NivoPlayer.exe"));
  // Only a positive result from StartProgram counts as started.
  if (plat::StartProgram(path) > 0) return true;
  plat::DebugOutput("farview: the record player " + path + " could not be started\n");
  return false;
}

bool ClientParts::OpenHelp() {
  return plat::ui::OpenUserGuide(window_, plat::ProgramFolder() + "/" + kClientHelpFile, "farview");
}

bool ClientParts::MakeSnapshotPath(int window, const plat::LocalDateTime &time, std::string &path) {
  // Only a result of 1 counts as a path made; every other value gives false.
  return MakeClientSnapshotPath(drives_, path, window, time) == 1;
}

void ClientParts::StartRecord(int window, const std::string &path) {
  if (window < 0 || window >= kWindowCount) return;
  CPlayer &player = players_[static_cast<size_t>(window)];
  // Any running recording of the window is stopped before the new file starts.
  player.StopRecord();
  player.StartRecord(path);
}

void ClientParts::StopRecord(int window) {
  // An out-of-range window is ignored.
  if (window >= 0 && window < kWindowCount) players_[static_cast<size_t>(window)].StopRecord();
}

void ClientParts::ShowMessageBox(const std::string &text, const std::string &caption) {
  plat::ui::MessageBox(window_, text, caption, plat::ui::MB_OK);
}

void ClientParts::ShowRecordingButtons(bool recordingStarted) {
  if (window_) window_->ShowRecordingButtons(recordingStarted);
}

void ClientParts::SetDiskCaption(const std::string &text) {
  if (window_) window_->SetDiskCaption(text);
}

}  // namespace client::app
