// The plugin file GStreamer loads (bin/gstreamer-1.0/libgstlenscast.so). It depends on nothing of
// the suite: it finds the camera library "liblenscast.so" in the program folder above its own real
// location and lets it register the element and the device provider. So the user's plugin folder
// can hold a link to this file (see `lenscast register`), and the camera library still finds the
// suite's libraries beside it.
#define PACKAGE "lenscast"  // GStreamer's plugin definition names the package from this

#include <dlfcn.h>
#include <gst/gst.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

gboolean PluginInit(GstPlugin *plugin) {
  Dl_info info{};
  char real[PATH_MAX];
  if (!dladdr(reinterpret_cast<void *>(&PluginInit), &info) || !info.dli_fname || !realpath(info.dli_fname, real)) {
    GST_ERROR("lenscast: cannot find the plugin's own file");
    return FALSE;
  }
  std::string folder = real;
  for (int up = 0; up < 2; ++up) folder.erase(folder.find_last_of('/'));
  const std::string library = folder + "/liblenscast.so";
  void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    GST_ERROR("lenscast: %s", dlerror());
    return FALSE;
  }
  using Register = gboolean (*)(GstPlugin *);
  auto registerPlugin = reinterpret_cast<Register>(dlsym(handle, "LenscastRegisterPlugin"));
  if (!registerPlugin) {
    GST_ERROR("lenscast: %s has no LenscastRegisterPlugin", library.c_str());
    return FALSE;
  }
  return registerPlugin(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, lenscast, "The station's live picture as a camera", PluginInit,
                  "1.0", "Proprietary", "vexo", "vexo")
