// What the page and dialog tests share: a program folder of their own with the real settings
// files and log table, the central-server double of station/net answering by command, the real
// central-server client, the message-box hook recording every box, and a driver for the modal
// dialogs the code under test opens.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "central_server_double.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "sqlite_shell.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/station_db.h"
#include "station/core/string_table.h"
#include "station/net/central_server_client.h"
#include "station/netui/net_ui_services.h"
#include "temp_program_folder.h"
#include "wire/dnsd_message.h"
#include "wire/fixed_text.h"

namespace station::netui::test {

// The double's reply with the numbers the tests do not look at.
inline std::vector<uint8_t> Reply(uint16_t status, const std::string &text = "", uint32_t first = 7, uint32_t second = 8) {
  return station::net::test::Reply(status, first, second, text);
}
using station::net::test::UserRecord;

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned type;
};

class NetUiTest : public ::testing::Test {
 public:
  using Answer = station::net::test::CentralServerDouble::Answer;

  NetUiTest()
      : server_([this](const std::vector<uint8_t> &request) -> std::optional<std::vector<uint8_t>> {
          std::lock_guard<std::mutex> hold(answerLock_);
          const uint16_t command = wire::DnsdCommand(request.data(), request.size());
          auto found = answers_.find(command);
          if (found != answers_.end()) return found->second(request);
          return Reply(1);
        }) {
    plat::ui::test::App();
    SetUiLanguage(kLangEnglish);
    SetDefaultConfig(config_);
    db_.OpenStationDb();
    central_ = std::make_unique<station::net::CentralServerClient>(
        station::net::CentralServerSettings{"127.0.0.1", server_.Port(), {}}, config_,
        [this] { return SaveStationConfig(config_); });
    previousHook_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &caption, unsigned type) {
      boxes_.push_back({text, caption, type});
      return boxAnswer_;
    });
    qApp->installEventFilter(&hides_);
    poll_.setInterval(0);
    QObject::connect(&poll_, &QTimer::timeout, [this] { PollModal(); });
    poll_.start();
  }
  ~NetUiTest() override {
    poll_.stop();
    qApp->removeEventFilter(&hides_);
    plat::ui::SetMessageBoxHook(previousHook_);
    EXPECT_TRUE(handlers_.empty()) << handlers_.size() << " expected dialog(s) never opened";
  }

  // How the double answers requests of one command (others get a status-1 reply).
  void AnswerCommand(uint16_t command, std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t> &)> answer) {
    std::lock_guard<std::mutex> hold(answerLock_);
    answers_[command] = std::move(answer);
  }
  void AnswerCommand(uint16_t command, std::vector<uint8_t> reply) {
    AnswerCommand(command, [reply](const std::vector<uint8_t> &) { return reply; });
  }
  std::vector<uint16_t> Commands() {
    std::vector<uint16_t> commands;
    for (const auto &r : server_.Requests()) commands.push_back(wire::DnsdCommand(r.data(), r.size()));
    return commands;
  }

  NetUiServices Services() {
    NetUiServices s;
    s.config = &config_;
    s.central = central_.get();
    s.saveConfig = [this] { return SaveStationConfig(config_); };
    s.appendLog = [this](const std::string &text) { AppendLogEntry(db_, "admin", text); };
    return s;
  }

  // The next modal dialog of type T that opens is handed to act (from the event loop, so act may
  // open further dialogs); any other modal dialog fails the test and is closed.
  template <typename T>
  void WhenShown(std::function<void(T *)> act) {
    handlers_.push_back([act](QWidget *w) {
      auto *dialog = dynamic_cast<T *>(w);
      if (!dialog) return false;
      QMetaObject::invokeMethod(qApp, [act, dialog] { act(dialog); }, Qt::QueuedConnection);
      return true;
    });
  }

  // What "config.dat" holds now.
  StationConfig Saved() {
    StationConfig saved{};
    LoadStationConfig(saved);
    return saved;
  }
  // The log table's texts in order, one a line.
  std::string LogTexts() {
    return SqliteShell::Run(folder_.File(kStationDbFileName), "SELECT LOG_DATA FROM LOG_TB ORDER BY ID;");
  }

  // The control with the id in parent's own window (the dialogs a window holds as members carry
  // the same ids).
  static QWidget *Find(QWidget *parent, int id) {
    for (QWidget *w : parent->findChildren<QWidget *>())
      if (plat::ui::ControlId(w) == id && w->window() == parent->window()) return w;
    return nullptr;
  }
  static void Click(QWidget *parent, int id) {
    auto *button = dynamic_cast<QAbstractButton *>(Find(parent, id));
    ASSERT_NE(nullptr, button) << "no button " << id;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << "button " << id << " cannot be pressed";
    // Near the left edge, where a check box has its box.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(8, button->width() / 2), button->height() / 2));
  }
  static QLineEdit *Edit(QWidget *parent, int id) { return dynamic_cast<QLineEdit *>(Find(parent, id)); }
  static void Type(QWidget *parent, int id, const QString &text) {
    QLineEdit *edit = Edit(parent, id);
    ASSERT_NE(nullptr, edit) << "no edit " << id;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    bool typeable = true;
    for (QChar c : text) typeable = typeable && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (typeable)
      QTest::keyClicks(edit, text);
    else
      edit->insert(text);  // as pasted: the test keyboard has no keys for other characters
  }

  TempProgramFolder folder_;
  StationDb db_;
  StationConfig config_{};
  std::mutex answerLock_;
  std::map<uint16_t, Answer> answers_;
  station::net::test::CentralServerDouble server_;
  std::unique_ptr<station::net::CentralServerClient> central_;
  std::vector<ShownBox> boxes_;
  int boxAnswer_ = plat::ui::IDOK;

 private:
  void PollModal() {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || hides_.handled.count(modal)) return;
    hides_.handled.insert(modal);
    if (!handlers_.empty() && handlers_.front()(modal)) {
      handlers_.pop_front();
      return;
    }
    ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
    if (auto *dialog = dynamic_cast<QDialog *>(modal)) dialog->reject();
  }

  plat::ui::MessageBoxHook previousHook_;
  QTimer poll_;
  std::deque<std::function<bool(QWidget *)>> handlers_;
  // The dialogs handled and still shown: a dialog is handled once per showing, and one that is
  // active again after a dialog it opened closed is not handled again.
  struct HideWatch : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Hide) handled.erase(watched);
      return false;
    }
    std::set<const QObject *> handled;
  } hides_;
};

}  // namespace station::netui::test
