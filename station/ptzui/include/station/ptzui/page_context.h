// What the video and PTZ pages and the colour panel take from the station: the settings, the
// capture library's exports and channel handles, and the main window's services. The program fills
// one with its own objects; a service it leaves empty is reported missing in the debug log once
// and its step fails (a save returns false), so nothing is silently taken as done.
//
// Threads: UI thread only. Lifetime: the pages and panels keep a copy; everything it references,
// and what its callbacks capture, must outlive them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"

namespace station::ptzui {

struct StationPageContext {
  StationConfig &config;
  const CaptureApi &capture;
  // handles (g_channelHandles), count (g_channelCount) and current (g_curChannel).
  CaptureChannels &channels;

  // The system locale for the factory channel names of "restore defaults".
  uint32_t systemLocaleId = 1033;
  // The program folder with its trailing '/' (the stream-output marker file lies there).
  std::string programFolder{};

  // SaveStationConfig of the station's settings.
  std::function<bool()> save{};
  // AppendLogEntry of a user action, under the logged-in user.
  std::function<void(const std::string &text)> log{};
  // Points a channel's preview back at its main-window view (the page's preview gave it up).
  std::function<void(int channel)> showInMainView{};
  // True while the channel is shown in its floating window.
  std::function<bool(int channel)> showsInFloatingWindow{};
  // WM_VIDEO_PARAMS_CHANGED to the main window: it pushes the channel's frame rate and quality.
  std::function<void(int channel)> videoParamsChanged{};
  // g_videoFormatChanged := 1 (resolution, standard or picture-quality mode changed).
  std::function<void()> markVideoFormatChanged{};
  // The stream output's hot keys and its registry values.
  std::function<void()> registerOutputHotkeys{};
  std::function<void()> unregisterOutputHotkeys{};
  std::function<void()> writeVirtualCameraRegistry{};

  int Current() const { return channels.current.load(); }
  ChannelConfig &Channel(int channel) { return config.channels[static_cast<size_t>(ClampChannel(channel))]; }
  ChannelConfig &CurrentChannel() { return Channel(Current()); }
  int Handle(int channel) const { return channels.Handle(channel); }
  // The board version of a channel (GetSystem_Version of its handle), -1 without the export.
  int BoardVersion(int channel) const;

  // The services; an empty one logs "<name> missing" once.
  bool Save();
  void Log(const std::string &text);
  void ShowInMainView(int channel);
  bool ShowsInFloatingWindow(int channel);
  void VideoParamsChanged(int channel);
  void MarkVideoFormatChanged();
  void RegisterOutputHotkeys();
  void UnregisterOutputHotkeys();
  void WriteVirtualCameraRegistry();

  static int ClampChannel(int channel) { return channel < 0 || channel >= kChannelCount ? 0 : channel; }
};

// Calls an export that may be missing: -1 when it is.
template <typename F, typename... Args>
int CallCapture(F function, Args... args) {
  return function ? function(args...) : -1;
}

// "%s:[%d]-[%s]" of an action text, a 0-based channel and its name; "%s:[%s]" of an action and an
// entry.
std::string ChannelLogText(uint32_t actionStringId, int channel, const ChannelConfig &c);
std::string EntryLogText(uint32_t actionStringId, const std::string &entry);

}  // namespace station::ptzui
