/*
 * Keeps the runtime's shared settings in one file-level RuntimeGlobals and turns project-relative
 * names into paths under its projectDir. ProjectPath is the checked way in: it drops "." and empty
 * parts and refuses ".." and drive-style names, and the text and picture loaders go through it
 * before reading. Bracketed special-folder names map through a fixed table to Linux desktop
 * folders built from HOME and the XDG variables. The rest are stat-based file tests and a folder
 * picker that accepts only folders inside the project.
 */
#include "autorun/globals.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "autorun/messages.h"
#include "autorun/version_info.h"

namespace autorun {
namespace {

// The single instance handed out by Globals; ResetGlobals replaces every field with its default.
RuntimeGlobals gGlobals;

std::string EnvOr(const char *name, const std::string &fallback) {
  const char *v = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/"); }

}  // namespace

RuntimeGlobals &Globals() { return gGlobals; }
void ResetGlobals() { gGlobals = RuntimeGlobals{}; }

std::string JoinPath(const std::string &base, const std::string &relative) {
  // Either part empty gives an empty result.
  if (base.empty() || relative.empty()) return {};
  std::string b = base;
  if (b.back() == '/' || b.back() == '\\') b.pop_back();
  size_t start = (relative[0] == '/' || relative[0] == '\\') ? 1 : 0;
  // One separator is dropped on each side, and either slash kind counts, e.g. ("/p/", "\\a/b")
  // gives "/p/a/b".
  return b + "/" + relative.substr(start);
}

std::string MakeRelativePath(const std::string &base, const std::string &path) {
  // File names here are case-sensitive, and "/menu2/a" is not inside "/menu".
  std::string b = base;
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  // The rest after the base must begin with '/': base "/menu" and "/menu2/a" leave "2/a", which is
  // refused; "/menu" itself gives "/".
  if (b.empty() || path.compare(0, b.size(), b) != 0) return {};
  std::string rest = path.substr(b.size());
  // With base "/" the shared '/' is consumed, so it is put back: "/x" gives "/x".
  if (b == "/") rest.insert(rest.begin(), '/');
  if (!rest.empty() && rest[0] != '/') return {};
  return rest.empty() ? "/" : rest;
}

bool InsideProjectFolder(const std::string &path) {
  std::error_code ec;
  // canonical needs the project folder to exist. weakly_canonical also takes a path whose end does
  // not exist yet, resolving links in the part that does.
  const std::filesystem::path root = std::filesystem::canonical(gGlobals.projectDir, ec);
  if (ec) return false;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const std::string r = root.string(), p = real.string();
  // The path must be strictly longer than the root and continue with '/', so the project folder
  // itself is not inside, and "/proj2" is not inside "/proj".
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (p[r.size()] == '/' || r == "/");
}

std::string ProjectFilePath() { return JoinPath(gGlobals.projectDir, gGlobals.projectFileName); }

bool ProjectFileExists(const std::string &folder) { return FileExists(JoinPath(folder, gGlobals.projectFileName)); }

// E.g. "a\\.\\b//c" gives projectDir + "/a/b/c", while "a/../b" gives empty.
std::string ProjectPath(const std::string &relative) {
  std::string path, part;
  std::vector<std::string> kept;
  std::string r = relative;
  for (char &c : r)
    if (c == '\\') c = '/';
  // "C:/x" or a network name is no project file.
  if (r.size() >= 2 && r[1] == ':') return {};
  std::stringstream in(r);
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};  // a stored path never leaves the project folder
    kept.push_back(part);
  }
  // A name of only separators or "." parts names no file and gives empty.
  if (kept.empty() || gGlobals.projectDir.empty()) return {};
  path = gGlobals.projectDir;
  for (const auto &k : kept) path += "/" + k;
  return path;
}

bool LoadProjectText(std::string &text, const std::string &relative) {
  text.clear();
  std::string path = ProjectPath(relative);
  if (path.empty() || !FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  // Each line is stored with CRLF whatever its ending, a last line without one included, e.g.
  // "a\nb" gives "a\r\nb\r\n".
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line + "\r\n";
  }
  // Reaching end of file sets failbit, so only badbit is read as an error.
  return !in.bad();
}

bool LoadProjectPicture(Picture &picture, const std::string &relative) {
  picture.Clear();
  std::string path = ProjectPath(relative);
  if (path.empty() || !FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The picture's class is decided from its bytes; empty means not recognized, and the picture
  // stays cleared.
  std::string cls = GraphicClassOfBytes(bytes);
  if (cls.empty()) return false;
  picture.className = cls;
  picture.bytes = std::move(bytes);
  return true;
}

const std::vector<SpecialFolderInfo> &SpecialFolders() {
  // Rows are id, name and the value the switch in GetSpecialFolderPath keys on. Each id equals its
  // row's position, which GetSpecialFolderPath relies on to index the table.
  static const std::vector<SpecialFolderInfo> table = {
      {0, "Desktop", 0}, {1, "Internet", 1}, {2, "Programs", 2}, {3, "Controls", 3}, {4, "Printers", 4},
      {5, "Personal", 5}, {6, "Favorites", 6}, {7, "Startup", 7}, {8, "Recent", 8}, {9, "SendTo", 9},
      {10, "BitBucket", 10}, {11, "StartMenu", 11}, {12, "MyDocuments", 12}, {13, "MyMusic", 13},
      {14, "MyVideo", 14}, {15, "DesktopDirectory", 16}, {16, "Drives", 17}, {17, "Network", 18},
      {18, "Nethood", 19}, {19, "Fonts", 20}, {20, "Templates", 21}, {21, "CommonStartMenu", 22},
      {22, "CommonPrograms", 23}, {23, "CommonStartup", 24}, {24, "CommonDesktopDirectory", 25},
      {25, "AppData", 26}, {26, "Printhood", 27}, {27, "LocalAppData", 28}, {28, "ALTStartup", 29},
      {29, "CommonALTStartup", 30}, {30, "CommonFavorites", 31}, {31, "InternetCache", 32},
      {32, "Cookies", 33}, {33, "History", 34}, {34, "CommonAppData", 35}, {35, "Windows", 36},
      {36, "System", 37}, {37, "ProgramFiles", 38}, {38, "MyPictures", 39}, {39, "Profile", 40},
      {40, "SystemX86", 41}, {41, "ProgramFilesX86", 42}, {42, "ProgramFilesCommon", 43},
      {43, "ProgramFilesCommonX86", 44}, {44, "CommonTemplates", 45}, {45, "CommonDocuments", 46},
      {46, "CommonAdminTools", 47}, {47, "AdminTools", 48}, {48, "Connections", 49}, {49, "CommonMusic", 53},
      {50, "CommonPictures", 54}, {51, "CommonVideo", 55}, {52, "Resources", 56},
      {53, "ResourcesLocalized", 57}, {54, "CommonOEMLinks", 58}, {55, "CDBurnArea", 59},
      {56, "ComputersNearMe", 61}};
  return table;
}

std::string GetSpecialFolderPath(int id) {
  // Only the low 7 bits choose the row, e.g. 0x85 gives 5, "Personal".
  id &= 0x7F;
  // Ids past the last row, 57 and up, give empty.
  if (id >= static_cast<int>(SpecialFolders().size())) return {};
  // The counterparts of the shell folders on a Linux desktop (XDG base and user folders);
  // folders this system has no counterpart of (printers, the recycle bin, ...) give nothing.
  const std::string home = Home();
  const std::string config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  const std::string data = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  const std::string cache = EnvOr("XDG_CACHE_HOME", home + "/.cache");
  // E.g. id 15, "DesktopDirectory", carries 16 and gives home + "/Desktop", as id 0 does.
  switch (SpecialFolders()[id].csidl) {
    case 0: case 16: return home + "/Desktop";
    case 5: case 12: return home + "/Documents";
    case 13: return home + "/Music";
    case 14: return home + "/Videos";
    case 39: return home + "/Pictures";
    case 21: return home + "/Templates";
    case 40: return home;
    case 26: return config;
    case 28: return data;
    case 20: return data + "/fonts";
    case 2: case 11: return data + "/applications";
    case 7: return config + "/autostart";
    case 32: return cache;
    case 35: return "/usr/share";
    case 23: case 22: return "/usr/share/applications";
    case 24: return "/etc/xdg/autostart";
    case 25: return "/usr/share/desktop-directories";
    case 45: return "/usr/share/templates";
    case 37: case 41: return "/usr/lib";
    case 38: case 42: case 43: case 44: return "/usr/local";
    case 36: return "/etc";
    case 56: return "/usr/share/themes";
    default: return {};
  }
}

std::string ExpandSpecialFolder(const std::string &text) {
  // At least one character must sit between the brackets, so "[]" is refused; names match exactly,
  // case included.
  if (text.size() <= 2 || text.front() != '[' || text.back() != ']') return {};
  std::string name = text.substr(1, text.size() - 2);
  for (const auto &f : SpecialFolders())
    if (name == f.name) return GetSpecialFolderPath(f.id);
  return {};
}

int64_t FileAge(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // Modification time in milliseconds; a failed stat gives 0.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool FileExists(const std::string &path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as a file.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string &path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SelectProjectSubfolder(std::string &relative, const std::string &title) {
  const std::string projectDir = Globals().projectDir;
  if (projectDir.empty()) return false;
  const std::string trimmed = Trim(relative);
  // A blank or unresolvable name starts the browser at the project folder.
  const std::string start = trimmed.empty() ? std::string() : ProjectPath(trimmed);
  std::string folder = !start.empty() && FolderExists(start) ? start : projectDir;
  if (!CurrentUi().BrowseFolder(title.empty() ? "Select Folder" : title, folder, projectDir)) return false;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string chosen = MakeRelativePath(projectDir, folder);
  if (chosen.empty()) return false;  // only a folder inside the project is taken
  relative = chosen;
  return true;
}

}  // namespace autorun
