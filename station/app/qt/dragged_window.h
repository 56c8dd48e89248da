// A frameless top-level window that a left press anywhere on it (where no child takes the press)
// drags: the floating channel windows and the snapshot viewer.
//
// Threads: the UI thread.
#pragma once

#include <QMouseEvent>
#include <QWidget>

namespace station::app {

class DraggedWindow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
    event->accept();
  }

 private:
  QPoint dragFrom_;
};

}  // namespace station::app
