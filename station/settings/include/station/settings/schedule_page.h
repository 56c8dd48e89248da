// CPlan_Seting, the "Record Schedule" page: for one channel at a time, the timed-recording and
// alarm-recording weeks as two grids of 7 weekdays by 24 hours (a drag flips the hours it covers
// and saves), the record type (timed or motion-triggered) and the copy of one channel's schedule
// to all others. The channel list always offers all 36 channels; unopened ones are stored too.
// Controls carry their template ids (plat::ui::FindControl).
//
// Threads: UI thread only; the motion workers the record type starts or stops run on their own.
// Lifetime: made by its factory with the settings dialog; everything in SchedulePageContext must
// outlive it.
#pragma once

#include <functional>
#include <string>

#include "station/core/station_config.h"
#include "station/record/station_peers.h"
#include "station/settings/settings_page.h"

class QComboBox;
class QRadioButton;

namespace vexo::controls {
class CSortListCtrl;
}

namespace station::settings {

struct SchedulePageContext {
  StationConfig &config;
  // SelectMotionChannel, UnbindMotionWindows, StopMotionWorker.
  AlarmServices &alarms;
  std::function<void()> save;
  std::function<void(const std::string &text)> appendLog;
};

class CPlan_Seting : public SettingsPage {
 public:
  explicit CPlan_Seting(SchedulePageContext context, QWidget *parent = nullptr);

  // The channel the page shows (0 when it opens).
  int Channel() const { return m_nChannel; }
  vexo::controls::CSortListCtrl *RecordGrid() const { return m_recordGrid; }
  vexo::controls::CSortListCtrl *AlarmGrid() const { return m_alarmGrid; }

 private:
  void OnChannelChanged(int channel);
  void OnCopyToAll();
  void OnTimedRecord(bool checked);
  void OnMotionRecord(bool checked);
  void PaintGrids();
  void ShowRecordType();
  void Save();
  ChannelConfig &Channel(int c) { return m_ctx.config.channels[static_cast<size_t>(c)]; }

  SchedulePageContext m_ctx;
  int m_nChannel = 0;
  QComboBox *m_channelList = nullptr;
  QRadioButton *m_timed = nullptr;
  QRadioButton *m_motion = nullptr;
  vexo::controls::CSortListCtrl *m_recordGrid = nullptr;
  vexo::controls::CSortListCtrl *m_alarmGrid = nullptr;
};

}  // namespace station::settings
