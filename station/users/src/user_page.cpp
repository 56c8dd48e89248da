/*
 * The users settings page. Its left group lists names and descriptions, with add, edit and delete
 * buttons and a help link. Its right group shows the selected user, the channel list and six check
 * boxes for rights. Clicking a user row sets m_strSelUser. Clicking a channel row sets
 * m_nRightsCamera and shows that user's rights; after that, each box click writes all six boxes
 * back through the store on behalf of the logged-in user. Every dialog or deletion ends by
 * refilling the user list from the store.
 */
#include "station/users/user_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/controls/captions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/settings/help_link.h"
#include "station/users/user_dialogs.h"
#include "user_messages.h"

namespace station::users {
namespace {

// The text ids of the six boxes, in the same order as the UserRights fields that ShowRights reads
// and OnRightClicked writes.
constexpr std::array<uint32_t, 6> kRightTexts = {577, 578, 579, 580, 581, 700};

// A report list with full-row selection and grid lines, columns of the string table.
QTableWidget *MakeList(QWidget *parent, int id, std::initializer_list<std::pair<uint32_t, int>> columns) {
  auto *list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  plat::ui::SetControlId(list, id);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  // columnsWidth sums the column widths; for the user list this is 180 + 180 = 360.
  int column = 0, columnsWidth = 0;
  for (const auto &[text, width] : columns) {
    list->setHorizontalHeaderItem(column, new QTableWidgetItem(Res(text)));
    list->setColumnWidth(column++, width);
    columnsWidth += width;
  }
  // Wide enough to show every column whole beside the vertical scroll bar.
  list->setMinimumWidth(columnsWidth + 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  return list;
}

QPushButton *MakeButton(QWidget *parent, int id, uint32_t text) {
  auto *button = new QPushButton(Res(text), parent);
  plat::ui::SetControlId(button, id);
  button->setAutoDefault(false);  // Enter on the page presses nothing
  return button;
}

// A string_view need not be null-terminated, so its size is passed explicitly.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CUser_Setting::CUser_Setting(QWidget *parent, UserPageContext context)
    : SettingsPage(parent), ctx_(std::move(context)) {
  auto *layout = new QHBoxLayout(this);
  // Narrow margins on the page and inside its two groups leave room for both lists at the full
  // width of their columns.
  constexpr int kMargin = 4;
  // Only the left and right margins are narrowed; the top and bottom margins of the layout stay as
  // they were.
  layout->setContentsMargins(kMargin, layout->contentsMargins().top(), kMargin, layout->contentsMargins().bottom());

  auto *usersGroup = new QGroupBox(Res(566), this);
  plat::ui::SetControlId(usersGroup, 1261);
  auto *usersLayout = new QVBoxLayout(usersGroup);
  usersLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  userList_ = MakeList(usersGroup, page_id::kUserList, {{568, 180}, {569, 180}});
  usersLayout->addWidget(userList_);
  auto *buttons = new QHBoxLayout;
  add_ = MakeButton(usersGroup, page_id::kAdd, 570);
  edit_ = MakeButton(usersGroup, page_id::kEdit, 571);
  delete_ = MakeButton(usersGroup, page_id::kDelete, 572);
  for (QPushButton *b : {add_, edit_, delete_}) buttons->addWidget(b);
  usersLayout->addLayout(buttons);
  help_ = new vexo::controls::CLabel(usersGroup, page_id::kHelpLink);
  help_->setMinimumHeight(18);
  usersLayout->addWidget(help_);
  layout->addWidget(usersGroup, 1);

  auto *infoGroup = new QGroupBox(Res(567), this);
  plat::ui::SetControlId(infoGroup, 1262);
  auto *info = new QVBoxLayout(infoGroup);
  info->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  auto *who = new QHBoxLayout;
  auto *whoLabel = new QLabel(Res(573), infoGroup);
  plat::ui::SetControlId(whoLabel, 1166);
  selected_ = new QLabel(infoGroup);
  plat::ui::SetControlId(selected_, page_id::kSelectedUser);
  who->addWidget(whoLabel);
  who->addWidget(selected_, 1);
  info->addLayout(who);
  channelList_ = MakeList(infoGroup, page_id::kChannelList, {{574, 150}, {575, 180}});
  info->addWidget(channelList_);
  auto *boxes = new QGridLayout;
  // The boxes are laid out two per row, at row i/2 and column i%2, so box 5 sits at row 2, column
  // 1. They start disabled until ShowRights decides whether they can be edited.
  for (size_t i = 0; i < rights_.size(); ++i) {
    auto *box = new QCheckBox(Res(kRightTexts[i]), infoGroup);
    plat::ui::SetControlId(box, page_id::kFirstRight + static_cast<int>(i));
    box->setEnabled(false);
    rights_[i] = box;
    boxes->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
    connect(box, &QCheckBox::clicked, this, [this] { OnRightClicked(); });
  }
  info->addLayout(boxes);
  layout->addWidget(infoGroup, 1);

  connect(userList_, &QTableWidget::cellClicked, this, [this](int row, int) { OnUserClicked(row); });
  connect(userList_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnUserDoubleClicked(row); });
  connect(channelList_, &QTableWidget::cellClicked, this, [this](int, int) { OnChannelClicked(); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });

  FillUsers();
  FillChannels();
  // The comparison is exact. Edit stays enabled for everyone, while add and delete need the admin
  // name.
  const bool admin = LoggedInUser() == kAdminUser;
  add_->setEnabled(admin);
  delete_->setEnabled(admin);
  station::settings::SetUpHelpLink(*help_, ctx_.config->global.nSkinVariant);
}

std::string CUser_Setting::LoggedInUser() const { return std::string(TextOf(ctx_.config->global.szUser)); }

void CUser_Setting::Log(uint32_t textId) {
  // appendLog is optional; without it, nothing is logged.
  if (ctx_.appendLog) ctx_.appendLog(LoadResString(textId));
}

void CUser_Setting::FillUsers() {
  // Clearing first keeps repeated fills from duplicating rows.
  userList_->setRowCount(0);
  for (const UserListRow &row : ctx_.users->FillUserList(LoggedInUser()))
    AppendRow(userList_, {FromUtf8(row.name), FromUtf8(row.description)});
}

void CUser_Setting::FillChannels() {
  channelList_->setRowCount(0);
  // Without a channelCount callback the list stays empty. A larger reported count is capped at
  // kChannelCount, which is the bound used to index config->channels.
  const int count = ctx_.channelCount ? std::min(ctx_.channelCount(), kChannelCount) : 0;
  for (int c = 0; c < count; ++c)
    AppendRow(channelList_, {QString::number(c + 1), FromUtf8(TextOf(ctx_.config->channels[static_cast<size_t>(c)].szName))});
}

void CUser_Setting::OnUserClicked(int row) {
  if (row < 0 || row >= userList_->rowCount()) return;
  // Column 0 holds the name.
  m_strSelUser = Utf8(userList_->item(row, 0)->text());
  selected_->setText(userList_->item(row, 0)->text());
  // The boxes follow the chosen user, so a box click stores what it shows for that user.
  if (m_nRightsCamera != 0) ShowRights();
}

void CUser_Setting::OnUserDoubleClicked(int row) {
  if (row < 0 || row >= userList_->rowCount()) return;
  // The click handler runs first so the selected label and the boxes follow the row before the
  // edit dialog opens.
  OnUserClicked(row);
  EditRow(row);
}

void CUser_Setting::EditRow(int row) {
  // The name and description come from the row's cells. The list is refilled whether the dialog
  // was accepted or cancelled.
  CLocalUserModify dialog(this, *ctx_.users, LoggedInUser(), Utf8(userList_->item(row, 0)->text()),
                          Utf8(userList_->item(row, 1)->text()));
  dialog.exec();
  FillUsers();
}

void CUser_Setting::OnEdit() {
  const int row = userList_->currentRow();
  // A current row can exist without being selected, so the name cell must also be selected.
  if (row < 0 || !userList_->item(row, 0)->isSelected()) {
    ShowStringBox(this, text::kSelectUser, text::kWarning, plat::ui::MB_OK);
    return;
  }
  EditRow(row);
  // This is logged after the dialog closes, whichever button closed it.
  Log(691);
}

void CUser_Setting::OnAdd() {
  CRegLocal_User dialog(this, *ctx_.users, LoggedInUser());
  dialog.exec();
  FillUsers();
  Log(690);
}

void CUser_Setting::OnDelete() {
  // This is logged before the selection check, so even a refused delete attempt leaves a log line.
  Log(692);
  const int row = userList_->currentRow();
  if (row < 0 || !userList_->item(row, 0)->isSelected()) {
    ShowStringBox(this, text::kSelectUser, text::kWarning, plat::ui::MB_OK);
    return;
  }
  if (ShowStringBox(this, text::kAskDeleteUser, text::kWarning, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
      plat::ui::IDYES)
    return;
  // Only a kUserExists result shows a message; any other result is silent.
  if (ctx_.users->DeleteUserAs(LoggedInUser(), Utf8(userList_->item(row, 0)->text())) == kUserExists)
    ShowStringBox(this, text::kCannotDeleteAdmin, text::kWarning, plat::ui::MB_OK);
  // The row may be gone, so the selection is dropped. m_nRightsCamera keeps its value.
  m_strSelUser.clear();
  selected_->clear();
  FillUsers();
}

void CUser_Setting::OnChannelClicked() {
  // Rights cannot be shown until a user row has been clicked.
  if (m_strSelUser.empty()) {
    plat::ui::MessageBox(this, "请选择用户后进行设置用户权限", "警告", plat::ui::MB_OK);
    return;
  }
  // Every channel row shows and edits the rights of camera 1, which stand for the whole station.
  m_nRightsCamera = kStationRightsCamera;
  ShowRights();
}

void CUser_Setting::ShowRights() {
  UserRights rights;
  // Rights are always read for kStationRightsCamera, whatever channel row was clicked.
  const bool found = ctx_.users->QueryUserRights(m_strSelUser, kStationRightsCamera, rights);
  // "admin" has no rights row and may do everything; another user without a row may do nothing.
  if (!found) {
    const int all = m_strSelUser == kAdminUser ? 1 : 0;
    rights = UserRights{all, all, all, all, all, all};
  }
  const std::array<int, 6> values = {rights.preview, rights.cameraControl, rights.playback,
                                     rights.sysAdmin, rights.remote,        rights.exit};
  // The boxes are editable only when the user has a rights row and the logged-in user is admin. So
  // "admin" without a row shows every box ticked but disabled.
  const bool editable = found && LoggedInUser() == kAdminUser;
  for (size_t i = 0; i < rights_.size(); ++i) {
    rights_[i]->setChecked(values[i] != 0);
    rights_[i]->setEnabled(editable);
  }
}

void CUser_Setting::OnRightClicked() {
  // The boxes are read by index, in the same order as kRightTexts and the values array in
  // ShowRights.
  auto value = [this](size_t i) { return rights_[i]->isChecked() ? 1 : 0; };
  const UserRights rights{value(0), value(1), value(2), value(3), value(4), value(5)};
  // Before a channel row was clicked the camera is 0, which has no row: nothing is stored.
  ctx_.users->UpdateUserRightsAs(LoggedInUser(), m_strSelUser, m_nRightsCamera, rights);
}

void CUser_Setting::keyPressEvent(QKeyEvent *event) {
  // Both Return and keypad Enter are consumed; every other key goes to the base page.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  SettingsPage::keyPressEvent(event);
}

station::settings::SettingsPageFactory MakeUserPageFactory(UserPageContext context) {
  // The context is captured by value, so every page the factory builds gets its own copy.
  return [context](QWidget *parent) -> station::settings::SettingsPage * { return new CUser_Setting(parent, context); };
}

}  // namespace station::users
