// The capture side of one device: its threads, buffers, frame queues, the USB stream reader and
// the once-a-second supervisor.
//
// Threads of a device (each waits on auto-reset events that start unsignalled):
//   supervisor   - stop, tick (a 1000 ms multimedia timer sets tick): the supervisor pass.
//   event        - stop, audio: DispatchAudio while capture runs.
//   USB reader   - stop, go (it sets go again after every pass): reads and parses the stream, or
//                  reopens the link; 1 ms pause per pass, a timed wait on the stop event (with a
//                  test's manual clock the reader runs only as the test moves time on).
//   completion   - stop, then the 8 frame-ready events: CompleteFrame(channel) while capture runs.
//   encoders     - 8 per stream (main, sub, QCIF), each stop and work: Encode...Stream(channel).
// The work on these threads belongs to CaptureOperations' stage operations; this class only runs
// them. A stage runs while the engine's buffer lock is held shared, so the buffers it sees stay
// valid for the call.
//
// Lifetime: CaptureOperations creates one engine per device when the device's threads start and
// deletes it when they stop. Stop() ends every thread in the fixed order (supervisor and timer,
// event, reader, completion, encoders), then closes the link and frees the buffers; it returns only
// after each thread has ended and may be called again.
//
// Locks, always taken in this order: the reader lock (one read pass, or a settings reset of the
// reader), the buffer lock, the device link lock; the statistics lock (library-wide) only around the
// picture counters and the recovery state.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <shared_mutex>

#include "capture_buffers.h"
#include "capture_services.h"
#include "frame_queue.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "stream_reader.h"

namespace vexohw {

class CVideoHardwareDriver;
class CaptureOperations;
class DeviceChannels;
struct DeviceTable;

inline constexpr int kEncoderThreadsPerStream = 8;
inline constexpr uint32_t kSupervisorPeriodMs = 1000;
// Bad seconds the recovery counts before the reader re-initialises the device.
inline constexpr int kRecoverySeconds = 20;

// Guards every device's completed-picture counters and recovery state.
plat::CriticalSection &StatisticsLock();

class CaptureEngine {
 public:
  // channels: the device's API-side state; null to look it up in the library's device list when
  // first needed (it is registered only after the threads start). table: where the device's
  // location and bridge index live (the library's table in the library).
  CaptureEngine(CVideoHardwareDriver &device, CaptureOperations &ops, DeviceChannels *channels, DeviceTable &table);
  ~CaptureEngine();  // Stop()
  CaptureEngine(const CaptureEngine &) = delete;
  CaptureEngine &operator=(const CaptureEngine &) = delete;

  // --- Start and stop (host thread) ------------------------------------------------------------
  // The supervisor with its timer, then the event thread, the USB reader (kicked once) and the
  // completion thread. False when a thread cannot be started: what was started is stopped again.
  bool StartDeviceThreads();
  // The 8 main, 8 sub and 8 QCIF encoder threads; a thread that cannot start is left out. The
  // number started.
  int StartEncoderThreads();
  void Stop();
  bool Stopped() const { return stopped_.load(); }

  CVideoHardwareDriver &Device() { return device_; }
  // The device's API-side state; null while it is not known.
  DeviceChannels *Channels();
  // The capture-running flag (the API's running flag of the device).
  bool CaptureRunning();

  // --- Buffers ------------------------------------------------------------------------------------
  // The four picture sets (a set that exists is kept); new capture buffers get the channel's
  // capture size and a clear ready marker. Takes the buffer lock exclusively.
  void AllocateBuffers();
  // Frees the picture sets and empties every frame queue. Exclusive: waits for the pass of every
  // thread that uses them.
  void FreeBuffers();
  // Held shared by each thread pass and by anyone who touches the sets; exclusive to change them.
  std::shared_mutex &BufferLock() { return bufferLock_; }
  // A picture set; null while it is not allocated. Hold BufferLock() (shared).
  BufferSet *Set(BufferRole role) { return sets_[static_cast<size_t>(role)].get(); }
  CAudioBuffer *Audio(int index) { return (index == 0 || index == 1) ? audio_[static_cast<size_t>(index)].get() : nullptr; }
  // The frame queue of a stream of a channel (0..7); hold its Lock() around every use.
  FrameQueue &Queue(StreamKind kind, int channel);
  // Wakes the encoder thread of a stream of a channel (0..7; others are ignored).
  void SignalWork(StreamKind kind, int channel);

  // Writes each channel's capture size into its capture buffers from the capture mode and standard
  // of the API-side state.
  void ApplyCaptureSizes();
  void ApplyCaptureSize(int channel);

  // --- Stream reader (reader thread) --------------------------------------------------------------
  // Gates the reader: set by ApplySettings, cleared by the shutdown.
  std::atomic<int> streamConfigured{0};
  // One read-and-parse pass: 1 when packets were parsed, 0 otherwise.
  int ReadUsbStream();
  // Reopens a lost link by the device's location and re-initialises the device. True when the
  // link is up again.
  bool RecoverLink();
  // ResetVideoEngine, EnableVideo(0), InitDevice and on success ApplySettings. 1, or 0 (the link is
  // then marked down).
  int ReinitialiseDevice();
  // What ApplySettings resets on the reader side: buffer indexes, carry, and every capture
  // buffer's ready marker.
  void ResetStreamForSettings();
  StreamReader &Reader() { return reader_; }
  // Passes the reader thread has finished (each ends in its 1 ms pause).
  uint64_t ReaderPasses() const { return readerPasses_.load(); }
  int DecoderStatus() const { return reader_.DecoderStatus(); }
  // The stream set-up of the device as it is now.
  StreamSetup CurrentSetup();

  // --- Supervisor ---------------------------------------------------------------------------------
  // One supervisor pass; false when the device is stopping (the loop ends).
  bool SupervisorPass();
  int CompletedPictures(int channel);
  void CountPicture(int channel);  // under the statistics lock
  int RecoveryState();
  int RecoveryCount();
  void SetRecovery(int state, int count);
  int BadSeconds() const { return badSeconds_; }
  int RotationIndex() const { return rotation_; }
  uint32_t TimerId() const { return timerId_.load(); }

 private:
  class Sink;
  class LinkSource;

  void SupervisorThread();
  void EventThread();
  void ReaderThread();
  void CompletionThread();
  void EncoderThread(StreamKind kind, int channel);
  void TimerTick(plat::TimerId id);
  void ResetSupervisorCounters();  // the timer's stop work
  void StopSupervisor();
  void StopDeviceThreadsOnly();
  void StopEncoders();
  void ApplyFrameDropMasks();
  int ListDevices(std::array<std::pair<uint32_t, int>, 8> &found);

  CVideoHardwareDriver &device_;
  CaptureOperations &ops_;
  std::atomic<DeviceChannels *> channels_;
  DeviceTable &table_;
  std::atomic<bool> stopped_{false};

  // Supervisor.
  plat::Thread supervisor_;
  plat::Event supervisorStop_, supervisorTick_, supervisorExit_, timerStopped_;
  std::atomic<uint32_t> timerId_{0};
  int badSeconds_ = 0;
  int rotation_ = 0;
  std::atomic<int> starving_{0};  // also cleared by the timer's stop work
  // Under the statistics lock.
  std::array<int, kBufferChannels> completed_{};
  int recoveryState_ = 0;
  int recoveryCount_ = 0;

  // Device threads.
  plat::Thread eventThread_, readerThread_, completionThread_;
  plat::Event eventStop_, audioEvent_;
  plat::Event readerStop_, readerGo_, readerExit_;
  std::atomic<uint64_t> readerPasses_{0};
  plat::Event completionStop_;
  std::array<plat::Event, kBufferChannels> frameReady_;
  std::array<std::array<plat::Thread, kEncoderThreadsPerStream>, kStreamKinds> encoders_;
  std::array<std::array<plat::Event, kEncoderThreadsPerStream>, kStreamKinds> encoderStop_;
  std::array<std::array<plat::Event, kEncoderThreadsPerStream>, kStreamKinds> encoderWork_;

  // Buffers and queues. While the sets change, the threads skip their passes instead of queueing
  // behind the change for the shared lock (which would let them starve it).
  std::atomic<bool> buffersChanging_{false};
  std::shared_mutex bufferLock_;
  std::array<std::unique_ptr<BufferSet>, kBufferRoles> sets_;
  std::array<std::unique_ptr<CAudioBuffer>, kAudioBuffers> audio_;
  std::array<std::array<FrameQueue, kBufferChannels>, kStreamKinds> queues_;

  // Reader.
  plat::CriticalSection readerLock_;
  StreamReader reader_;
};

}  // namespace vexohw
