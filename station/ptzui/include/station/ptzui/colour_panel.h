// CVideoSettingCtl: the colour adjustment panel. A small modeless window of the main window for
// trying the picture colours of the current channel live while the main window shows its picture.
// Slider moves go to the capture device at once; only the apply and default buttons store values.
// Closing it pushes the stored colours of every channel again (so tried values do not stay) and
// hides it; the main window makes it once and keeps it.
//
// Threads: UI thread only. Lifetime: a child window of the main window, which outlives the context.
#pragma once

#include <QDialog>
#include <array>

#include "station/ptzui/page_context.h"

class QLabel;
class QSlider;

namespace station::ptzui {

class CVideoSettingCtl final : public QDialog {
 public:
  explicit CVideoSettingCtl(const StationPageContext &context, QWidget *parent = nullptr);

  // Each slider's range, its position from the current channel's stored value (held within the
  // range) and its value text.
  void RefreshColorPanel();
  // The title "Color Adjustment(CH:<name>)" for the current channel; the sliders stay as they are.
  void UpdateColorPanelCaption();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // Indexes into the arrays: brightness, contrast, saturation, hue, sharpness.
  void OnSliderEnd(size_t slider);
  void OnApply();
  void OnApplyToAll();
  void OnDefault();
  void PushStored(int channel);

  StationPageContext ctx_;  // a copy: the services it names outlive the window
  std::array<QSlider *, 5> sliders_{};
  std::array<QLabel *, 5> texts_{};
};

}  // namespace station::ptzui
