// Stand-ins for the parts of the record player not built yet: each call logs once that its part is
// missing and fails.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/debug_output.h"
#include "player_parts.h"

namespace recplayer::ui {

// Formats into a fixed 1024-byte buffer. vsnprintf cuts longer lines and still ends the buffer
// with a terminator.
void LogPlayer(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  plat::DebugOutput(line);
}

// Logs each pair of what and name once per process. The set is keyed on both strings joined by a
// space and is guarded by a function-local mutex. The log call runs outside the lock.
void LogMissingOnce(const char *what, const char *name) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (!logged.insert(std::string(what) + " " + name).second) return;
  }
  LogPlayer("nivoplayer: %s %s is missing \n", what, name);
}

namespace {

// Used in comma expressions below: the once-only log runs first, then the override returns its
// fixed failure value.
#define MISSING(part, name) LogMissingOnce(part, name)

// Every override logs once under its part's label. It then returns false, or an empty string or a
// null callback where the return type needs one.
class MissingPlayback final : public PlaybackPart {
  static constexpr const char *kPart = "synchronized playback:";
  bool Command(int) override { return MISSING(kPart, "Command"), false; }
  bool CloseDay() override { return MISSING(kPart, "CloseDay"), false; }
  bool PlayEntry(const RecordRef &) override { return MISSING(kPart, "PlayEntry"), false; }
  bool FileEnd(int) override { return MISSING(kPart, "FileEnd"), false; }
  bool RestartAtCursor() override { return MISSING(kPart, "RestartAtCursor"), false; }
  bool SeekPercent(int) override { return MISSING(kPart, "SeekPercent"), false; }
  bool SecondTick() override { return MISSING(kPart, "SecondTick"), false; }
  bool ReverseStepTick() override { return MISSING(kPart, "ReverseStepTick"), false; }
  bool RestartActivePanes() override { return MISSING(kPart, "RestartActivePanes"), false; }
  std::string SpeedText(int) override { return MISSING(kPart, "SpeedText"), std::string(); }
};

class MissingMenus final : public MenusPart {
  static constexpr const char *kPart = "snapshots, sound and menus:";
  bool Command(int) override { return MISSING(kPart, "Command"), false; }
  bool PaneMenu(int) override { return MISSING(kPart, "PaneMenu"), false; }
  bool ListMenu() override { return MISSING(kPart, "ListMenu"), false; }
  bool SnapshotReady(int) override { return MISSING(kPart, "SnapshotReady"), false; }
  bool VolumeMoved(int) override { return MISSING(kPart, "VolumeMoved"), false; }
  PlayDecodeCallback DecodeCallback() override { return MISSING(kPart, "DecodeCallback"), nullptr; }
};

class MissingSkin final : public SkinPart {
  static constexpr const char *kPart = "skin layout:";
  bool CreatePlayerControls() override { return MISSING(kPart, "CreatePlayerControls"), false; }
  bool LayoutForMode(int) override { return MISSING(kPart, "LayoutForMode"), false; }
  bool SetSliderPos(int) override { return MISSING(kPart, "SetSliderPos"), false; }
};

class MissingSearch final : public SearchPart {
  bool RunSearch() override { return MISSING("re-index dialog:", "RunSearch"), false; }
};

#undef MISSING

}  // namespace

// Sets all four slots (playback, menus, skin and search) to the classes above. Each call builds
// new objects that the returned PlayerParts owns.
PlayerParts MissingParts() {
  PlayerParts parts;
  parts.playback = std::make_unique<MissingPlayback>();
  parts.menus = std::make_unique<MissingMenus>();
  parts.skin = std::make_unique<MissingSkin>();
  parts.search = std::make_unique<MissingSearch>();
  return parts;
}

}  // namespace recplayer::ui
