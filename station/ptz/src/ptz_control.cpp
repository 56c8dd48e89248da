/*
 * Sends PTZ camera commands over one serial port for every channel. A command first copies the
 * channel's settings with ReadChannel under StationConfigLock, then under mutex_ opens the port if
 * the line differs and builds and writes the frame, then updates the moving flag. The auto-scan
 * thread writes four timed frames and takes mutex_ only around each write. The cruise thread ticks
 * once a second: it collects go-tos under cruiseMutex_ and the config lock, then sends them under
 * mutex_ after releasing both. port_ and the controller fields are shared through mutex_, and the
 * cruise counters through cruiseMutex_.
 */
#include "station/ptz/ptz_control.h"

#include <utility>
#include <vector>

#include "platform/clock.h"
#include "station/core/config_file.h"
#include "station/core/station_helpers.h"

namespace station {

// What a command needs of a channel's settings, copied under StationConfigLock.
struct CPtzControl::ChannelPtz {
  int protocol = 0;
  uint8_t address = 0;
  uint8_t speed = 0;
  PtzLine line;
  // Preset commands, the auto button and the cruise check this flag; movement and lens commands
  // ignore it.
  bool ptzControl = false;
};

namespace {

// The cruise counts one dwell step per period, so with 1000 ms the dwell values are seconds.
constexpr uint32_t kCruisePeriodMs = 1000;
// Spacing after each go-to of the cruise, so frames of several channels do not run together.
constexpr uint32_t kCruiseSpacingMs = 10;

// Every public entry that takes a channel checks this before it indexes config_.channels.
bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

// The first enabled entry after p (wrapping past 255 to 0), or p itself when none is enabled.
int NextCruisePosition(const int32_t (&enabled)[kCruiseEntries], int p) {
  // Example with only entries 3 and 10 enabled: p = 3 gives 10, and p = 10 wraps to 3. The last
  // step tests p itself, so a lone enabled entry returns to itself.
  for (int step = 1; step <= kCruiseEntries; ++step) {
    int q = (p + step) % kCruiseEntries;
    if (enabled[q] != 0) return q;
  }
  return (p + 1) % kCruiseEntries;
}

}  // namespace

// Nothing opens here. The port opens on the first command that needs it, and no thread starts
// before StartPtzCruise or PtzAutoScan.
CPtzControl::CPtzControl(StationConfig &config) : config_(config) {}

CPtzControl::~CPtzControl() {
  // The cruise thread is joined first because its ticks write through mutex_ and port_. Setting
  // stop_ then wakes an auto-scan from its wait, so the join does not sit out up to four
  // one-second waits. The port closes last, once no thread can write.
  StopCruiseThread();
  stop_.Set();
  {
    std::lock_guard<std::mutex> control(autoScanControl_);
    if (autoScanThread_.Joinable()) autoScanThread_.Join();
  }
  ClosePtzPort();
}

CPtzControl::ChannelPtz CPtzControl::ReadChannel(int channel) const {
  // The fields are copied under the config lock so the settings page cannot change them mid-read.
  // Callers take mutex_ only after this returns and work on the copy.
  plat::CsLock lock(StationConfigLock());
  const ChannelConfig &c = config_.channels[static_cast<size_t>(channel)];
  ChannelPtz s;
  s.protocol = c.nPtzProtocol;
  // Address and speed keep only their low 8 bits.
  s.address = static_cast<uint8_t>(c.nPtzAddress);
  s.speed = static_cast<uint8_t>(c.nPtzSpeed);
  s.line = PtzLineFromIndexes(c.nComIndex, c.nBaudIndex, c.nDataBitsIndex, c.nParityIndex, c.nStopBitsIndex);
  s.ptzControl = c.bPtzControl != 0;
  return s;
}

bool CPtzControl::OpenPortLocked(const PtzLine &line) {
  // The open port is reused only when all five line values match the last opened ones; any
  // difference closes it first. Example: channel 0 on COM1 at 2400 and channel 1 on COM1 at 9600,
  // used in turn, close and reopen the port at each switch.
  if (line == openLine_) {
    if (portOpen_) return true;
  } else {
    if (portOpen_) {
      port_.CloseComPort();
      portOpen_ = 0;
    }
    // openLine_ is recorded before the open is tried, so a failed open with the same line is
    // retried next time without a close.
    openLine_ = line;
  }
  if (!port_.OpenComPort(static_cast<uint8_t>(line.comNumber), line.baudRate, line.dataBits, line.parity, line.stopBits))
    return false;
  portOpen_ = 1;
  return true;
}

void CPtzControl::WriteFrameLocked(const PtzFrame &frame) {
  // The write result is ignored: a command counts as sent once its frame was built.
  port_.WriteComPort(frame.bytes.data(), static_cast<int>(frame.length));
}

bool CPtzControl::SendLocked(PtzCommand command, const ChannelPtz &settings, uint8_t preset) {
  PtzFrame frame;
  // No frame is built when the port does not open. Length 0 therefore covers both a closed port
  // and a protocol outside 0..2, and it is the sent flag that MovingAfter receives.
  if (OpenPortLocked(settings.line)) frame = BuildPtzFrame(settings.protocol, command, settings.address, settings.speed, preset);
  if (frame.length > 0) WriteFrameLocked(frame);
  switch (MovingAfter(command, settings.protocol, frame.length > 0)) {
    case MovingEffect::Set: moving_ = 1; break;
    case MovingEffect::Clear: moving_ = 0; break;
    case MovingEffect::Keep: break;
  }
  return frame.length > 0;
}

void CPtzControl::Run(PtzCommand command, int channel, bool needsPtzControl) {
  if (!ValidChannel(channel)) {
    LogDebug("PTZ command for channel %d refused: no such channel\n", channel);
    return;
  }
  const ChannelPtz settings = ReadChannel(channel);
  // Only the preset commands pass needsPtzControl as true.
  if (needsPtzControl && !settings.ptzControl) {
    LogDebug("PTZ preset command for channel %d not sent: PTZ control is off\n", channel + 1);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // channel_ records the last channel served, even when the send then does nothing.
  channel_ = channel;
  // Only the low 8 bits of the preset number go out: preset 256 is sent as byte 0.
  SendLocked(command, settings, static_cast<uint8_t>(preset_));
}

void CPtzControl::PtzTiltUp(int channel) { Run(PtzCommand::TiltUp, channel, false); }
void CPtzControl::PtzTiltDown(int channel) { Run(PtzCommand::TiltDown, channel, false); }
void CPtzControl::PtzPanLeft(int channel) { Run(PtzCommand::PanLeft, channel, false); }
void CPtzControl::PtzPanRight(int channel) { Run(PtzCommand::PanRight, channel, false); }
void CPtzControl::PtzLeftUp(int channel) { Run(PtzCommand::LeftUp, channel, false); }
void CPtzControl::PtzRightUp(int channel) { Run(PtzCommand::RightUp, channel, false); }
void CPtzControl::PtzLeftDown(int channel) { Run(PtzCommand::LeftDown, channel, false); }
void CPtzControl::PtzRightDown(int channel) { Run(PtzCommand::RightDown, channel, false); }
void CPtzControl::PtzZoomIn(int channel) { Run(PtzCommand::ZoomIn, channel, false); }
void CPtzControl::PtzZoomOut(int channel) { Run(PtzCommand::ZoomOut, channel, false); }
void CPtzControl::PtzFocusFar(int channel) { Run(PtzCommand::FocusFar, channel, false); }
void CPtzControl::PtzFocusNear(int channel) { Run(PtzCommand::FocusNear, channel, false); }
void CPtzControl::PtzIrisOpen(int channel) { Run(PtzCommand::IrisOpen, channel, false); }
void CPtzControl::PtzIrisClose(int channel) { Run(PtzCommand::IrisClose, channel, false); }
void CPtzControl::PtzStop(int channel) { Run(PtzCommand::Stop, channel, false); }
void CPtzControl::PtzSetPreset(int channel) { Run(PtzCommand::SetPreset, channel, true); }
void CPtzControl::PtzClearPreset(int channel) { Run(PtzCommand::ClearPreset, channel, true); }
void CPtzControl::PtzGotoPreset(int channel) { Run(PtzCommand::GotoPreset, channel, true); }

int CPtzControl::OpenPtzPortForChannel(int channel) {
  if (!ValidChannel(channel)) return 0;
  const ChannelPtz settings = ReadChannel(channel);
  std::lock_guard<std::mutex> lock(mutex_);
  // This only opens the port and sends nothing; it does not check PTZ control.
  channel_ = channel;
  return OpenPortLocked(settings.line) ? 1 : 0;
}

void CPtzControl::ClosePtzPort() {
  std::lock_guard<std::mutex> lock(mutex_);
  // portOpen_ is cleared but openLine_ is kept, so OpenPortLocked sees a closed port with the same
  // line and opens it again.
  if (portOpen_) port_.CloseComPort();
  portOpen_ = 0;
}

void CPtzControl::SetPreset(int preset) {
  std::lock_guard<std::mutex> lock(mutex_);
  preset_ = preset;
}

int CPtzControl::Preset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return preset_;
}

int CPtzControl::Channel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_;
}

bool CPtzControl::Moving() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return moving_ != 0;
}

bool CPtzControl::PortOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return portOpen_ != 0;
}

// --- auto button ---

void CPtzControl::PtzAutoScan(int channel) {
  if (!ValidChannel(channel)) return;
  // PTZ control is checked here, on the caller's thread; RunAutoScan reads the settings again
  // without checking it.
  if (!ReadChannel(channel).ptzControl) {
    LogDebug("PTZ auto-scan for channel %d not sent: PTZ control is off\n", channel + 1);
    return;
  }
  // Holding autoScanControl_ makes the running check, the join and the start one step, so two
  // presses cannot both start a thread.
  std::lock_guard<std::mutex> control(autoScanControl_);
  if (autoScanRunning_.load()) {
    LogDebug("PTZ auto-scan for channel %d ignored: an auto-scan is still running\n", channel + 1);
    return;
  }
  // A finished thread stays joinable and is joined here before Start reuses autoScanThread_.
  if (autoScanThread_.Joinable()) autoScanThread_.Join();
  // The flag is set before Start because the new thread clears it in finish(); setting it
  // afterwards could leave it true with no thread running.
  autoScanRunning_ = true;
  if (!autoScanThread_.Start("ptz autoscan", [this, channel] { RunAutoScan(channel); })) {
    autoScanRunning_ = false;
    LogDebug("PTZ auto-scan thread could not be started\n");
  }
}

void CPtzControl::RunAutoScan(int channel) {
  const ChannelPtz settings = ReadChannel(channel);
  // Every return path goes through finish(), so AutoScanRunning turns false and the next press is
  // accepted.
  auto finish = [this] { autoScanRunning_ = false; };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel_ = channel;
    if (!OpenPortLocked(settings.line)) return finish();
    if (settings.protocol == PTZ_PELCO_P) {
      WriteFrameLocked(PelcoPAutoScan(settings.address));
      return finish();
    }
    // A protocol outside 0..2 sends nothing, as in BuildPtzFrame.
    if (settings.protocol != PTZ_PELCO_D && settings.protocol != PTZ_PELCO_D1) return finish();
  }
  // The lock is held around each write only, so other commands go on during the waits.
  for (const PtzTimedFrame &step : PelcoDAutoScan(settings.address)) {
    // The frames go out about 1, 2, 3 and 4 s after the thread starts. A destructor setting stop_
    // makes Wait return true and ends the scan between frames.
    if (stop_.Wait(step.waitMs)) return finish();
    std::lock_guard<std::mutex> lock(mutex_);
    // If another command moved the port to a different line during the wait, the port is reopened
    // with this channel's line.
    if (OpenPortLocked(settings.line)) WriteFrameLocked(step.frame);
  }
  if (stop_.Wait(kAutoScanTailMs)) return finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is cleared 100 ms after the last frame, even if a movement command set it in the
    // meantime.
    moving_ = 0;
  }
  finish();
}

// --- cruise ---

void CPtzControl::StopCruiseThread() {
  std::lock_guard<std::mutex> control(cruiseControl_);
  // cruiseStop_ stays set after this; StartPtzCruise resets it before it starts a new thread.
  cruiseStop_.Set();
  if (cruiseThread_.Joinable()) cruiseThread_.Join();
  cruiseRunning_ = false;
}

void CPtzControl::StartPtzCruise() {
  // Any running thread is stopped and joined first, so resetting the state below never overlaps a
  // tick.
  StopCruiseThread();
  std::lock_guard<std::mutex> control(cruiseControl_);
  {
    std::lock_guard<std::mutex> lock(cruiseMutex_);
    dwellCounters_.fill(0);
    cruisePositions_.fill(0);
    cruiseStopped_.fill(false);
  }
  cruiseTicks_ = 0;
  cruiseStop_.Reset();
  // Set before Start, as with the auto-scan flag, so a failed start can clear it again.
  cruiseRunning_ = true;
  if (!cruiseThread_.Start("ptz cruise", [this] { RunCruise(); })) {
    cruiseRunning_ = false;
    LogDebug("PTZ cruise thread could not be started\n");
  }
}

void CPtzControl::StopPtzCruise(int channel) {
  if (!ValidChannel(channel)) return;
  bool anyLeft = false;
  {
    std::lock_guard<std::mutex> lock(cruiseMutex_);
    // The channel's position and dwell start over; StartPtzCruise takes it in again.
    cruiseStopped_[static_cast<size_t>(channel)] = true;
    dwellCounters_[static_cast<size_t>(channel)] = 0;
    cruisePositions_[static_cast<size_t>(channel)] = 0;
    plat::CsLock config(StationConfigLock());
    // anyLeft skips PTZ control, which CruiseTick does test: a channel with auto-cruise on and PTZ
    // control off keeps the thread running.
    for (int c = 0; c < kChannelCount; ++c)
      if (!cruiseStopped_[static_cast<size_t>(c)] && config_.channels[static_cast<size_t>(c)].bAutoCruise == 1)
        anyLeft = true;
  }
  // The join runs after cruiseMutex_ and the config lock are released, because the thread being
  // joined takes both in CruiseTick.
  if (!anyLeft) StopCruiseThread();
}

void CPtzControl::RunCruise() {
  // Ticks are scheduled at absolute times, so the time CruiseTick takes does not drift the period.
  uint64_t next = plat::CurrentClock().NowMs() + kCruisePeriodMs;
  for (;;) {
    uint64_t now = plat::CurrentClock().NowMs();
    // A wait of 0 only checks for a stop without sleeping.
    uint32_t wait = next > now ? static_cast<uint32_t>(next - now) : 0;
    if (cruiseStop_.Wait(wait)) return;
    CruiseTick();
    ++cruiseTicks_;
    // A late tick does not try to catch up with the seconds it missed.
    next += kCruisePeriodMs;
    now = plat::CurrentClock().NowMs();
    // Example: a tick due at 1000 ms that ends at 3500 ms moves next to 2000 and then up to 3500,
    // so one tick follows at once and the 1000 ms spacing resumes.
    if (next < now) next = now;
  }
}

void CPtzControl::CruiseTick() {
  // Go-tos are gathered under cruiseMutex_ and the config lock, then sent after both are released.
  // The serial writes and the spacing sleeps therefore never hold up StopPtzCruise or the settings
  // page.
  std::vector<std::pair<int, uint8_t>> gotos;  // channel, preset byte
  {
    std::lock_guard<std::mutex> lock(cruiseMutex_);
    plat::CsLock config(StationConfigLock());
    for (int c = 0; c < kChannelCount; ++c) {
      const size_t i = static_cast<size_t>(c);
      const ChannelConfig &cc = config_.channels[i];
      if (cruiseStopped_[i] || cc.bAutoCruise != 1 || cc.bPtzControl == 0) continue;
      const int p = cruisePositions_[i];
      // Example: with anCruiseB[p] = 3, ticks one to three count up to 3 and the fourth sends the
      // go-to, so each entry holds for its dwell plus one tick.
      if (dwellCounters_[i] < cc.anCruiseB[p]) {
        ++dwellCounters_[i];
        continue;
      }
      // Entry k goes to preset k + 1 (entry 255 therefore to preset byte 0).
      if (cc.anCruiseA[p] != 0) gotos.emplace_back(c, static_cast<uint8_t>(p + 1));
      // A disabled entry also advances after its dwell without a go-to; this covers entry 0, where
      // every start begins.
      cruisePositions_[i] = NextCruisePosition(cc.anCruiseA, p);
      dwellCounters_[i] = 0;
    }
  }
  for (const auto &[channel, preset] : gotos) {
    // Settings are read again for each go-to, so the current protocol, address and line are used.
    // The explicit preset byte leaves preset_ untouched.
    const ChannelPtz settings = ReadChannel(channel);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      channel_ = channel;
      // SendLocked updates channel_ and moving_ just as a button press does.
      SendLocked(PtzCommand::GotoPreset, settings, preset);
    }
    plat::Sleep(kCruiseSpacingMs);
  }
}

}  // namespace station
