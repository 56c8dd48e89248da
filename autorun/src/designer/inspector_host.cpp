/*
 * Adapts the designer's main window to the InspectorHost interface, so that the property inspector
 * reaches the selection, the live page, the modification flags and the editing dialogs only
 * through this object. Most methods forward to the window, to its design surface or to free editor
 * functions. The only state is the tree node last taken by TakeSelection. The selection queries
 * read that node through Shown, which returns null once the node has left the tree, so
 * TakeSelection must run before them.
 */
#include "autorun/designer/inspector_host.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/editors.h"
#include "autorun/designer/main_window.h"
#include "autorun/ui/page_window.h"

namespace autorun {

namespace {

// Holds a reference to the window, so the window must outlive it.
class MainWindowHost : public InspectorHost {
 public:
  explicit MainWindowHost(DesignerMainWindow &window) : window_(window) {}

  // The tree's current node may already be the next one while the edit of the shown one is
  // committed, so the shown node is kept, and used only while the tree still holds it.
  void TakeSelection() override { shown_ = window_.Tree()->currentItem(); }
  // Returns 0 for the project node, 1 for a page node, 2 for any other node and -1 for no live
  // selection. A node counts as a page when the page node at its page index is the node itself.
  int SelectedLevel() override {
    const QTreeWidgetItem *node = Shown();
    if (!node) return -1;
    if (node == window_.ProjectNode()) return 0;
    return window_.PageNode(window_.PageIndexOf(node)) == node ? 1 : 2;
  }
  // A page carries data once it is the loaded page.
  FormData *SelectedPage() override {
    // Only the loaded page returns data; another page, a node outside any page or an index beyond
    // the pages list gives null.
    const int index = window_.PageIndexOf(Shown());
    if (index < 0 || index != window_.CurrentPage() || index >= static_cast<int>(Project().pages.size()))
      return nullptr;
    return Project().pages[index].get();
  }
  AuObject *SelectedObject() override { return window_.ObjectOfNode(Shown()); }
  PageForm &LivePage() override { return window_.LivePage().page(); }
  void SetPageModified(bool modified) override { window_.SetPageModified(modified); }
  void SetProjectModified(bool modified) override { window_.SetProjectModified(modified); }
  void RefreshDesignSurface() override { window_.Surface().RefreshDesignSurface(); }
  // Mirrors the page frame first and then redraws, so the surface shows the new frame.
  void TakePageFrame() override {
    window_.Surface().MirrorPageFrame();
    window_.Surface().RefreshDesignSurface();
  }
  void SetObjectNodeText(AuObject &object, const std::string &text) override {
    // treeNode is stored untyped and cast back to a tree item; an object with no node is skipped.
    if (auto *node = static_cast<QTreeWidgetItem *>(object.treeNode)) node->setText(0, QString::fromStdString(text));
  }
  void SetProjectNodeText(const std::string &text) override {
    if (QTreeWidgetItem *node = window_.ProjectNode()) node->setText(0, QString::fromStdString(text));
  }
  void UpdatePageCaptions() override { window_.UpdatePageCaptions(); }
  std::string ColorDisplayName(Color color) override { return autorun::ColorDisplayName(color); }
  bool SelectCdIcon() override { return window_.SelectCdIcon(); }
  bool EditActions(AuActions &list, const std::string &caption, bool projectLevel) override {
    // projectLevel comes before the caption in the forwarded call, unlike in this method's own
    // parameters.
    return autorun::EditActions(list, projectLevel, 0, 0, caption);
  }
  std::string CursorName(int16_t cursor) override { return autorun::CursorName(cursor); }
  bool SelectCursor(int16_t &cursor) override { return autorun::SelectCursor(cursor); }
  bool EditFileInfo() override { return autorun::EditFileInfo(); }
  bool EditMenu(MenuItems &items) override { return autorun::EditMenu(items); }
  bool EditStatusBar(std::vector<StatusPanel> &panels) override { return autorun::EditStatusBar(panels); }
  bool EditListColumns(ListViewControl &view) override { return autorun::EditListColumns(view); }
  bool SelectColor(Color &color) override { return autorun::SelectColor(color); }
  bool PickFont(Font &font) override { return autorun::PickFont(font); }
  bool EditPicture(Picture &picture, bool iconsOnly) override { return autorun::EditPicture(picture, iconsOnly); }
  bool EditText(std::string &text) override { return autorun::EditText(text); }
  bool EditRichText(RichTextControl &rich) override { return autorun::EditRichText(rich); }
  bool EditListItems(AuObject &object) override { return autorun::EditListItems(object); }
  bool EditViewItems(AuObject &object) override { return autorun::EditViewItems(object, 0, 0); }
  bool SelectProjectFile(std::string &path, const std::string &filter) override {
    return window_.SelectProjectFile(path, filter);
  }
  bool SelectProjectSubfolder(std::string &relative) override { return window_.SelectProjectSubfolder(relative, ""); }
  // The design surface's new-sheet command acts on the primary selection, which is the notebook
  // while its rows are shown.
  bool AddTabSheet(AuObject &notebook) override {
    if (window_.PrimaryObject() != &notebook) return false;
    // Success is judged by the notebook's child count growing; e.g. 3 sheets before and 4 after
    // returns true.
    const size_t before = notebook.children.size();
    window_.Surface().NewTabSheet();
    return notebook.children.size() > before;
  }

 private:
  // Walks the whole tree on every call, comparing pointers only, so a node that was deleted is
  // never dereferenced.
  QTreeWidgetItem *Shown() const {
    for (QTreeWidgetItemIterator it(window_.Tree()); *it; ++it)
      if (*it == shown_) return shown_;
    return nullptr;
  }

  DesignerMainWindow &window_;
  // Null until TakeSelection runs; it can go stale when the tree changes, which Shown checks for.
  QTreeWidgetItem *shown_ = nullptr;
};

}  // namespace

// Ownership passes to the caller, and the host keeps a reference to window, which must outlive it.
std::unique_ptr<InspectorHost> MakeInspectorHost(DesignerMainWindow &window) {
  return std::make_unique<MainWindowHost>(window);
}

}  // namespace autorun
