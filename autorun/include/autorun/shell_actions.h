// The Qt-free side of the actions that leave the menu: starting programs and opening documents,
// folders, addresses and mail (the shell verbs "open", "print" and "explore"), the programs
// registered for a file type in the platform's registry, copying a file or a folder tree out of
// the project, the packed settings of CopyFile and LaunchSlideShow, and fitting a picture into
// the screen. Nothing here shows a message; the user-interface side reports and waits.
//
// Programs are started with posix_spawn and an argument vector, never through a shell: the
// parameters text is split into arguments as a command line is ("a \"b c\"" gives a and b c).
// A file is started as a program when it may be executed and is an ELF file or a script ("#!");
// any other file, a folder or an address is handed to the desktop's opener (xdg-open), which
// opens it with its associated program.
//
// User-interface thread only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace autorun {

// Shell result codes: above 32 is success; 2 file not found, 3 path not found, 5 access denied,
// 8 out of memory, 11 not a valid program, 31 no association; 1155 is the system error of a
// wait that found no association.
inline constexpr int kShellSuccess = 33;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellWaitNoAssociation = 1155;
// The text of a shell result code (the Error box's text); "Operation Error" for unknown codes.
std::string ShellErrorText(int code);

// The desktop's opener is the platform's (plat::DocumentOpener: "xdg-open" found in PATH; empty
// means this system has none). SetDocumentOpener names another program.
using plat::DocumentOpener;
using plat::SetDocumentOpener;

// A parameters text split into arguments as a command line is: blanks separate, double quotes
// group (the quotes go); backslashes are plain except before a quote, where \" keeps the quote
// and \\ stands for one backslash.
std::vector<std::string> SplitParameters(const std::string &parameters);
// The argument in quotes, so that SplitParameters gives it back whole.
std::string QuoteArgument(const std::string &argument);

struct ShellLaunch {
  int code = 0;   // kShellSuccess, or the failure's code
  pid_t pid = 0;  // the started process (not reaped) on success
};
// Starts what the verb asks for file: "open" (also an empty verb), "print", "explore". folder
// is the start folder (empty: this process's own). The caller reaps or waits for the process.
ShellLaunch ShellStart(const std::string &verb, const std::string &file, const std::string &parameters,
                       const std::string &folder);

// The open command registered for a file type in the platform's registry:
// HKEY_CLASSES_ROOT\<extension> names the class, HKEY_CLASSES_ROOT\<class>\shell\open\command
// holds the command, each as the key's default value "(Default)". Empty when any part is missing.
inline constexpr const char *kDefaultValueName = "(Default)";
std::string GetViewerCommand(const std::string &extension);
// The program of the command registered for file's extension (the command's first word, quotes
// removed), or empty.
std::string FindAssociatedExe(const std::string &file);
// ".pdf" from ".pdf (Portable Document)" and "x.pdf words"; empty without a ".".
std::string FileTypeExtension(const std::string &text);

// Whether text begins with an address scheme: "name://" (letters, digits, "+", "-", ".", at least
// two) or "mailto:".
bool HasUrlScheme(const std::string &text);
// A web site as the user typed it: an address with a scheme unchanged, a bare host or path
// ("www.example.com", "example.com/x") as an http address.
std::string WebAddress(const std::string &text);

// text without its leading and trailing blanks and tabs.
std::string TrimBlanks(const std::string &text);
// Fields of a packed settings text, each ended by the character 1; false with fewer than count.
bool SplitPackedFields(const std::string &text, size_t count, std::vector<std::string> &fields);

// Copies every entry of source below target (sub-folders made as needed, recursively); an
// existing file is replaced only when overwrite is set, after clearing its read-only bits.
// Failures are passed over.
void CopyFolderTree(const std::string &source, const std::string &target, bool overwrite);
// Every file of source, recursively, exists at the same place below target; a source that cannot
// be listed counts as present.
bool AllFilesPresent(const std::string &target, const std::string &source);
// Copies a file over target (replacing it, its read-only bits cleared first); false on failure.
bool CopyOneFile(const std::string &source, const std::string &target);

struct FitRect {
  int left, top, width, height;
  bool operator==(const FitRect &) const = default;
};
// A picture of w x h placed in a window of W x H: kept when it fits, else scaled down with its
// aspect ratio kept; centred.
FitRect FitPictureIntoScreen(int W, int H, int w, int h);

}  // namespace autorun
