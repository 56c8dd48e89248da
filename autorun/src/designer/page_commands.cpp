// The Page menu: pages added, duplicated, deleted and moved, and the preview of the loaded page.
// The page list, the page nodes of the tree and the live page window are kept consistent: a
// page node's number is its index in the page list, and the loaded page (currentPage_) follows
// its record when pages move.
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/inspector/inspector.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/page.h"
#include "autorun/project.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/page_window.h"

namespace autorun {

std::string DesignerMainWindow::NewPageName() {
  const auto &pages = Project().pages;
  auto taken = [&](const std::string &name) {
    for (const auto &page : pages)
      if (page->name == name) return true;
    return false;
  };
  // Past 10000 the count goes on, so that a unique name always results.
  for (size_t n = 1;; ++n) {
    std::string name = "Page" + std::to_string(n);
    if (!taken(name)) return name;
  }
}

void DesignerMainWindow::AddPageCommand(bool duplicate) {
  if (duplicate && PageIndexOf(tree_->currentItem()) < 0) return;
  MenuProject &project = Project();
  PageForm &live = livePage_->page();
  auto record = std::make_unique<FormData>();
  record->name = NewPageName();
  FormData &entry = *record;
  project.pages.push_back(std::move(record));
  const int index = static_cast<int>(project.pages.size()) - 1;
  if (live.pageModified && currentPage_ >= 0 && currentPage_ < index &&
      !StorePage(live, *project.pages[static_cast<size_t>(currentPage_)])) {
    project.pages.pop_back();
    return;
  }
  bool stored;
  if (duplicate) {
    stored = StorePage(live, entry);
  } else {
    // A fresh page body; the live window then loads it through the selection below, as it
    // would after resetting itself.
    PageForm fresh;
    ResetPage(fresh, entry.name);
    stored = StorePage(fresh, entry);
  }
  if (!stored) {
    project.pages.pop_back();
    return;
  }
  QTreeWidgetItem *node = AddPageNode(index);
  SelectNode(node, false);
  UpdatePageCaptions();
  SetProjectModified(true);
}

void DesignerMainWindow::DeletePageCommand() {
  MenuProject &project = Project();
  const int index = PageIndexOf(tree_->currentItem());
  if (index < 0 || index >= static_cast<int>(project.pages.size())) return;
  if (CurrentUi().Ask("Delete current page, continue?", "Delete Page", false, MessageIcon::Question) != Answer::Yes)
    return;
  // The live window holds the page that goes: it is not stored again.
  currentPage_ = -1;
  QTreeWidgetItem *node = PageNode(index);
  settingSelection_ = true;
  inspectorLogic_->Clear();
  std::function<void(AuObject &)> unlink = [&](AuObject &object) {
    object.treeNode = nullptr;
    for (auto &child : object.children) unlink(*child);
  };
  unlink(livePage_->page().rootObject);
  delete node;
  settingSelection_ = false;
  project.pages.erase(project.pages.begin() + index);
  RenumberPageNodes();
  UpdatePageCaptions();
  SetProjectModified(true);
  const int count = static_cast<int>(project.pages.size());
  QTreeWidgetItem *next = count == 0 ? ProjectNode() : PageNode(index < count ? index : count - 1);
  SelectNode(next, false);
}

void DesignerMainWindow::MovePageCommand(int step) {
  QTreeWidgetItem *node = tree_->currentItem();
  if (!node || node != PageNode(PageIndexOf(node))) return;  // a page node only
  MenuProject &project = Project();
  const int from = PageIndexOf(node), to = from + step;
  if (to < 0 || to >= static_cast<int>(project.pages.size())) return;
  const FormData *loaded =
      currentPage_ >= 0 && currentPage_ < static_cast<int>(project.pages.size()) ? project.pages[static_cast<size_t>(currentPage_)].get() : nullptr;
  MovePage(from, to);
  QTreeWidgetItem *projectNode = ProjectNode();
  settingSelection_ = true;
  const bool expanded = node->isExpanded();
  projectNode->insertChild(to, projectNode->takeChild(from));
  node->setExpanded(expanded);
  tree_->setCurrentItem(node);
  settingSelection_ = false;
  RenumberPageNodes();
  for (size_t i = 0; i < project.pages.size(); ++i)
    if (project.pages[i].get() == loaded) currentPage_ = static_cast<int>(i);
  UpdatePageCaptions();
  SetProjectModified(true);
}

void DesignerMainWindow::PreviewPageCommand() {
  if (PageIndexOf(tree_->currentItem()) < 0) return;
  auto stream = std::make_unique<MemoryStream>();
  if (!SavePageToStream(livePage_->page(), stream.get())) return;
  stream->Seek(0);
  auto window = std::make_unique<PageWindow>();
  window->isPreview = true;
  Globals().previewMode = true;
  if (!window->LoadPageStream(stream.get())) {
    Globals().previewMode = false;
    return;
  }
  stream.reset();
  window->freeOnClose = false;
  window->isModal = true;
  window->ShowModal();
  StopAllSounds();
  // An Exit in the preview ends only the preview.
  Globals().quitRequested = false;
  Globals().previewMode = false;
  window.reset();
}

}  // namespace autorun
