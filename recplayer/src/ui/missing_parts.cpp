// Stand-ins for the parts of the record player not built yet: each call logs once that its part is
// missing and fails.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/debug_output.h"
#include "player_parts.h"

namespace recplayer::ui {

void LogPlayer(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  plat::DebugOutput(line);
}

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

#define MISSING(part, name) LogMissingOnce(part, name)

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

class MissingDayBar final : public DayBarPart {
  static constexpr const char *kPart = "day time bar:";
  QWidget *Bar() override { return MISSING(kPart, "Bar"), nullptr; }
  int StartTimeBarQuery(const OleDateTime &) override { return MISSING(kPart, "StartTimeBarQuery"), 0; }
  bool RefreshHourCounts() override { return MISSING(kPart, "RefreshHourCounts"), false; }
  bool SetLoadedDay(const OleDateTime &) override { return MISSING(kPart, "SetLoadedDay"), false; }
  bool WaitForQuery() override { return MISSING(kPart, "WaitForQuery"), false; }
  int RowState(int) override { return MISSING(kPart, "RowState"), 0; }
};

class MissingCalendar final : public CalendarPart {
  static constexpr const char *kPart = "calendars:";
  QWidget *Calendar() override { return MISSING(kPart, "Calendar"), nullptr; }
  bool ShowCurrentMonth() override { return MISSING(kPart, "ShowCurrentMonth"), false; }
  bool SelectDate(int, int, int) override { return MISSING(kPart, "SelectDate"), false; }
  bool MarkRecordedDays() override { return MISSING(kPart, "MarkRecordedDays"), false; }
  bool LayoutMonthGrid(int, int, int) override { return MISSING(kPart, "LayoutMonthGrid"), false; }
  bool PickDate(int &, int &, int &, const QRect &) override { return MISSING(kPart, "PickDate"), false; }
};

class MissingSearch final : public SearchPart {
  bool RunSearch() override { return MISSING("re-index dialog:", "RunSearch"), false; }
};

#undef MISSING

}  // namespace

PlayerParts MissingParts() {
  PlayerParts parts;
  parts.playback = std::make_unique<MissingPlayback>();
  parts.menus = std::make_unique<MissingMenus>();
  parts.skin = std::make_unique<MissingSkin>();
  parts.dayBar = std::make_unique<MissingDayBar>();
  parts.calendar = std::make_unique<MissingCalendar>();
  parts.search = std::make_unique<MissingSearch>();
  return parts;
}

}  // namespace recplayer::ui
