// Shared by the widget tests: a program folder with its own "sysCap.db" and a drive beside it
// (store_fixture.h), the record store over them, the day's hour buckets, rows written by the
// station's own record-table code, and a main window stand-in whose message port records what the
// widgets post.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "recplayer/record_store.h"
#include "recplayer/widgets/day_buckets.h"
#include "recplayer/widgets/player_window_link.h"
#include "station/core/record_paths.h"
#include "station/core/record_table.h"
#include "store_fixture.h"

namespace recplayer::test {

inline plat::LocalDateTime At(int y, int mo, int d, int h, int mi, int s) {
  plat::LocalDateTime t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
  return t;
}

inline OleDateTime Day(int y, int mo, int d) { return OleFromParts(y, mo, d, 0, 0, 0); }
inline OleDateTime Clock(int h, int mi, int s) { return OleFromParts(1899, 12, 30, h, mi, s); }

// The main window's side of the widgets: records what they ask for.
struct WindowLinkRecorder : PlayerWindowLink {
  bool LoadDay(const OleDateTime &day) override {
    days.push_back(OleFormatDbTime(day));
    return true;
  }
  bool PlayEntry(const RecordRef &entry) override {
    entries.push_back(entry);
    return true;
  }
  bool SelectPane(int pane) override {
    panes.push_back(pane);
    return true;
  }
  std::vector<std::string> days;
  std::vector<RecordRef> entries;
  std::vector<int> panes;
};

// Makes the application before any widget of the fixture.
struct AppFirst {
  AppFirst() { plat::ui::test::App(); }
};

class WidgetsTest : public ::testing::Test, private AppFirst {
 protected:
  WidgetsTest() {
    store_.ScanLogicalDrives({folders_.Drive()});
    window_.resize(200, 100);
    port_ = new plat::ui::MessagePort(&window_, [this](const plat::ui::Message &m) {
      got_.push_back(m);
      return 0;
    });
  }

  // The station's record path of a file of channel starting at start, and its REC_TABLE row (the
  // file itself is not made).
  std::string StationRow(int channel, const plat::LocalDateTime &start, int seconds) {
    const std::string path = station::RecordDayFolder(folders_.Drive(), station::RecordKind::Video, channel, start) +
                             "/" + station::RecordFileName(channel, start);
    plat::LocalDateTime end;
    EXPECT_TRUE(OleToLocal(OleAddSeconds(OleFromLocal(start), seconds), end));
    station::InsertRecordRow(store_.Db(), channel, station::RecordFileName(channel, start), path, start, end);
    return path;
  }

  // Messages that reached the window stand-in, posted ones included.
  std::vector<plat::ui::Message> Drain() {
    QApplication::sendPostedEvents();
    auto out = got_;
    got_.clear();
    return out;
  }

  StoreFolders folders_;
  RecordStore store_;
  DayBuckets buckets_;
  std::vector<plat::ui::Message> got_;
  QWidget window_;
  plat::ui::MessagePort *port_ = nullptr;
};

}  // namespace recplayer::test
