/*
 * Builds the video settings page for one channel: standard, resolution, quality and stream type,
 * frame-rate and record-quality sliders, five colour sliders, audio gain, and global output
 * options for auto cycling and hot keys. RefreshVideoPage loads the current channel and global
 * config into the widgets with their signals blocked. Most handlers write one field and push it to
 * the capture card through CallCapture with the channel's handle. Some handlers save at once,
 * while the colour sliders and presets only reach the config on Apply. Apply to all and restore
 * defaults act on every channel and notify each one.
 */
#include "station/ptzui/video_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <cstdio>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/ptzui/video_tables.h"

namespace station::ptzui {
namespace {

// This file must exist in the program folder, and the board version must be 8, 9 or 20, for the
// output options to stay visible.
constexpr const char *kStreamOutputMarker = "nivostoutput.dll";
// The hot-key options behind the four Ctrl boxes (1054, 1055, 1056, 1058); 1057 is option 3.
constexpr std::array<int, 4> kCtrlOptionIndex{0, 1, 2, 4};
constexpr std::array<int, 4> kCtrlOptionIds{1054, 1055, 1056, 1058};
// kPresetLogIds holds the log string for each of the four preset buttons, by button index.
constexpr std::array<unsigned, 4> kPresetLogIds{654, 655, 656, 657};

// A rate of 25 shows as "25" followed by string 476.
QString FrameRateText(int rate) { return QString::number(rate) + ResText(476); }

void SetBoxChecked(QCheckBox *box, bool on) {
  QSignalBlocker block(box);
  box->setChecked(on);
}

}  // namespace

CVideo_Seting::CVideo_Seting(const StationPageContext &context, QWidget *parent) : SettingsPage(parent), ctx_(context) {
  preview_ = MakePagePreview(this);

  MakeGroup(this, 1172, ResText(460), 260, 4, 430, 196);
  MakeLabel(this, 0, ResText(526), 270, 24, 110, 22);
  channel_ = MakeCombo(this, 1049, 380, 22, 110);
  MakeLabel(this, 0, ResText(350), 270, 52, 110, 22);
  name_ = MakeEdit(this, 1092, 380, 50, 110);
  MakeLabel(this, 0, ResText(461), 270, 80, 110, 22);
  resolution_ = MakeCombo(this, 1017, 380, 78, 110);
  MakeLabel(this, 0, ResText(725), 270, 108, 110, 22);
  quality_ = MakeCombo(this, 1051, 380, 106, 150);  // "Normal Quality" whole
  MakeLabel(this, 0, ResText(462), 500, 24, 100, 22);
  standard_ = MakeCombo(this, 1050, 600, 22, 84);
  MakeLabel(this, 0, ResText(465), 500, 52, 100, 22);
  streamType_ = MakeCombo(this, 1018, 600, 50, 84);
  // recordSize_ stays hidden but is still loaded on every refresh.
  recordSize_ = MakeCombo(this, 1019, 600, 78, 84);
  recordSize_->hide();
  MakeLabel(this, 0, ResText(463), 270, 136, 110, 22);
  // The frame-rate slider holds positions 0..2, not rates; FrameRatePosition and
  // FrameRateOfPosition convert between them using the standard.
  frameRate_ = MakeSlider(this, 1042, 0, 2, 380, 136, 230);
  frameRateText_ = MakeLabel(this, 1104, QString(), 616, 136, 70, 22);
  MakeLabel(this, 0, ResText(766), 270, 160, 110, 34)->setWordWrap(true);
  recordQuality_ = MakeSlider(this, 1043, 12, 31, 380, 166, 230);
  recordQualityText_ = MakeLabel(this, 1105, QString(), 616, 166, 70, 22);

  osd_ = MakeCheck(this, 1047, ResText(596), 10, 204, 340);
  fullFrameRate_ = MakeCheck(this, 1048, ResText(716), 360, 204, 330);

  MakeGroup(this, 1101, ResText(595), 10, 226, 400, 236);
  constexpr std::array<int, 5> kSliderIds{1035, 1036, 1037, 1038, 1039};
  constexpr std::array<int, 5> kTextIds{1094, 1095, 1096, 1097, 1098};
  constexpr std::array<unsigned, 5> kLabelIds{477, 478, 479, 480, 481};
  // Rows are 28 apart from y 248, so the fifth slider, sharpness, sits at y 360 with range 0..7.
  // The first four range 0..255.
  for (size_t i = 0; i < colour_.size(); ++i) {
    const int y = 248 + static_cast<int>(i) * 28;
    MakeLabel(this, 0, ResText(kLabelIds[i]), 20, y, 100, 22);
    colour_[i] = MakeSlider(this, kSliderIds[i], 0, i == 4 ? 7 : 255, 120, y, 220);
    colourText_[i] = MakeLabel(this, kTextIds[i], QString(), 350, y, 50, 22);
  }
  MakeLabel(this, 0, ResText(482), 20, 388, 100, 22);
  audioGain_ = MakeSlider(this, 1040, 0, 32, 120, 388, 220);
  constexpr std::array<int, 4> kPresetIds{1193, 1194, 1195, 1008};
  for (size_t i = 0; i < kPresetIds.size(); ++i) {
    auto *b = MakeButton(this, kPresetIds[i], ResText(496 + static_cast<unsigned>(i)), 20 + static_cast<int>(i) * 96,
                         424, 90);
    connect(b, &QPushButton::clicked, this, [this, i] { OnPreset(static_cast<int>(i)); });
  }

  autoCycle_ = MakeCheck(this, 1052, ResText(734), 420, 232, 230);
  MakeLabel(this, 1175, ResText(735), 420, 258, 120, 22);
  cycleSeconds_ = MakeEdit(this, 1093, 540, 256, 60);
  MakeLabel(this, 1106, ResText(736), 606, 258, 40, 22);
  hotkeys_ = MakeCheck(this, 1053, ResText(737), 420, 284, 230);
  constexpr std::array<int, 4> kOptionLabelIds{1176, 1177, 1180, 1181};
  const std::array<QString, 4> optionTexts{
      QStringLiteral("+ Page Down ") + ResText(738), QStringLiteral("+ Page Up ") + ResText(1177),
      QStringLiteral("+ F11 ") + ResText(1180), QStringLiteral("+F10 ") + ResText(740)};
  for (size_t i = 0; i < ctrlOptions_.size(); ++i) {
    const int y = 310 + static_cast<int>(i) * 24;
    ctrlOptions_[i] = MakeCheck(this, kCtrlOptionIds[i], QStringLiteral("Ctrl"), 430, y, 56);
    MakeLabel(this, kOptionLabelIds[i], optionTexts[i], 488, y, 160, 22);
    connect(ctrlOptions_[i], &QCheckBox::toggled, this,
            [this, i](bool on) { OnHotkeyOption(kCtrlOptionIndex[i], on); });
  }
  audioFollows_ = MakeCheck(this, 1057, ResText(739), 430, 406, 220);
  // These labels get no size and are hidden. They exist so that FindControl can still find their
  // ids in ApplyStreamOutputAvailability.
  MakeLabel(this, 1178, QString(), 0, 0, 0, 0)->hide();
  for (int id : {1179, 1182, 1183}) MakeLabel(this, id, QString(), 0, 0, 0, 0)->hide();

  auto *apply = MakeButton(this, 1007, ResText(471), 420, 436, 130);
  auto *applyAll = MakeButton(this, 1107, ResText(473), 556, 436, 134);
  auto *restore = MakeButton(this, 1006, ResText(472), 556, 466, 134);

  MakeHelpLink(this, 1201, "视频通道设置详细界面介绍", ctx_.config.global.nSkinVariant, 10, 466, 240);

  connect(channel_, qOverload<int>(&QComboBox::activated), this, &CVideo_Seting::OnChannelSelected);
  connect(resolution_, qOverload<int>(&QComboBox::activated), this, &CVideo_Seting::OnResolutionSelected);
  connect(standard_, qOverload<int>(&QComboBox::activated), this, &CVideo_Seting::OnStandardSelected);
  // The close-up callback runs whenever the standard list closes, and resets the frame rate to the
  // top position for the standard shown.
  standard_->onCloseUp = [this] { OnStandardCloseUp(); };
  connect(quality_, qOverload<int>(&QComboBox::activated), this, &CVideo_Seting::OnQualitySelected);
  connect(streamType_, qOverload<int>(&QComboBox::activated), this, &CVideo_Seting::OnStreamTypeSelected);
  OnSliderEnd(frameRate_, this, [this] { OnFrameRateEnd(); });
  // Sliders 3 and 4, hue and sharpness, call OnColourEnd(true) and also push sharpness. Sliders
  // 0..2 push only the four colour values.
  for (size_t i = 0; i < colour_.size(); ++i) OnSliderEnd(colour_[i], this, [this, i] { OnColourEnd(i >= 3); });
  OnSliderEnd(audioGain_, this, [this] { OnAudioGainEnd(); });
  OnSliderEnd(recordQuality_, this, [this] { OnRecordQualityEnd(); });
  connect(osd_, &QCheckBox::toggled, this, &CVideo_Seting::OnDateTimeOsd);
  connect(fullFrameRate_, &QCheckBox::toggled, this, &CVideo_Seting::OnFullFrameRate);
  connect(autoCycle_, &QCheckBox::toggled, this, &CVideo_Seting::OnAutoCycle);
  connect(hotkeys_, &QCheckBox::toggled, this, &CVideo_Seting::OnOutputHotkeys);
  connect(audioFollows_, &QCheckBox::toggled, this, [this](bool on) { OnHotkeyOption(3, on); });
  connect(apply, &QPushButton::clicked, this, &CVideo_Seting::OnApply);
  connect(applyAll, &QPushButton::clicked, this, &CVideo_Seting::OnApplyToAll);
  connect(restore, &QPushButton::clicked, this, &CVideo_Seting::OnRestoreDefaults);

  RefreshVideoPage();
  // This runs after the refresh, so it can untick auto cycle again when the output options are not
  // offered.
  ApplyStreamOutputAvailability();
}

// The clamped channel is stored first, because the preview and refresh both read ctx_.Current().
void CVideo_Seting::Activate(int currentChannel) {
  ctx_.channels.current.store(StationPageContext::ClampChannel(currentChannel));
  StartPreviewIn(ctx_, preview_, ctx_.Current());
  RefreshVideoPage();
}

void CVideo_Seting::Deactivate() { ctx_.ShowInMainView(ctx_.Current()); }

void CVideo_Seting::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // Enter would press the dialog's default button
    return;
  }
  SettingsPage::keyPressEvent(event);
}

// All the lists are rebuilt on each refresh, because the resolution entries depend on the current
// board's version. The six blockers last for the whole function.
void CVideo_Seting::RefreshVideoPage() {
  const int cur = ctx_.Current();
  const ChannelConfig &c = ctx_.CurrentChannel();
  const int version = ctx_.BoardVersion(cur);
  const QSignalBlocker b1(standard_), b2(resolution_), b3(quality_), b4(recordSize_), b5(streamType_), b6(channel_);

  standard_->clear();
  standard_->addItems({QStringLiteral("PAL"), QStringLiteral("NTSC")});
  standard_->setCurrentIndex(c.nStandard);

  const ResolutionChoices choices = ResolutionEntries(version);
  resolution_->clear();
  for (const auto &entry : choices.entries) resolution_->addItem(QString::fromStdString(entry));
  // A board with the picture-quality switch gets the list back when the page moves to it.
  quality_->setEnabled(!choices.disablesQuality);
  quality_->clear();
  quality_->addItems({ResText(723), ResText(724)});
  // ResolutionEntryOf maps the stored resolution and full-size flag back to a list position for
  // this board.
  resolution_->setCurrentIndex(ResolutionEntryOf(version, c.nResolution, c.bFullSize));
  // The quality list position is bDeinterlace itself.
  quality_->setCurrentIndex(c.bDeinterlace);
  recordSize_->clear();
  recordSize_->addItems({QStringLiteral("CIF"), QStringLiteral("D1")});
  recordSize_->setCurrentIndex(c.nRecordSize);
  streamType_->clear();
  streamType_->addItems({ResText(631), ResText(632)});
  streamType_->setCurrentIndex(c.nStreamType);

  channel_->clear();
  for (int i = 0; i < ctx_.channels.count.load(); ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d", LoadResString(455).c_str(), i + 1);
    channel_->addItem(QString::fromUtf8(text));
  }
  channel_->setCurrentIndex(cur);
  name_->setText(QString::fromUtf8(TextOf(c.szName).data(), static_cast<qsizetype>(TextOf(c.szName).size())));

  {
    const QSignalBlocker f(frameRate_), q(recordQuality_), a(audioGain_);
    frameRate_->setValue(FrameRatePosition(c.nFrameRate));
    frameRateText_->setText(FrameRateText(c.nFrameRate));
    const std::array<int, 5> values{c.nBrightness, c.nContrast, c.nSaturation, c.nHue, c.nSharpness};
    for (size_t i = 0; i < colour_.size(); ++i) {
      const QSignalBlocker s(colour_[i]);
      colour_[i]->setValue(values[i]);
    }
    ShowColourTexts();
    audioGain_->setValue(c.nAudioVolume);
    recordQuality_->setValue(c.nRecordQuality);
    recordQualityText_->setText(QString::number(c.nRecordQuality));
  }

  const GlobalConfig &g = ctx_.config.global;
  SetBoxChecked(osd_, c.bDateTimeOsd != 0);
  SetBoxChecked(fullFrameRate_, c.bFullFrameRate != 0);
  SetBoxChecked(autoCycle_, g.bAutoCycle != 0);
  SetBoxChecked(hotkeys_, g.bOutputHotkeys != 0);
  // A Ctrl box is ticked when its stored option is 0.
  for (size_t i = 0; i < ctrlOptions_.size(); ++i)
    SetBoxChecked(ctrlOptions_[i], g.anHotkeyOptions[kCtrlOptionIndex[i]] == 0);
  SetBoxChecked(audioFollows_, g.anHotkeyOptions[3] == 1);
  // The dwell time is stored per channel in the global config, at the clamped index.
  cycleSeconds_->setText(QString::number(g.anDwellSeconds[StationPageContext::ClampChannel(cur)]));
}

void CVideo_Seting::ShowColourTexts() {
  for (size_t i = 0; i < colour_.size(); ++i) colourText_[i]->setText(QString::number(colour_[i]->value()));
}

// When the marker file is missing or the board is of another version, auto cycling is switched
// off, the hot keys are unregistered, the change is saved, and every output-option control is
// hidden by id.
void CVideo_Seting::ApplyStreamOutputAvailability() {
  const int version = ctx_.BoardVersion(ctx_.Current());
  const bool offered =
      FileExists(ctx_.programFolder + kStreamOutputMarker) && (version == 8 || version == 9 || version == 20);
  if (offered) return;
  ctx_.config.global.bAutoCycle = 0;
  ctx_.UnregisterOutputHotkeys();
  ctx_.Save();
  for (int id :
       {1052, 1175, 1053, 1106, 1176, 1177, 1180, 1093, 1054, 1055, 1056, 1178, 1179, 1181, 1057, 1182, 1058, 1183})
    if (QWidget *w = plat::ui::FindControl(this, id)) w->hide();
  SetBoxChecked(autoCycle_, false);
}

void CVideo_Seting::OnChannelSelected(int index) {
  if (index < 0 || index >= kChannelCount) return;
  MovePreviewToPage(ctx_, preview_, index);
  RefreshVideoPage();
  ctx_.Save();
  ctx_.Log(ChannelLogText(673, index, ctx_.Channel(index)));
}

// ApplyResolutionEntry rewrites the channel's resolution fields, bFullSize among them, from the
// chosen entry. The refresh then reselects the entry from those fields.
void CVideo_Seting::OnResolutionSelected(int entry) {
  const int cur = ctx_.Current();
  ChannelConfig &c = ctx_.CurrentChannel();
  ctx_.MarkVideoFormatChanged();
  ApplyResolutionEntry(ctx_.BoardVersion(cur), entry, c);
  CallCapture(ctx_.capture.Set_FullSizeRecoder_Enable, ctx_.Handle(cur), c.bFullSize);
  ctx_.Save();
  ctx_.Log(EntryLogText(685, resolution_->itemText(entry).toStdString()));
  RefreshVideoPage();
}

void CVideo_Seting::OnStandardSelected(int index) {
  ctx_.CurrentChannel().nStandard = index;
  RefreshVideoPage();
  ctx_.MarkVideoFormatChanged();
  ctx_.Save();
  ctx_.Log(EntryLogText(686, index != 0 ? "NTSC" : "PAL"));
}

// NTSC at index 1 gives 30 fps and anything else gives 25. The slider goes to its top position 2
// without firing. The rate is written to config but not saved here.
void CVideo_Seting::OnStandardCloseUp() {
  const int rate = standard_->currentIndex() == 1 ? 30 : 25;
  {
    const QSignalBlocker block(frameRate_);
    frameRate_->setRange(0, 2);
    frameRate_->setValue(2);
  }
  ctx_.CurrentChannel().nFrameRate = rate;
  frameRateText_->setText(FrameRateText(rate));
}

void CVideo_Seting::OnQualitySelected(int index) {
  ctx_.CurrentChannel().bDeinterlace = index;
  RefreshVideoPage();
  ctx_.MarkVideoFormatChanged();
  ctx_.Save();
}

void CVideo_Seting::OnStreamTypeSelected(int index) {
  ctx_.CurrentChannel().nStreamType = index;
  ctx_.Save();
  ctx_.Log(EntryLogText(687, streamType_->itemText(index).toStdString()));
}

// The rate is derived from the slider position and the standard, and is stored and logged as, say,
// "[25]fps". It reaches the capture card only through Apply.
void CVideo_Seting::OnFrameRateEnd() {
  ChannelConfig &c = ctx_.CurrentChannel();
  c.nFrameRate = FrameRateOfPosition(frameRate_->value(), c.nStandard);
  frameRateText_->setText(FrameRateText(c.nFrameRate));
  ctx_.Log(LoadResString(671) + ":[" + std::to_string(c.nFrameRate) + "]fps");
}

// PushColours reads the four slider values, not the config.
void CVideo_Seting::PushColours(int handle) {
  CallCapture(ctx_.capture.SetVideoPara, handle, colour_[0]->value(), colour_[1]->value(), colour_[2]->value(),
              colour_[3]->value());
}

// A handle of -1 skips the push. The colour values stay out of ChannelConfig until Apply.
void CVideo_Seting::OnColourEnd(bool withSharpness) {
  ShowColourTexts();
  const int handle = ctx_.Handle(ctx_.Current());
  if (handle == -1) return;
  PushColours(handle);
  if (withSharpness) CallCapture(ctx_.capture.SetVideoSharp, handle, colour_[4]->value());
}

// The gain is stored at once, but pushed only when the channel has a handle.
void CVideo_Seting::OnAudioGainEnd() {
  const int handle = ctx_.Handle(ctx_.Current());
  ctx_.CurrentChannel().nAudioVolume = audioGain_->value();
  if (handle != -1) CallCapture(ctx_.capture.SetAudioVolume, handle, audioGain_->value());
}

void CVideo_Seting::OnRecordQualityEnd() {
  // Pushes the record quality without checking the handle, then stores it and shows its number.
  CallCapture(ctx_.capture.SetVideoRecQA, ctx_.Handle(ctx_.Current()), recordQuality_->value());
  ctx_.CurrentChannel().nRecordQuality = recordQuality_->value();
  recordQualityText_->setText(QString::number(recordQuality_->value()));
}

// The preset values come from the current board's version, with sharpness fixed at
// kPresetSharpness. The sliders are set silently and pushed, but are not written to config until
// Apply. preset must be 0..3 to index kPresetLogIds.
void CVideo_Seting::OnPreset(int preset) {
  const ColourValues v = SensorPreset(ctx_.BoardVersion(ctx_.Current()), preset);
  const std::array<int, 5> values{v.brightness, v.contrast, v.saturation, v.hue, kPresetSharpness};
  for (size_t i = 0; i < colour_.size(); ++i) {
    const QSignalBlocker block(colour_[i]);
    colour_[i]->setValue(values[i]);
  }
  const int handle = ctx_.Handle(ctx_.Current());
  PushColours(handle);
  CallCapture(ctx_.capture.SetVideoSharp, handle, kPresetSharpness);
  ShowColourTexts();
  ctx_.Log(LoadResString(kPresetLogIds[static_cast<size_t>(preset)]));
}

// Stores the OSD flag and pushes it straight to the capture card, without saving.
void CVideo_Seting::OnDateTimeOsd(bool on) {
  ctx_.CurrentChannel().bDateTimeOsd = on ? 1 : 0;
  CallCapture(ctx_.capture.SetOsd, ctx_.Handle(ctx_.Current()), on ? 1 : 0);
  ctx_.Log(LoadResString(on ? 688 : 689));
}

void CVideo_Seting::OnFullFrameRate(bool on) {
  ChannelConfig &c = ctx_.CurrentChannel();
  c.bFullFrameRate = on ? 1 : 0;
  // The record frame rate is recomputed from the box and the standard, so the two fields stay
  // consistent.
  c.nRecordFrameRate = RecordFrameRateFor(on, c.nStandard);
  ctx_.Save();
}

// The registry is written before the save.
void CVideo_Seting::OnAutoCycle(bool on) {
  ctx_.config.global.bAutoCycle = on ? 1 : 0;
  ctx_.WriteVirtualCameraRegistry();
  ctx_.Save();
}

void CVideo_Seting::OnOutputHotkeys(bool on) {
  ctx_.config.global.bOutputHotkeys = on ? 1 : 0;
  if (on)
    ctx_.RegisterOutputHotkeys();
  else
    ctx_.UnregisterOutputHotkeys();
  ctx_.Save();
}

// Ticking box 1055 (i = 1) stores 0 in anHotkeyOptions[1]. The hot keys are registered again only
// while they are enabled, so the new combination takes effect.
void CVideo_Seting::OnHotkeyOption(int option, bool ticked) {
  GlobalConfig &g = ctx_.config.global;
  // The Ctrl boxes store 0 when ticked; the audio-follows box stores 1.
  g.anHotkeyOptions[option] = option == 3 ? (ticked ? 1 : 0) : (ticked ? 0 : 1);
  if (g.bOutputHotkeys) {
    ctx_.UnregisterOutputHotkeys();
    ctx_.RegisterOutputHotkeys();
  }
  ctx_.Save();
}

// The sliders go into the channel and every parameter is pushed to the capture card before the
// name is checked. A name that does not fit shows string 630 and returns before the name, the
// dwell time and Save.
void CVideo_Seting::OnApply() {
  const int cur = ctx_.Current();
  ChannelConfig &c = ctx_.CurrentChannel();
  c.nBrightness = colour_[0]->value();
  c.nContrast = colour_[1]->value();
  c.nSaturation = colour_[2]->value();
  c.nHue = colour_[3]->value();
  c.nSharpness = colour_[4]->value();
  c.nAudioVolume = audioGain_->value();

  const int h = ctx_.Handle(cur);
  const CaptureApi &api = ctx_.capture;
  CallCapture(api.SetVideoPara, h, c.nBrightness, c.nContrast, c.nSaturation, c.nHue);
  CallCapture(api.SetVideoSharp, h, c.nSharpness);
  CallCapture(api.SetVideoFrameRate, h, c.nFrameRate);
  CallCapture(api.SetRecoderFrameRate, h, c.nRecordFrameRate);
  CallCapture(api.SetAudioVolume, h, c.nAudioVolume);
  CallCapture(api.Set_FullSizeRecoder_Enable, h, c.bFullSize);
  CallCapture(api.SetVideoRecQA, h, c.nRecordQuality);

  const std::string name = name_->text().toStdString();
  if (!ChannelNameFits(name)) {
    plat::ui::MessageBox(this, LoadResString(630), std::string(), plat::ui::MB_OK);
    return;
  }
  SetText(c.szName, name);
  const int seconds = LeadingNumber(cycleSeconds_->text().toStdString());
  // A dwell value of 0 or below is stored as 0.
  ctx_.config.global.anDwellSeconds[StationPageContext::ClampChannel(cur)] = seconds > 0 ? seconds : 0;
  ctx_.Save();
  RefreshVideoPage();
  ctx_.Log(ChannelLogText(668, cur, c));
  ctx_.VideoParamsChanged(cur);
}

// This copies what the current channel already holds in config, so slider values not yet applied
// are not spread. Every channel is then notified.
void CVideo_Seting::OnApplyToAll() {
  CopyVideoSettingsToAll(ctx_.config, ctx_.Current());
  RefreshVideoPage();
  ctx_.Save();
  ctx_.Log(LoadResString(670));
  for (int i = 0; i < ctx_.channels.count.load(); ++i) ctx_.VideoParamsChanged(i);
}

void CVideo_Seting::OnRestoreDefaults() {
  // Every setting of the station goes back to its factory value, not only this page's: ask first.
  if (plat::ui::MessageBox(this, LoadResString(669) + "?", LoadResString(472),
                           plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES)
    return;
  const int cur = ctx_.Current();
  // The colour defaults come from the current channel's board and are written to every channel
  // after SetDefaultConfig. The audio volume becomes 16, and the record quality 12, its slider
  // minimum.
  const ColourValues colours = BoardColorDefaults(ctx_.BoardVersion(cur));
  SetDefaultConfig(ctx_.config, ctx_.systemLocaleId);
  for (ChannelConfig &c : ctx_.config.channels) {
    c.nBrightness = colours.brightness;
    c.nContrast = colours.contrast;
    c.nSaturation = colours.saturation;
    c.nHue = colours.hue;
    c.nAudioVolume = 16;
    c.nRecordQuality = 12;
  }
  ctx_.Save();
  RefreshVideoPage();
  ctx_.Log(ChannelLogText(669, cur, ctx_.Channel(cur)));
  const int count = ctx_.channels.count.load();
  // Each open channel that is not in a floating window is shown in the main view again, and then
  // every channel is notified of its new parameters.
  for (int i = 0; i < count; ++i)
    if (ctx_.channels.Opened(i) && !ctx_.ShowsInFloatingWindow(i)) ctx_.ShowInMainView(i);
  for (int i = 0; i < count; ++i) ctx_.VideoParamsChanged(i);
}

}  // namespace station::ptzui
