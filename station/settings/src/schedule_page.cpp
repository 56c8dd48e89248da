/*
 * Builds the record schedule page: a channel picker, a timed or motion record-type choice, a
 * colour legend and two grids of 24 hours by seven weekdays, one for the record week and one for
 * the alarm week. Each grid reaches the current channel's week arrays through its m_week callback
 * and saves through m_save, so m_nChannel decides which channel any cell edit lands in. Switching
 * channel repaints both grids and the radio buttons from the stored config. The record-type
 * buttons and the copy button change ChannelConfig fields, start or stop motion work through the
 * alarms context, and save at once.
 */
#include "station/settings/schedule_page.h"

#include "page_helpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/controls/captions.h"
#include "platform/controls/list_controls.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/string_table.h"
#include "station/settings/help_link.h"

namespace station::settings {

namespace {

using plat::ui::SetControlId;
using vexo::controls::CLabel;
using vexo::controls::CSortListCtrl;

// Template ids given to each control through Made or the CLabel and CSortListCtrl constructors.
enum : int {
  kScheduleGroup = 1170, kChannelLabel = 1171, kChannelList = 1039, kCopyToAll = 1001, kTypeGroup = 1273,
  kTimedRadio = 1271, kMotionRadio = 1272, kRecordGroup = 1269, kRecordGrid = 1102, kAlarmGroup = 1232,
  kAlarmGrid = 1103, kRecordLegend = 1104, kNoRecordLegend = 1105, kScheduleHelpLink = 1106,
};

constexpr int kWeekdays = 7;
constexpr int kHours = 24;
const QColor kScheduled(255, 0, 0);
const QColor kUnscheduled(0, 0, 255);
// Entries are split by ';', each a heading and a width: first the day-name column, 60 wide, whose
// %s is replaced by string 609 below, then hour columns 0 to 23, each 28 wide, 732 in all.
constexpr const char *kHeadings =
    "%s,60;0,28;1,28;2,28;3,28;4,28;5,28;6,28;7,28;8,28;9,28;10,28;11,28;12,28;13,28;14,28;15,28;16,28;17,28;18,28;19,"
    "28;20,28;21,28;22,28;23,28";



CLabel *Legend(QWidget *parent, int id, uint32_t textId, const QColor &background) {
  auto *label = new CLabel(parent, id);
  label->m_hBrush = QBrush(background);
  label->m_crText = QColor(0, 0, 0);
  label->SetFontBold();
  label->SetText(ResText(textId));
  label->setMinimumSize(100, 22);
  return label;
}

// Hour h of weekday d is painted from bit h of week[d]: a set bit is red, a clear bit blue. The
// column is h+1 because column 0 holds the day names, so week[d] = 0x3 paints hours 0 and 1 red.
void PaintWeek(CSortListCtrl &grid, const uint32_t (&week)[kWeekdays]) {
  for (int d = 0; d < kWeekdays; ++d)
    for (int h = 0; h < kHours; ++h) grid.SetCellColour(h + 1, d, (week[d] >> h) & 1u ? kScheduled : kUnscheduled);
}

}  // namespace

CPlan_Seting::CPlan_Seting(SchedulePageContext context, QWidget *parent) : SettingsPage(parent), m_ctx(std::move(context)) {
  // 1. Texts, the channel list on entry 0.
  auto *schedule = Made(new QGroupBox(ResText(456), this), kScheduleGroup);
  m_channelList = Made(new QComboBox(schedule), kChannelList);
  const std::string ch = LoadResString(455);
  for (int c = 0; c < kChannelCount; ++c) {
    char text[64];
    // Each entry reads string 455 and then a two-digit one-based number, so index 0 is shown as
    // 01.
    std::snprintf(text, sizeof text, "%s %02d", ch.c_str(), c + 1);
    m_channelList->addItem(QString::fromStdString(text));
  }
  m_channelList->setCurrentIndex(0);
  // Set directly because setCurrentIndex runs before the currentIndexChanged connection at the
  // end, so OnChannelChanged never fires for it.
  m_nChannel = 0;
  auto *copy = Made(new QPushButton(ResText(457), schedule), kCopyToAll);
  auto *scheduleLayout = new QHBoxLayout(schedule);
  scheduleLayout->addWidget(Made(new QLabel(ResText(526), schedule), kChannelLabel));
  scheduleLayout->addWidget(m_channelList);
  scheduleLayout->addWidget(copy);

  auto *type = Made(new QGroupBox(ResText(649), this), kTypeGroup);
  m_timed = Made(new QRadioButton(ResText(650), type), kTimedRadio);
  m_motion = Made(new QRadioButton(ResText(651), type), kMotionRadio);
  auto *typeLayout = new QHBoxLayout(type);
  typeLayout->addWidget(m_timed);
  typeLayout->addWidget(m_motion);

  auto *legends = new QWidget(this);
  auto *legendLayout = new QHBoxLayout(legends);
  // 5. The legend: red "Record", blue "No Recoder", black bold text.
  legendLayout->addWidget(Legend(legends, kRecordLegend, 458, kScheduled));
  legendLayout->addWidget(Legend(legends, kNoRecordLegend, 459, kUnscheduled));
  auto *help = new CLabel(legends, kScheduleHelpLink);
  help->setMinimumSize(60, 20);
  legendLayout->addWidget(help);
  legendLayout->addStretch(1);

  // 2. Both grids: headings, the seven weekdays; 1102 edits the timed week, 1103 the alarm week.
  const QString headings = QString(kHeadings).replace("%s", ResText(609));
  auto makeGrid = [&](int groupId, uint32_t titleId, int gridId, int kind) {
    auto *group = Made(new QGroupBox(ResText(titleId), this), groupId);
    auto *grid = new CSortListCtrl(group, gridId);
    grid->SetHeadings(headings);
    // One row per weekday, from strings 610 to 616: seven rows, matching kWeekdays.
    for (uint32_t day = 610; day <= 616; ++day) grid->AddItem({ResText(day)});
    grid->m_nWeekKind = kind;
    // Resolved at each edit rather than captured once, so a cell always edits the channel selected
    // at that moment; kind 0 is the record week, 1 the alarm week.
    grid->m_week = [this](int k) -> uint32_t * {
      ChannelConfig &c = Channel(m_nChannel);
      return k == 0 ? c.dwRecordWeek : k == 1 ? c.dwAlarmWeek : nullptr;
    };
    grid->m_save = [this] { Save(); };
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized to show all 24 hour columns and 7 rows exactly with scroll bars off: 60 + 24 × 28 =
    // 732 pixels, plus both frames.
    grid->setFixedSize(60 + kHours * 28 + 2 * grid->frameWidth(),
                       grid->header()->sizeHint().height() + kWeekdays * grid->sizeHintForRow(0) + 2 * grid->frameWidth());
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(grid);
    return std::pair{group, grid};
  };
  QGroupBox *recordGroup = nullptr, *alarmGroup = nullptr;
  std::tie(recordGroup, m_recordGrid) = makeGrid(kRecordGroup, 605, kRecordGrid, 0);
  std::tie(alarmGroup, m_alarmGrid) = makeGrid(kAlarmGroup, 617, kAlarmGrid, 1);

  auto *top = new QHBoxLayout;
  top->addWidget(schedule);
  top->addWidget(type);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(legends);
  layout->addWidget(recordGroup);
  layout->addWidget(alarmGroup);
  layout->addStretch(1);

  // 3, 4. Channel 0's record type and weeks.
  ShowRecordType();
  PaintGrids();

  // 6. The help link.
  SetUpHelpLink(*help, m_ctx.config.global.nSkinVariant);

  connect(m_channelList, &QComboBox::currentIndexChanged, this, [this](int index) { OnChannelChanged(index); });
  connect(copy, &QPushButton::clicked, this, [this] { OnCopyToAll(); });
  connect(m_timed, &QRadioButton::clicked, this, [this](bool checked) { OnTimedRecord(checked); });
  connect(m_motion, &QRadioButton::clicked, this, [this](bool checked) { OnMotionRecord(checked); });
}

void CPlan_Seting::Save() {
  if (m_ctx.save) m_ctx.save();
}

void CPlan_Seting::PaintGrids() {
  const ChannelConfig &c = Channel(m_nChannel);
  PaintWeek(*m_alarmGrid, c.dwAlarmWeek);
  PaintWeek(*m_recordGrid, c.dwRecordWeek);
}

void CPlan_Seting::ShowRecordType() {
  // Only type 1 shows as motion; any other value shows the timed button.
  const bool motion = Channel(m_nChannel).nRecordType == 1;
  m_motion->setChecked(motion);
  m_timed->setChecked(!motion);
}

void CPlan_Seting::OnChannelChanged(int channel) {
  // Ignores -1, which a combo box reports when it becomes empty, and any index past the channel
  // count.
  if (channel < 0 || channel >= kChannelCount) return;
  m_nChannel = channel;
  PaintGrids();
  ShowRecordType();
  char text[256];
  // Logs the zero-based index with the channel's stored name, so choosing the first entry, shown
  // as 01, logs [0].
  std::snprintf(text, sizeof text, "%s:[%d]-[%s]", LoadResString(673).c_str(), channel,
                std::string(TextOf(Channel(channel).szName)).c_str());
  if (m_ctx.appendLog) m_ctx.appendLog(text);
}

void CPlan_Seting::OnCopyToAll() {
  // Copies both weeks, the motion and alarm-record flags and the record type from the current
  // channel to every other channel. The source channel is left as it is, and everything is saved
  // once at the end.
  const int s = m_nChannel;
  const ChannelConfig &source = Channel(s);
  for (int i = 0; i < kChannelCount; ++i) {
    if (i == s) continue;
    ChannelConfig &target = Channel(i);
    std::copy(std::begin(source.dwRecordWeek), std::end(source.dwRecordWeek), target.dwRecordWeek);
    std::copy(std::begin(source.dwAlarmWeek), std::end(source.dwAlarmWeek), target.dwAlarmWeek);
    target.bMotionAlarm = source.bMotionAlarm;
    target.bAlarmRecord = source.bAlarmRecord;
    // Each target's motion work follows the copied flag: the channel is selected when motion alarm
    // is on; otherwise motion windows are unbound and that channel's worker is stopped.
    if (source.bMotionAlarm) {
      m_ctx.alarms.SelectMotionChannel(i);
    } else {
      m_ctx.alarms.UnbindMotionWindows();
      m_ctx.alarms.StopMotionWorker(i);
    }
    target.nRecordType = source.nRecordType;
  }
  Save();
}

void CPlan_Seting::OnTimedRecord(bool checked) {
  // Timed recording clears the motion type and both alarm flags and stops the channel's motion
  // worker. An unchecking click changes nothing but still saves.
  if (checked) {
    ChannelConfig &c = Channel(m_nChannel);
    c.nRecordType = 0;
    c.bAlarmRecord = 0;
    c.bMotionAlarm = 0;
    m_ctx.alarms.UnbindMotionWindows();
    m_ctx.alarms.StopMotionWorker(m_nChannel);
  }
  Save();
}

void CPlan_Seting::OnMotionRecord(bool checked) {
  if (checked) {
    ChannelConfig &c = Channel(m_nChannel);
    c.nRecordType = 1;
    // A nonzero motion-alarm value is kept as it is; only 0 is raised to 1.
    if (c.bMotionAlarm == 0) c.bMotionAlarm = 1;
    c.bAlarmRecord = 1;
    m_ctx.alarms.SelectMotionChannel(m_nChannel);
  }
  Save();
}

}  // namespace station::settings
