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

  const auto instance = recplayer::ui::AcquirePlayerInstance();
  if (!instance) return 0;

  recplayer::ui::CVideoPlayerDlg window;
  window.InitDialog();
  window.show();
  station::app::SessionEnd sessionEnd([&window] { window.EndDialog(); });
  if (!window.Ended()) QApplication::exec();
  return 0;
}
