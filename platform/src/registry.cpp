/*
 * Keeps a small key-value store as files under the user's configuration folder: a key's
 * backslash-separated parts become nested folders, and each value is a file named after the value
 * with a suffix for its type. Writers go through ReplaceFile, which writes a sibling file and
 * renames it over the target, and the same helper writes desktop autostart entries. Values can
 * only be written under a key whose folder RegCreateKey has already made. Functions report failure
 * as errno codes (0 on success) or as an empty optional.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace plat {

namespace {

namespace fs = std::filesystem;

// The key's folder, or empty when a part of the key would leave the registry's folder.
std::optional<fs::path> KeyFolder(const std::string &key) {
  // Each backslash-separated part is appended as one folder, so "Vexo\\Camera" gives
  // RegistryRoot()/Vexo/Camera; an empty part (as in "A\\\\B"), ".", ".." or a part holding '/'
  // refuses the whole key.
  fs::path folder = RegistryRoot();
  std::string part;
  std::istringstream parts(key);
  bool any = false;
  while (std::getline(parts, part, '\\')) {
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return std::nullopt;
    folder /= part;
    any = true;
  }
  // An empty key has no parts and would name the registry root itself, so it is refused too.
  if (!any) return std::nullopt;
  return folder;
}

bool ValidName(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int ReplaceFile(const fs::path &folder, const std::string &file, const std::string &bytes);

int WriteValue(const std::string &key, const std::string &file, const std::string &bytes) {
  auto folder = KeyFolder(key);
  if (!folder) return EINVAL;
  std::error_code ec;
  // A missing key folder is not created here: RegCreateKey must have run first, else the write
  // gives ENOENT.
  if (!fs::is_directory(*folder, ec)) return ENOENT;
  return ReplaceFile(*folder, file, bytes);
}

// Writes bytes to folder/file whole: aside first, then renamed over it.
int ReplaceFile(const fs::path &folder, const std::string &file, const std::string &bytes) {
  std::error_code ec;
  const fs::path target = folder / file;
  const fs::path aside = folder / (file + ".new");
  {
    // Truncating lets a leftover aside file from an earlier write be reused from the start.
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    if (!out) return errno ? errno : EIO;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush surfaces a write error while the stream is still open; the stream closes at the
    // block's end, before the rename.
    if (!out.flush()) return EIO;
  }
  // The rename swaps the finished file in at once, so a reader sees the old bytes or the new ones,
  // not a half-written file.
  fs::rename(aside, target, ec);
  return ec ? ec.value() : 0;
}

std::optional<std::string> ReadValue(const std::string &key, const std::string &file) {
  auto folder = KeyFolder(key);
  if (!folder) return std::nullopt;
  std::ifstream in(*folder / file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

// The user's configuration folder: $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHome() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return config;
  const char *home = std::getenv("HOME");
  // With HOME unset as well, the folder is "/.config".
  return std::string(home ? home : "") + "/.config";
}

// A program path as one argument of a desktop entry's Exec key: in double quotes with '"', '`',
// '$' and '\\' escaped, then every '\\' doubled for the string value and every '%' doubled for
// the field codes.
std::string ExecArgument(const std::string &program) {
  // For example, /opt/a b/run%1 becomes "/opt/a b/run%1" in quotes and then "/opt/a b/run%%1", and
  // C\d becomes "C\\d" and then "C\\\\d".
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

}  // namespace

std::string RegistryRoot() { return ConfigHome() + "/vexo/registry"; }

std::string AutostartFolder() { return ConfigHome() + "/autostart"; }

int SetAutostartEntry(const std::string &name, const std::string &program) {
  // A line break in the program would end the Exec line and start another key, so it is refused.
  if (!ValidName(name) || program.find_first_of("\n\r") != std::string::npos) return EINVAL;
  const fs::path folder = AutostartFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.value();
  return ReplaceFile(folder, name + ".desktop",
                     "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + ExecArgument(program) +
                         "\nX-GNOME-Autostart-enabled=true\n");
}

int RemoveAutostartEntry(const std::string &name) {
  if (!ValidName(name)) return EINVAL;
  std::error_code ec;
  // An entry that is already gone is not an error: fs::remove then leaves ec clear.
  fs::remove(fs::path(AutostartFolder()) / (name + ".desktop"), ec);
  return ec ? ec.value() : 0;
}

int RegCreateKey(const std::string &key) {
  auto folder = KeyFolder(key);
  if (!folder) return EINVAL;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  return ec ? ec.value() : 0;
}

int RegSetString(const std::string &key, const std::string &name, const std::string &value) {
  if (!ValidName(name)) return EINVAL;
  // The type suffix keeps a string and a number of the same name in separate files.
  return WriteValue(key, name + ".sz", value);
}

int RegSetDword(const std::string &key, const std::string &name, uint32_t value) {
  if (!ValidName(name)) return EINVAL;
  return WriteValue(key, name + ".dword", std::to_string(value));
}

std::optional<std::string> RegGetString(const std::string &key, const std::string &name) {
  if (!ValidName(name)) return std::nullopt;
  return ReadValue(key, name + ".sz");
}

std::optional<uint32_t> RegGetDword(const std::string &key, const std::string &name) {
  if (!ValidName(name)) return std::nullopt;
  auto text = ReadValue(key, name + ".dword");
  // An empty file is refused here because strtoul would read it as 0.
  if (!text || text->empty()) return std::nullopt;
  char *end = nullptr;
  const unsigned long v = std::strtoul(text->c_str(), &end, 10);
  // Anything after the digits, such as "12x" or a trailing newline, makes the value unreadable.
  if (*end != 0) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string ModuleFileName() {
  std::vector<char> buffer(4096);
  // readlink adds no terminating zero, so only the n bytes it returned are used.
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace plat
