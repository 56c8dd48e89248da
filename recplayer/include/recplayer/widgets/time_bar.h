// CPlayerToolBar: the record player's day time bar. It shows one day as a 24-hour ruler and one
// row per channel (36 rows, four visible at a time on nine pages); an hour in which at least one
// record file starts is filled blue and carries the number of such files. The rows' check boxes and
// the "All CH" box choose the channels to play, the red cursor the time of day at which playback
// starts. The bar loads a day into the hour buckets on its query thread and keeps, per channel,
// the state the synchronized playback walks the day with.
//
// Messages go to the owner window (SetOwnerWindow): WM_PLAYER_SYNC_ENABLE, WM_PLAYER_RESTART_AT_CURSOR,
// WM_PLAYER_LIST_MENU from the window thread, WM_PLAYER_DAY_LOADED from the query thread
// (player_messages.h); lParam is the bar.
//
// Threads: everything runs on the window thread except the query thread ("day query"), which
// fills the buckets (DayBuckets, under its lock), the rows' hour counts and the progress (atomics),
// and asks for repaints through the event queue. The destructor waits for the query thread. The
// store and the buckets must outlive the bar.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "platform/sync.h"
#include "platform/window_handles.h"
#include "recplayer/record_store.h"
#include "recplayer/widgets/day_buckets.h"

namespace recplayer {

// Geometry of the time track. A tick is 6 minutes; the track is 240 ticks long.
struct CLineTrackObj {
  static constexpr int kTicks = 240;
  static constexpr int kSecondsPerTick = 360;
  int m_nMinX = 45;
  int m_nMaxX = 45;
  int m_nStep = 1;
  int m_nLeft = 45;
  int m_nRight = 45;
  int m_nHalfHeight = 15;
  int m_nStartX = 45;
  float m_fPixelsPerTick = 0.0f;
};

// Playback state of a channel's row, walked by the synchronized playback.
enum ChannelState : int { kRowIdle = 0, kRowPending = 1, kRowOpened = 2, kRowPlaying = 3 };
// The bar's play state.
enum PlayState : int { kPlayStopped = 0, kPlayByTime = 1, kPlayDayFinished = 2 };

struct ChannelRow {
  std::string label;  // "CH" and the 1-based channel in two digits
  // Entries per hour of the channel's bucket; written by the query thread, read by the painting.
  std::array<std::atomic<int>, 24> hourCounts{};
  int state = kRowIdle;
  int channel = 0;
  // Where the row's walk through the day stands: the entry last started or passed over, as its
  // index in the bucket of hour currentHour; -1 none (the walk starts at the day's first entry).
  int currentEntry = -1;
  int currentHour = -1;
  int top = 0, labelLeft = 0, labelRight = 0, bottom = 0;  // label box and the row's extent
  int selected = 0;  // 1: the channel takes part when playback starts
  int hourEnd = 1;   // 1: no further entry in the current hour
};

class CPlayerToolBar : public QWidget {
 public:
  // Hit-test results.
  enum Hit : int { kHitTrack = 0, kHitAllChannels = 1, kHitRow0 = 2, kHitPageUp = 6, kHitPageDown = 7 };
  static constexpr int kVisibleRows = 4;
  static constexpr int kPages = kChannelCount / kVisibleRows;

  CPlayerToolBar(RecordStore &store, DayBuckets &buckets, QWidget *parent = nullptr);
  // Waits for a running query thread.
  ~CPlayerToolBar() override;
  CPlayerToolBar(const CPlayerToolBar &) = delete;
  CPlayerToolBar &operator=(const CPlayerToolBar &) = delete;

  // The window that receives the bar's messages (null: none; they are then dropped with a log line).
  void SetOwnerWindow(plat::WindowHandle owner) { owner_.store(owner); }
  void SetBackgroundColour(const QColor &colour);

  // Lays the bar out for its current size (track scale, row boxes) and puts the cursor at the
  // track's left end; the cursor time stays. Call after every placement of the bar.
  void LayoutTimeBar();

  // Starts the query thread for day (a date at midnight): 1 when started, 0 when that day is
  // already loaded or a query runs.
  int StartTimeBarQuery(const OleDateTime &day);
  // Waits for the last query thread to end (no limit).
  void WaitTimeBarQuery();
  bool QueryRunning() const { return queryRunning_.load(); }
  int Progress() const { return progress_.load(); }
  const OleDateTime &LoadedDay() const { return loadedDay_; }
  // Sets the loaded day without loading (the search sets an old day so that the next query runs).
  void SetLoadedDay(const OleDateTime &day) { loadedDay_ = day; }

  // Copies every bucket's entry count into the rows and repaints.
  void RefreshHourCounts();
  // 1 + the highest channel whose row has any entry; 1 when none has.
  int HighestRecordedChannel() const;

  // The cursor moved to the cursor time, and the time at the cursor (a time of day on 1899-12-30).
  void TimeToCursorX();
  OleDateTime CursorXToTime() const;

  // The entry of the channel to play at timeOfDay (whose hour is `hour`): walks forward from the
  // row's current entry, across the buckets of the hours up to `hour`, over the entries started
  // at or before timeOfDay (whole seconds), and returns the last of them still running then (its
  // end after timeOfDay; a record of no known length runs until now), a copy (the buckets may be
  // refilled afterwards); none when no entry is due. The walk's place moves past every entry it
  // went over, played or ended, so no record is played twice in one run.
  std::optional<RecordEntry> FindEntryAtTime(int hour, int channel, const OleDateTime &timeOfDay);
  // Starts the channel's walk afresh (a run that starts again at the cursor, another day).
  void RestartRowWalk(int channel);
  // One playback tick: while a row is inside a record the cursor time moves on `seconds` (the
  // run's own time, 0 while it is paused); otherwise it jumps to the next start of the hour or the
  // next hour, or ends the day (play state 2).
  void AdvanceTimeCursor(int seconds = 1);
  // True while some row is inside a record (its hour end is 0).
  bool InsideRecord() const;
  // The "All CH" box: flips it, sets every row's selection to it and posts WM_PLAYER_SYNC_ENABLE.
  void ToggleAllChannels();

  int HitTestTimeBar(int x, int y) const;

  ChannelRow &Row(int channel) { return rows_.at(static_cast<size_t>(channel)); }
  const ChannelRow &Row(int channel) const { return rows_.at(static_cast<size_t>(channel)); }
  const CLineTrackObj &Track() const { return track_; }

  // State the main window and the playback read and set (window thread).
  int m_nPlayState = kPlayStopped;
  OleDateTime m_cursorTime{0.0, true};  // time of day; 00:00:00 at start
  int m_nCursorX = 45;
  int m_nPage = 0;
  int m_bAllChannels = 0;
  int m_nPageUpState = 0, m_nPageDownState = 0;  // 0 normal, 1 pressed, 2 mouse over
  int m_bHover = 0;
  int m_bDragging = 0;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  void DrawTimeBar(class QPainter &painter);
  void DrawRuler(QPainter &painter);
  void DrawRow(QPainter &painter, const ChannelRow &row);
  void DrawPageButtons(QPainter &painter);
  int TrackX(double ticks) const;
  int ClampCursorX(int x) const;
  void PostToOwner(uint32_t msg, uintptr_t wParam);
  void TimeBarQueryThread();

  RecordStore &store_;
  DayBuckets &buckets_;
  std::atomic<plat::WindowHandle> owner_{nullptr};
  CLineTrackObj track_;
  QColor background_{16, 29, 63};
  QFont font_;
  int hoverX_ = 0, hoverY_ = 0;
  int clickY_ = 0;
  std::array<ChannelRow, kChannelCount> rows_;

  plat::CriticalSection queryLock_;
  plat::Thread queryThread_;
  std::atomic<bool> queryRunning_{false};
  std::atomic<int> progress_{0};
  OleDateTime loadedDay_{0.0, true};
  OleDateTime queryDay_{0.0, true};  // the day the query thread loads; set before it starts
};

}  // namespace recplayer
