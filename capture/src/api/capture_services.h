// The parts of the capture library that the exports and frame completion reach but that live in
// other modules: the device pipeline (threads, decoder programmes, frame buffers, encoders), the
// preview, the audio preview output, the no-signal picture, the on-screen clock, the de-interlace
// filters, the on-screen text surfaces and the snapshot files.
//
// Each is a small interface with a default that stands in where the library lacks the module;
// an operation the default does not build writes a debug line that it is missing and returns its
// failure, never success (the device operations, the audio output and the host-asked operations
// say so with each call; operations that run with every picture say so once after the default
// took its slot; InitDevice's default runs the minimal bring-up that the register protocol
// already offers). Queries with a defined empty answer (no surface, no time text, no no-signal
// picture of a size) and releases of what was never made answer quietly. The
// module that implements one installs it with the matching Set...() before the host initialises
// the library (the shipped library does so in library_instance.cpp); the installed object must
// outlive the library's use of it. All calls come from the thread that runs the export
// (the host's thread) unless a comment says otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "vexohw.h"

namespace vexohw {

class CVideoHardwareDriver;
class CVideoBuffer;
struct ChannelRecord;
struct PictureDescription;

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
  // The operations below are not built by default: each writes a debug line that it is missing,
  // and those with a result return their failure (given with each).
  //
  // Starts the event, USB reader and completion threads. False when that fails (the device is
  // then closed and dropped); false by default.
  virtual bool StartDeviceThreads(CVideoHardwareDriver &device);
  // Starts the 8 main, 8 sub and 8 QCIF encoder threads.
  virtual void StartEncoderThreads(CVideoHardwareDriver &device);
  // Stops every thread of the device; runs before the device object is deleted.
  virtual void StopDeviceThreads(CVideoHardwareDriver &device);
  // The four picture buffer sets of every sub-channel; a set that exists is kept.
  virtual void AllocatePictureBuffers(CVideoHardwareDriver &device);
  virtual void FreePictureBuffers(CVideoHardwareDriver &device);
  // Programs every channel's capture settings and ends the link set-up.
  virtual void ApplySettings(CVideoHardwareDriver &device);
  // The stop step of StopDsp: stream and video off, encoders, OSD and filter objects released.
  virtual void Shutdown(CVideoHardwareDriver &device);
  virtual void ReleaseEncoders(CVideoHardwareDriver &device);
  // Capture sizes of a sub-channel from its capture mode and standard (board model 53).
  virtual void DeriveCaptureSizes(CVideoHardwareDriver &device, int subChannel);
  // Applies the settings pending since the last commit (standard and picture format changes).
  virtual void CommitPendingSettings(CVideoHardwareDriver &device);
  // Makes a stream's encoder of a sub-channel configure itself again at its next picture.
  virtual void InvalidateEncoder(CVideoHardwareDriver &device, int subChannel, StreamKind kind);
  // Asks the main encoder of a sub-channel for a key frame at its next picture.
  virtual void RequestKeyFrame(CVideoHardwareDriver &device, int subChannel);
  // Picture size of the sub-channel's main encoder; false when it does not exist (by default).
  virtual bool MainEncoderSize(CVideoHardwareDriver &device, int subChannel, int &width, int &height);
  // Decoder programming of one sub-channel's picture, frame rate and audio volume.
  virtual void ProgramPicture(CVideoHardwareDriver &device, int subChannel, int brightness, int contrast,
                              int saturation, int hue);
  virtual void ProgramFrameRate(CVideoHardwareDriver &device, int subChannel, int framesPerSecond);
  virtual void ProgramAudioVolume(CVideoHardwareDriver &device, int subChannel, int volume);
  // Writes an audio sample rate to the device's codec; the rate now in effect (8000 on boards
  // without a rate register, and by default, which writes nothing).
  virtual int ProgramSampleRate(CVideoHardwareDriver &device, int rate);
  // Releases the on-screen-text drawing objects of every sub-channel and sets them up again at
  // 640 x 240.
  virtual void ResetOsdObjects(CVideoHardwareDriver &device);
  // The pixels of a completed picture buffer; false when there are none (by default).
  virtual bool Picture(const CVideoBuffer *buffer, PictureView &view);
  // Lends the picture that `last` points to (a channel's last completed picture) to `use` for
  // the length of the call and returns use's result; false without calling it when there is no
  // such picture. An implementation that frees buffers keeps them alive during the call.
  virtual bool ReadLastPicture(CVideoHardwareDriver &, const std::atomic<CVideoBuffer *> &last,
                               const std::function<bool(const PictureView &)> &use) {
    PictureView view;
    const CVideoBuffer *buffer = last.load();
    return buffer && Picture(buffer, view) && use(view);
  }
  // As ReadLastPicture, for a copy of the whole picture (a snapshot): during the call the picture
  // stays the channel's last, and frame completion cannot take its buffer to convert a new picture
  // into it, so the copy is never torn. False when there is no such picture.
  virtual bool CopyLastPicture(CVideoHardwareDriver &device, const std::atomic<CVideoBuffer *> &last,
                               const std::function<bool(const PictureView &)> &use) {
    return ReadLastPicture(device, last, use);
  }
};

// The preview thread and its renderers.
class PreviewService {
 public:
  virtual ~PreviewService() = default;
  // Sets up drawing by surfaces; false makes the library draw without them (and by default,
  // once, with a debug line that the preview is missing).
  virtual bool SetUpSurfaces();
  virtual void ReleaseSurfaces() {}
  // Stops a running preview thread and starts a new one. Not built by default (a debug line).
  virtual void StartThread();
  // Stops the preview thread. DeInitDSPs calls it while every attached device still exists.
  virtual void StopThread() {}
  // Gives a device to the preview thread; the device stays valid until StopThread.
  virtual void AttachDevice(CVideoHardwareDriver &) {}
  // Queues a completed picture of a channel whose preview is on. Called on the completion thread
  // of the picture's device with the engine's buffer lock held shared. True when the preview
  // thread took it: the thread then releases the buffer's preview side once it is done
  // (CDataBuffer::ReleasePreviewSide). False when no preview thread runs or its queue is full:
  // the caller releases the preview side at once.
  virtual bool PushPicture(const PictureDescription &, ChannelRecord &) { return false; }
  // The pixel-format flag both raw-picture callbacks pass (1 until a surface renderer set itself
  // up). Any thread.
  virtual int PixelFormatFlag() { return 1; }
};

// The single audio preview output.
class AudioOutputService {
 public:
  virtual ~AudioOutputService() = default;
  // Not built by default: a debug line says the audio output is missing.
  virtual void Open(int samplesPerSecond);
  virtual void Close();
};

// The picture shown for channels without signal, and BMP reading.
class PictureService {
 public:
  virtual ~PictureService() = default;
  // Not built by default: a debug line says the picture service is missing (with each call of
  // these four), and the two file operations return -1.
  virtual void CreateNoSignalPicture();
  virtual void DeleteNoSignalPicture() {}
  virtual void LoadNoSignalPicture(const std::string &bmpPath);
  // LoadYUVFromBmpFile: 0 (also for a missing file, which changes nothing) or -1.
  virtual int LoadYuvFromBmp(const char *path, uint8_t *buffer, int bufferSize, int *width, int *height);
  // SaveYUVToBmpFile: the picture as a JPEG file under path.
  virtual int SaveYuvAsJpeg(const char *path, const uint8_t *picture, int width, int height);
  // Copies the no-signal picture's YUY2 version for width x height (width x height x 2 bytes)
  // into picture, which holds capacity bytes. False, nothing written, when there is no version
  // for that size or it does not fit. Completion threads of all devices.
  virtual bool CopyNoSignalPicture(int /*width*/, int /*height*/, uint8_t * /*picture*/, size_t /*capacity*/) {
    return false;
  }
};

// The library-wide on-screen clock.
class OsdClockService {
 public:
  virtual ~OsdClockService() = default;
  // Not built by default: a debug line says the clock is missing.
  virtual void Start();
  virtual void Stop() {}
  // Enters a device into the clock's device table at position index (0..127).
  virtual void EnterDevice(int /*index*/, CVideoHardwareDriver &) {}
  // The time display: copies the current time text ("%Y-%m-%d %H:%M:%S") into text, zero-
  // terminated and cut to capacity. False while the clock does not exist (no time is drawn).
  // Completion and encoder threads.
  virtual bool TimeText(char * /*text*/, size_t /*capacity*/) { return false; }
};

// A picture of a channel with signal as the channel's de-interlace filter takes it.
struct FilterJob {
  const uint8_t *raw = nullptr;  // the device's picture (the buffer's data area)
  size_t rawBytes = 0;
  uint8_t *output = nullptr;     // the converted picture (the buffer's second area)
  size_t outputBytes = 0;
  int width = 0;
  int height = 0;                // the doubled field height: the lines of a whole frame
  int deinterlace = 0;           // the channel's de-interlace flag
  int filterLevel = 0;           // the channel's noise-reduction level
  int filterMode = 0;            // the device's flag: 1 = the raw picture is YUY2 already
  int fullSize = 0;              // the channel's full-size flag: scale the output up
};

// The per-channel de-interlace filters of the devices. Called on the completion thread of the
// device, under the channel's filter lock; the output must stay within outputBytes.
class DeinterlaceService {
 public:
  virtual ~DeinterlaceService() = default;
  // Stores the field and writes the output picture. 0 written; -1 the history is not full yet,
  // -2 the field repeats the previous parity (nothing written either time). Default: no filter
  // (-1 and a debug line that it is missing).
  virtual int FilterPicture(CVideoHardwareDriver &, int subChannel, const FilterJob &job);
  // A de-interlaced channel without signal: the output picture of width x height made black.
  // Default: nothing written, and once a debug line that it is missing.
  virtual void FillNoSignal(CVideoHardwareDriver &, int subChannel, uint8_t *output, size_t outputBytes, int width,
                            int height);
  // The device's filters go (its threads have stopped, or its capture was stopped).
  virtual void ReleaseFilters(const CVideoHardwareDriver &) {}
};

// The fonts of the texts stamped into captured pictures.
enum class OsdFont { kTime, kText };

// The text surface of each channel of a device, through which texts are stamped into its
// captured pictures (white where the text is lit). Called on the completion thread of the device.
class OsdTextService {
 public:
  virtual ~OsdTextService() = default;
  // The size of the channel's surface; 0 x 0 when it has none.
  virtual void SurfaceSize(CVideoHardwareDriver &, int /*subChannel*/, int &width, int &height) { width = height = 0; }
  // Makes the surface width x height; false when it cannot (the surface is then released).
  // Default: false, and once a debug line that the text surfaces are missing; the pictures that
  // would carry texts are then dropped.
  virtual bool ResizeSurface(CVideoHardwareDriver &, int subChannel, int width, int height);
  virtual void ReleaseSurface(CVideoHardwareDriver &, int /*subChannel*/) {}
  virtual void ClearSurface(CVideoHardwareDriver &, int /*subChannel*/) {}
  // Draws text (UTF-8, zero-terminated) at (x, y) and stamps it into picture, a YUY2 picture of
  // the surface's size.
  virtual void DrawText(CVideoHardwareDriver &, int /*subChannel*/, const char * /*text*/, OsdFont, int /*x*/,
                        int /*y*/, uint8_t * /*picture*/) {}
  // The no-signal caption, centred, with the surface's own caption font.
  virtual void DrawNoSignalText(CVideoHardwareDriver &, int /*subChannel*/, const char * /*caption*/,
                                uint8_t * /*picture*/) {}
};

// The installed implementations (the defaults above when none is installed). Install before
// InitDSPs; null restores the default.
DeviceOperations &DeviceOps();
PreviewService &Preview();
AudioOutputService &AudioOutput();
PictureService &Pictures();
OsdClockService &OsdClock();
DeinterlaceService &Deinterlacer();
OsdTextService &OsdSurfaces();
void SetDeviceOperations(DeviceOperations *ops);
void SetPreviewService(PreviewService *service);
void SetAudioOutputService(AudioOutputService *service);
void SetPictureService(PictureService *service);
void SetOsdClockService(OsdClockService *service);
void SetDeinterlaceService(DeinterlaceService *service);
void SetOsdTextService(OsdTextService *service);

}  // namespace vexohw
