// The menu bar and status bar of a page window, made from the page's stored menu items and status
// panels. A menu item's click runs the action list kept in its stored hint. User-interface thread;
// the bars are children of the page window and are rebuilt with its views.
#pragma once

#include <QWidget>

#include "autorun/page.h"

class QMenuBar;

namespace autorun {

class PageWindow;

// Null when the page has no menu items.
QMenuBar *BuildMenuBar(const MenuItems &items, PageWindow *window);
// An object's popup menu, opened at the point at (view coordinates) of the object's view on a
// page window: items as in the menu bar, a click runs the list in the item's hint.
void ShowPopupMenu(const MenuItems &items, QWidget *view, const QPoint &at);

// The status bar: its panels side by side at their widths (the last one takes the rest), each text
// placed by its alignment, in the status bar's font.
class StatusBarView : public QWidget {
 public:
  StatusBarView(PageForm &page, QWidget *parent);

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  PageForm &page_;
};

}  // namespace autorun
