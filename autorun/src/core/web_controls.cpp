/*
 * Controls that show folders, web pages and documents: shell list and tree views rooted inside the
 * project folder, a browser that resolves a location text to a project folder, a project file or
 * an address, and a document control shared by kFlashPlayer and kPDFReader. Texts become paths
 * through ProjectFolderOf and ProjectPath. Setters store the text, update what derives from it,
 * then call Changed(). Each ReadBlock passes its stored text through these setters, so the derived
 * state is rebuilt on load. MakeWebControl builds these controls from a kind byte.
 */
#include "autorun/web_controls.h"

#include <cctype>

#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/shell_actions.h"
#include "platform/debug_output.h"
#include "platform/process.h"

namespace autorun {
namespace {

// The project folder, or the folder inside it that text names (either separator); empty when the
// text would leave the project folder.
std::string ProjectFolderOf(const std::string &text) {
  bool blank = true;
  for (char c : text)
    if (c != '/' && c != '\\') blank = false;
  // An empty text, or one like "/" or "\\" made only of separators, gives the project folder.
  // Anything else, such as "docs/", goes through ProjectPath.
  return blank ? Globals().projectDir : ProjectPath(text);
}

bool HasScheme(const std::string &text) {
  // Only the first five characters are lowered, so "FILE:" is refused as well.
  std::string head = text.substr(0, 5);
  for (char &c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return HasUrlScheme(text) && head != "file:";  // a local file is a project file or nothing
}

}  // namespace

void OpenWithDesktop(const std::string &what) {
  // Hands the target to the desktop's "open" handler. A started process is reaped in the
  // background; a failure is only written to debug output, and the caller gets no result.
  const ShellLaunch launch = ShellStart("open", what, "", "");
  if (launch.code == kShellSuccess)
    plat::ReapInBackground(launch.pid);
  else
    plat::DebugOutput("autorun: " + what + " could not be opened: " + ShellErrorText(launch.code));
}

// ---- shell views

ShellViewControl::ShellViewControl(uint8_t kind) : WatchedControl(kind) {
  width = height = 193;
}

bool ShellViewControl::SetRootFolder(const std::string &text) {
  // root takes the text even when the folder is refused; only rootPath keeps its earlier value.
  root = text;
  const std::string folder = ProjectFolderOf(text);
  if (folder.empty() || !FolderExists(folder)) return false;  // keeps the previous root, silently
  rootPath = folder;
  Changed();
  return true;
}

ShellListViewControl::ShellListViewControl() : ShellViewControl(kShellListView) {}

void ShellListViewControl::ShowFolder(const std::string &path) {
  // Showing the same path again does not call Changed().
  if (path == listedPath) return;
  listedPath = path;
  Changed();
}

bool ShellListViewControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(borderStyle);
  stream.WriteI32(color);
  stream.WriteBool(hotTrack);
  stream.WriteU8(hotTrackStyles);
  stream.WriteU8(viewStyle);
  stream.WriteBool(tabStop);
  // The root text, not the resolved rootPath, is stored, so the next load resolves it again.
  return WriteStreamStr(&stream, root);
}

bool ShellListViewControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font)) return false;
  borderStyle = stream.ReadU8();
  color = stream.ReadI32();
  hotTrack = stream.ReadBool();
  hotTrackStyles = stream.ReadU8();
  viewStyle = stream.ReadU8();
  tabStop = stream.ReadBool();
  std::string text;
  if (!ReadStreamStr(&stream, text)) return false;
  // The list moves to the root only when the root was accepted, but Changed() is called in either
  // case.
  if (SetRootFolder(text)) listedPath = rootPath;
  Changed();
  return true;
}

ShellTreeViewControl::ShellTreeViewControl() : ShellViewControl(kShellTreeView) {
  hotTrack = true;
  tabStop = false;
}

bool ShellTreeViewControl::SetRootFolder(const std::string &text) {
  if (!ShellViewControl::SetRootFolder(text)) return false;
  // The first node names the root as the text gave it, without one leading and one trailing
  // separator. Root itself keeps the text: "CDROM" names no folder and would lose the root on
  // the next load.
  std::string name = text;
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.erase(0, 1);
  if (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  // "/Docs/" gives "Docs", while "/" or an empty text gives "CDROM".
  firstNodeText = name.empty() ? "CDROM" : name;
  Changed();
  return true;
}

ShellListViewControl *ShellTreeViewControl::LinkedList(PageForm &page) const {
  // shellListView is a path to an object on the page. The result is nullptr when that path is
  // empty, finds no object, or finds a control that is not a shell list view.
  if (shellListView.empty()) return nullptr;
  AuObject *object = FindObjectByPath(page, shellListView);
  return object ? dynamic_cast<ShellListViewControl *>(object->control.get()) : nullptr;
}

bool ShellTreeViewControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(borderStyle);
  stream.WriteI32(color);
  stream.WriteBool(hotTrack);
  stream.WriteBool(tabStop);
  return WriteStreamStr(&stream, root) && WriteStreamStr(&stream, shellListView);
}

bool ShellTreeViewControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font)) return false;
  borderStyle = stream.ReadU8();
  color = stream.ReadI32();
  hotTrack = stream.ReadBool();
  tabStop = stream.ReadBool();
  std::string text;
  if (!ReadStreamStr(&stream, text)) return false;
  // A refused root does not stop the load: the linked list name is still read.
  SetRootFolder(text);
  const bool ok = ReadStreamStr(&stream, shellListView);
  Changed();
  return ok;
}

// ---- Browser

BrowserControl::BrowserControl() : WatchedControl(kBrowser) {
  width = 289;
  height = 193;
}

BrowserControl::Target BrowserControl::Resolve(const std::string &text) {
  Target t;
  const std::string local = ProjectFolderOf(text);
  if (!local.empty() && FolderExists(local)) {
    t.kind = Target::kLocalFolder;
    t.path = local;
  } else if (!local.empty() && FileExists(local)) {
    t.kind = Target::kLocalFile;
    t.path = local;
  } else if (HasScheme(text)) {
    t.kind = Target::kAddress;
    t.path = text;
  } else if (text.compare(0, 4, "www.") == 0) {
    t.kind = Target::kAddress;
    t.path = "http://" + text;
  }
  return t;
}

bool BrowserControl::IsWebAddress(const std::string &address) {
  std::string head = address.substr(0, 8);
  for (char &c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head.compare(0, 7, "http://") == 0 || head == "https://";
}

void BrowserControl::SetLocation(const std::string &text) {
  // location is stored even in design mode, where Navigate does nothing.
  location = text;
  Navigate(text);
}

void BrowserControl::Navigate(const std::string &text) {
  if (Globals().DesignMode()) return;
  // navigated counts every resolve. Addresses that are not http or https go to the desktop, while
  // web addresses and local targets are left to the view, which is told through Changed().
  target = Resolve(text);
  ++navigated;
  if (target.kind == Target::kAddress && !IsWebAddress(target.path)) {
    OpenWithDesktop(target.path);
  } else if (target.kind == Target::kNone) {
    plat::DebugOutput("autorun: the browser location \"" + text + "\" names no project file and no address");
  }
  Changed();
}

bool BrowserControl::WriteBlock(Stream &stream) {
  stream.WriteU8(borderStyle);
  stream.WriteU8(browserType);
  return WriteStreamStr(&stream, location);
}

bool BrowserControl::ReadBlock(Stream &stream, int32_t) {
  borderStyle = stream.ReadU8();
  browserType = stream.ReadU8();
  std::string text;
  if (!ReadStreamStr(&stream, text)) return false;
  // Loading goes through SetLocation, so outside design mode the stored location is navigated at
  // once.
  SetLocation(text);
  return true;
}

// ---- FlashPlayer, PDFReader

DocumentControl::DocumentControl(uint8_t kind) : WatchedControl(kind) {
  width = 289;
  height = 193;
}

std::string DocumentControl::DocumentPath() const {
  // Empty when ProjectPath gives nothing or the file is missing.
  const std::string path = ProjectPath(fileName);
  return !path.empty() && FileExists(path) ? path : std::string();
}

bool DocumentControl::WriteBlock(Stream &stream) {
  stream.WriteI32(color);
  stream.WriteU8(borderStyle);
  // Only kFlashPlayer blocks carry loop and contextMenu, and ReadBlock branches on the same kind.
  if (kind() == kFlashPlayer) {
    stream.WriteBool(loop);
    stream.WriteBool(contextMenu);
  }
  return WriteStreamStr(&stream, fileName);
}

bool DocumentControl::ReadBlock(Stream &stream, int32_t) {
  color = stream.ReadI32();
  borderStyle = stream.ReadU8();
  if (kind() == kFlashPlayer) {
    loop = stream.ReadBool();
    contextMenu = stream.ReadBool();
  }
  std::string name;
  if (!ReadStreamStr(&stream, name)) return false;
  // The name goes through SetFileName, so loading marks the control loaded just as setting a name
  // would.
  SetFileName(name);
  return true;
}

void DocumentControl::SetFileName(const std::string &name) {
  fileName = name;
  // Only outside design mode: loaded is set, kPDFReader marks activeXUsed, and kFlashPlayer only
  // writes a notice.
  if (!Globals().DesignMode()) {
    loaded = true;
    if (kind() == kPDFReader) Globals().activeXUsed = true;
    if (kind() == kFlashPlayer)
      plat::DebugOutput("autorun: no Flash player on this system; the movie \"" + fileName + "\" is not played");
  }
  Changed();
}

std::unique_ptr<ObjectControl> MakeWebControl(uint8_t kind) {
  switch (kind) {
    case kShellListView: return std::make_unique<ShellListViewControl>();
    case kShellTreeView: return std::make_unique<ShellTreeViewControl>();
    case kBrowser: return std::make_unique<BrowserControl>();
    // Both document kinds share DocumentControl and pass their kind, which decides its block
    // layout.
    case kFlashPlayer: case kPDFReader: return std::make_unique<DocumentControl>(kind);
    default: return nullptr;
  }
}

}  // namespace autorun
