// The reserved-space dialog: whole megabytes shown, bytes written on OK, nothing saved.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "settings_fixture.h"
#include "station/core/string_table.h"
#include "station/settings/free_disk_dialog.h"

namespace station::settings::test {
namespace {

// Text that is no whole number of megabytes is refused with a message; the dialog stays open and
// the reserve keeps its value.
TEST_F(SettingsTest, ReserveDialogShowsMegabytesAndStoresBytesOnOk) {
  struct Case {
    uint64_t before;
    const char *shown;
    const char *typed;
    uint64_t after;
    bool refused;
  } cases[] = {
      {524288000ull, "500", "1024", 1073741824ull, false},  // the factory value
      {1073741824ull + 1048575ull, "1024", " 12 ", 12582912ull, false},
      {524288000ull, "500", "many", 524288000ull, true},
      {524288000ull, "500", "12abc", 524288000ull, true},
      {524288000ull, "500", "", 524288000ull, true},
      {5ull << 40, "5242880", "-3", 5ull << 40, true},
  };
  std::vector<std::pair<std::string, std::string>> boxes;
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &caption, unsigned) {
    boxes.emplace_back(text, caption);
    return plat::ui::IDOK;
  });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.clear();
    uint64_t minFree = c.before;
    CFree_disk_Set dialog(minFree);
    dialog.show();
    EXPECT_EQ("Reserve Setting", dialog.windowTitle().toStdString());
    EXPECT_EQ(c.shown, dialog.SizeEdit()->text().toStdString());
    dialog.SizeEdit()->setText(c.typed);
    EXPECT_EQ(c.before, minFree);
    QTest::mouseClick(qobject_cast<QPushButton *>(plat::ui::FindControl(&dialog, 1)), Qt::LeftButton);
    EXPECT_EQ(c.after, minFree) << c.typed;
    if (c.refused) {
      EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{LoadResString(3105), "Reserve Setting"}}), boxes);
      EXPECT_TRUE(dialog.isVisible());
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(QDialog::Accepted, dialog.result());
    }
  }
  plat::ui::SetMessageBoxHook(previous);
}

}  // namespace
}  // namespace station::settings::test
