// The views of the list kinds (ListBox, DropDownList, ListView, TreeView) and of the input kinds
// (Edit, CheckBox, RadioButton, UserPassword). Each view shows its control's settings and entries
// and keeps the control's selection, text or tick current as the user works it; the control's
// change notice makes the view show the control afresh. In run mode a selection runs the entry's
// OnSelect through ExecuteActions of the page window that shows the view; in the designer's design
// mode nothing runs. User-interface thread only; a view never outlives its object record.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include "autorun/input_controls.h"
#include "autorun/list_controls.h"

namespace autorun {

// The view of a list or input object inside parent; null for other kinds.
QWidget *BuildEntryView(AuObject &object, QWidget *parent);

// The image of a list view item: w x h filled with the list's colour, the item's (or its linked
// node's) icon stretched over it, or a silver frame without an icon.
QImage ListViewItemImage(const ListViewControl &list, const ListViewItem &item);
// The image of a tree node: the same, the icon drawn inside a one-pixel inset.
QImage TreeNodeImage(const TreeViewControl &tree, const TreeNode &node);

class ListBoxView : public QListWidget {
 public:
  ListBoxView(ListBoxControl &control, QWidget *parent);
  void Show();  // the control's lines, selection and ItemIndex

 private:
  void SelectionChanged();
  ListBoxControl &control_;
  bool filling_ = false;
};

class DropDownListView : public QComboBox {
 public:
  DropDownListView(DropDownListControl &control, QWidget *parent);
  void Show();

 private:
  void IndexChanged(int index);
  DropDownListControl &control_;
  bool filling_ = false;
};

class ListViewView : public QTreeWidget {
 public:
  ListViewView(ListViewControl &control, QWidget *parent);
  void Show();  // RebuildItems: images, captions, sub-items, selection

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  void SelectionChanged();
  ListViewItem *RecordOf(QTreeWidgetItem *item) const;
  ListViewControl &control_;
  bool filling_ = false;
};

class TreeViewView : public QTreeWidget {
 public:
  TreeViewView(TreeViewControl &control, QWidget *parent);
  void Show();  // RebuildNodes: images, texts, expansion, the selected node
  QTreeWidgetItem *ItemOfNode(const TreeNode *node) const;

 private:
  void CurrentChanged(QTreeWidgetItem *current);
  TreeViewControl &control_;
  bool filling_ = false;
};

class EditView : public QLineEdit {
 public:
  EditView(EditControl &control, QWidget *parent);
  void Show();

 private:
  void Edited(const QString &text);
  EditControl &control_;
};

class UserPasswordView : public QWidget {
 public:
  UserPasswordView(UserPasswordControl &control, QWidget *parent);
  void Show();
  QLineEdit *UserEdit() const { return user_; }
  QLineEdit *PasswordEdit() const { return password_; }

 protected:
  void resizeEvent(QResizeEvent *) override;

 private:
  UserPasswordControl &control_;
  QLineEdit *user_;
  QLineEdit *password_;
};

}  // namespace autorun
