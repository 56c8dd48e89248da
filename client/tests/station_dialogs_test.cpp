// The station and channel dialogs offscreen, driven through their controls: what they write to the
// address book is read back with the sqlite3 shell, the window assignments from "config.dat", and
// the probe talks to the station's live server on loopback fed by the device simulator.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "client/client_strings.h"
#include "client/settingsui/client_settings_dialog.h"
#include "client_parts.h"
#include "client/stationui/address_book_page.h"
#include "client/stationui/channel_map_page.h"
#include "client/stationui/station_edit_dialog.h"
#include "live_station_fixture.h"
#include "platform/byte_order.h"
#include "platform/debug_output.h"
#include "platform/socket.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_app.h"
#include "sqlite_shell.h"
#include "temp_program_folder.h"

namespace client::stationui {
namespace {

using plat::ui::FindControl;

// Message boxes answered by the test: what was asked, and the answer it gets.
struct Boxes {
  // Installs a hook that records each message box's text and answers it with `answer`. The hook
  // refers to this object, so it only works while the object lives. The previous hook is kept so
  // the destructor can put it back.
  Boxes() {
    // `answer` is read when each box is shown, not when the hook is installed. Changing it between
    // calls, as the delete case does, affects the next box.
    previous = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &, unsigned) {
      texts.push_back(text);
      return answer;
    });
  }
  ~Boxes() { plat::ui::SetMessageBoxHook(previous); }
  std::vector<std::string> texts;
  int answer = plat::ui::IDOK;
  plat::ui::MessageBoxHook previous;
};

// Runs act on the next modal dialog once it is shown (the dialog is started after this call).
void WhenModal(std::function<void(QWidget *)> act) {
  // A zero-interval timer fires on every pass of whichever event loop is running. That includes
  // the loop a modal dialog's exec starts, so `act` runs inside the dialog's own loop. The timer
  // has no parent and is freed by deleteLater.
  auto *timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget *modal = QApplication::activeModalWidget();
    // Ticks before any modal dialog is shown do nothing, so the timer keeps polling until the
    // dialog appears.
    if (!modal) return;
    // The timer stops before `act` runs. `act` may itself spin an event loop, for example when a
    // click raises a message box, and a still-running timer would then fire again on that box.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start(0);
}

// qobject_cast yields null when the control is not a line edit. Click presses at the control's
// centre.
QLineEdit *EditOf(QWidget *dialog, int id) { return qobject_cast<QLineEdit *>(FindControl(dialog, id)); }
void Click(QWidget *dialog, int id) { QTest::mouseClick(FindControl(dialog, id), Qt::LeftButton); }

// The address book's rows as the sqlite3 shell reads them.
std::string Rows(const std::string &book) {
  // The shell prints one line per row with fields joined by '|'. Ordering by ID lists stations in
  // the order they were added.
  station::SqliteShell shell(book);
  shell.Send("SELECT DVR_NAME,ADMIN_ID,ADMIN_PS,DVR_IP,DVR_CH_NUM,DVR_PrePort,DVR_RemotePort,DVR_MsgPort "
             "FROM DVR_CLIENT ORDER BY ID;\n");
  return shell.Finish();
}

// Window w's station and channel as stored in "config.dat" (record offsets 104 and 108).
std::pair<int, int> StoredWindow(const std::string &configFile, int window) {
  // The whole file is read. A missing file gives an empty vector and so fails the size check
  // below.
  std::ifstream in(configFile, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // Each window has one fixed-size record. For example, window 2 starts at kWindowSlotOffset + 2 *
  // kWindowSlotSize.
  const size_t at = kWindowSlotOffset + static_cast<size_t>(window) * kWindowSlotSize;
  // A short or missing file yields {-100, -100}, a pair none of the cases expects, so the
  // comparison fails visibly.
  if (file.size() < at + kWindowSlotSize) return {-100, -100};
  return {static_cast<int32_t>(plat::GetLe32(file.data() + at + 104)),
          static_cast<int32_t>(plat::GetLe32(file.data() + at + 108))};
}

class StationDialogs : public ::testing::Test {
 protected:
  // Runs after the members exist, so the store is opened while folder_ is the program folder.
  // Because store_ is declared after folder_, the store is also destroyed before the folder goes.
  void SetUp() override {
    plat::ui::test::App();
    // Sets the language whose texts the cases compare against.
    SetClientLanguage(1033);
    SetClientConfigDefaults(settings_);
    store_.emplace();
  }
  std::string Book() const { return folder_.File(kAddressBookFile); }
  std::string Config() const { return folder_.File("config.dat"); }
  // Changes only the in-memory settings; "config.dat" is written only when a page saves.
  void Assign(int window, int station, int channel) {
    settings_.windowSlots[window].nStation = station;
    settings_.windowSlots[window].nRemoteChannel = channel;
  }
  // A right click on the list at a point of its viewport: the press, then the menu request the
  // window system makes of it.
  static QMenu *RightClick(vexo::controls::CComboListCtrl *list, const QPoint &at) {
    // The click selects or clears the row under the point. The context-menu event is then sent
    // synchronously, the way the window system would request the menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    // Yields null when the handler shows no popup, which the callers' ASSERT_NE catches.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
  }
  // A point inside the cell of a shown list.
  static QPoint Cell(vexo::controls::CComboListCtrl *list, int row, int column) {
    // visualItemRect is empty for a row that is not laid out, hence the need for a shown list.
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // The point is 5 pixels into the column's section, at the row's vertical middle, so it lands
    // inside that cell.
    return QPoint(list->header()->sectionViewportPosition(column) + 5, rect.center().y());
  }

  station::TempProgramFolder folder_;
  ClientSettings settings_{};
  std::optional<StationStore> store_;
};

TEST_F(StationDialogs, AddFromTheMenuStoresTheDefaultsAndListsTheStation) {
  CCLIENT_ADDRESS page(*store_, settings_);
  page.resize(820, 300);
  page.show();
  EXPECT_EQ(page.List()->headerItem()->text(4).toStdString(), "MSG Port");

  // A right click with no row selected offers only Add.
  QMenu *menu = RightClick(page.List(), QPoint(40, 40));
  ASSERT_NE(menu, nullptr);
  // With nothing selected there are two actions, and the second one is disabled.
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Add Addres");
  EXPECT_FALSE(menu->actions()[1]->isEnabled());

  // The wait is registered before the trigger, because the command runs the dialog modally and
  // blocks until it closes.
  WhenModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<CAddr_Client_Address *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Add Address");
    EXPECT_FALSE(dialog->GetButton()->isVisible());
    EXPECT_EQ(EditOf(dialog, kPasswordEditId)->echoMode(), QLineEdit::Password);
    // Control 1 ends the dialog with its values kept, as the row read back afterwards shows.
    Click(dialog, 1);
  });
  menu->actions()[0]->trigger();
  menu->close();
  QCoreApplication::processEvents();  // the queued command runs the dialog

  // The row holds the dialog's untouched defaults, including an empty password.
  EXPECT_EQ(Rows(Book()), "test|admin||192.168.1.x|8|9600|9601|9602\n");
  ASSERT_EQ(page.List()->topLevelItemCount(), 1);
  EXPECT_EQ(page.List()->topLevelItem(0)->text(1).toStdString(), "192.168.1.x");
  EXPECT_EQ(page.List()->topLevelItem(0)->text(5).toStdString(), "admin");
}

TEST_F(StationDialogs, DoubleClickEditsTheStationAndCancelWritesNothing) {
  // InsertStation returns 1 on success, as the cases in the store's own file show.
  ASSERT_EQ(1, store_->InsertStation("Gate", "op", "s3cret", "10.0.0.5", 4, 9000, 9001, 9002));
  ASSERT_EQ(1, store_->InsertStation("Yard", "admin", "pw", "10.0.0.6", 8, 9600, 9601, 9602));
  CCLIENT_ADDRESS page(*store_, settings_);
  page.resize(820, 300);
  page.show();

  WhenModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<CAddr_Client_Address *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Modify Address");
    EXPECT_TRUE(dialog->GetButton()->isVisible());
    EXPECT_EQ(EditOf(dialog, kNameEditId)->text().toStdString(), "Yard");
    EXPECT_EQ(EditOf(dialog, kPasswordEditId)->text().toStdString(), "pw");
    EXPECT_EQ(EditOf(dialog, kPasswordEditId)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(EditOf(dialog, kPlaybackPortEditId)->text().toStdString(), "9601");
    EditOf(dialog, kNameEditId)->setText("Yard's gate");  // an apostrophe is stored as typed
    EditOf(dialog, kViewPortEditId)->setText("9700");
    EditOf(dialog, kChannelEditId)->setText("16");
    Click(dialog, 1);
  });
  // Double-clicking row 1 opens the modify dialog for "Yard". Only the view port and channel count
  // change, so the playback and info ports read back unchanged.
  QTest::mouseDClick(page.List()->viewport(), Qt::LeftButton, {}, Cell(page.List(), 1, 2));
  EXPECT_EQ(Rows(Book()), "Gate|op|s3cret|10.0.0.5|4|9000|9001|9002\nYard's gate|admin|pw|10.0.0.6|16|9700|9601|9602\n");
  EXPECT_EQ(page.List()->topLevelItem(1)->text(0).toStdString(), "Yard's gate");

  WhenModal([](QWidget *modal) {
    EditOf(modal, kNameEditId)->setText("Never stored");
    // Control 2 closes the dialog without storing the changed name, so the rows read back are
    // unchanged.
    Click(modal, 2);
  });
  QTest::mouseDClick(page.List()->viewport(), Qt::LeftButton, {}, Cell(page.List(), 0, 0));
  EXPECT_EQ(Rows(Book()), "Gate|op|s3cret|10.0.0.5|4|9000|9001|9002\nYard's gate|admin|pw|10.0.0.6|16|9700|9601|9602\n");

  // An edit dialog for a station that is not in the list opens nothing.
  store_->selectedIndex = 7;
  plat::DebugCapture log;
  CAddr_Client_Address stale(*store_, kEditStation);
  // exec returns Rejected without showing anything, and the reason goes only to the debug output.
  EXPECT_EQ(stale.exec(), QDialog::Rejected);
  EXPECT_TRUE(log.Contains("not in the address book")) << log.Text();
}

TEST_F(StationDialogs, DeleteAsksFirstAndKeepsEveryOtherWindowOnItsOwnStation) {
  // Three stations, A, B and C, at indexes 0, 1 and 2.
  for (const char *name : {"A", "B", "C"}) ASSERT_EQ(1, store_->InsertStation(name, "u", "p", "10.0.0.1", 4, 1, 2, 3));
  Assign(0, 0, 2);
  Assign(1, 1, 0);
  Assign(2, 2, 3);
  Assign(3, 1, 1);
  Assign(4, 9, 1);  // beyond the list: stays beyond it
  CCLIENT_ADDRESS page(*store_, settings_);
  page.resize(820, 300);
  page.show();
  // Selecting row 1, "B", enables the second menu action and makes B the station the delete
  // removes.
  QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, Cell(page.List(), 1, 0));

  QMenu *menu = RightClick(page.List(), Cell(page.List(), 1, 0));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  menu->close();

  Boxes boxes;
  boxes.answer = plat::ui::IDNO;
  // OnDelete is called directly rather than through the menu. The IDNO answer leaves the book, the
  // settings and the config file untouched.
  page.OnDelete();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Delete the address \"B\"?"});
  EXPECT_EQ(Rows(Book()), "A|u|p|10.0.0.1|4|1|2|3\nB|u|p|10.0.0.1|4|1|2|3\nC|u|p|10.0.0.1|4|1|2|3\n");
  EXPECT_EQ(settings_.windowSlots[1].nStation, 1);
  EXPECT_FALSE(std::filesystem::exists(Config())) << "a cancelled delete saves nothing";

  boxes.answer = plat::ui::IDYES;
  // Row 1 is selected again before the confirmed delete.
  QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, Cell(page.List(), 1, 0));
  page.OnDelete();
  EXPECT_EQ(Rows(Book()), "A|u|p|10.0.0.1|4|1|2|3\nC|u|p|10.0.0.1|4|1|2|3\n");
  ASSERT_EQ(page.List()->topLevelItemCount(), 2);
  // Removing index 1 changes each window as follows. Windows on station 0 keep it. Windows on
  // station 1 become {-1, -1}, channel included. Higher stations move down one, so (2, 3) becomes
  // (1, 3) and 9 becomes 8. Window 5, never assigned, reads {-1, -1}.
  const std::pair<int, int> expected[] = {{0, 2}, {-1, -1}, {1, 3}, {-1, -1}, {8, 1}, {-1, -1}};
  for (int w = 0; w < 6; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(StoredWindow(Config(), w), expected[w]);
  }
}

TEST_F(StationDialogs, TextsFitTheirFieldsAtACharacterBoundaryAndPortsOutsideTheirRangeAreRefused) {
  // e20 is 20 characters but 40 bytes.
  const std::string e20 = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "\xC3\xA9";  // é, two bytes each
    return s;
  }();
  // The edits hold at most 31 bytes and cut only at a character boundary. The name keeps 31 of 40
  // bytes. e20 keeps 30 bytes, because a 31st byte would split a two-byte character. 30 bytes plus
  // a three-byte character would reach byte 33, so that character is dropped. 27 bytes plus a
  // four-byte character is exactly 31 and fits.
  const struct {
    int edit;
    std::string typed, kept;
  } texts[] = {
      {kNameEditId, std::string(40, 'a'), std::string(31, 'a')},
      {kUserEditId, e20, e20.substr(0, 30)},
      {kPasswordEditId, std::string(30, 'p') + "\xE4\xB8\xAD", std::string(30, 'p')},  // 中 would end at byte 33
      {kAddressEditId, std::string(29, '1') + "\xF0\x9F\x98\x80", std::string(29, '1')},  // a 4-byte character
      {kAddressEditId, std::string(27, '1') + "\xF0\x9F\x98\x80", std::string(27, '1') + "\xF0\x9F\x98\x80"},
  };
  for (const auto &c : texts) {
    SCOPED_TRACE(c.typed);
    // A fresh dialog per case, so each edit starts empty.
    CAddr_Client_Address dialog(*store_, kAddStation);
    EditOf(&dialog, c.edit)->setText(QString::fromStdString(c.typed));
    EXPECT_EQ(EditOf(&dialog, c.edit)->text().toStdString(), c.kept);
  }

  // Accepted ports are 1 through 65535, and blanks around the number are allowed, as " 8000 "
  // shows. Zero, out-of-range, negative, empty and trailing-letter texts are refused.
  const struct {
    const char *view, *playback, *info;
    bool refused;
  } ports[] = {
      {"0", "9601", "9602", true},      {"65536", "9601", "9602", true}, {"-1", "9601", "9602", true},
      {"", "9601", "9602", true},       {"80x", "9601", "9602", true},   {"9600", "abc", "9602", true},
      {"9600", "9601", "999999", true}, {"1", "65535", " 8000 ", false}, {"9600", "9601", "9602", false},
  };
  Boxes boxes;
  int stored = 0;
  for (const auto &c : ports) {
    SCOPED_TRACE(std::string(c.view) + "/" + c.playback + "/" + c.info);
    boxes.texts.clear();
    CAddr_Client_Address dialog(*store_, kAddStation);
    dialog.show();
    EditOf(&dialog, kViewPortEditId)->setText(c.view);
    EditOf(&dialog, kPlaybackPortEditId)->setText(c.playback);
    EditOf(&dialog, kInfoPortEditId)->setText(c.info);
    Click(&dialog, 1);
    if (c.refused) {
      EXPECT_EQ(boxes.texts, std::vector<std::string>{"The port must be a number from 1 to 65535"});
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    } else {
      EXPECT_TRUE(boxes.texts.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      ++stored;
    }
    // Reloading from the file shows that a refused port stores nothing: the count rises only for
    // accepted cases.
    store_->LoadStations();
    EXPECT_EQ(store_->Count(), stored);
  }
  EXPECT_EQ(Rows(Book()), "test|admin||192.168.1.x|8|1|65535|8000\ntest|admin||192.168.1.x|8|9600|9601|9602\n");

  // The channel count takes the leading number, 0 for none; the text fields reach the book whole.
  const struct {
    const char *typed;
    int value;
  } counts[] = {{"12abc", 12}, {"abc", 0}, {"99999999999", 2147483647}};
  for (const auto &c : counts) EXPECT_EQ(LeadingNumber(c.typed), c.value) << c.typed;
  CAddr_Client_Address dialog(*store_, kAddStation);
  // 41 bytes are typed. The edit keeps 30 bytes, because the 31st would split an "é", and that is
  // what reaches the book.
  EditOf(&dialog, kNameEditId)->setText(QString::fromStdString(e20 + "x"));
  EditOf(&dialog, kChannelEditId)->setText("12abc");
  dialog.show();
  Click(&dialog, 1);
  store_->LoadStations();
  // Two stations from the port cases plus this one.
  ASSERT_EQ(store_->Count(), 3);
  EXPECT_EQ(std::string(store_->At(2)->name), e20.substr(0, 30));
  EXPECT_EQ(store_->At(2)->channelCount, 12);
}

TEST_F(StationDialogs, ChannelPageMapsAWindowToAStationChannelAndSavesIt) {
  for (const char *name : {"Dup", "Dup", "Other"}) ASSERT_EQ(1, store_->InsertStation(name, "u", "p", "10.0.0.1", 4, 1, 2, 3));
  Assign(5, 1, 3);
  Assign(6, 7, 2);  // beyond the list: no station shown
  CCH_INFO page(*store_, settings_);
  page.resize(620, 500);
  page.show();
  vexo::controls::CComboListCtrl *list = page.List();
  // One row per window, labelled CH1 through CH36.
  ASSERT_EQ(list->topLevelItemCount(), 36);
  EXPECT_EQ(list->topLevelItem(35)->text(0).toStdString(), "CH36");
  EXPECT_EQ(list->topLevelItem(5)->text(1).toStdString(), "Dup");
  // Stored channel 3 is shown as "CH4", so the shown channel numbers are one higher than the
  // stored ones.
  EXPECT_EQ(list->topLevelItem(5)->text(2).toStdString(), "CH4");
  EXPECT_EQ(list->topLevelItem(6)->text(1).toStdString(), "");
  EXPECT_EQ(list->topLevelItem(6)->text(2).toStdString(), "");

  // Opens the drop-down of a cell (the first click focuses the row), picks text and ends the edit.
  auto choose = [list](int row, int column, const QString &text, Qt::Key key = Qt::Key_Return) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Cell(list, row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Cell(list, row, column));
    auto *combo = dynamic_cast<vexo::controls::CInPlaceCombo *>(list->ActiveEditor());
    if (!combo) return QStringList();
    const QStringList items = combo->m_items;
    if (key != Qt::Key_Escape) combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    QTest::keyClick(combo, key);
    return items;
  };

  EXPECT_EQ(choose(0, 1, "Other"), (QStringList{"Dup", "Dup", "Other"}));
  // Each finished edit saves "config.dat" at once. A new station leaves the channel at -1 until
  // one is chosen.
  EXPECT_EQ(StoredWindow(Config(), 0), std::make_pair(2, -1));
  const QStringList channels = choose(0, 2, "CH3");
  ASSERT_EQ(channels.size(), 36);
  EXPECT_EQ(channels.back().toStdString(), "CH36");
  EXPECT_EQ(StoredWindow(Config(), 0), std::make_pair(2, 2));
  // Another station keeps the channel; of two equal names the first is chosen.
  choose(0, 1, "Dup");
  // Both rows read "Dup". Window 0 moves to station 0, the first of the two, and keeps channel 2.
  EXPECT_EQ(StoredWindow(Config(), 0), std::make_pair(0, 2));

  // An edit that ends on the name already shown keeps the window on its own station.
  choose(5, 1, "", Qt::Key_Escape);
  choose(5, 2, "CH1");
  EXPECT_EQ(StoredWindow(Config(), 5), std::make_pair(1, 0));

  // Refresh shows the assignments again from the records.
  Assign(0, 2, 35);
  page.Refresh();
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "Other");
  EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "CH36");
}

TEST_F(StationDialogs, TheMainWindowsSettingsDialogCarriesBothPages) {
  ASSERT_EQ(1, store_->InsertStation("Gate", "op", "pw", "10.0.0.5", 4, 9000, 9001, 9002));
  auto players = std::make_unique<std::array<CPlayer, kWindowCount>>();
  app::ClientParts parts(*store_, *players);
  parts.LoadClientConfig();
  // Window 2 is put on the one station before the dialog opens, so the channel tab shows "Gate"
  // for it.
  parts.Settings().windowSlots[2].nStation = 0;
  WhenModal([&parts](QWidget *modal) {
    auto *dialog = dynamic_cast<settingsui::sys_conf *>(modal);
    ASSERT_NE(dialog, nullptr);
    // Tab 0 holds the channel page and tab 1 the address page.
    auto *channels = dynamic_cast<CCH_INFO *>(dialog->Tabs()->widget(0));
    auto *addresses = dynamic_cast<CCLIENT_ADDRESS *>(dialog->Tabs()->widget(1));
    ASSERT_NE(channels, nullptr);
    ASSERT_NE(addresses, nullptr);
    EXPECT_EQ(channels->List()->topLevelItem(2)->text(1).toStdString(), "Gate");
    EXPECT_EQ(addresses->List()->topLevelItem(0)->text(0).toStdString(), "Gate");
    // Selecting the channel tab again shows what changed meanwhile.
    parts.Settings().windowSlots[2].nStation = -1;
    dialog->Tabs()->setCurrentIndex(1);
    dialog->Tabs()->setCurrentIndex(0);
    EXPECT_EQ(channels->List()->topLevelItem(2)->text(1).toStdString(), "");
    dialog->reject();
  });
  // OpenSettings returns true here even though the dialog was rejected.
  EXPECT_TRUE(parts.OpenSettings());
}

// ---- The probe against a station on loopback ------------------------------------------------------

class StationProbeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::test::App();
    SetClientLanguage(1033);
    // station_ is constructed before SetUp runs, so the store opens the book in the station's
    // program folder.
    store_.emplace();  // in the station's program folder
    ASSERT_EQ(1, store_->InsertStation("unnamed", "admin", "typed", "127.0.0.1", 1, 9600, 9601, 9602));
    // Index 0 is the only station, and it is the entry the edit dialog loads.
    store_->selectedIndex = 0;
  }
  // Runs Get with the address, port and password; the message shown.
  std::string Get(CAddr_Client_Address &dialog, const char *address, int port, const char *password) {
    // A Boxes per call keeps each call's messages separate.
    Boxes boxes;
    EditOf(&dialog, kAddressEditId)->setText(address);
    EditOf(&dialog, kViewPortEditId)->setText(QString::number(port));
    EditOf(&dialog, kPasswordEditId)->setText(password);
    Click(&dialog, kGetButtonId);
    // Anything other than exactly one box is returned as a count, so a missing or extra box shows
    // in the failure.
    return boxes.texts.size() == 1 ? boxes.texts[0] : "(" + std::to_string(boxes.texts.size()) + " boxes)";
  }

  client::test::LiveStation station_;
  std::optional<StationStore> store_;
};

TEST_F(StationProbeDialog, GetLearnsTheStationNameAndChannelsAndReportsRefusalsAndClosedPorts) {
  plat::DebugCapture log;
  CAddr_Client_Address dialog(*store_, kEditStation);
  dialog.show();

  EXPECT_EQ(Get(dialog, "127.0.0.1", station_.Port(), "guess"), "User or password is incorrect");
  // A refused login leaves the name field as it was.
  EXPECT_EQ(EditOf(&dialog, kNameEditId)->text().toStdString(), "unnamed");

  // Bound to a system-chosen port but never listening, so a connection there fails. Keeping the
  // socket alive keeps that port taken.
  plat::Socket unused = plat::Socket::Tcp();
  ASSERT_TRUE(unused.Bind("127.0.0.1", 0));
  EXPECT_EQ(Get(dialog, "127.0.0.1", unused.LocalPort(), client::test::kAdminPassword),
            "Service connect fail. please check the port or ip address");

  EXPECT_EQ(Get(dialog, "127.0.0.1", station_.Port(), client::test::kAdminPassword),
            "Success to get the service information");
  // On success the name and channel count are filled in from the live station.
  EXPECT_EQ(EditOf(&dialog, kNameEditId)->text().toStdString(), "Yard");
  EXPECT_EQ(EditOf(&dialog, kChannelEditId)->text().toInt(), client::test::kStationChannels);

  Click(&dialog, 1);
  // The accepted dialog stores the learned name and channel count together with the port that was
  // typed.
  EXPECT_EQ(Rows(station_.Station().Folder().File(kAddressBookFile)),
            "Yard|admin|adminpw|127.0.0.1|4|" + std::to_string(station_.Port()) + "|9601|9602\n");
  // The admin password typed into the dialog must not appear in any debug output.
  EXPECT_FALSE(log.Contains(client::test::kAdminPassword)) << "a password reached the log";
}

}  // namespace
}  // namespace client::stationui
