// The program's application object. An exception that leaves an event handler or a slot (a
// failed allocation, a standard library error) would end the program through Qt, which cannot
// pass exceptions through its event loop; here it is shown as an error and the event is dropped,
// so the menu stays open.
// User-interface thread only.
#pragma once

#include <QApplication>

#include <exception>

namespace autorun {

class GuardedApplication final : public QApplication {
 public:
  GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}
  bool notify(QObject *receiver, QEvent *event) override;
};

// Runs deliver; an exception out of it is shown ("Error: " and its text) and gives false.
template <typename Deliver>
bool DeliverGuarded(Deliver &&deliver);
bool ShowEscapedException(const char *what);

template <typename Deliver>
bool DeliverGuarded(Deliver &&deliver) {
  try {
    return deliver();
  } catch (const std::exception &e) {
    return ShowEscapedException(e.what());
  } catch (...) {
    return ShowEscapedException("unknown exception");
  }
}

}  // namespace autorun
