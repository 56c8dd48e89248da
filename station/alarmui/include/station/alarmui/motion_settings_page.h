// The settings dialog's alarm page (CMotion_Seting): per channel the motion alarm, its
// sensitivity, the search area and minimum target drawn on a live view of the channel, and the
// alarm actions (mail, buzzer, alarm recording, video-loss alarm, sound file, continuous sound);
// for all channels the mail settings. Every change goes into the settings at once; all but the
// mail edits are saved at once too (the dialog saves those when it closes).
//
// Threads: UI thread. The motion library presents the tracking picture into the view from its
// worker threads (the view is a video target).
// Lifetime: a child of the settings dialog for one run of it; the services outlive it. The view's
// binding in the motion library stays after the page is hidden, until the dialog unbinds it
// (Deactivate).
#pragma once

#include <QMenu>

#include <array>
#include <functional>
#include <string>

#include "platform/ui/video_widget.h"
#include "station/alarm/motion_analysis.h"
#include "station/alarm/motion_view.h"
#include "station/core/station_config.h"
#include "station/record/capture_channels.h"
#include "station/settings/settings_page.h"
#include "vexohw.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexo::controls {
class CLabel;
}

namespace station::alarmui {

// The capture library's exports the page calls.
struct MotionPageCapture {
  decltype(&::StartMotionDetection) StartMotionDetection = nullptr;
  decltype(&::StopMotionDetection) StopMotionDetection = nullptr;
  decltype(&::AdjustMotionDetectPrecision) AdjustMotionDetectPrecision = nullptr;
  decltype(&::Set_Main_Enable) Set_Main_Enable = nullptr;
};
// Resolves them from the library file at path (kept loaded). False when one is missing.
bool LoadMotionPageCapture(MotionPageCapture &api, const std::string &path);

// What the page needs of the station. A hook left empty is a service that is not there: the page
// logs once that it is missing.
struct MotionPageServices {
  StationConfig *config = nullptr;
  CaptureChannels *channels = nullptr;  // the current channel (shared with the main window), count, handles
  MotionAnalysis *motion = nullptr;
  MotionPageCapture capture;
  std::function<bool()> saveConfig;                        // SaveStationConfig
  std::function<void(const std::string &text)> appendLog;  // AppendLogEntry, the logged-in user
  // The open-file dialog for the alarm sound ("wav"); an empty path when cancelled. Empty hook:
  // the platform's file dialog.
  std::function<std::string(QWidget *parent)> chooseSoundFile;
};

// The drawing surface of the motion areas: the motion library presents the tracking picture into
// it; a left-button drag is posted to the owner, the right button opens the area menu (832).
class CMotionView : public plat::ui::VideoWidget {
 public:
  CMotionView(CaptureChannels &channels, QWidget *parent);
  MotionViewModel &Model() { return model_; }
  // The area menu as built for the current mode (tests look at it; it is open while exec runs).
  QMenu *BuildMenu();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  MotionViewModel model_;
};

class CMotion_Seting : public settings::SettingsPage {
 public:
  static constexpr int kSensitivityCount = 7;  // 0 most sensitive .. 6 least

  explicit CMotion_Seting(MotionPageServices services, QWidget *parent = nullptr);
  ~CMotion_Seting() override;

  // The dialog shows the page: refilled for the current channel, the view bound when its motion
  // alarm is on. Hidden: the motion library lets go of every view.
  void Activate(int currentChannel) override;
  void Deactivate() override;

  // WM_MOTION_RECT from the view: the dragged rectangle becomes the current area. Returns 1.
  int OnMotionRect(const std::array<int, 4> &points);

  CMotionView *View() const { return view_; }
  // The view's client rectangle as the motion library gets it (shrunk: one pixel in on every side).
  VexoRect ViewRect(bool shrunk) const;
  static const char *HelpLink();

 private:
  ChannelConfig &Channel();
  GlobalConfig &Global() { return s_.config->global; }
  int Handle() const;
  void FillPage();
  void EnableActions(bool on);
  void SelectCurrentChannel(bool shrunk);
  void LogChannel(uint32_t textId);
  void Save();

  void OnChannelSelected(int index);     // 1049
  void OnMotionAlarm(bool on);           // 1227
  void OnSensitivity(int index);         // 1229
  void OnMailOrBuzzer(int32_t ChannelConfig::*field, bool on);  // 1228, 1230
  void OnChannelFlag(int32_t ChannelConfig::*field, bool on);   // 1231, 1232, 1234, 1237
  void OnChooseSoundFile();              // 1001
  void OnMailEdit(char (&field)[64], const QString &text);  // 1042 .. 1046

  MotionPageServices s_;
  bool filling_ = false;  // the page is being filled: no handler runs

  CMotionView *view_;
  QComboBox *channel_;
  QCheckBox *motionAlarm_;
  QComboBox *sensitivity_;
  QCheckBox *mail_;
  QCheckBox *buzzer_;
  QCheckBox *alarmRecord_;
  QCheckBox *videoLoss_;
  QCheckBox *sound_;
  QLineEdit *soundFile_;
  QPushButton *chooseSound_;
  QCheckBox *continuousSound_;
  QLineEdit *mailTo_;
  QLineEdit *subject_;
  QLineEdit *smtp_;
  QLineEdit *sender_;
  QLineEdit *password_;
  vexo::controls::CLabel *help_;
  std::array<QLabel *, 9> labels_{};
};

}  // namespace station::alarmui
