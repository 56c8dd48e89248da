// The client's settings dialog, its local settings page and the disk manager, driven through
// their controls under the offscreen platform; what they save is read back from "config.dat".
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../station/core/tests/temp_program_folder.h"
#include "client/client_strings.h"
#include "client/settingsui/client_settings_dialog.h"
#include "client/settingsui/disk_manager_dialog.h"
#include "client/settingsui/local_settings_page.h"
#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "station/settings/free_disk_dialog.h"
#include "storage_fixture.h"
#include "platform/ui/message_box.h"
#include "client/client_strings.h"

namespace {

using client::settingsui::CPc_seting;
using client::settingsui::CSYS_Disk_Seting;
using client::test::FolderStorage;

// Drive sizes, the reserve and its expected stored value are all expressed in binary gigabytes.
constexpr uint64_t kGiB = 1ull << 30;

class ClientSettingsUi : public ::testing::Test {
 protected:
  // Three drives are registered: "d" with 1.5 GiB, and "e" and "f" with 100 GiB each.
  void SetUp() override {
    plat::ui::test::App();
    client::SetClientLanguage(1033);
    client::SetClientConfigDefaults(settings_);
    roots_[0] = storage_.AddDrive("d", 3 * kGiB / 2);
    roots_[1] = storage_.AddDrive("e", 100 * kGiB);
    roots_[2] = storage_.AddDrive("f", 100 * kGiB);
    drives_.EnumerateDrives();
  }
  std::vector<uint8_t> ConfigFile() {
    std::ifstream in(folder_.File("config.dat"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Reads a little-endian 32-bit value at 8 plus an offset into the global settings in
  // "config.dat". A file shorter than 7688 bytes, or a missing one, gives -12345, which no test
  // expects, so the check fails.
  int32_t Stored(size_t globalOffset) {
    const std::vector<uint8_t> file = ConfigFile();
    if (file.size() < 7688) return -12345;
    return static_cast<int32_t>(plat::GetLe32(file.data() + 8 + globalOffset));
  }
  static QPushButton *Button(QWidget *parent, int id) {
    return qobject_cast<QPushButton *>(plat::ui::FindControl(parent, id));
  }
  // Changing the check state is what makes the page react, as a user's click would.
  static void SetChecked(QTreeWidget *list, int row, bool checked) {
    list->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }

  station::TempProgramFolder folder_;
  FolderStorage storage_;
  std::string roots_[3];
  client::ClientSettings settings_{};
  client::RecordDrives drives_{settings_.global, storage_};
};

TEST_F(ClientSettingsUi, LocalPageListsDrivesInWholeGigabytes) {
  CPc_seting page(settings_, drives_);
  QTreeWidget *list = page.DriveList();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Disk");
  EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), roots_[0]);
  // Column 1 of the 1.5 GiB drive shows whole gigabytes rounded down.
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "1 G");  // 1.5 GiB free
  EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), "100 G");
  EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
  EXPECT_EQ(page.MinutesEdit()->text().toStdString(), "5");
  EXPECT_FALSE(Button(&page, 1002)->isVisibleTo(&page));
}

TEST_F(ClientSettingsUi, RecordFileTimeHoldsTheMinutesWithinOneToSixty) {
  CPc_seting page(settings_, drives_);
  const struct {
    const char *typed;
    int stored;
  } cases[] = {{"0", 5}, {"-3", 5}, {"text", 5}, {"61", 60}, {"1", 1}, {"30", 30}, {"12abc", 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    page.MinutesEdit()->setText(c.typed);
    QTest::mouseClick(Button(&page, 1004), Qt::LeftButton);
    EXPECT_EQ(settings_.global.nSegmentMinutes, c.stored);
    EXPECT_EQ(Stored(3640), c.stored);
    EXPECT_EQ(page.MinutesEdit()->text().toStdString(), c.typed);  // the edit keeps the text as typed
  }
}

TEST_F(ClientSettingsUi, UncheckingTheRecordDriveMovesTheNextFileToTheFollowingDrive) {
  CPc_seting page(settings_, drives_);
  EXPECT_EQ(drives_.NextRecordDrive(), roots_[0]);
  SetChecked(page.DriveList(), 0, false);
  EXPECT_EQ(settings_.global.DriveTable[0].bUse, 0);
  // The offset is 16 plus the row times 64 plus 60, matching the 16 + 2 * 64 + 60 used for row 2
  // below.
  EXPECT_EQ(Stored(16 + 60), 0);  // row 0's in-use flag in the file
  EXPECT_EQ(drives_.NextRecordDrive(), roots_[1]);
}

TEST_F(ClientSettingsUi, ReserveDialogStoresTheReserveAndSavesIt) {
  CPc_seting page(settings_, drives_);
  // The button click opens a modal dialog and blocks until it closes. The zero-delay timer
  // therefore runs inside the dialog's event loop, where it fills and confirms the dialog. An
  // ASSERT there only leaves the lambda.
  QTimer::singleShot(0, [] {
    auto *dialog = dynamic_cast<station::settings::CFree_disk_Set *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->SizeEdit()->text().toStdString(), "500");
    dialog->SizeEdit()->setText("1024");
    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
  });
  QTest::mouseClick(Button(&page, 1001), Qt::LeftButton);
  // The edit is in MiB: the default shows 500, and typing 1024 stores exactly 1 GiB. That value
  // fits in the 32 bits read back.
  EXPECT_EQ(settings_.global.qwReserveBytes, kGiB);
  EXPECT_EQ(Stored(2208), static_cast<int32_t>(kGiB));

  // A reserve above the largest drive (100 GiB) is refused with a message and changes nothing.
  std::vector<std::string> said;
  // The hook stands in for the message box so the refusal neither blocks nor shows. It records the
  // text and answers OK, and the old hook is put back afterwards.
  const auto previous = plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    said.push_back(text);
    return plat::ui::IDOK;
  });
  QTimer::singleShot(0, [] {
    auto *dialog = dynamic_cast<station::settings::CFree_disk_Set *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // 101 × 1024 MiB is 101 GiB, one more than the largest drive.
    dialog->SizeEdit()->setText(QString::number(101 * 1024));
    QTest::mouseClick(Button(dialog, 1), Qt::LeftButton);
  });
  QTest::mouseClick(Button(&page, 1001), Qt::LeftButton);
  plat::ui::SetMessageBoxHook(previous);
  EXPECT_EQ(said, std::vector<std::string>{client::ClientString(524)});
  EXPECT_EQ(settings_.global.qwReserveBytes, kGiB);
  EXPECT_EQ(Stored(2208), static_cast<int32_t>(kGiB));
}

TEST_F(ClientSettingsUi, DiskManagerTicksEveryDriveAgainAndConfirmClearsTheStartFlag) {
  {
    CPc_seting page(settings_, drives_);
    SetChecked(page.DriveList(), 1, false);
  }
  storage_.AddDrive("g", 10 * kGiB);  // a drive that appeared since
  CSYS_Disk_Seting manager(settings_, drives_);

  // Button 2 closes the manager as rejected. The snapshot below is taken before exec runs, so it
  // is the file as it was.
  QTimer::singleShot(0, [&manager] { QTest::mouseClick(Button(&manager, 2), Qt::LeftButton); });
  const std::vector<uint8_t> before = ConfigFile();
  EXPECT_EQ(manager.exec(), QDialog::Rejected);
  EXPECT_EQ(manager.DriveList()->topLevelItemCount(), 4);
  // Even after Cancel, drive 1 is ticked again in memory and the newly added drive is listed. Only
  // the file is left untouched.
  EXPECT_EQ(settings_.global.DriveTable[1].bUse, 1);
  EXPECT_EQ(settings_.global.bShowDiskManager, 1);
  EXPECT_EQ(ConfigFile(), before) << "Cancel saves nothing";

  QTimer::singleShot(0, [this, &manager] {
    SetChecked(manager.DriveList(), 2, false);
    QTest::mouseClick(Button(&manager, 1), Qt::LeftButton);
  });
  EXPECT_EQ(manager.exec(), QDialog::Accepted);
  EXPECT_EQ(settings_.global.DriveTable[2].bUse, 0);
  // After confirming, the file holds 0 at offset 4, 4 at offset 8 and row 2's in-use flag cleared.
  EXPECT_EQ(Stored(4), 0);
  EXPECT_EQ(Stored(8), 4);
  EXPECT_EQ(Stored(16 + 2 * 64 + 60), 0);
}

TEST_F(ClientSettingsUi, SettingsDialogShowsItsThreeTabsAndSavesOnOk) {
  std::vector<std::string> log;
  // The hook catches the log lines written while the dialog is built. No channel-map page factory
  // is given, which gives exactly the one line checked below.
  auto previous = plat::SetDebugOutputHook([&log](std::string_view line) { log.emplace_back(line); });
  int refreshed = 0;
  client::settingsui::ClientSettingsPages pages;
  pages.addressBook = [](QWidget *parent) { return new QWidget(parent); };
  pages.refreshChannelMap = [&refreshed](QWidget *) { ++refreshed; };
  client::settingsui::sys_conf dialog(settings_, drives_, pages, QRect(100, 100, 640, 480));
  plat::SetDebugOutputHook(previous);

  QTabWidget *tabs = dialog.Tabs();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "CH Information");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Service Address");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "System Setting");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(dialog.geometry(), QRect(100, 100, 640, 480));
  EXPECT_EQ(log, std::vector<std::string>{"client settings: the channel map page is missing"});

  tabs->setCurrentIndex(2);
  tabs->setCurrentIndex(0);
  // Switching to the third tab and back to the first refreshes the channel map exactly once.
  EXPECT_EQ(refreshed, 1);

  // The value is changed after the dialog was built. Finding 9 in the file shows that OK saves the
  // settings as they stand at that moment.
  settings_.global.nLoopSeconds = 9;
  dialog.show();
  QTest::mouseClick(Button(&dialog, 1), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Stored(3636), 9);
}

}  // namespace
