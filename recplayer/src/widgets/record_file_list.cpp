/*
 * A dialog that lists every record file of one channel's loaded day, newest first, from which the
 * user plays a file or copies the selected files to a chosen folder. The rows are rebuilt from the
 * shared buckets each time the dialog is shown. Playing and pane selection go through the window
 * link. Choosing a folder and asking about replacement go through function members, which are set
 * here to a folder dialog and a yes/no box.
 */
#include "recplayer/widgets/record_file_list.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include <vector>

#include "recplayer/widgets/player_strings.h"
#include "platform/ui/message_box.h"
#include "recplayer/widgets/record_copy.h"
#include "widget_support.h"

namespace recplayer {
namespace {

std::string ChooseFolderWithDialog(QWidget *owner) {
  return QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly).toStdString();
}

}  // namespace

// Returns true only for a Yes answer; the %1 in the localised text is filled with the file name.
bool AskReplaceRecordFile(QWidget *owner, const std::string &name) {
  const QString text = LoadPlayerString(IDS_REPLACE_FILE).arg(QString::fromStdString(name));
  return plat::ui::MessageBox(owner, text.toStdString(), "nivoplayer", plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) ==
         plat::ui::IDYES;
}

// A null link is replaced by MissingPlayerWindow(), so link_ is never null.
CRecFileList::CRecFileList(const RecordStore &store, const DayBuckets &buckets, PlayerWindowLink *link, QWidget *parent)
    : QDialog(parent), m_chooseFolder(ChooseFolderWithDialog), m_mayReplace(AskReplaceRecordFile), store_(store), buckets_(buckets),
      link_(link ? link : &MissingPlayerWindow()), list_(new vexo::controls::CComboListCtrl(this, kListId)) {
  setWindowTitle(QString());
  resize(657, 361);  // the template's 438 x 222 dialog units
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);

  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setColumnCount(4);
  list_->setHeaderLabels({LoadPlayerString(IDS_LIST_CHANNEL), LoadPlayerString(IDS_LIST_START),
                          LoadPlayerString(IDS_LIST_FILE), LoadPlayerString(IDS_LIST_NUMBER)});
  const int widths[] = {50, 150, 400, 50};
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, widths[c]);
  // No cell of this list is ever edited in place.
  list_->m_readOnlyColumns = {kColChannel, kColStart, kColPath, kColIndex};
  // Mouse clicks land on the viewport, so the double-click filter is installed there rather than
  // on the list.
  list_->viewport()->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { ShowListMenu(list_->viewport()->mapToGlobal(at)); });
}

void CRecFileList::showEvent(QShowEvent *event) {
  // Refilled before each showing, so the list follows whatever channel is set at that moment.
  FillFileList();
  QDialog::showEvent(event);
}

void CRecFileList::FillFileList() {
  list_->clear();
  if (m_nChannel < 0 || m_nChannel >= kChannelCount) return;
  // Every row goes to the top, so the list runs from the day's last file down to its first.
  buckets_.Read([this](const HourBuckets &buckets) {
    for (int h = 0; h < kHoursPerDay; ++h) {
      const HourBucket &bucket = buckets.At(m_nChannel, h);
      for (size_t j = 0; j < bucket.size(); ++j) {
        // Null entries are skipped but still advance j, so the index column stays the entry's
        // place in its hour bucket.
        const RecordEntry *entry = bucket[j].get();
        if (!entry) continue;
        auto *item = new QTreeWidgetItem(QStringList{QString::number(m_nChannel + 1), FormatTimeOfDay(entry->start),
                                                     QString::fromStdString(entry->path), QString::number(j)});
        list_->insertTopLevelItem(0, item);
        // Every row starts selected, and the last one inserted (the top row, the day's last file)
        // is left current.
        item->setSelected(true);
        list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      }
    }
    return 0;
  });
}

int CRecFileList::SaveSelectedFiles() {
  const std::string folder = m_chooseFolder ? m_chooseFolder(this) : std::string();
  // Returns -1 when no folder was chosen; otherwise the number of files copied.
  if (folder.empty()) return -1;
  std::vector<std::string> sources;
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    if (list_->topLevelItem(row)->isSelected()) sources.push_back(list_->CellText(row, kColPath).toStdString());
  }
  return CopyRecordFiles(store_, sources, folder, [this](const std::string &name) {
    // Without a question function, files that already exist are kept.
    return m_mayReplace && m_mayReplace(this, name);
  });
}

bool CRecFileList::PlayListedFile() {
  // Only the first selected row from the top is played; the rest of the selection is ignored.
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    if (!list_->topLevelItem(row)->isSelected()) continue;
    RecordRef ref;
    // The channel column is one-based. The hour comes from the start column: 14:05:30 is 50730
    // seconds, so hour 14, and an unparsable time gives -1.
    ref.channel = list_->CellText(row, kColChannel).toInt() - 1;
    const int seconds = SecondsOfDay(OleParseDateTime(list_->CellText(row, kColStart).toStdString()));
    ref.hour = seconds < 0 ? -1 : seconds / 3600;
    ref.entry = list_->CellText(row, kColIndex).toInt();
    link_->PlayEntry(ref);
    link_->SelectPane(m_nChannel);
    return true;
  }
  return false;
}

void CRecFileList::done(int result) {
  // The listed channel's pane is reselected whichever way the dialog closes.
  link_->SelectPane(m_nChannel);
  QDialog::done(result);
}

bool CRecFileList::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    PlayListedFile();
    // Consumed, so the list's own double-click handling does not run.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CRecFileList::ShowListMenu(const QPoint &globalPos) {
  QMenu menu(this);
  QAction *saveAs = menu.addAction(LoadPlayerString(ID_FILE_LIST_SAVE_AS));
  // Any other choice, or closing the menu, does nothing.
  if (menu.exec(globalPos) == saveAs) SaveSelectedFiles();
}

}  // namespace recplayer
