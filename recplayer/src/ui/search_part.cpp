// The re-index dialog ("Video search"): its start button runs ReindexAllDrives on RecordSearch's
// worker; the worker's progress lines reach the dialog through its event queue. Closing the dialog
// asks the worker to stop after the drive it is on and waits at most 3 s for it.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "player_window.h"
#include "recplayer/record_search.h"
#include "station/core/string_table.h"

namespace recplayer::ui {

namespace {

QString Text(const char *english, const char *chinese) {
  return QString::fromUtf8(station::UiLanguage() == station::kLangSimplifiedChinese ? chinese : english);
}

class CRecordSearch final : public QDialog {
 public:
  CRecordSearch(RecordSearch &search, QWidget *parent) : QDialog(parent), search_(search) {
    setWindowTitle(Text("Video search", "录像搜索"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QString::fromUtf8("全盘录像文件整理"), this);
    auto *inner = new QVBoxLayout(group);
    auto *what = new QLabel(Text("Search the entire hard disk video files", "对整个硬盘录像文件搜索"), group);
    plat::ui::SetControlId(what, 1116);
    start_ = new QPushButton(QString::fromUtf8("开始搜索"), group);
    plat::ui::SetControlId(start_, 3);
    progress_ = new QLabel(Progress(), group);
    plat::ui::SetControlId(progress_, 1115);
    inner->addWidget(what);
    inner->addWidget(start_);
    inner->addWidget(progress_);
    layout->addWidget(group);
    connect(start_, &QPushButton::clicked, this, [this] { OnStartSearch(); });
  }

  void OnStartSearch() {
    QPointer<CRecordSearch> self(this);
    const bool started = search_.StartSearch([self](ReindexStep step, const std::string &folder) {
      // On the worker: the texts are set on the window thread.
      const QString line = step == ReindexStep::kDone
                               ? Progress() + " " + Text("Search completed", "搜索完成")
                               : Progress() + " " + QString::fromStdString(folder);
      QMetaObject::invokeMethod(qApp, [self, line, done = step == ReindexStep::kDone] {
        if (!self) return;
        self->progress_->setText(line);
        if (done) self->start_->setEnabled(true);
      });
    });
    if (started) start_->setEnabled(false);
  }

  void done(int result) override {
    search_.StopSearch();
    QDialog::done(result);
  }

  QPushButton *StartButton() const { return start_; }
  QLabel *ProgressText() const { return progress_; }

 private:
  static QString Progress() { return Text("Search Progress:", "搜索进度:"); }

  RecordSearch &search_;
  QPushButton *start_;
  QLabel *progress_;
};

class SearchDialogPart final : public SearchPart {
 public:
  explicit SearchDialogPart(CVideoPlayerDlg &window) : w_(window), search_(window.Store()) {}
  // The window's day query and the worker share the database's one current query: the dialog runs
  // only while no query runs, and the window waits for the worker before it queries again.
  bool RunSearch() override {
    w_.TimeBar()->WaitTimeBarQuery();
    CRecordSearch dialog(search_, &w_);
    w_.RunDialog(dialog);
    search_.StopSearch();
    if (search_.Running()) {
      LogPlayer("nivoplayer: the re-index worker still runs after the dialog closed; the day is not reloaded \n");
      return false;
    }
    return true;
  }

 private:
  CVideoPlayerDlg &w_;
  RecordSearch search_;
};

}  // namespace

std::unique_ptr<SearchPart> MakeSearchPart(CVideoPlayerDlg &window) { return std::make_unique<SearchDialogPart>(window); }

}  // namespace recplayer::ui
