// The item editor of a ListView or TreeView: a working control of the same class, copied from the
// object through its class block, edited item by item beside a preview of captions and icons, and
// copied back through the class block on a confirmed change. For a tree node, the items its
// associated ListView shows are edited in a nested editor on a list filled from the node.
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <set>

#include "autorun/designer/editors.h"
#include "dialog_parts.h"
#include "autorun/designer/main_window.h"
#include "autorun/list_controls.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/page.h"
#include "autorun/stream.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {

namespace {

using namespace dialogs;

// A picture that decodes to a null image gives an empty icon, so the row shows none.
QIcon IconOf(const Picture &picture) {
  const QImage image = DecodePicture(picture);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// One control's class block copied into another of the same class.
bool CopyControl(ObjectControl &from, ObjectControl &to) {
  // The source is saved to a memory stream, rewound to 0 and loaded into the target. A failure of
  // either step returns false. EditViewItems uses it both ways, so the object's control is changed
  // only when the working copy is written back.
  MemoryStream stream;
  if (!from.SaveToStream(&stream)) return false;
  stream.Seek(0);
  return to.LoadFromStream(&stream);
}

std::unique_ptr<ListViewItem> NewItem(const std::string &name) {
  auto item = std::make_unique<ListViewItem>();
  // A new item's caption starts equal to its name.
  item->name = item->caption = name;
  return item;
}

// Edits the working control in place. After each structural change the preview rows are rebuilt
// from it. Edits to the selected item are written straight into its record. accepted_ and
// modified_ together decide whether the caller copies the control back.
class ViewItemsForm : public QDialog {
 public:
  // list: a ListView's working copy; tree: a TreeView's (exactly one of them).
  ViewItemsForm(ListViewControl *list, TreeViewControl *tree) : list_(list), tree_(tree) {
    setObjectName("ViewItemsForm");
    setWindowTitle(list ? "ListView Item Editor" : "TreeView Item Editor");
    auto *layout = new QHBoxLayout(this);
    preview_ = new QTreeWidget(this);
    preview_->setObjectName("preview");
    preview_->setHeaderHidden(true);
    // Only tree nodes nest, so list rows get no expand decoration.
    preview_->setRootIsDecorated(tree != nullptr);
    layout->addWidget(preview_);
    auto *side = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    QPushButton *add = AddButton(this, buttons, "&Add Item", "addButton");
    QPushButton *addRoot = AddButton(this, buttons, "Add Root Item", "addRootButton");
    // Only a tree has a root level distinct from the selected node's children.
    addRoot->setVisible(tree != nullptr);
    delete_ = AddButton(this, buttons, "&Delete Item", "deleteButton");
    clear_ = AddButton(this, buttons, "C&lear", "clearButton");
    side->addLayout(buttons);
    // The callback receives which of the two action boxes was chosen.
    props_ = AddItemProperties(this, true, "Please do not select too large image for the icon",
                               [this](int which) { EditItemActions(which); });
    subItemsLabel_ = new QLabel("Sub Items for Report (one line for one item):", props_.group);
    subItems_ = new QPlainTextEdit(props_.group);
    subItems_->setObjectName("subItems");
    props_.form->addRow(subItemsLabel_);
    props_.form->addRow(subItems_);
    // Report sub-items exist only for list items.
    subItemsLabel_->setVisible(list != nullptr);
    subItems_->setVisible(list != nullptr);
    side->addWidget(props_.group);
    associated_ = AddButton(this, side, "Edit Items display in associated ListView Object...", "associatedButton");
    // Only tree nodes have associated list items to edit.
    associated_->setVisible(tree != nullptr);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton *ok = AddButton(this, bottom, "&OK", "okButton");
    QPushButton *cancel = AddButton(this, bottom, "&Cancel", "cancelButton");
    side->addLayout(bottom);
    layout->addLayout(side);

    // Starts with nothing selected, so ShowSelection disables the per-item controls.
    Rebuild(nullptr);
    ShowSelection();
    connect(preview_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelection(); });
    connect(add, &QPushButton::clicked, this, [this] { AddItem(false); });
    connect(addRoot, &QPushButton::clicked, this, [this] { AddItem(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteItem(); });
    connect(clear_, &QPushButton::clicked, this, [this] { ClearItems(); });
    connect(props_.caption, &QLineEdit::textChanged, this, [this](const QString &text) {
      ListViewItem *item = Selected();
      // filling_ stops ShowSelection's own loading of the fields from being written back as an
      // edit.
      if (filling_ || !item) return;
      item->caption = text.toStdString();
      preview_->currentItem()->setText(0, text);
      modified_ = true;
    });
    connect(subItems_, &QPlainTextEdit::textChanged, this, [this] {
      ListViewItem *item = Selected();
      if (filling_ || !item || !list_) return;
      QString text = subItems_->toPlainText();
      // Sub-items are stored with CRLF line breaks; ShowSelection converts them back to LF for the
      // editor. For example, "a\nb" is stored as "a\r\nb".
      text.replace("\n", "\r\n");
      item->subItems = text.toStdString();
      modified_ = true;
    });
    connect(props_.select, &QPushButton::clicked, this, [this] {
      ListViewItem *item = Selected();
      // Only a picture that EditPicture reports as chosen marks the form modified and refreshes
      // the row.
      if (!item || !EditPicture(item->icon, false)) return;
      modified_ = true;
      preview_->currentItem()->setIcon(0, IconOf(item->icon));
      ShowSelection();
    });
    connect(props_.defaultIcon, &QPushButton::clicked, this, [this] {
      ListViewItem *item = Selected();
      if (!item) return;
      // Drops the item's own icon. The button is visible only for items linked to a tree node.
      item->icon.Clear();
      modified_ = true;
      preview_->currentItem()->setIcon(0, {});
      ShowSelection();
    });
    connect(associated_, &QPushButton::clicked, this, [this] { EditAssociatedItems(); });
    connect(ok, &QPushButton::clicked, this, [this] {
      // OK alone is not enough for Confirmed; at least one edit must also have set modified_.
      accepted_ = true;
      accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }

  // True only after OK and at least one change; the caller writes the working copy back only then.
  bool Confirmed() const { return accepted_ && modified_; }

 private:
  // The preview rows stand for list items or tree nodes.
  ListViewItem *Selected() const {
    QTreeWidgetItem *row = preview_->currentItem();
    if (!row) return nullptr;
    // Rebuild adds one top-level row per item in item order, so a row's index is the item's index.
    if (list_) {
      const int index = preview_->indexOfTopLevelItem(row);
      return index >= 0 && index < static_cast<int>(list_->items.size()) ? list_->items[index].get() : nullptr;
    }
    auto found = nodeOf_.find(row);
    // A tree row whose node has no item record gives null, which disables the item controls.
    return found != nodeOf_.end() && found->second->item ? found->second->item.get() : nullptr;
  }
  TreeNode *SelectedNode() const {
    // Unlike Selected, this returns the node even when it has no item.
    auto found = preview_->currentItem() ? nodeOf_.find(preview_->currentItem()) : nodeOf_.end();
    return found == nodeOf_.end() ? nullptr : found->second;
  }

  // Shows the working control's items afresh, selecting the row of select (a record or node).
  void Rebuild(const void *select) {
    // Clearing the preview frees its rows, so the row-to-node map is emptied with it.
    preview_->clear();
    nodeOf_.clear();
    QTreeWidgetItem *current = nullptr;
    if (list_) {
      for (const auto &item : list_->items) {
        auto *row = new QTreeWidgetItem(preview_, {QString::fromStdString(item->caption)});
        // The icon is the one the list control resolves for the item; none may be returned.
        const Picture *icon = list_->ItemIcon(*item);
        if (icon) row->setIcon(0, IconOf(*icon));
        if (item.get() == select) current = row;
      }
    } else {
      // std::function lets the lambda call itself for child nodes.
      std::function<void(QTreeWidgetItem *, const std::vector<std::unique_ptr<TreeNode>> &)> add =
          [&](QTreeWidgetItem *parent, const std::vector<std::unique_ptr<TreeNode>> &nodes) {
            for (const auto &node : nodes) {
              auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(preview_);
              row->setText(0, QString::fromStdString(node->Text()));
              if (node->item) row->setIcon(0, IconOf(node->item->icon));
              nodeOf_[row] = node.get();
              if (node.get() == select) current = row;
              add(row, node->nodes);
              // Every node is expanded, so the whole tree is visible.
              row->setExpanded(true);
            }
          };
      add(nullptr, tree_->nodes);
    }
    // If no row matched select, or select is null, nothing is current.
    preview_->setCurrentItem(current);
  }

  void ShowSelection() {
    // Set for the whole refresh so the field change signals do not write back into the item.
    filling_ = true;
    ListViewItem *item = Selected();
    // For a tree only root nodes are counted, which is enough to tell whether Clear has anything
    // to remove.
    const int count = list_ ? static_cast<int>(list_->items.size()) : static_cast<int>(tree_->nodes.size());
    clear_->setEnabled(count > 0);
    delete_->setEnabled(item != nullptr);
    props_.select->setEnabled(item != nullptr);
    props_.group->setEnabled(item != nullptr);
    associated_->setEnabled(item != nullptr);
    subItems_->clear();
    // Hidden by default and shown again below only for a list item linked to a tree node.
    props_.defaultIcon->hide();
    ShowItemProperties(props_, item);
    if (item) {
      QString sub = QString::fromStdString(item->subItems);
      sub.replace("\r\n", "\n");
      subItems_->setPlainText(sub);
      // An item that stands for a tree node takes only its icon and report texts here.
      const bool linked = list_ && item->linkedNode;
      // A linked item keeps its caption and both action lists locked.
      for (QWidget *w : std::initializer_list<QWidget *>{props_.caption, props_.box[0], props_.box[1],
                                                         props_.edit[0], props_.edit[1]})
        w->setEnabled(!linked);
      props_.defaultIcon->setVisible(linked);
    }
    filling_ = false;
  }

  void AddItem(bool root) {
    // A list item gets the first "ListItem" name not used by any item and is appended at the end.
    if (list_) {
      std::set<std::string> names;
      for (const auto &item : list_->items) names.insert(item->name);
      list_->items.push_back(NewItem(FirstFreeName("ListItem", names)));
      Rebuild(list_->items.back().get());
    } else {
      // A new node goes under the selected node. It goes to the root when Add Root was pressed or
      // when nothing is selected.
      TreeNode *parent = root ? nullptr : SelectedNode();
      auto &siblings = parent ? parent->nodes : tree_->nodes;
      std::set<std::string> names;
      for (const auto &node : siblings)
        if (node->item) names.insert(node->item->name);
      auto node = std::make_unique<TreeNode>();
      node->item = NewItem(FirstFreeName("TreeNode", names));
      node->parent = parent;
      if (parent && parent->item) {
        // The parent's list items follow its nodes: the first stand for the earlier children.
        auto &children = parent->item->children;
        // A parent with no list entries yet first gets one per existing child, so the index
        // pairing holds. Example: two children and an empty list become two entries, and the new
        // node adds a third.
        if (children.empty())
          for (const auto &earlier : parent->nodes) children.push_back(NewItem(earlier->Text()));
        auto entry = std::make_unique<ListViewItem>();
        entry->caption = node->item->caption;
        children.push_back(std::move(entry));
      }
      TreeNode *added = node.get();
      siblings.push_back(std::move(node));
      Rebuild(added);
    }
    modified_ = true;
    ShowSelection();
  }

  void DeleteItem() {
    if (list_) {
      ListViewItem *item = Selected();
      if (!item) return;
      // Items linked to tree nodes are refused; only unlinked items can be deleted here.
      if (item->linkedNode) {
        CurrentUi().MessageBox("Can not delete the item that is associated with a TreeVeiw item.", "Delete Item",
                               MessageIcon::Information);
        return;
      }
      // The selected row's top-level index is the item's index, as in Selected.
      list_->DeleteItem(static_cast<size_t>(preview_->indexOfTopLevelItem(preview_->currentItem())));
      Rebuild(nullptr);
    } else {
      TreeNode *node = SelectedNode();
      if (!node) return;
      TreeNode *parent = node->parent;
      auto &siblings = parent ? parent->nodes : tree_->nodes;
      size_t index = 0;
      while (index < siblings.size() && siblings[index].get() != node) ++index;
      if (parent && parent->item && index < parent->item->children.size())
        parent->item->children.erase(parent->item->children.begin() + static_cast<long>(index));
      tree_->DeleteNode(node);
      Rebuild(nullptr);
    }
    modified_ = true;
    ShowSelection();
  }

  void ClearItems() {
    if (list_) {
      if (list_->items.empty()) return;
      // Walks from the end so the indexes still to visit stay valid while items are removed.
      // Linked items stay. For [A, B(linked), C], C is deleted, then A.
      for (size_t i = list_->items.size(); i-- > 0;)
        if (!list_->items[i]->linkedNode) list_->DeleteItem(i);
    } else {
      // An already empty control returns early without marking the form modified.
      if (tree_->nodes.empty()) return;
      tree_->ClearNodes();
    }
    modified_ = true;
    Rebuild(nullptr);
    ShowSelection();
  }

  void EditItemActions(int which) {
    ListViewItem *item = Selected();
    // The form is marked modified only when the action editor reports a change.
    if (item && EditItemActionList(*item, which, props_.box[static_cast<size_t>(which)])) modified_ = true;
  }

  // The items the associated ListView shows while the selected node is selected.
  void EditAssociatedItems() {
    TreeNode *node = SelectedNode();
    if (!node || !node->item) return;
    // The associated ListView is looked up by path on the main window's live page, not on the
    // working copy.
    DesignerMainWindow *window = DesignerMainWindow::Instance();
    AuObject *associated = window ? FindObjectByPath(window->LivePage().page(), tree_->associatedListView) : nullptr;
    auto *shown = associated ? dynamic_cast<ListViewControl *>(associated->control.get()) : nullptr;
    // Only a message is shown. Editing still goes ahead, with the temporary list's own icon sizes.
    if (!shown || associated->objectType != kListView)
      CurrentUi().MessageBox(
          "The TreeView has no Associated ListView, you can set the AssociatedListView property of the TreeView.",
          "Associated ListView", MessageIcon::Information);
    // The temporary list uses the shown ListView's icon size, so previews match what that view
    // displays.
    ListViewControl temporary;
    if (shown) {
      temporary.iconWidth = shown->iconWidth;
      temporary.iconHeight = shown->iconHeight;
    }
    TreeNode *was = tree_->selectedNode;
    // FillListView fills from the tree's selected node, so this node is made selected just for the
    // fill and the old selection is put back.
    tree_->selectedNode = node;
    tree_->FillListView(temporary);
    tree_->selectedNode = was;
    // A nested form in list mode edits the temporary list. Its changes reach the node only on a
    // confirmed close.
    ViewItemsForm nested(&temporary, nullptr);
    nested.move(x() + 40, y() + 40);
    nested.exec();
    if (nested.Confirmed()) {
      std::vector<std::unique_ptr<ListViewItem>> children;
      for (const auto &item : temporary.items) {
        auto copy = CopyListViewItem(*item);
        // Copying stops at the first item that cannot be copied; the items before it are kept.
        if (!copy) break;
        children.push_back(std::move(copy));
      }
      node->item->children = std::move(children);
      modified_ = true;
    }
    // temporary is destroyed on return. The tree's filledList, if it points at it, and temporary's
    // filledBy are both cleared here.
    if (tree_->filledList == &temporary) tree_->filledList = nullptr;
    temporary.filledBy = nullptr;
  }

  // Exactly one of list_ and tree_ is non-null. Both point at a control owned by the caller.
  ListViewControl *list_;
  TreeViewControl *tree_;
  // Maps each preview row to its node; it is refilled on every Rebuild.
  std::map<QTreeWidgetItem *, TreeNode *> nodeOf_;
  QTreeWidget *preview_;
  QPushButton *delete_, *clear_, *associated_;
  ItemProperties props_;
  QLabel *subItemsLabel_;
  QPlainTextEdit *subItems_;
  bool accepted_ = false, modified_ = false, filling_ = false;
};

}  // namespace

// Edits a working copy of a ListView or TreeView control. The object changes only when the form is
// confirmed and the copy back succeeds; then the view is rebuilt. Other object types return false.
// The form is moved only when left and top are both non-zero, so (0, 200) keeps the default
// position.
bool EditViewItems(AuObject &object, int left, int top) {
  if (object.objectType == kListView) {
    auto *view = dynamic_cast<ListViewControl *>(object.control.get());
    if (!view) return false;
    ListViewControl working;
    if (!CopyControl(*view, working)) return false;
    // Links to tree nodes are not part of the class block.
    for (size_t i = 0; i < working.items.size() && i < view->items.size(); ++i)
      working.items[i]->linkedNode = view->items[i]->linkedNode;
    ViewItemsForm form(&working, nullptr);
    if (left != 0 && top != 0) form.move(left, top);
    form.exec();
    // Short-circuits: an unconfirmed form never reaches the write-back.
    if (!form.Confirmed() || !CopyControl(working, *view)) return false;
    view->RebuildItems();
    return true;
  }
  if (object.objectType == kTreeView) {
    auto *tree = dynamic_cast<TreeViewControl *>(object.control.get());
    if (!tree) return false;
    TreeViewControl working;
    if (!CopyControl(*tree, working)) return false;
    // For a tree no links are carried over; the whole node structure travels in the class block.
    ViewItemsForm form(nullptr, &working);
    if (left != 0 && top != 0) form.move(left, top);
    form.exec();
    if (!form.Confirmed() || !CopyControl(working, *tree)) return false;
    tree->RebuildNodes(true);
    return true;
  }
  return false;
}

}  // namespace autorun
