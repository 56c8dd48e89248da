// The floating PTZ panel (CPtzFormCtl) and the preset dialog (CDlgPtzPosForm): small tool windows
// of the main window that steer the camera of the current channel through the station's one PTZ
// controller. A direction or lens key moves the camera while the mouse button is held on it (only
// while PTZ control is on for the channel); releasing the button anywhere in the window stops it.
//
// Threads: UI thread only. Lifetime: the main window makes each once and keeps it (closing or the
// return key only hides it); the panel owns its preset dialog. The context and the controller must
// outlive both.
#pragma once

#include <QWidget>
#include <map>

#include "station/ptz/ptz_control.h"
#include "station/ptzui/page_context.h"
#include "station/ptzui/ptz_keys.h"

class QComboBox;
class QLineEdit;

namespace station::ptzui {

class CDlgPtzPosForm final : public QWidget {
 public:
  CDlgPtzPosForm(const StationPageContext &context, CPtzControl &ptz, QWidget *parent = nullptr);

  // Moves the dialog to (m_x, m_y) with its size, then refreshes it (its creation step).
  void Place();
  // The channel field (current channel + 1) and the preset list 1..256 with the controller's
  // preset selected.
  void RefreshPresetForm();

  int m_bShown = 0;  // 1 while shown by the panel
  int m_x = 0, m_y = 0;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  StationPageContext ctx_;  // a copy: the services it names outlive the window
  CPtzControl &ptz_;
  QLineEdit *channel_;
  QComboBox *presets_;
};

class CPtzFormCtl final : public QWidget {
 public:
  // x, y: the panel's place on the screen.
  CPtzFormCtl(const StationPageContext &context, CPtzControl &ptz, int x, int y, QWidget *parent = nullptr);

  // Null until the preset key "1" is first pressed.
  CDlgPtzPosForm *PresetForm() const { return presetForm_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void OnPresetKey();
  void StopIfMoving();

  StationPageContext ctx_;  // a copy: the services it names outlive the window
  CPtzControl &ptz_;
  int m_x, m_y;
  std::map<QObject *, PtzKey> keys_;
  CDlgPtzPosForm *presetForm_ = nullptr;  // a child window: deleted with the panel
};

// A mouse release stops the camera when PTZ control is on for the current channel and the
// controller reports it moving (a preset command in Pelco-D1 leaves it standing).
void StopPtzOnRelease(StationPageContext &context, CPtzControl &ptz);

}  // namespace station::ptzui
