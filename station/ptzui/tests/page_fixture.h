// What the page and panel tests share: the shipped capture library on the device simulator, a
// temporary program folder for "config.dat", the station's settings and a context whose services
// record what the pages asked of the main window.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/devsim.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "station/core/config_file.h"
#include "station/core/string_table.h"
#include "station/ptzui/page_context.h"
#include "temp_program_folder.h"

namespace station::ptzui::test {

// The capture library as the program loads it, once per process, with the simulator as its
// bridge (it picks the bridge from the real program folder when it is loaded).
inline const CaptureApi &Library() {
  static CaptureApi *api = [] {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    auto *loaded = new CaptureApi;
    std::string error;
    EXPECT_TRUE(LoadCaptureApi(*loaded, CaptureLibraryPath(), error)) << error;
    return loaded;
  }();
  return *api;
}

// Decoder writes (page, register, value) on the paired decoder at 0x2C since the last clear.
inline std::vector<std::vector<int>> DecoderWrites(devsim::DeviceId device) {
  std::vector<std::vector<int>> out;
  for (const auto &w : devsim::RegisterWrites(device))
    if (w.chip == 0x2C && w.reg != devsim::kPageRegister) out.push_back({w.page, w.reg, w.value});
  return out;
}

class PageTest : public ::testing::Test {
 protected:
  PageTest() : api_(Library()) {
    plat::ui::test::App();
    SetUiLanguage(kLangEnglish);
    SetDefaultConfig(config_, kLangEnglish);
    ctx_.programFolder = folder_.Path() + "/";
    // The station's artwork, which the panels' keys are drawn with (and sized by).
    std::error_code ignored;
    std::filesystem::create_directory_symlink(realFolder_ + "/res", folder_.File("res"), ignored);
    ctx_.save = [this] {
      ++saves_;
      return SaveStationConfig(config_);
    };
    ctx_.log = [this](const std::string &text) { logs_.push_back(text); };
    ctx_.showInMainView = [this](int channel) { mainViews_.push_back(channel); };
    ctx_.showsInFloatingWindow = [](int) { return false; };
    ctx_.videoParamsChanged = [this](int channel) { videoParams_.push_back(channel); };
    ctx_.markVideoFormatChanged = [this] { formatChanged_ = 1; };
    ctx_.registerOutputHotkeys = [this] { hotkeyCalls_.push_back("register"); };
    ctx_.unregisterOutputHotkeys = [this] { hotkeyCalls_.push_back("unregister"); };
    ctx_.writeVirtualCameraRegistry = [this] { hotkeyCalls_.push_back("registry"); };
    previousHook_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &, unsigned) {
      boxes_.push_back(text);
      return boxAnswer_;
    });
  }
  ~PageTest() override {
    plat::ui::SetMessageBoxHook(previousHook_);
    if (started_) {
      for (int c = 0; c < kChannelCount; ++c)
        if (channels_.Opened(c)) api_.ChannelClose(channels_.Handle(c));
      api_.DeInitDSPs();
    }
    devsim::Reset();
  }

  // The simulated devices, initialised and every channel opened.
  void StartCapture(const std::vector<devsim::DeviceConfig> &devices) {
    devsim::Reset();
    for (const auto &d : devices) devices_.push_back(devsim::AddDevice(d));
    api_.ConfigSubChannelSplit(16, 2);
    ASSERT_GT(api_.InitDSPs(), 0);
    started_ = true;
    const int count = api_.GetTotalChannels();
    channels_.count.store(count);
    for (int c = 0; c < count; ++c) channels_.handles[static_cast<size_t>(c)].store(api_.ChannelOpen(c));
  }

  StationConfig SavedConfig() {
    StationConfig saved{};
    LoadStationConfig(saved);
    return saved;
  }

  template <typename W = QWidget>
  static W *Control(QWidget *parent, int id) {
    auto *w = qobject_cast<W *>(plat::ui::FindControl(parent, id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }

  // Chooses an entry of a drop-down list as the user does.
  static void Choose(QComboBox *combo, int index) {
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  // Clicks a check box on its box (a click beside its text would not toggle it).
  static void ClickBox(QWidget *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

  const CaptureApi &api_;
  const std::string realFolder_ = plat::ProgramFolder();  // before folder_ stands in for it
  TempProgramFolder folder_;
  plat::ScopedManualClock clock_{0x3000, 1'710'000'000'000};
  StationConfig config_{};
  CaptureChannels channels_;
  StationPageContext ctx_{config_, api_, channels_};
  std::vector<devsim::DeviceId> devices_;
  bool started_ = false;

  int saves_ = 0;
  std::vector<std::string> logs_;
  std::vector<int> mainViews_;
  std::vector<int> videoParams_;
  int formatChanged_ = 0;
  std::vector<std::string> hotkeyCalls_;
  std::vector<std::string> boxes_;
  int boxAnswer_ = plat::ui::IDYES;
  plat::ui::MessageBoxHook previousHook_;
};

}  // namespace station::ptzui::test
