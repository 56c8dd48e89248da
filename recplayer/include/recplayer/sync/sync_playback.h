// SyncPlayback: the record player's playback of record files in its 36 panes, pane i on port i of
// the playback library. File play opens one chosen file into the current pane; the synchronized
// run opens, for every checked channel of the loaded day, the record that covers the time bar's
// cursor, positions each at the cursor's time of day and starts them together, then opens each
// channel's next record as the cursor reaches it. Pause, frame step, speed steps, reverse steps and
// the slider's seek act on the current pane and then on every other active pane (a pane whose
// time bar row has a state above 0).
//
// The run keeps its own time of day in milliseconds, taken on the process clock at the panes'
// rate: it stands still while they are paused (or stepped, or stepped back) and moves at their
// speed step; the cursor shows its whole second. Panes are placed at the run's time, and a pane
// whose file ends takes the channel's next record at once, at the run's time then, so a record
// that follows on the one before starts at its first second, in step with the other panes.
//
// Threads: every call runs on the window thread, except ReverseStepTick, which the object's own
// 500 ms periodic timer on the process clock calls on the clock's timer thread (under a manual
// clock: on the thread that advances it). That tick only reads the reverse flags and steps (atomic)
// and calls the library, which serialises each port. A pane held back for its record's start is
// let go by a one-shot timer of the same clock, which takes the hold's flag (atomic) and calls the
// library; before the window thread acts on that pane it takes the flag itself and kills the
// timer, which waits for a firing under way. The window drives SecondTick with its
// one-second timer (1128) and hands the library's end-of-file message (1230) to FileEnd.
//
// Ownership and lifetime: the library, the window and its time bar must outlive the object, and
// the library is loaded before it is made and unloaded only after it is gone (the reverse tick
// calls the library). The reverse timer runs from construction to destruction; the destructor
// stops it and waits for a tick under way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "recplayer/record_store.h"
#include "recplayer/sync/playback_library.h"
#include "recplayer/sync/sync_window.h"
#include "recplayer/widgets/player_window_link.h"

namespace recplayer::sync {

// The message the library posts to the window at the end of a pane's file (wParam the port).
inline constexpr uint32_t WM_PLAYER_FILE_END = 1230;

// Buttons and menu commands SyncPlayback::Command handles.
enum SyncCommand : int {
  kCmdPlay = 1051,
  kCmdClose = 1053,
  kCmdSlow = 1054,
  kCmdBack = 1055,
  kCmdPause = 1057,
  kCmdFrameStep = 1058,
  kCmdFast = 1059,
  kCmdFilePlay = 1061,
  kCmdPlayAll = 1079,
  kCmdStopAll = 1080,
  kMenuPlay = 32776,
  kMenuPause = 32777,
  kMenuClose = 32780,
  kMenuSlow1 = 32800, kMenuSlow2 = 32801, kMenuSlow4 = 32802, kMenuSlow64 = 32820,
  kMenuFast1 = 32805, kMenuFast2 = 32804, kMenuFast4 = 32803, kMenuFast64 = 32821,
  kMenuBack1 = 32811, kMenuBack2 = 32812, kMenuBack4 = 32813,
  kMenuBack120 = 32819,
};

inline constexpr int kPaneCount = 36;
inline constexpr int kMaxSpeedStep = 64;
inline constexpr uint32_t kReverseTickMs = 500;
// How long (process clock) a freshly opened pane waits for its index to reach the run's frame;
// the library indexes 500 entries a millisecond, so only a damaged file needs more.
inline constexpr uint32_t kMaxPositionWaitMs = 10000;
// How far (ms) a playing pane may be from the run's time before it is placed again: a second, and
// a quarter of a second for the time between the pane's reading and the run's.
inline constexpr int64_t kMaxDriftMs = 1250;
// A pane placed (or placed again) less than this long ago (process clock) is not compared yet.
inline constexpr uint32_t kPlacedGraceMs = 2000;
// A pane whose file ends goes straight on to its channel's next record when that record begins at
// most this long (ms of the run) after the run's time: the station's files follow one another
// with no gap, but each is placed by its start's whole second, so the last picture of one can come
// up to a second before the next one's second. The pane holds the next record's first picture back
// (still showing the last one of the record before) until the run reaches its start.
inline constexpr int64_t kFollowOnMs = kMaxDriftMs;

class SyncPlayback {
 public:
  SyncPlayback(PlaybackLibrary &library, SyncWindow &window);
  ~SyncPlayback();
  SyncPlayback(const SyncPlayback &) = delete;
  SyncPlayback &operator=(const SyncPlayback &) = delete;

  // A button or menu command of the table above; false when it is not one of them.
  bool Command(int id);

  // The commands (the names of the buttons).
  void Play();
  // Stop: in the file list the current pane and the run a list row or Play All started, in the
  // time list (with sync enabled) every pane.
  void Close();
  // Menu Close: only the current pane, in either list mode; the buttons stay.
  void CloseCurrentPane();
  // Play all, and the time bar's restart at the cursor (1231): Close, every row above 0 pending, Play.
  void PlayAll();
  void StopAll();
  // File play: open path into the current pane (the dialog is the window's). False when it fails.
  bool PlayFile(const std::string &path);
  void Pause();
  void FrameStep();
  void Slow(int times = 1);
  void Fast(int times = 1);
  void Back();
  // The back menus: every active pane and the current one step back `frames` per reverse tick.
  void SetBackStep(int frames, bool updateCaption);
  // A list entry to play (WM_PLAYER_PLAY_ENTRY). False when the entry is not in the loaded day.
  bool PlayEntry(const RecordRef &ref);
  // The library's end-of-file message for port.
  void FileEnd(int port);
  // The slider's seek (WM_PLAYER_SEEK_PERCENT): the current pane to percent of its indexed frames.
  void SeekPercent(int percent);
  // The one-second tick: the synchronized start, the slider and the status captions.
  void SecondTick();
  // StartPanePlayback of the current pane and every other active pane.
  void RestartActivePanes();
  // Pane selection: the reverse steps of the new current pane and of every active pane end, its
  // speed step goes back to 0, and the active panes restart.
  void PaneSelected(int pane);

  // The synchronized start of the pending rows (the tick runs it while the bar plays by time).
  void SyncStartPending();
  // Opens path into pane i: false when the library refuses the file (the pane stays closed).
  bool OpenIntoPane(int pane, const std::string &path);
  // Positions pane i at msOfDay (milliseconds since midnight) inside entry: the frame at that
  // time's share of the file's own time among its frames (both whole-file counts from the open's
  // time search on, however far the background index has got). A time within the record's first
  // second leaves the pane where it is. kNotIndexed when the frame is not indexed yet, kPastEnd
  // when the time lies after the file's last picture.
  enum class SeekResult { kPositioned, kNotIndexed, kPastEnd };
  SeekResult SeekToTimeOfDay(const RecordEntry &entry, int pane, int64_t msOfDay);
  // The run's time of day in milliseconds (brought up to date at each tick and command).
  int64_t RunMs() const { return static_cast<int64_t>(runMs_); }

  // The 500 ms reverse tick (normally the object's timer calls it).
  void ReverseStepTick();

  // The speed caption text of pane ("Play speed:3X Slow Play"); empty for a reverse step of no text.
  std::string SpeedText(int pane) const;

  void SetSyncEnabled(bool enabled) { syncEnabled_ = enabled; }
  bool SyncEnabled() const { return syncEnabled_; }
  bool Playing() const { return playing_; }
  int PausedFlag(int pane) const { return paused_.at(Index(pane)); }
  int SpeedStep(int pane) const { return speed_.at(Index(pane)); }
  int ReverseOn(int pane) const { return reverseOn_.at(Index(pane)).load(); }
  int BackStep(int pane) const { return backStep_.at(Index(pane)).load(); }

 private:
  static size_t Index(int pane) { return static_cast<size_t>(pane); }
  static bool ValidPane(int pane) { return pane >= 0 && pane < kPaneCount; }
  bool Active(int pane) const;
  int CurrentPane();
  // fn(current), then fn(i) for every other active pane.
  template <class Fn>
  void ForCurrentAndActive(Fn &&fn);
  void StartPanePlayback(int pane);
  void ClosePane(int pane);
  void CloseAllPanes();
  // Ends a run (Stop in the file list): closes every active pane at speed step 0, every row idle
  // with its walk started afresh, the bar stopped.
  void EndRun();
  // Every row idle with its walk started afresh, the bar stopped.
  void StopBar();
  // The run's time moves to where a seek took pane (share of its file's frames); every other
  // active pane is placed again at it.
  void RunFollowsSeek(int pane, double share);
  void StepSpeed(bool faster, int times);
  // The run's time: started at the cursor, brought up to date (moving the cursor by the whole
  // seconds it gained) before anything changes its rate, at the rate of the pane the run follows.
  void StartRunClock();
  void CatchUpRunClock();
  double RunRate();
  int RunReferencePane();
  // Opens the pending rows' records due at the cursor, positions the opened ones at the run's
  // time and starts them together. followOn: a pane whose file has just ended; with nothing due at
  // the cursor it takes its channel's next record when that begins within kFollowOnMs.
  void StartDueRows(int followOn = -1);
  // Pane's file is over (its end message, or a tick found it at its end): the channel's next record
  // at once, or black until one is due.
  void NextRecordAfterEnd(int pane);
  // Where pane stands in its file, read in one order (the played time first): the library reads a
  // played time of 0 once the player has passed its last entry, so a pane read there is atEnd,
  // not at its record's start.
  struct PanePlace {
    int64_t frame = 0, played = 0, frames = 0, length = 0;
    bool atEnd = false;
    // The reading straddled a change of the file's count (a played time of 0 past the first entry
    // with the file not at its end): not to be compared.
    bool unsure = false;
  };
  PanePlace ReadPlace(int pane);
  // The time of day (ms) pane i shows: its record's start plus its played time (its file's time at
  // its end); none unless it plays a record of the run.
  std::optional<int64_t> PaneTimeMs(int pane);
  // Places again every playing pane that is more than kMaxDriftMs off the run's time.
  void KeepPanesWithTheRun();
  // Whether the run's time stands still (paused, stepped, every pane stepping back).
  bool RunStill();
  // A pane that went straight on to a record beginning after the run's time stays paused on it
  // until the run gets there (delayMs of the process clock): a one-shot timer then lets it play.
  // ReleaseHold ends a hold at once (the pane plays); CancelHold drops it (true when one was on).
  // Every window-thread action on a pane ends its hold first, so the timer never acts after it.
  void StartHold(int pane, uint32_t delayMs);
  void ReleaseHold(int pane);
  bool CancelHold(int pane);
  // Whether pane plays a record of the run (opened, placed and playing).
  bool PlaysARecord(int pane);
  // The run's time (and the cursor) to the time its panes show, once they go on after it stood.
  void RebaseRunOnPanes();

  PlaybackLibrary &lib_;
  SyncWindow &window_;
  std::array<int, kPaneCount> paused_{};
  std::array<int, kPaneCount> speed_{};
  std::array<std::atomic<int>, kPaneCount> reverseOn_{};
  std::array<std::atomic<int>, kPaneCount> backStep_{};
  // Window thread: the entry a freshly opened pane waits to be positioned in, and when it opened
  // (process clock).
  std::array<std::optional<RecordEntry>, kPaneCount> opening_;
  std::array<uint32_t, kPaneCount> openedAt_{};
  // Window thread: the record each pane of the run plays (from its open to its close).
  std::array<std::optional<RecordEntry>, kPaneCount> playingEntry_;
  // Window thread: whether pane i's replacing has been logged for its record.
  std::array<bool, kPaneCount> driftLogged_{};
  // Window thread: when pane i was last placed at the run's time (process clock), and its entry
  // and that entry's time in the file when it was last compared with the run.
  std::array<uint32_t, kPaneCount> placedAt_{};
  struct Observed {
    int64_t frame = 0, ms = 0;
    bool valid = false;
  };
  std::array<Observed, kPaneCount> observed_{};
  bool syncEnabled_ = false;
  bool playing_ = false;
  // Window thread: the run's time of day (ms), the process clock's tick it was last brought up to
  // date at, and whether the run is paused.
  double runMs_ = 0.0;
  uint32_t runWall_ = 0;
  bool runPaused_ = false;
  plat::TimerId reverseTimer_ = 0;
  // Holds (above): whoever clears a flag lets the pane go (window thread or timer thread); the
  // timers' ids on the window thread only.
  std::array<std::atomic<bool>, kPaneCount> held_{};
  std::array<plat::TimerId, kPaneCount> holdTimer_{};
};

}  // namespace recplayer::sync
