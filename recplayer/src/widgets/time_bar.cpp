/*
 * Draws and drives the record player's day time bar. It shows a 24-hour ruler, one row per channel
 * (a page at a time) carrying each hour's record count, and a red cursor the user drags to pick a
 * time. A background thread loads the day's buckets channel by channel and hour by hour. It
 * publishes the counts through atomics and asks for repaints on the GUI thread. FindEntryAtTime
 * and AdvanceTimeCursor walk the same buckets to find what is due at the cursor and to move the
 * cursor on during playback. Clicks and drags are reported to the main window through posted
 * messages.
 */
#include "recplayer/widgets/time_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "recplayer/widgets/player_messages.h"
#include "recplayer/widgets/player_strings.h"
#include "station/core/station_helpers.h"
#include "widget_support.h"

namespace recplayer {
namespace {

constexpr int kTrackLeft = 45;
constexpr int kLabelRight = 44;
constexpr int kFirstRowTop = 47;
constexpr int kRowPitch = 26;
constexpr int kRowHeight = 27;  // rows overlap by one pixel
constexpr int kAllBoxRight = 42;
constexpr int kAllBoxBottom = 45;
constexpr int kDragBandBottom = 50;  // a press above this line always grabs the cursor
constexpr int kCursorBottom = 179;
constexpr int kSecondsPerDay = 24 * 3600;

const QColor kRulerColour(173, 184, 255);
const QColor kSelectedFill(51, 235, 211);
const QColor kRowPen(140, 140, 140);
const QColor kHourFill(0, 0, 255);
const QColor kPageButtonIdle(176, 180, 190);

}  // namespace

CPlayerToolBar::CPlayerToolBar(RecordStore &store, DayBuckets &buckets, QWidget *parent)
    : QWidget(parent), store_(store), buckets_(buckets), font_(plat::ui::MakeFont("Arial", -11)) {
  setMouseTracking(true);  // the hover time and the page buttons' highlight follow the mouse
  const QString label = LoadPlayerString(IDS_CHANNEL_LABEL);
  for (int c = 0; c < kChannelCount; ++c) {
    ChannelRow &row = rows_[static_cast<size_t>(c)];
    row.channel = c;
    // For example, channel 0 with the English label becomes "CH01"; numbers are zero-padded to two
    // digits.
    row.label = QString("%1%2").arg(label).arg(c + 1, 2, 10, QChar('0')).toStdString();
  }
}

// The query thread uses this object, so it must be joined before the members are destroyed.
CPlayerToolBar::~CPlayerToolBar() { WaitTimeBarQuery(); }

void CPlayerToolBar::SetBackgroundColour(const QColor &colour) {
  background_ = colour;
  update();
}

void CPlayerToolBar::LayoutTimeBar() {
  // 80 pixels are kept out of the scale: 45 on the left for the labels, and the rest on the right
  // for the page buttons.
  track_.m_fPixelsPerTick = static_cast<float>(width() - 80) / CLineTrackObj::kTicks;
  track_.m_nLeft = track_.m_nMinX = track_.m_nStartX = kTrackLeft;
  track_.m_nRight = track_.m_nMaxX = TrackX(CLineTrackObj::kTicks);
  for (ChannelRow &row : rows_) {
    // Channels on different pages share the same vertical slots, so only the slot index sets the
    // row's position.
    const int visible = row.channel % kVisibleRows;
    row.top = kFirstRowTop + kRowPitch * visible;
    row.bottom = row.top + kRowHeight;
    row.labelLeft = 0;
    row.labelRight = kLabelRight;
  }
  // A new width changes the scale, so the cursor goes back to the track's start.
  m_nCursorX = kTrackLeft;
  clickY_ = 0;
  update();
}

int CPlayerToolBar::TrackX(double ticks) const {
  return static_cast<int>(kTrackLeft + ticks * track_.m_fPixelsPerTick);
}

// When the bar is too narrow for a track, the max keeps the upper bound at least the lower one, as
// std::clamp requires.
int CPlayerToolBar::ClampCursorX(int x) const { return std::clamp(x, track_.m_nMinX, std::max(track_.m_nMinX, track_.m_nMaxX)); }

// ---- the day's records ----

int CPlayerToolBar::StartTimeBarQuery(const OleDateTime &day) {
  // Returns 0 and does nothing for the day already loaded or while a load runs; returns 1 once a
  // thread is started.
  if (OleSameTime(day, loadedDay_)) return 0;
  if (queryRunning_.load()) return 0;
  WaitTimeBarQuery();
  // A walk's place is an index into the buckets of the day it walked.
  for (int c = 0; c < kChannelCount; ++c) RestartRowWalk(c);
  loadedDay_ = day;
  queryDay_ = day;
  // Set before the thread starts and cleared by it as its last step.
  queryRunning_.store(true);
  // On failure the running flag is cleared again, so the searching text goes away.
  if (!queryThread_.Start("day query", [this] { TimeBarQueryThread(); })) {
    station::LogDebug("time bar: no query thread can be started\n");
    queryRunning_.store(false);
    return 0;
  }
  update();
  return 1;
}

void CPlayerToolBar::WaitTimeBarQuery() {
  // A thread cannot join itself, so a call from the query thread returns at once.
  if (queryThread_.Joinable() && !queryThread_.IsCurrent()) queryThread_.Join();
}

void CPlayerToolBar::TimeBarQueryThread() {
  {
    // Held for the whole load; the message and the flag below come only after it is released.
    plat::CsLock lock(queryLock_);
    progress_.store(0);
    plat::LocalDateTime day;
    const bool valid = OleToLocal(queryDay_, day);
    const OleDateTime midnight =
        valid ? OleFromParts(day.year, day.month, day.day, 0, 0, 0) : OleDateTime{0.0, false};
    for (int c = 0; c < kChannelCount; ++c) {
      OleDateTime hourStart = midnight;
      for (int h = 0; h < kHoursPerDay; ++h) {
        // Loaded aside and swapped in whole, so the window's readers never see a half-filled bucket.
        HourBucket fresh;
        store_.QueryHourRecords(fresh, hourStart, c, h);
        store_.FillRecordEndTimes(fresh);
        // Replace returns the new bucket size. It is published through an atomic, so painting can
        // read it without the lock.
        rows_[static_cast<size_t>(c)].hourCounts[static_cast<size_t>(h)].store(buckets_.Replace(c, h, std::move(fresh)));
        // Queued, so the repaint runs on the widget's own thread.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        hourStart = OleAddSeconds(hourStart, 3600);
      }
      // Computed from c before it is incremented. With 4 channels the values are 0, 25, 50, 75.
      progress_.store(100 * c / kChannelCount);
    }
  }
  // Posted before the running flag is cleared; the repaint after it then drops the searching text.
  PostToOwner(WM_PLAYER_DAY_LOADED, 1);
  queryRunning_.store(false);
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void CPlayerToolBar::RefreshHourCounts() {
  for (ChannelRow &row : rows_) {
    for (int h = 0; h < kHoursPerDay; ++h)
      row.hourCounts[static_cast<size_t>(h)].store(std::max(0, buckets_.Count(row.channel, h)));
  }
  update();
}

// Returns the one-based number of the highest channel with any counted record, and 1 when no
// channel has one.
int CPlayerToolBar::HighestRecordedChannel() const {
  for (int c = kChannelCount - 1; c >= 0; --c) {
    for (const auto &count : rows_[static_cast<size_t>(c)].hourCounts)
      if (count.load() > 0) return c + 1;
  }
  return 1;
}

// ---- cursor and time ----

OleDateTime CPlayerToolBar::CursorXToTime() const {
  const float px = track_.m_fPixelsPerTick;
  // A bar too narrow for a track has no scale: its only time is midnight.
  if (!(px > 0.0f)) return TimeOfDay(0);
  // x is turned into ticks and then seconds. A cursor left of the track gives 0, and any time at
  // or past hour 24 is held at 23:59:59.
  const int s = std::max(0, static_cast<int>((m_nCursorX - kTrackLeft) / px * CLineTrackObj::kSecondsPerTick));
  if (s / 3600 >= 24) return TimeOfDay(kSecondsPerDay - 1);
  return TimeOfDay(s);
}

void CPlayerToolBar::TimeToCursorX() {
  // An invalid cursor time counts as midnight and puts the cursor at the track's left end.
  const int s = std::max(0, SecondsOfDay(m_cursorTime));
  m_nCursorX = static_cast<int>(static_cast<double>(s) / CLineTrackObj::kSecondsPerTick * track_.m_fPixelsPerTick + kTrackLeft);
}

namespace {

// The second of the entry's day at which it ends, given the second its start: a record of no
// known length (its file not measured, or not finished yet) is taken to run until now (seconds
// on the OLE scale).
int64_t EndSecondOf(const RecordEntry &entry, int startSecond, int64_t now) {
  // A length of zero or less is replaced by the time from the start until now, and it is never
  // taken below zero.
  int64_t length = OleToSeconds(entry.end) - OleToSeconds(entry.start);
  if (length <= 0) length = now - OleToSeconds(entry.start);
  return startSecond + std::max<int64_t>(length, 0);
}

}  // namespace

void CPlayerToolBar::RestartRowWalk(int channel) {
  ChannelRow &row = Row(channel);
  row.currentEntry = -1;
  row.currentHour = -1;
  row.hourEnd = 1;
}

// Returns the entry that covers the cursor for one channel, walking on from where the previous
// call stopped. It records in hourEnd whether an entry was found (0) or not (1). The walk resumes
// after the entries it passed, so an entry is returned at most once until the walk restarts or the
// hour goes back before the walk's place.
std::optional<RecordEntry> CPlayerToolBar::FindEntryAtTime(int hour, int channel, const OleDateTime &timeOfDay) {
  if (channel < 0 || channel >= kChannelCount) return std::nullopt;
  ChannelRow &row = Row(channel);
  const int due = SecondsOfDay(timeOfDay);
  // An invalid cursor time has no hour: nothing of the day is due.
  if (hour < 0 || hour >= kHoursPerDay || due < 0) {
    row.hourEnd = 1;
    return std::nullopt;
  }
  return buckets_.Read([&](const HourBuckets &buckets) -> std::optional<RecordEntry> {
    // The walk goes on from its place, which may lie in an earlier hour's bucket; a place in a
    // later hour than the cursor's belongs to another run and is not trusted.
    const bool placed = row.currentHour >= 0 && row.currentHour <= hour;
    // Example: entries start at 10:00:00 (ending 10:20:00) and 10:30:00 (ending 10:50:00), and the
    // cursor is at 10:25:00. The first entry is passed without being accepted, and the second
    // starts too late and stops the walk, so nothing is returned. A later call at 10:35:00 resumes
    // at the second entry and accepts it.
    int h = placed ? row.currentHour : 0;
    int i = placed ? row.currentEntry + 1 : 0;
    std::optional<RecordEntry> accepted;
    const int64_t now = OleToSeconds(OleFromLocal(plat::LocalTime()));
    for (bool stop = false; h <= hour && !stop; ++h, i = 0) {
      const HourBucket &bucket = buckets.At(channel, h);
      for (const int n = static_cast<int>(bucket.size()); i < n; ++i) {
        const RecordEntry *entry = bucket[static_cast<size_t>(i)].get();
        // A null entry ends the walk, as does an entry that starts after the cursor; the walk
        // relies on each bucket being in start order.
        if (!entry) {
          stop = true;
          break;
        }
        const int start = SecondsOfDay(entry->start);
        // Whole seconds on both sides, so "within half a second" is equality.
        if (start < 0 || start > due) {
          stop = true;
          break;
        }
        // The place moves over every entry reached, whether it is accepted or not.
        row.currentHour = h;
        row.currentEntry = i;
        // A record that ended before the cursor is passed over: its last picture is not the
        // cursor's time, and the next record starts at its own first second.
        if (due < EndSecondOf(*entry, start, now)) accepted = *entry;
      }
    }
    row.hourEnd = accepted ? 0 : 1;
    return accepted;
  });
}

bool CPlayerToolBar::InsideRecord() const {
  return std::any_of(rows_.begin(), rows_.end(), [](const ChannelRow &row) { return row.hourEnd == 0; });
}

void CPlayerToolBar::AdvanceTimeCursor(int seconds) {
  const bool inside = InsideRecord();
  const int now = SecondsOfDay(m_cursorTime);
  seconds = std::max(seconds, 0);
  // Inside a record the cursor moves by the step. At 23:59:55, for example, a 10-second step would
  // reach 86405, past the day's 86400 seconds, so the day finishes instead.
  if (inside && now >= 0 && now + seconds < kSecondsPerDay) {
    m_cursorTime = OleAddSeconds(m_cursorTime, seconds);
  } else if (inside) {
    // The seconds after 23:59:59 belong to the next day, which is not loaded: the day ends here
    // rather than the cursor wrapping back to midnight and replaying the day's first hour.
    for (ChannelRow &row : rows_) row.state = kRowIdle;
    m_nPlayState = kPlayDayFinished;
  } else {
    // Each row's walk keeps its place: the records it passed are over, and the next start found
    // here lies after every one of them.
    const int hour = now < 0 ? -1 : now / 3600;
    // Only the cursor's own hour is searched. Each row that is not idle contributes the first
    // entry starting after the cursor, and the earliest of these across rows wins; a null entry
    // gives -1 and never counts.
    int next = -1;
    if (hour >= 0) {
      buckets_.Read([&](const HourBuckets &buckets) {
        for (const ChannelRow &row : rows_) {
          if (row.state == kRowIdle) continue;
          for (const auto &entry : buckets.At(row.channel, hour)) {
            const int start = entry ? SecondsOfDay(entry->start) : -1;
            if (start > now) {
              if (next < 0 || start < next) next = start;
              break;
            }
          }
        }
        return 0;
      });
    }
    // When nothing later is found in this hour, the cursor moves to the next hour's start
    // (14:40:00 becomes 15:00:00), unless this is the last hour or the time is invalid.
    if (next >= 0) {
      m_cursorTime = TimeOfDay(next);
    } else if (hour == 23 || hour < 0) {
      for (ChannelRow &row : rows_) row.state = kRowIdle;
      m_nPlayState = kPlayDayFinished;
    } else {
      m_cursorTime = TimeOfDay((hour + 1) * 3600);
    }
  }
  TimeToCursorX();
  update();
}

void CPlayerToolBar::ToggleAllChannels() {
  m_bAllChannels = m_bAllChannels ? 0 : 1;
  for (ChannelRow &row : rows_) row.selected = m_bAllChannels;
  PostToOwner(WM_PLAYER_SYNC_ENABLE, static_cast<uintptr_t>(m_bAllChannels));
}

void CPlayerToolBar::PostToOwner(uint32_t msg, uintptr_t wParam) {
  const plat::WindowHandle owner = owner_.load();
  // The lParam is this widget; a missing owner or a failed post is only logged.
  if (!owner || !plat::ui::PostMessage(owner, msg, wParam, reinterpret_cast<intptr_t>(this)))
    station::LogDebug("time bar: no main window receives message %u\n", msg);
}

// ---- mouse ----

int CPlayerToolBar::HitTestTimeBar(int x, int y) const {
  // The left column holds the All box above kAllBoxBottom and the slot labels below it. Slot
  // geometry is read from the first kVisibleRows rows, which share every page's positions.
  if (x < kAllBoxRight) {
    if (y < kAllBoxBottom) return kHitAllChannels;
    for (int r = 0; r < kVisibleRows; ++r)
      if (y < rows_[static_cast<size_t>(r)].bottom) return kHitRow0 + r;
    return kHitTrack;
  }
  // Right of the track are the page buttons, whose hit bands match the triangles DrawPageButtons
  // draws at rows 0 and 3.
  if (x <= track_.m_nRight) return kHitTrack;
  const int t0 = rows_[0].top, t3 = rows_[3].top;
  if (y > t3 + 10 && y < t3 + 25) return kHitPageDown;
  if (y > t0 && y < t0 + 15) return kHitPageUp;
  return kHitTrack;
}

void CPlayerToolBar::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  const int hit = HitTestTimeBar(x, y);
  if (hit == kHitAllChannels) {
    if (m_nPlayState == kPlayStopped) ToggleAllChannels();
  } else if (hit >= kHitRow0 && hit < kHitRow0 + kVisibleRows) {
    if (m_nPlayState == kPlayStopped) {
      // The slot becomes a channel through the page: slot 2 on page 1 is channel kVisibleRows + 2.
      ChannelRow &row = Row(kVisibleRows * m_nPage + hit - kHitRow0);
      row.selected = row.selected ? 0 : 1;
      if (!row.selected) row.state = kRowIdle;
      PostToOwner(WM_PLAYER_SYNC_ENABLE, 1);
    }
  } else if (hit == kHitPageUp) {
    m_nPage = std::max(0, m_nPage - 1);
    m_nPageUpState = 1;
  } else if (hit == kHitPageDown) {
    if (kVisibleRows * (m_nPage + 1) < kChannelCount) ++m_nPage;
    m_nPageDownState = 1;
  } else if (std::abs(x - m_nCursorX) <= 1 || y < kDragBandBottom) {
    m_bDragging = 1;
    m_nCursorX = ClampCursorX(x);
    clickY_ = y;
  } else {
    m_bDragging = 0;
    return;
  }
  update();
}

void CPlayerToolBar::mouseMoveEvent(QMouseEvent *event) {
  const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
  const int hit = HitTestTimeBar(x, y);
  if (hit == kHitPageUp) {
    // State 2 is the hover highlight; it is never set over a pressed button, which is state 1.
    if (m_nPageUpState != 1) m_nPageUpState = 2;
  } else if (hit == kHitPageDown) {
    if (m_nPageDownState != 1) m_nPageDownState = 2;
  } else {
    if (m_nPageUpState == 2) m_nPageUpState = 0;
    if (m_nPageDownState == 2) m_nPageDownState = 0;
    if (m_bDragging) m_nCursorX = ClampCursorX(x);
    hoverX_ = x;
    hoverY_ = y;
    // The time text follows the mouse only over the ruler band, away from the All box. It shows
    // the cursor's time, which a drag changes only on release.
    m_bHover = (y < kDragBandBottom && x > 50) ? 1 : 0;
  }
  update();
}

void CPlayerToolBar::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_bDragging) {
    // The time is taken only on release, so the main window is told once per drag to restart at
    // it.
    m_cursorTime = CursorXToTime();
    m_bDragging = 0;
    PostToOwner(WM_PLAYER_RESTART_AT_CURSOR, 1);
  }
  m_nPageUpState = m_nPageDownState = 0;
  update();
}

void CPlayerToolBar::leaveEvent(QEvent *) {
  m_bHover = 0;
  update();
}

void CPlayerToolBar::contextMenuEvent(QContextMenuEvent *) { PostToOwner(WM_PLAYER_LIST_MENU, 0); }

// ---- drawing ----

void CPlayerToolBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  DrawTimeBar(painter);
}

void CPlayerToolBar::DrawRuler(QPainter &painter) {
  painter.setPen(kRulerColour);
  const int w = width(), h = height();
  for (int i = 0; i <= CLineTrackObj::kTicks; ++i) {
    const int x = TrackX(i);
    // Every tenth tick is an hour, with a long mark and a two-digit label, the last one written as
    // 24; every fifth tick gets a middle mark.
    if (i % 10 == 0) {
      GdiLine(painter, x, 2, x, 28);
      const QString hour = i == CLineTrackObj::kTicks ? QString("24") : QString("%1").arg(i / 10, 2, 10, QChar('0'));
      painter.drawText(QRect(x - 4, 30, std::max(0, w - (x - 4)), std::max(0, h - 30)),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, hour);
    } else if (i % 5 == 0) {
      GdiLine(painter, x, 10, x, 20);
    } else {
      GdiLine(painter, x, 13, x, 18);
    }
  }
  GdiLine(painter, kTrackLeft, 15, TrackX(CLineTrackObj::kTicks), 15);
}

void CPlayerToolBar::DrawRow(QPainter &painter, const ChannelRow &row) {
  const bool selected = row.selected != 0;
  const QColor text = selected ? Qt::black : Qt::white;
  GdiRectangle(painter, row.labelLeft, row.top, row.labelRight, row.bottom, selected ? Qt::white : Qt::black,
               selected ? kSelectedFill : background_);
  painter.setPen(text);
  GdiText(painter, row.labelLeft + 6, row.top + 8, QString::fromStdString(row.label));

  const int right = track_.m_nRight;
  const float px = track_.m_fPixelsPerTick;
  GdiRectangle(painter, kTrackLeft, row.top, right, row.bottom, kRowPen, background_);
  for (int h = 0; h < kHoursPerDay; ++h) {
    // Ten ticks make an hour; the line at each hour's right end divides the row.
    const int xe = TrackX(10.0 * (h + 1));
    painter.setPen(kRowPen);
    GdiLine(painter, xe, row.top, xe, row.bottom);
    const int count = row.hourCounts[static_cast<size_t>(h)].load();
    // Hours without records stay empty. Other hours are filled blue, with the count drawn half an
    // hour's width left of the hour's end, less 5 pixels.
    if (count <= 0) continue;
    const int x0 = TrackX(10.0 * h);
    GdiRectangle(painter, x0, row.top + 1, static_cast<int>(x0 + 1 + 10 * px), row.bottom - 1, kHourFill, kHourFill);
    painter.setPen(text);
    GdiText(painter, static_cast<int>(xe - 5 * px - 5), row.top + 8, QString::number(count));
  }
}

void CPlayerToolBar::DrawPageButtons(QPainter &painter) {
  const int r = track_.m_nRight, t0 = rows_[0].top, t3 = rows_[3].top;
  auto fill = [](int state) { return state == 1 ? QColor(Qt::black) : state == 2 ? kSelectedFill : kPageButtonIdle; };
  painter.setPen(Qt::black);
  painter.setBrush(fill(m_nPageUpState));
  // Both triangles sit in the margin right of the track, pointing up at row 0 and down at row 3.
  painter.drawPolygon(QPolygon({QPoint(r + 18, t0), QPoint(r + 3, t0 + 15), QPoint(r + 33, t0 + 15)}));
  painter.setBrush(fill(m_nPageDownState));
  painter.drawPolygon(QPolygon({QPoint(r + 3, t3 + 10), QPoint(r + 33, t3 + 10), QPoint(r + 18, t3 + 25)}));
  painter.setBrush(Qt::NoBrush);
}

void CPlayerToolBar::DrawTimeBar(QPainter &painter) {
  painter.setFont(font_);
  DrawRuler(painter);

  const bool all = m_bAllChannels != 0;
  GdiRectangle(painter, 0, 2, kAllBoxRight, kAllBoxBottom, Qt::black, all ? kSelectedFill : background_);
  painter.setPen(all ? Qt::black : Qt::white);
  GdiText(painter, 4, 17, LoadPlayerString(IDS_ALL_CHANNELS));

  for (int r = 0; r < kVisibleRows; ++r) DrawRow(painter, Row(kVisibleRows * m_nPage + r));
  DrawPageButtons(painter);

  // Drawn after the rows, so the cursor stays on top of them.
  const int x = m_nCursorX;
  painter.setPen(Qt::red);
  painter.drawPolyline(QPolygon({QPoint(x, 18), QPoint(x - 10, 35), QPoint(x + 10, 35), QPoint(x, 18)}));
  GdiLine(painter, x, 35, x, kCursorBottom);

  if (m_bHover) {
    painter.setPen(kRulerColour);
    GdiText(painter, hoverX_ + 15, hoverY_ + 5, FormatTimeOfDay(m_cursorTime));
  }
  // The progress overlay comes last, in the default GUI font, as the searching text followed by a
  // percentage such as (50%).
  if (queryRunning_.load()) {
    painter.setFont(plat::ui::DefaultGuiFont());
    painter.setPen(Qt::red);
    GdiText(painter, width() / 2 - 100, height() / 2,
            QString("%1(%2%)").arg(LoadPlayerString(IDS_SEARCHING)).arg(progress_.load()));
  }
}

}  // namespace recplayer
