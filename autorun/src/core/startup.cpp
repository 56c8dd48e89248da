/*
 * Sets up a run. From the program's version information and file name it decides whether it runs
 * as designer, single-file player or folder player, fills the shared runtime globals, and finds
 * the project folder and data file. InitRuntime must run first, since the folder lookups read the
 * appDir and isSingleFileMode it sets. FindDesignerProjectDir's folderChosen flag is meant for
 * LoadStartupProject, to silence its missing-file message, and the file age stored at load lets
 * DataFileChanged notice a later edit.
 */
#include "autorun/startup.h"

#include <strings.h>

#include <algorithm>
#include <fstream>

#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/project.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "platform/system.h"

namespace autorun {
namespace {

std::string FolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // A path directly under the root gives "/" rather than an empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

RunMode DecideMode(const std::string &originalFilename, const std::string &fileName) {
  const std::string original = Trim(originalFilename), name = Trim(fileName);
  const std::string designer = plat::LinuxProgramName("Cantiva.exe");
  // Designer mode needs both the original name from version info and the program's own file name,
  // compared without case to the platform form of that name. Any other non-empty original name
  // means a folder player, and none means a single-file player.
  if (original == "Cantiva.exe" && name.size() == designer.size() &&
      strcasecmp(name.c_str(), designer.c_str()) == 0)
    return RunMode::Designer;
  return original.empty() ? RunMode::SingleFilePlayer : RunMode::FolderPlayer;
}

RunMode DecideModeOfProgram(const std::string &programPath) {
  return DecideMode(GetOriginalFilename(programPath), NameOf(programPath));
}

RunMode InitRuntime(const std::string &programPath) {
  RuntimeGlobals &g = Globals();
  g.activeXUsed = g.isSingleFileMode = g.quitRequested = g.previewMode = false;
  g.projectFileName = "autorun.aru";
  g.appDir = FolderOf(programPath);
  RunMode mode = DecideModeOfProgram(programPath);
  g.isDesigner = mode == RunMode::Designer;
  g.isSingleFileMode = mode == RunMode::SingleFilePlayer;
  return mode;
}

std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &fallback) {
  // A missing file gives fallback.
  std::ifstream in(path);
  if (!in) return fallback;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    // Blank lines and ';' comments are skipped, and section and key names match without case. The
    // first matching key wins, even when its value is empty.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string name = Trim(line.substr(1, line.size() - 2));
      inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
      continue;
    }
    size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string name = Trim(line.substr(0, eq));
    if (strcasecmp(name.c_str(), key.c_str()) == 0) return Trim(line.substr(eq + 1));
  }
  return fallback;
}

bool FindDesignerProjectDir(const std::vector<std::string> &args, bool &folderChosen) {
  RuntimeGlobals &g = Globals();
  folderChosen = false;
  g.projectDir.clear();
  const std::string documents = WithoutTrailingSlash(GetSpecialFolderPath(5));  // "Personal"
  const std::string ini = JoinPath(g.appDir, "Cantiva.ini");
  if (FileExists(ini)) g.projectDir = ReadIniString(ini, "START", "DefaultPath", "");
  // A command-line argument outranks the ini default: a folder is used as is, a file gives its
  // folder, and anything else keeps the remembered value.
  if (!args.empty()) {
    const std::string remembered = g.projectDir;
    const std::string arg = args.front();
    if (FolderExists(arg)) g.projectDir = arg;
    else if (FileExists(arg)) g.projectDir = FolderOf(arg);
    else g.projectDir.clear();
    if (g.projectDir.empty()) g.projectDir = remembered;
  }
  const std::string sample = documents + "/Cantiva Studio Projects/CDROM";
  if (g.projectDir.empty() && FolderExists(sample)) g.projectDir = sample;
  // The chosen folder must exist; otherwise the user is asked to browse, and cancelling or picking
  // nothing makes the call return false.
  if (!FolderExists(g.projectDir)) g.projectDir.clear();
  if (g.projectDir.empty()) {
    ShowInformation("The default project folder does not exist.", "Project Folder");
    folderChosen = true;
    std::string folder;
    if (!CurrentUi().BrowseFolder("Select Project Folder", folder) || folder.empty()) return false;
    g.projectDir = folder;
  }
  g.projectDir = WithoutTrailingSlash(g.projectDir);
  return true;
}

std::string ExtractSelfToTemp() {
  const std::string folder = ExtractPlayerToTemp(RunningProgramPath());
  if (!folder.empty()) plat::DebugOutput("autorun: the single-file player's project is unpacked into " + folder);
  return folder;
}

void SetPlayerProjectDir() {
  RuntimeGlobals &g = Globals();
  // When unpacking fails, ExtractSelfToTemp gives an empty string, which leaves projectDir empty.
  g.projectDir = WithoutTrailingSlash(g.isSingleFileMode ? ExtractSelfToTemp() : g.appDir);
}

bool LoadStartupProject(bool folderChosenAtStart) {
  const std::string path = ProjectFilePath();
  if (FileExists(path)) {
    Globals().dataFileAge = FileAge(path);
    return LoadProjectFile(path);
  }
  if (!folderChosenAtStart) ShowInformation("AutoRun CD Data file does not exist.", "Information");
  return false;
}

bool DataFileChanged() { return FileAge(ProjectFilePath()) != Globals().dataFileAge; }

}  // namespace autorun
