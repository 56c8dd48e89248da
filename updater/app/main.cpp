// The updater program (installed as "Webrenew.dll", run by the station as "rewebrenew"): one
// phase of an update per start, then the process ends.
#include <QApplication>

#include "netfresh_dialog.h"
#include "platform/system.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // Closing the dialog once it was shown only hides it: the program ends when its phase is over,
  // never while the update thread still works on the files.
  app.setQuitOnLastWindowClosed(false);
  netfresh::UpdateSettings settings;
  settings.folder = plat::ProgramFolder();
  settings.server = netfresh::UpdateServer();
  netfresh::CNetfreshDlg dialog(settings);
  QObject::connect(&dialog, &netfresh::CNetfreshDlg::finished, &app, [&app] { app.exit(0); });
  dialog.Start();
  return app.exec();
}
