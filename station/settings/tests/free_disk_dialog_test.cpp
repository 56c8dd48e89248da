// The reserved-space dialog: whole megabytes shown, bytes written on OK, nothing saved.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/messages.h"
#include "settings_fixture.h"
#include "station/settings/free_disk_dialog.h"

namespace station::settings::test {
namespace {

TEST_F(SettingsTest, ReserveDialogShowsMegabytesAndStoresBytesOnOk) {
  struct Case {
    uint64_t before;
    const char *shown;
    const char *typed;
    uint64_t after;
  } cases[] = {
      {524288000ull, "500", "1024", 1073741824ull},  // the factory value
      {1073741824ull + 1048575ull, "1024", "12", 12582912ull},
      {0, "0", "many", 0},  // not a number: 0
      {5ull << 40, "5242880", "-3", 0},
  };
  for (const Case &c : cases) {
    uint64_t minFree = c.before;
    CFree_disk_Set dialog(minFree);
    dialog.show();
    EXPECT_EQ("Reserve Setting", dialog.windowTitle().toStdString());
    EXPECT_EQ(c.shown, dialog.SizeEdit()->text().toStdString());
    dialog.SizeEdit()->setText(c.typed);
    EXPECT_EQ(c.before, minFree);
    QTest::mouseClick(qobject_cast<QPushButton *>(plat::ui::FindControl(&dialog, 1)), Qt::LeftButton);
    EXPECT_EQ(c.after, minFree) << c.typed;
    EXPECT_EQ(QDialog::Accepted, dialog.result());
  }
}

}  // namespace
}  // namespace station::settings::test
