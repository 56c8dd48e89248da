// farview: the remote client. Runs once per user; shows the splash picture while the main window
// sets up, then the main window until its exit command.
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSocketNotifier>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "client/station_store.h"
#include "client/stream_player.h"
#include "client_art.h"
#include "client_parts.h"
#include "main_window.h"
#include "platform/debug_output.h"
#include "platform/instance_lock.h"
#include "platform/system.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"

namespace {

constexpr const char *kInstanceLockName = "farview.lock";

// SIGTERM and SIGINT take the exit command: the handler only writes a byte, the event loop reads
// it on the user-interface thread.
int g_signalPipe[2] = {-1, -1};
void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The system's language: Chinese for a Simplified Chinese locale, English otherwise.
int SystemLanguage() {
  return QLocale::system().name() == "zh_CN" ? client::app::kLanguageChinese : client::app::kLanguageEnglish;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication qt(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  plat::InstanceLock instance(plat::InstanceLockFolder(), kInstanceLockName);
  if (!instance.Acquired()) {
    if (instance.result() == plat::InstanceLock::Result::HeldElsewhere) {
      plat::ui::MessageBox(nullptr, "App is Runing!", "farview", plat::ui::MB_OK);
      return 1;
    }
    plat::DebugOutput("farview: the instance lock " + instance.path() + " cannot be made; going on\n");
  }

  // The splash: "mlogin.dll" in the program folder when it is a picture, else the built-in one.
  QLabel splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
  const QPixmap file = plat::ui::LoadBitmapFile(plat::ProgramFile(client::app::kSplashPictureFile));
  splash.setPixmap(file.isNull() ? client::app::SplashPicture() : file);
  splash.adjustSize();
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    splash.move(screen->geometry().center() - splash.rect().center());
  splash.show();
  QApplication::processEvents();

  client::SetConnectMessagePump([] { QApplication::processEvents(); });
  auto players = std::make_unique<std::array<client::CPlayer, client::app::kWindowCount>>();
  client::StationStore stations;
  client::app::ClientParts parts(stations, *players);
  int result = 0;
  {
    client::app::CPallasDlg window({stations, parts, *players, SystemLanguage()});
    parts.AttachWindow(&window);
    std::unique_ptr<QSocketNotifier> terminate;
    if (::pipe(g_signalPipe) == 0) {
      terminate = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
      QObject::connect(terminate.get(), &QSocketNotifier::activated, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        // A dialog running modally (the disk manager at the first start, a message) ends first,
        // so the exit is not held up behind it.
        for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
        if (!window.Ended()) window.ExitClient();
      });
      struct sigaction action {};
      action.sa_handler = OnTerminate;
      ::sigaction(SIGTERM, &action, nullptr);
      ::sigaction(SIGINT, &action, nullptr);
    }
    window.InitDialog();
    if (!window.Ended()) window.show();
    splash.close();
    if (!window.Ended()) result = QApplication::exec();
    window.DestroyWindow();
    parts.AttachWindow(nullptr);
  }
  client::SetConnectMessagePump({});
  return result;
}
