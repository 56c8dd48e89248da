/*
 * Shows five colour sliders for the current channel and sends each finished move straight to its
 * capture handle, while the channel's stored values change only through apply, apply-to-all and
 * default. RefreshColorPanel rereads the stored values whenever the panel is shown or the defaults
 * are taken, with signals blocked so the rereading sends nothing to the device. Closing hands the
 * stored values back to the devices and only hides the window, so the main window's one instance
 * is reused.
 */
#include "station/ptzui/colour_panel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/ptzui/page_widgets.h"
#include "station/ptzui/video_tables.h"

namespace station::ptzui {
namespace {

// Each array is indexed like the sliders: brightness, contrast, saturation, hue, sharpness.
constexpr std::array<int, 5> kSliderIds{1035, 1036, 1037, 1038, 1039};
constexpr std::array<int, 5> kTextIds{1094, 1095, 1096, 1097, 1098};
constexpr std::array<int, 5> kLabelIds{1186, 1185, 1184, 1187, 1188};
constexpr std::array<unsigned, 5> kLabelTexts{477, 478, 479, 480, 481};

// The stored values in slider order, so values[i] matches sliders_[i] and kColourPanelRanges[i].
std::array<int, 5> Stored(const ChannelConfig &c) {
  return {c.nBrightness, c.nContrast, c.nSaturation, c.nHue, c.nSharpness};
}

}  // namespace

CVideoSettingCtl::CVideoSettingCtl(const StationPageContext &context, QWidget *parent)
    : QDialog(parent), ctx_(context) {
  setModal(false);
  setWindowTitle(ResText(595));
  setFixedSize(410, 210);
  for (size_t i = 0; i < sliders_.size(); ++i) {
    // Rows sit 30 apart from y 12, so the fifth row starts at 132 and the buttons at 172 stay
    // below it.
    const int y = 12 + static_cast<int>(i) * 30;
    MakeLabel(this, kLabelIds[i], ResText(kLabelTexts[i]), 10, y, 90, 22);
    sliders_[i] = MakeSlider(this, kSliderIds[i], kColourPanelRanges[i].low, kColourPanelRanges[i].high, 100, y, 250);
    texts_[i] = MakeLabel(this, kTextIds[i], QString(), 360, y, 44, 22);
    ptzui::OnSliderEnd(sliders_[i], this, [this, i] { OnSliderEnd(i); });
  }
  auto *apply = MakeButton(this, 1007, ResText(471), 10, 172, 136);
  auto *applyAll = MakeButton(this, 1107, ResText(473), 150, 172, 146);
  auto *byDefault = MakeButton(this, 1008, ResText(764), 300, 172, 100);
  connect(apply, &QPushButton::clicked, this, &CVideoSettingCtl::OnApply);
  connect(applyAll, &QPushButton::clicked, this, &CVideoSettingCtl::OnApplyToAll);
  connect(byDefault, &QPushButton::clicked, this, &CVideoSettingCtl::OnDefault);
  // Centres the panel over the parent's geometry; without a parent it keeps its default place.
  if (parent) move(parent->geometry().center() - rect().center());
  RefreshColorPanel();
}

void CVideoSettingCtl::RefreshColorPanel() {
  const std::array<int, 5> values = Stored(ctx_.CurrentChannel());
  for (size_t i = 0; i < sliders_.size(); ++i) {
    // Blocked so that setValue does not reach the slider-end hook and push the value to the device
    // again; a stored contrast of 0 puts the slider and its text at 3.
    const QSignalBlocker block(sliders_[i]);
    sliders_[i]->setRange(kColourPanelRanges[i].low, kColourPanelRanges[i].high);
    sliders_[i]->setValue(values[i]);  // a stored value outside the range shows at its end
    texts_[i]->setText(QString::number(sliders_[i]->value()));
  }
}

void CVideoSettingCtl::UpdateColorPanelCaption() {
  const std::string_view name = TextOf(ctx_.CurrentChannel().szName);
  setWindowTitle(
      QStringLiteral("%1(%2:%3)")
          .arg(ResText(595), ResText(574), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

void CVideoSettingCtl::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  RefreshColorPanel();
}

void CVideoSettingCtl::keyPressEvent(QKeyEvent *event) {
  // Escape closes through closeEvent (which restores the stored colours); Enter presses nothing.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

void CVideoSettingCtl::OnSliderEnd(size_t slider) {
  // Without a handle for the current channel nothing is sent and the value text keeps its old
  // number.
  const int handle = ctx_.Handle(ctx_.Current());
  if (handle == -1) return;
  // All four picture values go out together, read from the sliders, so untouched sliders send
  // their current positions.
  CallCapture(ctx_.capture.SetVideoPara, handle, sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value(),
              sliders_[3]->value());
  // Sharpness is sent only when the hue or sharpness slider (index 3 or 4) ended.
  if (slider >= 3) CallCapture(ctx_.capture.SetVideoSharp, handle, sliders_[4]->value());
  texts_[slider]->setText(QString::number(sliders_[slider]->value()));
}

void CVideoSettingCtl::OnApply() {
  ChannelConfig &c = ctx_.CurrentChannel();
  c.nBrightness = sliders_[0]->value();
  c.nContrast = sliders_[1]->value();
  c.nSaturation = sliders_[2]->value();
  c.nHue = sliders_[3]->value();
  c.nSharpness = sliders_[4]->value();
  // The stored frame rate goes out with the colours.
  const int handle = ctx_.Handle(ctx_.Current());
  CallCapture(ctx_.capture.SetVideoPara, handle, c.nBrightness, c.nContrast, c.nSaturation, c.nHue);
  CallCapture(ctx_.capture.SetVideoSharp, handle, c.nSharpness);
  CallCapture(ctx_.capture.SetVideoFrameRate, handle, c.nFrameRate);
  ctx_.Save();
}

void CVideoSettingCtl::OnApplyToAll() {
  // Copies what is already stored for the current channel; slider positions not applied first are
  // not part of it.
  CopyVideoSettingsToAll(ctx_.config, ctx_.Current());
  ctx_.Save();
}

void CVideoSettingCtl::OnDefault() {
  const int cur = ctx_.Current();
  // The factory colours follow the board version, which is -1 when the version export is missing;
  // sharpness keeps its stored value.
  const ColourValues v = BoardColorDefaults(ctx_.BoardVersion(cur));
  ChannelConfig &c = ctx_.CurrentChannel();
  c.nBrightness = v.brightness;
  c.nContrast = v.contrast;
  c.nSaturation = v.saturation;
  c.nHue = v.hue;
  const int handle = ctx_.Handle(cur);
  CallCapture(ctx_.capture.SetVideoPara, handle, v.brightness, v.contrast, v.saturation, v.hue);
  CallCapture(ctx_.capture.SetVideoFrameRate, handle, c.nFrameRate);
  // Moves the sliders and texts to the new stored values.
  RefreshColorPanel();
}

// Sends a channel's stored colours and sharpness to its handle; Channel clamps an out-of-range
// index to channel 0.
void CVideoSettingCtl::PushStored(int channel) {
  const ChannelConfig &c = ctx_.Channel(channel);
  const int handle = ctx_.Handle(channel);
  CallCapture(ctx_.capture.SetVideoPara, handle, c.nBrightness, c.nContrast, c.nSaturation, c.nHue);
  CallCapture(ctx_.capture.SetVideoSharp, handle, c.nSharpness);
}

void CVideoSettingCtl::closeEvent(QCloseEvent *event) {
  // Values tried and not applied leave the devices: every channel gets its stored colours back.
  for (int i = 0; i < ctx_.channels.count.load(); ++i) PushStored(i);
  PushStored(ctx_.Current());
  // Ignoring the close keeps the window alive for reuse; it is only hidden.
  event->ignore();
  hide();
}

}  // namespace station::ptzui
