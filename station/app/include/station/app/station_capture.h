// The capture library as the station program calls it: the exports that capture control and
// recording use (station/record/capture_api.h) and the few more that start-up, shutdown and the
// main window's layouts call, resolved by name from the same library file.
//
// Threads: filled once before use, read afterwards; the exports are called on the UI thread.
#pragma once

#include <string>

#include "station/record/capture_api.h"

namespace station::app {

#define STATION_APP_CAPTURE_EXPORTS(X)                                                                \
  X(UpdateVideoPreview) X(SetLogoDisplayMode) X(RegisterRAWStreamDirectCallback)                       \
  X(RegisterVideoStatusCallback) X(SetAudioPreview) X(StartVideoOutput)  \
  X(StopMotionDetection) X(Set_Sys_PowerDown)

struct StationCaptureApi : CaptureApi {
#define STATION_APP_DECLARE_EXPORT(name) decltype(&::name) name = nullptr;
  STATION_APP_CAPTURE_EXPORTS(STATION_APP_DECLARE_EXPORT)
#undef STATION_APP_DECLARE_EXPORT

  // True when every export of both tables is there.
  bool Complete() const;
};

// Loads the library at path and resolves both tables. False, with the reason in error, when the
// file cannot be loaded or lacks an export.
bool LoadStationCaptureApi(StationCaptureApi &api, const std::string &path, std::string &error);

}  // namespace station::app
