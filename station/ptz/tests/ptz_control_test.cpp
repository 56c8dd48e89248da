// The controller's port rule, the auto button and the preset cruise, over a camera line.
#include "station/ptz/ptz_control.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "ptz_test_support.h"

namespace {

using ptztest::Bytes;
using ptztest::CameraLine;
using ptztest::SetPtz;
using station::CPtzControl;
using station::PTZ_PELCO_D;
using station::PTZ_PELCO_D1;
using station::PTZ_PELCO_P;

speed_t LineSpeed(int fd) {
  termios tio{};
  EXPECT_EQ(::tcgetattr(fd, &tio), 0);
  return ::cfgetospeed(&tio);
}

void SetLineSpeed(int fd, speed_t speed) {
  termios tio{};
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::cfsetospeed(&tio, speed);
  ::cfsetispeed(&tio, speed);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
}

// Waits (for real, at most a minute: a starved thread on a busy machine) until cond holds: for a
// thread of the controller to finish a step.
template <class Cond>
bool Eventually(Cond cond) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Two channels on the same COM port and line settings share the open port; a change of one line
// setting closes and reopens it. The terminal's speed shows whether the port was set up again:
// the test sets it to 50 bit/s behind the controller's back.
TEST(PtzControl, PortIsReopenedOnlyWhenTheLineSettingsDiffer) {
  CameraLine line(2);
  ASSERT_TRUE(line.pty.Ok());
  testpty::PtyEnd watcher(line.pty.Near());
  station::StationConfig config{};
  SetPtz(config.channels[0], PTZ_PELCO_D, 1, 32, /*comIndex=*/1);
  SetPtz(config.channels[1], PTZ_PELCO_D, 2, 32, /*comIndex=*/1);
  CPtzControl ptz(config);

  ptz.PtzStop(0);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_TRUE(ptz.PortOpen());
  EXPECT_EQ(LineSpeed(watcher.Fd()), B2400);

  SetLineSpeed(watcher.Fd(), B50);
  ptz.PtzStop(1);  // same settings: the open port serves
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(LineSpeed(watcher.Fd()), B50);

  config.channels[1].nBaudIndex = 3;  // only the baud rate differs
  ptz.PtzStop(1);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(LineSpeed(watcher.Fd()), B9600);
  ptz.PtzStop(0);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(LineSpeed(watcher.Fd()), B2400);

  // The settings page closes the port after applying settings; the next command opens it again.
  ptz.ClosePtzPort();
  EXPECT_FALSE(ptz.PortOpen());
  SetLineSpeed(watcher.Fd(), B50);
  EXPECT_EQ(ptz.OpenPtzPortForChannel(0), 1);
  EXPECT_EQ(LineSpeed(watcher.Fd()), B2400);
}

// A COM port whose device is missing makes the commands silent; once the device is there the next
// command opens it and sends, with nothing left over from the failed ones.
TEST(PtzControl, MissingDeviceFailsCleanlyAndRecovers) {
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  station::StationConfig config{};
  SetPtz(config.channels[4], PTZ_PELCO_P, 5, 32, /*comIndex=*/6);
  CPtzControl ptz(config);
  {
    ptztest::ScopedPortPath missing("COM7", "/nonexistent/ttyPTZ");
    ptz.PtzTiltUp(4);
    ptz.PtzGotoPreset(4);
    EXPECT_EQ(ptz.OpenPtzPortForChannel(4), 0);
    EXPECT_FALSE(ptz.PortOpen());
    EXPECT_TRUE(ptz.Moving());
  }
  ptztest::ScopedPortPath present("COM7", line.pty.Near());
  ptz.PtzStop(4);
  EXPECT_TRUE(ptz.PortOpen());
  EXPECT_FALSE(ptz.Moving());
  EXPECT_EQ(line.Read(8), Bytes({0xA0, 0x05, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0A}));
}

// The auto button returns at once; its frames follow one another a second apart on the process
// clock, other commands go out between them, a second press while it runs is ignored, and the
// moving flag is cleared 100 ms after the last frame.
TEST(PtzControl, AutoScanRunsOnItsOwnThreadPacedByTheClock) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  station::StationConfig config{};
  SetPtz(config.channels[0], PTZ_PELCO_D1, 1);
  SetPtz(config.channels[1], PTZ_PELCO_D, 2);
  SetPtz(config.channels[2], PTZ_PELCO_P, 3);
  CPtzControl ptz(config);
  auto idle = [&] { return clock->WaitingThreads() > 0; };

  ptz.PtzAutoScan(0);
  EXPECT_TRUE(ptz.AutoScanRunning());
  ASSERT_TRUE(Eventually(idle));
  clock->Advance(1000);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x02, 0xFF, 0x1E, 0x01, 0x21}));  // set preset 63
  ptz.PtzZoomIn(1);  // between the auto-scan's frames
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x02, 0x00, 0x20, 0x00, 0x00, 0x22}));
  EXPECT_TRUE(ptz.Moving());
  {
    plat::DebugCapture log;
    ptz.PtzAutoScan(1);
    EXPECT_TRUE(log.Contains("still running"));
  }
  ASSERT_TRUE(Eventually(idle));
  clock->Advance(1000);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x02, 0xFF, 0x1F, 0x01, 0x22}));  // set preset 64
  ASSERT_TRUE(Eventually(idle));
  clock->Advance(1000);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x20, 0x00, 0x00, 0x00, 0x21}));
  ASSERT_TRUE(Eventually(idle));
  clock->Advance(1000);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x01, 0x00, 0x07, 0x00, 0x63, 0x6B}));  // go to preset 99
  EXPECT_TRUE(ptz.Moving());
  ASSERT_TRUE(Eventually(idle));
  clock->Advance(99);
  EXPECT_TRUE(ptz.AutoScanRunning());
  clock->Advance(1);
  ASSERT_TRUE(Eventually([&] { return !ptz.AutoScanRunning(); }));
  EXPECT_FALSE(ptz.Moving());

  // Pelco-P: one frame at once, without waits; the moving flag stays as it was.
  ptz.PtzZoomIn(1);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x02, 0x00, 0x20, 0x00, 0x00, 0x22}));
  ptz.PtzAutoScan(2);
  EXPECT_EQ(line.Read(8), Bytes({0xA0, 0x03, 0x60, 0x00, 0x00, 0x00, 0xAF, 0x6C}));
  ASSERT_TRUE(Eventually([&] { return !ptz.AutoScanRunning(); }));
  EXPECT_TRUE(ptz.Moving());
}

// Destroying the controller in the middle of an auto-scan ends it without waiting for its time.
TEST(PtzControl, DestructionEndsARunningAutoScan) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  station::StationConfig config{};
  SetPtz(config.channels[0], PTZ_PELCO_D, 1);
  {
    CPtzControl ptz(config);
    ptz.PtzAutoScan(0);
    ASSERT_TRUE(Eventually([&] { return clock->WaitingThreads() > 0; }));
  }
  EXPECT_EQ(clock->WaitingThreads(), 0u);
}

// The cruise on the manual clock, one second at a time. Channel 0 visits entries 0, 2 and 255 with
// dwells 2, 0 and 1: entry k goes out dwell(k) + 1 seconds after the one before it, entry 255 as
// preset byte 0, and after 255 the cruise starts again from entry 0. Channel 1 starts at entry 0,
// which is off, and then goes to preset 5 every two seconds. Channels that are off in some way
// send nothing. Stopping channel 1 leaves channel 0 going; a restart begins every channel anew.
TEST(PtzControl, CruiseFollowsTheDwellListsOnTheClock) {
  plat::ScopedManualClock clock;  // the 10 ms spacing after a go-to moves it on by itself
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  station::StationConfig config{};
  for (int c = 0; c < 5; ++c) {
    SetPtz(config.channels[c], PTZ_PELCO_D, c + 1);
    config.channels[c].bAutoCruise = 1;
  }
  station::ChannelConfig &a = config.channels[0];
  a.anCruiseA[0] = a.anCruiseA[2] = a.anCruiseA[255] = 1;
  a.anCruiseB[0] = 2;
  a.anCruiseB[255] = 1;
  station::ChannelConfig &b = config.channels[1];
  b.anCruiseA[4] = 1;
  b.anCruiseB[4] = 1;
  // Channel 2 has no entry enabled; channel 3 has PTZ control off; channel 4's flag is not 1.
  config.channels[3].anCruiseA[0] = 1;
  config.channels[3].bPtzControl = 0;
  config.channels[4].anCruiseA[0] = 1;
  config.channels[4].bAutoCruise = 2;

  CPtzControl ptz(config);
  ptz.SetPreset(7);
  const auto gotoA1 = Bytes({0xFF, 0x01, 0x00, 0x07, 0x00, 0x01, 0x09});
  const auto gotoA3 = Bytes({0xFF, 0x01, 0x00, 0x07, 0x00, 0x03, 0x0B});
  const auto gotoA0 = Bytes({0xFF, 0x01, 0x00, 0x07, 0x00, 0x00, 0x08});
  const auto gotoB5 = Bytes({0xFF, 0x02, 0x00, 0x07, 0x00, 0x05, 0x0E});
  auto concat = [](std::vector<uint8_t> x, const std::vector<uint8_t> &y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  auto second = [&](const std::vector<uint8_t> &expected) {
    const uint64_t ticks = ptz.CruiseTicks();
    ASSERT_TRUE(Eventually([&] { return clock->WaitingThreads() > 0; }));
    clock->Advance(1000);
    ASSERT_TRUE(Eventually([&] { return ptz.CruiseTicks() == ticks + 1; }));
    EXPECT_EQ(line.Read(expected.size()), expected);
  };

  ptz.StartPtzCruise();
  EXPECT_TRUE(ptz.CruiseRunning());
  const std::vector<std::vector<uint8_t>> seconds = {
      {}, {}, concat(gotoA1, gotoB5), gotoA3, gotoB5, gotoA0, gotoB5,
  };
  for (size_t s = 0; s < seconds.size(); ++s) {
    SCOPED_TRACE(s + 1);
    second(seconds[s]);
  }
  EXPECT_EQ(ptz.Preset(), 7);  // the cruise leaves the preset number of the dialogs alone

  ptz.StopPtzCruise(1);
  EXPECT_TRUE(ptz.CruiseRunning());
  second({});
  second(gotoA1);  // channel 1 would have gone to preset 5 here too

  ptz.StartPtzCruise();  // all channels from their first entries, channel 1 again among them
  second({});
  second({});
  second(concat(gotoA1, gotoB5));

  // Nothing else came: the next frame on the line is this one.
  ptz.PtzStop(2);
  EXPECT_EQ(line.Read(7), Bytes({0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03}));

  for (int c : {0, 1, 2}) {
    ptz.StopPtzCruise(c);
    EXPECT_TRUE(ptz.CruiseRunning());
  }
  ptz.StopPtzCruise(3);  // the last channel whose flag is 1
  EXPECT_FALSE(ptz.CruiseRunning());
}

}  // namespace
