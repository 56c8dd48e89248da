// The designer's main window: menus and tool bars with every designer command, the palette of
// object kinds, the project tree (project, pages, objects), the inspector grid, the host of the
// design surface and, parked out of sight, the one live page window that holds the page being
// edited with its real controls. It also owns the operations other designer parts call (the
// project file chooser, colour and boolean texts, the modified flags, the tree maintenance) and the
// project's life cycle (new, open, save, test).
//
// One instance, made by the program in designer mode; everything runs on the user-interface
// thread. The window owns the live page window (which owns the loaded page's records) and the
// design surface; the project itself is the program-wide Project().
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "autorun/inspector/inspector.h"
#include "autorun/records.h"
#include "autorun/ui/message_timer.h"
#include "autorun/ui/object_file.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTableWidget;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QIcon;
class QImage;
class QListWidget;
class QPoint;

namespace autorun {

class PageWindow;
class Inspector;
class InspectorHost;
class DesignSurface;
class FilesTree;
struct FormData;

struct RecentProject {
  std::string name, folder;
};

// "True" or "False".
std::string BoolText(bool value);
// The name under which the colour list shows the colour (standard, extended and system colours,
// exact value), else "Custom".
std::string ColorDisplayName(Color color);
// The kind's icon in the small image list; -1 for a kind outside 0-35.
int ObjectKindIcon(int kind);
// The picture at index of the small image list (16 x 16: the tree's, the palette's and the action
// kinds' icons); a null icon for an index that holds none.
QIcon SmallImage(int index);

// A private profile file: sets section/key (compared without regard to case) in place, keeping
// the file's other keys and sections; the file is made when missing. False when it cannot be
// written.
bool WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value);

class DesignerMainWindow : public QMainWindow {
 public:
  DesignerMainWindow();
  ~DesignerMainWindow() override;

  static DesignerMainWindow *Instance();  // the window alive, or null

  // Parts reached by the surface and by tests.
  PageWindow &LivePage() { return *livePage_; }
  DesignSurface &Surface() { return *surface_; }
  QTreeWidget *Tree() const { return tree_; }
  QTableWidget *Inspector() const { return inspector_; }
  QLineEdit *KeySink() const { return edit2_; }
  QScrollArea *DesignHost() const { return host_; }
  QAction *Command(const std::string &name) const;  // by menu caption without "..." ("Save", "Align Left")
  QMenu *Menu(const std::string &name) const;        // "File", "Edit", "Page", "View", "Tools", "Help", "Reopen"
  QToolBar *ToolBar() const { return toolBar1_; }
  QToolBar *Palette() const { return palette_; }
  QTabWidget *Sidebar() const { return pageControl2_; }
  FilesTree *Files() const { return filesTree_; }  // the "Files" tab
  QTabWidget *TemplateTabs() const { return pageControl1_; }
  int MenuBarHeight() const { return menuBarHeight_; }

  // The palette: the kind of the button down, -1 for Select; pressing a kind (-1: Select).
  int PaletteKind() const;
  void PressPalette(int kind);

  // Designer helpers.
  bool CommitInspectorEdit();
  void SetPageModified(bool modified);
  void SetProjectModified(bool modified);
  bool SelectProjectFile(std::string &path, const std::string &filter);
  bool SelectSoundFile(std::string &path) { return SelectProjectFile(path, kSoundFileFilter); }
  bool SelectPictureFile(std::string &path) { return SelectProjectFile(path, kPictureFileFilter); }
  bool SelectObjectFile(std::string &path) { return SelectProjectFile(path, kObjectFileFilter); }
  bool SelectAnyFile(std::string &path) { return SelectProjectFile(path, kAnyFileFilter); }
  bool SelectPdfFile(std::string &path) { return SelectProjectFile(path, kPdfFileFilter); }
  bool SelectFlashFile(std::string &path) { return SelectProjectFile(path, kFlashFileFilter); }
  // A folder inside the project through the folder browser (title "Select Folder" when empty),
  // starting at relative when that folder exists; the choice relative to the project ("/sub").
  bool SelectProjectSubfolder(std::string &relative, const std::string &title);

  // The project tree.
  void BuildProjectTree();
  void AddObjectNode(QTreeWidgetItem *parent, AuObject &object);
  void SyncObjectNodes(QTreeWidgetItem *node, AuObject &object);
  void ReorderChildNodes(QTreeWidgetItem *node);
  void UpdatePageCaptions();
  void UpdatePageIcons();
  void ClearObjectMarks();
  QTreeWidgetItem *ProjectNode() const;
  QTreeWidgetItem *PageNode(int index) const;
  int PageIndexOf(const QTreeWidgetItem *node) const;  // the page of a page or object node; -1
  AuObject *ObjectOfNode(const QTreeWidgetItem *node) const;
  int CurrentPage() const { return currentPage_; }     // the loaded page (CurrentPageNode); -1
  bool PageModified() const;
  // The object whose node is selected (the primary object); null when a page or the project is.
  AuObject *PrimaryObject() const;
  // Selects a node; fromSurface keeps the objects' marks.
  void SelectNode(QTreeWidgetItem *node, bool fromSurface);
  // The parent of an object of the loaded page (the root for a top-level object); null for the root.
  AuObject *ParentOf(const AuObject &object) const;

  // Commands of this window.
  void DeleteCommand();
  void UpdateFileMenu();
  void UpdateEditMenu();
  void UpdatePageMenu();
  void ReopenRecentClick(int index);

  // The project's life cycle.
  bool IsProjectModified() const;
  // Marks the project shown as the new one-page project made in place of a missing or refused data
  // file: Save writes it, but until the user changes it, closing asks nothing. A change through
  // SetPageModified or SetProjectModified ends the mark.
  void MarkUntouchedNewProject() { untouchedNewProject_ = true; }
  bool SaveProject();
  bool OpenProjectFolder(std::string folder);
  bool AskSaveChanges();
  void NewProjectCommand();
  void OpenCommand();
  void SaveAndTestCommand();
  bool SelectCdIcon();
  // Refreshes the project's player and gives it the icon file (when named and present) and the
  // three version texts, each held to 100 characters; false (shown) when that fails.
  bool UpdateExeFileInfo(const std::string &iconFile, const std::string &description, const std::string &company,
                         const std::string &legal);
  void ShowProjectDir();

  std::array<RecentProject, 10> recent;
  void AddRecentProject(const std::string &name, const std::string &folder);

  // The page commands (page_commands.cpp). The preview runs the loaded page in run mode in a
  // modal window of its own and returns when that window has closed.
  void AddPageCommand(bool duplicate);
  void DeletePageCommand();
  void MovePageCommand(int step);  // -1 up, +1 down
  void PreviewPageCommand();
  // "Page" and the first number from 1 that no page bears.
  static std::string NewPageName();

  // The designer settings file AppDir/"Cantiva.ini" and the clipboard and object files
  // (designer_stores.cpp).
  bool displayGrid = true;
  Color designerBackColor = static_cast<Color>(0xFF000018);  // the system tooltip background
  void LoadDesignerSettings();
  void SaveDesignerSettings();
  void LoadRecentProjects();
  void SaveRecentProjects();
  void DisplayGridCommand();
  void GridSizeCommand();
  void BackgroundColorCommand();
  bool CopyCommand();
  void PasteCommand();
  void CutCommand();
  bool ClipboardHasObjects() const;
  void SaveObjectCommand();
  void LoadObjectCommand();
  // The object file writer: magic, kind byte, the object's record with its children.
  static bool SaveObjectToFile(AuObject &object, const std::string &file);

  // The program copied into the project folder as its player: the running program (tests name
  // the built one).
  std::string programPath;
  // The started player of Save and Test; tests replace it.
  std::function<bool(const std::string &program)> startPlayer;
  // Starts a player the designer wrote (startPlayer when set); one that cannot start or ends with
  // an error is reported in a message box (player_launch.h).
  bool LaunchPlayer(const std::string &program);

  // Rebuilds the property inspector's rows for the selected node.
  void FillInspector();
  InspectorHost &InspectorHostOf() { return *inspectorHost_; }

  // Save As and publishing (publishing.cpp). CopyProjectToFolder returns the folder that received
  // the copy, or empty when cancelled, refused or failed.
  std::string CopyProjectToFolder();
  void SaveAsCommand();
  bool PublishSingleExe();
  void PublishCommand();

  // Object templates: the template strip (template_strip.cpp) and page templates.
  QListWidget *TemplateList() const { return listView1_; }
  void BuildTemplateTabs();
  void FillTemplateList();
  // The 64 x 48 preview of an object; false (preview unchanged) when the copy cannot be made.
  bool RenderTemplatePreview(AuObject &object, QImage &preview);
  std::string NextTemplateName(int kind) const;
  void AddObjectToTemplatesCommand();
  // Adds the object of a template file at a point of the surface's picture; false when nothing
  // was added.
  bool DropTemplate(const std::string &file, QPoint point);
  void LoadTemplateCommand();
  void PageTemplatesCommand();

  // The new-project wizard (wizard.cpp) and the About and What's New windows (about_box.cpp).
  void ProjectWizardCommand();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void BuildMenus();
  void BuildPalette();
  void BuildLayout();
  QAction *AddCommand(QMenu *menu, const std::string &caption, const std::string &shortcut,
                      const std::string &hint, std::function<void()> run, bool commitFirst = true);
  void TreeSelectionChanged(QTreeWidgetItem *node);
  void LoadLivePage(int index);
  void CenterDesignSurface();
  void FirstTimerTick();
  void UpdateNodeIcon(QTreeWidgetItem *node);
  void ClearTreeAndInspector();
  void ParkLivePage();
  bool CopyPlayerIfOutdated(int failNumber, bool customMessage);

  std::unique_ptr<PageWindow> livePage_;
  DesignSurface *surface_ = nullptr;
  QTreeWidget *tree_ = nullptr;
  QTableWidget *inspector_ = nullptr;
  FilesTree *filesTree_ = nullptr;
  QTabWidget *pageControl2_ = nullptr;
  QTabWidget *pageControl1_ = nullptr;
  QListWidget *listView1_ = nullptr;
  QScrollArea *host_ = nullptr;
  QWidget *hostContent_ = nullptr;
  QWidget *parking_ = nullptr;  // ScrollBox7: the live page window's out-of-sight parent
  QLineEdit *edit2_ = nullptr;
  QToolBar *toolBar1_ = nullptr;
  QToolBar *palette_ = nullptr;
  QActionGroup *paletteGroup_ = nullptr;
  QAction *selectButton_ = nullptr;
  std::map<std::string, QAction *> commands_;
  std::map<std::string, QMenu *> menus_;
  MessageTimer timer1_{100};
  int menuBarHeight_ = 0;
  int currentPage_ = -1;
  std::unique_ptr<InspectorHost> inspectorHost_;
  std::unique_ptr<autorun::Inspector> inspectorLogic_;
  bool untouchedNewProject_ = false;
  bool selectingFromSurface_ = false;
  bool settingSelection_ = false;
  void RenumberPageNodes();
  QTreeWidgetItem *AddPageNode(int index);
  int copyOriginLeft_ = 0, copyOriginTop_ = 0, pasteOffset_ = 0;
};

// The MIME type that carries the clipboard block of copied objects.
inline constexpr const char *kObjectsClipboardFormat = "application/x-CantivaIIObjects";

}  // namespace autorun
