// The main window's recording commands: the record buttons, the record items of the channel
// menu, the channel panel's headers and indicator clicks, and the indicators' pictures, which
// follow the record, alarm and audio switches of the channels.
#include "main_window.h"

#include "platform/controls/captions.h"
#include "station/core/config_file.h"

namespace station::app {

namespace {

namespace id = station::ui::id;

// The channel panel's headers: recording, alarm, audio.
constexpr int kHeaderRecord = 1045, kHeaderAlarm = 1046, kHeaderAudio = 1049;
// The channel panel's indicator pictures: off, recording, switched on (alarm or audio).
constexpr int kPanelOff = 883, kPanelRecording = 882, kPanelOn = 884;
constexpr int kStreamWithAudio = 1;

}  // namespace

bool StationMainWindow::IsRecordCommand(int control) {
  switch (control) {
    case id::kSingle:
    case id::kStartAll:
    case id::kStopAll:
    case kMenuAllRecordOn:
    case kMenuAllRecordOff:
    case kMenuRecordOn:
    case kMenuRecordOff:
    case kHeaderRecord:
    case kHeaderAlarm:
    case kHeaderAudio: return true;
    default: return false;
  }
}

PanelMode StationMainWindow::ChannelPanelMode() const {
  const int mode = skin_ ? skin_->m_nPanelMode : 0;
  return mode == kPanelAlarm ? kPanelAlarm : mode == kPanelAudio ? kPanelAudio : kPanelRecord;
}

void StationMainWindow::RecordCommand(int control) {
  if (!app_) return;
  Recorder &rec = app_->Rec();
  const int current = app_->Channels().current.load();
  // A channel that is not opened has no capture handle to record from.
  const bool currentOpened = current >= 0 && current < ChannelCount() && app_->Channels().Opened(current);
  switch (control) {
    // The panel's buttons act in the panel's mode; the menu's items always on the recordings.
    case id::kStartAll: rec.RecordAll(ChannelPanelMode()); break;
    case id::kStopAll: rec.StopAllRecord(ChannelPanelMode()); break;
    case kMenuAllRecordOn: rec.RecordAll(kPanelRecord); break;
    case kMenuAllRecordOff: rec.StopAllRecord(kPanelRecord); break;
    case id::kSingle:
    case kMenuRecordOn:
      if (!CheckLogin() || !currentOpened) return;
      rec.StartChannelRecord(current);
      break;
    case kMenuRecordOff:
      if (!CheckLogin() || !currentOpened) return;
      rec.StopChannelRecord(current);
      break;
    case kHeaderRecord: return PanelModeCommand(kPanelRecord);
    case kHeaderAlarm: return PanelModeCommand(kPanelAlarm);
    case kHeaderAudio: return PanelModeCommand(kPanelAudio);
    default: return;
  }
  RecordStateShown();
}

void StationMainWindow::PanelModeCommand(int mode) {
  if (!CheckLogin() || !skin_ || skin_->m_nPanelMode == mode) return;
  skin_->m_nPanelMode = mode;
  skin_->LayoutChannelPanel(skin_->m_nWndWidth, skin_->m_nWndHeight);
}

void StationMainWindow::OnChannelRecordToggle(int channel) {
  if (!app_ || channel < 0 || channel >= ChannelCount() || channel >= kSlotCount) return;
  // A click changes what the station records: only a logged-in user may do that.
  if (!CheckLogin()) return;
  ChannelConfig &cfg = app_->Config().channels[static_cast<size_t>(channel)];
  switch (ChannelPanelMode()) {
    case kPanelAlarm: SwitchMotionAlarm(channel, cfg.bMotionAlarm != 1); break;
    case kPanelAudio:
      cfg.nStreamType = cfg.nStreamType == kStreamWithAudio ? 0 : kStreamWithAudio;
      app_->Rec().ChannelSettingsChanged(channel);
      SaveStationConfig(app_->Config());
      break;
    case kPanelRecord:
      if (!app_->Channels().Opened(channel)) return;
      if (cfg.bRecordOn) app_->Rec().StopChannelRecord(channel);
      else app_->Rec().StartChannelRecord(channel);
      break;
  }
  RecordStateShown();
}

void StationMainWindow::SwitchMotionAlarm(int channel, bool on) {
  ChannelConfig &cfg = app_->Config().channels[static_cast<size_t>(channel)];
  AlarmServices &motion = app_->MotionServices();
  cfg.bMotionAlarm = on ? 1 : 0;
  cfg.bAlarmRecord = on ? 1 : 0;
  app_->Rec().ChannelSettingsChanged(channel);
  if (on) {
    motion.SelectMotionChannel(channel);
  } else {
    motion.UnbindMotionWindows();
    motion.StopMotionWorker(channel);  // its analysis goes off with it
  }
  SaveStationConfig(app_->Config());
}

void StationMainWindow::RecordStateShown() {
  RefreshIndicators();
  DropStaleDots();
}

void StationMainWindow::DropStaleDots() {
  if (!app_) return;
  // A dot stays while its channel records; the recorder has it checked a few times a second.
  const size_t before = dots_.size();
  std::erase_if(dots_, [this](const auto &dot) { return !app_->Rec().Recording(dot.first); });
  if (dots_.size() != before) RefreshOverlay();
}

void StationMainWindow::SetIndicatorBitmap(int channel, int bitmap) {
  auto *indicator = skin_ ? skin_->Caption(id::kFirstIndicator + channel) : nullptr;
  if (!indicator) return;
  indicatorBitmap_[static_cast<size_t>(channel)] = bitmap;
  indicator->SetBackgroundBitmap(bitmap);
  indicator->update();
}

void StationMainWindow::ShowIndicatorState(int channel, int state) {
  indicatorStates_[static_cast<size_t>(channel)].store(state);
  // The V1 channel panel's indicators show the switches of its mode, not the video status.
  if (Variant() == SkinVariant::V1) return;
  if (indicatorShown_[static_cast<size_t>(channel)] == state + 1) return;
  indicatorShown_[static_cast<size_t>(channel)] = state + 1;
  SetIndicatorBitmap(channel, station::ui::IndicatorBitmap(skin_->skin(), state));
}

void StationMainWindow::RefreshIndicators() {
  if (!app_ || !skin_) return;
  const Recorder &rec = app_->Rec();
  if (Variant() != SkinVariant::V1) {
    // A channel with a picture shows as recording while it records.
    for (int k = 0; k < kSlotCount; ++k)
      if (indicatorShown_[static_cast<size_t>(k)] - 1 > 0) ShowIndicatorState(k, rec.Recording(k) ? 2 : 1);
    return;
  }
  const PanelMode mode = ChannelPanelMode();
  for (int k = 0; k < kSlotCount; ++k) {
    const ChannelConfig &cfg = app_->Config().channels[static_cast<size_t>(k)];
    int bitmap = kPanelOff;
    switch (mode) {
      case kPanelRecord: bitmap = rec.RecordMark(k) == 1 ? kPanelRecording : kPanelOff; break;
      case kPanelAlarm: bitmap = cfg.bMotionAlarm == 1 ? kPanelOn : kPanelOff; break;
      case kPanelAudio: bitmap = cfg.nStreamType == kStreamWithAudio ? kPanelOn : kPanelOff; break;
    }
    if (indicatorBitmap_[static_cast<size_t>(k)] != bitmap) SetIndicatorBitmap(k, bitmap);
  }
}

void StationMainWindow::OnChannelPanelLaidOut() {
  // The layout gave every indicator its plain picture.
  indicatorBitmap_.fill(kPanelOff);
  RefreshIndicators();
}

void StationMainWindow::RefreshChannelPanel() { RecordStateShown(); }

}  // namespace station::app
