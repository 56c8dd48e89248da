// The parts of the capture library that the exports reach but that live in other modules: the
// device pipeline (threads, decoder programmes, frame buffers, encoders), the preview, the audio
// preview output, the no-signal picture, the on-screen clock and the snapshot files.
//
// Each is a small interface with a default that does nothing (or, for InitDevice, the minimal
// bring-up that the register protocol already offers). The module that implements one installs
// it with the matching Set...() before the host initialises the library; the installed object
// must outlive the library's use of it. All calls come from the thread that runs the export
// (the host's thread) unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vexohw.h"

namespace vexohw {

class CVideoHardwareDriver;
class CVideoBuffer;

// The three encoded streams of a channel.
enum class StreamKind { kMain = 0, kSub = 1, kQcif = 2 };
inline constexpr int kStreamKinds = 3;

// A completed picture as GetOriginalImage copies it: YUY2, rows top to bottom.
struct PictureView {
  const uint8_t *pixels = nullptr;
  size_t bytes = 0;  // readable bytes at pixels
  int width = 0;
  int height = 0;
};

// Device operations beyond the register protocol: decoder detection and programmes, the device
// threads, frame buffers, encoders and the on-screen-text objects of a device.
class DeviceOperations {
 public:
  virtual ~DeviceOperations() = default;

  // Identifies the board and decoder and programs the device; the device's channel count, 0 on
  // failure. Default: the board model from the controller and the channel count from the
  // device-information zone.
  virtual int InitDevice(CVideoHardwareDriver &device);
  // Starts the event, USB reader and completion threads. False when that fails (the device is
  // then closed and dropped).
  virtual bool StartDeviceThreads(CVideoHardwareDriver &) { return true; }
  // Starts the 8 main, 8 sub and 8 QCIF encoder threads.
  virtual void StartEncoderThreads(CVideoHardwareDriver &) {}
  // Stops every thread of the device; runs before the device object is deleted.
  virtual void StopDeviceThreads(CVideoHardwareDriver &) {}
  // The four picture buffer sets of every sub-channel; a set that exists is kept.
  virtual void AllocatePictureBuffers(CVideoHardwareDriver &) {}
  virtual void FreePictureBuffers(CVideoHardwareDriver &) {}
  // Programs every channel's capture settings and ends the link set-up.
  virtual void ApplySettings(CVideoHardwareDriver &) {}
  // The stop step of StopDsp: stream and video off, encoders, OSD and filter objects released.
  virtual void Shutdown(CVideoHardwareDriver &) {}
  virtual void ReleaseEncoders(CVideoHardwareDriver &) {}
  // Capture sizes of a sub-channel from its capture mode and standard (board model 53).
  virtual void DeriveCaptureSizes(CVideoHardwareDriver &, int /*subChannel*/) {}
  // Applies the settings pending since the last commit (standard and picture format changes).
  virtual void CommitPendingSettings(CVideoHardwareDriver &) {}
  // Makes a stream's encoder of a sub-channel configure itself again at its next picture.
  virtual void InvalidateEncoder(CVideoHardwareDriver &, int /*subChannel*/, StreamKind) {}
  // Asks the main encoder of a sub-channel for a key frame at its next picture.
  virtual void RequestKeyFrame(CVideoHardwareDriver &, int /*subChannel*/) {}
  // Picture size of the sub-channel's main encoder; false when it does not exist.
  virtual bool MainEncoderSize(CVideoHardwareDriver &, int /*subChannel*/, int & /*width*/, int & /*height*/) {
    return false;
  }
  // Decoder programming of one sub-channel's picture, frame rate and audio volume.
  virtual void ProgramPicture(CVideoHardwareDriver &, int /*subChannel*/, int /*brightness*/, int /*contrast*/,
                              int /*saturation*/, int /*hue*/) {}
  virtual void ProgramFrameRate(CVideoHardwareDriver &, int /*subChannel*/, int /*framesPerSecond*/) {}
  virtual void ProgramAudioVolume(CVideoHardwareDriver &, int /*subChannel*/, int /*volume*/) {}
  // Writes an audio sample rate to the device's codec; the rate now in effect (8000 on boards
  // without a rate register).
  virtual int ProgramSampleRate(CVideoHardwareDriver &, int /*rate*/) { return 8000; }
  // Releases the on-screen-text drawing objects of every sub-channel and sets them up again at
  // 640 x 240.
  virtual void ResetOsdObjects(CVideoHardwareDriver &) {}
  // The pixels of a completed picture buffer.
  virtual bool Picture(const CVideoBuffer *, PictureView &) { return false; }
};

// The preview thread and its renderers.
class PreviewService {
 public:
  virtual ~PreviewService() = default;
  // Sets up drawing by surfaces; false makes the library draw without them.
  virtual bool SetUpSurfaces() { return true; }
  virtual void ReleaseSurfaces() {}
  // Stops a running preview thread and starts a new one.
  virtual void StartThread() {}
  // Stops the preview thread. DeInitDSPs calls it while every attached device still exists.
  virtual void StopThread() {}
  // Gives a device to the preview thread; the device stays valid until StopThread.
  virtual void AttachDevice(CVideoHardwareDriver &) {}
};

// The single audio preview output.
class AudioOutputService {
 public:
  virtual ~AudioOutputService() = default;
  virtual void Open(int /*samplesPerSecond*/) {}
  virtual void Close() {}
};

// The picture shown for channels without signal, and BMP reading.
class PictureService {
 public:
  virtual ~PictureService() = default;
  virtual void CreateNoSignalPicture() {}
  virtual void DeleteNoSignalPicture() {}
  virtual void LoadNoSignalPicture(const std::string & /*bmpPath*/) {}
  // LoadYUVFromBmpFile: 0 (also for a missing file, which changes nothing) or -1.
  virtual int LoadYuvFromBmp(const char * /*path*/, uint8_t * /*buffer*/, int /*bufferSize*/, int * /*width*/,
                             int * /*height*/) {
    return -1;
  }
  // SaveYUVToBmpFile: the picture as a JPEG file under path.
  virtual int SaveYuvAsJpeg(const char * /*path*/, const uint8_t * /*picture*/, int /*width*/, int /*height*/) {
    return -1;
  }
};

// The library-wide on-screen clock.
class OsdClockService {
 public:
  virtual ~OsdClockService() = default;
  virtual void Start() {}
  virtual void Stop() {}
  // Enters a device into the clock's device table at position index (0..127).
  virtual void EnterDevice(int /*index*/, CVideoHardwareDriver &) {}
};

// The installed implementations (the defaults above when none is installed). Install before
// InitDSPs; null restores the default.
DeviceOperations &DeviceOps();
PreviewService &Preview();
AudioOutputService &AudioOutput();
PictureService &Pictures();
OsdClockService &OsdClock();
void SetDeviceOperations(DeviceOperations *ops);
void SetPreviewService(PreviewService *service);
void SetAudioOutputService(AudioOutputService *service);
void SetPictureService(PictureService *service);
void SetOsdClockService(OsdClockService *service);

}  // namespace vexohw
