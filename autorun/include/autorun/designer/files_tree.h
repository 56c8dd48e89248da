// The designer's "Files" tab: the files and folders of the project folder as a tree whose folders
// are read when first expanded (sub-folders first, then files), each file shown with its type
// name, the project's data file marked as such; a popup to refresh it and to choose what dropping
// a file on the surface does. User-interface thread only; nodes keep their records as item data.
#pragma once

#include <QTreeWidget>

#include <string>

class QAction;
class QMenu;

namespace autorun {

class FilesTree : public QTreeWidget {
 public:
  explicit FilesTree(QWidget *parent = nullptr);

  // Clears and rebuilds the tree from the project folder, its root expanded.
  void RefreshShellTree();

  // A node's record.
  static std::string DisplayName(const QTreeWidgetItem *node);
  static std::string TypeName(const QTreeWidgetItem *node);
  static std::string FullPath(const QTreeWidgetItem *node);
  static bool IsFolder(const QTreeWidgetItem *node);
  static bool IsProjectFile(const QTreeWidgetItem *node);

  QMenu *Popup() const { return popup_; }
  // The popup's drop options.
  bool DropWithFileName() const;
  bool DropWithLargeIcon() const;
  bool DropWithSmallIcon() const;

 protected:
  // A drag carries the full path of the file or folder (file_drop.h); the placeholder of a folder
  // not yet read carries nothing.
  QStringList mimeTypes() const override;
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;

 private:
  void Fill(QTreeWidgetItem *folder);
  QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const std::string &path, bool folder);

  QMenu *popup_;
  QAction *withFileName_, *largeIcon_, *smallIcon_, *noIcon_;
};

}  // namespace autorun
