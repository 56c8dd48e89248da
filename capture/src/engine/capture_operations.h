// The device operations of the capture pipeline: the decoder's (DecoderOperations) plus the
// device threads, the picture buffers, the stream set-up of ApplySettings and the stop of a device.
// Each device gets a CaptureEngine when its threads start.
//
// The work done on the device threads is reached through the stage operations below; here they do
// nothing. Frame completion, encoding and audio derive from this class and override them (and
// ApplySettings' device programming step). Every stage runs on the named thread of the engine's
// device, with the engine's buffer lock held shared for the call.
//
// Install an instance with SetDeviceOperations before InitDSPs; it must outlive every device.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "capture_engine.h"
#include "decoder_operations.h"

namespace vexohw {

class CaptureOperations : public DecoderOperations {
 public:
  CaptureOperations() = default;
  ~CaptureOperations() override;  // stops every engine still running

  // --- DeviceOperations ---------------------------------------------------------------------------
  bool StartDeviceThreads(CVideoHardwareDriver &device) override;
  void StartEncoderThreads(CVideoHardwareDriver &device) override;
  void StopDeviceThreads(CVideoHardwareDriver &device) override;
  void AllocatePictureBuffers(CVideoHardwareDriver &device) override;
  void FreePictureBuffers(CVideoHardwareDriver &device) override;
  // EnableVideo(0); the reader's state and every capture buffer reset to the channel's capture size;
  // ProgramDevice; EnableVideo(1); the link configured again; the stream-configured flag set.
  void ApplySettings(CVideoHardwareDriver &device) override;
  // Register access, stream-configured and capture-running off; register 50 := 1; EnableVideo(0);
  // ReleaseEncoders; then the device stops (threads, link, buffers).
  void Shutdown(CVideoHardwareDriver &device) override;
  // The capture sizes of a sub-channel from its capture mode and standard, into its capture
  // buffers, and the channel-size mask to the device.
  void DeriveCaptureSizes(CVideoHardwareDriver &device, int subChannel) override;

  // The stream encoders (stream_encoders.h): released at shutdown, created again for new settings,
  // asked for a key frame, and the main encoder's picture size.
  void ReleaseEncoders(CVideoHardwareDriver &device) override;
  void InvalidateEncoder(CVideoHardwareDriver &device, int subChannel, StreamKind kind) override;
  void RequestKeyFrame(CVideoHardwareDriver &device, int subChannel) override;
  bool MainEncoderSize(CVideoHardwareDriver &device, int subChannel, int &width, int &height) override;
  // SetOsd: the channel text surfaces are set up afresh before their next use (osd_surface_service.h).
  void ResetOsdObjects(CVideoHardwareDriver &device) override;
  // Clears the settings-pending flag, frees the capture buffers and main queues, ApplySettings.
  void CommitPendingSettings(CVideoHardwareDriver &device) override;
  // The converted picture of a completed capture buffer, as GetOriginalImage copies it.
  bool Picture(const CVideoBuffer *buffer, PictureView &view) override;
  // Reads under the engine's buffer lock, and only a buffer of the live capture set: the last
  // picture records are cleared only after a free, so a record may briefly name a freed buffer.
  bool ReadLastPicture(CVideoHardwareDriver &device, const std::atomic<CVideoBuffer *> &last,
                       const std::function<bool(const PictureView &)> &use) override;
  // The same, holding the buffer's own lock through the copy: completion takes a buffer (TryTake)
  // and lets go of it as the channel's last picture under that lock before it converts into it.
  bool CopyLastPicture(CVideoHardwareDriver &device, const std::atomic<CVideoBuffer *> &last,
                       const std::function<bool(const PictureView &)> &use) override;
  // The audio codec's sample rate; the rate now in effect (audio_preview.h).
  int ProgramSampleRate(CVideoHardwareDriver &device, int rate) override;

  // --- Stages (device threads) --------------------------------------------------------------------
  // Event thread, when the audio event fires and capture runs: takes the next audio block, plays
  // the previewed channel and delivers the captured channels' blocks (audio_capture.h).
  virtual void DispatchAudio(CaptureEngine &engine);
  // Completion thread, when a channel's frame-ready event fires and capture runs: completes the
  // channel's waiting pictures (frame_completion.h).
  virtual void CompleteFrame(CaptureEngine &engine, int channel);
  // The stream's encoder thread of the channel, on each work event: encodes the queued pictures
  // and delivers them to the host (stream_delivery.h).
  virtual void EncodeMainStream(CaptureEngine &engine, int channel);
  virtual void EncodeSubStream(CaptureEngine &engine, int channel);
  virtual void EncodeQcifStream(CaptureEngine &engine, int channel);
  // ApplySettings' programming of the device between the reset of the stream and EnableVideo(1):
  // the video engine pulse, decoder set-up, frame rates, transfer modes, channel sizes and colours
  // (device_programming.h). Runs on the thread that applies the settings.
  virtual void ProgramDevice(CVideoHardwareDriver &device);

  // What the supervisor weighs a channel by: its frame rate (1 while it has no signal).
  virtual int ChannelFrameRate(CVideoHardwareDriver &device, int channel);

  // The engine of a device; null before its threads started or after they stopped. The pointer
  // stays valid until StopDeviceThreads for the device.
  CaptureEngine *EngineOf(const CVideoHardwareDriver &device);

  // The device table devices are reopened from (the library's unless a test sets another).
  void SetDeviceTable(DeviceTable *table) { table_ = table; }

 private:
  std::mutex mutex_;
  std::map<const CVideoHardwareDriver *, std::unique_ptr<CaptureEngine>> engines_;
  DeviceTable *table_ = nullptr;
};

}  // namespace vexohw
