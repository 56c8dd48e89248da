/*
 * Starts the capture boards and pushes each channel's configuration into the capture library.
 * InitCaptureChannels is the start-up path: it counts boards and channels, opens channels up to
 * kChannelCount, starts previews, maps channels to boards, applies parameters and, on a first
 * start, saves the changed configuration. ApplyChannelParameters, ApplyChannelOsd and the two
 * change handlers send settings again later, and ReinitVideoAndPreviews re-initialises the boards
 * and restarts previews. MapChannelsToBoards and ReinitVideoAndPreviews use the library's
 * per-handle video init status as scratch marks and clear them afterwards. MakeChannelOsd turns
 * the UTF-8 channel name into the UTF-16 text of the on-screen display.
 */
#include "station/record/capture_control.h"

#include <algorithm>

#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/record/device_versions.h"

namespace station {

namespace {

constexpr int kSkinForTheWeb = 3;  // the skin variant whose first start switches the web services on
constexpr int kGpioBoard = 1;
constexpr int kGpioValue = static_cast<int>(0xFFFFFF00u);
constexpr int kOsdNameX = 10, kOsdNameY = 10;
constexpr int kOsdClockX = 200, kOsdClockY = 270;

// Next code point of UTF-8 text; a byte that starts no valid sequence gives U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t &at) {
  // at must be below text.size(); on return it has moved past the sequence read, or by one byte
  // when the sequence is invalid.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  // extra counts the continuation bytes the lead byte announces: 0xE4 matches 1110xxxx and gives
  // 2, while a continuation byte or a byte from 0xF8 up used as a lead gives -1.
  int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence cut short by the end of the text counts as invalid: with 2 extra bytes the last one
  // sits at at + 2, which must be below the size.
  if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) {
    ++at;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits, 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes; for
  // C3 A9 that gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    // A bad continuation byte consumes only the lead, so the byte after it is read again as a
    // possible lead.
    if ((byte(at + static_cast<size_t>(i)) & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(at + static_cast<size_t>(i)) & 0x3F);
  }
  at += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

ChannelOsd MakeChannelOsd(const ChannelConfig &channel) {
  ChannelOsd osd;
  osd.name.x = kOsdNameX;
  osd.name.y = kOsdNameY;
  const std::string_view text = TextOf(channel.szName);
  // kUnits is the capacity of the name array in UTF-16 units, terminator included.
  constexpr size_t kUnits = sizeof osd.name.text / sizeof osd.name.text[0];
  size_t out = 0;
  for (size_t at = 0; at < text.size();) {
    const char32_t cp = NextCodePoint(text, at);
    // A code point above 0xFFFF needs a surrogate pair of two units; when only one unit is left
    // before the terminator the name is cut there rather than split inside the pair.
    const size_t units = cp > 0xFFFF ? 2 : 1;
    if (out + units > kUnits - 1) break;  // keep room for the terminator
    if (cp > 0xFFFF) {
      // For U+1F600: 0x1F600 - 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and
      // the low unit is 0xDC00 + 0x200 = 0xDE00.
      osd.name.text[out++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
      osd.name.text[out++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      osd.name.text[out++] = static_cast<uint16_t>(cp);
    }
  }
  // out never passes kUnits - 1, so the terminator always fits, also for an empty name.
  osd.name.text[out] = 0;
  osd.clock.x = kOsdClockX;
  osd.clock.y = kOsdClockY;
  return osd;
}

CaptureControl::CaptureControl(CaptureControlPeers peers)
    : config_(peers.config),
      capture_(peers.capture),
      channels_(peers.channels),
      recorder_(peers.recorder),
      recordTable_(peers.recordTable),
      window_(peers.window),
      alarms_(peers.alarms) {}

int CaptureControl::InitCaptureChannels() {
  // InitDSPs reports the board count; 0 and kNoDisplayDriver are returned to the caller before any
  // channel is touched.
  const int boards = CallExport(capture_.InitDSPs);
  if (boards == 0) return kNoCaptureDevice;
  if (boards == kNoDisplayDriver) return kNoDisplayDriver;
  channels_.boardCount = boards;
  const int total = CallExport(capture_.GetTotalChannels);
  if (total <= 0) return kNoCaptureDevice;
  // Channels beyond kChannelCount are never opened, and count bounds the loops below.
  const int count = std::min(total, kChannelCount);
  channels_.count.store(count);
  window_.LayOutForChannels(count);
  // All handles are stored before any preview starts; channels_.Opened then tells which opens
  // succeeded.
  for (int i = 0; i < count; ++i) channels_.handles[static_cast<size_t>(i)].store(CallExport(capture_.ChannelOpen, i));
  window_.SetUpForumLink();

  for (int i = 0; i < count; ++i) {
    if (!channels_.Opened(i)) {
      window_.MarkViewWithoutChannel(i);
      continue;
    }
    // Channels shown in a floating window get no preview here.
    if (!window_.ShowsInFloatingWindow(i)) StartChannelPreview(i);
    if (config_.channels[static_cast<size_t>(i)].bMotionAlarm == 1 && !alarms_.MotionTrackShown(i))
      alarms_.SelectMotionChannel(i);
  }
  MapChannelsToBoards();
  window_.FillChannelTree();
  const int current = channels_.current.load();
  // Only the current channel gets the no-signal picture, and only when it is open.
  if (channels_.Opened(current)) {
    const std::string picture = GetExeFolder() + kNoSignalPictureName;
    CallExport(capture_.SetDefaultDisplayPicture, channels_.Handle(current), picture.c_str());
  }
  // First-start work is split in two: this part runs before ApplyChannelParameters, and the flag
  // is cleared only after it, because that pass also reads bFirstStart to load the board's picture
  // defaults.
  if (config_.global.bFirstStart) {
    alarms_.MarkSystemDriveAndSaveConfig();
    if (config_.global.nSkinVariant == kSkinForTheWeb) {
      config_.global.bWebService = 1;
      config_.global.bAutoUpnp = 1;
      SaveStationConfig(config_);
    }
    recordTable_.ResetRecordTable(DriveRootsOf(config_.global));
    window_.FillChannelTree();
  }
  ApplyChannelParameters();
  // Saved again so the cleared flag persists and the next start takes the normal path.
  if (config_.global.bFirstStart) {
    config_.global.bFirstStart = 0;
    SaveStationConfig(config_);
  }
  CallExport(capture_.GpioInit, kGpioBoard, kGpioValue);
  return kCaptureReady;
}

void CaptureControl::StartChannelPreview(int channel) {
  // The view slot comes from the configured channel order, so a channel may be drawn in another
  // slot than its own number.
  const int slot = config_.global.anChannelOrder[static_cast<size_t>(channel)];
  VexoWindowHandle window = nullptr;
  VexoRect rect{};
  // With no view to attach there is no preview; otherwise the call fills window and rect for it.
  if (!window_.AttachChannelView(slot, channel, window, rect)) return;
  CallExport(capture_.StartVideoPreview, channels_.Handle(channel), window, &rect, 0, 0, 0);
}

void CaptureControl::MapChannelsToBoards() {
  // The library marks a whole board at once: the first channel found unmarked starts a board.
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  // All marks are cleared first, so a mark left by an earlier pass cannot hide a board.
  for (int i = 0; i < count; ++i) CallExport(capture_.SetInit_Video_Status, channels_.Handle(i), 0);
  // board starts at -1 so the first unmarked channel becomes board 0. With two boards of four
  // channels, channel 0 is unmarked and opens board 0, which marks channels 0-3; they get
  // positions 0, 1, 2, 3, and channel 4 is unmarked again and opens board 1.
  int board = -1;
  int onBoard = 0;
  for (int i = 0; i < count; ++i) {
    const int handle = channels_.Handle(i);
    const size_t at = static_cast<size_t>(i);
    if (CallExport(capture_.GetInit_Video_Status, handle) == 0) {
      ++board;
      if (board < kChannelCount) channels_.boardFirstChannel[static_cast<size_t>(board)] = i;
      CallExport(capture_.SetInit_Video_Status, handle, 1);
      channels_.channelBoard[at] = board;
      channels_.channelOnBoard[at] = 0;
      onBoard = 1;
    } else {
      channels_.channelBoard[at] = board;
      channels_.channelOnBoard[at] = onBoard++;
    }
  }
  // Marks are cleared again so a later reader of the status, as in ReinitVideoAndPreviews, starts
  // from unmarked boards.
  for (int i = 0; i < count; ++i) CallExport(capture_.SetInit_Video_Status, channels_.Handle(i), 0);
}

void CaptureControl::ApplyChannelParameters() {
  // Runs over all kChannelCount slots rather than the opened count; unopened slots are skipped.
  for (int i = 0; i < kChannelCount; ++i) {
    if (!channels_.Opened(i)) continue;
    const int h = channels_.Handle(i);
    ChannelConfig &c = config_.channels[static_cast<size_t>(i)];
    // The board version picks the encoder picture format and the first-start defaults.
    const int version = CallExport(capture_.GetSystem_Version, h);
    // A running recording is stopped before its encoder settings change and started again at the
    // end, so the new settings go to a new record file.
    const bool wasRecording = recorder_.Recording(i);
    if (wasRecording) recorder_.StopChannelRecord(i);

    CallExport(capture_.Set_DeInterlace_Enable, h, c.bDeinterlace);
    CallExport(capture_.Set_FullSizeRecoder_Enable, h, c.bFullSize);
    // nStandard 0 sends 2 to the library and any other value sends 1.
    CallExport(capture_.SetVideoStandard, h, c.nStandard != 0 ? 1 : 2);
    CallExport(capture_.SetEncoderPictureFormat, h, EncoderPictureFormat(version, c.nResolution));

    // Only on a first start do the version's defaults overwrite the saved picture values; an empty
    // optional in the defaults leaves that setting as configured.
    if (config_.global.bFirstStart) {
      const PictureDefaults defaults = FirstStartPictureDefaults(version);
      c.nBrightness = defaults.brightness;
      c.nContrast = defaults.contrast;
      c.nSaturation = defaults.saturation;
      c.nHue = defaults.hue;
      if (defaults.recordQuality) c.nRecordQuality = *defaults.recordQuality;
      if (defaults.qualityLevel) c.nQualityLevel = *defaults.qualityLevel;
      c.nAudioVolume = defaults.audioVolume;
    }
    CallExport(capture_.SetAudioVolume, h, c.nAudioVolume);
    CallExport(capture_.SetVideoRecQA, h, c.nRecordQuality);
    CallExport(capture_.SetVideoPara, h, c.nBrightness, c.nContrast, c.nSaturation, c.nHue);
    CallExport(capture_.SetVideoSharp, h, c.nSharpness);
    ApplyChannelOsd(i);
    CallExport(capture_.SetRecoderFrameRate, h, c.nRecordFrameRate);
    CallExport(capture_.SetVideoFrameRate, h, c.nFrameRate);
    CallExport(capture_.Set_Video_Quality_Level, h, c.nQualityLevel);
    // The recorder's copy of the channel settings is refreshed before any restart below.
    recorder_.ChannelSettingsChanged(i);
    if (wasRecording) recorder_.StartChannelRecord(i);
  }
}

void CaptureControl::ApplyChannelOsd(int channel) {
  // Out-of-range or unopened channels are ignored.
  if (channel < 0 || channel >= kChannelCount || !channels_.Opened(channel)) return;
  const int h = channels_.Handle(channel);
  // The OSD is on while its layout is sent, then set to the channel's date-time switch, so a
  // channel with that switch off ends with its OSD off.
  CallExport(capture_.SetOsd, h, 1);
  const ChannelOsd osd = MakeChannelOsd(config_.channels[static_cast<size_t>(channel)]);
  // Only channel 0 gets this stream type call, on every OSD update.
  if (channel == 0) CallExport(capture_.SetStreamType, channels_.Handle(0), 3);
  CallExport(capture_.SetOsdDisplayMode, h, 255, 0, 0x1000, &osd.name, &osd.clock);
  CallExport(capture_.SetOsd, h, config_.channels[static_cast<size_t>(channel)].bDateTimeOsd);
}

// Board re-initialisation happens only when videoReinitNeeded is set; previews restart in either
// case.
int CaptureControl::ReinitVideoAndPreviews() {
  const int count = std::clamp(channels_.count.load(), 0, kChannelCount);
  if (videoReinitNeeded) {
    ApplyChannelParameters();
    for (int i = 0; i < count; ++i) {
      if (!channels_.Opened(i)) continue;
      // The mark works as in MapChannelsToBoards: setting it on one handle marks the whole board,
      // so ReInit_Video_Derive runs once, on the first open channel of each board.
      const int h = channels_.Handle(i);
      if (CallExport(capture_.GetInit_Video_Status, h) == 0) {  // once per board
        CallExport(capture_.ReInit_Video_Derive, h);
        CallExport(capture_.SetInit_Video_Status, h, 1);
      }
    }
    for (int i = 0; i < count; ++i) CallExport(capture_.SetInit_Video_Status, channels_.Handle(i), 0);
    MapChannelsToBoards();
  }
  // Floating-window channels restart through the window, the others through StartChannelPreview.
  for (int i = 0; i < count; ++i) {
    if (!channels_.Opened(i)) continue;
    if (window_.ShowsInFloatingWindow(i)) window_.StartFloatingPreview(i);
    else StartChannelPreview(i);
  }
  return window_.FillChannelTree();
}

int CaptureControl::OnVideoParamsChanged(int channel) {
  // Returns 0 in every case, also for an out-of-range channel.
  if (channel < 0 || channel >= kChannelCount) return 0;
  const ChannelConfig &c = config_.channels[static_cast<size_t>(channel)];
  const int h = channels_.Handle(channel);
  // Sends only the OSD, live frame rate and record quality; the other parameters wait for
  // ApplyChannelParameters.
  ApplyChannelOsd(channel);
  CallExport(capture_.SetVideoFrameRate, h, c.nFrameRate);
  CallExport(capture_.SetVideoRecQA, h, c.nRecordQuality);
  window_.RefreshDialogData();
  return 0;
}

int CaptureControl::OnOSDChanged() {
  // The global clock switch applies to every opened channel.
  for (int i = 0; i < kChannelCount; ++i)
    if (channels_.Opened(i)) CallExport(capture_.SetOsd, channels_.Handle(i), config_.global.bOsd ? 1 : 0);
  window_.RefreshDialogData();
  return 0;
}

}  // namespace station
