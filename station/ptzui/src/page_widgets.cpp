/*
 * Builds the pages' controls through one placing step that stamps each with its control id and
 * geometry, and wires the shared slider and preview behaviour. OnSliderEnd turns Qt's slider
 * signals into one finished-move call, and the preview helpers move a channel's live picture
 * between the main window and a page's box, keeping the current channel in step.
 */
#include "station/ptzui/page_widgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>

#include "platform/controls/captions.h"
#include "platform/ui/messages.h"
#include "platform/ui/static_text.h"
#include "station/core/string_table.h"
#include "station/settings/help_link.h"

namespace station::ptzui {
namespace {

template <typename W>
W *Place(W *w, int id, int x, int y, int width, int height) {
  plat::ui::SetControlId(w, id);
  w->setGeometry(x, y, width, height);
  return w;
}

}  // namespace

void CloseUpComboBox::hidePopup() {
  QComboBox::hidePopup();
  // The list's choice is applied after the popup is hidden: report the close once it is.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (onCloseUp) onCloseUp();
      },
      Qt::QueuedConnection);
}

QString ResText(unsigned id) { return QString::fromStdString(LoadResString(id)); }

QLabel *MakeLabel(QWidget *parent, int id, const QString &text, int x, int y, int w, int h) {
  QLabel *label = Place(new QLabel(parent), id, x, y, w, h);
  plat::ui::SetStaticText(label, text);  // placed first: the fit is judged at the label's size
  return label;
}

CloseUpComboBox *MakeCombo(QWidget *parent, int id, int x, int y, int w) {
  return Place(new CloseUpComboBox(parent), id, x, y, w, 24);
}

QSlider *MakeSlider(QWidget *parent, int id, int low, int high, int x, int y, int w) {
  auto *s = Place(new QSlider(Qt::Horizontal, parent), id, x, y, w, 22);
  s->setRange(low, high);
  s->setSingleStep(1);
  // A page step of 1 makes a click beside the thumb move it by one, which OnSliderEnd then reports
  // as a finished move.
  s->setPageStep(1);
  s->setTickInterval(1);
  return s;
}

QCheckBox *MakeCheck(QWidget *parent, int id, const QString &text, int x, int y, int w) {
  return Place(new QCheckBox(text, parent), id, x, y, w, 22);
}

QPushButton *MakeButton(QWidget *parent, int id, const QString &text, int x, int y, int w, int h) {
  return Place(new QPushButton(text, parent), id, x, y, w, h);
}

QLineEdit *MakeEdit(QWidget *parent, int id, int x, int y, int w) {
  return Place(new QLineEdit(parent), id, x, y, w, 24);
}

QGroupBox *MakeGroup(QWidget *parent, int id, const QString &text, int x, int y, int w, int h) {
  return Place(new QGroupBox(text, parent), id, x, y, w, h);
}

void OnSliderEnd(QSlider *slider, QObject *context, const std::function<void()> &action) {
  QObject::connect(slider, &QSlider::sliderReleased, context, action);
  QObject::connect(slider, &QSlider::valueChanged, context, [slider, action](int) {
    // While the thumb is held each value change is skipped and sliderReleased reports the move
    // once; key and click moves, and a setValue without a blocker, run the action at once.
    if (!slider->isSliderDown()) action();
  });
}

void MakeHelpLink(QWidget *page, int id, const char *text, int skinVariant, int x, int y, int w) {
  auto *label = new vexo::controls::CLabel(page, id);
  label->setGeometry(x, y, w, 20);
  station::settings::SetUpHelpLink(*label, skinVariant);
  // Text is set only when SetUpHelpLink left the label visible.
  if (!label->isHidden()) label->SetText(QString::fromUtf8(text));
}

plat::ui::VideoWidget *MakePagePreview(QWidget *page) {
  page->resize(700, 500);
  auto *preview = new plat::ui::VideoWidget(page);
  plat::ui::SetControlId(preview, 1085);
  preview->setGeometry(10, 10, 240, 180);
  return preview;
}

void StartPreviewIn(StationPageContext &ctx, plat::ui::VideoWidget *box, int channel) {
  // The rectangle covers the whole box in its own coordinates, e.g. 0,0 to 240 by 180 for the
  // preview MakePagePreview builds.
  const VexoRect rect{0, 0, box->width(), box->height()};
  CallCapture(ctx.capture.StartVideoPreview, ctx.Handle(channel), box->Handle(), &rect, 0, 0, 0);
}

void MovePreviewToPage(StationPageContext &ctx, plat::ui::VideoWidget *box, int channel) {
  // The old current channel is returned to its main view before current changes, since
  // ShowInMainView is given Current(); when channel equals it, the picture is taken back into the
  // box right after.
  ctx.ShowInMainView(ctx.Current());
  StartPreviewIn(ctx, box, channel);
  ctx.channels.current.store(channel);
}

}  // namespace station::ptzui
