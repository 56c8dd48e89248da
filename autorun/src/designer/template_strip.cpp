// The object template strip at the bottom of the main window (one tab per group of
// AppDir/Templates/Objects, an icon list of the active group's templates), Add Object to
// Templates, a template dropped onto the design surface, and the page commands that use page
// templates (Load Template..., Tools > Page Templates...).
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/designer/templates.h"
#include "autorun/figure_controls.h"
#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/page.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "autorun/stream.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// The tab caption is the group's folder name, so the folder is that caption joined to the object
// templates directory; with no tabs the result is empty.
std::string ActiveGroupFolder(QTabWidget *tabs) {
  if (!tabs || tabs->count() == 0) return {};
  return JoinPath(ObjectTemplatesDir(), tabs->tabText(tabs->currentIndex()).toStdString());
}

// The group's name: its folder name without everything up to and including the first "_".
std::string GroupName(const std::string &caption) {
  // For example "01_Background" gives "Background" and "a_b_c" gives "b_c"; a caption with no
  // underscore is returned unchanged.
  const size_t underscore = caption.find('_');
  return underscore == std::string::npos ? caption : caption.substr(underscore + 1);
}

}  // namespace

// The list is moved onto the window before the tabs are deleted, because a tab owns its child
// widgets and deleting it would destroy the list. Signals are blocked while tabs are removed and
// added, and the list is filled once at the end.
void DesignerMainWindow::BuildTemplateTabs() {
  const QSignalBlocker block(pageControl1_);
  listView1_->setParent(this);
  listView1_->hide();
  while (pageControl1_->count() > 0) {
    QWidget *tab = pageControl1_->widget(0);
    pageControl1_->removeTab(0);
    delete tab;
  }
  for (const std::string &group : TemplateGroups(ObjectTemplatesDir()))
    pageControl1_->addTab(new QWidget, QString::fromStdString(group));
  if (pageControl1_->count() == 0) {
    listView1_->hide();
    return;
  }
  listView1_->show();
  pageControl1_->setCurrentIndex(0);
  FillTemplateList();
}

void DesignerMainWindow::FillTemplateList() {
  if (pageControl1_->count() == 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The one list moves into the active tab and fills it.
  QWidget *tab = pageControl1_->currentWidget();
  // The single list moves into whichever tab is active; a tab gets its margin-free layout the
  // first time the list enters it.
  if (listView1_->parentWidget() != tab) {
    if (!tab->layout()) {
      auto *layout = new QVBoxLayout(tab);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    tab->layout()->addWidget(listView1_);
    listView1_->show();
  }
  listView1_->clear();
  const std::string folder = ActiveGroupFolder(pageControl1_);
  std::vector<std::string> files;
  ListFolder(folder, false, true, files);
  for (const std::string &name : files) {
    QImage preview;
    const std::string file = JoinPath(folder, name);
    // A file whose preview cannot be loaded gets no item. The item's UserRole data holds the full
    // path of the file.
    if (!LoadObjectTemplatePreview(file, &preview)) continue;
    auto *item = new QListWidgetItem(QIcon(QPixmap::fromImage(preview)), QString::fromStdString(name));
    item->setData(Qt::UserRole, QString::fromStdString(file));
    listView1_->addItem(item);
  }
  QApplication::restoreOverrideCursor();
}

std::string DesignerMainWindow::NextTemplateName(int kind) const {
  return NextNumberedName(ActiveGroupFolder(pageControl1_), ObjectTypeName(kind));
}

// Writes the object and reads it back into a copy, positioned at 0,0 and drawn on an offscreen
// widget of at least 1x1 pixels. Returns false only when the write or read fails, and then leaves
// preview unchanged; when no view is built, MakePreview receives an empty picture.
bool DesignerMainWindow::RenderTemplatePreview(AuObject &object, QImage &preview) {
  // A copy of the object in run mode, so that what loads only in the player shows.
  MemoryStream stream;
  if (!WriteAuObject(&stream, object)) return false;
  stream.Seek(0);
  PageForm &page = livePage_->page();
  std::unique_ptr<AuObject> copy = NewAuObject();
  if (!ReadAuObject(&stream, *copy, page.rootObject.control.get(), false, &page) || !copy->control) return false;
  QWidget scratch;  // ScrollBox8
  scratch.setAttribute(Qt::WA_DontShowOnScreen);
  copy->control->left = 0;
  copy->control->top = 0;
  QWidget *view = BuildObjectView(*copy, &scratch);
  QImage picture;
  if (view) {
    scratch.resize(std::max(copy->control->width, 1), std::max(copy->control->height, 1));
    view->setGeometry(0, 0, scratch.width(), scratch.height());
    scratch.show();
    picture = scratch.grab().toImage();
    delete view;
  }
  preview = MakePreview(picture, kObjectPreviewWidth, kObjectPreviewHeight, 0, Qt::white);
  return true;
}

void DesignerMainWindow::AddObjectToTemplatesCommand() {
  AuObject *primary = PrimaryObject();
  // Every selected sibling of the primary object is added, not just the primary one; splitters and
  // tab sheets are skipped.
  if (!primary || pageControl1_->count() == 0) return;
  if (CurrentUi().Ask("Add selected object(s) to current object template group, continue?", "Confirm", false,
                      MessageIcon::Question) != Answer::Yes)
    return;
  AuObject *parent = ParentOf(*primary);
  if (!parent) return;
  const std::string folder = ActiveGroupFolder(pageControl1_);
  for (auto &child : parent->children) {
    AuObject &object = *child;
    if (!object.selected || object.objectType == kSplitter || object.objectType == kTabSheet) continue;
    // The preview starts out white, so the template is saved with a blank preview even if
    // rendering fails. previewMode is set only for the duration of the render.
    QImage preview(kObjectPreviewWidth, kObjectPreviewHeight, QImage::Format_RGB32);
    preview.fill(Qt::white);
    Globals().previewMode = true;
    RenderTemplatePreview(object, preview);
    Globals().previewMode = false;
    SaveObjectTemplate(JoinPath(folder, NextTemplateName(object.objectType)), object, &preview);
  }
  FillTemplateList();
}

bool DesignerMainWindow::DropTemplate(const std::string &file, QPoint point) {
  if (!CommitInspectorEdit() || currentPage_ < 0) return false;
  PageForm &page = livePage_->page();
  AuObject *target = surface_->ContainerAt(point);
  if (!target || !target->control) return false;
  const QPoint origin = surface_->SurfaceOrigin(*target);
  int32_t x = point.x() - origin.x(), y = point.y() - origin.y();
  if (Globals().snapToGrid) {
    const int gx = std::max(Globals().gridSizeX, 1), gy = std::max(Globals().gridSizeY, 1);
    // Rounds to the nearest grid line: with a grid of 8, x=13 gives (13+4)/8*8 = 16 and x=11 gives
    // 15/8*8 = 8. Grid sizes below 1 count as 1.
    x = (x + gx / 2) / gx * gx;
    y = (y + gy / 2) / gy * gy;
  }
  ClearObjectMarks();
  std::unique_ptr<AuObject> made = NewAuObject();
  if (!LoadObjectTemplate(file, *made, target->control.get(), &page) || !made->control) {
    surface_->RefreshDesignSurface();
    return false;
  }
  // Image templates depend on the tab's group name. Dropped on a panel in "Background", the image
  // becomes the panel's background, with style 3, 2, 1 or 0 chosen by autoSize, stretch, center in
  // that order, and the loaded object is discarded. An icon picture in "PageIcons" becomes the
  // page icon instead.
  if (made->objectType == kImage) {
    auto *image = dynamic_cast<ImageControl *>(made->control.get());
    const std::string group = GroupName(pageControl1_->tabText(pageControl1_->currentIndex()).toStdString());
    auto *panel = dynamic_cast<PanelControl *>(target->control.get());
    if (image && group == "Background" && target->objectType == kPanel && panel) {
      panel->back.backImageStyle = image->autoSize ? 3 : image->stretch ? 2 : image->center ? 1 : 0;
      panel->back.backImage = image->picture;
      SetPageModified(true);
      surface_->RefreshDesignSurface();
      FillInspector();
      return true;
    }
    if (image && group == "PageIcons" && image->picture.className == "TIcon") {
      page.icon = image->picture;
      livePage_->setWindowIcon(QIcon(QPixmap::fromImage(DecodePicture(page.icon))));
      SetPageModified(true);
      surface_->MirrorPageFrame();
      if (tree_->currentItem() == PageNode(currentPage_)) FillInspector();
      CurrentUi().MessageBox("The page icon changed.", "Page Icon", MessageIcon::Information);
      return true;
    }
    if (image) {
      image->autoSize = false;
      image->stretch = true;
    }
  }
  made->control->left = x;
  made->control->top = y;
  // The reference stays valid after the move, because only the owning pointer moves into children
  // and the object itself stays where it is.
  AuObject &object = *made;
  target->children.push_back(std::move(made));
  object.selected = true;
  MakeChildNameUnique(*target, static_cast<int>(target->children.size()) - 1);
  object.control->left = x;
  object.control->top = y;
  object.left = x;
  object.top = y;
  // The page's root object is shown by the page node; every other container keeps its own tree
  // node.
  auto *targetNode = target == &page.rootObject ? PageNode(currentPage_) : static_cast<QTreeWidgetItem *>(target->treeNode);
  if (targetNode) AddObjectNode(targetNode, object);
  OrderChildObjects(*target);
  ReorderChildNodes(targetNode);
  SetPageModified(true);
  surface_->SyncTreeSelection();
  surface_->RefreshDesignSurface();
  edit2_->setFocus();
  return true;
}

void DesignerMainWindow::LoadTemplateCommand() {
  const int index = PageIndexOf(tree_->currentItem());
  if (index < 0) return;
  QTreeWidgetItem *node = PageNode(index);
  // When selecting the page node does not take effect, the command stops.
  if (tree_->currentItem() != node) {
    SelectNode(node, false);
    if (tree_->currentItem() != node) return;
  }
  const std::string file = ShowPageTemplates(*this, false, 0);
  if (file.empty()) return;
  PageWindow &live = *livePage_;
  // The dialog may have changed the current page; in that case nothing is loaded.
  if (currentPage_ != index) return;
  ClearObjectMarks();
  // The object nodes point into the records the load replaces: they go first and come back from
  // the page read again below.
  for (QTreeWidgetItem *child : node->takeChildren()) delete child;
  // Only a successful load is stored into the project's page record.
  if (LoadPageTemplate(file, &live)) StorePage(live.page(), *Project().pages[static_cast<size_t>(index)]);
  // Loaded or not, the page is read again from its record.
  currentPage_ = -1;
  live.page().pageModified = false;
  TreeSelectionChanged(node);
  UpdatePageIcons();
}

void DesignerMainWindow::PageTemplatesCommand() { ShowPageTemplates(*this, true, 0); }

}  // namespace autorun
