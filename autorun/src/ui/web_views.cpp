/*
 * Builds the Qt widgets that show shell list, shell tree, browser and document objects on a page.
 * BuildWebView picks a builder by the control's dynamic type. In design mode, browsers and
 * documents get a plain white box, and so do documents that are not loaded. The list and tree
 * views install an onChanged callback on their control that reruns Show, and BuildWebView clears
 * that callback when the widget is destroyed. A tree finds its linked list on each selection and
 * passes it the chosen folder. PDFs are rendered page by page with Poppler when the build has it;
 * otherwise they are handed to the desktop's viewer.
 */
#include "autorun/ui/web_views.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "autorun/globals.h"
#include "autorun/web_controls.h"
#include "autorun/ui/browser_view.h"
#include "autorun/ui/object_views.h"
#include "platform/debug_output.h"

#ifdef AUTORUN_HAVE_POPPLER
#include <poppler-qt6.h>
#endif

namespace autorun {
namespace {

// Both Base and Window are set because item views paint their viewport with Base while frames and
// labels use Window. autoFillBackground makes the widget paint that colour itself instead of
// showing its parent.
void Colour(QWidget *w, Color color) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Base, ToQColor(color));
  palette.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

// Only borderStyle 1 draws a box; every other value leaves the frame off.
void Frame(QFrame *frame, uint8_t borderStyle) {
  frame->setFrameShape(borderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
}

// A design-mode document object: an empty white box with its border.
QWidget *EmptyBox(uint8_t borderStyle, QWidget *parent) {
  auto *box = new QFrame(parent);
  Frame(box, borderStyle);
  Colour(box, 0x00FFFFFF);
  return box;
}

// Shows the tree's root folder as its one top-level node, named by the control, with the folders
// below it; the ancestors of the root pass the filter so that the model can reach it.
class RootFolderProxy : public QSortFilterProxyModel {
 public:
  RootFolderProxy(QFileSystemModel *model, QObject *parent) : QSortFilterProxyModel(parent), fs_(model) {
    setSourceModel(model);
  }
  void SetRoot(const QString &root, const QString &firstNode) {
    root_ = root;
    firstNode_ = firstNode;
    // The filter is rerun so the rows accepted under the old root are dropped and the new root's
    // ancestors are let through.
    invalidateFilter();
  }
  QVariant data(const QModelIndex &index, int role) const override {
    // Only the name column of the root row is renamed to firstNode. Other rows, columns and roles
    // keep the file system's own data.
    if (role == Qt::DisplayRole && index.column() == 0 && fs_->filePath(mapToSource(index)) == root_) return firstNode_;
    return QSortFilterProxyModel::data(index, role);
  }

 protected:
  // Accepts the root and anything below it, and otherwise only its ancestors. With root "/srv/cd":
  // "/srv/cd/a" passes the prefix test, and "/srv" passes because the root starts with "/srv/".
  // "/srv/cdx" fails both tests. "/" already ends in '/', so it is not doubled.
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    const QString path = fs_->filePath(fs_->index(row, 0, parent));
    if (path == root_ || path.startsWith(root_ + '/')) return true;
    return root_.startsWith(path.endsWith('/') ? path : path + '/');
  }

 private:
  QFileSystemModel *fs_;
  QString root_, firstNode_;
};

class ShellListViewView : public QWidget {
 public:
  ShellListViewView(ShellListViewControl &control, QWidget *parent) : QWidget(parent), control_(control) {
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Report style gets a flat multi-column tree. The other styles use a list in icon or list
    // mode, and list mode wraps its top-to-bottom flow into columns.
    if (control.viewStyle == ShellListViewControl::kReport) {
      auto *tree = new QTreeView(this);
      tree->setRootIsDecorated(false);
      view_ = tree;
    } else {
      auto *list = new QListView(this);
      list->setViewMode(control.viewStyle == ShellListViewControl::kIcon ? QListView::IconMode : QListView::ListMode);
      if (control.viewStyle == ShellListViewControl::kList) list->setFlow(QListView::TopToBottom), list->setWrapping(true);
      view_ = list;
    }
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // read-only captions
    view_->setFont(ToQFont(control.font));
    view_->setMouseTracking(control.hotTrack);
    view_->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    Frame(view_, control.borderStyle);
    Colour(view_, control.color);
    layout->addWidget(view_);
    // Only folders react to a double-click: the folder's path goes to the control, and the control
    // decides what is listed next.
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
      if (model_->isDir(index)) control_.ShowFolder(model_->filePath(index).toStdString());
    });
    // The lambda captures this, so BuildWebView clears it when the widget is destroyed.
    control.onChanged = [this] { Show(); };
    Show();
  }
  QAbstractItemView *view() const { return view_; }
  QFileSystemModel *model() const { return model_; }

 private:
  void Show() {
    // listedPath takes precedence over rootPath; when both are empty, the model is detached.
    const std::string &folder = control_.listedPath.empty() ? control_.rootPath : control_.listedPath;
    if (folder.empty()) {  // no root yet: list nothing rather than the whole file system
      view_->setModel(nullptr);
      return;
    }
    // Reattaches the model that an earlier empty Show detached.
    if (view_->model() != model_) view_->setModel(model_);
    // setRootPath makes the model load and watch that folder. The returned index becomes the
    // view's root, so only that folder's contents are listed.
    view_->setRootIndex(model_->setRootPath(QString::fromStdString(folder)));
  }
  ShellListViewControl &control_;
  QFileSystemModel *model_;
  QAbstractItemView *view_;
};

class ShellTreeViewView : public QTreeView {
 public:
  ShellTreeViewView(ShellTreeViewControl &control, QWidget *parent) : QTreeView(parent), control_(control) {
    model_ = new QFileSystemModel(this);
    // AllDirs keeps files out, so the tree shows folders only.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(true);
    proxy_ = new RootFolderProxy(model_, this);
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);
    setFont(ToQFont(control.font));
    setMouseTracking(control.hotTrack);
    setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    Frame(this, control.borderStyle);
    Colour(this, control.color);
    control.onChanged = [this] { Show(); };
    Show();
  }

 protected:
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override {
    QTreeView::currentChanged(current, previous);
    // Without a page there is no list to look up; an invalid index means nothing is current.
    if (!current.isValid() || !control_.page) return;
    // The list is looked up on each selection, so that it may come after the tree on the page.
    if (ShellListViewControl *list = control_.LinkedList(*control_.page))
      list->ShowFolder(model_->filePath(proxy_->mapToSource(current)).toStdString());
  }

 private:
  // Order matters: the model loads the root before the proxy filters by it, and the proxy is
  // attached before its columns are hidden and indexes are mapped.
  void Show() {
    if (control_.rootPath.empty()) {
      setModel(nullptr);
      return;
    }
    const QString root = QString::fromStdString(control_.rootPath);
    model_->setRootPath(root);
    proxy_->SetRoot(root, QString::fromStdString(control_.firstNodeText));
    if (model() != proxy_) setModel(proxy_);
    // Leaves only the name column; the size, type and date columns are hidden.
    for (int i = 1; i < proxy_->columnCount(); ++i) hideColumn(i);
    // The view's root is the root's parent folder, so the root itself is the single visible
    // top-level row. For root "/srv/cd", the view root is "/srv", and the filter admits only "cd"
    // beneath it.
    const QModelIndex top = proxy_->mapFromSource(model_->index(QFileInfo(root).absolutePath()));
    setRootIndex(top);
    expand(proxy_->mapFromSource(model_->index(root)));
  }
  ShellTreeViewControl &control_;
  QFileSystemModel *model_;
  RootFolderProxy *proxy_;
};

QWidget *FlashView(DocumentControl &control, QWidget *parent) {
  auto *notice = new QLabel(QString::fromLatin1(kFlashNotice), parent);
  notice->setAlignment(Qt::AlignCenter);
  notice->setWordWrap(true);
  QFont font = notice->font();
  font.setBold(true);
  notice->setFont(font);
  QPalette palette = notice->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  notice->setPalette(palette);
  // Panel gives the notice a frame instead of the flat box used elsewhere.
  notice->setFrameShape(QFrame::Panel);  // the flat bevel of an object without its player
  Colour(notice, control.color);
  return notice;
}

QWidget *PdfView(DocumentControl &control, QWidget *parent) {
  auto *area = new QScrollArea(parent);
  area->setFocusPolicy(Qt::NoFocus);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  auto *pages = new QWidget;
  Colour(pages, control.color);
  auto *layout = new QVBoxLayout(pages);
  area->setWidget(pages);
  const std::string path = control.DocumentPath();
  // An empty path leaves an empty scroll area; nothing is loaded or reported.
  if (path.empty()) return area;  // a missing file leaves the reader empty
#ifdef AUTORUN_HAVE_POPPLER
  std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromStdString(path));
  // A locked document is treated like one that failed to load: it is logged and shown empty.
  if (!document || document->isLocked()) {
    plat::DebugOutput("autorun: the PDF file " + path + " cannot be read");
    return area;
  }
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  for (int i = 0; i < document->numPages(); ++i) {
    std::unique_ptr<Poppler::Page> page = document->page(i);
    if (!page) continue;
    // Each page as wide as the object, at most at 96 dpi.
    const double widthPt = page->pageSizeF().width();
    // Page width in points divided by 72 gives inches, and the object's width less 24 pixels
    // divided by that gives dpi. For width 640 and a 612 pt page: 616 × 72 / 612 ≈ 72.5 dpi, below
    // the 96 cap, so it is used. A zero page width falls back to 96.
    const double dpi = widthPt > 0 ? std::min(96.0, (control.width - 24) * 72.0 / widthPt) : 96.0;
    auto *label = new QLabel(pages);
    // The floor of 8 dpi keeps narrow objects rendering: below width 24 the computed dpi is zero
    // or negative.
    label->setPixmap(QPixmap::fromImage(page->renderToImage(std::max(dpi, 8.0), std::max(dpi, 8.0))));
    layout->addWidget(label, 0, Qt::AlignHCenter);
  }
  // The trailing stretch keeps the pages packed at the top when they are shorter than the area.
  layout->addStretch();
#else
  plat::DebugOutput("autorun: no PDF renderer in this build; " + path + " opens in the desktop's viewer, not inside the page");
  OpenWithDesktop(path);
  // The path is HTML-escaped because a QLabel may render its text as rich text.
  layout->addWidget(new QLabel(QString::fromStdString(path).toHtmlEscaped() + " opened in the desktop's viewer", pages));
#endif
  return area;
}

}  // namespace

bool PdfShownInPage() {
#ifdef AUTORUN_HAVE_POPPLER
  return true;
#else
  return false;
#endif
}

QWidget *BuildWebView(AuObject &object, QWidget *parent) {
  ObjectControl *control = object.control.get();
  const bool design = Globals().DesignMode();
  QWidget *view = nullptr;
  // A list or tree view is built in design mode too; only browsers and documents are replaced by
  // an empty box.
  if (auto *list = dynamic_cast<ShellListViewControl *>(control)) {
    view = new ShellListViewView(*list, parent);
  } else if (auto *tree = dynamic_cast<ShellTreeViewControl *>(control)) {
    view = new ShellTreeViewView(*tree, parent);
  } else if (auto *browser = dynamic_cast<BrowserControl *>(control)) {
    if (design) return EmptyBox(browser->borderStyle, parent);
    view = BuildBrowserView(*browser, parent);
  } else if (auto *document = dynamic_cast<DocumentControl *>(control)) {
    if (design || !document->loaded) return EmptyBox(document->borderStyle, parent);
    // Any document kind other than the Flash player is shown as a PDF.
    return document->kind() == kFlashPlayer ? FlashView(*document, parent) : PdfView(*document, parent);
  } else {
    return nullptr;
  }
  // Only list, tree and browser controls reach this point; documents and unknown kinds have
  // already returned.
  auto *watched = static_cast<WatchedControl *>(control);
  // Clears the callback that captured the view, so a later change to the control does not reach a
  // deleted widget.
  QObject::connect(view, &QObject::destroyed, [watched] { watched->onChanged = nullptr; });
  return view;
}

}  // namespace autorun
