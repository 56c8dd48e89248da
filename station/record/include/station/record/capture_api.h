// The exports of the capture library (libvexohw.so) that the station calls, as one table of
// function pointers resolved by name from the library file. The station loads the library from
// its program folder; tests load the very same file, so every call goes to the shipped library.
//
// Threads: the table is filled once before use and only read afterwards; the exports themselves
// are called on the station's main thread (see vexohw.h).
#pragma once

#include <string>

#include "vexohw.h"

namespace station {

#define STATION_CAPTURE_EXPORTS(X)                                                                  \
  X(InitDSPs) X(DeInitDSPs) X(GetTotalChannels) X(ConfigSubChannelSplit) X(ChannelOpen)              \
  X(ChannelClose) X(StartDsp) X(StopDsp) X(StartDMA) X(StartVideoCapture) X(StopVideoCapture)         \
  X(RegisterStreamDirectReadCallback) X(RegisterSubStreamDirectReadCallback)                         \
  X(RegisterSubQCIFStreamDirectReadCallback) X(Set_Main_Enable) X(Set_Sub_Enable)                    \
  X(Set_Sub_QCIF_Enable) X(StartVideoPreview) X(StopVideoPreview) X(SetDisplayCard_Mode)             \
  X(SetDefaultDisplayPicture) X(SetVideoPara) X(SetVideoStandard) X(SetEncoderPictureFormat)         \
  X(SetVideoFrameRate) X(SetRecoderFrameRate) X(SetVideoRecQA) X(Set_Video_Quality_Level)            \
  X(Set_DeInterlace_Enable) X(Set_FullSizeRecoder_Enable) X(SetStreamType) X(GetStreamType)          \
  X(GetCurrentVideoFormat) X(SetVideoSharp) X(SetOsd) X(SetOsdDisplayMode) X(SetAudioVolume)         \
  X(GetSystem_Version) X(GetInit_Video_Status) X(SetInit_Video_Status) X(ReInit_Video_Derive)        \
  X(GpioInit) X(RegisterStreamReadCallback) X(GetOriginalImage) X(GetDroppedPictures) X(CaptureIFrame)

struct CaptureApi {
#define STATION_DECLARE_EXPORT(name) decltype(&::name) name = nullptr;
  STATION_CAPTURE_EXPORTS(STATION_DECLARE_EXPORT)
#undef STATION_DECLARE_EXPORT

  // True when every export is there.
  bool Complete() const;
};

// Calls an export of the table with args, or gives -1 when the table lacks it.
template <typename F, typename... Args>
int CallExport(F function, Args... args) {
  return function ? function(args...) : -1;
}

// The library's file in the program folder ("libvexohw.so").
std::string CaptureLibraryPath();

// Loads the library at path (kept loaded for the life of the process) and resolves every export
// into api. False, with api untouched and the reason in error, when the file cannot be loaded or
// lacks an export.
bool LoadCaptureApi(CaptureApi &api, const std::string &path, std::string &error);

}  // namespace station
