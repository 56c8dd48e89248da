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
  fs::path folder = RegistryRoot();
  std::string part;
  std::istringstream parts(key);
  bool any = false;
  while (std::getline(parts, part, '\\')) {
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return std::nullopt;
    folder /= part;
    any = true;
  }
  if (!any) return std::nullopt;
  return folder;
}

bool ValidName(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int WriteValue(const std::string &key, const std::string &file, const std::string &bytes) {
  auto folder = KeyFolder(key);
  if (!folder) return EINVAL;
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) return ENOENT;
  const fs::path target = *folder / file;
  const fs::path aside = *folder / (file + ".new");
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    if (!out) return errno ? errno : EIO;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return EIO;
  }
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

std::string RegistryRoot() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char *home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/vexo/registry";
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
  if (!text || text->empty()) return std::nullopt;
  char *end = nullptr;
  const unsigned long v = std::strtoul(text->c_str(), &end, 10);
  if (*end != 0) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string ModuleFileName() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace plat
