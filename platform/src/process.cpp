/*
 * Finds running processes by name or by executable by scanning /proc, starts programs with
 * posix_spawn, and resolves the program used to open documents. Name lookups compare the kernel's
 * truncated comm and, for longer names, the file name of argv[0]. Both lookups skip zombie and
 * dead processes and return the first match in directory order, or 0. StartProgram and
 * ReapInBackground wait for the child on a detached thread so it does not linger as a zombie;
 * SpawnProgram leaves that to its caller. The opener is searched in PATH once and then cached
 * until set again.
 */
#include "platform/process.h"

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

extern char **environ;

namespace plat {

namespace {

// The kernel keeps the first 15 bytes of a program's name in comm.
constexpr size_t kCommLength = 15;

std::mutex gOpenerLock;
bool gOpenerSet = false;
std::string gOpener;

std::string ReadFirstLine(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// File name of argv[0], for names longer than comm holds.
std::string CommandName(const std::filesystem::path &procEntry) {
  std::ifstream in(procEntry / "cmdline", std::ios::binary);
  std::string argv0;
  std::getline(in, argv0, '\0');
  const size_t slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

// A process that has ended but was not reaped yet runs no more.
bool Ended(const std::filesystem::path &procEntry) {
  const std::string stat = ReadFirstLine(procEntry / "stat");
  const size_t close = stat.rfind(')');  // the name in parentheses may hold anything
  // The state letter follows ") " after the last parenthesis: in "12 (a) b) S ..." it is 'S'. An
  // unreadable or short line counts as ended.
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

}  // namespace

pid_t FindProcessByName(std::string_view name) {
  if (name.empty()) return 0;
  // A 20-character name matches comm on its first 15 characters and must then equal argv[0]'s file
  // name in full.
  const std::string_view shortName = name.substr(0, kCommLength);
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadFirstLine(entry.path() / "comm") != shortName) continue;
    if (name.size() > kCommLength && CommandName(entry.path()) != name) continue;
    if (Ended(entry.path())) continue;
    return static_cast<pid_t>(std::stol(id));
  }
  return 0;
}

pid_t FindProcessByProgram(const std::string &path) {
  std::error_code ec;
  // Resolving links in the wanted path lets it match the exe link target. Processes whose exe link
  // cannot be read are skipped.
  const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
  if (ec || wanted.empty()) return 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    const std::filesystem::path program = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    if (linkError || program != wanted) continue;
    if (Ended(entry.path())) continue;
    return static_cast<pid_t>(std::stol(id));
  }
  return 0;
}

pid_t StartProgram(const std::string &path) {
  char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  // Errors come back as the negated error number, so a caller tells failure from a pid by its
  // sign.
  if (error != 0) return -error;
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return pid;
}

pid_t SpawnProgram(const std::string &program, const std::vector<std::string> &args, const std::string &folder) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  // With no args the program path becomes argv[0]; otherwise args[0] serves as argv[0] and the
  // program is not added.
  if (argv.empty()) argv.push_back(const_cast<char *>(program.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes to folder before the program runs; an empty folder keeps the current
  // directory.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // A name without a slash is searched in PATH; any other name is used as a path.
  const bool search = program.find('/') == std::string::npos;
  const int error = search ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                           : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error != 0 ? -error : pid;
}

void ReapInBackground(pid_t pid) {
  if (pid > 0) std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

std::string FindInPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  // With PATH unset, only /usr/bin and /bin are searched.
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // Empty entries, including the one after a trailing colon, are skipped rather than taken as the
  // current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string DocumentOpener() {
  const std::lock_guard<std::mutex> lock(gOpenerLock);
  // The first call searches once and caches the result, even an empty one, so a later install is
  // not seen until SetDocumentOpener("default").
  if (!gOpenerSet) {
    gOpener = FindInPath("xdg-open");
    gOpenerSet = true;
  }
  return gOpener;
}

void SetDocumentOpener(const std::string &program) {
  const std::lock_guard<std::mutex> lock(gOpenerLock);
  // "default" clears the setting so the next DocumentOpener searches again; any other value,
  // including an empty one, is used as it stands.
  gOpenerSet = program != "default";
  gOpener = gOpenerSet ? program : std::string();
}

}  // namespace plat
