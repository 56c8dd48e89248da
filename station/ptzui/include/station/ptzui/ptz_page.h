// CYuntai_Seting: the PTZ tab of the settings dialog. It edits one channel's PTZ settings at a
// time (always the current channel; choosing another channel here changes the current channel):
// camera type, protocol, address, COM port and line, speed, flips, the PTZ and cruise switches and
// the 256-entry cruise list. Its own keys move the camera so that settings can be tried at once; its
// preview box shows the channel's live picture.
//
// Threads: UI thread only. Lifetime: made by its factory as a child of the dialog's tab area; the
// context and the controller must outlive it.
#pragma once

#include <QEvent>
#include <array>
#include <map>

#include "platform/ui/messages.h"
#include "platform/ui/video_widget.h"
#include "station/ptz/ptz_control.h"
#include "station/ptzui/page_context.h"
#include "station/ptzui/page_widgets.h"
#include "station/ptzui/ptz_keys.h"
#include "station/settings/settings_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vexo::controls {
class CComboListCtrl;
}

namespace station::ptzui {

class CYuntai_Seting final : public station::settings::SettingsPage {
 public:
  CYuntai_Seting(const StationPageContext &context, CPtzControl &ptz, QWidget *parent = nullptr);
  ~CYuntai_Seting() override;

  // Starts the current channel's preview in the page's box and reloads the page for it.
  void Activate(int currentChannel) override;
  // Points the current channel's preview back at its main-window view.
  void Deactivate() override;

  // Fills and selects every control from the current channel's settings.
  void RefreshPtzPage();
  // Enables or greys the protocol, line, address, flip, key and PTZ-control controls.
  void EnablePtzControls(bool enable);

  plat::ui::VideoWidget *Preview() const { return preview_; }
  vexo::controls::CComboListCtrl *CruiseList() const { return cruise_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  intptr_t OnMessage(const plat::ui::Message &message);
  void OnChannelSelected(int index);
  void OnLineSelected(CloseUpComboBox *combo, int32_t ChannelConfig::*field, unsigned logId, int index);
  void OnCameraType(int index);
  void OnPtzControl(bool on);
  void OnAutoCruise(bool on);
  void OnFlip(int32_t ChannelConfig::*field, bool on);
  void OnApply();
  void OnApplyToAll();
  void ClosePortIfOpen();
  void FillListsOnce();

  StationPageContext ctx_;  // a copy: the services it names outlive the window
  CPtzControl &ptz_;
  plat::ui::MessagePort *port_;
  plat::ui::VideoWidget *preview_;
  CloseUpComboBox *channel_, *cameraType_, *protocol_, *com_, *baud_, *dataBits_, *parity_, *stopBits_;
  QLineEdit *address_;
  QCheckBox *flipLeftRight_, *flipUpDown_, *lensReverse_, *focusReverse_, *ptzControl_, *autoCruise_;
  QSlider *speed_;
  vexo::controls::CComboListCtrl *cruise_;
  std::map<QObject *, std::pair<PtzKey, unsigned>> keys_;  // key -> command, log text id
  QObject *autoKey_ = nullptr;
  ulong lastRelease_ = 0;  // the time stamp of the release last handled (one release, one stop)
};

}  // namespace station::ptzui
