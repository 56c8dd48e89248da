// A station of its own for the users tests: a program folder with "sysCap.db", the users store
// with a small work factor, default settings saved through the real settings files, a message-box
// hook that records every box and answers as told, and a helper that acts on a modal dialog while
// it runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "sqlite_shell.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/station_config.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "station/core/user_store.h"
#include "temp_program_folder.h"

namespace station::users::test {

struct Box {
  std::string text;
  std::string caption;
  unsigned type;
};

class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::test::App();
    SetUiLanguage(kLangEnglish);
    ASSERT_TRUE(db_.OpenStationDb());
    SetDefaultConfig(config_, kLangEnglish);
    previousHook_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &caption, unsigned type) {
      boxes_.push_back({text, caption, type});
      return answer_;
    });
  }
  void TearDown() override { plat::ui::SetMessageBoxHook(previousHook_); }

  // Output of the sqlite3 shell running script on the station's database.
  std::string Shell(const std::string &script) const { return SqliteShell::Run(folder_.File(kStationDbFileName), script); }
  void LogIn(const std::string &user) { SetText(config_.global.szUser, user); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box &b : boxes_) texts.push_back(b.text);
    return texts;
  }

  // Runs act on the active modal dialog once the event loop that shows it runs; the flag tells
  // whether it ran.
  static std::shared_ptr<bool> WhenModal(std::function<void(QWidget *)> act) {
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, [act = std::move(act), ran] {
      QWidget *modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr) << "no modal dialog is running";
      *ran = true;
      act(modal);
    });
    return ran;
  }

  TempProgramFolder folder_;
  StationDb db_;  // after folder_: closes before the folder goes
  UserStore users_{db_, 1000};
  StationConfig config_{};
  std::vector<Box> boxes_;
  int answer_ = plat::ui::IDOK;
  plat::ui::MessageBoxHook previousHook_;
};

}  // namespace station::users::test
