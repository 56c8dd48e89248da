/*
 * Shows the project folder as a lazily filled tree that the designer drags files from, and holds
 * the drag options that the drop code reads. Each node keeps its name, type name, full path and
 * three flags (folder, filled, project file) in item data roles. A folder starts with one
 * placeholder child so that it shows an expander. Expanding a folder replaces that placeholder
 * with its subfolders and then its files, each group sorted. A drag carries the first selected
 * node's full path in the private project-file format, and a context menu refreshes the tree and
 * sets the file-name and icon options.
 */
#include "autorun/designer/files_tree.h"

#include <QActionGroup>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "autorun/designer/file_drop.h"
#include "autorun/globals.h"

namespace autorun {
namespace {

// The roles start at Qt::UserRole so they cannot collide with Qt's own roles.
enum Role { kRoleName = Qt::UserRole, kRoleType, kRoleFolder, kRolePath, kRoleFilled, kRoleProjectFile };

// Text of the dummy child that gives an unfilled folder its expander; it has no path, and Fill
// deletes it.
constexpr const char *kPlaceholder = "tmp";

// Files show their name and then, in italics, their type name in brackets from at least 80 pixels
// after the text's start; the data file says "[Project File]" in bold italic blue.
class FileNodeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the standard item first and then the type tag over it. Folders, nodes without a path and
  // selected rows get no tag.
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data(kRoleFolder).toBool() || index.data(kRolePath).toString().isEmpty()) return;
    if (option.state & QStyle::State_Selected) return;
    const QString name = index.data(Qt::DisplayRole).toString();
    QRect text = option.rect;
    // The extra 6 pixels step past the icon to where the name text starts.
    text.setLeft(text.left() + option.decorationSize.width() + 6);
    // The tag starts at least 80 pixels after the text start so that short names line up; e.g. a
    // 30-pixel name puts it at start+82, and a 120-pixel name at start+122.
    const int at = text.left() + std::max(option.fontMetrics.horizontalAdvance(name), 80) + 2;
    QFont font = option.font;
    font.setItalic(true);
    // save and restore keep the pen and font changes from carrying over to later items painted
    // with this painter.
    painter->save();
    if (index.data(kRoleProjectFile).toBool()) {
      font.setBold(true);
      painter->setPen(Qt::blue);
      painter->setFont(font);
      painter->drawText(QRect(at, text.top(), option.rect.right() - at, text.height()), Qt::AlignVCenter, "  [Project File]");
    } else {
      painter->setFont(font);
      painter->drawText(QRect(at, text.top(), option.rect.right() - at, text.height()), Qt::AlignVCenter,
                        " [" + index.data(kRoleType).toString() + "]");
    }
    painter->restore();
  }
};

}  // namespace

// The menu is parented to the tree, so Qt deletes it along with the tree.
FilesTree::FilesTree(QWidget *parent) : QTreeWidget(parent), popup_(new QMenu(this)) {
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setIconSize(QSize(18, 18));
  setItemDelegate(new FileNodeDelegate(this));
  // Each expansion calls Fill, but Fill lists a folder only the first time.
  QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { Fill(node); });

  QObject::connect(popup_->addAction("Refresh"), &QAction::triggered, this, [this] { RefreshShellTree(); });
  popup_->addSeparator();
  withFileName_ = popup_->addAction("DragDrop with File Name");
  withFileName_->setCheckable(true);
  withFileName_->setChecked(true);
  auto *icons = new QActionGroup(this);
  icons->setExclusive(true);
  // Builds the three icon options in one loop; the exclusive group keeps at most one of them
  // checked, and largeIcon_ is checked by default below.
  for (QAction **item : {&largeIcon_, &smallIcon_, &noIcon_}) {
    const char *caption = item == &largeIcon_   ? "DragDrop with Large Icon"
                          : item == &smallIcon_ ? "DragDrop with Small Icon"
                                                : "DragDrop without Icon";
    *item = popup_->addAction(caption);
    (*item)->setCheckable(true);
    icons->addAction(*item);
  }
  largeIcon_->setChecked(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Maps the viewport position to screen coordinates so that the menu opens at the click.
  QObject::connect(this, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint &at) { popup_->popup(viewport()->mapToGlobal(at)); });
}

// Offers only the private format, which DraggedProjectFile reads back on the drop side.
QStringList FilesTree::mimeTypes() const { return {kProjectFileDragFormat}; }

QMimeData *FilesTree::mimeData(const QList<QTreeWidgetItem *> &items) const {
  // Only the first selected node is dragged. The placeholder child has no path, so dragging it
  // produces no drag data.
  if (items.isEmpty() || FullPath(items.front()).empty()) return nullptr;
  auto *data = new QMimeData;
  data->setData(kProjectFileDragFormat, QString::fromStdString(FullPath(items.front())).toUtf8());
  return data;
}

bool FilesTree::DropWithFileName() const { return withFileName_->isChecked(); }
bool FilesTree::DropWithLargeIcon() const { return largeIcon_->isChecked(); }
bool FilesTree::DropWithSmallIcon() const { return smallIcon_->isChecked(); }

std::string FilesTree::DisplayName(const QTreeWidgetItem *node) { return node->data(0, kRoleName).toString().toStdString(); }
std::string FilesTree::TypeName(const QTreeWidgetItem *node) { return node->data(0, kRoleType).toString().toStdString(); }
std::string FilesTree::FullPath(const QTreeWidgetItem *node) { return node->data(0, kRolePath).toString().toStdString(); }
bool FilesTree::IsFolder(const QTreeWidgetItem *node) { return node->data(0, kRoleFolder).toBool(); }
bool FilesTree::IsProjectFile(const QTreeWidgetItem *node) { return node->data(0, kRoleProjectFile).toBool(); }

QTreeWidgetItem *FilesTree::AddNode(QTreeWidgetItem *parent, const std::string &path, bool folder) {
  const QString qpath = QString::fromStdString(path);
  const QFileInfo info(qpath);
  auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  // A root such as a drive has no file name, so the whole path becomes the name.
  const QString name = info.fileName().isEmpty() ? qpath : info.fileName();
  node->setText(0, name);
  node->setData(0, kRoleName, name);
  // A file's type name is the human-readable description of its MIME type.
  node->setData(0, kRoleType, folder ? QString("Folder") : QMimeDatabase().mimeTypeForFile(info).comment());
  node->setData(0, kRoleFolder, folder);
  node->setData(0, kRolePath, qpath);
  node->setData(0, kRoleFilled, false);
  // Flags the project's data file by a case-insensitive name match in any folder, not only the
  // root.
  node->setData(0, kRoleProjectFile,
                !folder && name.compare(QString::fromStdString(Globals().projectFileName), Qt::CaseInsensitive) == 0);
  node->setIcon(0, QFileIconProvider().icon(info));
  if (folder) new QTreeWidgetItem(node, {kPlaceholder});  // so that the folder can expand
  return node;
}

void FilesTree::Fill(QTreeWidgetItem *folder) {
  // The filled flag is set before listing, so an unreadable folder stays empty rather than being
  // listed again on the next expansion.
  if (!folder || folder->data(0, kRoleFilled).toBool()) return;
  folder->setData(0, kRoleFilled, true);
  while (folder->childCount() > 0) delete folder->takeChild(0);
  namespace fs = std::filesystem;
  std::vector<std::string> folders, files;
  std::error_code error;
  // A listing error ends the loop quietly and keeps the entries already read.
  for (fs::directory_iterator it(FullPath(folder), error), end; !error && it != end; it.increment(error)) {
    // If is_directory fails, the entry is counted as a file.
    std::error_code kind;
    (it->is_directory(kind) ? folders : files).push_back(it->path().string());
  }
  // Full paths are compared byte by byte, so the order is case-sensitive; e.g. "Zeta" sorts before
  // "alpha".
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  for (const std::string &path : folders) AddNode(folder, path, true);
  for (const std::string &path : files) AddNode(folder, path, false);
}

void FilesTree::RefreshShellTree() {
  clear();
  const std::string dir = Globals().projectDir;
  // With no project folder, the tree stays empty.
  if (dir.empty()) return;
  QTreeWidgetItem *root = AddNode(nullptr, dir, true);
  // The suffix is display text only; kRoleName keeps the plain name.
  root->setText(0, root->text(0) + " [CD-ROM]");
  root->setExpanded(true);
  // Fills the root even if expanding it did not; if it was already filled, the flag makes this
  // call return at once.
  Fill(root);
}

}  // namespace autorun
