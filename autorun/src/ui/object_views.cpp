/*
 * Builds the Qt widgets that show a page's objects and paints the backgrounds of panels.
 * BuildObjectView picks a view for each control kind and tags it with its object's address in a
 * dynamic property. It places the view and recurses into the children, putting them into the
 * container's child area or into a notebook's sheet page. ObjectOfView and ViewOfObject read that
 * property back to map between widgets and objects in either direction. Containers get an event
 * filter that reruns the aligned layout on resize; splitters change the stored width or height of
 * their neighbour and rerun the same layout. Panels are painted off screen into a QImage: colour
 * or gradient, then picture, caption, border and grid.
 */
#include "autorun/ui/object_views.h"

#include <QEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>

#include "autorun/drawing.h"
#include "autorun/ui/cursors.h"
#include "autorun/ui/page_bars.h"
#include "autorun/globals.h"
#include "autorun/ui/text_views.h"
#include "autorun/ui/web_views.h"
#include "autorun/ui/figure_views.h"
#include "autorun/ui/entry_views.h"
#include "autorun/ui/media_views.h"

namespace autorun {
namespace {

// Holds an AuObject's address as a quintptr. ObjectOf reads it back, so BuildObjectView sets it on
// every view it builds and AddSheet sets it on every sheet page.
constexpr const char *kObjectProperty = "autorunObject";
constexpr Color kCl3DDkShadow = static_cast<Color>(0xFF000015);
constexpr Color kCl3DLight = static_cast<Color>(0xFF000016);
// The ObjectControl::align values that LayOutAligned handles. A view with any other align value
// matches no pass and keeps the geometry BuildObjectView gave it.
constexpr uint8_t kAlignTop = 1, kAlignBottom = 2, kAlignLeft = 3, kAlignRight = 4, kAlignClient = 5;

// A plain QWidget only draws the palette's Window colour when autoFillBackground is on, so both
// steps are needed.
void SetBackground(QWidget *w, Color color) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

AuObject *ObjectOf(const QObject *o) {
  // A null object or a missing property gives address 0, which is nullptr. The address stays valid
  // only while the tagged AuObject lives.
  return reinterpret_cast<AuObject *>(o ? o->property(kObjectProperty).value<quintptr>() : 0);
}

// Lays out the aligned children of a container view as the VCL does: top ones from the top down,
// bottom ones from the bottom up, then left, right, and the client one in what is left.
void LayOutAligned(QWidget *area) {
  // free is the part of the area not yet taken, and each aligned view cuts its strip off one side.
  // Example: in a 200x100 area, a top child of height 20 gets (0,0,200,20). A left child of width
  // 50 then gets (0,20,50,80), and a client child gets the rest, (50,20,150,80).
  QRect free = area->contentsRect();
  for (uint8_t align : {kAlignTop, kAlignBottom, kAlignLeft, kAlignRight, kAlignClient}) {
    // Within each pass the children are taken in creation order, so two top-aligned views stack in
    // the order they were built.
    for (QObject *o : area->children()) {
      auto *view = qobject_cast<QWidget *>(o);
      AuObject *object = ObjectOf(o);
      if (!view || !object || !object->control || object->control->align != align) continue;
      ObjectControl &c = *object->control;
      // Only the stored extent across the aligned side is used; the other side always spans free.
      const int cw = HeldExtent(c.width), ch = HeldExtent(c.height);
      switch (align) {
        case kAlignTop: view->setGeometry(free.left(), free.top(), free.width(), ch); free.setTop(free.top() + ch); break;
        // QRect's bottom() and right() are inclusive, hence the +1. Example: with free bottom 99
        // and ch 20, the view starts at y 80 and free's bottom becomes 79.
        case kAlignBottom: view->setGeometry(free.left(), free.bottom() + 1 - ch, free.width(), ch); free.setBottom(free.bottom() - ch); break;
        case kAlignLeft: view->setGeometry(free.left(), free.top(), cw, free.height()); free.setLeft(free.left() + cw); break;
        case kAlignRight: view->setGeometry(free.right() + 1 - cw, free.top(), cw, free.height()); free.setRight(free.right() - cw); break;
        // A client view takes all of free and leaves it unchanged, so several client views
        // overlap.
        default: view->setGeometry(free); break;
      }
    }
  }
}

// Lays out a container's aligned children whenever it is resized.
class AlignFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Returning false lets the container still handle its own resize and layout events.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) LayOutAligned(static_cast<QWidget *>(watched));
    return false;
  }
};

// The filter is parented to the area, so it is deleted together with it.
void HoldChildren(QWidget *area) { area->installEventFilter(new AlignFilter(area)); }

class SplitterView : public QWidget {
 public:
  SplitterView(SplitterControl &splitter, QWidget *parent) : QWidget(parent), splitter_(splitter) {
    SetBackground(this, splitter.color);
    setCursor(splitter.align == kAlignTop || splitter.align == kAlignBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent *event) override {
    if (Globals().DesignMode()) return;
    // In design mode a press records nothing and neighbour_ stays as it was, so no drag starts
    // from it.
    anchor_ = event->globalPosition().toPoint();
    neighbour_ = Neighbour();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!neighbour_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->globalPosition().toPoint();
    const bool vertical = splitter_.align == kAlignTop || splitter_.align == kAlignBottom;
    // The delta is measured in global coordinates since the last move, because anchor_ advances on
    // every move.
    int delta = vertical ? now.y() - anchor_.y() : now.x() - anchor_.x();
    // A right or bottom neighbour lies beyond the splitter, so moving towards it must shrink it.
    // Example: with a right splitter, a 10 px move to the right gives delta -10 and a width of 120
    // becomes 110.
    if (splitter_.align == kAlignRight || splitter_.align == kAlignBottom) delta = -delta;
    ObjectControl &n = *neighbour_->control;
    int32_t &size = vertical ? n.height : n.width;
    // The size never goes below the larger of minSize and 1, and there is no upper bound. Example:
    // size 30, delta -40 and minSize 20 give 20.
    const int32_t wanted = std::max<int32_t>(size + delta, std::max(splitter_.minSize, 1));
    // The anchor moves even when the size is clamped, so moving back grows the neighbour at once.
    anchor_ = now;
    if (wanted == size) return;
    size = wanted;
    // The new size is written into the neighbour's control, so it stays with the object and the
    // layout reads it from there.
    LayOutAligned(parentWidget());
  }
  void mouseReleaseEvent(QMouseEvent *) override { neighbour_ = nullptr; }

 private:
  // The sibling aligned to the same side just before the splitter.
  AuObject *Neighbour() const {
    // Returns the last sibling before the splitter in child order that has the same align and is
    // not a splitter. It returns null when no such sibling exists.
    AuObject *before = nullptr;
    for (QObject *o : parentWidget()->children()) {
      if (o == this) return before;
      AuObject *object = ObjectOf(o);
      if (object && object->control && object->control->align == splitter_.align && object->objectType != kSplitter) before = object;
    }
    return before;
  }

  // A reference into the object's control, so the view must not outlive that control.
  SplitterControl &splitter_;
  QPoint anchor_;
  // Set on press and cleared on release; while it is non-null a left-button move resizes it.
  AuObject *neighbour_ = nullptr;
};

Color Mean(Color a, Color b) {
  // Each channel is averaged and rounded down. Example: red 255 and red 0 give 127.
  return MakeColor((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2, (BlueOf(a) + BlueOf(b)) / 2);
}

void Pixel(QImage &image, int x, int y, Color c) {
  // Points outside the image are dropped, so the line helpers may run past its edges.
  if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) image.setPixel(x, y, ToQColor(c).rgb());
}
void HLine(QImage &image, int x0, int x1, int y, Color c) {
  // Both ends are inclusive.
  for (int x = x0; x <= x1; ++x) Pixel(image, x, y, c);
}
void VLine(QImage &image, int x, int y0, int y1, Color c) {
  for (int y = y0; y <= y1; ++y) Pixel(image, x, y, c);
}
// The outline of a rectangle whose right and bottom are exclusive.
void Frame(QImage &image, int l, int t, int r, int b, Color c) {
  // Example: l 0, t 0, r 4, b 3 draws rows 0 and 2 and columns 0 and 3.
  HLine(image, l, r - 1, t, c);
  HLine(image, l, r - 1, b - 1, c);
  VLine(image, l, t, b - 1, c);
  VLine(image, r - 1, t, b - 1, c);
}

void PaintBorder(QImage &image, const PanelBack &back) {
  // Only border values 1 to 6 draw anything.
  if (back.border < 1 || back.border > 6) return;
  const Color light = ResolveColor(back.borderColor), dark = ResolveColor(back.shadowColor);
  const bool flat = back.borderStyle == 0;
  // first goes on the top and left edges and second on the bottom and right. borderStyle 1 draws
  // dark then light, 0 draws light on both sides, and any other style draws light then dark.
  const Color first = back.borderStyle == 1 ? dark : light;
  const Color second = back.borderStyle == 1 ? light : flat ? light : dark;
  // The two corners where a first edge meets a second edge take the mean of both colours.
  const Color corner = Mean(first, second);
  const int L = 0, T = 0, R = image.width(), B = image.height();
  switch (back.border) {
    case 1:  // Box
      VLine(image, L, T, B - 1, first);
      HLine(image, L, R - 1, T, first);
      VLine(image, R - 1, T, B - 1, second);
      HLine(image, L, R - 1, B - 1, second);
      Pixel(image, L, B - 1, corner);
      Pixel(image, R - 1, T, corner);
      break;
    case 2:  // Frame
      // The second colour is drawn one pixel in, then the first is drawn over it one pixel out,
      // unless the border is flat. This gives a doubled outline.
      Frame(image, L + 1, T + 1, R, B, second);
      if (!flat) Frame(image, L, T, R - 1, B - 1, first);
      break;
    case 3:  // LeftLine
      VLine(image, L, T, B - 1, first);
      if (!flat) { VLine(image, L + 1, T, B - 1, second); Pixel(image, L + 1, T, corner); Pixel(image, L, B - 1, corner); }
      break;
    case 4:  // TopLine
      HLine(image, L, R - 1, T, first);
      if (!flat) { HLine(image, L, R - 1, T + 1, second); Pixel(image, L, T + 1, corner); Pixel(image, R - 1, T, corner); }
      break;
    case 5:  // RightLine
      // The right line uses the last two columns: first at R-2, second at R-1.
      VLine(image, R - 2, T, B - 1, first);
      if (!flat) { VLine(image, R - 1, T, B - 1, second); Pixel(image, R - 1, T, corner); Pixel(image, R - 2, B - 1, corner); }
      break;
    case 6:  // BottomLine
      HLine(image, L, R - 1, B - 2, first);
      if (!flat) { HLine(image, L, R - 1, B - 1, second); Pixel(image, L, B - 1, corner); Pixel(image, R - 1, B - 2, corner); }
      break;
  }
}

}  // namespace

QImage DecodePicture(const Picture &picture) {
  QImage image;
  // QImage detects the format from the bytes. Empty or undecodable bytes give a null image, which
  // callers test with isNull.
  if (!picture.Empty()) image.loadFromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()));
  return image;
}

QFont ToQFont(const Font &font) {
  QFont f(QString::fromStdString(font.name));
  // A size below 1 becomes 1 point.
  f.setPointSize(std::max(font.size, 1));
  f.setBold(font.style & Font::Bold);
  f.setItalic(font.style & Font::Italic);
  f.setUnderline(font.style & Font::Underline);
  f.setStrikeOut(font.style & Font::StrikeOut);
  return f;
}

QColor ToQColor(Color color) {
  // ResolveColor runs first, so the channels come from the value it resolves rather than from the
  // stored value itself.
  const Color c = ResolveColor(color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

void FillGradientRect(QImage &image, int style, Color c1, const QRect &rect, Color c2) {
  // When the rectangle is empty or the style does not draw, the image keeps what it had.
  if (rect.isEmpty() || !GradientDraws(style)) return;
  QPainter painter(&image);
  // right and bottom are exclusive here, one past the last pixel.
  const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  // A horizontal style draws one line per row, coloured by the row's place between top and bottom.
  // Otherwise it draws one line per column, placed between left and right.
  if (GradientIsHorizontal(style)) {
    for (int y = top; y < bottom; ++y) {
      painter.setPen(ToQColor(GradientLineColor(style, c1, c2, top, bottom, y)));
      painter.drawLine(left, y, right - 1, y);
    }
  } else {
    for (int x = left; x < right; ++x) {
      painter.setPen(ToQColor(GradientLineColor(style, c1, c2, left, right, x)));
      painter.drawLine(x, top, x, bottom - 1);
    }
  }
}

void PaintPanelBack(QImage &image, const PanelControl &panel) {
  const PanelBack &back = panel.back;
  const int w = image.width(), h = image.height();
  // An empty image is left alone.
  if (w <= 0 || h <= 0) return;
  // Colour: the Panel's colour, or the gradient from it to GradientColor (6 and 7 swap styles).
  if (back.gradientStyle == 0) {
    image.fill(ToQColor(panel.color));
  } else {
    const int style = back.gradientStyle == 6 ? 7 : back.gradientStyle == 7 ? 6 : back.gradientStyle;
    FillGradientRect(image, style, panel.color, QRect(0, 0, w, h), back.gradientColor);
  }
  QPainter painter(&image);
  const QImage picture = DecodePicture(back.backImage);
  // backImageStyle 0 draws the picture at its own size at the top left. Style 1 centres it,
  // cropping it evenly on both sides when it is larger. Style 2 stretches it to fill, style 3
  // tiles it, and any other value draws no picture.
  if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
    switch (back.backImageStyle) {
      case 0: painter.drawImage(0, 0, picture); break;
      case 1: painter.drawImage((w - picture.width()) / 2, (h - picture.height()) / 2, picture); break;
      case 2: painter.drawImage(QRect(0, 0, w, h), picture); break;
      case 3:  // tiled: one fill with the picture as its pattern, however small the picture
        painter.fillRect(QRect(0, 0, w, h), QBrush(picture));
        break;
      default: break;
    }
  }
  if (!back.caption.empty()) {
    painter.setFont(ToQFont(panel.font));
    painter.setPen(ToQColor(panel.font.color));
    const int horizontal = back.alignment == 0 ? Qt::AlignLeft : back.alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter;
    const int vertical = back.layout == 0 ? Qt::AlignTop : back.layout == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
    // The caption wraps at word breaks inside the whole image, with no margin.
    painter.drawText(QRect(0, 0, w, h), horizontal | vertical | Qt::TextWordWrap, QString::fromStdString(back.caption));
  }
  // The painter is ended before PaintBorder and the grid write pixels directly with setPixel.
  painter.end();
  PaintBorder(image, back);
  if (back.showGrid) {
    // The grid puts one black dot every gx by gy pixels, starting at (0,0) and drawn over the
    // border. Grid sizes below 1 count as 1.
    const int gx = std::max(Globals().gridSizeX, 1), gy = std::max(Globals().gridSizeY, 1);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < w; x += gx) {
      for (int y = 0; y < h; y += gy) image.setPixel(x, y, black);
    }
  }
}

PanelView::PanelView(PanelControl &panel, QWidget *parent) : QWidget(parent), panel_(panel) {
  // With borderStyle 1 the 2-pixel margins leave room for the sunken edge. contentsRect then is
  // the client area, which BuildObjectView also uses as the children's origin.
  if (panel.borderStyle == 1) setContentsMargins(2, 2, 2, 2);
  HoldChildren(this);
}

// The image is painted afresh at the widget's size on every call.
QImage PanelView::Render() const {
  QImage image(size(), QImage::Format_RGB32);
  if (panel_.borderStyle != 1) {
    PaintPanelBack(image, panel_);
    return image;
  }
  // The single border: a sunken 2-pixel edge around the client area the background fills.
  QImage client(contentsRect().size(), QImage::Format_RGB32);
  PaintPanelBack(client, panel_);
  image.fill(ToQColor(kClBtnFace));
  QPainter painter(&image);
  painter.drawImage(contentsRect().topLeft(), client);
  const int r = width() - 1, b = height() - 1;
  // The outer ring is shadow at the top and left and highlight at the bottom and right; the inner
  // ring is dark shadow and light. Example: a 10x10 view draws ring 0 along x and y 0 to 9 and
  // ring 1 along 1 to 8.
  const Color outer[2] = {kClBtnShadow, kClBtnHighlight}, inner[2] = {kCl3DDkShadow, kCl3DLight};
  for (int ring = 0; ring < 2; ++ring) {
    const Color *c = ring == 0 ? outer : inner;
    painter.setPen(ToQColor(c[0]));
    painter.drawLine(ring, ring, r - ring, ring);
    painter.drawLine(ring, ring, ring, b - ring);
    painter.setPen(ToQColor(c[1]));
    painter.drawLine(ring, b - ring, r - ring, b - ring);
    painter.drawLine(r - ring, ring, r - ring, b - ring);
  }
  return image;
}

void PanelView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

// Gradient, centring and stretching all depend on the size, so the whole panel repaints.
void PanelView::resizeEvent(QResizeEvent *) { update(); }

TabNotebookView::TabNotebookView(AuObject &notebook, QWidget *parent)
    : QWidget(parent), notebook_(notebook), tabs_(new QTabBar(this)), pages_(new QStackedWidget(this)) {
  auto &control = static_cast<TabNotebookControl &>(*notebook.control);
  SetBackground(this, control.color);
  setFont(ToQFont(control.font));
  // Index 0 of pages_ is this empty page, so sheet i sits at index i+1.
  pages_->addWidget(new QWidget(pages_));  // shown while no sheet is active
  // Only tab changes the user makes reach ActivateSheet here. AddSheet and ActivateSheet block the
  // bar's signals while they change it, so they do not run again.
  QObject::connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0) ActivateSheet(index);
  });
}

QWidget *TabNotebookView::AddSheet(AuObject &sheet) {
  auto *page = new QWidget(pages_);
  HoldChildren(page);
  // Tagging the page with the sheet makes ObjectOfView return the sheet for widgets inside it; the
  // sheet gets no other view.
  page->setProperty(kObjectProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&sheet)));
  auto *control = dynamic_cast<TabSheetControl *>(sheet.control.get());
  {
    const QSignalBlocker block(tabs_);
    // The sheet's name is used when its control is not a TabSheetControl.
    tabs_->addTab(QString::fromStdString(control ? control->caption : sheet.name));
  }
  pages_->addWidget(page);
  sheets_.push_back(&sheet);
  return page;
}

void TabNotebookView::UpdateTabIcons() {
  auto &control = static_cast<TabNotebookControl &>(*notebook_.control);
  // Icon sides are clamped to 1 to 256.
  const int w = std::clamp(control.iconWidth, 1, 256), h = std::clamp(control.iconHeight, 1, 256);
  tabImages_.clear();
  imageIndexes_.clear();
  tabs_->setIconSize(QSize(w, h));
  for (size_t i = 0; i < sheets_.size(); ++i) {
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    auto *sheet = dynamic_cast<TabSheetControl *>(sheets_[i]->control.get());
    const QImage icon = sheet ? DecodePicture(sheet->icon) : QImage();
    if (!icon.isNull()) painter.drawImage(QRect(0, 0, w, h), icon);
    painter.end();
    tabImages_.push_back(bitmap);
    // Holds each sheet's own index when it has an icon, or -1. Example: sheets with an icon,
    // without, with give {0,-1,2}.
    imageIndexes_.push_back(icon.isNull() ? -1 : static_cast<int>(i));
    // A sheet whose icon is missing or does not decode gets no tab icon.
    tabs_->setTabIcon(static_cast<int>(i), icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(bitmap)));
  }
}

// Returns a copy, so callers cannot change the view's list.
std::vector<int> TabNotebookView::ImageIndexes() const { return imageIndexes_; }

void TabNotebookView::ActivateSheet(int index) {
  // An out-of-range index, for example activeSheet -1, shows the empty page and leaves the tab bar
  // on its current tab.
  if (index < 0 || index >= static_cast<int>(sheets_.size())) index = -1;
  active_ = index;
  pages_->setCurrentIndex(index + 1);
  const QSignalBlocker block(tabs_);
  if (index >= 0) tabs_->setCurrentIndex(index);
}

void TabNotebookView::resizeEvent(QResizeEvent *) {
  // The tab bar takes its preferred height at the top, and the pages fill the rest, never with a
  // negative height.
  const int tabHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(0, 0, width(), tabHeight);
  pages_->setGeometry(0, tabHeight, width(), std::max(height() - tabHeight, 0));
}

// Always returns a non-null view parented to parent, with all of the object's descendants built
// inside it.
QWidget *BuildObjectView(AuObject &object, QWidget *parent) {
  ObjectControl *control = object.control.get();
  QWidget *view = nullptr;
  QWidget *childArea = nullptr;  // where the children's views go
  TabNotebookView *notebook = nullptr;
  // The first branch that matches wins. Each Build*View helper returns null for kinds it does not
  // build, which lets the chain fall through.
  if (auto *panel = dynamic_cast<PanelControl *>(control)) {
    view = childArea = new PanelView(*panel, parent);
    view->setFont(ToQFont(panel->font));
  } else if (auto *box = dynamic_cast<GroupBoxControl *>(control)) {
    auto *group = new QGroupBox(QString::fromStdString(box->caption), parent);
    group->setFont(ToQFont(box->font));
    SetBackground(group, box->color);
    HoldChildren(group);
    view = childArea = group;
  } else if (auto *scroll = dynamic_cast<ScrollBoxControl *>(control)) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(scroll->borderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
    if (Globals().DesignMode()) {
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // After setWidget the scroll area owns the content widget.
    auto *content = new QWidget;
    SetBackground(content, scroll->color);
    content->setFont(ToQFont(scroll->font));
    HoldChildren(content);
    area->setWidget(content);
    view = area;
    childArea = content;
  } else if (dynamic_cast<TabNotebookControl *>(control)) {
    view = childArea = notebook = new TabNotebookView(object, parent);
  } else if (auto *splitter = dynamic_cast<SplitterControl *>(control)) {
    view = new SplitterView(*splitter, parent);
  } else if (QWidget *entries = BuildEntryView(object, parent)) {
    view = entries;
  } else if ((view = BuildFigureView(object, parent))) {
    // a button, picture, figure or bevel
  } else if ((view = BuildTextView(object, parent))) {
    // an effect text or a plain text
  } else if ((view = BuildMediaView(object, parent))) {
    // a media player or slide show
  } else if ((view = BuildWebView(object, parent))) {
    // a shell view, browser, Flash or PDF object
  } else {
    view = new QWidget(parent);  // a kind not built yet: its placeholder logged that
  }
  // Every view is tagged, placeholders included, so ObjectOfView works for any of them.
  view->setProperty(kObjectProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&object)));
  if (control) {
    // Positions count from the parent's client area (inside a panel's single border).
    const QPoint origin = dynamic_cast<PanelView *>(parent) ? parent->contentsRect().topLeft() : QPoint();
    // The sum is formed in 64 bits, so adding the origin to a large stored position cannot
    // overflow an int.
    view->setGeometry(HeldPosition(int64_t{origin.x()} + control->left), HeldPosition(int64_t{origin.y()} + control->top),
                      HeldExtent(control->width), HeldExtent(control->height));
    // The object's cursor over the page while it plays (the designer's surface has its own).
    if (!Globals().DesignMode()) {
      if (const auto cursor = CursorOfNumber(object.cursor)) view->setCursor(*cursor);
      if (object.popupMenu && !object.popupMenu->empty()) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is read from the object at each request, so a null popupMenu at that moment
        // shows nothing.
        QObject::connect(view, &QWidget::customContextMenuRequested, view, [&object, view](const QPoint &at) {
          if (object.popupMenu) ShowPopupMenu(*object.popupMenu, view, at);
        });
      }
    }
    view->setVisible(control->visible);
    view->setEnabled(control->enabled);
    // The hint is shown as a tooltip only when showHint is set; otherwise the tooltip is cleared.
    view->setToolTip(control->showHint ? QString::fromStdString(control->hint) : QString());
  }
  // The farthest right and bottom edges of the children built directly into the view. Only a
  // scroll box uses them, to size its content.
  int32_t contentRight = 0, contentBottom = 0;
  for (auto &child : object.children) {
    // A notebook's tab sheets become pages holding their children's views. They are left out of
    // the content extents.
    if (notebook && child->objectType == kTabSheet) {
      QWidget *page = notebook->AddSheet(*child);
      for (auto &grandChild : child->children) BuildObjectView(*grandChild, page);
      continue;
    }
    // Kinds with no child area, such as splitters and the views from the Build*View helpers,
    // receive their children on the view itself.
    QWidget *childView = BuildObjectView(*child, childArea ? childArea : view);
    contentRight = std::max(contentRight, childView->geometry().right() + 1);
    contentBottom = std::max(contentBottom, childView->geometry().bottom() + 1);
  }
  if (notebook) {
    notebook->UpdateTabIcons();
    // Icons are made once every sheet is added. An out-of-range activeSheet shows the empty page.
    notebook->ActivateSheet(static_cast<TabNotebookControl *>(control)->activeSheet);
  }
  if (auto *area = qobject_cast<QScrollArea *>(view)) {
    // The content is at least the viewport's size, so its background fills the view, and it grows
    // to fit the children. Example: children reaching x 500 in a 300-wide viewport make it 500
    // wide.
    area->widget()->resize(std::max(contentRight, area->viewport()->width()), std::max(contentBottom, area->viewport()->height()));
  }
  // This first layout runs once all children exist; after that the AlignFilter relays them out on
  // resize.
  if (childArea) LayOutAligned(childArea);
  return view;
}

AuObject *ObjectOfView(const QWidget *view) {
  // Walks up the parents and returns the first tagged one. Example: a notebook's inner QTabBar
  // maps to the notebook's object.
  for (const QObject *o = view; o; o = o->parent()) {
    if (AuObject *object = ObjectOf(o)) return object;
  }
  return nullptr;
}

QWidget *ViewOfObject(QWidget *root, const AuObject &object) {
  if (!root) return nullptr;
  if (ObjectOf(root) == &object) return root;
  // All descendants are searched, and the first one tagged with this object's address is returned.
  for (QWidget *w : root->findChildren<QWidget *>()) {
    if (ObjectOf(w) == &object) return w;
  }
  return nullptr;
}

}  // namespace autorun
