/*
 * Finds the running program's folder from /proc/self/exe, or an override set under a mutex, and
 * builds paths inside it. It also maps Windows program and library names to Linux ones, wraps the
 * dl* loader calls, raises the open-file limit and returns free heap to the system.
 */
#include "platform/system.h"

#include <malloc.h>

#include <sys/resource.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

std::mutex g_folderMutex;
// Empty means no override is set.
std::string g_folderOverride;

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string StripSuffix(std::string_view name, std::string_view suffix) {
  // The suffix must be given in lower case, since only the name's end is lowered: "Tool.EXE" with
  // ".exe" gives "Tool".
  if (name.size() >= suffix.size() && Lower(name.substr(name.size() - suffix.size())) == suffix)
    name.remove_suffix(suffix.size());
  return std::string(name);
}

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!g_folderOverride.empty()) return g_folderOverride;
  }
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program in the root, such as "/app", gives "/" rather than an empty folder.
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

std::string ProgramFile(std::string_view name) {
  std::string folder = ProgramFolder();
  // Adds a slash only when needed, so folder "/" and name "x" give "/x".
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder + std::string(name);
}

void OverrideProgramFolder(const std::string &folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folderOverride = folder;
  while (g_folderOverride.size() > 1 && g_folderOverride.back() == '/') g_folderOverride.pop_back();
}

std::string LinuxProgramName(std::string_view windowsName) { return Lower(StripSuffix(windowsName, ".exe")); }

std::string LinuxLibraryName(std::string_view windowsName) {
  std::string base = Lower(StripSuffix(windowsName, ".dll"));
  if (base == "usbflib") {
    const char *bridge = std::getenv("VEXO_USBFLIB");
    // A non-empty VEXO_USBFLIB value replaces the library name as it stands.
    if (bridge && *bridge) return bridge;
  }
  // For example, "Codec.DLL" gives "libcodec.so".
  return "lib" + base + ".so";
}

LibraryHandle LoadLibraryFile(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void *LibrarySymbol(LibraryHandle library, const char *name) { return library ? dlsym(library, name) : nullptr; }

void FreeLibraryFile(LibraryHandle library) {
  if (library) dlclose(library);
}

std::string LastLibraryError() {
  const char *e = dlerror();
  // dlerror clears the pending error, so a second call returns "".
  return e ? e : "";
}

unsigned long RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // Returns the soft limit, raised to the hard limit when setrlimit succeeds, or 0 if it cannot be
  // read.
  return static_cast<unsigned long>(limit.rlim_cur);
}

void ReturnFreeMemory() { ::malloc_trim(0); }

}  // namespace plat
