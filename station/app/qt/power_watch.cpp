/*
 * Tells the station when the system is about to sleep and when it has woken, by way of logind's
 * PrepareForSleep signal on D-Bus. The Receiver subscribes to the signal, calls the handler and
 * manages the sleep delay lock, which is a file descriptor returned by logind's Inhibit call.
 * PowerWatch only builds a Receiver on the system bus or on a private named connection, and passes
 * its two queries through. Builds without QtDBus get stubs that log once and report nothing
 * watched.
 */
#include "power_watch.h"

#include "station/core/station_helpers.h"

#ifdef VEXO_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#endif

namespace station::app {

#ifdef VEXO_HAVE_QTDBUS

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kInhibitTimeoutMs = 2000;
}  // namespace

class PowerWatch::Receiver final : public QObject {
  Q_OBJECT
 public:
  Receiver(std::function<void(bool)> handler, QDBusConnection bus) : handler_(std::move(handler)), bus_(bus) {
    // With no bus, neither the signal nor the lock is attempted, so Watching and HoldsDelayLock
    // both stay false.
    if (!bus_.isConnected()) {
      LogDebug("power: no system bus (%s): sleep and wake are not watched \n",
               bus_.lastError().message().toUtf8().constData());
      return;
    }
    // Naming the login1 service here makes the bus deliver the signal only from that name's owner.
    watching_ = bus_.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
    if (!watching_) {
      LogDebug("power: the sleep signal cannot be watched: sleep and wake are not watched \n");
      return;
    }
    // The lock is taken only once the signal is watched, because a lock with no PrepareForSleep to
    // release it would only hold the system back until logind's delay limit.
    TakeDelayLock();
  }

  bool Watching() const { return watching_; }
  bool HoldsDelayLock() const { return delayLock_.isValid(); }

 private Q_SLOTS:
  // The handler runs before the lock is dropped, so the record files are finished while the system
  // still waits.
  void PrepareForSleep(bool suspending) {
    if (handler_) handler_(suspending);
    if (suspending) delayLock_ = QDBusUnixFileDescriptor();  // closing it lets the system sleep
    else if (!delayLock_.isValid()) TakeDelayLock();
  }

 private:
  void TakeDelayLock() {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("castora") << QStringLiteral("Closing the record files")
         << QStringLiteral("delay");
    // A blocking call, bounded at 2000 ms so a stalled logind cannot hang the UI thread.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, kInhibitTimeoutMs);
    // A valid reply can still carry an invalid descriptor; both must hold before it counts as a
    // lock.
    if (reply.isValid() && reply.value().isValid()) {
      delayLock_ = reply.value();
      return;
    }
    LogDebug("power: no sleep delay lock (%s): the files are closed as the system goes to sleep \n",
             reply.error().message().toUtf8().constData());
  }

  std::function<void(bool)> handler_;
  QDBusConnection bus_;
  bool watching_ = false;
  QDBusUnixFileDescriptor delayLock_;
};

PowerWatch::PowerWatch(std::function<void(bool suspending)> handler)
    : receiver_(std::make_unique<Receiver>(std::move(handler), QDBusConnection::systemBus())) {}

// Each watch on an address gets a connection of its own (a name already in use would return the
// connection made before, whatever its address).
PowerWatch::PowerWatch(std::function<void(bool suspending)> handler, const std::string &busAddress) {
  // Counts the named connections this process has made, so each name differs: the first is
  // numbered 1, the second 2.
  static int made = 0;
  const QString name = QStringLiteral("castora power watch %1").arg(++made);
  receiver_ = std::make_unique<Receiver>(std::move(handler),
                                         QDBusConnection::connectToBus(QString::fromStdString(busAddress), name));
  // Recorded so the destructor can take down this watch's private connection.
  ownBus_ = name.toStdString();
}

bool PowerWatch::Watching() const { return receiver_->Watching(); }
bool PowerWatch::HoldsDelayLock() const { return receiver_->HoldsDelayLock(); }

#else  // no QtDBus in this build

// An empty type, so the unique_ptr member can still be destroyed; receiver_ stays null and no
// member reads it.
class PowerWatch::Receiver {};

namespace {
void LogNotWatched() { LogDebug("power: built without D-Bus: sleep and wake are not watched \n"); }
}  // namespace

PowerWatch::PowerWatch(std::function<void(bool)>) { LogNotWatched(); }
PowerWatch::PowerWatch(std::function<void(bool)>, const std::string &) { LogNotWatched(); }
bool PowerWatch::Watching() const { return false; }
bool PowerWatch::HoldsDelayLock() const { return false; }

#endif

// The Receiver, which holds a copy of the connection and the lock, is destroyed before the named
// connection is disconnected.
PowerWatch::~PowerWatch() {
  receiver_.reset();
#ifdef VEXO_HAVE_QTDBUS
  if (!ownBus_.empty()) QDBusConnection::disconnectFromBus(QString::fromStdString(ownBus_));
#endif
}

}  // namespace station::app

#ifdef VEXO_HAVE_QTDBUS
#include "power_watch.moc"
#endif
