// SyncPlayback: the record player's playback of record files in its 36 panes, pane i on port i of
// the playback library. File play opens one chosen file into the current pane; the synchronized
// run opens, for every checked channel of the loaded day, the record that covers the time bar's
// cursor, positions each at the cursor's time of day and starts them together, then opens each
// channel's next record as the cursor reaches it. Pause, frame step, speed steps, reverse steps and
// the slider's seek act on the current pane and then on every other active pane (a pane whose
// time bar row has a state above 0).
//
// Threads: every call runs on the window thread, except ReverseStepTick, which the object's own
// 500 ms periodic timer on the process clock calls on the clock's timer thread (under a manual
// clock: on the thread that advances it). That tick only reads the reverse flags and steps (atomic)
// and calls the library, which serialises each port. The window drives SecondTick with its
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
// Second ticks a freshly opened pane waits for its index to reach the cursor's frame.
inline constexpr int kMaxPositionTicks = 3;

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
  // Positions freshly opened pane i at the time of day t inside entry (which it may correct): the
  // frame at t's share of the record's length among the file's frames.
  enum class SeekResult { kPositioned, kNotIndexed, kPastEnd };
  SeekResult SeekToTimeOfDay(RecordEntry &entry, int pane, const OleDateTime &t);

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
  void StepSpeed(bool faster, int times);

  PlaybackLibrary &lib_;
  SyncWindow &window_;
  std::array<int, kPaneCount> paused_{};
  std::array<int, kPaneCount> speed_{};
  std::array<std::atomic<int>, kPaneCount> reverseOn_{};
  std::array<std::atomic<int>, kPaneCount> backStep_{};
  // Window thread: the entry a freshly opened pane waits to be positioned in, and the ticks it
  // waited for its index.
  std::array<std::optional<RecordEntry>, kPaneCount> opening_;
  std::array<int, kPaneCount> positionTicks_{};
  bool syncEnabled_ = false;
  bool playing_ = false;
  plat::TimerId reverseTimer_ = 0;
};

}  // namespace recplayer::sync
