// The project's life cycle in the designer: new, open, reopen, save (the data file by way of a
// temporary file, then the disc folder's player, icon and start file), save and test, and the
// questions before a project is replaced.
#include <QApplication>
#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/designer/player_launch.h"
#include "autorun/exe_resources.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/project.h"
#include "autorun/ui/page_window.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/system.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

// Removes trailing '/' or '\\' characters but keeps at least one character, so "/a/b//" becomes
// "/a/b" while "/" stays "/" and an empty string stays empty.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The player in the project folder: the program's Linux name for "autorun.exe".
std::string PlayerPath() { return JoinPath(Globals().projectDir, plat::LinuxProgramName("autorun.exe")); }

// Copies a file over another; false with the thread's last system error set.
bool CopyOver(const std::string &from, const std::string &to) {
  std::error_code error;
  // The error_code overload reports failure through error instead of throwing; overwrite_existing
  // lets the copy replace a target that is already there.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) {
    SetLastSystemError(error.value());
    return false;
  }
  return true;
}

// An ini value is one line: a line break in it would start keys of its own.
std::string OneLine(std::string value) {
  // Each CR and each LF becomes its own space, so "A\r\nB" turns into "A  B" with two spaces.
  for (char &c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

}  // namespace

// A page that still holds a stream has data not yet written to the project file; SaveProject
// resets every stream after a successful rename, which clears this condition.
bool DesignerMainWindow::IsProjectModified() const {
  if (Globals().projectModified) return true;
  for (const auto &page : Project().pages) {
    if (page->stream) return true;
  }
  return currentPage_ >= 0 && PageModified();
}

bool DesignerMainWindow::AskSaveChanges() {
  // True means the caller may go on. No question is asked when nothing changed, when there is no
  // project folder, or for a new project nobody has touched. Yes gives the result of the save, No
  // goes on without saving, and Cancel stops the caller.
  if (!IsProjectModified() || Globals().projectDir.empty() || untouchedNewProject_) return true;
  switch (CurrentUi().Ask("Save changes to project?", "Confirm", true, MessageIcon::Question)) {
    case Answer::Yes: return SaveProject();
    case Answer::No: return true;
    case Answer::Cancel: break;
  }
  return false;
}

// Copies the designer's own program over the folder's player when the player is missing or its
// version text differs from the designer's. On failure, customMessage chooses between a message
// box about a running player and the numbered error failNumber.
bool DesignerMainWindow::CopyPlayerIfOutdated(int failNumber, bool customMessage) {
  const std::string player = PlayerPath();
  if (GetFileVersionText(player) == Globals().appVersionText && FileExists(player)) return true;
  if (!CopyOver(programPath, player)) {
    if (customMessage) {
      CurrentUi().MessageBox(SystemErrorText(LastSystemError()) +
                                 " If the \"autorun.exe\" is running, please terminate it and try again.",
                             "Update File Infomation Failed", MessageIcon::Error);
    } else {
      ShowLastError(failNumber);
    }
    return false;
  }
  // The copy plays the folder: its OriginalFilename is no longer the designer's.
  VersionTexts texts;
  if (ReadVersionTexts(player, texts)) {
    texts.originalFilename = "autorun.exe   ";
    // The result is ignored: a failed rewrite of the version texts does not fail the copy.
    WriteVersionTexts(player, texts);
  }
  return true;
}

bool DesignerMainWindow::UpdateExeFileInfo(const std::string &iconFile, const std::string &description,
                                           const std::string &company, const std::string &legal) {
  // The player must be current first, because the icon and the version strings are written into
  // the copied file.
  if (!CopyPlayerIfOutdated(0, true)) return false;
  // The stored texts keep their length: each is cut to 100 characters and padded to exactly 100.
  auto padded = [](std::string text) {
    // left(100) counts QString characters rather than bytes, and the padding is worked out from
    // that count. For example "Acme" gets 96 spaces, while a 120-character text is cut to 100 and
    // gets none. Non-ASCII text therefore takes more than 100 bytes.
    text = QString::fromStdString(text).left(100).toStdString();
    const int chars = QString::fromStdString(text).size();
    return text + std::string(static_cast<size_t>(100 - chars), ' ');
  };
  try {
    // The icon is replaced only when a file is named and exists; otherwise the player keeps its
    // current icon.
    if (!iconFile.empty() && FileExists(iconFile)) ReplaceExeIcon(PlayerPath(), iconFile);
    SetExeVersionStrings(PlayerPath(), padded(company), padded(description), padded(legal));
  } catch (const ExeError &error) {
    ShowError(error.what());
    return false;
  }
  return true;
}

// Works in two phases. The data file is written only when something changed; the disc folder's
// player, icon and autorun.inf are checked on every save, even when nothing changed.
bool DesignerMainWindow::SaveProject() {
  RuntimeGlobals &g = Globals();
  if (!FolderExists(g.projectDir)) {
    ShowFolderNotFound(g.projectDir);
    return false;
  }
  MenuProject &project = Project();
  if (IsProjectModified()) {
    // The live page is stored back into its record first, so that the file being written includes
    // the edits still on the surface.
    if (currentPage_ >= 0 && currentPage_ < static_cast<int>(project.pages.size()) && PageModified()) {
      if (!StorePage(LivePage().page(), *project.pages[static_cast<size_t>(currentPage_)])) return false;
    }
    const std::string path = ProjectFilePath();
    // Same name with the extension "._", in the same folder, so the rename below stays within one
    // directory.
    const std::string temp = fs::path(path).replace_extension("._").string();
    const bool oldExists = FileExists(path);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = SaveProjectFile(temp, oldExists ? path : std::string());
    // The cursor is restored before the result is checked, so a failed save does not leave the
    // wait cursor showing.
    QApplication::restoreOverrideCursor();
    if (!saved) return false;
    // The new file reaches the disk, then replaces the old one in one step: a crash at any
    // moment leaves one whole data file, never none.
    const int written = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (written >= 0) {
      ::fsync(written);
      ::close(written);
    }
    std::error_code error;
    fs::rename(temp, path, error);
    if (error) {
      CurrentUi().MessageBox("Unable to rename file \"" + temp + "\".", "Error", MessageIcon::Error);
      return false;
    }
    // Streams are cleared only after the rename succeeds; on any earlier failure they remain, and
    // the project still counts as modified.
    for (auto &page : project.pages) page->stream.reset();
    LivePage().page().pageModified = false;
    UpdatePageIcons();
  }
  // The disc folder, on every save.
  if (!CopyPlayerIfOutdated(5101, false)) return false;
  const std::string icon = JoinPath(g.projectDir, "autorun.ico");
  const std::string defaultIcon = JoinPath(g.appDir, "Default.ico");
  // The designer's default icon is copied only when the project has no icon of its own; a missing
  // default icon is not an error.
  if (!FileExists(icon) && FileExists(defaultIcon) && !CopyOver(defaultIcon, icon)) {
    ShowLastError(5102);
    return false;
  }
  const std::string inf = JoinPath(g.projectDir, "autorun.inf");
  // The || chain stops at the first key that fails to write; the label goes through OneLine, so a
  // line break in it cannot add keys to the [autorun] section.
  if (!WriteIniString(inf, "autorun", "OPEN", "AUTORUN.EXE") || !WriteIniString(inf, "autorun", "ICON", "AUTORUN.ICO") ||
      !WriteIniString(inf, "autorun", "LABEL", OneLine(project.cdLabel))) {
    CurrentUi().MessageBox("Save \"autorun.inf\" file failed.", "Error", MessageIcon::Error);
    return false;
  }
  // A failure here is ignored: remembering the folder for the next start is not part of a
  // successful save.
  WriteIniString(JoinPath(g.appDir, "Cantiva.ini"), "START", "DefaultPath", OneLine(g.projectDir));
  AddRecentProject(project.applicationTitle, g.projectDir);
  return true;
}

// Returns false only when the user declines to create a new project. A project file that exists
// but fails to load is handled like a missing one: the project is reset and marked untouched, so
// AskSaveChanges will not ask about it.
bool DesignerMainWindow::OpenProjectFolder(std::string folder) {
  folder = WithoutTrailingSeparator(folder);
  const bool exists = ProjectFileExists(folder);
  if (!exists && CurrentUi().Ask("Project file does not exist, create a new project?", "Information", false,
                                 MessageIcon::Question) != Answer::Yes)
    return false;
  Globals().projectDir = folder;
  currentPage_ = -1;
  ClearTreeAndInspector();
  PageForm &live = LivePage().page();
  const bool loaded = exists && LoadProjectFile(ProjectFilePath());
  if (!loaded) ResetProject(true, &live);
  untouchedNewProject_ = !loaded;
  // The live page's views showed records that are gone now.
  LivePage().RebuildViews();
  ShowProjectDir();
  BuildProjectTree();
  return true;
}

void DesignerMainWindow::NewProjectCommand() {
  if (!AskSaveChanges()) return;
  std::string folder = Globals().projectDir;
  if (!CurrentUi().BrowseFolder("Select Project Folder", folder) || folder.empty()) return;
  if (!FolderExists(folder)) {
    CurrentUi().MessageBox("Project folder does not exist.", "Project Folder", MessageIcon::Information);
    return;
  }
  // Only a question: the existing file is overwritten by the first save, not here.
  if (ProjectFileExists(folder) &&
      CurrentUi().Ask("The project file exists, overwrite?", "Project File", false, MessageIcon::Information) !=
          Answer::Yes)
    return;
  Globals().projectDir = WithoutTrailingSeparator(folder);
  currentPage_ = -1;
  ClearTreeAndInspector();
  ResetProject(true, &LivePage().page());
  LivePage().RebuildViews();
  // Both flags are set so that the new project counts as modified and its first save writes the
  // data file.
  SetPageModified(true);
  SetProjectModified(true);
  ShowProjectDir();
  BuildProjectTree();
  Surface().MirrorPageFrame();
  // currentPage_ was set to -1 above, so the page is stored only when building the tree has made a
  // page current again.
  if (currentPage_ >= 0) StorePage(LivePage().page(), *Project().pages[static_cast<size_t>(currentPage_)]);
  UpdatePageIcons();
  FillInspector();
}

void DesignerMainWindow::OpenCommand() {
  if (!AskSaveChanges()) return;
  std::string folder = Globals().projectDir;
  if (!CurrentUi().BrowseFolder("Select Project Folder", folder) || folder.empty()) return;
  OpenProjectFolder(folder);
}

void DesignerMainWindow::ReopenRecentClick(int index) {
  // Only entries 0 to 9 are accepted. A missing folder is skipped before the save question, so a
  // stale entry does nothing.
  if (index < 0 || index > 9) return;
  const std::string folder = recent[static_cast<size_t>(index)].folder;
  if (folder.empty() || !FolderExists(folder)) return;
  if (!AskSaveChanges()) return;
  OpenProjectFolder(folder);
}

void DesignerMainWindow::SaveAndTestCommand() {
  if (!SaveProject()) return;
  LaunchPlayer(PlayerPath());
}

bool DesignerMainWindow::LaunchPlayer(const std::string &program) {
  // When the startPlayer hook is set, it handles the launch entirely and no watch is set up.
  if (startPlayer) return startPlayer(program);
  return StartWatchedPlayer(program, this);
}

bool DesignerMainWindow::SelectCdIcon() {
  const std::string target = JoinPath(Globals().projectDir, "autorun.ico");
  std::string chosen = target;
  if (!CurrentUi().OpenFile("Select Icon File", "Icons (*.ico)|*.ico", chosen)) return false;
  // The paths are compared in upper case, so choosing the project's own autorun.ico, in any case,
  // returns false without copying.
  if (QString::fromStdString(chosen).toUpper() == QString::fromStdString(target).toUpper()) return false;
  if (!CopyOver(chosen, target)) {
    ShowLastError(5100);
    return false;
  }
  return true;
}

}  // namespace autorun
