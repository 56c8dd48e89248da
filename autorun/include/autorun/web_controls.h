// The settings and class blocks of the kinds that show something from outside the menu's own
// drawing: the shell views (ShellListView, ShellTreeView: the files of a project folder) and the
// document views (Browser, FlashPlayer, PDFReader). Qt-free: the views of the user-interface layer
// (ui/web_views.h) show them.
//
// Folders are always inside the project folder: a root that would leave it, or that does not
// exist, leaves the view at its previous root (a new view has none and lists nothing).
// User-interface thread only; a control is owned by its object record.
#pragma once

#include <string>

#include "autorun/list_controls.h"
#include "autorun/values.h"

namespace autorun {

struct PageForm;

// What the two shell views share: their root folder, relative to the project folder.
class ShellViewControl : public WatchedControl {
 public:
  explicit ShellViewControl(uint8_t kind);
  std::string root;        // as stored
  std::string rootPath;    // the folder shown; empty: none yet
  Font font;
  uint8_t borderStyle = 1;  // 0 none, 1 single
  Color color = kClWindowColor;
  bool hotTrack = false;
  bool tabStop = true;

  // Stores text; roots the view at the project folder joined with it (the project folder for an
  // empty text) when that folder exists. True when the view was rooted.
  bool SetRootFolder(const std::string &text);
};

class ShellListViewControl : public ShellViewControl {
 public:
  ShellListViewControl();
  enum ViewStyle : uint8_t { kIcon = 0, kSmallIcon, kList, kReport };
  enum HotTrackStyle : uint8_t { kHandPoint = 1, kUnderlineCold = 2, kUnderlineHot = 4 };
  uint8_t hotTrackStyles = kHandPoint | kUnderlineHot;
  uint8_t viewStyle = kIcon;
  // The folder listed: the root, or the folder a linked tree selected.
  std::string listedPath;
  // A linked tree selected path (inside this list's project): list it.
  void ShowFolder(const std::string &path);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class ShellTreeViewControl : public ShellViewControl {
 public:
  ShellTreeViewControl();
  std::string shellListView;  // path name of a ShellListView on the same page
  // The text of the tree's first node: the root folder's name, "CDROM" for the project folder.
  std::string firstNodeText;
  // Roots the tree as the base does and names its first node.
  bool SetRootFolder(const std::string &text);
  // The ShellListView of page that shellListView names; null when there is none or it is another
  // kind.
  ShellListViewControl *LinkedList(PageForm &page) const;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class BrowserControl : public WatchedControl {
 public:
  BrowserControl();
  enum Type : uint8_t { kFolder = 0, kWebsite, kFile };
  uint8_t browserType = kWebsite;
  std::string location;
  uint8_t borderStyle = 1;

  // Where a location leads: a project file or folder, an address for the desktop's browser, or
  // nothing this system may open.
  struct Target {
    enum Kind { kNone, kLocalFile, kLocalFolder, kAddress } kind = kNone;
    std::string path;  // the file or folder, or the address
  };
  // The project folder joined with text when that names an existing file or folder; the project
  // folder for an empty text; otherwise the text as an address when it has a scheme ("x://",
  // "mailto:") or begins with "www." (given "http://"). Anything else is no target, so a stored
  // text can never name a file outside the project.
  static Target Resolve(const std::string &text);
  // Whether address is a web page's (http or https), which the view shows inside the object.
  static bool IsWebAddress(const std::string &address);
  // Stores text; outside design mode navigates: project files, folders and web pages show in the
  // view, any other address (mail, ...) goes to the desktop's opener once per navigation (one
  // argument, no shell). navigated counts navigations for the view.
  void SetLocation(const std::string &text);
  // Navigates as SetLocation does, Location unchanged (a file loaded into the browser by an action).
  void Navigate(const std::string &text);
  Target target;
  int navigated = 0;

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The Flash and PDF kinds: a project file shown inside the object when this system can.
class DocumentControl : public WatchedControl {
 public:
  explicit DocumentControl(uint8_t kind);
  std::string fileName;  // relative to the project folder
  Color color = 0x00FFFFFF;
  uint8_t borderStyle = 1;
  bool loop = true, contextMenu = true;  // FlashPlayer only
  // Set after a complete block in run mode: the control's document is loaded by the view.
  bool loaded = false;
  // The document inside the project folder; empty when it names none or the file is missing.
  std::string DocumentPath() const;
  // Names another document (relative to the project folder) and, outside the designer, loads it.
  void SetFileName(const std::string &name);

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The notice a FlashPlayer shows: this system has no Flash player.
inline constexpr const char *kFlashNotice = "Flash player is not installed.";

// Hands an address or a file to the desktop's opener (one argument, no shell); a failure is logged.
void OpenWithDesktop(const std::string &what);

// Null for the other kinds.
std::unique_ptr<ObjectControl> MakeWebControl(uint8_t kind);

}  // namespace autorun
