#include "recplayer/widgets/player_window_link.h"

#include "station/core/station_helpers.h"

namespace recplayer {
namespace {

// Stands in until the main window hands its own link to the widgets.
class MissingWindow final : public PlayerWindowLink {
 public:
  bool LoadDay(const OleDateTime &) override { return Missing("load a day"); }
  bool PlayEntry(const RecordRef &) override { return Missing("play a record entry"); }
  bool SelectPane(int) override { return Missing("select a pane"); }

 private:
  static bool Missing(const char *what) {
    station::LogDebug("record player: no main window to %s; nothing is done\n", what);
    return false;
  }
};

}  // namespace

PlayerWindowLink &MissingPlayerWindow() {
  static MissingWindow missing;
  return missing;
}

}  // namespace recplayer
