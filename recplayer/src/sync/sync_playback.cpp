#include "recplayer/sync/sync_playback.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "recplayer/widgets/day_buckets.h"
#include "recplayer/widgets/player_strings.h"
#include "recplayer/widgets/time_bar.h"
#include "station/core/station_helpers.h"
#include "widget_support.h"

namespace recplayer::sync {
namespace {

// The file-reference and display callbacks the ports get: the library only stores them.
void NoFileReference() {}
void NoDisplay() {}

constexpr int kDefaultBackStep = 10;

// The pane grid that shows channels 1..highest.
int PaneCountFor(int highest) {
  if (highest <= 4) return 4;
  if (highest <= 9) return 9;
  if (highest <= 16) return 16;
  return kPaneCount;
}

constexpr int64_t kMsPerDay = 24LL * 3600 * 1000;

std::string Text(uint32_t id) { return LoadPlayerString(id).toStdString(); }

// The time of day (ms) an entry's first picture stands for: its start's whole second.
int64_t StartMs(const RecordEntry &entry) { return 1000LL * std::max(0, SecondsOfDay(entry.start)); }

}  // namespace

SyncPlayback::SyncPlayback(PlaybackLibrary &library, SyncWindow &window) : lib_(library), window_(window) {
  for (auto &step : backStep_) step = kDefaultBackStep;
  reverseTimer_ = plat::TimeSetEvent(kReverseTickMs, true, [this](plat::TimerId, uintptr_t) { ReverseStepTick(); });
  if (reverseTimer_ == 0) station::LogDebug("sync playback: the reverse step timer could not start\n");
}

SyncPlayback::~SyncPlayback() {
  if (reverseTimer_ != 0) plat::TimeKillEvent(reverseTimer_);
  for (int i = 0; i < kPaneCount; ++i) CancelHold(i);
}

bool SyncPlayback::Command(int id) {
  switch (id) {
    case kCmdPlay: Play(); return true;
    case kCmdClose: Close(); return true;
    case kCmdSlow: Slow(); return true;
    case kCmdBack: Back(); return true;
    case kCmdPause:
    case kMenuPause: Pause(); return true;
    case kCmdFrameStep: FrameStep(); return true;
    case kCmdFast: Fast(); return true;
    case kCmdFilePlay: {
      std::string path;
      if (window_.ChooseRecordFile(path) && PlayFile(path)) window_.EnableFileControls();
      return true;
    }
    case kCmdPlayAll: PlayAll(); return true;
    case kCmdStopAll: StopAll(); return true;
    case kMenuPlay: RestartActivePanes(); return true;
    case kMenuClose: CloseCurrentPane(); return true;
    case kMenuSlow1: Slow(1); return true;
    case kMenuSlow2: Slow(2); return true;
    case kMenuSlow4: Slow(4); return true;
    case kMenuSlow64: Slow(64); return true;
    case kMenuFast1: Fast(1); return true;
    case kMenuFast2: Fast(2); return true;
    case kMenuFast4: Fast(4); return true;
    case kMenuFast64: Fast(64); return true;
    case kMenuBack1: SetBackStep(10, true); return true;
    case kMenuBack2: SetBackStep(20, true); return true;
    case kMenuBack4: SetBackStep(30, true); return true;
    case kMenuBack120: SetBackStep(120, false); return true;
    default: return false;
  }
}

// ---- panes --------------------------------------------------------------------------------------

bool SyncPlayback::Active(int pane) const {
  CPlayerToolBar *bar = window_.TimeBar();
  return bar && ValidPane(pane) && bar->Row(pane).state > kRowIdle;
}

int SyncPlayback::CurrentPane() {
  const int pane = window_.CurrentPane();
  return ValidPane(pane) ? pane : -1;
}

template <class Fn>
void SyncPlayback::ForCurrentAndActive(Fn &&fn) {
  // A command acts on a pane held back for its record's start as on one that plays.
  auto act = [&](int pane) {
    ReleaseHold(pane);
    fn(pane);
  };
  const int current = CurrentPane();
  if (current >= 0) act(current);
  for (int i = 0; i < kPaneCount; ++i)
    if (i != current && Active(i)) act(i);
}

void SyncPlayback::StartHold(int pane, uint32_t delayMs) {
  // Every hold before it was ended with its pane's close (the open before this), so its timer is
  // gone.
  held_[Index(pane)] = true;
  auto letGo = [this, pane](plat::TimerId, uintptr_t) {
    if (held_[Index(pane)].exchange(false)) lib_.Play_Pause(pane, 1);
  };
  holdTimer_[Index(pane)] = plat::TimeSetEvent(std::max<uint32_t>(delayMs, 1), false, letGo);
  if (holdTimer_[Index(pane)] == 0) ReleaseHold(pane);  // no timer: the pane plays now
}

bool SyncPlayback::CancelHold(int pane) {
  const bool was = held_[Index(pane)].exchange(false);
  // A firing that took the flag first is waited for, so it has let the pane go before the caller
  // acts on it.
  if (holdTimer_[Index(pane)] != 0) plat::TimeKillEvent(holdTimer_[Index(pane)]);
  holdTimer_[Index(pane)] = 0;
  return was;
}

void SyncPlayback::ReleaseHold(int pane) {
  if (CancelHold(pane)) lib_.Play_Pause(pane, 1);
}

void SyncPlayback::StartPanePlayback(int pane) {
  CancelHold(pane);  // Play_Play below lets it play
  intptr_t user = 0;
  const PlayDecodeCallback decode = window_.DecodeCallback(user);
  lib_.Play_SetDecCallBack(pane, decode);
  lib_.Play_SetFileRefCallBack(pane, &NoFileReference, user);
  lib_.Play_SetDisplayCallBack(pane, &NoDisplay);
  lib_.Play_SetBackFastEndMsg(pane, window_.MessageWindow(), WM_PLAYER_FILE_END);
  lib_.Play_Play(pane, window_.PaneTarget(pane));
  paused_[Index(pane)] = 0;
  // The player runs at the pane's stored step (a stopped player came back at step 0).
  lib_.Play_Set_Speed(pane, speed_[Index(pane)]);
}

void SyncPlayback::ClosePane(int pane) {
  CancelHold(pane);
  observed_[Index(pane)] = {};
  opening_[Index(pane)].reset();
  playingEntry_[Index(pane)].reset();
  lib_.Play_Stop(pane);
  window_.PaneHasVideo(pane, false);
  lib_.Play_CloseFile(pane);
}

bool SyncPlayback::OpenIntoPane(int pane, const std::string &path) {
  if (!ValidPane(pane)) return false;
  ClosePane(pane);
  if (!lib_.Play_OpenFile(pane, path.c_str())) {
    station::LogDebug("sync playback: pane %d cannot open %s\n", pane, path.c_str());
    return false;
  }
  StartPanePlayback(pane);
  lib_.Play_SetSearchIndex(pane);
  lib_.Play_SetPlayedTime(pane, 0);
  window_.PaneHasVideo(pane, true);
  if (window_.SoundOn()) {
    lib_.Play_PlaySound(pane);
    window_.SoundOnPane(pane);
  }
  return true;
}

void SyncPlayback::CloseAllPanes() {
  for (int i = 0; i < kPaneCount; ++i) {
    speed_[Index(i)] = 0;
    lib_.Play_Set_Speed(i, 0);
    ClosePane(i);
  }
  StopBar();
}

void SyncPlayback::StopBar() {
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar) return;
  for (int i = 0; i < kChannelCount; ++i) {
    bar->Row(i).state = kRowIdle;
    bar->RestartRowWalk(i);
  }
  bar->m_nPlayState = kPlayStopped;
}

// ---- buttons ------------------------------------------------------------------------------------

void SyncPlayback::Play() {
  CPlayerToolBar *bar = window_.TimeBar();
  if (syncEnabled_ && bar) {
    const int highest = bar->HighestRecordedChannel();
    for (int i = 0; i < kChannelCount; ++i)
      if (bar->Row(i).selected) bar->Row(i).state = kRowPending;
    // Every pending row starts at the cursor: a place its walk kept from an earlier run (a row
    // played before, a list entry, the file list's Close that leaves rows as they are) would
    // skip the records up to it.
    for (int i = 0; i < kChannelCount; ++i)
      if (bar->Row(i).state == kRowPending) bar->RestartRowWalk(i);
    bar->m_nPlayState = kPlayByTime;
    StartRunClock();
    window_.LayoutPanes(PaneCountFor(highest));
  }
  // Nothing opens here: the next second tick opens the pending panes.
  window_.ShowPlaying(true);
  playing_ = true;
}

void SyncPlayback::Close() {
  if (window_.ListMode() == 0) {
    const int current = CurrentPane();
    if (current >= 0) ClosePane(current);
    // A list row or Play All started a run: Stop ends it, with every pane it opened (a list row
    // of another channel plays in that channel's pane, and a ticked channel in its own).
    EndRun();
  } else if (syncEnabled_) {
    CloseAllPanes();
  }
  window_.ShowPlaying(false);
  playing_ = false;
  const int current = CurrentPane();
  if (current >= 0) window_.UpdateSpeedCaption(current);
}

void SyncPlayback::EndRun() {
  for (int i = 0; i < kPaneCount; ++i) {
    if (!Active(i)) continue;
    speed_[Index(i)] = 0;
    lib_.Play_Set_Speed(i, 0);
    ClosePane(i);
  }
  StopBar();
}

void SyncPlayback::CloseCurrentPane() {
  const int current = CurrentPane();
  if (current >= 0) ClosePane(current);
}

void SyncPlayback::PlayAll() {
  Close();
  if (CPlayerToolBar *bar = window_.TimeBar())
    for (int i = 0; i < kChannelCount; ++i)
      if (bar->Row(i).state > kRowIdle) bar->Row(i).state = kRowPending;
  Play();
}

void SyncPlayback::StopAll() {
  if (!syncEnabled_) return;
  window_.EnablePlayButton();
  CloseAllPanes();
}

bool SyncPlayback::PlayFile(const std::string &path) {
  const int current = CurrentPane();
  return current >= 0 && OpenIntoPane(current, path);
}

void SyncPlayback::Pause() {
  CatchUpRunClock();
  ForCurrentAndActive([this](int i) {
    int &paused = paused_[Index(i)];
    lib_.Play_Pause(i, paused);
    paused = paused ? 0 : 1;
    speed_[Index(i)] = 0;
    lib_.Play_Set_Speed(i, 0);
  });
  const int reference = RunReferencePane();
  const bool wasStill = RunStill();
  runPaused_ = reference >= 0 ? paused_[Index(reference)] != 0 : !runPaused_;
  if (wasStill && !runPaused_) RebaseRunOnPanes();
}

void SyncPlayback::FrameStep() {
  CatchUpRunClock();
  ForCurrentAndActive([this](int i) {
    speed_[Index(i)] = 0;
    lib_.Play_OneByOne(i);
    lib_.Play_Set_Speed(i, 0);
  });
  // The panes stop after their next picture.
  runPaused_ = true;
}

void SyncPlayback::StepSpeed(bool faster, int times) {
  CatchUpRunClock();
  for (int n = 0; n < times; ++n) {
    ForCurrentAndActive([this, faster](int i) {
      int &step = speed_[Index(i)];
      if (faster) {
        lib_.Play_Fast(i);
        if (step < kMaxSpeedStep) ++step;
      } else {
        lib_.Play_Slow(i);
        if (step > -kMaxSpeedStep) --step;
      }
    });
    const int current = CurrentPane();
    if (current >= 0) window_.UpdateSpeedCaption(current);
  }
}

void SyncPlayback::Slow(int times) { StepSpeed(false, times); }
void SyncPlayback::Fast(int times) { StepSpeed(true, times); }

void SyncPlayback::Back() {
  const int current = CurrentPane();
  if (current < 0 || reverseOn_[Index(current)].load() != 0) return;
  ReleaseHold(current);
  CatchUpRunClock();
  lib_.Play_OneByOneBack(current, static_cast<uint32_t>(backStep_[Index(current)].load()));
  reverseOn_[Index(current)] = 1;
}

void SyncPlayback::SetBackStep(int frames, bool updateCaption) {
  CatchUpRunClock();
  ForCurrentAndActive([this, frames](int i) {
    backStep_[Index(i)] = frames;
    reverseOn_[Index(i)] = 1;
  });
  const int current = CurrentPane();
  if (updateCaption && current >= 0) window_.UpdateSpeedCaption(current);
}

void SyncPlayback::ReverseStepTick() {
  for (int i = 0; i < kPaneCount; ++i)
    if (reverseOn_[Index(i)].load())
      lib_.Play_OneByOneBack(i, static_cast<uint32_t>(backStep_[Index(i)].load()));
}

void SyncPlayback::RestartActivePanes() {
  CatchUpRunClock();
  const bool wasStill = RunStill();
  ForCurrentAndActive([this](int i) { StartPanePlayback(i); });
  runPaused_ = false;
  if (wasStill) RebaseRunOnPanes();
}

void SyncPlayback::PaneSelected(int pane) {
  if (!ValidPane(pane)) return;
  CatchUpRunClock();
  const bool wasStill = RunStill();
  ForCurrentAndActive([this](int i) { reverseOn_[Index(i)] = 0; });
  reverseOn_[Index(pane)] = 0;
  speed_[Index(pane)] = 0;
  RestartActivePanes();
  if (wasStill) RebaseRunOnPanes();
}

// ---- messages -----------------------------------------------------------------------------------

bool SyncPlayback::PlayEntry(const RecordRef &ref) {
  CPlayerToolBar *bar = window_.TimeBar();
  DayBuckets *buckets = window_.Buckets();
  if (!bar || !buckets) return false;
  std::optional<RecordEntry> entry;
  if (ref.channel >= 0 && ref.channel < kChannelCount && ref.hour >= 0 && ref.hour < kHoursPerDay && ref.entry >= 0) {
    entry = buckets->Read([&](const HourBuckets &b) -> std::optional<RecordEntry> {
      const HourBucket &bucket = b.At(ref.channel, ref.hour);
      if (static_cast<size_t>(ref.entry) >= bucket.size() || !bucket[static_cast<size_t>(ref.entry)]) return std::nullopt;
      return *bucket[static_cast<size_t>(ref.entry)];
    });
  }
  if (!entry) {
    // A list row left from the day before, while another day loads.
    station::LogDebug("sync playback: entry %d of channel %d, hour %d is not in the loaded day\n", ref.entry,
                      ref.channel, ref.hour);
    window_.ShowImproperArgument();
    return false;
  }
  Close();
  bar->Row(ref.channel).selected = 1;
  bar->m_cursorTime = TimeOfDay(std::max(0, SecondsOfDay(entry->start)));
  bar->TimeToCursorX();
  bar->update();
  syncEnabled_ = true;
  Play();
  window_.DrawSelectionFrame();
  return true;
}

void SyncPlayback::FileEnd(int port) {
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar || !ValidPane(port)) return;
  ChannelRow &row = bar->Row(port);
  if (bar->m_nPlayState != kPlayByTime) {
    row.state = kRowPending;
    return;
  }
  // The message names only the port, and it is handled after whatever the window thread did
  // since it was posted. During a run it counts only for a pane that plays and whose file stands
  // at its end now: the message of a file closed or replaced since (by Stop, a restart at the
  // cursor, or the channel's next record already taken when a tick found the file at its end)
  // must not end the record that plays now.
  if (row.state != kRowPlaying || !ReadPlace(port).atEnd) return;
  NextRecordAfterEnd(port);
}

void SyncPlayback::NextRecordAfterEnd(int pane) {
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar) return;
  ChannelRow &row = bar->Row(pane);
  row.state = kRowPending;
  // The channel's next record now, at the run's time, rather than at the next tick up to a second
  // (at a speed step, several seconds of the record) later; one that begins a moment after the
  // run's time follows at once too. One not due yet waits, pending, for the cursor as before.
  CatchUpRunClock();
  if (bar->m_nPlayState == kPlayByTime) StartDueRows(pane);
  // Nothing of the channel is due: its pane is black until the next record, as a pane whose
  // channel has no record at the cursor's time, rather than keeping the ended record's last
  // picture (and its file open).
  if (row.state == kRowPending) ClosePane(pane);
}

void SyncPlayback::SeekPercent(int percent) {
  const int current = CurrentPane();
  if (current < 0) return;
  ReleaseHold(current);
  // The percent comes with a message: out of 0..100 it would ask for a negative or absurd frame.
  percent = std::clamp(percent, 0, 100);
  const uint32_t frames = lib_.Play_GetFileTotalFrames(current);
  const auto frame = static_cast<uint32_t>(percent / 100.0 * frames);
  if (lib_.Play_SetCurrentFrameNum(current, frame) && frames > 0) RunFollowsSeek(current, static_cast<double>(frame) / frames);
}

void SyncPlayback::RunFollowsSeek(int pane, double share) {
  CPlayerToolBar *bar = window_.TimeBar();
  const std::optional<RecordEntry> &entry = playingEntry_[Index(pane)];
  if (!bar || bar->m_nPlayState != kPlayByTime || !Active(pane) || !entry) return;
  // The run goes where the pane went, so the channel's next record starts at its first second
  // after a seek backwards or forwards, and every other pane of the run is placed again there:
  // its record at that time, or black when its channel has none.
  CatchUpRunClock();
  runMs_ = static_cast<double>(std::clamp<int64_t>(
      StartMs(*entry) + static_cast<int64_t>(share * lib_.Play_GetFileTime(pane)), 0, kMsPerDay - 1));
  runWall_ = plat::TickCount();
  placedAt_[Index(pane)] = runWall_;
  bar->m_cursorTime = TimeOfDay(static_cast<int>(runMs_ / 1000.0));
  bar->TimeToCursorX();
  bar->update();
  for (int i = 0; i < kPaneCount; ++i) {
    if (i == pane || !Active(i)) continue;
    ClosePane(i);
    bar->Row(i).state = kRowPending;
    bar->RestartRowWalk(i);
  }
  StartDueRows();
}

void SyncPlayback::SecondTick() {
  if (CPlayerToolBar *bar = window_.TimeBar()) {
    if (bar->m_nPlayState == kPlayByTime) {
      SyncStartPending();
    } else if (bar->m_nPlayState == kPlayDayFinished) {
      Close();
      bar->m_nPlayState = kPlayStopped;
    }
  }
  const int current = CurrentPane();
  if (current < 0) return;
  const uint64_t played = lib_.Play_GetPlayedTime(current), total = lib_.Play_GetFileTime(current);
  window_.SetSliderPercent(total != 0 ? static_cast<int>(std::min<uint64_t>(played * 100 / total, 100)) : -1);
  window_.UpdateStatusCaptions(current);
  // The speed the current pane plays at, whatever changed it (a Stop, a list row, a selection);
  // a back step of no text leaves the caption as it is.
  if (!SpeedText(current).empty()) window_.UpdateSpeedCaption(current);
}

// ---- synchronized start -------------------------------------------------------------------------

void SyncPlayback::SyncStartPending() {
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar) return;
  CatchUpRunClock();
  if (bar->m_nPlayState != kPlayByTime) return;  // the day ended: the next tick closes
  StartDueRows();
  KeepPanesWithTheRun();
  // The run's seconds moved the cursor already; with no row inside a record it jumps to the next
  // start or hour (or the day ends), and the run's time with it.
  bar->AdvanceTimeCursor(0);
  if (bar->InsideRecord() || bar->m_nPlayState != kPlayByTime) return;
  runMs_ = 1000.0 * std::max(0, SecondsOfDay(bar->m_cursorTime));
  runWall_ = plat::TickCount();
  // The records that begin where the cursor jumped to open now, not a tick later with the cursor
  // already on their start.
  StartDueRows();
}

void SyncPlayback::StartDueRows(int followOn) {
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar) return;
  const OleDateTime t = bar->m_cursorTime;
  const int seconds = SecondsOfDay(t);
  const int hour = seconds < 0 ? -1 : seconds / 3600;
  for (int i = 0; i < kPaneCount; ++i) {
    ChannelRow &row = bar->Row(i);
    if (row.state != kRowPending) continue;
    std::optional<RecordEntry> entry = bar->FindEntryAtTime(hour, i, t);
    if (!entry && i == followOn && seconds >= 0) {
      // The pane's file has just ended and its channel's next record begins within a moment of
      // the run's time (a station's contiguous files): it goes straight on to it, from its first
      // picture, rather than black until the cursor's second reaches the record's. The walk only
      // moves past what begins by then, so a later record is left for its time.
      const int64_t ahead = std::min<int64_t>(static_cast<int64_t>(runMs_) + kFollowOnMs, kMsPerDay - 1) / 1000;
      entry = bar->FindEntryAtTime(static_cast<int>(ahead / 3600), i, TimeOfDay(static_cast<int>(ahead)));
    }
    // No entry due: the row stays pending and is tried on the next tick.
    if (!entry) continue;
    if (!OpenIntoPane(i, entry->path)) {
      // A record that cannot be opened (its file removed or damaged) is passed, once: the walk
      // stays past it and the channel is not inside a record, so the pane is black for its span
      // while other panes play, and with none playing the cursor goes on to the next record.
      row.hourEnd = 1;
      continue;
    }
    lib_.Play_Pause(i, 0);
    driftLogged_[Index(i)] = false;
    playingEntry_[Index(i)] = entry;
    opening_[Index(i)] = std::move(entry);
    openedAt_[Index(i)] = plat::TickCount();
    row.state = kRowOpened;
  }
  // Every pane opened is positioned at the run's time, then all of them start in the same
  // instant. A pane whose frame there is not indexed yet (the library indexes in the background
  // from the open on) stays opened and paused, and is positioned at the run's time of the next
  // try; after kMaxPositionWaitMs it starts where it is.
  // The opens took time, for which the run went on (at a speed step, several times as much).
  CatchUpRunClock();
  const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(runMs_), 0, kMsPerDay - 1);
  for (int i = 0; i < kPaneCount; ++i) {
    ChannelRow &row = bar->Row(i);
    if (row.state != kRowOpened) continue;
    if (std::optional<RecordEntry> &entry = opening_[Index(i)]) {
      // The seek resumes the player, also when it is refused.
      const SeekResult result = SeekToTimeOfDay(*entry, i, at);
      if (result == SeekResult::kPastEnd) {
        // The file holds less than its row says: the record is over at this time.
        ClosePane(i);
        row.state = kRowPending;
        row.hourEnd = 1;
        continue;
      }
      if (result == SeekResult::kNotIndexed) {
        if (plat::TickCount() - openedAt_[Index(i)] < kMaxPositionWaitMs) {
          lib_.Play_Pause(i, 0);
          continue;
        }
        station::LogDebug("sync playback: pane %d is not indexed up to its time; it plays from where it is\n", i);
      }
      entry.reset();
    }
    placedAt_[Index(i)] = plat::TickCount();
    // A record taken on before its start (a pane whose file ended a moment before its channel's
    // next one begins) waits for the run there, showing the last picture of the record before:
    // started at once it would play ahead of the run by that moment, and files whose pictures
    // end a few tenths of a second before their slot would add it up at every boundary.
    const int64_t early = playingEntry_[Index(i)] ? StartMs(*playingEntry_[Index(i)]) - at : 0;
    const double rate = RunRate();
    if (runPaused_) {
      // Joins a paused run paused; the run's resume resumes it with the others.
      lib_.Play_Pause(i, 0);
      paused_[Index(i)] = 1;
    } else if (early > 0 && rate > 0.0) {
      StartHold(i, static_cast<uint32_t>(std::ceil(static_cast<double>(early) / rate)));
    } else {
      lib_.Play_Pause(i, 1);
    }
    row.state = kRowPlaying;
  }
}

SyncPlayback::SeekResult SyncPlayback::SeekToTimeOfDay(const RecordEntry &entry, int pane, int64_t msOfDay) {
  const int64_t into = msOfDay - StartMs(entry);
  // Within the record's first second (the second its start names) the pane stays at its first
  // picture, where the open left it, with no need of the index.
  if (into < 1000) return SeekResult::kPositioned;
  // The file's own time, from its first to its last picture: the row's length is whole seconds
  // of frames at the header's rate, which the pictures' times need not keep to.
  const int64_t rowMs = 1000 * (OleToSeconds(entry.end) - OleToSeconds(entry.start));
  const int64_t fileMs = lib_.Play_GetFileTime(pane);
  const int64_t length = fileMs > 0 ? fileMs : rowMs;
  const int64_t frames = lib_.Play_GetFileTotalFrames(pane);
  if (length <= 0 || frames <= 0) return SeekResult::kPositioned;  // an empty record plays from its start
  if (into >= length) return SeekResult::kPastEnd;
  const auto frame = static_cast<uint32_t>(into * frames / length);
  return lib_.Play_SetCurrentFrameNum(pane, frame) ? SeekResult::kPositioned : SeekResult::kNotIndexed;
}

SyncPlayback::PanePlace SyncPlayback::ReadPlace(int pane) {
  PanePlace place;
  // The played time first: read after the entry, it could belong to the end the player reached
  // in between. The count and the time of the file last, as they may grow while it is indexed.
  place.played = lib_.Play_GetPlayedTime(pane);
  place.frame = lib_.Play_GetPlayedFrames(pane);
  place.frames = lib_.Play_GetFileTotalFrames(pane);
  place.length = lib_.Play_GetFileTime(pane);
  place.atEnd = place.frames > 0 && place.frame >= place.frames;
  if (place.atEnd) place.played = place.length;
  place.unsure = !place.atEnd && place.played == 0 && place.frame > 0;
  return place;
}

bool SyncPlayback::PlaysARecord(int pane) {
  CPlayerToolBar *bar = window_.TimeBar();
  return bar && playingEntry_[Index(pane)] && !opening_[Index(pane)] && bar->Row(pane).state == kRowPlaying;
}

std::optional<int64_t> SyncPlayback::PaneTimeMs(int pane) {
  if (!PlaysARecord(pane)) return std::nullopt;
  const PanePlace place = ReadPlace(pane);
  if (place.unsure) return std::nullopt;
  return StartMs(*playingEntry_[Index(pane)]) + place.played;
}

void SyncPlayback::KeepPanesWithTheRun() {
  // A player that is woken late loses that time rather than racing to make it up, so on a busy
  // machine each pane falls behind by its own amount; one placed while its file's count was still
  // wrong, or one whose pictures came slower than their times, would keep its offset to the end of
  // its record. Each second every pane that plays is compared with the run's time and placed again
  // when it is more than kMaxDriftMs off, at every speed step. A pane is compared only by the
  // record it shows, and one at its file's end is not compared at all: it goes on to its channel's
  // next record as its end message would take it (the message, coming later, is then left alone).
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar || RunRate() == 0.0) return;
  const int64_t run = static_cast<int64_t>(runMs_);
  bool passedEnd = false;
  std::vector<int> ended;
  for (int i = 0; i < kPaneCount; ++i) {
    if (reverseOn_[Index(i)].load() != 0 || paused_[Index(i)] != 0 || !PlaysARecord(i)) continue;
    const std::optional<RecordEntry> &entry = playingEntry_[Index(i)];
    // Where the pane stands: its entry and that entry's time in the file, read together.
    const PanePlace place = ReadPlace(i);
    if (place.atEnd) {
      ended.push_back(i);
      continue;
    }
    // A seek decodes from its key frame before it shows its picture, and the played time reads
    // the key frame's meanwhile: a pane placed a moment ago is left to get there.
    if (plat::TickCount() - placedAt_[Index(i)] < kPlacedGraceMs || place.unsure) continue;
    const int64_t frame = place.frame, played = place.played, frames = place.frames, length = place.length;
    const int64_t at = StartMs(*entry) + played;
    Observed &seen = observed_[Index(i)];
    const Observed before = seen;
    seen = {frame, played, true};
    if (std::abs(at - run) <= kMaxDriftMs || frames <= 0 || length <= 0) continue;
    if (!driftLogged_[Index(i)]) {
      driftLogged_[Index(i)] = true;
      station::LogDebug("sync playback: pane %d was %lld ms off the run's time; placed again\n", i,
                        static_cast<long long>(at - run));
    }
    placedAt_[Index(i)] = plat::TickCount();
    if (run - StartMs(*entry) >= length) {
      // Behind at the end of its record: the run has left it, so the pane goes on as at its end.
      bar->Row(i).state = kRowPending;
      ClosePane(i);
      passedEnd = true;
      continue;
    }
    // Moved from where it stands by the time it is off, at the entries per millisecond it played
    // through since the last look (the file's average until then): pictures that came unevenly
    // (a capture that dropped some) would send a move by the file's average, and a placement by
    // its share of the whole file, off by seconds, and again each time.
    const double average = static_cast<double>(frames) / static_cast<double>(length);
    double rate = average;
    if (before.valid && played - before.ms >= 500 && frame > before.frame)
      rate = std::clamp(static_cast<double>(frame - before.frame) / static_cast<double>(played - before.ms),
                        average / 4, average * 4);
    const int64_t target = frame + static_cast<int64_t>(static_cast<double>(run - at) * rate);
    lib_.Play_SetCurrentFrameNum(i, static_cast<uint32_t>(std::clamp<int64_t>(target, 0, frames - 1)));
  }
  for (int i : ended)
    if (bar->m_nPlayState == kPlayByTime && bar->Row(i).state == kRowPlaying) NextRecordAfterEnd(i);
  if (passedEnd && bar->m_nPlayState == kPlayByTime) StartDueRows();
}

bool SyncPlayback::RunStill() {
  CPlayerToolBar *bar = window_.TimeBar();
  return bar && bar->m_nPlayState == kPlayByTime && RunRate() == 0.0;
}

void SyncPlayback::RebaseRunOnPanes() {
  // The run stood still while its panes were paused, stepped one picture at a time or stepped
  // back together: it goes on from where they are, the current pane's time first.
  CPlayerToolBar *bar = window_.TimeBar();
  if (!bar || bar->m_nPlayState != kPlayByTime) return;
  std::optional<int64_t> at;
  const int current = CurrentPane();
  if (current >= 0) at = PaneTimeMs(current);
  for (int i = 0; i < kPaneCount && !at; ++i)
    if (Active(i)) at = PaneTimeMs(i);
  if (!at) return;
  runMs_ = static_cast<double>(std::clamp<int64_t>(*at, 0, kMsPerDay - 1));
  runWall_ = plat::TickCount();
  bar->m_cursorTime = TimeOfDay(static_cast<int>(runMs_ / 1000.0));
  bar->TimeToCursorX();
  bar->update();
}

// ---- the run's time -----------------------------------------------------------------------------

int SyncPlayback::RunReferencePane() {
  // The run follows a pane that plays on: Back steps the current pane alone backwards while the
  // others go on.
  auto follows = [this](int i) { return Active(i) && reverseOn_[Index(i)].load() == 0; };
  const int current = CurrentPane();
  if (current >= 0 && follows(current)) return current;
  for (int i = 0; i < kPaneCount; ++i)
    if (follows(i)) return i;
  return -1;
}

double SyncPlayback::RunRate() {
  if (runPaused_) return 0.0;
  const int pane = RunReferencePane();
  if (pane < 0) {
    // Every active pane steps backwards (the back menus): the run waits.
    for (int i = 0; i < kPaneCount; ++i)
      if (Active(i)) return 0.0;
    return 1.0;
  }
  // The library's speed steps: 2..64 times faster, -2..-64 times slower, -1..1 normal.
  const int step = speed_[Index(pane)];
  if (step >= 2) return step;
  if (step <= -2) return 1.0 / -step;
  return 1.0;
}

void SyncPlayback::StartRunClock() {
  CPlayerToolBar *bar = window_.TimeBar();
  runMs_ = bar ? 1000.0 * std::max(0, SecondsOfDay(bar->m_cursorTime)) : 0.0;
  runWall_ = plat::TickCount();
  runPaused_ = false;
}

void SyncPlayback::CatchUpRunClock() {
  CPlayerToolBar *bar = window_.TimeBar();
  const uint32_t now = plat::TickCount();
  const uint32_t elapsed = now - runWall_;
  runWall_ = now;
  // Time passes for the run only while a pane is inside a record; between records the cursor
  // jumps from start to start.
  if (!bar || bar->m_nPlayState != kPlayByTime || !bar->InsideRecord()) return;
  runMs_ += elapsed * RunRate();
  const int cursor = SecondsOfDay(bar->m_cursorTime);
  const int64_t second = static_cast<int64_t>(runMs_ / 1000.0);
  if (cursor >= 0 && second > cursor)
    bar->AdvanceTimeCursor(static_cast<int>(std::min<int64_t>(second - cursor, kMsPerDay / 1000)));
}

// ---- captions -----------------------------------------------------------------------------------

std::string SyncPlayback::SpeedText(int pane) const {
  if (!ValidPane(pane)) return {};
  const std::string label = Text(IDS_PLAY_SPEED);
  if (reverseOn_[Index(pane)].load()) {
    switch (backStep_[Index(pane)].load()) {
      case 10: return label + ":" + Text(IDS_BACK_1X);
      case 20: return label + ":" + Text(IDS_BACK_2X);
      case 30: return label + ":" + Text(IDS_BACK_4X);
      default: return {};
    }
  }
  const int step = speed_[Index(pane)];
  if (step > 0) return label + ":" + std::to_string(step) + Text(IDS_QUICK_PLAY);
  if (step < 0) return label + ":" + std::to_string(-step) + Text(IDS_SLOW_PLAY);
  return label + ":" + Text(IDS_NORMAL_PLAY);
}

}  // namespace recplayer::sync
