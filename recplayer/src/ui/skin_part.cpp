// The skin of the record player's main window: the places of every control in both list modes
// for the screen size, the pictures of the buttons and panels, the captions' fonts and colours,
// the position slider and the master volume.
#include <QComboBox>
#include <QFontMetrics>
#include <QSlider>

#include "player_window.h"
#include "platform/ui/resources.h"
#include "skin_controls.h"
#include "station/ui/mixer.h"

namespace recplayer::ui {
namespace {

// Caption colour for the Search and All button text; it must match the rgb(173, 184, 255) written
// into the caption style sheets below, or those two buttons' text will differ from every other
// caption.
const QColor kCaptionInk(173, 184, 255);
// Width of the title panel placed in LayoutForMode; the title font is shrunk until the text fits
// within this width, minus the 50-pixel left padding and 4 more pixels.
constexpr int kTitleWidth = 220;

// The labels under the tool buttons (1081..1093), the mode labels (1094..1096), the title, and the
// search and select-all captions.
const char *const kToolLabels[] = {"Open File", "Play", "Pause", "Fast", "Slow", "Single-step Play", "Back",
                                   "Snapshot", "Cut", "Cut to end", "Play All", "Play None", "Audio"};
// Texts for the three labels that follow the last tool label, under the File List, Time List and
// Save As buttons.
const char *const kModeLabels[] = {"File List", "Time List", "Save As"};

// The tool buttons in row order (k = 0..12) with their pictures; 1051 / 1053 and 1071 / 1072 share
// a place.
struct ToolButton {
  // slot is the column in file-list mode and the cell of a four-wide grid in time-list mode;
  // Play/Close and AudioOn/AudioOff share a slot because LayoutForMode shows only one of each
  // pair.
  int id, normal, hover, pressed, slot;
};
// Fifteen buttons share thirteen slots (0..12), which matches the thirteen entries of kToolLabels.
constexpr ToolButton kToolButtons[] = {
    {id::kOpenFile, 274, 273, 275, 0}, {id::kPlay, 277, 276, 278, 1},     {id::kClose, 280, 279, 281, 1},
    {id::kPause, 363, 362, 364, 2},    {id::kFast, 283, 282, 284, 3},     {id::kSlow, 286, 285, 287, 4},
    {id::kStep, 289, 288, 290, 5},     {id::kBack, 292, 291, 293, 6},     {id::kSnapshot, 331, 330, 332, 7},
    {id::kCut, 334, 333, 335, 8},      {id::kCutToEnd, 337, 336, 338, 9}, {id::kPlayAll, 340, 339, 341, 10},
    {id::kStopAll, 343, 342, 344, 11}, {id::kAudioOn, 347, 345, 348, 12}, {id::kAudioOff, 346, 349, 350, 12},
};

// Every helper reaches a control by id through a dynamic_cast and silently skips a missing control
// or one of another type, so a control absent from the window leaves the layout otherwise intact.
class PlayerSkin final : public SkinPart {
 public:
  // The mixer is built from the window's mixerDevice option; SetMasterVolume goes through it.
  explicit PlayerSkin(CVideoPlayerDlg &window) : w_(window), mixer_(window.Options().mixerDevice) {}

  // Sets only the controls' texts, fonts and colours; positions, pictures and visibility are left
  // to LayoutForMode.
  bool CreatePlayerControls() override {
    if (auto *title = Label(id::kTitleCaption)) {
      title->setText("Video playback System");
      // Height 22, made smaller where the installed font would not fit the text after x 50.
      QFont font = plat::ui::MakeFont(plat::ui::DefaultGuiFont().family(), 22);
      // Shrinks one pixel at a time while the text is wider than 166 (220 - 50 - 4) pixels, never
      // below 10: a text 180 pixels wide at 22 is tried at 21, 20, … until it fits or reaches 10.
      while (font.pixelSize() > 10 && QFontMetrics(font).horizontalAdvance(title->text()) > kTitleWidth - 50 - 4)
        font.setPixelSize(font.pixelSize() - 1);
      title->setFont(font);
      // The 50-pixel left padding is the offset assumed by the width check above.
      title->setStyleSheet("color: rgb(173, 184, 255); padding-left: 50px; background: transparent;");
      title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    }
    // Caption ids form a contiguous range; any id in it that is not a SkinLabel gives null, which
    // StyleCaption ignores.
    for (int caption = id::kCurrentPaneCaption; caption <= id::kSpeedCaption; ++caption)
      StyleCaption(Label(caption));
    // k indexes kToolLabels, so the id range from kFirstLabel to kLastToolLabel must not exceed
    // its thirteen entries.
    for (int k = 0; k <= id::kLastToolLabel - id::kFirstLabel; ++k) {
      SkinLabel *label = Label(id::kFirstLabel + k);
      if (!label) continue;
      label->setText(kToolLabels[k]);
      label->SetBackgroundArt(272);
      StyleCaption(label);
      label->setWordWrap(true);  // a static text: whole words only, the rest in the tooltip
    }
    for (int k = 0; k < 3; ++k)
      if (SkinLabel *label = Label(id::kLastToolLabel + 1 + k)) {
        label->setText(kModeLabels[k]);
        StyleCaption(label);
        label->setWordWrap(true);
      }
    if (auto *date = Label(id::kDateCaption)) {
      date->setStyleSheet("color: black; background: transparent;");
      date->setAlignment(Qt::AlignCenter);
    }
    // These two buttons draw their own text (m_bDrawText) in the caption colour, and are enabled
    // here whatever state they had before.
    for (int button : {id::kSearch, id::kSelectAll})
      if (auto *b = Button(button)) {
        b->setText(button == id::kSearch ? "Search" : "All");
        b->m_bDrawText = 1;
        b->m_crText = kCaptionInk;
        b->setEnabled(true);
      }
    // These buttons and every tool button show only their pictures, so any text they carry is
    // cleared.
    for (int button : {id::kFullScreen, id::kFileList, id::kTimeList, id::kSaveAs, id::kDateSelect})
      if (auto *b = Button(button)) b->setText(QString());
    for (const ToolButton &t : kToolButtons)
      if (auto *b = Button(t.id)) b->setText(QString());
    // The slider posts its seek message to this window's handle once a drag ends.
    if (auto *slider = Slider()) slider->SetOwner(w_.Handle());
    return true;
  }

  // listMode 1 is the time-list layout; any other value gives the file-list layout. C is the
  // window width read back after setGeometry, so it can differ from W if the window does not take
  // the full screen width.
  bool LayoutForMode(int listMode) override {
    const int W = w_.screenWidth, H = w_.screenHeight;
    w_.setGeometry(0, 0, W, H);
    const int C = w_.width();
    const bool timeList = listMode == 1;
    // For example, with H = 768, B is 613; the right-column panels are measured up from y0, which
    // is B in time-list mode and H otherwise.
    const int B = H - 155;  // the top of the time bar's strip (time-list mode)
    const int y0 = timeList ? B : H;
    // Common to both modes.
    Place(id::kExit, 295, 294, 296, W - 22, 0);
    Place(id::kMinimise, 298, 297, 299, W - 45, 0);
    Place(id::kHelp, 301, 300, 302, W - 68, 0);
    Place(id::kYearForward, 194, 195, 184, C - 31, 5);
    Place(id::kMonthForward, 188, 189, 190, C - 55, 6);
    Place(id::kMonthBack, 185, 186, 187, C - 160, 6);
    Place(id::kYearBack, 191, 192, 193, C - 185, 6);
    // The four date-navigation buttons are placed and then hidden, together with four other
    // controls, in both modes.
    for (int hidden : {id::kYearForward, id::kMonthForward, id::kMonthBack, id::kYearBack, 1014, 1003, 1063, 1068})
      w_.ShowControl(hidden, false);
    // File-list example with H = 768: list panel top 400, calendar 278, calendar panel 158, title
    // 119.
    Panel(id::kPanelList, 304, {C - 224, y0 - (timeList ? 276 : 368), 220, 233});
    w_.CalendarCtrl()->setGeometry(C - 224, y0 - (timeList ? 398 : 490), 220, 120);
    Panel(id::kPanelCalendar, 303, {C - 224, y0 - (timeList ? 518 : 610), 220, 118});
    Panel(id::kTitleCaption, 353, {C - 224, y0 - (timeList ? 557 : 649), 220, 32});
    const int captionTop = y0 - (timeList ? 482 : 574);
    for (int k = 0; k < 4; ++k) {
      QWidget *caption = w_.Control(id::kCurrentPaneCaption + k);
      if (!caption) continue;
      caption->setGeometry(C - 209, captionTop + 18 * k, 200, 24);
      // Below 601 pixels of height the captions keep whatever visibility they had, and the
      // calendar panel and title are hidden.
      if (H >= 601) caption->show();
    }
    if (H < 601) {
      w_.ShowControl(id::kPanelCalendar, false);
      w_.ShowControl(id::kTitleCaption, false);
    }
    Place(id::kFileList, 307, 306, 308, W - 202, H - 65);
    Place(id::kTimeList, 310, 309, 311, W - 133, H - 65);
    Place(id::kSaveAs, 313, 312, 314, W - 62, H - 65);
    const int modeLabelX[] = {W - 202, W - 133, W - 62};
    // Each mode label sits 40 pixels under its mode button, at the same x.
    for (int k = 0; k < 3; ++k) Move(id::kLastToolLabel + 1 + k, {modeLabelX[k], H - 25, 50, 20}, true);
    const int splitY = timeList ? B - 32 : H - 124;
    Place(id::kSplit4, 322, 321, 323, C - 224, splitY);
    Place(id::kSplit9, 328, 327, 329, C - 177, splitY);
    Place(id::kSplit16, 325, 324, 326, C - 130, splitY);
    Place(id::kSplit36, 319, 318, 320, C - 83, splitY);
    Place(id::kFullScreen, 316, 315, 317, C - 36, splitY);
    Place(id::kDateSelect, 355, 354, 356, W - 32, timeList ? B - 269 : H - 361);
    // Search and All use the same three pictures and differ only in their text.
    Place(id::kSearch, 358, 357, 359, W - 129, timeList ? B - 244 : H - 336);
    Place(id::kSelectAll, 358, 357, 359, W - 67, timeList ? B - 244 : H - 336);
    Move(id::kChannelFilter, {C - 223, timeList ? B - 245 : H - 337, 93, 20}, true);
    Move(id::kDateCaption, {C - 137, timeList ? B - 268 : H - 360, 100, 16}, true);

    // The tool buttons and their labels.
    const int step = (C - 232) / 13;
    // step divides the width left of the 232-pixel right column among the 13 slots: with C = 1024
    // it is 60, so slot 12 starts at x 735. Labels are shown only in file-list mode.
    for (int k = 0; k <= id::kLastToolLabel - id::kFirstLabel; ++k)
      Move(id::kFirstLabel + k, {15 + k * step, H - 25, 50, 20}, !timeList);
    for (const ToolButton &t : kToolButtons) {
      int x = 15 + t.slot * step, y = H - 55;
      if (timeList) {
        const int slot = t.slot;
        // Time-list grid: four columns 53 pixels apart and rows 32 apart; slot 12 lands at column
        // 0, row 3, which is (C - 224, B - 124).
        x = C - 224 + 53 * (slot % 4);
        y = B - 220 + 32 * (slot / 4);
      }
      Place(t.id, t.normal, t.hover, t.pressed, x, y);
    }
    // Close replaces Play while playing; Play is also disabled then, so a hidden Play cannot be
    // triggered.
    w_.ShowControl(id::kClose, w_.playing != 0);
    w_.ShowControl(id::kPlay, w_.playing == 0);
    w_.EnableControl(id::kPlay, w_.playing == 0);
    w_.ShowControl(id::kAudioOn, w_.soundOn == 0);
    w_.ShowControl(id::kAudioOff, w_.soundOn != 0);
    // The volume slider beside the audio button, at the size of its channel picture (without one,
    // as wide as the room to the next button allows).
    QWidget *audio = w_.Control(id::kAudioOn);
    QWidget *volume = w_.Control(id::kVolume);
    if (audio && volume) {
      // volumeSize_ is recorded only at the first layout, while it is still the invalid default
      // QSize. An empty size falls back to 100×20 in time-list mode, or max(40, step - 50) wide
      // otherwise (step 60 gives 40).
      if (!volumeSize_.isValid()) volumeSize_ = volume->size();
      const QSize size = !volumeSize_.isEmpty() ? volumeSize_ : QSize(timeList ? 100 : std::max(40, step - 50), 20);
      const QRect a = audio->geometry();
      // Must follow the tool-button loop: it reads the audio button's new geometry and centres the
      // slider vertically on it, 6 pixels to its right.
      Move(id::kVolume, {QPoint(a.right() + 6, a.top() + (a.height() - size.height()) / 2), size}, true);
    }

    // File-list mode: one background covers the whole screen, the record list and position slider
    // are shown, and the side panel, left time-bar strip and time bar are hidden.
    if (!timeList) {
      Panel(id::kPanelBackground, 272, {0, 0, W, H});
      Panel(id::kPanelLogo, 305, {C - 159, 55, 91, 51});
      w_.ShowControl(id::kPanelSide, false);
      w_.ShowControl(id::kPanelTimeBarLeft, false);
      Move(id::kRecordList, {C - 224, H - 316, 220, 180}, true);
      w_.TimeBar()->hide();
      Move(id::kPositionSlider, {15, H - 87, C - 247, 24}, true);
    } else {
      // Time-list mode: the background stops at the right column and at the 155-pixel time-bar
      // strip; the side panel fills the right column at full height, and an 8-pixel panel sits
      // left of the time bar.
      Panel(id::kPanelBackground, 272, {0, 0, C - 232, H - 155});
      Panel(id::kPanelSide, 272, {C - 232, 0, W - (C - 232), H});
      Panel(id::kPanelTimeBarLeft, 272, {0, B, 8, 155});
      Panel(id::kPanelLogo, 305, {C - 159, 55, 91, 51});
      w_.ShowControl(id::kPanelLogo, false);
      w_.UpdateStatusCaption(w_.currentPane, 0);
      Move(id::kRecordList, {C - 223, B - 224, 218, 180}, false);
      w_.TimeBar()->SetBackgroundColour(QColor(16, 29, 63));
      // The time bar's top uses the window's actual height rather than H, which matches B only
      // when the window really is H pixels tall.
      w_.TimeBar()->setGeometry(8, w_.height() - 155, C - 240, 155);
      w_.TimeBar()->LayoutTimeBar();
      w_.TimeBar()->show();
      w_.ShowControl(id::kPositionSlider, false);
    }
    // The brushes are reloaded at each layout.
    if (auto *slider = Slider()) slider->LoadBrushes();
    // The panels stay behind the controls that lie over them: every button placed above went to
    // the bottom, so each panel is lowered after them, the side and background panels last (they
    // lie under the smaller ones).
    for (int panel : {id::kTitleCaption, id::kPanelList, id::kPanelCalendar, id::kPanelLogo, id::kPanelSide,
                      id::kPanelTimeBarLeft, id::kPanelBackground})
      if (QWidget *p = w_.Control(panel)) p->lower();
    w_.update();
    return true;
  }

  // Returns false only when the position-slider control is absent or is not a CVideoSliderBar.
  bool SetSliderPos(int percent) override {
    CVideoSliderBar *slider = Slider();
    if (!slider) return false;
    slider->SetSliderPos(percent);
    return true;
  }

  bool SetMasterVolume(int percent) override {
    // Out-of-range percentages are clamped (-5 becomes 0, 150 becomes 100); the result reports
    // whether this call found a mixer.
    mixer_.SetMasterVolume(static_cast<uint32_t>(std::clamp(percent, 0, 100)));
    return mixer_.LastCallFoundMixer();
  }

 private:
  SkinLabel *Label(int id) { return dynamic_cast<SkinLabel *>(w_.Control(id)); }
  SkinButton *Button(int id) { return dynamic_cast<SkinButton *>(w_.Control(id)); }
  CVideoSliderBar *Slider() { return dynamic_cast<CVideoSliderBar *>(w_.Control(id::kPositionSlider)); }

  void StyleCaption(QLabel *label) {
    if (!label) return;
    label->setFont(plat::ui::DefaultGuiFont());  // the default GUI font at (cell) height 12
    label->setStyleSheet("color: rgb(173, 184, 255); background: transparent;");
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  }
  // The disabled picture is the normal one; SetArtAt resizes the button, lowers it and shows it,
  // so every placed button ends up visible.
  void Place(int id, int normal, int hover, int pressed, int x, int y) {
    SkinButton *button = Button(id);
    if (!button) return;
    button->SetArtAt(normal, hover, pressed, normal, x, y);
  }
  // Geometry and visibility are always set together, so a moved control is shown or hidden in the
  // same call.
  void Move(int id, const QRect &r, bool shown) {
    if (QWidget *w = w_.Control(id)) {
      w->setGeometry(r);
      w->setVisible(shown);
    }
  }
  // A panel is always shown; callers that want it hidden hide it after this call.
  void Panel(int id, int art, const QRect &r) {
    if (SkinLabel *label = Label(id)) {
      label->SetBackgroundArt(art);
      label->setGeometry(r);
      label->show();
    }
  }

  CVideoPlayerDlg &w_;
  station::ui::CMixer mixer_;
  QSize volumeSize_;  // the volume slider's own size, taken at the first layout
};

}  // namespace

std::unique_ptr<SkinPart> MakeSkinPart(CVideoPlayerDlg &window) { return std::make_unique<PlayerSkin>(window); }

}  // namespace recplayer::ui
