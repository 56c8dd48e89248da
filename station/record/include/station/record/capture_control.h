// Capture control: the station drives the capture library through this and through the record
// commands of recorder.h. It initialises the library, opens up to 36 channels and starts their
// previews, learns which channels share a board, pushes each channel's settings (by the tables of
// the board's device version) and its on-screen text into the library, carries out the steps of
// the very first start, and applies settings again after the video settings page changed them.
//
// Threads: the station's main thread only.
#pragma once

#include <string>

#include "station/core/record_table.h"
#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/recorder.h"
#include "station/record/station_peers.h"

namespace station {

// Window messages of the video settings page.
inline constexpr unsigned kWmVideoParamsChanged = 0x52F;  // wParam: channel
inline constexpr unsigned kWmOsdChanged = 0x530;

// Results of InitCaptureChannels.
inline constexpr int kCaptureReady = 0;
inline constexpr int kNoDisplayDriver = -2;
inline constexpr int kNoCaptureDevice = -3;

// The picture shown for channels without signal, in the program folder.
inline constexpr const char *kNoSignalPictureName = "NoSignal.dll";

struct CaptureControlPeers {
  StationConfig &config;
  const CaptureApi &capture;
  CaptureChannels &channels;
  Recorder &recorder;
  RecordTableRebuild &recordTable;
  StationWindow &window = NoStationWindow();
  AlarmServices &alarms = NoAlarmServices();
};

// The two on-screen lines of a channel: its name at (10, 10) and the clock at (200, 270).
struct ChannelOsd {
  VexoOsdText name{};
  VexoOsdPosition clock{};
};
// The name converted to UTF-16 and cut to what the text field holds (with its terminator).
ChannelOsd MakeChannelOsd(const ChannelConfig &channel);

class CaptureControl {
 public:
  explicit CaptureControl(CaptureControlPeers peers);

  // kCaptureReady, kNoDisplayDriver or kNoCaptureDevice.
  int InitCaptureChannels();
  void MapChannelsToBoards();
  void ApplyChannelParameters();
  void ApplyChannelOsd(int channel);
  // The channel tree's result.
  int ReinitVideoAndPreviews();
  int OnVideoParamsChanged(int channel);
  int OnOSDChanged();

  // Set by the video settings page when the video path must be rebuilt (g_videoReinitNeeded).
  int videoReinitNeeded = 0;

 private:
  void StartChannelPreview(int channel);

  StationConfig &config_;
  const CaptureApi &capture_;
  CaptureChannels &channels_;
  Recorder &recorder_;
  RecordTableRebuild &recordTable_;
  StationWindow &window_;
  AlarmServices &alarms_;
};

}  // namespace station
