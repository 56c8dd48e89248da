// Small helpers the pages and panels share to build their controls: every control carries its
// template id (plat::ui::ControlId), so the pages find them and tests drive them by id.
//
// Threads: UI thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <functional>
#include <string>

#include "platform/ui/video_widget.h"
#include "station/ptzui/page_context.h"

class QCheckBox;
class QPushButton;
class QLineEdit;
class QGroupBox;

namespace station::ptzui {

// A drop-down list that reports when its list closes (whether or not the selection changed); the
// report comes after the selection of that closing has been made.
class CloseUpComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onCloseUp;
  void hidePopup() override;
};

// The UI-language text of a string id.
QString ResText(unsigned id);

QLabel *MakeLabel(QWidget *parent, int id, const QString &text, int x, int y, int w, int h);
CloseUpComboBox *MakeCombo(QWidget *parent, int id, int x, int y, int w);
QSlider *MakeSlider(QWidget *parent, int id, int low, int high, int x, int y, int w);
QCheckBox *MakeCheck(QWidget *parent, int id, const QString &text, int x, int y, int w);
QPushButton *MakeButton(QWidget *parent, int id, const QString &text, int x, int y, int w, int h = 24);
QLineEdit *MakeEdit(QWidget *parent, int id, int x, int y, int w);
QGroupBox *MakeGroup(QWidget *parent, int id, const QString &text, int x, int y, int w, int h);

// Runs action when the user has finished moving the slider (the thumb released, or a key or page
// click that moved it); programmatic changes under a QSignalBlocker do not count.
void OnSliderEnd(QSlider *slider, QObject *context, const std::function<void()> &action);

// The help label of a page (control id, its own text): the settings pages' shared help link,
// shown only for the standard skin in Chinese.
void MakeHelpLink(QWidget *page, int id, const char *text, int skinVariant, int x, int y, int w);

// A settings page's size and its preview box (control 1085) in the top left corner.
plat::ui::VideoWidget *MakePagePreview(QWidget *page);

// Starts the channel's live picture in a page's preview box.
void StartPreviewIn(StationPageContext &context, plat::ui::VideoWidget *box, int channel);
// A page's channel choice: the current channel's picture goes back to its main-window view, the
// chosen channel's into the page's box, and the chosen channel becomes the current channel.
void MovePreviewToPage(StationPageContext &context, plat::ui::VideoWidget *box, int channel);

}  // namespace station::ptzui
