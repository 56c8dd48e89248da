/*
 * Builds and runs the designer's main window: its menus, toolbar, object palette, project tree,
 * property inspector and the scroll area that holds the design surface. One live page window holds
 * the page being edited. The tree's page nodes map to the project's page records by index. Its
 * object nodes carry raw pointers into the live page's object records, and each record's treeNode
 * points back at its node. A change of tree selection first commits any pending inspector edit. If
 * the edit is refused, the selection reverts. Otherwise the page is loaded, the notebooks are
 * switched to the right sheets and the surface and inspector are refreshed. The file also holds
 * helpers shared with other code: the small image list, named colours and an INI writer.
 */
#include "autorun/designer/main_window.h"
#include "autorun/designer/editors.h"

#include <filesystem>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/inspector_host.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/designer/files_tree.h"
#include "autorun/designer/about_box.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/panel_control.h"
#include "autorun/container_controls.h"
#include "autorun/project.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "platform/ui/user_guide.h"

namespace autorun {
namespace {

// The one main window, published through Instance(); the constructor sets it and the destructor
// clears it only if it still points at that window.
DesignerMainWindow *gInstance = nullptr;

// Item data roles on tree nodes: a node's level, the index of its page record, and the address of
// its object record stored as a quintptr. Role Qt::UserRole + 10, used for the modified flag, lies
// clear of these.
enum NodeRole { kRoleLevel = Qt::UserRole, kRolePage, kRoleObject };
// Values stored under kRoleLevel. PageIndexOf and the menu updaters compare them with < and >=, so
// their order matters.
enum NodeLevel { kLevelProject = 0, kLevelPage = 1, kLevelObject = 2 };
// Slots of the small image list: 0 and 1 are the project, 2 and 3 the page, and the kinds start at
// 4. kImgRunAction is 44 and the rest follow it, so kImgCount is 50.
enum ImageIndex {
  kImgProject = 0, kImgProjectModified, kImgPage, kImgPageModified, kImgKinds,
  // The action groups' pictures: the object actions, then programs and documents, logins,
  // sounds, players, select actions, and the application and dialog actions.
  kImgObjectAction = 24, kImgRunAction = 44, kImgLoginAction, kImgSoundAction, kImgPlayerAction,
  // kImgCount is the size of the image vector; any slot no picture is drawn for stays an empty
  // QIcon.
  kImgSelectAction, kImgApplicationAction, kImgCount
};
// Kinds 20 and above stand one place further on, after the object actions' picture.
constexpr int kKindsBeforeObjectAction = kImgObjectAction - kImgKinds;
// Each kind takes one slot, plus one more for the object-action picture it steps over. With
// kImgKinds 4 and kImgRunAction 44, at most 39 kinds fit.
static_assert(kImgKinds + kObjectKindCount + 1 <= kImgRunAction, "the kinds' pictures run into the actions'");

// One 16 x 16 picture of the small image list, drawn on a transparent ground.
template <typename Draw>
QIcon DrawSmallImage(Draw draw) {
  // Every small picture is 16 x 16 with a transparent ground, so it blends with the tree and
  // toolbar backgrounds.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  // The callback draws with a black pen and antialiasing on, unless it changes these itself.
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  draw(painter);
  // The painter is ended before the pixmap is wrapped, so the icon gets the finished drawing.
  painter.end();
  return QIcon(pixmap);
}

// A labelled square: the project and page pictures (a red dot when modified) and the kinds'.
QIcon LabelImage(QColor back, const QString &text, bool modified) {
  // The square and its text are drawn without antialiasing so the one-pixel frame stays sharp; an
  // 8-pixel font fits two letters in 16 pixels.
  return DrawSmallImage([&](QPainter &painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(back);
    painter.drawRect(0, 0, 15, 15);
    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    // The modified dot sits in the bottom right corner, 5 x 5 pixels from (10,10), over the label.
    if (modified) {
      painter.setBrush(Qt::red);
      painter.drawEllipse(10, 10, 5, 5);
    }
  });
}

// The action groups' pictures, each a shape of its own so that the rows tell them apart.
QIcon ActionGroupImage(int index) {
  // Indexes outside the seven action slots fall to the default case and give a blank transparent
  // picture.
  return DrawSmallImage([index](QPainter &painter) {
    switch (index) {
      case kImgObjectAction:  // an object under a pointing arrow
        painter.setBrush(QColor(120, 170, 230));
        painter.drawRect(1, 4, 10, 10);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 8), QPoint(12, 9), QPoint(14, 14), QPoint(12, 15),
                                      QPoint(10, 10), QPoint(8, 12)}));
        break;
      case kImgRunAction:  // a green run arrow
        painter.setBrush(QColor(40, 170, 60));
        painter.drawPolygon(QPolygon({QPoint(2, 5), QPoint(8, 5), QPoint(8, 1), QPoint(15, 8), QPoint(8, 15),
                                      QPoint(8, 11), QPoint(2, 11)}));
        break;
      case kImgLoginAction:  // a key
        painter.setBrush(QColor(230, 190, 40));
        painter.drawEllipse(1, 1, 8, 8);
        painter.drawRect(7, 7, 2, 2);
        painter.drawPolygon(QPolygon({QPoint(7, 8), QPoint(9, 6), QPoint(15, 12), QPoint(13, 14), QPoint(12, 13),
                                      QPoint(11, 14), QPoint(10, 13), QPoint(11, 12)}));
        break;
      case kImgSoundAction:  // a loudspeaker
        painter.setBrush(QColor(90, 90, 90));
        painter.drawPolygon(QPolygon({QPoint(1, 5), QPoint(4, 5), QPoint(9, 1), QPoint(9, 15), QPoint(4, 11),
                                      QPoint(1, 11)}));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(7, 4, 6, 8, -60 * 16, 120 * 16);
        painter.drawArc(6, 2, 10, 12, -60 * 16, 120 * 16);
        break;
      case kImgPlayerAction:  // a play button
        painter.setBrush(QColor(40, 90, 200));
        painter.drawEllipse(0, 0, 15, 15);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(6, 4), QPoint(12, 8), QPoint(6, 12)}));
        break;
      case kImgSelectAction:  // a list with its selected entry
        painter.setBrush(Qt::white);
        painter.drawRect(0, 0, 15, 15);
        painter.setBrush(QColor(60, 120, 220));
        painter.drawRect(2, 6, 11, 3);
        painter.drawLine(2, 3, 13, 3);
        painter.drawLine(2, 12, 13, 12);
        break;
      case kImgApplicationAction:  // a window with its title bar
        painter.setBrush(Qt::white);
        painter.drawRect(0, 1, 15, 13);
        painter.setBrush(QColor(40, 70, 160));
        painter.drawRect(0, 1, 15, 4);
        break;
      default: break;
    }
  });
}

}  // namespace

// The small image list: project and page pictures in their saved and modified states, one picture
// per object kind (its initials on a colour of its own) and the action groups' pictures.
QIcon SmallImage(int index) {
  // Built on the first call and kept for the program's life; every later call only indexes the
  // vector.
  static std::vector<QIcon> images;
  if (images.empty()) {
    images.resize(kImgCount);
    images[kImgProject] = LabelImage(QColor(255, 220, 120), "P", false);
    images[kImgProjectModified] = LabelImage(QColor(255, 220, 120), "P", true);
    images[kImgPage] = LabelImage(Qt::white, "p", false);
    images[kImgPageModified] = LabelImage(Qt::white, "p", true);
    // Each kind gets the first two letters of its type name on a pale colour whose hue steps 10
    // degrees per kind. Kind 36 wraps round to hue 0, the same as kind 0.
    for (int kind = 0; kind < kObjectKindCount; ++kind) {
      const QString name = QString::fromStdString(ObjectTypeName(kind));
      images[static_cast<size_t>(ObjectKindIcon(kind))] =
          LabelImage(QColor::fromHsv(kind * 10 % 360, 60, 240), name.left(2), false);
    }
    for (int index : {kImgObjectAction, kImgRunAction, kImgLoginAction, kImgSoundAction, kImgPlayerAction,
                      kImgSelectAction, kImgApplicationAction})
      images[static_cast<size_t>(index)] = ActionGroupImage(index);
  }
  // Indexes outside 0..kImgCount-1 give an empty icon, which covers the -1 that ObjectKindIcon
  // returns for an unknown kind.
  return index >= 0 && index < static_cast<int>(images.size()) ? images[static_cast<size_t>(index)] : QIcon();
}

namespace {

// One entry of the colour list: its Color value and the name shown for it.
struct NamedColor {
  Color value;
  const char *name;
};

// The colour list's entries in its order: standard, extended, then system colours.
const NamedColor kColorNames[] = {
    {0x000000, "Black"}, {0x000080, "Maroon"}, {0x008000, "Green"}, {0x008080, "Olive"},
    {0x800000, "Navy"}, {0x800080, "Purple"}, {0x808000, "Teal"}, {0x808080, "Gray"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"}, {0x00FF00, "Lime"}, {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"}, {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"}, {0xFFFFFF, "White"},
    {0xC0DCC0, "MoneyGreen"}, {0xF0CAA6, "SkyBlue"}, {0xF0FBFF, "Cream"}, {0xA4A0A0, "MedGray"},
    {static_cast<Color>(0xFF000000), "ScrollBar"}, {static_cast<Color>(0xFF000001), "Background"},
    {static_cast<Color>(0xFF000002), "ActiveCaption"}, {static_cast<Color>(0xFF000003), "InactiveCaption"},
    {static_cast<Color>(0xFF000004), "Menu"}, {static_cast<Color>(0xFF000005), "Window"},
    {static_cast<Color>(0xFF000006), "WindowFrame"}, {static_cast<Color>(0xFF000007), "MenuText"},
    {static_cast<Color>(0xFF000008), "WindowText"}, {static_cast<Color>(0xFF000009), "CaptionText"},
    {static_cast<Color>(0xFF00000A), "ActiveBorder"}, {static_cast<Color>(0xFF00000B), "InactiveBorder"},
    {static_cast<Color>(0xFF00000C), "AppWorkSpace"}, {static_cast<Color>(0xFF00000D), "Highlight"},
    {static_cast<Color>(0xFF00000E), "HighlightText"}, {static_cast<Color>(0xFF00000F), "BtnFace"},
    {static_cast<Color>(0xFF000010), "BtnShadow"}, {static_cast<Color>(0xFF000011), "GrayText"},
    {static_cast<Color>(0xFF000012), "BtnText"}, {static_cast<Color>(0xFF000013), "InactiveCaptionText"},
    {static_cast<Color>(0xFF000014), "BtnHighlight"}, {static_cast<Color>(0xFF000015), "3DDkShadow"},
    {static_cast<Color>(0xFF000016), "3DLight"}, {static_cast<Color>(0xFF000017), "InfoText"},
    {static_cast<Color>(0xFF000018), "InfoBk"}, {static_cast<Color>(0xFF00001A), "HotLight"},
    {static_cast<Color>(0xFF00001B), "GradientActiveCaption"}, {static_cast<Color>(0xFF00001C), "GradientInactiveCaption"},
    {static_cast<Color>(0xFF00001D), "MenuHighlight"}, {static_cast<Color>(0xFF00001E), "MenuBar"},
};

// One palette button: its caption, its tooltip and the object kind it places.
struct PaletteEntry {
  const char *name, *hint;
  int kind;
};
// The order here is the palette's order after the Select button, which BuildPalette adds first
// with kind -1.
const PaletteEntry kPalette[] = {
    {"Panel", "Add Panel (Container)", 0}, {"TabNotebook", "Add TabNotebook (Container)", 1},
    {"GroupBox", "Add GroupBox (Container)", 3}, {"ScrollBox", "Add ScrollBox (Container)", 4},
    {"Splitter", "Add Splitter", 5}, {"StandardButton", "Add Button (Window)", 6},
    {"ImageButton", "Add ImageButton", 7}, {"Image", "Add Image", 8}, {"Bevel", "Add Bevel", 33},
    {"SimpleText", "Add SimpleText", 9}, {"ScrollText", "Add ScrollText", 10}, {"Link", "Add Link", 11},
    {"FadeButton", "Add FadeButton (Alpha and Fade)", 34}, {"Label", "Add Label (Alpha and Fade)", 12},
    {"Text", "Add Text (Alpha and Fade)", 13}, {"Shape", "Add Shape (Alpha and Fade)", 14},
    {"Balloon", "Add Balloon (Alpha and Fade)", 15}, {"Note", "Add Note (Alpha and Fade)", 16},
    {"ListBox", "Add ListBox (Window)", 17}, {"DropDownList", "Add DropDownList (Window)", 18},
    {"ListView", "Add ListView (Window)", 19}, {"TreeView", "Add TreeView (Window)", 20},
    {"ShellListView", "Add ShellListView (Window)", 21}, {"ShellTreeView", "Add ShellTreeView (Window)", 22},
    {"TextBox", "Add TextBox (Window)", 23}, {"RichText", "Add RichText (Window)", 24},
    {"Browser", "Add Browser (Window)", 25}, {"MediaPlayer", "Add MediaPlayer (Window)", 26},
    {"FlashPlayer", "Add FlashPlayer (Window)", 27}, {"PDFReader", "Add PDFReader (Window)", 35},
    {"SlideShow", "Add SlideShow (Window)", 28}, {"Edit", "Add Edit (Window)", 29},
    {"UserPassword", "Add UserPassword (Window)", 32}, {"CheckBox", "Add CheckBox (Window)", 30},
    {"RadioButton", "Add RadioButton (Window)", 31},
};

// The user guide the build ships in the program folder, opened in the desktop's browser.
constexpr const char *kUserGuide = "help/cantiva.html";
// The addresses the Help menu opens.
constexpr const char *kSupportAddress = "mailto:support@cantiva.example";
constexpr const char *kWebSite = "https://www.cantiva.example/";

// Strips trailing dots so a caption such as "Save As..." becomes the command key "Save As".
std::string WithoutDots(std::string caption) {
  while (!caption.empty() && caption.back() == '.') caption.pop_back();
  return caption;
}

// Depth-first search below from. Gives the object holding object as a direct child, or nullptr
// when object is from itself or is not in the tree.
AuObject *FindParent(AuObject &from, const AuObject &object) {
  for (auto &child : from.children) {
    if (child.get() == &object) return &from;
    if (AuObject *found = FindParent(*child, object)) return found;
  }
  return nullptr;
}

// Run before tree nodes are deleted or rebuilt, so that no record keeps a treeNode pointer to a
// deleted item.
void ClearNodeLinks(AuObject &object) {
  object.treeNode = nullptr;
  for (auto &child : object.children) ClearNodeLinks(*child);
}

// Unmarks the whole subtree; the surface's marks live in the records' selected flags.
void ClearMarks(AuObject &object) {
  object.selected = false;
  for (auto &child : object.children) ClearMarks(*child);
}

// Builds name-and-icon nodes for a page that is not loaded. Its nodes carry no object address, so
// ObjectOfNode yields nullptr for them until SyncObjectNodes fills them in.
void AddInfoNode(QTreeWidgetItem *parent, const ObjectInfo &info) {
  for (const auto &child : info.children) {
    auto *node = new QTreeWidgetItem(parent, {QString::fromStdString(child->name)});
    node->setData(0, kRoleLevel, kLevelObject);
    node->setIcon(0, SmallImage(ObjectKindIcon(child->objectType)));
    AddInfoNode(node, *child);
  }
}

}  // namespace

std::string BoolText(bool value) { return value ? "True" : "False"; }

// Built once from the static table on first use and handed out by reference from then on.
const std::vector<NamedColorEntry> &NamedColors() {
  static const std::vector<NamedColorEntry> list = [] {
    std::vector<NamedColorEntry> entries;
    for (const NamedColor &entry : kColorNames) entries.push_back({entry.value, entry.name});
    return entries;
  }();
  return list;
}

// Gives the name of the first table entry with the exact same value, and "Custom" for a colour not
// in the table.
std::string ColorDisplayName(Color color) {
  for (const NamedColor &entry : kColorNames) {
    if (entry.value == color) return entry.name;
  }
  return "Custom";
}

// Maps a kind to its slot. Kind 19 gives 4 + 19 = 23, and kind 20 gives 4 + 20 + 1 = 25, stepping
// over the object-action picture at 24. Out-of-range kinds give -1.
int ObjectKindIcon(int kind) {
  if (kind < 0 || kind >= kObjectKindCount) return -1;
  return kImgKinds + kind + (kind >= kKindsBeforeObjectAction ? 1 : 0);
}

// Sets key=value in the named section and rewrites the whole file with CRLF line ends. Section and
// key names match without regard to case and to spaces around them. Returns false if the file
// can't be opened for writing or the write fails.
bool WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value) {
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  std::vector<std::string> lines;
  {
    // A missing file reads as no lines, so the section is created from scratch.
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      // Trailing CRs are dropped so lines compare the same whichever line ends the file used; all
      // lines are written back with CRLF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }
  const std::string wantSection = lower(section), wantKey = lower(key);
  const std::string entry = key + "=" + value;
  bool inSection = false, done = false;
  size_t sectionEnd = std::string::npos;
  // Only the first section with the wanted name is searched; reaching the next header stops the
  // scan.
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string t = Trim(lines[i]);
    if (!t.empty() && t.front() == '[') {
      if (inSection) break;
      const size_t close = t.find(']');
      inSection = close != std::string::npos && lower(Trim(t.substr(1, close - 1))) == wantSection;
      // sectionEnd marks the slot just after the last non-blank line of the section. A new key
      // goes there, ahead of any blank lines that part the sections.
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    // The matched line is replaced whole, so its old spacing and any text after the value are
    // lost.
    if (eq != std::string::npos && lower(Trim(t.substr(0, eq))) == wantKey) {
      lines[i] = entry;
      done = true;
    } else if (!t.empty()) {
      sectionEnd = i + 1;
    }
  }
  // With lines "[Opt]", "a=1", "", "[Other]" and key b, sectionEnd is 2, so "b=v" lands between
  // "a=1" and the blank line.
  if (!done) {
    if (sectionEnd == std::string::npos) {
      // A new section is set apart from earlier text by one blank line, unless the file already
      // ends with one.
      if (!lines.empty() && !lines.back().empty()) lines.push_back("");
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
  }
  // The file is truncated and rewritten whole, so a failure part way can leave it shorter than
  // before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::string &line : lines) out << line << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

DesignerMainWindow *DesignerMainWindow::Instance() { return gInstance; }

// Builds the menus, then the palette, then the layout. The palette is added to the toolbar that
// BuildMenus creates, and the layout creates surface_, edit2_ and the tree that later steps use.
DesignerMainWindow::DesignerMainWindow() : livePage_(std::make_unique<PageWindow>()) {
  gInstance = this;
  setWindowTitle("Cantiva Studio");
  setFont(QApplication::font());
  timer1_.SetOnTimer([this] { FirstTimerTick(); });
  BuildMenus();
  BuildPalette();
  BuildLayout();
  // The height of a window menu bar, for the surface's mock menu strip.
  menuBarHeight_ = menuBar()->sizeHint().height();
  programPath = RunningProgramPath();
  Globals().appVersionText = GetFileVersionText(programPath);
  // The window opens covering the primary screen's work area.
  if (QScreen *screen = QApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  edit2_->move(-200, -200);
  LoadRecentProjects();
}

// The design surface and the tree hold pointers into the live page's records, so both go before
// the page window.
DesignerMainWindow::~DesignerMainWindow() {
  // The surface and the tree point into the live page's records: they go before the page window.
  delete surface_;
  surface_ = nullptr;
  if (tree_) tree_->clear();
  livePage_.reset();
  if (gInstance == this) gInstance = nullptr;
}

// Looks a command up by caption without trailing dots, as AddCommand stores it; an unknown name
// gives nullptr.
QAction *DesignerMainWindow::Command(const std::string &name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second;
}

QMenu *DesignerMainWindow::Menu(const std::string &name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

// Adds a menu command. A non-empty hint also puts the action on the main toolbar. When commitFirst
// is set, the command runs only if the pending inspector edit commits.
QAction *DesignerMainWindow::AddCommand(QMenu *menu, const std::string &caption, const std::string &shortcut,
                                        const std::string &hint, std::function<void()> run, bool commitFirst) {
  QAction *action = menu->addAction(QString::fromStdString(caption));
  if (!shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
  if (!hint.empty()) {
    action->setToolTip(QString::fromStdString(hint));
    toolBar1_->addAction(action);
  }
  // If the inspector refuses its pending value, the command is dropped and the value stays open
  // for correction.
  QObject::connect(action, &QAction::triggered, this, [this, run = std::move(run), commitFirst] {
    if (commitFirst && !CommitInspectorEdit()) return;
    run();
  });
  // Commands are keyed by caption without dots. A second command with the same caption overwrites
  // the first key, which is why BuildMenus re-keys the two Align Center commands.
  commands_[WithoutDots(caption)] = action;
  return action;
}

// Builds the File, Edit, Page, View, Tools and Help menus. Toolbar separators fall between the
// groups of commands that have hints.
void DesignerMainWindow::BuildMenus() {
  toolBar1_ = addToolBar("ToolBar1");
  toolBar1_->setIconSize(QSize(24, 24));
  QMenuBar *bar = menuBar();
  auto menu = [&](const std::string &name) {
    QMenu *m = bar->addMenu(QString::fromStdString("&" + name));
    menus_[name] = m;
    return m;
  };

  QMenu *file = menu("File");
  AddCommand(file, "New Project...", "", "", [this] { NewProjectCommand(); });
  AddCommand(file, "Project Wizard...", "", "Project Wizard", [this] { ProjectWizardCommand(); });
  AddCommand(file, "Open...", "Ctrl+O", "Open", [this] { OpenCommand(); });
  // The Reopen submenu starts empty; UpdateFileMenu refills it each time File opens.
  menus_["Reopen"] = file->addMenu("Reopen");
  AddCommand(file, "Save", "Ctrl+S", "Save", [this] { SaveProject(); });
  AddCommand(file, "Save As...", "", "", [this] { SaveAsCommand(); });
  AddCommand(file, "Save and Test...", "Ctrl+T", "Save and Test", [this] { SaveAndTestCommand(); });
  AddCommand(file, "Save and Publish...", "", "Save and Publish", [this] { PublishCommand(); });
  file->addSeparator();
  AddCommand(file, "Save Object to File...", "", "", [this] { SaveObjectCommand(); }, false);
  AddCommand(file, "Load Object from File...", "", "", [this] { LoadObjectCommand(); }, false);
  file->addSeparator();
  AddCommand(file, "Exit", "Ctrl+Alt+E", "", [this] { close(); }, false);
  // Menu items are enabled just before each menu shows, by the Update*Menu methods.
  QObject::connect(file, &QMenu::aboutToShow, this, [this] { UpdateFileMenu(); });
  toolBar1_->addSeparator();

  QMenu *edit = menu("Edit");
  AddCommand(edit, "Cut", "Ctrl+X", "", [this] { CutCommand(); });
  AddCommand(edit, "Copy", "Ctrl+C", "Copy", [this] { CopyCommand(); });
  AddCommand(edit, "Paste", "Ctrl+V", "Paste", [this] { PasteCommand(); });
  AddCommand(edit, "Delete", "Ctrl+Del", "", [this] { DeleteCommand(); });
  edit->addSeparator();
  QMenu *align = edit->addMenu("Align");
  menus_["Align"] = align;
  AddCommand(align, "Align to Grid", "", "", [this] { surface_->AlignToGrid(); });
  align->addSeparator();
  AddCommand(align, "Align Left", "", "", [this] { surface_->AlignMarkedObjects(0); }, false);
  // Both "Align Center" items get their own key here; the shared key left by the second call is
  // erased afterwards.
  commands_["Align Center (horizontal)"] =
      AddCommand(align, "Align Center", "", "", [this] { surface_->AlignMarkedObjects(2); }, false);
  AddCommand(align, "Align Right", "", "", [this] { surface_->AlignMarkedObjects(1); }, false);
  align->addSeparator();
  AddCommand(align, "Align Top", "", "", [this] { surface_->AlignMarkedObjects(3); }, false);
  commands_["Align Center (vertical)"] =
      AddCommand(align, "Align Center", "", "", [this] { surface_->AlignMarkedObjects(5); }, false);
  AddCommand(align, "Align Bottom", "", "", [this] { surface_->AlignMarkedObjects(4); }, false);
  commands_.erase("Align Center");
  AddCommand(edit, "Bring to Front", "", "", [this] { surface_->BringToFront(); });
  AddCommand(edit, "Send to Back", "", "", [this] { surface_->SendToBack(); });
  QObject::connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(); });
  toolBar1_->addSeparator();

  QMenu *page = menu("Page");
  AddCommand(page, "Add Page", "Ctrl+Alt+P", "Add Page", [this] { AddPageCommand(false); });
  AddCommand(page, "Duplicate Page", "", "", [this] { AddPageCommand(true); });
  AddCommand(page, "Load Template...", "", "Load Template", [this] { LoadTemplateCommand(); });
  AddCommand(page, "Delete Page", "", "", [this] { DeletePageCommand(); });
  AddCommand(page, "Preview Page...", "", "Preview Page", [this] { PreviewPageCommand(); });
  AddCommand(page, "Move Up", "", "", [this] { MovePageCommand(-1); });
  AddCommand(page, "Move Down", "", "", [this] { MovePageCommand(1); });
  QObject::connect(page, &QMenu::aboutToShow, this, [this] { UpdatePageMenu(); });

  QMenu *view = menu("View");
  // View toggles are checkable actions that start checked. The triggered link AddCommand made is
  // cut because its run function is empty, and calling an empty std::function throws. toggled
  // drives the panel instead.
  auto toggle = [this, view](const std::string &caption, std::function<void(bool)> apply) {
    QAction *a = AddCommand(view, caption, "", "", {}, false);
    a->setCheckable(true);
    a->setChecked(true);
    QObject::disconnect(a, &QAction::triggered, this, nullptr);
    QObject::connect(a, &QAction::toggled, this, [apply = std::move(apply)](bool on) { apply(on); });
  };
  toggle("Toolbar", [this](bool on) { toolBar1_->setVisible(on); });
  toggle("Status Bar", [this](bool on) { statusBar()->setVisible(on); });
  toggle("Left Sidebar", [this](bool on) { pageControl2_->setVisible(on); });
  toggle("Bottom Bar", [this](bool on) { pageControl1_->setVisible(on); });

  QMenu *tools = menu("Tools");
  QAction *grid = AddCommand(tools, "Display Grid", "", "", [this] { DisplayGridCommand(); });
  grid->setCheckable(true);
  // triggered fires after a checkable action has toggled, so isChecked already gives the new state
  // saved in the globals.
  QAction *snap = AddCommand(tools, "Snap to Grid", "", "", [this] {
    Globals().snapToGrid = Command("Snap to Grid")->isChecked();
    SaveDesignerSettings();
  });
  snap->setCheckable(true);
  tools->addSeparator();
  AddCommand(tools, "Page Templates...", "", "", [this] { PageTemplatesCommand(); });
  AddCommand(tools, "Add Object to Templates...", "", "", [this] { AddObjectToTemplatesCommand(); });
  tools->addSeparator();
  AddCommand(tools, "Grid Size...", "", "", [this] { GridSizeCommand(); });
  AddCommand(tools, "Background Color...", "", "", [this] { BackgroundColorCommand(); }, false);

  QMenu *help = menu("Help");
  // The guide's path is built from the program folder, and the window title is passed along with
  // it.
  AddCommand(help, "Help Document...", "F1", "", [this] {
    plat::ui::OpenUserGuide(this, JoinPath(Globals().appDir, kUserGuide), windowTitle().toStdString());
  }, false);
  AddCommand(help, "Technical Support...", "", "", [this] {
    plat::ui::OpenAddress(this, kSupportAddress, windowTitle().toStdString());
  }, false);
  AddCommand(help, "Visit Website...", "", "", [this] { plat::ui::OpenAddress(this, kWebSite, windowTitle().toStdString()); }, false);
  help->addSeparator();
  AddCommand(help, "What's New...", "", "", [this] { ShowWhatsNew(this, false); }, false);
  help->addSeparator();
  AddCommand(help, "About...", "", "", [this] { ShowAbout(this); }, false);
}

// The palette is a toolbar placed inside the main toolbar. Its buttons form an exclusive group, so
// just one is down at a time.
void DesignerMainWindow::BuildPalette() {
  palette_ = new QToolBar("ToolBar2");
  palette_->setIconSize(QSize(24, 24));
  toolBar1_->addWidget(palette_);
  paletteGroup_ = new QActionGroup(this);
  paletteGroup_->setExclusive(true);
  auto add = [this](const QString &name, const QString &hint, int kind) {
    // The Select button, kind -1, has no picture; the others show their kind's small image.
    QAction *a = palette_->addAction(kind < 0 ? QIcon() : SmallImage(ObjectKindIcon(kind)), name);
    a->setToolTip(hint);
    a->setCheckable(true);
    a->setData(kind);
    paletteGroup_->addAction(a);
    return a;
  };
  selectButton_ = add("Select", "Select", -1);
  selectButton_->setChecked(true);
  for (const PaletteEntry &e : kPalette) add(e.name, e.hint, e.kind);
}

// Gives the kind placed by the pressed button, and -1 for Select or when no button is down.
int DesignerMainWindow::PaletteKind() const {
  QAction *down = paletteGroup_->checkedAction();
  return down ? down->data().toInt() : -1;
}

// Presses the button of that kind; the exclusive group releases the rest. A kind with no button
// leaves the palette as it was.
void DesignerMainWindow::PressPalette(int kind) {
  for (QAction *a : paletteGroup_->actions()) {
    if (a->data().toInt() == kind) a->setChecked(true);
  }
}

// Left: a tab widget holding the project tree over the inspector, with a Files tab. Right: the
// scroll area with the surface above the bottom tab widget. A hidden line edit and an out-of-sight
// parking widget complete it.
void DesignerMainWindow::BuildLayout() {
  auto *central = new QWidget;
  auto *row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  auto *splitter2 = new QSplitter(Qt::Horizontal);
  row->addWidget(splitter2);

  pageControl2_ = new QTabWidget;
  pageControl2_->setMinimumWidth(120);
  pageControl2_->resize(209, pageControl2_->height());
  auto *splitter1 = new QSplitter(Qt::Vertical);
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  splitter1->addWidget(tree_);
  auto *grid = new ValueListEditor;
  inspector_ = grid;
  inspectorHost_ = MakeInspectorHost(*this);
  // The inspector logic works through the grid and a host built from this window;
  // CommitInspectorEdit and FillInspector go through it.
  inspectorLogic_ = std::make_unique<autorun::Inspector>(*grid, *inspectorHost_);
  splitter1->addWidget(inspector_);
  pageControl2_->addTab(splitter1, "Project");
  filesTree_ = new FilesTree;
  pageControl2_->addTab(filesTree_, "Files");
  QObject::connect(pageControl2_, &QTabWidget::currentChanged, this, [this] {
    // The files tree refreshes each time its tab is shown, not while it stays hidden.
    if (pageControl2_->currentWidget() == filesTree_) filesTree_->RefreshShellTree();
  });
  splitter2->addWidget(pageControl2_);

  auto *splitter3 = new QSplitter(Qt::Vertical);
  host_ = new QScrollArea;
  // The content widget is not resized with the view; CenterDesignSurface sizes it so a surface
  // larger than the view can scroll.
  host_->setWidgetResizable(false);
  hostContent_ = new QWidget;
  hostContent_->setAutoFillBackground(true);
  host_->setWidget(hostContent_);
  host_->setBackgroundRole(QPalette::Dark);
  splitter3->addWidget(host_);
  pageControl1_ = new QTabWidget;
  // The template list starts hidden and is filled by FillTemplateList whenever the bottom tab
  // changes.
  listView1_ = new QListWidget(this);
  listView1_->setViewMode(QListView::IconMode);
  listView1_->setIconSize(QSize(64, 48));
  listView1_->setMovement(QListView::Static);
  listView1_->setDragEnabled(true);
  listView1_->setDragDropMode(QAbstractItemView::DragOnly);
  listView1_->setToolTip("You can drag and drop the item to the page");
  listView1_->hide();
  QObject::connect(pageControl1_, &QTabWidget::currentChanged, this, [this] { FillTemplateList(); });
  splitter3->addWidget(pageControl1_);
  splitter3->setStretchFactor(0, 1);
  splitter2->addWidget(splitter3);
  splitter2->setStretchFactor(1, 1);
  splitter2->setSizes({209, 800});
  setCentralWidget(central);

  // The keyboard sink of the surface and the out-of-sight parent of the live page window.
  edit2_ = new QLineEdit(central);
  // Placed off screen with room for one character, so it can hold focus and pass keys on to the
  // surface's event filter unseen.
  edit2_->setMaxLength(1);
  edit2_->setGeometry(-200, -200, 20, 20);
  parking_ = new QWidget(central);
  // 4000 pixels wide, from x = -5000 to x = -1000, so a page parked at its origin stays out of
  // sight.
  parking_->setGeometry(-5000, 0, 4000, 4000);

  surface_ = new DesignSurface(*this, hostContent_);
  edit2_->installEventFilter(surface_);

  // Found again by object name in ShowProjectDir.
  auto *dirLabel = new QLabel;
  dirLabel->setObjectName("ProjectDirPanel");
  statusBar()->addWidget(dirLabel, 1);
  auto *image3 = new QLabel;
  image3->setPixmap(SmallImage(kImgProject).pixmap(16, 16));
  statusBar()->addPermanentWidget(image3);

  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                     // settingSelection_ marks selection changes made by code, which must not
                     // commit edits or reload pages.
                     if (settingSelection_ || !current) return;
                     // A refused inspector value puts the previous node back as current, under the
                     // guard so this handler doesn't run again.
                     if (!CommitInspectorEdit()) {
                       settingSelection_ = true;
                       tree_->setCurrentItem(previous);
                       settingSelection_ = false;
                       return;
                     }
                     TreeSelectionChanged(current);
                   });
}

// Called after each page load, because loading may make the page window a top-level window again.
void DesignerMainWindow::ParkLivePage() {
  // Loading a page dresses the page window as a window of its own; in the designer it stays a
  // child of the out-of-sight parent, at its origin.
  PageWindow &live = *livePage_;
  if (live.parentWidget() != parking_ || live.isWindow()) live.setParent(parking_, Qt::Widget);
  live.setWindowState(Qt::WindowNoState);
  // The page window takes the page's own size at the parking widget's origin.
  live.setGeometry(0, 0, live.page().width, live.page().height);
  live.show();
}

void DesignerMainWindow::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  static bool shown = false;
  // The rest runs only on the first show; a property on the parking widget records that it has
  // happened.
  if (parking_->property("shown").toBool()) return;
  parking_->setProperty("shown", true);
  (void)shown;
  ParkLivePage();
  BuildTemplateTabs();
  surface_->show();
  // Selecting the first page here loads it into the live page, so the tree is built after the
  // surface is shown.
  BuildProjectTree();
  ShowProjectDir();
  HideProSplash();
  // Settings load after the tree is built; the grid and snap check marks and the background colour
  // are then copied from them.
  LoadDesignerSettings();
  Command("Snap to Grid")->setChecked(Globals().snapToGrid);
  Command("Display Grid")->setChecked(displayGrid);
  // The grid flag is copied to the root panel only if the page root's control is a PanelControl.
  if (auto *panel = dynamic_cast<PanelControl *>(livePage_->page().rootObject.control.get()))
    panel->back.showGrid = displayGrid;
  QPalette back = hostContent_->palette();
  back.setColor(QPalette::Window, ToQColor(designerBackColor));
  hostContent_->setPalette(back);
  // The timer's first tick switches it off, so FirstTimerTick runs once, after the window has
  // shown.
  timer1_.SetEnabled(true);
}

void DesignerMainWindow::FirstTimerTick() {
  timer1_.SetEnabled(false);
  surface_->RefreshDesignSurface();
  ShowWhatsNew(this, true);
}

void DesignerMainWindow::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  // The surface is recentred only while it is shown; TreeSelectionChanged centres it when a page
  // loads.
  if (surface_ && surface_->isVisible()) CenterDesignSurface();
}

// Closing is cancelled if the inspector refuses its pending value or the save prompt is cancelled;
// the recent list is saved only when the window really closes.
void DesignerMainWindow::closeEvent(QCloseEvent *event) {
  if (!CommitInspectorEdit()) {
    event->ignore();
    return;
  }
  if (!AskSaveChanges()) {
    event->ignore();
    return;
  }
  SaveRecentProjects();
  event->accept();
}

void DesignerMainWindow::ShowProjectDir() {
  if (auto *label = statusBar()->findChild<QLabel *>("ProjectDirPanel"))
    label->setText(QString::fromStdString(Globals().projectDir));
}

// Commits the inspector's pending edit and returns whether it was accepted. Focus then moves to
// edit2_, unless it is already on edit2_, the tree or the bottom tab area.
bool DesignerMainWindow::CommitInspectorEdit() {
  bool &accepted = inspectorLogic_->editAccepted;
  // editAccepted is reset first, so it reads true unless LeaveCell refuses a value.
  accepted = true;
  // The inspector validates and applies a pending edit; a refused value clears accepted.
  static_cast<ValueListEditor *>(inspector_)->LeaveCell();
  QWidget *focus = QApplication::focusWidget();
  if (focus && (focus == edit2_ || focus == tree_ || focus == pageControl1_ || pageControl1_->isAncestorOf(focus)))
    return accepted;
  edit2_->setFocus();
  return accepted;
}

// The modified flag of the page now in the live window; it doesn't cover the other pages' records.
bool DesignerMainWindow::PageModified() const { return livePage_->page().pageModified; }

// Any modification ends the untouched state of a new project; the tree icons then show the flag.
void DesignerMainWindow::SetPageModified(bool modified) {
  if (modified) untouchedNewProject_ = false;
  livePage_->page().pageModified = modified;
  UpdatePageIcons();
}

void DesignerMainWindow::SetProjectModified(bool modified) {
  if (modified) untouchedNewProject_ = false;
  Globals().projectModified = modified;
  UpdatePageIcons();
}

void DesignerMainWindow::FillInspector() { inspectorLogic_->FillInspector(); }

// Lets the user pick a file and returns its path relative to the project folder, starting with
// '/'. A file from elsewhere may be copied into a chosen subfolder first. Returns false if the
// user cancels at any step or the copy fails.
bool DesignerMainWindow::SelectProjectFile(std::string &path, const std::string &filter) {
  const std::string projectDir = Globals().projectDir;
  std::string start = Trim(path);
  if (start == "\\" || start == "/") start.clear();
  std::string file;
  if (!start.empty()) {
    // "img\\a.png" becomes "/img/a.png", so the dialog starts at projectDir + "/img/a.png".
    for (char &c : start)
      if (c == '\\') c = '/';
    if (start.front() != '/') start.insert(start.begin(), '/');
    file = projectDir + start;
  } else {
    file = projectDir + "/";
  }
  if (!CurrentUi().OpenFile("Open", filter, file)) return false;
  std::string relative = MakeRelativePath(projectDir, file);
  // A sibling folder whose name merely begins with the project folder's is outside it.
  if (!relative.empty() && relative.front() != '/') relative.clear();
  if (relative.empty()) {
    if (CurrentUi().Ask("The file you selected is not in CD-ROM base folder, copy it?", "Copy file", false,
                        MessageIcon::Question) != Answer::Yes)
      return false;
    std::string destination;
    if (!SelectProjectSubfolder(destination, "Copy selected file to CD-ROM base folder")) return false;
    // A root answer becomes empty, so the file goes to "/name" and not "//name".
    if (destination == "/" || destination == "\\") destination.clear();
    const std::string name = std::filesystem::path(file).filename().string();
    relative = destination + "/" + name;
    const std::string target = ProjectPath(relative);
    // An empty target means ProjectPath gave no place for the relative path, and nothing is
    // copied.
    if (target.empty()) return false;
    std::error_code error;
    if (std::filesystem::exists(target, error) &&
        CurrentUi().Ask("\"" + relative.substr(1) + "\" already exists, overwrite?", "File Exists", false,
                        MessageIcon::Question) != Answer::Yes)
      return false;
    // Asking before copying lets copy_file overwrite the file once the user has agreed.
    if (!std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing, error))
      return false;
  }
  path = relative;
  return true;
}

bool DesignerMainWindow::SelectProjectSubfolder(std::string &relative, const std::string &title) {
  return autorun::SelectProjectSubfolder(relative, title);
}

// The grid size is saved at once; the surface redraws only when the grid is on view.
void DesignerMainWindow::GridSizeCommand() {
  RuntimeGlobals &g = Globals();
  if (!SelectGridSize(g.gridSizeX, g.gridSizeY)) return;
  SaveDesignerSettings();
  if (displayGrid) surface_->RefreshDesignSurface();
}

// The chosen colour paints the ground around the surface and is saved in the designer settings.
void DesignerMainWindow::BackgroundColorCommand() {
  if (!SelectColor(designerBackColor)) return;
  QPalette back = hostContent_->palette();
  back.setColor(QPalette::Window, ToQColor(designerBackColor));
  hostContent_->setPalette(back);
  SaveDesignerSettings();
}

// The single top-level node; nullptr before BuildProjectTree or after the tree is cleared.
QTreeWidgetItem *DesignerMainWindow::ProjectNode() const { return tree_->topLevelItem(0); }

// Gives nullptr for an index outside the project node's children.
QTreeWidgetItem *DesignerMainWindow::PageNode(int index) const {
  QTreeWidgetItem *project = ProjectNode();
  return project && index >= 0 && index < project->childCount() ? project->child(index) : nullptr;
}

// Climbs from an object node to its page node. The project node and null give -1.
int DesignerMainWindow::PageIndexOf(const QTreeWidgetItem *node) const {
  while (node && node->data(0, kRoleLevel).toInt() > kLevelPage) node = node->parent();
  if (!node || node->data(0, kRoleLevel).toInt() != kLevelPage) return -1;
  return node->data(0, kRolePage).toInt();
}

AuObject *DesignerMainWindow::ObjectOfNode(const QTreeWidgetItem *node) const {
  if (!node || node->data(0, kRoleLevel).toInt() != kLevelObject) return nullptr;
  // Nodes built by AddInfoNode hold no address; the empty QVariant converts to 0, so they give
  // nullptr.
  return reinterpret_cast<AuObject *>(node->data(0, kRoleObject).value<quintptr>());
}

AuObject *DesignerMainWindow::PrimaryObject() const { return ObjectOfNode(tree_->currentItem()); }

// nullptr for the page root and for an object not on the live page.
AuObject *DesignerMainWindow::ParentOf(const AuObject &object) const {
  return FindParent(livePage_->page().rootObject, object);
}

void DesignerMainWindow::ClearTreeAndInspector() {
  // Clearing the tree changes the current item, which must not trigger commits or page loads.
  settingSelection_ = true;
  tree_->clear();
  settingSelection_ = false;
  inspectorLogic_->Clear();
}

// Rebuilds the tree from the project's page records and selects the first page, or the project
// node when there are none.
void DesignerMainWindow::BuildProjectTree() {
  PageForm &page = livePage_->page();
  // The old tree is about to go, so the live page's back links to its nodes are cleared first.
  ClearNodeLinks(page.rootObject);
  // With currentPage_ -1 and the modified flag cleared, the selection below always loads page 0
  // fresh, and LoadLivePage doesn't store the old live page into the new records.
  currentPage_ = -1;
  page.pageModified = false;
  ClearTreeAndInspector();
  MenuProject &project = Project();
  settingSelection_ = true;
  auto *projectNode = new QTreeWidgetItem(tree_, {"[Project]"});
  projectNode->setData(0, kRoleLevel, kLevelProject);
  for (size_t i = 0; i < project.pages.size(); ++i) {
    const FormData &record = *project.pages[i];
    auto *pageNode = new QTreeWidgetItem(projectNode, {QString::fromStdString(record.name)});
    pageNode->setData(0, kRoleLevel, kLevelPage);
    pageNode->setData(0, kRolePage, static_cast<int>(i));
    if (record.objectInfo) AddInfoNode(pageNode, *record.objectInfo);
  }
  settingSelection_ = false;
  projectNode->setExpanded(true);
  // The current item is set after the guard is lifted, so currentItemChanged runs
  // TreeSelectionChanged and loads the page.
  if (QTreeWidgetItem *first = PageNode(0)) {
    first->setExpanded(true);
    tree_->setCurrentItem(first);
  } else {
    tree_->setCurrentItem(projectNode);
  }
  UpdatePageCaptions();
  UpdatePageIcons();
  tree_->scrollToItem(projectNode);
  // The project node is shown under the application title, not "[Project]".
  projectNode->setText(0, QString::fromStdString(project.applicationTitle));
  if (pageControl2_->currentWidget() == filesTree_) filesTree_->RefreshShellTree();
}

// Selects a node as if clicked. fromSurface keeps the surface's multiple marks, which
// TreeSelectionChanged would otherwise clear.
void DesignerMainWindow::SelectNode(QTreeWidgetItem *node, bool fromSurface) {
  selectingFromSurface_ = fromSurface;
  // Setting the same current item emits no change signal, so the commit and the refresh are done
  // here.
  if (tree_->currentItem() == node) {
    if (CommitInspectorEdit()) TreeSelectionChanged(node);
  } else {
    tree_->setCurrentItem(node);
  }
  selectingFromSurface_ = false;
}

void DesignerMainWindow::LoadLivePage(int index) {
  PageWindow &live = *livePage_;
  MenuProject &project = Project();
  // Edits to the outgoing page are stored in its record before the live page is replaced.
  if (live.page().pageModified && currentPage_ >= 0 && currentPage_ < static_cast<int>(project.pages.size()))
    StorePage(live.page(), *project.pages[static_cast<size_t>(currentPage_)]);
  // The tree nodes still point at the old records, so their back links are cleared before the load
  // replaces them.
  ClearNodeLinks(live.page().rootObject);
  live.LoadPage(index);
  live.page().pageModified = false;
  ParkLivePage();
}

// Brings the surface and inspector in line with a newly chosen node. The project node shows
// project properties with the surface hidden. A page or object loads its page if that page differs
// from the current one.
void DesignerMainWindow::TreeSelectionChanged(QTreeWidgetItem *node) {
  const int pageIndex = PageIndexOf(node);
  if (pageIndex < 0) {
    FillInspector();
    surface_->hide();
    return;
  }
  if (!selectingFromSurface_) ClearObjectMarks();
  PageForm &page = livePage_->page();
  if (pageIndex != currentPage_) {
    surface_->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoadLivePage(pageIndex);
    QApplication::restoreOverrideCursor();
    currentPage_ = pageIndex;
    QTreeWidgetItem *pageNode = PageNode(pageIndex);
    // After a load, the page's tree nodes are bound to the fresh records so object nodes yield
    // objects again.
    page.rootObject.treeNode = pageNode;
    SyncObjectNodes(pageNode, page.rootObject);
    surface_->MirrorPageFrame();
    CenterDesignSurface();
  }
  if (AuObject *object = ObjectOfNode(node)) {
    object->selected = true;
    // Every tab sheet above the object becomes the active page of its notebook.
    for (AuObject *child = object, *parent = ParentOf(*object); parent; child = parent, parent = ParentOf(*parent)) {
      if (child->objectType != kTabSheet) continue;
      if (auto *notebook = dynamic_cast<TabNotebookControl *>(parent->control.get())) {
        int sheet = 0;
        for (auto &c : parent->children) {
          if (c.get() == child) break;
          if (c->objectType == kTabSheet) ++sheet;
        }
        notebook->activeSheet = sheet;
      }
    }
  }
  surface_->RefreshDesignSurface();
  FillInspector();
  surface_->show();
  UpdatePageIcons();
}

// With a 1000 x 700 view and an 800 x 600 surface, the surface goes to (100, 50). A 1200-wide
// surface gives left -100, clamped to 0, and the content widens to 1200 so it scrolls.
void DesignerMainWindow::CenterDesignSurface() {
  const QSize host = host_->viewport()->size();
  int left = (host.width() - surface_->width()) / 2, top = (host.height() - surface_->height()) / 2;
  left = std::max(left, 0);
  top = std::max(top, 0);
  hostContent_->resize(std::max(host.width(), left + surface_->width()), std::max(host.height(), top + surface_->height()));
  surface_->move(left, top);
}

// Adds a node for object and, recursively, its children, and links record and node both ways.
void DesignerMainWindow::AddObjectNode(QTreeWidgetItem *parent, AuObject &object) {
  auto *node = new QTreeWidgetItem(parent);
  node->setData(0, kRoleLevel, kLevelObject);
  object.treeNode = node;
  node->setData(0, kRoleObject, QVariant::fromValue(reinterpret_cast<quintptr>(&object)));
  node->setText(0, QString::fromStdString(object.name));
  node->setIcon(0, SmallImage(ObjectKindIcon(object.objectType)));
  for (auto &child : object.children) AddObjectNode(node, *child);
}

// Makes node's children match object's children by position. Surplus nodes are deleted, new ones
// are appended, and each is then relabelled and relinked. Existing nodes are reused, so their
// expanded state stays.
void DesignerMainWindow::SyncObjectNodes(QTreeWidgetItem *node, AuObject &object) {
  const int want = static_cast<int>(object.children.size());
  settingSelection_ = true;
  while (node->childCount() > want) delete node->takeChild(node->childCount() - 1);
  while (node->childCount() < want) {
    auto *added = new QTreeWidgetItem(node);
    added->setData(0, kRoleLevel, kLevelObject);
  }
  settingSelection_ = false;
  for (int i = 0; i < want; ++i) {
    AuObject &child = *object.children[static_cast<size_t>(i)];
    QTreeWidgetItem *childNode = node->child(i);
    child.treeNode = childNode;
    childNode->setData(0, kRoleObject, QVariant::fromValue(reinterpret_cast<quintptr>(&child)));
    childNode->setText(0, QString::fromStdString(child.name));
    childNode->setIcon(0, SmallImage(ObjectKindIcon(child.objectType)));
    SyncObjectNodes(childNode, child);
  }
}

// Moves each child node to the end in the order of the object's children, so the tree ends in
// record order. Children without a node are skipped.
void DesignerMainWindow::ReorderChildNodes(QTreeWidgetItem *node) {
  if (!node) return;
  AuObject *object = node->data(0, kRoleLevel).toInt() == kLevelPage ? &livePage_->page().rootObject : ObjectOfNode(node);
  if (!object) return;
  const bool wasSetting = settingSelection_;
  settingSelection_ = true;
  QTreeWidgetItem *current = tree_->currentItem();
  for (auto &child : object->children) {
    auto *childNode = static_cast<QTreeWidgetItem *>(child->treeNode);
    const int at = childNode ? node->indexOfChild(childNode) : -1;
    if (at < 0) continue;
    // The expanded state is saved and restored around the take and re-add.
    const bool expanded = childNode->isExpanded();
    node->addChild(node->takeChild(at));
    childNode->setExpanded(expanded);
  }
  // Taking a node out can change the current item, so the one there before is set back, still
  // under the guard.
  if (current) tree_->setCurrentItem(current);
  settingSelection_ = wasSetting;
}

// Labels each page node with its page name. Each later match replaces the caption built so far, so
// only one tag shows: the last one that fits.
void DesignerMainWindow::UpdatePageCaptions() {
  MenuProject &project = Project();
  for (size_t i = 0; i < project.pages.size(); ++i) {
    QTreeWidgetItem *node = PageNode(static_cast<int>(i));
    if (!node) continue;
    const std::string &name = project.pages[i]->name;
    std::string caption = name;
    if (i == 0) caption = name + " [Main]";
    if (name == project.splashScreen) caption = name + " [SplashScreen]";
    if (name == project.fullScreenBackground) caption = name + " [FullScreenBack]";
    if (name == project.exitPage) caption = name + " [ExitForm]";
    node->setText(0, QString::fromStdString(caption));
  }
}

// A page shows as modified when its record holds a stream, or when it is the current page and the
// live page is modified.
void DesignerMainWindow::UpdateNodeIcon(QTreeWidgetItem *node) {
  const int index = PageIndexOf(node);
  MenuProject &project = Project();
  if (index < 0 || index >= static_cast<int>(project.pages.size())) return;
  const bool modified = project.pages[static_cast<size_t>(index)]->stream != nullptr ||
                        (index == currentPage_ && PageModified());
  node->setIcon(0, SmallImage(modified ? kImgPageModified : kImgPage));
  node->setData(0, Qt::UserRole + 10, modified);
}

// Refreshes the project node's icon from the project flag and every page node's icon.
void DesignerMainWindow::UpdatePageIcons() {
  QTreeWidgetItem *project = ProjectNode();
  if (!project) return;
  project->setIcon(0, SmallImage(Globals().projectModified ? kImgProjectModified : kImgProject));
  project->setData(0, Qt::UserRole + 10, Globals().projectModified);
  for (int i = 0; i < project->childCount(); ++i) UpdateNodeIcon(project->child(i));
}

void DesignerMainWindow::ClearObjectMarks() { ClearMarks(livePage_->page().rootObject); }

// Deletes every marked sibling of the primary object, not just the primary one. The page root has
// no parent and is never deleted.
void DesignerMainWindow::DeleteCommand() {
  AuObject *primary = PrimaryObject();
  if (!primary) return;
  AuObject *parent = ParentOf(*primary);
  if (!parent) return;
  QTreeWidgetItem *parentNode = static_cast<QTreeWidgetItem *>(parent->treeNode);
  // The selection stays on the primary object unless it goes; then its parent is selected.
  QTreeWidgetItem *keep = primary->selected ? parentNode : static_cast<QTreeWidgetItem *>(primary->treeNode);
  std::vector<std::unique_ptr<AuObject>> removed;
  auto &children = parent->children;
  settingSelection_ = true;
  for (auto it = children.begin(); it != children.end();) {
    if ((*it)->selected) {
      // Deleting the node also deletes its child nodes, so the removed subtree leaves the tree in
      // one step.
      delete static_cast<QTreeWidgetItem *>((*it)->treeNode);
      removed.push_back(std::move(*it));
      it = children.erase(it);
    } else {
      ++it;
    }
  }
  if (keep) tree_->setCurrentItem(keep);
  settingSelection_ = false;
  // The page's views and the inspector's rows leave the removed records before these are freed.
  surface_->RefreshDesignSurface();
  FillInspector();
  // The records are freed only here, after the surface and inspector have let go of them.
  removed.clear();
  SetPageModified(true);
}

// Refills Reopen from the ten recent slots. Empty slots and folders that no longer exist are
// skipped, but each entry keeps its slot number.
void DesignerMainWindow::UpdateFileMenu() {
  QMenu *reopen = Menu("Reopen");
  reopen->clear();
  for (int i = 0; i < 10; ++i) {
    const RecentProject &entry = recent[static_cast<size_t>(i)];
    if (entry.folder.empty() || !FolderExists(entry.folder)) continue;
    QAction *item = reopen->addAction(QString::number(i) + " " + QString::fromStdString(entry.folder));
    QObject::connect(item, &QAction::triggered, this, [this, i] {
      if (CommitInspectorEdit()) ReopenRecentClick(i);
    });
  }
  // A disabled "(Empty)" item shows when no entry is left.
  if (reopen->actions().isEmpty()) reopen->addAction("(Empty)")->setEnabled(false);
  const bool object = PrimaryObject() != nullptr;
  Command("Save Object to File")->setEnabled(object);
  Command("Load Object from File")->setEnabled(object);
}

// Enables the Edit menu's items from the current selection, then copies the same states onto the
// surface's popup menu.
void DesignerMainWindow::UpdateEditMenu() {
  AuObject *primary = PrimaryObject();
  const bool object = primary != nullptr;
  const bool notebookSelected = object && (primary->objectType == kTabSheet || primary->objectType == kTabNotebook);
  for (QAction *a : surface_->Popup()->actions()) {
    // The popup's New TabSheet item and its separator show only when a notebook or tab sheet is
    // selected.
    if (a->text() == "New TabSheet" || a->objectName() == "TabSheetSeparator") a->setVisible(notebookSelected);
  }
  for (const char *name : {"Cut", "Copy", "Delete", "Align to Grid", "Bring to Front", "Send to Back"})
    Command(name)->setEnabled(object);
  const int level = tree_->currentItem() ? tree_->currentItem()->data(0, kRoleLevel).toInt() : -1;
  (void)level;
  // Pasting needs a page or object node as target and objects on the clipboard.
  Command("Paste")->setEnabled(level >= kLevelPage && ClipboardHasObjects());
  int marked = 0;
  if (object) {
    if (AuObject *parent = ParentOf(*primary)) {
      for (auto &child : parent->children) marked += child->selected ? 1 : 0;
    }
  }
  // Aligning needs at least two marked objects among the primary object's siblings.
  for (const char *name : {"Align Left", "Align Center (horizontal)", "Align Right", "Align Top",
                           "Align Center (vertical)", "Align Bottom"})
    Command(name)->setEnabled(marked >= 2);
  // The popup's items follow the main menu's.
  for (QAction *a : surface_->Popup()->actions()) {
    // Popup items are matched to commands by their exact text, so only items whose text equals a
    // command key follow it.
    if (QAction *same = Command(a->text().toStdString())) a->setEnabled(same->isEnabled());
  }
}

void DesignerMainWindow::UpdatePageMenu() {
  QTreeWidgetItem *node = tree_->currentItem();
  const int level = node ? node->data(0, kRoleLevel).toInt() : -1;
  // These commands need a page or an object node, whose page they act on.
  for (const char *name : {"Duplicate Page", "Load Template", "Delete Page", "Preview Page"})
    Command(name)->setEnabled(level >= kLevelPage);
  // Moving needs a page node itself.
  for (const char *name : {"Move Up", "Move Down"}) Command(name)->setEnabled(level == kLevelPage);
}

// Appends a node for the page record at index at the end of the project node. Callers keep the
// tree's order in step with the records.
QTreeWidgetItem *DesignerMainWindow::AddPageNode(int index) {
  const FormData &record = *Project().pages[static_cast<size_t>(index)];
  auto *node = new QTreeWidgetItem(ProjectNode(), {QString::fromStdString(record.name)});
  node->setData(0, kRoleLevel, kLevelPage);
  node->setData(0, kRolePage, index);
  node->setIcon(0, SmallImage(kImgPage));
  return node;
}

// Resets each page node's stored index to its position, so PageIndexOf stays right after pages
// move or go.
void DesignerMainWindow::RenumberPageNodes() {
  QTreeWidgetItem *project = ProjectNode();
  for (int i = 0; project && i < project->childCount(); ++i) project->child(i)->setData(0, kRolePage, i);
}

// Puts a project at the head of the recent list. A folder already there, matched without regard to
// case, is moved up; otherwise the last entry drops off.
void DesignerMainWindow::AddRecentProject(const std::string &name, const std::string &folder) {
  auto upper = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
  };
  auto same = std::find_if(recent.begin(), recent.end(),
                           [&](const RecentProject &r) { return upper(r.folder) == upper(folder); });
  // With the folder at slot 2, slots 0 and 1 shift to 1 and 2 and the new entry fills slot 0. With
  // no match, every entry shifts one down and the final one is overwritten.
  auto last = same == recent.end() ? recent.end() - 1 : same;
  std::move_backward(recent.begin(), last, last + 1);
  recent[0] = {name, folder};
}

}  // namespace autorun
