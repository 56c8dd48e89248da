/*
 * Hosts the designer's editing view of the live page: a still image grabbed from the page's root
 * view, overlaid with selection handles and a rubber band, and framed by a drawn caption, a mock
 * menu strip and a copy of the status bar. PictureWidget forwards the mouse to MouseDown,
 * MouseMove and MouseUp, which find objects through Search and HitTest and change boxes with the
 * design_geometry helpers. dragState carries a gesture across these calls: -1 idle, 0 pressed on
 * nothing or with Ctrl (rubber band), 1 briefly while a click picks a new object, and 2 moving or
 * resizing. Changes to the records end in RefreshDesignSurface, which rebuilds the views and grabs
 * a new image.
 */
#include "autorun/designer/design_surface.h"
#include "autorun/designer/editors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QPainter>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

#include "autorun/container_controls.h"
#include "autorun/designer/file_drop.h"
#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// Height of the drawn caption band; MirrorPageFrame uses 0 instead when the page's border style is
// 0.
constexpr int kCaptionHeight = 22;

// Kinds that ContainerAt returns for a click on their body, so new palette objects are created
// inside them.
bool IsContainerKind(int kind) { return kind == kPanel || kind == kTabSheet || kind == kGroupBox || kind == kScrollBox; }

// The index of a sheet among its notebook's TabSheet children; -1 when it is none of them.
int SheetIndex(const AuObject &notebook, const AuObject &sheet) {
  int index = 0;
  for (const auto &child : notebook.children) {
    if (child.get() == &sheet) return index;
    // Only TabSheet children advance the count, so other children between sheets leave the tab
    // index unchanged.
    if (child->objectType == kTabSheet) ++index;
  }
  return -1;
}

// -1 when the object has no TabNotebookControl; Search then skips every sheet that SheetIndex
// finds.
int ActiveSheet(const AuObject &notebook) {
  auto *control = dynamic_cast<const TabNotebookControl *>(notebook.control.get());
  return control ? control->activeSheet : -1;
}

// The picture: forwards the mouse to the surface and paints the surface's rendered picture.
class PictureWidget : public QWidget {
 public:
  PictureWidget(DesignSurface &surface, QWidget *parent) : QWidget(parent), surface_(surface) {
    // Tracking delivers moves with no button held, which MouseMove needs to change the cursor over
    // handles.
    setMouseTracking(true);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
      // The main window's edit menu is updated before the popup opens, whose items trigger the
      // main window's commands.
      if (auto *main = DesignerMainWindow::Instance()) main->UpdateEditMenu();
      surface_.Popup()->popup(mapToGlobal(at));
    });
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawImage(0, 0, surface_.Rendered());
  }
  // Positions are in picture coordinates, which match the root view's coordinates because its
  // grabbed image is drawn at 0, 0.
  void mousePressEvent(QMouseEvent *e) override { surface_.MouseDown(e->position().toPoint(), e->button(), e->modifiers()); }
  void mouseMoveEvent(QMouseEvent *e) override { surface_.MouseMove(e->position().toPoint(), e->buttons()); }
  void mouseReleaseEvent(QMouseEvent *e) override { surface_.MouseUp(e->position().toPoint(), e->button(), e->modifiers()); }
  // Items of the template strip are dropped anywhere; a file or folder of the Files tab on an
  // object that takes it; anything else is refused.
  static bool FromTemplateList(const QDropEvent *e) {
    auto *main = DesignerMainWindow::Instance();
    return main && main->TemplateList() && e->source() == main->TemplateList();
  }
  // The object under the point that takes the dragged file, or null.
  AuObject *FileTarget(const QDropEvent *e) const {
    const std::string path = DraggedProjectFile(e->mimeData());
    AuObject *object = path.empty() ? nullptr : surface_.ObjectAt(e->position().toPoint());
    auto *main = DesignerMainWindow::Instance();
    // The page's root object never takes a dropped file.
    if (!object || !main || object == &main->LivePage().page().rootObject) return nullptr;
    std::error_code error;
    return AcceptsDroppedFile(*object, path, std::filesystem::is_directory(path, error)) ? object : nullptr;
  }
  void dragEnterEvent(QDragEnterEvent *e) override {
    // Files are judged per object as the drag moves.
    if (FromTemplateList(e) || !DraggedProjectFile(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent *e) override {
    if (FromTemplateList(e) || FileTarget(e)) {
      e->acceptProposedAction();
    } else {
      e->ignore();
    }
  }
  void dropEvent(QDropEvent *e) override {
    auto *main = DesignerMainWindow::Instance();
    if (AuObject *object = FileTarget(e); object && main) {
      e->acceptProposedAction();
      ApplyDroppedFile(*main, *object, DraggedProjectFile(e->mimeData()));
      return;
    }
    if (!FromTemplateList(e)) return;
    // FromTemplateList is true only when main is set, so main is not null here. Only the first
    // selected item is dropped, identified by its UserRole data.
    const auto items = main->TemplateList()->selectedItems();
    if (items.isEmpty()) return;
    e->acceptProposedAction();
    main->DropTemplate(items.front()->data(Qt::UserRole).toString().toStdString(), e->position().toPoint());
  }

 private:
  DesignSurface &surface_;
};

// The copy of the page's status bar: its panels at their widths, the last one taking the rest.
class StatusCopyWidget : public QWidget {
 public:
  // Holds a reference to a pointer, so it always paints whichever page MirrorPageFrame last stored
  // in gStatusPage.
  StatusCopyWidget(PageForm *&page, QWidget *parent) : QWidget(parent), page_(page) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    if (!page_) return;
    painter.setFont(ToQFont(page_->statusBarFont));
    int x = 0;
    for (size_t i = 0; i < page_->statusPanels.size(); ++i) {
      const StatusPanel &panel = page_->statusPanels[i];
      // The last panel fills the rest: with a width of 300 and earlier panels 100 and 50 wide, the
      // third gets 150. Alignment 1 is right, 2 is centred and anything else is left.
      const int w = i + 1 == page_->statusPanels.size() ? std::max(width() - x, 0) : panel.width;
      const QRect r(x, 1, w - 2, height() - 2);
      painter.setPen(QColor(0xA0, 0xA0, 0xA0));
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      painter.setPen(Qt::black);
      const int align = panel.alignment == 1 ? Qt::AlignRight : panel.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
      painter.drawText(r.adjusted(3, 0, -3, 0), align | Qt::AlignVCenter, QString::fromStdString(panel.text));
      x += w;
    }
  }

 private:
  PageForm *&page_;
};

// Null until MirrorPageFrame runs; until then the status copy paints only its background.
PageForm *gStatusPage = nullptr;

}  // namespace

DesignSurface::DesignSurface(DesignerMainWindow &main, QWidget *parent)
    : QWidget(parent), main_(main), picture_(new PictureWidget(*this, this)), menuStrip_(new QLabel(this)),
      statusCopy_(new StatusCopyWidget(gStatusPage, this)), popup_(new QMenu(this)) {
  // paintEvent fills the whole rectangle, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  menuStrip_->hide();
  statusCopy_->hide();
  // Clicks on the menu strip and the status copy reach eventFilter, which opens their editors.
  menuStrip_->installEventFilter(this);
  statusCopy_->installEventFilter(this);
  QAction *newSheet = popup_->addAction("New TabSheet");
  QObject::connect(newSheet, &QAction::triggered, this, [this] {
    // A pending inspector edit must commit first; if it cannot, no sheet is added.
    if (main_.CommitInspectorEdit()) NewTabSheet();
  });
  popup_->addSeparator()->setObjectName("TabSheetSeparator");
  // Every other item runs the main menu's item of the same caption.
  auto same = [this](const char *caption, const char *command) {
    QAction *a = popup_->addAction(caption);
    QObject::connect(a, &QAction::triggered, this, [this, command] {
      // A caption with no matching main command does nothing.
      if (QAction *c = main_.Command(command)) c->trigger();
    });
    return a;
  };
  for (const char *c : {"Cut", "Copy", "Paste", "Delete"}) same(c, c);
  popup_->addSeparator();
  QMenu *align = popup_->addMenu("Align");
  for (const char *c : {"Align to Grid", "Align Left", "Align Center (horizontal)", "Align Right", "Align Top",
                        "Align Center (vertical)", "Align Bottom"}) {
    QAction *a = align->addAction(c);
    QObject::connect(a, &QAction::triggered, this, [this, c] {
      if (QAction *command = main_.Command(c)) command->trigger();
    });
  }
  popup_->addSeparator();
  same("Bring to Front", "Bring to Front");
  same("Send to Back", "Send to Back");
  hide();
}

void DesignSurface::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
  // A 16-pixel icon is drawn only if its bytes load as an image; the caption then starts 20 pixels
  // further right.
  if (captionHeight_ > 0) {
    const PageForm &page = main_.LivePage().page();
    painter.fillRect(0, 0, width(), captionHeight_, QColor(0x00, 0x54, 0xE3));
    int x = 4;
    if (!page.icon.Empty()) {
      QPixmap icon;
      if (icon.loadFromData(page.icon.bytes.data(), static_cast<uint>(page.icon.bytes.size()))) {
        painter.drawPixmap(QRect(x, (captionHeight_ - 16) / 2, 16, 16), icon);
        x += 20;
      }
    }
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, 0, width() - x, captionHeight_), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(page.caption));
  }
}

// The object's top-left in root-view coordinates, taken from its view's mapped position when a
// view exists. Otherwise its stored left and top are used; the root object, or a missing root
// view, gives (0, 0).
QPoint DesignSurface::SurfaceOrigin(const AuObject &object) const {
  QWidget *root = main_.LivePage().RootView();
  if (!root) return {};
  if (&object == &main_.LivePage().page().rootObject) return {};
  if (QWidget *view = ViewOfObject(root, object)) return view->mapTo(root, QPoint(0, 0));
  const ObjectBox box = BoxOf(object);
  return {box.left, box.top};
}

// The object's rectangle cut down by each ancestor's rectangle in turn, or an empty rectangle when
// any ancestor is a TabSheet that is not its notebook's active sheet, or when nothing is left.
SurfaceRect DesignSurface::VisibleObjectRect(const AuObject &object) const {
  const QWidget *root = main_.LivePage().RootView();
  const AuObject &rootObject = main_.LivePage().page().rootObject;
  auto rectOf = [&](const AuObject &o) {
    if (&o == &rootObject && root) return QRect(0, 0, root->width(), root->height());
    const ObjectBox box = BoxOf(o);
    QWidget *view = root ? ViewOfObject(const_cast<QWidget *>(root), o) : nullptr;
    // A view's actual size is preferred over the stored size, so the rectangle matches what the
    // snapshot shows.
    return QRect(SurfaceOrigin(o), view ? view->size() : QSize(box.width, box.height));
  };
  QRect r = rectOf(object);
  const AuObject *child = &object;
  for (AuObject *parent = main_.ParentOf(object); parent; child = parent, parent = main_.ParentOf(*parent)) {
    if (child->objectType == kTabSheet && parent->objectType == kTabNotebook &&
        SheetIndex(*parent, *child) != ActiveSheet(*parent))
      return {};
    r = r.intersected(rectOf(*parent));
  }
  if (r.isEmpty()) return {};
  // A rectangle of x, y, w, h covers x .. x + w with its edges included.
  return {r.x(), r.y(), r.width(), r.height()};
}

int DesignSurface::HitTest(QPoint point, const AuObject &object) const {
  const QPoint origin = SurfaceOrigin(object);
  const ObjectBox box = BoxOf(object);
  QWidget *root = main_.LivePage().RootView();
  QWidget *view = root ? ViewOfObject(root, object) : nullptr;
  // The same view-or-stored size is used by DrawMarks, so handle hit zones sit on the drawn
  // handles.
  const int w = view ? view->width() : box.width, h = view ? view->height() : box.height;
  return HitCode(object.selected, origin.x(), origin.y(), w, h, VisibleObjectRect(object), point.x(), point.y());
}

// Children are tested before their parent, so the deepest object under the point wins, and the
// root is tested last. Ordinary children go in reverse order so the last child, the one in front,
// is tried first. A notebook walks only its active sheet and its non-sheet children. The first
// object visit accepts is returned, or null.
AuObject *DesignSurface::Search(const std::function<bool(AuObject &)> &visit) const {
  std::function<AuObject *(AuObject &)> walk = [&](AuObject &object) -> AuObject * {
    if (object.objectType == kTabNotebook) {
      const int active = ActiveSheet(object);
      for (auto &child : object.children) {
        if (child->objectType == kTabSheet && SheetIndex(object, *child) != active) continue;
        if (AuObject *found = walk(*child)) return found;
      }
    } else {
      for (auto it = object.children.rbegin(); it != object.children.rend(); ++it) {
        if (AuObject *found = walk(**it)) return found;
      }
    }
    return visit(object) ? &object : nullptr;
  };
  return walk(main_.LivePage().page().rootObject);
}

// Every descendant is visited after its own children; the root object itself is never visited.
void DesignSurface::ForEachPostOrder(const std::function<void(AuObject &)> &visit) const {
  std::function<void(AuObject &)> walk = [&](AuObject &object) {
    for (auto &child : object.children) {
      walk(*child);
      visit(*child);
    }
  };
  walk(main_.LivePage().page().rootObject);
}

AuObject *DesignSurface::ObjectAt(QPoint point) const {
  // Code 0 means the body of any object, or the body away from the handles of a selected one. The
  // root, tested last, can be returned.
  return Search([&](AuObject &o) { return HitTest(point, o) == 0; });
}

// A hit on a container's body gives the container itself. A hit on any other object, or on a
// container's handle, gives that object's parent. No hit gives the root, so the result is never
// null.
AuObject *DesignSurface::ContainerAt(QPoint point) const {
  AuObject &root = main_.LivePage().page().rootObject;
  int code = -1;
  AuObject *hit = Search([&](AuObject &o) {
    code = HitTest(point, o);
    return code >= 0;
  });
  if (!hit) return &root;
  if (code == 0 && IsContainerKind(hit->objectType)) return hit;
  AuObject *parent = main_.ParentOf(*hit);
  return parent ? parent : &root;
}

// The selected children of the primary object's parent, which may include the primary itself. The
// list is empty when there is no primary or it has no parent.
std::vector<AuObject *> DesignSurface::MarkedSiblingsOfPrimary() const {
  std::vector<AuObject *> marked;
  AuObject *primary = main_.PrimaryObject();
  AuObject *parent = primary ? main_.ParentOf(*primary) : nullptr;
  if (!parent) return marked;
  for (auto &child : parent->children) {
    if (child->selected) marked.push_back(child.get());
  }
  return marked;
}

// Stacks caption, menu strip, picture and status copy from the top and sizes the surface to their
// sum. isVisibleTo is used because the surface itself may be hidden, which would make isVisible
// false for every part.
void DesignSurface::LayOutParts() {
  PageWindow &live = main_.LivePage();
  QWidget *root = live.RootView();
  const QSize client = root ? root->size() : QSize(live.width(), live.height());
  int y = captionHeight_;
  if (menuStrip_->isVisibleTo(this)) {
    menuStrip_->setGeometry(0, y, client.width(), main_.MenuBarHeight());
    y += main_.MenuBarHeight();
  }
  picture_->setGeometry(0, y, client.width(), client.height());
  y += client.height();
  if (statusCopy_->isVisibleTo(this)) {
    const int h = std::max(live.page().statusBarHeight, 0);
    statusCopy_->setGeometry(0, y, client.width(), h);
    y += h;
  }
  resize(client.width(), y);
}

// The views are rebuilt before the grab, so the snapshot shows the current records. The band is
// cleared because a refresh ends any rubber-band drawing.
void DesignSurface::RefreshDesignSurface() {
  PageWindow &live = main_.LivePage();
  // The views follow the records: they are built afresh from the controls' settings.
  live.RebuildViews();
  QWidget *root = live.RootView();
  snapshot_ = root ? root->grab().toImage() : QImage();
  LayOutParts();
  band_ = QRect();
  picture_->update();
}

// Draws eight handles for each selected non-root object, in the order of HandleHit codes 1 to 8.
// Each square spans from 4 pixels before to 3 after its point. Locked objects get white handles
// and aligned ones light grey. The primary object also gets four nested dotted frames.
void DesignSurface::DrawMarks(QImage &image) const {
  QPainter painter(&image);
  AuObject *primary = main_.PrimaryObject();
  QWidget *root = main_.LivePage().RootView();
  std::function<void(AuObject &)> walk = [&](AuObject &object) {
    if (object.selected && &object != &main_.LivePage().page().rootObject) {
      const QPoint o = SurfaceOrigin(object);
      QWidget *view = root ? ViewOfObject(root, object) : nullptr;
      const ObjectBox box = BoxOf(object);
      const int w = view ? view->width() : box.width, h = view ? view->height() : box.height;
      QColor fill(128, 128, 128), outline(0, 0, 0);
      if (object.locked) {
        fill = Qt::white;
        outline = QColor(128, 128, 128);
      } else if (object.control && object.control->align != 0) {
        fill = QColor(192, 192, 192);
        outline = QColor(128, 128, 128);
      }
      if (&object == primary) {
        QPen dotted(QColor(128, 128, 128), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 4; ++i) painter.drawRect(o.x() - i, o.y() - i, w - 1 + 2 * i, h - 1 + 2 * i);
      }
      const int mx = o.x() + w / 2, my = o.y() + h / 2, r = o.x() + w, b = o.y() + h;
      const QPoint points[] = {{o.x(), o.y()}, {mx, o.y()}, {r, o.y()}, {r, my}, {r, b}, {mx, b}, {o.x(), b}, {o.x(), my}};
      painter.setPen(outline);
      painter.setBrush(fill);
      for (const QPoint &p : points) painter.drawRect(p.x() - 4, p.y() - 4, 7, 7);
    }
    for (auto &child : object.children) walk(*child);
  };
  walk(main_.LivePage().page().rootObject);
}

QImage DesignSurface::Rendered() const {
  // The snapshot is copied so marks and band never accumulate in snapshot_ itself; without a
  // snapshot a white image of the picture's size is used.
  QImage image = snapshot_.isNull() ? QImage(picture_->size(), QImage::Format_RGB32) : snapshot_.copy();
  if (snapshot_.isNull()) image.fill(Qt::white);
  DrawMarks(image);
  if (!band_.isNull()) {
    QPainter painter(&image);
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    painter.drawRect(band_);
  }
  return image;
}

void DesignSurface::MirrorPageFrame() {
  settingUp_ = true;
  PageWindow &live = main_.LivePage();
  PageForm &page = live.page();
  // Copies the page's frame settings onto the surface. A border style of 0 means no caption band.
  captionHeight_ = page.borderStyle == 0 ? 0 : kCaptionHeight;
  setWindowTitle(QString::fromStdString(page.caption));
  menuStrip_->setVisible(!page.mainMenu.empty());
  DrawMockMenuBar();
  gStatusPage = &page;
  statusCopy_->setFont(ToQFont(page.statusBarFont));
  statusCopy_->setVisible(page.statusBarVisible);
  snapshot_ = QImage();
  settingUp_ = false;
  // Any drag in progress is abandoned, because the page frame and views are about to be rebuilt.
  dragState = -1;
  RefreshDesignSurface();
  update();
}

void DesignSurface::DrawMockMenuBar() {
  const PageForm &page = main_.LivePage().page();
  QWidget *root = main_.LivePage().RootView();
  // The width and height are held at least 1 so the image is never null.
  const int width = std::max(root ? root->width() : main_.LivePage().width(), 1);
  const int height = std::max(main_.MenuBarHeight(), 1);
  menuImage_ = QImage(width, height, QImage::Format_RGB32);
  menuImage_.fill(QColor(0xF0, 0xF0, 0xF0));  // the menu colour
  QPainter painter(&menuImage_);
  painter.setPen(Qt::white);
  painter.drawLine(0, height - 1, width - 1, height - 1);
  painter.setFont(QApplication::font("QMenuBar"));
  painter.setPen(Qt::black);
  int x = 0;
  for (const auto &item : page.mainMenu) {
    if (!item->visible) continue;
    QString caption = QString::fromStdString(item->caption).remove('&');
    // An empty caption becomes a space so the item still has some width. Each item advances by its
    // text width plus 10, with 5 pixels on each side, plus 16 for a bitmap: a 30-pixel caption
    // with a bitmap advances x by 56.
    if (caption.isEmpty()) caption = " ";
    QPixmap bitmap;
    if (!item->bitmap.Empty() &&
        bitmap.loadFromData(item->bitmap.bytes.data(), static_cast<uint>(item->bitmap.bytes.size()))) {
      painter.drawPixmap(QRect(x, (height - 16) / 2, 16, 16), bitmap);
      x += 16;
    }
    const int textWidth = painter.fontMetrics().horizontalAdvance(caption);
    painter.drawText(QRect(x + 5, 0, textWidth + 1, height), Qt::AlignVCenter | Qt::AlignLeft, caption);
    x += textWidth + 10;
  }
  painter.end();
  // menuStrip_ is created as a QLabel in the constructor.
  static_cast<QLabel *>(menuStrip_)->setPixmap(QPixmap::fromImage(menuImage_));
}

// Returns false only when no palette kind is pressed. Once a kind is pressed, the click is used up
// even if creation is refused or fails, and the palette is released.
bool DesignSurface::CreateFromPalette(QPoint point) {
  const int kind = main_.PaletteKind();
  if (kind < 0) return false;
  AuObject *target = ContainerAt(point);
  if (kind == kSplitter && target->objectType == kPanel) {
    CurrentUi().MessageBox(
        "Page or Panel object can not be container (parent) for Splitter object, please try to add the Splitter to "
        "the ScrollBox, GroupBox or TabSheet object.",
        "Add Splitter Object", MessageIcon::Information);
    main_.PressPalette(-1);
    return true;
  }
  const QPoint origin = SurfaceOrigin(*target);
  // The new object's place is the click point relative to the target container's origin.
  AuObject *made = CreateObjectAt(target, kind, point.x() - origin.x(), &main_.LivePage().page(), point.y() - origin.y());
  main_.PressPalette(-1);
  if (!made) return true;
  made->selected = true;
  main_.SetPageModified(true);
  // After creation the new object becomes selected, gets a tree node under its container, and the
  // children and their nodes are put in order before its node is selected.
  auto *targetNode = static_cast<QTreeWidgetItem *>(target->treeNode);
  main_.AddObjectNode(targetNode, *made);
  OrderChildObjects(*target);
  main_.ReorderChildNodes(targetNode);
  main_.SelectNode(static_cast<QTreeWidgetItem *>(made->treeNode), false);
  return true;
}

void DesignSurface::AlignMarkedObjects(int mode) {
  // The primary object is the reference; only the other marked siblings move, and nothing
  // refreshes if there are none.
  AuObject *reference = main_.PrimaryObject();
  if (!reference) return;
  bool handled = false;
  for (AuObject *other : MarkedSiblingsOfPrimary()) {
    if (other == reference) continue;
    AlignToReference(*reference, *other, mode);
    handled = true;
  }
  if (!handled) return;
  main_.SetPageModified(true);
  RefreshDesignSurface();
}

void DesignSurface::AlignToGrid() {
  const RuntimeGlobals &g = Globals();
  bool moved = false;
  // The primary is snapped too if marked; a refresh follows only when some box changed.
  for (AuObject *object : MarkedSiblingsOfPrimary()) moved |= SnapObjectToGrid(*object, g.gridSizeX, g.gridSizeY);
  if (!moved) return;
  main_.SetPageModified(true);
  RefreshDesignSurface();
}

void DesignSurface::MoveMarkedObjects(int dx, int dy) { ShiftMarked(dx, dy, false); }

void DesignSurface::ResizeMarkedObjects(int dx, int dy) { ShiftMarked(dx, dy, true); }

// Adds the step straight to the place or size, without the grid, minimum-size or parent limits of
// ApplyDragDelta.
void DesignSurface::ShiftMarked(int dx, int dy, bool resize) {
  const std::vector<AuObject *> marked = MarkedSiblingsOfPrimary();
  for (AuObject *object : marked) {
    ObjectBox box = BoxOf(*object);
    (resize ? box.width : box.left) += dx;
    (resize ? box.height : box.top) += dy;
    SetBox(*object, box);
  }
  if (marked.empty()) return;
  main_.SetPageModified(true);
  RefreshDesignSurface();
}

void DesignSurface::BringToFront() { MovePrimaryInParent(true); }

void DesignSurface::SendToBack() { MovePrimaryInParent(false); }

void DesignSurface::MovePrimaryInParent(bool toFront) {
  AuObject *object = main_.PrimaryObject();
  // TabSheets are excluded: a sheet's position among its notebook's children is its tab index,
  // which activeSheet refers to.
  if (!object || object->objectType == kTabSheet) return;
  AuObject *parent = main_.ParentOf(*object);
  if (!parent) return;
  const auto &children = parent->children;
  const int count = static_cast<int>(children.size());
  int index = 0;
  while (index < count && children[static_cast<size_t>(index)].get() != object) ++index;
  // Already last (or first) changes nothing. A panel's background is painted by the panel itself,
  // so it stays behind every child without moving.
  const int to = toFront ? count - 1 : 0;
  if (index >= count || index == to) return;
  MoveChildObject(*parent, index, to);
  main_.SetPageModified(true);
  RefreshDesignSurface();
  main_.ReorderChildNodes(static_cast<QTreeWidgetItem *>(parent->treeNode));
}

// Works when the primary object is a notebook or one of its sheets; the sheet is created at 0, 0
// inside the notebook.
void DesignSurface::NewTabSheet() {
  AuObject *selected = main_.PrimaryObject();
  if (!selected) return;
  AuObject *notebook = selected->objectType == kTabNotebook ? selected
                       : selected->objectType == kTabSheet  ? main_.ParentOf(*selected)
                                                            : nullptr;
  if (!notebook) return;
  AuObject *sheet = CreateObjectAt(notebook, kTabSheet, 0, &main_.LivePage().page(), 0);
  if (!sheet) return;
  sheet->selected = true;
  auto *node = static_cast<QTreeWidgetItem *>(notebook->treeNode);
  main_.AddObjectNode(node, *sheet);
  main_.ReorderChildNodes(node);
  main_.SelectNode(static_cast<QTreeWidgetItem *>(sheet->treeNode), false);
  main_.SetPageModified(true);
  RefreshDesignSurface();  // the notebook's tab images are rebuilt with its view
}

// Leaves the tree alone while the primary is still selected. Otherwise it selects the node of the
// first selected object Search finds, or the page node when the selection became empty.
void DesignSurface::SyncTreeSelection() {
  AuObject *primary = main_.PrimaryObject();
  if (primary && primary->selected) return;
  AuObject &root = main_.LivePage().page().rootObject;
  AuObject *first = Search([&](AuObject &o) { return &o != &root && o.selected; });
  if (first) {
    main_.SelectNode(static_cast<QTreeWidgetItem *>(first->treeNode), true);
  } else if (primary) {
    main_.SelectNode(main_.PageNode(main_.CurrentPage()), true);
  }
}

void DesignSurface::MouseDown(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // A pending inspector edit must commit first; if it cannot, the press is ignored.
  if (!main_.CommitInspectorEdit()) return;
  // Key focus moves to the key sink, so arrow and Delete keys reach KeyPress through eventFilter.
  main_.KeySink()->setFocus();
  if (button == Qt::LeftButton && main_.PaletteKind() >= 0) {
    CreateFromPalette(point);
    // The matching release is swallowed by MouseUp, so it does not act as a selection click.
    creating_ = true;
    return;
  }
  AuObject &root = main_.LivePage().page().rootObject;
  const bool ctrl = modifiers & Qt::ControlModifier;
  dragged_ = false;
  dragState = 0;
  // The first pass looks only at selected objects, so their handles, which reach past their edges,
  // win over unselected objects lying in front. A body hit only stops the pass; when it lands on a
  // notebook's tab, that tab becomes the active sheet.
  if (!ctrl) {
    Search([&](AuObject &o) {
      if (&o == &root || !o.selected) return false;
      const int code = HitTest(point, o);
      if (code < 0) return false;
      if (code > 0) {
        anchor_ = point;
        hitCode_ = code;
        dragState = 2;
      } else if (o.objectType == kTabNotebook) {
        QWidget *rootView = main_.LivePage().RootView();
        auto *view = dynamic_cast<TabNotebookView *>(rootView ? ViewOfObject(rootView, o) : nullptr);
        auto *control = dynamic_cast<TabNotebookControl *>(o.control.get());
        if (view && control) {
          const int tab = view->TabBar()->tabAt(view->TabBar()->mapFrom(rootView, point));
          if (tab >= 0) control->activeSheet = tab;
        }
      }
      return true;
    });
  }
  // Any object under the point: a selected one starts a move or resize with its code, and an
  // unselected one is selected and gives dragState 1.
  if (!ctrl && dragState < 1) {
    Search([&](AuObject &o) {
      if (&o == &root) return false;
      const int code = HitTest(point, o);
      if (code < 0) return false;
      anchor_ = point;
      if (o.selected) {
        dragState = 2;
        hitCode_ = code;
      } else {
        o.selected = true;
        dragState = 1;
        hitCode_ = 0;
      }
      return true;
    });
  }
  // A click on an unselected object makes it the only selection and starts a move, since hitCode_
  // is 0.
  if (dragState == 1) {
    AuObject *keep = Search([&](AuObject &o) { return &o != &root && HitTest(point, o) >= 0; });
    main_.ClearObjectMarks();
    if (keep) keep->selected = true;
    dragState = 2;
  }
  downPoint_ = point;
  RefreshDesignSurface();
}

void DesignSurface::ApplyDelta(int dx, int dy) {
  const RuntimeGlobals &g = Globals();
  QWidget *rootView = main_.LivePage().RootView();
  AuObject &root = main_.LivePage().page().rootObject;
  // Each selected, unlocked object is clamped within its parent's size: the root view's size for
  // top-level objects, otherwise the parent's stored size.
  ForEachPostOrder([&](AuObject &o) {
    if (!o.selected || o.locked) return;
    AuObject *parent = main_.ParentOf(o);
    QSize size;
    if (parent == &root || !parent) {
      size = rootView ? rootView->size() : QSize();
    } else {
      const ObjectBox box = BoxOf(*parent);
      size = QSize(box.width, box.height);
    }
    ApplyDragDelta(o, hitCode_, dx, dy, size.width(), size.height(), g.gridSizeX, g.gridSizeY);
  });
}

void DesignSurface::MouseMove(QPoint point, Qt::MouseButtons) {
  if (dragState > 0) {
    // The anchor advances only by the snapped delta, so remainders carry over. With grid 8, an
    // anchor at 100 and the pointer at 113, the objects move 8 and the anchor becomes 108; at 117
    // they move 8 more.
    int dx = point.x() - anchor_.x(), dy = point.y() - anchor_.y();
    const RuntimeGlobals &g = Globals();
    if (!SnapDragDelta(dx, dy, g.snapToGrid, g.gridSizeX, g.gridSizeY)) return;
    if (dx == 0 && dy == 0) return;
    ApplyDelta(dx, dy);
    anchor_ += QPoint(dx, dy);
    dragged_ = true;
    main_.SetPageModified(true);
    RefreshDesignSurface();
  } else if (dragState == 0) {
    dragged_ = true;
    band_ = QRect(downPoint_, point).normalized();
    picture_->update();
  } else {
    // With no press, the cursor shows the resize direction of the handle under the pointer on a
    // selected, unlocked object.
    AuObject &root = main_.LivePage().page().rootObject;
    int code = -1;
    Search([&](AuObject &o) {
      if (&o == &root || !o.selected || o.locked) return false;
      code = HitTest(point, o);
      return code >= 0;
    });
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (code) {
      case 1: case 5: shape = Qt::SizeFDiagCursor; break;
      case 2: case 6: shape = Qt::SizeVerCursor; break;
      case 3: case 7: shape = Qt::SizeBDiagCursor; break;
      case 4: case 8: shape = Qt::SizeHorCursor; break;
      default: break;
    }
    picture_->setCursor(shape);
  }
}

void DesignSurface::MouseUp(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (creating_ && button == Qt::LeftButton) {
    creating_ = false;
    return;
  }
  AuObject &root = main_.LivePage().page().rootObject;
  const bool ctrl = modifiers & Qt::ControlModifier;
  // Everything except a move or resize settles the selection here: a rubber band or a click, with
  // Ctrl toggling.
  if (dragState != 2) {
    AuObject *decisive = nullptr;
    if (dragged_) {
      const QRect band = QRect(downPoint_, point).normalized();
      // The band tests only top-level objects. Those it meets are selected, or toggled with Ctrl,
      // and all others are cleared even with Ctrl.
      for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) {
        AuObject &o = **it;
        const QPoint origin = SurfaceOrigin(o);
        const ObjectBox box = BoxOf(o);
        // Edges included on both sides: any overlap, touching included, counts.
        const bool meets = origin.x() <= band.right() && band.left() <= origin.x() + box.width &&
                           origin.y() <= band.bottom() && band.top() <= origin.y() + box.height;
        if (!meets) {
          o.selected = false;
        } else {
          o.selected = ctrl ? !o.selected : true;
          decisive = &o;
        }
      }
    } else {
      AuObject *hit = Search([&](AuObject &o) { return &o != &root && HitTest(point, o) >= 0; });
      if (hit) hit->selected = ctrl ? !hit->selected : true;
      // Without Ctrl the hit object becomes the only selection; a click on nothing clears every
      // selection.
      if (!ctrl) {
        ForEachPostOrder([&](AuObject &o) {
          if (&o != hit) o.selected = false;
        });
      }
      decisive = hit;
    }
    // decisive is the last object the band met, or the clicked object.
    if (decisive) {
      // Marks always lie on siblings.
      const AuObject *parent = main_.ParentOf(*decisive);
      ForEachPostOrder([&](AuObject &o) {
        if (main_.ParentOf(o) != parent) o.selected = false;
      });
    }
  }
  // The gesture ends whatever happened, then the tree, picture and inspector follow the new
  // selection.
  dragState = -1;
  dragged_ = false;
  band_ = QRect();
  SyncTreeSelection();
  RefreshDesignSurface();
  main_.FillInspector();
}

bool DesignSurface::KeyPress(int key, Qt::KeyboardModifiers modifiers) {
  // Delete runs the main window's Delete command.
  if (key == Qt::Key_Delete) {
    if (QAction *del = main_.Command("Delete")) del->trigger();
    return true;
  }
  int dx = 0, dy = 0;
  switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
  }
  // Ctrl moves and Shift resizes by one pixel. A plain arrow is still consumed and changes
  // nothing.
  if (modifiers & Qt::ControlModifier) {
    MoveMarkedObjects(dx, dy);
  } else if (modifiers & Qt::ShiftModifier) {
    ResizeMarkedObjects(dx, dy);
  }
  return true;
}

void DesignSurface::KeyRelease(int key) {
  // ShiftMarked does not refill the inspector, so it catches up once Ctrl or Shift is released
  // after a run of key steps.
  if (key == Qt::Key_Control || key == Qt::Key_Shift) main_.FillInspector();
}

bool DesignSurface::eventFilter(QObject *watched, QEvent *event) {
  if (watched == main_.KeySink()) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      // Returning true consumes the keys KeyPress handles; other keys pass on.
      return KeyPress(key->key(), key->modifiers());
    }
    if (event->type() == QEvent::KeyRelease) KeyRelease(static_cast<QKeyEvent *>(event)->key());
  }
  // A click on the mock menu strip or the status bar copy edits the page's menu or panels.
  if ((watched == menuStrip_ || watched == statusCopy_) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && main_.CommitInspectorEdit()) {
    PageForm &page = main_.LivePage().page();
    if (watched == menuStrip_ ? EditMenu(page.mainMenu) : EditStatusBar(page.statusPanels)) {
      // The status bar is shown exactly when panels exist.
      if (watched == statusCopy_) page.statusBarVisible = !page.statusPanels.empty();
      main_.SetPageModified(true);
      main_.LivePage().RebuildViews();
      MirrorPageFrame();
      main_.FillInspector();
    }
    // The click is consumed whether or not the editor changed anything.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace autorun
