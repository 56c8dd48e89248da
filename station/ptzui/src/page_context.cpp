/*
 * Backs the context's service wrappers: each calls its callback when set and otherwise reports the
 * service missing once and returns an empty result, false for the bool ones.
 */
#include "station/ptzui/page_context.h"

#include <mutex>
#include <set>

#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::ptzui {
namespace {

void LogMissing(const char *what) {
  // Shared by all contexts and guarded by the mutex; the set keeps each name once, so register and
  // unregister of the hot keys, which share one name, are reported together once.
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard lock(mutex);
  if (said.insert(what).second) LogDebug("settings pages: %s missing, not done \n", what);
}

template <typename F, typename... Args>
auto Run(const F &f, const char *what, Args... args) {
  using R = decltype(f(args...));
  if (!f) {
    LogMissing(what);
    // A value-initialised result: false for Save and the floating-window query, nothing for the
    // void services.
    return R();
  }
  return f(args...);
}

}  // namespace

int StationPageContext::BoardVersion(int channel) const {
  return CallCapture(capture.GetSystem_Version, Handle(channel));
}

bool StationPageContext::Save() { return Run(save, "save of the configuration"); }
void StationPageContext::Log(const std::string &text) { Run(log, "operation log", text); }
void StationPageContext::ShowInMainView(int channel) { Run(showInMainView, "main-window preview", channel); }
bool StationPageContext::ShowsInFloatingWindow(int channel) {
  return Run(showsInFloatingWindow, "floating-window query", channel);
}
void StationPageContext::VideoParamsChanged(int channel) {
  Run(videoParamsChanged, "video-parameters message", channel);
}
void StationPageContext::MarkVideoFormatChanged() { Run(markVideoFormatChanged, "video-format flag"); }
void StationPageContext::RegisterOutputHotkeys() { Run(registerOutputHotkeys, "stream-output hot keys"); }
void StationPageContext::UnregisterOutputHotkeys() { Run(unregisterOutputHotkeys, "stream-output hot keys"); }
void StationPageContext::WriteVirtualCameraRegistry() {
  Run(writeVirtualCameraRegistry, "virtual-camera registry values");
}

std::string ChannelLogText(uint32_t actionStringId, int channel, const ChannelConfig &c) {
  // Example: channel 2 named Gate gives the action text followed by :[2]-[Gate].
  return LoadResString(actionStringId) + ":[" + std::to_string(channel) + "]-[" + std::string(TextOf(c.szName)) + "]";
}

std::string EntryLogText(uint32_t actionStringId, const std::string &entry) {
  return LoadResString(actionStringId) + ":[" + entry + "]";
}

}  // namespace station::ptzui
