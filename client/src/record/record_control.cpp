/*
 * Starts and stops recording for each view window and cuts recordings into time segments. Each
 * window slot in the settings carries a record flag and an assigned station and channel; a window
 * records only when its flag is 1 and that station exists. The host does the file work and screen
 * updates, while this class picks paths through MakeRecordPath. On each segment end it stops all
 * windows and restarts the flagged ones with fresh files. Flag changes are saved with
 * SaveClientConfig.
 */
#include "client/record_control.h"

#include "client/client_strings.h"
#include "client/record_file.h"
#include "platform/debug_output.h"
#include "station/core/fixed_text.h"

namespace client {
namespace {

// Whole seconds rounded down, also before the epoch: 1500 gives 1 and -1500 gives -2.
int64_t Seconds(int64_t epochMs) { return epochMs >= 0 ? epochMs / 1000 : -((-epochMs + 999) / 1000); }

}  // namespace

WindowRecordControl::WindowRecordControl(ClientSettings &settings, RecordDrives &drives, StationStore &stations,
                                         RecordingWindowHost &host)
    : settings_(settings), drives_(drives), stations_(stations), host_(host) {}

bool WindowRecordControl::AssignedStation(int window, std::string &name) {
  const WindowSlot &slot = settings_.windowSlots[window];
  // A negative index means the slot has no station or no channel assigned.
  if (slot.nStation < 0 || slot.nRemoteChannel < 0) return false;
  const StationEntry *station = stations_.At(slot.nStation);
  if (!station) return false;
  name = std::string(station::TextOf(station->name));
  return true;
}

bool WindowRecordControl::StartRecording(int window, const plat::LocalDateTime &recordTime) {
  std::string name, path;
  // The result is not checked: with no station the name stays empty, which StationFolderName turns
  // into the folder "_".
  AssignedStation(window, name);
  if (!MakeRecordPath(drives_, name, recordTime, false, path, settings_.windowSlots[window].nRemoteChannel, window)) {
    host_.ShowMessageBox(ClientString(491), ClientString(490));
    // The flag is cleared so later restarts skip this window until recording is turned on again.
    settings_.windowSlots[window].bRecord = 0;
    host_.RunDiskManager();
    return false;
  }
  ShowRecordDisk();
  host_.StartRecord(window, path);
  recordingStarted_ = true;
  return true;
}

void WindowRecordControl::RestartWindowRecordings() {
  const int64_t nowMs = plat::CurrentClock().EpochMs();
  const plat::LocalDateTime recordTime = plat::LocalTimeOf(nowMs);
  // Every window's file in this round shares one time stamp and one segment start.
  segmentStartSeconds_ = Seconds(nowMs);
  segmentStartValid_ = true;
  recordingStarted_ = false;
  for (int w = 0; w < kWindowCount; ++w) {
    std::string name;
    if (settings_.windowSlots[w].bRecord != 1 || !AssignedStation(w, name)) continue;
    // The first window whose path cannot be made ends the round: later windows are not started and
    // the buttons are left as they are.
    if (!StartRecording(w, recordTime)) return;
  }
  if (recordingStarted_) host_.ShowRecordingButtons(true);
}

void WindowRecordControl::StartWindowRecording(int window) {
  if (!ValidWindow(window)) return;
  settings_.windowSlots[window].bRecord = 1;
  SaveClientConfig(settings_);
  const plat::LocalDateTime recordTime = plat::LocalTime();
  std::string name;
  if (!AssignedStation(window, name)) return;
  if (StartRecording(window, recordTime)) SaveClientConfig(settings_);
}

void WindowRecordControl::WindowConnected(int window) {
  if (!ValidWindow(window) || settings_.windowSlots[window].bRecord != 1) return;
  std::string name;
  if (!AssignedStation(window, name)) return;
  if (StartRecording(window, plat::LocalTime())) host_.ShowRecordingButtons(true);
}

void WindowRecordControl::RecordingFailed(int window) {
  if (!ValidWindow(window)) return;
  plat::DebugOutput("client record: window " + std::to_string(window + 1) + " could not write its file; a new one");
  host_.StopRecord(window);
  std::string name;
  if (settings_.windowSlots[window].bRecord != 1 || !AssignedStation(window, name)) return;
  StartRecording(window, plat::LocalTime());
}

void WindowRecordControl::StopWindowRecording(int window) {
  if (!ValidWindow(window)) return;
  recordingStarted_ = false;
  host_.StopRecord(window);
  settings_.windowSlots[window].bRecord = 0;
  SaveClientConfig(settings_);
  host_.ShowRecordingButtons(false);
}

void WindowRecordControl::StartAllRecordings() {
  for (WindowSlot &slot : settings_.windowSlots) slot.bRecord = 1;
  SaveClientConfig(settings_);
  RestartWindowRecordings();
}

void WindowRecordControl::StopAllRecordings() {
  recordingStarted_ = false;
  for (int w = 0; w < kWindowCount; ++w) {
    host_.StopRecord(w);
    settings_.windowSlots[w].bRecord = 0;
  }
  SaveClientConfig(settings_);
  host_.ShowRecordingButtons(false);
}

int64_t WindowRecordControl::SegmentEndSeconds() const {
  if (!segmentStartValid_) return 0;
  const plat::LocalDateTime start = plat::LocalTimeOf(segmentStartSeconds_ * 1000);
  const int64_t intoHour = start.minute * 60 + start.second;
  // A damaged setting never reaches the arithmetic: SegmentMinutes holds it to 1..60.
  const int64_t length = SegmentMinutes(settings_.global) * 60;
  // Segments are aligned within the hour: a start at minute 7, second 30 with 15-minute segments
  // gives intoHour 450, rest 450 and an end 450 s later, at minute 15; a start exactly on a
  // boundary gets a whole length.
  const int64_t rest = intoHour % length;
  return segmentStartSeconds_ + (rest == 0 ? length : length - rest);
}

bool WindowRecordControl::CheckRecordSegmentEnd(int64_t nowEpochMs) {
  // Before the first restart there is no segment: the window's start-up restart sets one.
  if (!segmentStartValid_) return false;
  const int64_t now = Seconds(nowEpochMs);
  if (now < SegmentEndSeconds()) return false;
  // RestartWindowRecordings then sets it again from the current clock.
  segmentStartSeconds_ = now;
  for (int w = 0; w < kWindowCount; ++w) host_.StopRecord(w);
  RestartWindowRecordings();
  return true;
}

bool WindowRecordControl::CheckRecordSegmentEnd() { return CheckRecordSegmentEnd(plat::CurrentClock().EpochMs()); }

void WindowRecordControl::ShowRecordDisk() { host_.SetDiskCaption(ClientString(374) + drives_.ChooseRecordDrive()); }

void WindowRecordControl::ShowDriveInUse() {
  const std::string drive = drives_.NextRecordDrive();
  // An empty drive name selects a separate caption instead of the prefix followed by nothing.
  host_.SetDiskCaption(drive.empty() ? ClientString(353) : ClientString(374) + drive);
}

}  // namespace client
