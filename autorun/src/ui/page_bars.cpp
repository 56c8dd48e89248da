/*
 * Builds Qt menus from stored menu item records, for a page window's menu bar and for popup menus
 * on object views, and paints the page's status bar. AddItems walks the records recursively. Items
 * with children become submenus; the others become actions whose hint is turned into page actions
 * and run on the window when triggered. Radio items join one QActionGroup per group index. A proxy
 * style lets bar entries show both bitmap and caption. StatusBarView draws its panels from the
 * page record on every paint.
 */
#include "autorun/ui/page_bars.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// A stored short cut: the key's virtual-key code in the low byte, Shift 0x2000, Ctrl 0x4000,
// Alt 0x8000. Letters, digits and F1-F12 are mapped; other keys give no short cut.
QKeySequence ShortCutOf(uint16_t value) {
  // Example: 0x4041 has 'A' in the low byte and the Ctrl bit, so it gives Ctrl+A.
  const int vk = value & 0xFF;
  int key = 0;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = vk;
  // 0x70 to 0x7B map in order to F1 to F12.
  if (vk >= 0x70 && vk <= 0x7B) key = Qt::Key_F1 + (vk - 0x70);
  // Any other key gives an empty sequence, which clears the action's short cut.
  if (key == 0) return {};
  int modifiers = 0;
  if (value & 0x2000) modifiers |= Qt::SHIFT;
  if (value & 0x4000) modifiers |= Qt::CTRL;
  if (value & 0x8000) modifiers |= Qt::ALT;
  return QKeySequence(key | modifiers);
}

constexpr int kBitmapSide = 16, kBitmapGap = 4;

// The bar's entries show their bitmap before the caption, as the menus below them do; the
// platform's styles would show the bitmap alone.
class MenuBarStyle : public QProxyStyle {
 public:
  // An entry with both a bitmap and text is sized for a 16 px bitmap, a 4 px gap and the text,
  // before the base style adds its margins. Example: text 40x14 asks for 60x16.
  QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                         const QWidget *widget) const override {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (type != CT_MenuBarItem || !WithBitmap(item)) return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
    return QProxyStyle::sizeFromContents(
        type, option, QSize(kBitmapSide + kBitmapGap + text.width(), std::max(kBitmapSide, text.height())), widget);
  }
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (element != CE_MenuBarItem || !WithBitmap(item)) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    // The base style paints the entry with its icon and text removed; the bitmap and caption are
    // then drawn here.
    QStyleOptionMenuItem ground = *item;  // the entry's ground and highlight without contents
    ground.icon = QIcon();
    ground.text.clear();
    QProxyStyle::drawControl(element, &ground, painter, widget);
    const bool enabled = item->state & State_Enabled;
    const bool selected = item->state & (State_Selected | State_Sunken);
    const int textWidth = item->fontMetrics.size(Qt::TextShowMnemonic, item->text).width();
    const QRect r = item->rect;
    // Bitmap and caption are centred together, or start at the left edge when the entry is too
    // narrow.
    const int left = r.left() + std::max(0, (r.width() - kBitmapSide - kBitmapGap - textWidth) / 2);
    const QRect bitmap(left, r.top() + (r.height() - kBitmapSide) / 2, kBitmapSide, kBitmapSide);
    item->icon.paint(painter, bitmap, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    drawItemText(painter, QRect(bitmap.right() + 1 + kBitmapGap, r.top(), textWidth, r.height()),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, item->palette, enabled, item->text,
                 selected ? QPalette::HighlightedText : QPalette::ButtonText);
  }

 private:
  // Entries lacking either a bitmap or text keep the base style's drawing and size.
  static bool WithBitmap(const QStyleOptionMenuItem *item) {
    return item && !item->icon.isNull() && !item->text.isEmpty();
  }
};

void AddItems(QWidget *menu, const MenuItems &items, PageWindow *window) {
  // The groups are local to one call, so radio items share a group only with items of the same
  // menu level.
  std::map<int, QActionGroup *> groups;
  for (const auto &item : items) {
    // A "-" caption is a separator in a menu; on the bar it is dropped.
    if (item->caption == "-") {
      if (auto *m = qobject_cast<QMenu *>(menu)) m->addSeparator();
      continue;
    }
    const QString caption = QString::fromStdString(item->caption);
    QAction *action = nullptr;
    // An item with children becomes a submenu, and its own hint and short cut are not used.
    if (!item->items.empty()) {
      auto *sub = new QMenu(caption, menu);
      AddItems(sub, item->items, window);
      action = sub->menuAction();
    } else {
      action = new QAction(caption, menu);
      action->setShortcut(ShortCutOf(item->shortCut));
      const std::string hint = item->hint;
      // The hint is copied into the handler and parsed at each trigger; when parsing fails,
      // nothing runs.
      QObject::connect(action, &QAction::triggered, window, [hint, window] {
        AuActions list;
        if (HintToActions(hint, list)) ExecuteActions(list, window);
      });
    }
    // The stored picture is the item's bitmap (drawn as it is, no colour made transparent).
    const QImage bitmap = DecodePicture(item->bitmap);
    if (!bitmap.isNull()) action->setIcon(QIcon(QPixmap::fromImage(bitmap)));
    action->setEnabled(item->enabled);
    action->setVisible(item->visible);
    action->setToolTip(QString::fromStdString(ExtractHintText(item->hint)));
    // An item is checkable when it is checked, auto-checked or a radio item.
    if (item->checked || item->autoCheck || item->radioItem) {
      action->setCheckable(true);
      action->setChecked(item->checked);
    }
    if (item->radioItem) {
      QActionGroup *&group = groups[item->groupIndex];
      // Each group is owned by the menu. QActionGroup is exclusive by default, so checking one
      // radio item unchecks the others in its group.
      if (!group) group = new QActionGroup(menu);
      group->addAction(action);
    }
    menu->addAction(action);
  }
}

}  // namespace

QMenuBar *BuildMenuBar(const MenuItems &items, PageWindow *window) {
  // With no items, no bar is made and nullptr is returned.
  if (items.empty()) return nullptr;
  auto *bar = new QMenuBar(window);
  // Parenting the style to the bar deletes it with the bar.
  auto *style = new MenuBarStyle;
  style->setParent(bar);
  bar->setStyle(style);
  AddItems(bar, items, window);
  return bar;
}

void ShowPopupMenu(const MenuItems &items, QWidget *view, const QPoint &at) {
  auto *window = dynamic_cast<PageWindow *>(view->window());
  if (!window || items.empty()) return;
  // Made afresh on each request from the record, and freed once closed.
  auto *menu = new QMenu(view);
  menu->setObjectName("autorun_popup_menu");
  // The menu is deleted once closed, so each request builds a new one.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  AddItems(menu, items, window);
  // at is in the view's coordinates and is mapped to the screen here.
  menu->popup(view->mapToGlobal(at));
}

StatusBarView::StatusBarView(PageForm &page, QWidget *parent) : QWidget(parent), page_(page) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(kClBtnFace));
  setPalette(palette);
  setAutoFillBackground(true);
}

void StatusBarView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setFont(ToQFont(page_.statusBarFont));
  painter.setPen(ToQColor(page_.statusBarFont.color));
  const auto &panels = page_.statusPanels;
  int x = 0;
  for (size_t i = 0; i < panels.size(); ++i) {
    const bool last = i + 1 == panels.size();
    // Each panel takes its stored width, negative counting as 0, and the last takes whatever is
    // left. Example: a 300 px bar with widths 100 and 50 leaves 150 for the third panel.
    const int w = last ? std::max(width() - x, 0) : std::max(panels[i].width, 0);
    // The text is inset 2 px on each side.
    const QRect r(x + 2, 0, std::max(w - 4, 0), height());
    const int align = panels[i].alignment == 1 ? Qt::AlignRight : panels[i].alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    painter.drawText(r, align | Qt::AlignVCenter, QString::fromStdString(panels[i].text));
    painter.setPen(ToQColor(kClBtnShadow));
    // A shadow line marks each panel's right edge, except after the last panel.
    if (!last) painter.drawLine(x + w - 1, 2, x + w - 1, height() - 3);
    painter.setPen(ToQColor(page_.statusBarFont.color));
    x += w;
  }
}

}  // namespace autorun
