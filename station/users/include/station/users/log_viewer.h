// CLOG_FORM: the station's operation log (LOG_TB) in a list, and, for "admin", clearing it.
//
// Each time it is shown the list is read again: every line for "admin", only the own lines
// (ADMIN_NAME equal to the logged-in user) for anyone else. The time column is the stored time in
// the locale's short date-time form, "Invalid DateTime" when the stored text is not a time.
// "Clear log" is enabled for "admin" only (the log table checks that again); it asks first, and a
// log that was cleared gains one line saying so, written by the user who cleared it.
//
// Threads: the user-interface thread; the database work takes StationDbLock. Lifetime: a child of
// the main window, made once and shown again for each run; db and config outlive it.
#pragma once

#include <QDialog>
#include <QString>

#include <string_view>

#include "station/core/station_config.h"
#include "station/core/station_db.h"

class QPushButton;
class QTableWidget;

namespace station::users {

namespace log_id {
inline constexpr int kList = 1121;
inline constexpr int kOk = 1;
inline constexpr int kClear = 1275;
}  // namespace log_id

// The time column's text for a stored "%Y-%m-%d %H:%M:%S" time.
QString LogTimeText(std::string_view stored);

class CLOG_FORM final : public QDialog {
 public:
  CLOG_FORM(QWidget *parent, StationDb &db, StationConfig &config);

  // Reads the list again (what showing the viewer does).
  void FillList();
  // "Clear log": asks, clears, logs the clearing, reads the list again.
  void OnClear();

  QTableWidget *List() const { return list_; }
  QPushButton *ClearButton() const { return clear_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  std::string LoggedInUser() const;

  StationDb &db_;
  StationConfig &config_;
  QTableWidget *list_;
  QPushButton *ok_;
  QPushButton *clear_;
};

}  // namespace station::users
