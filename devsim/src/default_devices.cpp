/*
 * Parses the VEXO_DEVSIM device text into default device configurations and adds signal losses to
 * such a list. ParseDeviceSpec reads comma-separated groups of the form count x channels @ model,
 * with an optional :pal or :ntsc standard at the end, and gives every device a serial of the form
 * DU000001. AddSignalLosses turns entries written as station channel @ seconds, optionally -
 * seconds back, into signal changes on the device that owns that channel. Both reject the whole
 * text if any part is bad.
 */
#include "default_devices.h"

#include <charconv>
#include <cstdio>

namespace devsim {
namespace {

constexpr int kMaxDevicesPerGroup = 16;
constexpr int kMaxDevices = 64;

// A whole decimal number in [lo, hi] that fills text.
std::optional<int> Number(std::string_view text, int lo, int hi) {
  int value = 0;
  const char *end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign or leading space, and at != end rejects trailing text. So "8" passes,
  // but " 8", "8x" and "" fail.
  if (text.empty() || error != std::errc() || at != end || value < lo || value > hi) return std::nullopt;
  return value;
}

// One week. At most 604,800 s times 1000 is 604,800,000 ms, which fits in uint32_t.
constexpr int kMaxLossSeconds = 7 * 24 * 3600;

}  // namespace

bool AddSignalLosses(std::string_view losses, std::vector<DeviceConfig> &devices) {
  // The changes go to a copy, so a bad entry anywhere leaves devices as they were.
  std::vector<DeviceConfig> out = devices;
  while (true) {
    const size_t comma = losses.find(',');
    std::string_view loss = losses.substr(0, comma);
    const size_t at = loss.find('@');
    if (at == std::string_view::npos) return false;
    const auto channel = Number(loss.substr(0, at), 1, 16 * kMaxDevices);
    std::string_view times = loss.substr(at + 1);
    const size_t dash = times.find('-');
    const auto from = Number(times.substr(0, dash), 0, kMaxLossSeconds);
    std::optional<int> until;
    if (dash != std::string_view::npos) {
      until = Number(times.substr(dash + 1), 0, kMaxLossSeconds);
      // The end time must come after the start: 5-20 passes, while 20-5 and 5-5 fail.
      if (!until || (from && *until <= *from)) return false;
    }
    if (!channel || !from) return false;
    int first = 1;  // the station's number of the device's first channel
    bool found = false;
    for (DeviceConfig &device : out) {
      // Channels are numbered across the station from 1. With two 8-channel devices, 10 falls on
      // the second device's channel 1 (10 - 9), lost at 5000 ms and, with -20, back at 20000 ms.
      const int channels = device.infoZone.present ? device.infoZone.type[1] : kStreamChannels;
      if (*channel < first + channels) {
        const int c = *channel - first;
        device.signalChanges.push_back({c, static_cast<uint32_t>(*from) * 1000u, false});
        if (until) device.signalChanges.push_back({c, static_cast<uint32_t>(*until) * 1000u, true});
        found = true;
        break;
      }
      first += channels;
    }
    if (!found) return false;
    if (comma == std::string_view::npos) break;
    losses = losses.substr(comma + 1);
  }
  devices = std::move(out);
  return true;
}

std::optional<DefaultDevices> ParseDeviceSpec(std::string_view spec) {
  DefaultDevices out;
  if (const size_t colon = spec.find(':'); colon != std::string_view::npos) {
    const std::string_view standard = spec.substr(colon + 1);
    if (standard == "pal")
      out.lines = 576;
    else if (standard == "ntsc")
      out.lines = 480;
    else
      return std::nullopt;
    spec = spec.substr(0, colon);
  }
  // "none" gives no devices but keeps the standard, so "none:ntsc" is valid.
  if (spec == "none") return out;

  int serial = 1;
  while (true) {
    const size_t comma = spec.find(',');
    std::string_view group = spec.substr(0, comma);
    int count = 1;
    if (const size_t x = group.find('x'); x != std::string_view::npos) {
      const auto n = Number(group.substr(0, x), 1, kMaxDevicesPerGroup);
      if (!n) return std::nullopt;
      count = *n;
      group = group.substr(x + 1);
    }
    std::optional<uint8_t> model;
    if (const size_t at = group.find('@'); at != std::string_view::npos) {
      const auto m = Number(group.substr(at + 1), 0, 255);
      if (!m) return std::nullopt;
      model = static_cast<uint8_t>(*m);
      group = group.substr(0, at);
    }
    const auto channels = Number(group, 1, kStreamChannels);
    if (!channels) return std::nullopt;
    if (!model) model = *channels <= kSmallBoardChannels ? kDefaultSpecSmallBoardModel : kDefaultSpecBoardModel;
    for (int i = 0; i < count; ++i) {
      // The cap of 64 counts devices over all groups, so 16x8 four times fits and a fifth group
      // fails.
      if (out.devices.size() >= static_cast<size_t>(kMaxDevices)) return std::nullopt;
      DeviceConfig config = CaptureDevice(*model, static_cast<uint8_t>(*channels));
      char text[16];
      // Serial numbers run on across groups: "2x4,8" gives DU000001 to DU000003.
      std::snprintf(text, sizeof text, "DU%06d", serial++);
      config.serial = text;
      out.devices.push_back(config);
    }
    if (comma == std::string_view::npos) break;
    spec = spec.substr(comma + 1);
  }
  return out;
}

}  // namespace devsim
