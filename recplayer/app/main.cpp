// nivoplayer: the record player. Runs once per user; the main window runs until Exit (or the
// desktop closes it, or SIGTERM / SIGINT), and its destruction closes every pane's port and shuts
// the playback library down before the process ends.
#include <QApplication>

#include "player_instance.h"
#include "player_window.h"
#include "session_end.h"
#include "station/app/language.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

int main(int argc, char **argv) {
  QApplication qt(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // The player's texts: the language of the system's locale when the player has it, else English.
  station::SetUiLanguage(station::app::ChooseLanguage(false, station::SystemDefaultLocaleId(), false).textLanguage);

  // The signals are taken before anything else: an end asked for during the start is handled once
  // the window runs, and one that comes while the "already running" box is up closes the box.
  recplayer::ui::CVideoPlayerDlg *running = nullptr;
  station::app::SessionEnd sessionEnd([&running] {
    if (running)
      running->EndDialog();
    else
      QCoreApplication::exit(0);
  });

  const auto instance = recplayer::ui::AcquirePlayerInstance();
  if (!instance) return 0;

  recplayer::ui::CVideoPlayerDlg window;
  window.InitDialog();
  window.show();
  running = &window;
  if (!window.Ended()) QApplication::exec();
  running = nullptr;
  return 0;
}
