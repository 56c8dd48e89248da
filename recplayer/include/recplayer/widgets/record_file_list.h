// CRecFileList: the dialog that lists one channel's record files of the loaded day, newest first
// (channel, start time, path, index in the hour's bucket). A double click plays the first
// selected file in the channel's pane (PlayerWindowLink::PlayEntry) and keeps the dialog open;
// "Save As" on the right-click menu copies the selected files into a folder the user chooses
// (record_copy.h). Closing the dialog makes the channel's pane the current one.
//
// Threads: window thread only. The store, the buckets and the window link must outlive the dialog.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "platform/controls/list_controls.h"
#include "recplayer/record_store.h"
#include "recplayer/widgets/day_buckets.h"
#include "recplayer/widgets/player_window_link.h"

namespace recplayer {

// The yes/no question of "Save As" for a file name the chosen folder holds already: true replaces.
bool AskReplaceRecordFile(QWidget *owner, const std::string &name);

class CRecFileList : public QDialog {
 public:
  static constexpr int kListId = 1062;
  // Display columns.
  enum Column : int { kColChannel = 0, kColStart = 1, kColPath = 2, kColIndex = 3 };

  CRecFileList(const RecordStore &store, const DayBuckets &buckets, PlayerWindowLink *link = nullptr,
               QWidget *parent = nullptr);
  void SetWindowLink(PlayerWindowLink *link) { link_ = link ? link : &MissingPlayerWindow(); }

  // Set by the main window before the dialog runs: the channel listed (0-based); the hour of the
  // time bar's cursor and the selected day are kept for it but not used by the list.
  int m_nChannel = 0;
  int m_nHour = 0;
  OleDateTime m_day{0.0, true};

  // Asks for the folder of "Save As"; empty when the user cancels. The default opens the folder
  // dialog over the list.
  std::function<std::string(QWidget *owner)> m_chooseFolder;
  // Asked for each file the chosen folder holds already; the default asks the user (yes/no).
  std::function<bool(QWidget *owner, const std::string &name)> m_mayReplace;

  // Refills the list from the buckets of the channel; every row selected.
  void FillFileList();
  // "Save As": copies the file of every selected row into the chosen folder. Returns the number
  // copied; -1 when no folder was chosen.
  int SaveSelectedFiles();
  // The double click: plays the first selected row. False when there is none.
  bool PlayListedFile();

  vexo::controls::CComboListCtrl *List() const { return list_; }

  // Closing the dialog (any result) makes the channel's pane the current one.
  void done(int result) override;

 protected:
  // Every showing refills the list.
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void ShowListMenu(const QPoint &globalPos);

  const RecordStore &store_;
  const DayBuckets &buckets_;
  PlayerWindowLink *link_;
  vexo::controls::CComboListCtrl *list_;
};

}  // namespace recplayer
