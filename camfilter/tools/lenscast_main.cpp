// "lenscast register" installs the virtual camera for the current user: a link in the user's
// GStreamer plugin folder ($XDG_DATA_HOME/gstreamer-1.0/plugins, else
// ~/.local/share/gstreamer-1.0/plugins) to the plugin file in the program folder, so that every
// GStreamer program of this user finds the camera. "lenscast unregister" removes that link.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kPluginFile = "libgstlenscast.so";

fs::path UserPluginFolder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return fs::path(data) / "gstreamer-1.0" / "plugins";
  const char *home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".local" / "share" / "gstreamer-1.0" / "plugins";
}

// 0, or the errno of the step that failed.
int RegisterVirtualCamera(bool doRegister) {
  const fs::path link = UserPluginFolder() / kPluginFile;
  std::error_code ec;
  if (!doRegister) {
    fs::remove(link, ec);
    return ec.value();
  }
  const fs::path plugin = fs::path(plat::ProgramFolder()) / "gstreamer-1.0" / kPluginFile;
  if (!fs::is_regular_file(plugin, ec)) return ENOENT;
  fs::create_directories(link.parent_path(), ec);
  if (ec) return ec.value();
  fs::remove(link, ec);
  if (ec) return ec.value();
  fs::create_symlink(plugin, link, ec);
  return ec.value();
}

}  // namespace

int main(int argc, char **argv) {
  const std::string command = argc == 2 ? argv[1] : "";
  if (command != "register" && command != "unregister") {
    std::fprintf(stderr, "usage: lenscast register|unregister\n");
    return 2;
  }
  const int error = RegisterVirtualCamera(command == "register");
  if (error) {
    std::fprintf(stderr, "lenscast %s: %s\n", command.c_str(), std::strerror(error));
    return 1;
  }
  std::printf("lenscast %s: %s\n", command.c_str(), (UserPluginFolder() / kPluginFile).c_str());
  return 0;
}
