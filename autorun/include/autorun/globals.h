// The menu program's global state and the small path services every part of it uses. One
// program-wide instance, set at start-up and used on the user-interface thread only.
//
// Paths are Linux paths ('/' separated). Project-relative paths stored in a data file may have been
// written with backslashes; ProjectPath turns them into paths inside the project folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "autorun/values.h"

namespace autorun {

struct SpecialFolderInfo {
  uint8_t id;
  const char *name;
  int csidl;  // the shell folder number the name stands for
};

struct RuntimeGlobals {
  std::string projectDir;                       // no trailing '/'
  std::string projectFileName = "autorun.aru";
  std::string appDir;                           // folder of the running program, no trailing '/'
  bool isDesigner = false;
  bool isSingleFileMode = false;
  bool previewMode = false;
  bool quitRequested = false;
  bool projectModified = false;
  int64_t dataFileAge = 0;                      // modification time of the data file when loaded
  std::string appVersionText;                   // the designer's own version text; empty in the player
  bool activeXUsed = false;
  bool isWin9x = false;                         // never on this system; the If conditions ask
  Font defaultFont;
  // The designer's grid (Cantiva.ini); new objects snap to it when snapToGrid is on.
  bool snapToGrid = false;
  int32_t gridSizeX = 8, gridSizeY = 8;

  // Design mode: the designer outside its preview.
  bool DesignMode() const { return isDesigner && !previewMode; }
};

RuntimeGlobals &Globals();
// Back to the state before start-up (tests).
void ResetGlobals();

// Empty when either side is empty; otherwise base without one trailing separator, one separator
// and the relative path without its leading separator.
std::string JoinPath(const std::string &base, const std::string &relative);
// The rest of path after the folder base (compared with letter case, as the file system does),
// "/" when nothing is left, empty when base is empty or path is not base or inside it.
std::string MakeRelativePath(const std::string &base, const std::string &path);
// Whether path, with every link in it resolved, lies inside the project folder (not the folder
// itself): a link inside the project that points elsewhere does not count.
bool InsideProjectFolder(const std::string &path);
// The folder browser below the project folder, titled title ("Select Folder" when empty), showing
// first the project folder joined with the trimmed relative path when that folder exists, else
// the project folder. On a choice inside the project folder, relative becomes it relative to the
// project folder ("/" for the project folder itself) and the answer is true; a cancel or a folder
// outside leaves relative as it was.
bool SelectProjectSubfolder(std::string &relative, const std::string &title = {});
// The data file's path: JoinPath(projectDir, projectFileName).
std::string ProjectFilePath();
bool ProjectFileExists(const std::string &folder);
// A project-relative path (as stored, either separator) as a path inside the project folder;
// empty when it is empty or would leave the folder ("..", an absolute path).
std::string ProjectPath(const std::string &relative);

// Reads a project-relative text file as lines, each ended by CR LF.
bool LoadProjectText(std::string &text, const std::string &relative);
// Empties picture, then loads the project-relative file into it as the graphic class its bytes
// show; false (picture empty) when it is missing or not a graphic.
bool LoadProjectPicture(Picture &picture, const std::string &relative);

// The 57 special-folder names, ids 0 to 56.
const std::vector<SpecialFolderInfo> &SpecialFolders();
// The Linux folder that stands for the special folder (low 7 bits of id); empty when this system
// has none.
std::string GetSpecialFolderPath(int id);
// "[Name]" (more than two characters, exact name) gives that folder's path; anything else empty.
std::string ExpandSpecialFolder(const std::string &text);

// Modification time of a file in milliseconds, 0 when it does not exist.
int64_t FileAge(const std::string &path);
bool FileExists(const std::string &path);
bool FolderExists(const std::string &path);

}  // namespace autorun
