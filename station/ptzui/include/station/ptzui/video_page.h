// CVideo_Seting: the video tab of the settings dialog. It edits one channel's video and encoding
// settings at a time (always the main window's current channel; choosing another channel here
// changes the current channel), lets the user try colours live on the capture device, and edits the
// station-wide stream-output options. Its preview box shows the current channel's live picture.
//
// Threads: UI thread only. Lifetime: made by its factory as a child of the dialog's tab area; the
// context (settings, capture table, services) must outlive it.
#pragma once

#include <array>

#include "platform/ui/video_widget.h"
#include "station/ptzui/page_context.h"
#include "station/ptzui/page_widgets.h"
#include "station/settings/settings_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace station::ptzui {

class CVideo_Seting final : public station::settings::SettingsPage {
 public:
  CVideo_Seting(const StationPageContext &context, QWidget *parent = nullptr);

  // Starts the current channel's preview in the page's box and reloads the page for it.
  void Activate(int currentChannel) override;
  // Points the current channel's preview back at its main-window view.
  void Deactivate() override;

  // Fills and selects every control from the current channel's settings.
  void RefreshVideoPage();

  plat::ui::VideoWidget *Preview() const { return preview_; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void ApplyStreamOutputAvailability();
  void OnChannelSelected(int index);
  void OnResolutionSelected(int entry);
  void OnStandardSelected(int index);
  void OnStandardCloseUp();
  void OnQualitySelected(int index);
  void OnStreamTypeSelected(int index);
  void OnFrameRateEnd();
  void OnColourEnd(bool withSharpness);
  void OnAudioGainEnd();
  void OnRecordQualityEnd();
  void OnPreset(int preset);
  void OnDateTimeOsd(bool on);
  void OnFullFrameRate(bool on);
  void OnAutoCycle(bool on);
  void OnOutputHotkeys(bool on);
  void OnHotkeyOption(int option, bool ticked);
  void OnApply();
  void OnApplyToAll();
  void OnRestoreDefaults();
  void ShowColourTexts();
  void PushColours(int handle);

  StationPageContext ctx_;  // a copy: the services it names outlive the window
  plat::ui::VideoWidget *preview_;
  CloseUpComboBox *channel_, *resolution_, *quality_, *standard_, *streamType_, *recordSize_;
  QLineEdit *name_, *cycleSeconds_;
  QSlider *frameRate_, *recordQuality_, *audioGain_;
  QLabel *frameRateText_, *recordQualityText_;
  // brightness, contrast, saturation, hue, sharpness and their value texts
  std::array<QSlider *, 5> colour_{};
  std::array<QLabel *, 5> colourText_{};
  QCheckBox *osd_, *fullFrameRate_, *autoCycle_, *hotkeys_, *audioFollows_;
  std::array<QCheckBox *, 4> ctrlOptions_{};
};

}  // namespace station::ptzui
