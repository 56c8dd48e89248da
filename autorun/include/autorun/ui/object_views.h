// The views of a page's objects: one widget per object, made from the object's control (its
// settings) after the page has loaded, and freed before the page loads again. The container kinds
// draw themselves here (the Panel's painted background, tab notebook with its sheets, group box,
// scroll box, splitter); a kind whose control is not built yet gets an empty view. Views keep
// their children where the records place them, with the VCL alignment of aligned objects.
// User-interface thread only; a view never outlives the record it shows.
#pragma once

#include <QImage>
#include <QWidget>

#include <vector>

#include "autorun/container_controls.h"
#include "autorun/panel_control.h"
#include "autorun/records.h"

class QTabBar;
class QStackedWidget;

namespace autorun {

// Builds the view of object and its subtree inside parent and returns it.
QWidget *BuildObjectView(AuObject &object, QWidget *parent);
// The record a view (or a widget inside it) shows; null for none.
AuObject *ObjectOfView(const QWidget *view);
// The view of object below root (root included); null when it has none.
QWidget *ViewOfObject(QWidget *root, const AuObject &object);

// The background of a Panel, painted in order: colour or gradient, picture, caption, border, grid.
void PaintPanelBack(QImage &image, const PanelControl &panel);
// FillGradientRect on an image: one line per row or column of the rectangle.
void FillGradientRect(QImage &image, int style, Color c1, const QRect &rect, Color c2);
QColor ToQColor(Color color);  // system colours resolved
QFont ToQFont(const Font &font);
// The picture's graphic decoded; a null image for an empty picture or bytes that do not decode.
QImage DecodePicture(const Picture &picture);

class PanelView : public QWidget {
 public:
  PanelView(PanelControl &panel, QWidget *parent);
  QImage Render() const;  // the background as painted now

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

 private:
  PanelControl &panel_;
};

class TabNotebookView : public QWidget {
 public:
  TabNotebookView(AuObject &notebook, QWidget *parent);
  // Adds a sheet's page; its view is the returned widget.
  QWidget *AddSheet(AuObject &sheet);
  // Rebuilds the tab images from the sheets' icons: image i belongs to sheet i; a sheet without
  // an icon has a white placeholder and no image on its tab.
  void UpdateTabIcons();
  // Shows sheet index; -1 (or an index outside the sheets) shows none.
  void ActivateSheet(int index);
  int ActiveSheet() const { return active_; }
  const std::vector<QImage> &TabImages() const { return tabImages_; }
  std::vector<int> ImageIndexes() const;
  QTabBar *TabBar() const { return tabs_; }

 protected:
  void resizeEvent(QResizeEvent *) override;

 private:
  AuObject &notebook_;
  QTabBar *tabs_;
  QStackedWidget *pages_;
  std::vector<AuObject *> sheets_;
  std::vector<QImage> tabImages_;
  std::vector<int> imageIndexes_;
  int active_ = -1;
};

}  // namespace autorun
