/*
 * Builds and lays out the main window's controls for the chosen skin. The constructor creates
 * every control once and keeps it in m_controls under its id. Build then sets tooltips, the
 * channel tree, the forum link, the volume slider and the frame pictures, and runs Layout. Layout
 * asks LayoutFor for a SkinLayout of placement steps, and Apply replays them on the controls in
 * order, so a later step for the same id wins. OnMaximize and PlaceNetworkButton rerun parts of
 * this for new window sizes. Callbacks in the SkinContext reach the rest of the station, and each
 * absent callback is logged.
 */
#include "station/ui/skin_builder.h"

#include <QLabel>

#include <algorithm>
#include <cstdio>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::ui {

using vexo::controls::CBitSlider;
using vexo::controls::CFreshCaption;
using vexo::controls::CJButton;
using vexo::controls::CLabel;
using vexo::controls::CStaticCaption;

namespace {

// Ids of the twelve frame-piece captions, the same ids that FrameBitmaps lists for every skin.
constexpr int kFramePieces[] = {1196, 1197, 1198, 1199, 1200, 1201, 1202, 1205, 1206, 1207, 1208, 1209};

QString Res(int id) { return QString::fromStdString(LoadResString(static_cast<uint32_t>(id))); }

// Takes 0xRRGGBB with red in the high byte; 0x00FFFF gives red 0, green 255, blue 255.
QColor Colour(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QFont FontOf(const FontSpec &f) {
  // An empty face means the layout leaves the face to this default.
  return plat::ui::MakeFont(f.face.empty() ? QStringLiteral("Liberation Sans") : QString::fromStdString(f.face), f.height, f.weight);
}

}  // namespace

SkinBytes ReadSkinBytes(const std::string &folder) {
  std::string base = folder;
  // Exactly one slash joins folder and file name. An empty folder makes fopen read relative to the
  // working directory.
  if (!base.empty() && base.back() != '/') base += '/';
  return SkinBytes{ReadSkinByte(base + "skin.dll"), ReadSkinByte(base + "sysskin.dll")};
}

MainWindowSkin::MainWindowSkin(QWidget *window, SkinBytes bytes, SkinContext context)
    : m_nSkin(bytes.skin), m_nSysSkin(bytes.sysSkin), m_window(window), m_ctx(std::move(context)), m_mixer(m_ctx.mixerDevice) {
  CreateControls();
}

// The controls of the main window's dialog template, all visible as the template has them.
void MainWindowSkin::CreateControls() {
  // m_controls keeps one widget per id, so a later keep replaces the map entry; the buttons 1221
  // and 1222 do this to the captions made in the first loop.
  auto keep = [this](int id, QWidget *w) {
    m_controls[id] = w;
    return w;
  };
  // Captions for the frame pieces and for 1210 to 1223; 1203 and 1204 are left out.
  for (int id = 1196; id <= 1223; ++id) {
    if (id == 1203 || id == 1204) continue;
    keep(id, new CStaticCaption(m_window, id));
  }
  for (int k = 0; k < kIndicatorCount; ++k) keep(id::kFirstIndicator + k, new CStaticCaption(m_window, id::kFirstIndicator + k));
  auto button = [&](int id) { keep(id, new CJButton(m_window, id)); };
  for (int id = 1001; id <= 1012; ++id) button(id);
  for (int id = 1014; id <= 1049; ++id) button(id);
  for (int id : {1086, 1087, 1221, 1222}) button(id);
  keep(id::kDate, new CFreshCaption(m_window, id::kDate));
  keep(id::kTime, new CFreshCaption(m_window, id::kTime));
  for (int id : {id::kUser, id::kDisk, id::kVersion}) {
    auto *label = new QLabel(m_window);
    plat::ui::SetControlId(label, id);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xC9, 0xCE, 0xD6));
    label->setPalette(pal);
    keep(id, label);
  }
  m_link = new CLabel(m_window, id::kLink);
  m_link->SetText("Forum");
  m_link->setGeometry(36, 3, 105, 14);
  m_link->m_hBrush = Qt::NoBrush;
  m_link->m_crText = QColor(0xC9, 0xCE, 0xD6);
  keep(id::kLink, m_link);
  m_presetEdit = new QLineEdit(m_window);
  m_presetEdit->setReadOnly(true);
  plat::ui::SetControlId(m_presetEdit, id::kPresetEdit);
  m_presetEdit->setStyleSheet("QLineEdit { background: rgb(20,22,26); color: rgb(201,206,214); border: 1px solid rgb(48,53,61); }");
  keep(id::kPresetEdit, m_presetEdit);
  auto *spin = new QScrollBar(Qt::Vertical, m_window);
  plat::ui::SetControlId(spin, id::kPresetSpin);
  // Preset numbers run from 1 to 255.
  spin->setRange(1, 255);
  keep(id::kPresetSpin, spin);
  m_volume = new CBitSlider(m_window, id::kVolume);
  keep(id::kVolume, m_volume);
  // The volume follows the slider whenever the user moves it.
  QObject::connect(m_volume, &QAbstractSlider::actionTriggered, m_volume,
                   [this](int) { m_mixer.SetMasterVolume(static_cast<uint32_t>(m_volume->sliderPosition())); });
}

// Unknown ids give nullptr. The typed getters below also give nullptr when the widget has another
// type.
QWidget *MainWindowSkin::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}
CJButton *MainWindowSkin::Button(int id) const { return dynamic_cast<CJButton *>(Control(id)); }
CStaticCaption *MainWindowSkin::Caption(int id) const { return dynamic_cast<CStaticCaption *>(Control(id)); }
CFreshCaption *MainWindowSkin::Fresh(int id) const { return dynamic_cast<CFreshCaption *>(Control(id)); }

void MainWindowSkin::Build() { BuildUi(skin()); }

void MainWindowSkin::BuildUi(Skin skin) {
  // 1. Tooltips.
  for (const ButtonTip &tip : ButtonTips())
    if (CJButton *b = Button(tip.id)) b->setToolTip(Res(tip.stringId));

  // 2. The channel tree.
  if (!m_tree) {
    // Made on the first build only and reused afterwards, so repeated builds keep one tree.
    m_tree = new CBkTreeCtrl(m_window, id::kTree);
    m_controls[id::kTree] = m_tree;
  }
  m_tree->setGeometry(5, 5, 145, 5);
  m_tree->show();
  // Points the tree at the configuration field, so each right-click writes the clicked channel
  // there, or -1.
  if (m_ctx.config) m_tree->m_pContextChannel = &m_ctx.config->global.nTreeContextChannel;
  // Repeated calls register only once.
  m_tree->RegisterDropTarget();

  // 3. The forum link: a link only for the Simplified Chinese interface of skin variant 0.
  if (skin != Skin::Oem) {
    // Reached only for the standard and V1 skins; under the OEM skin the link keeps the state the
    // constructor gave it.
    const bool link = m_ctx.config && m_ctx.config->global.nSkinVariant == 0 && UiLanguage() == kLangSimplifiedChinese;
    if (link) {
      m_link->m_bNotify = true;
      m_link->m_crText = QColor(255, 0, 0);
      m_link->update();
      m_link->SetFontBold();
      m_link->SetFontName("Arial");
      m_link->SetFontSize();
      m_link->SetFontUnderline();
      m_link->SetCursor(QCursor(Qt::PointingHandCursor));
      m_link->m_strLink = kForumLink;
    } else {
      m_link->hide();
    }
  }

  // 4. The volume slider shows the master volume.
  const uint32_t volume = m_mixer.GetMasterVolume();
  m_hHandCursor = QCursor(Qt::PointingHandCursor);
  m_volume->SetCursor(m_hHandCursor);
  m_volume->CreateThumb();
  m_volume->Thumb()->SetCursor(m_hHandCursor);
  m_volume->LoadTrackBitmaps();
  m_volume->m_nThumbOffset = 3;
  m_volume->setRange(0, 100);
  m_volume->setSingleStep(0);
  // GetMasterVolume gives 0 when there is no master element, so the slider then starts at 0.
  // setValue fires no actionTriggered, so this does not write the volume back to the mixer.
  m_volume->setValue(static_cast<int>(std::min<uint32_t>(volume, 100)));
  m_volume->setFocus();

  // 5. and 6.
  for (int k = 0; k < kIndicatorCount; ++k) m_pChannelIndicators[k] = Caption(id::kFirstIndicator + k);
  // The window starts maximised at the screen size from the context.
  m_bMaximized = 1;
  m_nWndWidth = m_ctx.screenWidth;
  m_nWndHeight = m_ctx.screenHeight;

  // 7. and 8. Frame pictures; the top picture file replaces the built-in one.
  std::string folder = m_ctx.programFolder.empty() ? GetExeFolder() : m_ctx.programFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // For each piece, the top-picture file in the program folder is used if that piece carries the
  // flag and the file exists; otherwise the piece's built-in bitmap is used.
  for (const FramePiece &piece : FrameBitmaps(skin)) {
    CStaticCaption *c = Caption(piece.id);
    const std::string file = folder + TopPictureFile(skin);
    if (piece.topPicture && FileExists(file))
      c->SetBackgroundFile(file);
    else
      c->SetBackgroundBitmap(piece.bitmap);
  }

  // 9. and 10.
  Layout(m_nWndWidth, m_nWndHeight);
  // These run after the layout has placed 1026, 1027 and 1028, so those buttons end up hidden
  // whatever the layout said.
  for (int id : {1028, 1026, 1027}) Control(id)->hide();
  if (skin != Skin::Oem)
    for (int id : {1017, 1020, 1021, 1022, 1018, 1019}) Control(id)->hide();
  if (skin == Skin::Standard)
    for (int id : {1221, 1222}) Control(id)->hide();

  // 11. The preset edit.
  char preset[128];
  // The resource text followed by the preset number, two digits wide, so preset 3 shows as 03.
  // Output longer than 127 bytes is cut.
  std::snprintf(preset, sizeof preset, "%s %02d", LoadResString(522).c_str(), m_nPresetNumber);
  m_presetEdit->setText(QString::fromUtf8(preset));

  // 12. Video status of the channels.
  if (m_ctx.registerVideoStatus)
    m_ctx.registerVideoStatus();
  else
    LogDebug("Skin build: no video-status handler to register (not built)\n");
}

LayoutInput MainWindowSkin::Input(int width, int height) const {
  LayoutInput in;
  in.width = width;
  in.height = height;
  // The client size is read live, which is why Layout runs LayoutFor a second time after resizing.
  in.clientWidth = m_window->width();
  in.clientHeight = m_window->height();
  in.screenWidth = m_ctx.screenWidth;
  in.screenHeight = m_ctx.screenHeight;
  in.maximized = m_bMaximized != 0;
  in.panelMode = m_nPanelMode;
  in.rememberLogin = m_ctx.config && m_ctx.config->global.bRememberLogin == 1;
  for (int k = 0; k < kIndicatorCount; ++k)
    in.indicatorStates[k] = m_ctx.indicatorStates ? (*m_ctx.indicatorStates)[k].load(std::memory_order_relaxed) : -1;
  return in;
}

void MainWindowSkin::Layout(int width, int height) {
  const Skin s = skin();
  // The window first: the layout reads the client size it then has.
  LayoutInput first = Input(width, height);
  // The first run is used only for its window rectangle. A top-level window is moved and sized; an
  // embedded one is only resized.
  const Rect win = LayoutFor(s, first).window;
  if (m_window->isWindow())
    m_window->setGeometry(win.x, win.y, win.w, win.h);
  else
    m_window->resize(win.w, win.h);
  // Second run with the new client size; its steps are kept in m_lastLayout and applied.
  m_lastLayout = LayoutFor(s, Input(width, height));
  if (m_lastLayout.ptzAnchor) m_ptPtzAnchor = *m_lastLayout.ptzAnchor;
  // Only the V1 layout sets this. It has already laid out the panel in mode 0, so the stored mode
  // follows it.
  if (m_lastLayout.panelModeReset) m_nPanelMode = 0;
  Apply(m_lastLayout);
  // The V1 layout lays the channel panel out with it; its indicators then show their switches.
  if (m_lastLayout.panelModeReset && m_ctx.channelPanelLaidOut) m_ctx.channelPanelLaidOut();
}

void MainWindowSkin::LayoutChannelPanel(int width, int height) {
  // Calls the free function, which places only the panel's indicators and buttons; the window and
  // frame stay as they are.
  Apply(station::ui::LayoutChannelPanel(Input(width, height)));
  if (m_ctx.channelPanelLaidOut) m_ctx.channelPanelLaidOut();
}

void MainWindowSkin::Apply(const SkinLayout &layout) {
  for (const Placement &step : layout.steps) Apply(step);
  LowerFramePieces();
}

// The frame pictures lie behind every other control (a placed button goes to the bottom).
void MainWindowSkin::LowerFramePieces() {
  // Every id here is a caption made in CreateControls, so Control never gives null for them.
  for (int id : kFramePieces) Control(id)->lower();
}

void MainWindowSkin::Apply(const Placement &step) {
  QWidget *w = Control(step.id);
  // Steps for ids with no control are skipped.
  if (!w) return;
  // Hide and show steps carry nothing else.
  if (step.op == Placement::Op::Hide) return w->hide();
  if (step.op == Placement::Op::Show) return w->show();
  auto *button = dynamic_cast<CJButton *>(w);
  auto *caption = dynamic_cast<vexo::controls::CaptionBase *>(w);
  if (button && step.bitmaps) {
    const ButtonBitmaps &b = *step.bitmaps;
    // Only the step's x and y reach SetBitmapsAt, so a step with bitmaps also needs a rect;
    // Steps::Button and NetworkStatusButton always set both.
    button->SetBitmapsAt(b.normal, b.pressed, b.hover, b.disabled, step.rect->x, step.rect->y);
  } else if (step.rect) {
    const Rect &r = *step.rect;
    w->setGeometry(r.x, r.y, r.w, r.h);
  }
  if (step.background)
    if (auto *c = dynamic_cast<CStaticCaption *>(w)) c->SetBackgroundBitmap(step.background);
  QString text;
  const bool hasText = step.text || step.textId;
  if (step.text) text = QString::fromStdString(*step.text);
  // A resource id overrides literal text when a step has both. Either one counts as text, even an
  // empty string, which replaces the old text.
  if (step.textId) text = Res(step.textId);
  if (hasText) {
    if (auto *c = dynamic_cast<CStaticCaption *>(w)) c->SetText(text);
    if (auto *c = dynamic_cast<CFreshCaption *>(w)) c->m_strText = text;
    if (auto *l = dynamic_cast<QLabel *>(w)) l->setText(text);
    if (button) button->setText(text);
  }
  // Only captions and buttons take the colour; other widgets ignore textColour.
  if (step.textColour) {
    if (caption) caption->m_crText = Colour(*step.textColour);
    if (button) button->m_crText = Colour(*step.textColour);
  }
  // Caption-only fields. Any other widget takes the font through setFont and ignores the rest.
  if (caption) {
    if (step.noFill) caption->m_bNoFill = *step.noFill;
    if (step.indent) caption->m_nIndent = *step.indent;
    if (step.font) caption->m_font = FontOf(*step.font);
    if (step.channel) caption->m_nChannel = *step.channel;
    if (step.clickable) caption->SetClickable(*step.clickable);
  } else if (step.font) {
    w->setFont(FontOf(*step.font));
  }
  if (button && step.drawText) button->m_bDrawText = *step.drawText;
  w->update();
}

void MainWindowSkin::Page(int direction) {
  // The login check runs with argument 0 and must pass. Without the callback the command is
  // refused and logged; a failing check refuses it silently.
  if (!m_ctx.checkLogin || !m_ctx.checkLogin(0)) {
    if (!m_ctx.checkLogin) LogDebug("Skin: no login check (not built); page command refused\n");
    return;
  }
  if (m_ctx.showChannelPage)
    m_ctx.showChannelPage(direction);
  else
    LogDebug("Skin: no channel pages (not built)\n");
}

void MainWindowSkin::OnMaximize() {
  if (!m_ctx.checkLogin || !m_ctx.checkLogin(0)) {
    if (!m_ctx.checkLogin) LogDebug("Skin: no login check (not built); maximise refused\n");
    return;
  }
  // A maximised window goes to at most 1024 by 768, and a restored one goes to the full screen
  // size.
  const WindowSize next = ToggleMaximized({m_nWndWidth, m_nWndHeight, m_bMaximized != 0}, m_ctx.screenWidth, m_ctx.screenHeight);
  m_nWndWidth = next.width;
  m_nWndHeight = next.height;
  m_bMaximized = next.maximized ? 1 : 0;
  Layout(m_nWndWidth, m_nWndHeight);
  m_window->update();
  if (m_ctx.arrangeViews)
    m_ctx.arrangeViews();
  else
    LogDebug("Skin: no video views to arrange (not built)\n");
  // Only when the system-skin byte is positive.
  if (m_nSysSkin > 0) PlaceNetworkButton();
}

void MainWindowSkin::PlaceNetworkButton() {
  const bool network = m_ctx.config && m_ctx.config->global.bNetwork != 0;
  // The configuration's network flag picks which bitmaps the button uses.
  Apply(NetworkStatusButton(m_nWndWidth, m_nWndHeight, network));
  LowerFramePieces();
}

std::map<int, MainWindowSkin::ControlState> MainWindowSkin::ControlStates() const {
  std::map<int, ControlState> out;
  // isVisibleTo judges visibility relative to the main window, so the snapshot holds even while
  // that window itself is hidden.
  for (const auto &[id, w] : m_controls) out[id] = ControlState{w->geometry(), w->isVisibleTo(m_window)};
  return out;
}

}  // namespace station::ui
