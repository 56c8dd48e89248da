// farview: the remote client. Runs once per user; shows the splash picture while the main window
// sets up, then the main window until its exit command.
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>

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
#include "platform/ui/termination_signals.h"

namespace {

constexpr const char *kInstanceLockName = "farview.lock";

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
    // SIGTERM and SIGINT take the exit command on the user-interface thread. A dialog running
    // modally (the disk manager at the first start, a message) ends first, so the exit is not
    // held up behind it.
    plat::ui::TerminationSignals terminate([&window] {
      for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
      if (!window.Ended()) window.ExitClient();
    });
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
