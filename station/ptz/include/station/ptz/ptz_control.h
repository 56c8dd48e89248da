// CPtzControl: the station's one PTZ controller. It drives the cameras of all channels over the
// COM ports their settings name, with one CSerial that it reopens only when the line settings of
// the channel it serves differ from those of the open port.
//
// Settings: read from the ChannelConfig of the channel at each command, under StationConfigLock;
// code that changes the PTZ fields of a channel while commands may run (the settings page) writes
// them under that lock too. Never call the controller while holding StationConfigLock.
//
// Threads: every command may be called from any thread; the UI thread calls them. A command sends
// its frame before it returns, except the auto button, which runs on its own thread ("ptz
// autoscan") and returns at once. The preset cruise runs on its own thread ("ptz cruise"), paced
// by the process clock. Lock order: the controller's lock, then CSerial's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"
#include "station/core/station_config.h"
#include "station/ptz/ptz_protocol.h"
#include "station/ptz/serial.h"

namespace station {

class CPtzControl {
 public:
  // config: the station's settings, which must outlive the controller.
  explicit CPtzControl(StationConfig &config);
  // Stops the cruise and an auto-scan in progress, then closes the port.
  ~CPtzControl();
  CPtzControl(const CPtzControl &) = delete;
  CPtzControl &operator=(const CPtzControl &) = delete;

  // Movement and lens commands for channel (0-based): each sets the controller's channel, opens
  // the channel's port when needed and sends the channel's frame; a port that does not open, or a
  // protocol value other than 0..2, sends nothing. Every one but PtzStop leaves the moving flag
  // set, PtzStop clears it. The callers decide whether PTZ control is on for these.
  void PtzTiltUp(int channel);
  void PtzTiltDown(int channel);
  void PtzPanLeft(int channel);
  void PtzPanRight(int channel);
  void PtzLeftUp(int channel);
  void PtzRightUp(int channel);
  void PtzLeftDown(int channel);
  void PtzRightDown(int channel);
  void PtzZoomIn(int channel);
  void PtzZoomOut(int channel);
  void PtzFocusFar(int channel);
  void PtzFocusNear(int channel);
  void PtzIrisOpen(int channel);
  void PtzIrisClose(int channel);
  void PtzStop(int channel);

  // Preset commands on the controller's preset number (its low 8 bits go out). They send nothing
  // while PTZ control is off for the channel. Set and go-to leave the moving flag set in Pelco-D
  // and Pelco-P and clear it in Pelco-D1 (unchanged when nothing was sent); clear sets it.
  void PtzSetPreset(int channel);
  void PtzClearPreset(int channel);
  void PtzGotoPreset(int channel);

  // The auto button: on the auto-scan thread, Pelco-D and Pelco-D1 send the four frames of
  // PelcoDAutoScan, each after its wait on the process clock, and clear the moving flag 100 ms
  // after the last; Pelco-P sends its one frame. Returns at once. Nothing is sent while PTZ
  // control is off for the channel, when the port does not open, or while an earlier auto-scan
  // still runs. Other commands go on between the frames.
  void PtzAutoScan(int channel);
  // True while an auto-scan runs.
  bool AutoScanRunning() const { return autoScanRunning_.load(); }

  // 1 when the port of channel's line settings is open (opening it when needed), else 0.
  int OpenPtzPortForChannel(int channel);
  // Closes the port when it is open, so the next command opens it with the current settings
  // (the settings page calls this when it applies PTZ settings or switches PTZ control).
  void ClosePtzPort();

  // The preset number for set, clear and go-to (1..256 as the dialogs offer it).
  void SetPreset(int preset);
  int Preset() const;
  int Channel() const;
  bool Moving() const;
  bool PortOpen() const;

  // (Re)starts the cruise of every channel from its first entry: once a second, each channel whose
  // auto-cruise flag is 1 and whose PTZ control is on counts up to the dwell of its current entry
  // and then goes to the entry's preset (when the entry is enabled) and moves on to the next
  // enabled entry. The cruise's go-to does not change the controller's preset number.
  void StartPtzCruise();
  // Stops the cruise of one channel; the others go on. The cruise thread ends once no channel is
  // left whose auto-cruise flag is 1. StartPtzCruise takes the channel in again.
  void StopPtzCruise(int channel);
  bool CruiseRunning() const { return cruiseRunning_.load(); }
  // Seconds the cruise has counted since it was last started.
  uint64_t CruiseTicks() const { return cruiseTicks_.load(); }

  CSerial &Port() { return port_; }

 private:
  struct ChannelPtz;
  ChannelPtz ReadChannel(int channel) const;
  void Run(PtzCommand command, int channel, bool needsPtzControl);
  // With mutex_ held.
  bool OpenPortLocked(const PtzLine &line);
  bool SendLocked(PtzCommand command, const ChannelPtz &settings, uint8_t preset);
  void WriteFrameLocked(const PtzFrame &frame);
  void RunAutoScan(int channel);
  void RunCruise();
  void CruiseTick();
  void StopCruiseThread();

  CSerial port_;  // first member: built first, destroyed last
  StationConfig &config_;

  mutable std::mutex mutex_;  // the fields below up to the line values
  int portOpen_ = 0;
  int moving_ = 0;
  int channel_ = 0;
  int preset_ = 1;
  PtzLine openLine_;  // the five values of the port last opened; all 0 at first

  plat::Event stop_{true};  // set by the destructor: ends an auto-scan's waits
  std::mutex autoScanControl_;  // starting and joining the auto-scan thread
  plat::Thread autoScanThread_;
  std::atomic<bool> autoScanRunning_{false};

  std::mutex cruiseMutex_;  // the cruise state below
  std::array<int, kChannelCount> dwellCounters_{};
  std::array<int, kChannelCount> cruisePositions_{};
  std::array<bool, kChannelCount> cruiseStopped_{};
  plat::Event cruiseStop_{true};
  std::mutex cruiseControl_;  // starting and joining the cruise thread
  plat::Thread cruiseThread_;
  std::atomic<bool> cruiseRunning_{false};
  std::atomic<uint64_t> cruiseTicks_{0};
};

}  // namespace station
