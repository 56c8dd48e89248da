/*
 * Carries out shell verbs on files and addresses, either starting a program directly or handing
 * the target to the desktop document opener. Results come back as the numeric codes that
 * ShellErrorText turns into messages. ShellStart chooses the path, while Spawn and Open do the
 * starting and map a failed start's errno into the same codes. Around this sit helpers for command
 * lines (SplitParameters reads the quoting that QuoteArgument writes), a registry lookup of a file
 * type's program, web-address normalizing, folder copying with a matching completeness check, and
 * fitting a picture into a screen.
 */
#include "autorun/shell_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "autorun/globals.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace autorun {
namespace fs = std::filesystem;
namespace {

using plat::FindInPath;

// A file this user may execute that is an ELF program or a script. Files on a disc often carry
// execute bits whatever they hold, so the bits alone do not make a program.
bool IsProgramFile(const std::string &path) {
  // Execute permission is checked first, so only candidates are opened; an unreadable file gives
  // gcount 0 and ends in false.
  if (::access(path.c_str(), X_OK) != 0) return false;
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  // A shebang needs only two bytes, so even a two- or three-byte script counts; the ELF magic
  // needs all four.
  if (in.gcount() >= 2 && head[0] == '#' && head[1] == '!') return true;
  return in.gcount() == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

// "http:", "mailto:", ... : a scheme of two or more letters before a colon.
bool IsAddress(const std::string &text) {
  const size_t colon = text.find(':');
  // Requiring at least two characters keeps a one-letter prefix such as "C:" from being taken as a
  // scheme; the characters before the colon may be letters, digits, '+', '-' or '.'.
  if (colon == std::string::npos || colon < 2) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// Maps the errno of a failed start onto the shell codes whose texts ShellErrorText gives, e.g.
// ENOENT becomes 2, "file was not found".
int CodeOfErrno(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case ENOEXEC: return 11;
    default: return 1;  // no code of its own: "Operation Error"
  }
}

ShellLaunch Spawn(const std::string &program, std::vector<std::string> args, const std::string &folder) {
  // The program path becomes argv[0], ahead of the given arguments.
  args.insert(args.begin(), program);
  const pid_t pid = plat::SpawnProgram(program, args, folder);
  // A negative result carries the errno negated, so -pid recovers it before mapping; a failure
  // returns no process id.
  if (pid < 0) return {CodeOfErrno(-pid), 0};
  plat::DebugOutput("autorun: started " + program + " (process " + std::to_string(pid) + ")");
  return {kShellSuccess, pid};
}

ShellLaunch Open(const std::string &target, const std::string &folder) {
  const std::string opener = DocumentOpener();
  if (opener.empty()) {
    plat::DebugOutput("autorun: no desktop opener for " + target);
    return {kShellNoAssociation, 0};
  }
  // "--" is not understood by every opener; a target beginning with '-' is made a path instead.
  std::string arg = target;
  // E.g. "-notes.txt" is passed as "./-notes.txt", so the opener does not read it as an option.
  if (!arg.empty() && arg[0] == '-') arg = "./" + arg;
  return Spawn(opener, {arg}, folder);
}

}  // namespace

std::string ShellErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return "Operation Error";
  }
}

// Splits a command-line string into arguments: unquoted blanks and tabs separate them, double
// quotes group and are dropped, and an empty pair "" still yields an empty argument because it
// sets inArg.
std::vector<std::string> SplitParameters(const std::string &parameters) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (c == '\\') {
      // Backslashes are plain unless a quote follows: 2n of them then give n and the quote
      // groups, 2n + 1 give n and a quote kept in the argument.
      size_t n = 0;
      while (i + n < parameters.size() && parameters[i + n] == '\\') ++n;
      inArg = true;
      if (i + n < parameters.size() && parameters[i + n] == '"') {
        current.append(n / 2, '\\');
        // E.g. three backslashes then a quote give one backslash and a literal quote; two
        // backslashes then a quote give one backslash, and the quote then toggles grouping.
        if (n % 2 == 1) {
          current += '"';
          i += n;  // past the quote
        } else {
          i += n - 1;  // the quote is read next
        }
      } else {
        current.append(n, '\\');
        i += n - 1;
      }
    } else if (c == '"') {
      quoted = !quoted;
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(current);
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(current);
  return args;
}

std::string QuoteArgument(const std::string &argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, '\\');
  return quoted + "\"";
}

// Checks run in a fixed order and the first to fail sets the code: empty file 2, missing working
// folder 3, then addresses go to the opener, then a missing file gives 3 when its parent folder is
// missing and 2 otherwise, then the verb decides. Parameters are used only when the file is itself
// a program.
ShellLaunch ShellStart(const std::string &verb, const std::string &file, const std::string &parameters,
                       const std::string &folder) {
  std::string v = verb;
  // Verbs are compared lower-cased, so "Open" acts like "open"; an empty verb is treated as open.
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
  if (file.empty()) return {2, 0};
  if (!folder.empty() && !FolderExists(folder)) return {3, 0};
  // Addresses are tested before the existence check because they name no local file.
  if ((v == "open" || v.empty()) && IsAddress(file)) return Open(file, folder);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    const fs::path parent = fs::path(file).parent_path();
    return {!parent.empty() && !fs::is_directory(parent, ec) ? 3 : 2, 0};
  }
  // Exploring anything but a folder gives code 3.
  if (v == "explore") return fs::is_directory(file, ec) ? Open(file, folder) : ShellLaunch{3, 0};
  if (v == "print") {
    const std::string lp = FindInPath("lp");
    // Printing needs lp on the PATH and a plain file; otherwise the result is no association.
    if (lp.empty() || fs::is_directory(file, ec)) return {kShellNoAssociation, 0};
    return Spawn(lp, {file}, folder);
  }
  if (v != "open" && !v.empty()) return {kShellNoAssociation, 0};
  // Only a readable ELF program or script is started directly; folders and all other files, even
  // those with execute bits, go to the opener.
  if (!fs::is_directory(file, ec) && IsProgramFile(file)) return Spawn(file, SplitParameters(parameters), folder);
  return Open(file, folder);
}

std::string GetViewerCommand(const std::string &extension) {
  if (extension.empty()) return {};
  // The lookup takes two registry steps: the extension's default value names a file class, and
  // that class's shell\open\command default value is the command line. An empty class name ends
  // the lookup.
  const auto fileClass = plat::RegGetString("HKEY_CLASSES_ROOT\\" + extension, kDefaultValueName);
  if (!fileClass || fileClass->empty()) return {};
  const auto command = plat::RegGetString("HKEY_CLASSES_ROOT\\" + *fileClass + "\\shell\\open\\command", kDefaultValueName);
  return command ? *command : std::string();
}

std::string FindAssociatedExe(const std::string &file) {
  const std::string name = fs::path(file).filename().string();
  // The extension comes from the last dot of the file name alone, so "a.tar.gz" looks up ".gz" and
  // a dot in a folder name is ignored.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const std::string command = TrimBlanks(GetViewerCommand(name.substr(dot)));
  if (command.empty()) return {};
  // A quoted command yields the text between its first two quotes, or everything after an unclosed
  // quote; an unquoted one yields its first word, searched on the PATH unless it holds a '/'.
  if (command[0] == '"') {
    const size_t end = command.find('"', 1);
    return end == std::string::npos ? command.substr(1) : command.substr(1, end - 1);
  }
  const std::string program = command.substr(0, command.find(' '));
  return program.find('/') == std::string::npos ? FindInPath(program) : program;
}

std::string FileTypeExtension(const std::string &text) {
  const size_t dot = text.find('.');
  if (text.empty() || dot == std::string::npos) return {};
  std::string ext = text.substr(dot);
  ext = ext.substr(0, ext.find(' '));
  return ext.substr(0, ext.find('('));
}

// True only for a scheme that starts with a letter and has two or more letters, digits, '+', '-'
// or '.', followed by "://", or for mailto:. E.g. "localhost:8080" stops at the colon with scheme
// "localhost" and no "//", so it does not count.
bool HasUrlScheme(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  if (i < 2 || i >= text.size() || text[i] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  std::string scheme = text.substr(0, i);
  for (char &c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.compare(i, 3, "://") == 0 || scheme == "mailto";
}

std::string WebAddress(const std::string &text) {
  const std::string t = TrimBlanks(text);
  if (t.empty() || HasUrlScheme(t)) return t;
  return "http://" + t;
}

std::string TrimBlanks(const std::string &s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  // Only spaces and tabs are stripped; other whitespace, such as a newline, stays.
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Each of the count fields must end with a '\1' byte, and text after the last needed separator is
// ignored. With too few separators the result is false, and fields holds those found so far.
bool SplitPackedFields(const std::string &text, size_t count, std::vector<std::string> &fields) {
  fields.clear();
  size_t start = 0;
  while (fields.size() < count) {
    const size_t end = text.find('\1', start);
    if (end == std::string::npos) return false;
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool CopyOneFile(const std::string &source, const std::string &target) {
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // The copy of a disc file is read-only; it must still be replaceable.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  // Any filesystem error gives false instead of an exception.
  return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

void CopyFolderTree(const std::string &source, const std::string &target, bool overwrite) {
  std::error_code ec;
  // A source that cannot be listed makes the loop run zero times. With overwrite false, existing
  // target files are kept; folders are merged either way.
  for (const auto &entry : fs::directory_iterator(source, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string to = target + "/" + name;
    std::error_code e;
    // Links are not followed: one could lead out of the project or back up into a loop.
    if (entry.is_symlink(e)) continue;
    if (entry.is_directory(e)) {
      if (!fs::is_directory(to, e)) fs::create_directories(to, e);
      CopyFolderTree(entry.path().string(), to, overwrite);
    } else if (overwrite || !fs::exists(to, e)) {
      // The copy result is not checked, so one file that fails to copy does not stop the rest of
      // the tree.
      CopyOneFile(entry.path().string(), to);
    }
  }
}

// Follows the same walk as CopyFolderTree to tell whether every file and folder of source has a
// counterpart under target. Only presence is checked, not contents, and an unreadable source
// counts as complete.
bool AllFilesPresent(const std::string &target, const std::string &source) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return true;
  for (const auto &entry : it) {
    const std::string to = target + "/" + entry.path().filename().string();
    std::error_code e;
    if (entry.is_symlink(e)) continue;  // never copied, so never missing
    if (entry.is_directory(e)) {
      if (!fs::is_directory(to, e) || !AllFilesPresent(to, entry.path().string())) return false;
    } else if (!fs::exists(to, e)) {
      return false;
    }
  }
  return true;
}

// Fits a w by h picture into a W by H screen, keeping its aspect ratio, only ever shrinking it,
// and centering it. E.g. 1600x900 on 800x600: fitting by height gives 1067 wide, still too wide,
// so fitting by width gives 800x450 at offset (0, 75).
FitRect FitPictureIntoScreen(int W, int H, int w, int h) {
  // Sizes below 1 are raised to 1 so the ratios never divide by zero.
  w = std::max(w, 1);
  h = std::max(h, 1);
  int width = w, height = h;
  const auto byHeight = [&] {
    width = static_cast<int>(std::lround(static_cast<double>(H) / h * w));
    height = H;
  };
  const auto byWidth = [&] {
    width = W;
    height = static_cast<int>(std::lround(static_cast<double>(W) / w * h));
  };
  if (w > W && h > H) {
    byHeight();
    if (width > W) byWidth();
  } else if (w > W) {
    byWidth();
  } else if (h > H) {
    byHeight();
  }
  return {(W - width) / 2, (H - height) / 2, width, height};
}

}  // namespace autorun
