// What the settings tests share: a fresh program folder, the settings, the channel table, a
// recording stand-in for the motion-analysis calls and the capture library's colour calls, and
// the saves and log lines the pages make.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "platform/ui/test_app.h"
#include "station/core/station_config.h"
#include "station/record/capture_api.h"
#include "station/record/capture_channels.h"
#include "station/record/station_peers.h"
#include "temp_program_folder.h"

namespace station::settings::test {

// The motion-analysis calls the pages and the dialog make, in order.
class RecordingAlarms final : public AlarmServices {
 public:
  void SelectMotionChannel(int channel) override { calls.push_back("select " + std::to_string(channel)); }
  bool MotionTrackShown(int) override { return false; }
  void MarkSystemDriveAndSaveConfig() override { calls.push_back("mark"); }
  void ClearMotionAlarmMark(int) override {}
  void UnbindMotionWindows() override { calls.push_back("unbind"); }
  void StopMotionWorker(int channel) override { calls.push_back("stop " + std::to_string(channel)); }
  std::vector<std::string> calls;
};

// The capture library's calls the settings make, recorded (the exports are plain functions).
struct CaptureCalls {
  static std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
  }
  static int SetVideoPara(int h, int b, int c, int s, int u) {
    Log().push_back("para " + std::to_string(h) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                    std::to_string(s) + " " + std::to_string(u));
    return 1;
  }
  static int SetVideoSharp(int h, int v) {
    Log().push_back("sharp " + std::to_string(h) + " " + std::to_string(v));
    return 1;
  }
  static int SetDisplayCard_Mode(int mode) {
    Log().push_back("display " + std::to_string(mode));
    return 0;
  }
  static int GetSystem_Version(int) { return 61; }
  static CaptureApi Api() {
    CaptureApi api;
    api.SetVideoPara = &SetVideoPara;
    api.SetVideoSharp = &SetVideoSharp;
    api.SetDisplayCard_Mode = &SetDisplayCard_Mode;
    api.GetSystem_Version = &GetSystem_Version;
    return api;
  }
};

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    plat::ui::test::App();
    SetDefaultConfig(config_, 1033);
    CaptureCalls::Log().clear();
  }

  std::function<void()> SaveCounter() {
    return [this] { ++saves_; };
  }
  std::function<void(const std::string &)> LogCollector() {
    return [this](const std::string &text) { logs_.push_back(text); };
  }

  TempProgramFolder folder_;
  StationConfig config_{};
  CaptureChannels channels_;
  CaptureApi capture_ = CaptureCalls::Api();
  RecordingAlarms alarms_;
  int saves_ = 0;
  std::vector<std::string> logs_;
};

}  // namespace station::settings::test
