// CFree_disk_Set, the small "Reserve Setting" dialog: the free space to keep on a record drive,
// in whole megabytes, over a byte count the caller owns (the station's or the client's reserved
// space). OK writes the field; the dialog does not save: the caller's next save writes it.
//
// Threads: UI thread. Lifetime: one modal run; minFree must outlive it.
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

namespace station::settings {

class CFree_disk_Set : public QDialog {
 public:
  explicit CFree_disk_Set(uint64_t &minFree, QWidget *parent = nullptr);

  QLineEdit *SizeEdit() const { return m_edit; }

 private:
  void OnOk();

  uint64_t &m_minFree;
  QLineEdit *m_edit = nullptr;
};

}  // namespace station::settings
