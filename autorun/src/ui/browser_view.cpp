#include "autorun/ui/browser_view.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdlib>

#include "autorun/globals.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// The engine's sandbox refuses to start for the root user (test machines, CI): there, and only
// there, it runs without it. The setting is read when the first page is made.
void PrepareEngine() {
  static const bool prepared = [] {
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
  }();
  (void)prepared;
}

// Whether path is the project folder or lies below it, links resolved.
bool InsideProject(const QString &path) {
  const QString project = QFileInfo(QString::fromStdString(Globals().projectDir)).canonicalFilePath();
  const QString target = QFileInfo(path).canonicalFilePath();
  return !project.isEmpty() && !target.isEmpty() && (target == project || target.startsWith(project + '/'));
}

// Project files the engine shows itself; a link to any other project file opens it on the desktop.
bool ShownInView(const QFileInfo &info) {
  static const QStringList kinds = {"htm", "html", "xhtml", "txt", "png", "jpg", "jpeg", "gif", "bmp", "svg", "webp"};
  return info.isDir() || kinds.contains(info.suffix().toLower());
}

class ProjectWebPage : public QWebEnginePage {
 public:
  explicit ProjectWebPage(QObject *parent) : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || url.toString() == "about:blank") return true;
    const bool clicked = type == NavigationTypeLinkClicked && isMainFrame;
    if (url.isLocalFile()) {
      const QFileInfo info(url.toLocalFile());
      if (!InsideProject(info.absoluteFilePath())) {
        plat::DebugOutput("autorun: the browser does not leave the project folder for " + url.toString().toStdString());
        return false;
      }
      if (ShownInView(info) || !clicked) return true;
      OpenWithDesktop(info.absoluteFilePath().toStdString());
      return false;
    }
    if (clicked) OpenWithDesktop(url.toString().toStdString());
    else plat::DebugOutput("autorun: the browser does not open " + url.toString().toStdString());
    return false;
  }
  // A link that asks for a new window opens in the object itself.
  QWebEnginePage *createWindow(WebWindowType) override { return this; }
};

class BrowserView : public QWebEngineView {
 public:
  BrowserView(BrowserControl &control, QWidget *parent) : QWebEngineView(parent), control_(control) {
    setPage(new ProjectWebPage(this));
    setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    control.onChanged = [this] { Show(); };
    Show();
  }
 private:
  void Show() {
    const auto &target = control_.target;
    const QString path = QString::fromStdString(target.path);
    switch (target.kind) {
      case BrowserControl::Target::kLocalFile:
      case BrowserControl::Target::kLocalFolder: load(QUrl::fromLocalFile(path)); break;
      case BrowserControl::Target::kAddress:
        if (BrowserControl::IsWebAddress(target.path)) load(QUrl(path, QUrl::TolerantMode));
        else setHtml("<p>" + path.toHtmlEscaped() + "</p><p>opened on the desktop</p>");
        break;
      case BrowserControl::Target::kNone: load(QUrl("about:blank")); break;
    }
  }
  BrowserControl &control_;
};

bool webEngineEnabled = true;

}  // namespace

void SetWebEngineEnabled(bool enabled) { webEngineEnabled = enabled; }

QWidget *BuildBrowserView(BrowserControl &control, QWidget *parent) {
  if (!webEngineEnabled) {
    static bool logged = false;
    if (!logged) plat::DebugOutput("autorun: the web engine is turned off; browsers show nothing");
    logged = true;
    auto *box = new QWidget(parent);
    box->setAutoFillBackground(true);
    box->setPalette(QPalette(Qt::white));
    return box;
  }
  PrepareEngine();
  return new BrowserView(control, parent);
}

}  // namespace autorun

#if defined(__SANITIZE_ADDRESS__)
#define AUTORUN_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUTORUN_ADDRESS_CHECKED 1
#endif
#endif

#ifdef AUTORUN_ADDRESS_CHECKED
// The engine's own library frees some of its objects with the size of a base class, which the
// address checker of the sanitizer and fuzz builds takes for a fault of ours, and keeps objects
// for the life of the process, as the font library does its caches; the leak checker would report
// both. The desktop bus library, which Qt opens on an X display, keeps a buffer for the life of the
// process too. Left out for those libraries in every program that can show a browser (the player,
// its tests, the page-view fuzz target). Weak, like the test programs' own lists, which name them too.
extern "C" __attribute__((weak, used)) const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" __attribute__((weak, used)) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6WebEngineCore\nleak:libdbus-1\n";
}
#endif
