// Shell views, browsers, Flash and PDF objects: their class blocks byte for byte, shell views over
// a real project folder, a browser's web engine showing a project page, the project folder and a
// page of a loopback web site, its links kept inside the project, a mail address handed to the
// desktop's opener, a PDF written by Qt rendered inside the page, and the Flash object's notice.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "autorun/globals.h"
#include "autorun/shell_actions.h"
#include "autorun/web_controls.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/ui/web_views.h"
#include "byte_builder.h"
#include "platform/debug_output.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

Bytes ListBlock(const std::string &root) {
  return Bytes().i32(0).font("Tahoma", 0x00102030, 9, 1, 1).u8(0).i32(0x00FFEEDD).u8(1).u8(5).u8(3).u8(0).str(root);
}
Bytes TreeBlock(const std::string &root, const std::string &list) {
  return Bytes().i32(0).font("Arial", 0, 8, 1, 0).u8(1).i32(0x00FFFFFF).u8(1).u8(0).str(root).str(list);
}

class WebObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
    Globals().projectDir = folder / "project";
    Write("a.txt", "a");
    Write("docs/b.txt", "b");
    fs::create_directories(folder / "project/docs/sub");
    SetDocumentOpener("");
    window = new PageWindow;
    window->resize(800, 600);
    window->loading = false;
  }
  void TearDown() override {
    delete window;
    SetDocumentOpener("default");
    ResetGlobals();
  }
  void Write(const std::string &relative, const std::string &text) {
    const fs::path path = folder / ("project/" + relative);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // An object of kind read from block on the window's page; null when reading failed.
  AuObject *Add(uint8_t kind, const std::string &name, const Bytes &block) {
    auto object = NewAuObject();
    object->objectType = kind;
    object->name = name;
    MemoryStream in(block.b);
    if (!CreateObjectControl(*object, window->page().rootObject.control.get(), &window->page(), &in)) return nullptr;
    EXPECT_EQ(in.Position(), in.Size());
    window->page().rootObject.children.push_back(std::move(object));
    return window->page().rootObject.children.back().get();
  }
  QWidget *View(const AuObject &object) { return ViewOfObject(window->RootView(), object); }

  TempFolder folder;
  RecordingUiScope ui;
  plat::DebugCapture debug;
  PageWindow *window = nullptr;
};

// The names a file-system view lists below its root, once the model has read the folder.
QStringList Listed(QAbstractItemView *view) {
  auto *model = qobject_cast<QFileSystemModel *>(view->model());
  if (!model) return {};
  QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
  if (model->rowCount(view->rootIndex()) == 0) loaded.wait(5000);
  QStringList names;
  for (int i = 0; i < model->rowCount(view->rootIndex()); ++i) names << model->index(i, 0, view->rootIndex()).data().toString();
  names.sort();
  return names;
}

TEST_F(WebObjects, ClassBlocksRoundTripByteForByteAndFailWithTheKindsNumber) {
  Globals().isDesigner = true;  // design mode: nothing navigates or loads
  const std::pair<uint8_t, Bytes> cases[] = {
      {kShellListView, ListBlock("docs")},
      {kShellListView, ListBlock("no such folder")},  // kept as stored
      {kShellTreeView, TreeBlock("\\docs\\", "ShellListView1")},
      {kShellTreeView, TreeBlock("", "")},
      {kBrowser, Bytes().i32(0).u8(0).u8(2).str("pages\\index.html")},
      {kFlashPlayer, Bytes().i32(0).i32(0x00C0FFEE).u8(0).u8(0).u8(1).str("movie.swf")},
      {kPDFReader, Bytes().i32(0).i32(0x00FFFFFF).u8(1).str("docs\\manual.pdf")},
  };
  for (const auto &[kind, block] : cases) {
    SCOPED_TRACE(ObjectTypeName(kind));
    AuObject *object = Add(kind, "x", block);
    ASSERT_TRUE(object) << ui.Texts();
    MemoryStream out;
    ASSERT_TRUE(object->control->SaveToStream(&out));
    EXPECT_EQ(out.Bytes(), block.b);
  }
  auto &list = static_cast<ShellListViewControl &>(*window->page().rootObject.children[0]->control);
  EXPECT_EQ(list.viewStyle, ShellListViewControl::kReport);
  EXPECT_EQ(list.hotTrackStyles, 5);
  EXPECT_EQ(list.rootPath, ProjectPath("docs"));
  auto &flash = static_cast<DocumentControl &>(*window->page().rootObject.children[5]->control);
  EXPECT_FALSE(flash.loop);
  EXPECT_TRUE(flash.contextMenu);
  EXPECT_FALSE(flash.loaded);

  // A block cut short fails with the kind's reading number (the PDFReader's is 0).
  const Bytes font = Bytes().i32(0).font("Arial", 0, 8, 1, 0);
  const struct {
    uint8_t kind;
    Bytes block;
    std::string number;
  } cuts[] = {{kShellListView, Bytes(font).u8(1), "/5404)"}, {kShellTreeView, Bytes(font).u8(1).i32(0), "/5406)"},
              {kBrowser, Bytes().i32(0).u8(1), "/5432)"}, {kFlashPlayer, Bytes().i32(0).u8(1), "/5428)"},
              {kPDFReader, Bytes().i32(0).u8(1), "/0)"}};
  for (const auto &[kind, block, number] : cuts) {
    ui.messages.clear();
    EXPECT_FALSE(Add(kind, "cut", block)) << ObjectTypeName(kind);
    EXPECT_NE(ui.Texts().find(number), std::string::npos) << ui.Texts();
  }
}

TEST_F(WebObjects, ShellViewsListTheProjectFolderAndATreeDrivesItsList) {
  AuObject *list = Add(kShellListView, "Files", ListBlock(""));
  AuObject *tree = Add(kShellTreeView, "Folders", TreeBlock("", "Files"));
  AuObject *named = Add(kShellTreeView, "Docs", TreeBlock("\\docs\\", "Folders"));  // names a tree: not linked
  ASSERT_TRUE(list && tree && named) << ui.Texts();
  window->RebuildViews();

  auto *listView = View(*list)->findChild<QAbstractItemView *>();
  ASSERT_NE(listView, nullptr);
  EXPECT_EQ(Listed(listView), QStringList({"a.txt", "docs"}));

  auto *treeView = qobject_cast<QTreeView *>(View(*tree));
  ASSERT_NE(treeView, nullptr);
  const QModelIndex first = treeView->model()->index(0, 0, treeView->rootIndex());
  EXPECT_EQ(treeView->model()->rowCount(treeView->rootIndex()), 1);
  EXPECT_EQ(first.data().toString(), "CDROM");
  EXPECT_EQ(static_cast<ShellTreeViewControl &>(*tree->control).root, "");  // the root itself stays
  auto *docsView = qobject_cast<QTreeView *>(View(*named));
  EXPECT_EQ(docsView->model()->index(0, 0, docsView->rootIndex()).data().toString(), "docs");

  // Selecting the docs folder in the tree lists it in the linked list.
  auto *fs = qobject_cast<QFileSystemModel *>(qobject_cast<QSortFilterProxyModel *>(treeView->model())->sourceModel());
  const QModelIndex docs = qobject_cast<QSortFilterProxyModel *>(treeView->model())->mapFromSource(
      fs->index(QString::fromStdString(ProjectPath("docs"))));
  ASSERT_TRUE(docs.isValid());
  treeView->setCurrentIndex(docs);
  EXPECT_EQ(static_cast<ShellListViewControl &>(*list->control).listedPath, ProjectPath("docs"));
  EXPECT_EQ(Listed(listView), QStringList({"b.txt", "sub"}));
  // The tree linked to another tree changes nothing.
  docsView->setCurrentIndex(docsView->model()->index(0, 0, docsView->rootIndex()));
  EXPECT_EQ(static_cast<ShellListViewControl &>(*list->control).listedPath, ProjectPath("docs"));

  // Roots that do not exist or leave the project keep the previous root, silently.
  auto &treeControl = static_cast<ShellTreeViewControl &>(*tree->control);
  for (const char *root : {"missing", "..\\..", "../project/docs"}) {
    EXPECT_FALSE(treeControl.SetRootFolder(root)) << root;
    EXPECT_EQ(treeControl.root, root);
    EXPECT_EQ(treeControl.rootPath, Globals().projectDir);
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

using test::Until;

// The text of the page a web view shows, once the engine has given it.
QString PageText(QWebEngineView *view) {
  QString text;
  bool done = false;
  view->page()->toPlainText([&](const QString &t) { text = t, done = true; });
  Until([&] { return done; });
  return text;
}

// A stand-in for the desktop's opener in folder: each start writes its arguments, one a line, to
// the file "opened" (whole, through a rename).
void InstallOpener(const fs::path &folder) {
  const std::string opener = folder / "opener.sh";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "opened.tmp").string() << "' && mv '"
                        << (folder / "opened.tmp").string() << "' '" << (folder / "opened").string() << "'\n";
  ::chmod(opener.c_str(), 0755);
  SetDocumentOpener(opener);
}

// What the stand-in opener was started with, once it has been; the file is taken away.
std::string Opened(const fs::path &folder) {
  const fs::path file = folder / "opened";
  if (!Until([&] { return fs::exists(file); })) return "(not opened)";
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(file);
  return text;
}

// A one-page web site on the loopback: every request gets the same small page.
class LocalSite : public QTcpServer {
 public:
  LocalSite() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          const QByteArray body = "<html><head><title>Served</title></head><body style=\"background:#00ff00\">web</body></html>";
          socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(serverPort()) + "/start"; }
};

TEST_F(WebObjects, BrowserShowsProjectPagesFoldersAndWebPagesInsideThePage) {
  Write("pages/index.html",
        "<html><head><title>Welcome</title></head><body style=\"background:#ff0000\"><h1>Welcome</h1>"
        "<a id=\"out\" href=\"../../outside.html\">out</a> <a id=\"mail\" href=\"mailto:sales@example.test\">mail</a>"
        "</body></html>");
  std::ofstream(folder / std::string("outside.html")) << "<html><head><title>Outside</title></head></html>";
  InstallOpener(folder.path());
  LocalSite site;
  ASSERT_TRUE(site.isListening());

  AuObject *page = Add(kBrowser, "Page", Bytes().i32(0).u8(1).u8(2).str("pages\\index.html"));
  AuObject *root = Add(kBrowser, "Root", Bytes().i32(0).u8(1).u8(0).str(""));
  AuObject *none = Add(kBrowser, "None", Bytes().i32(0).u8(1).u8(2).str("../a.txt"));
  AuObject *web = Add(kBrowser, "Web", Bytes().i32(0).u8(1).u8(1).str(site.Address()));
  ASSERT_TRUE(page && root && none && web) << ui.Texts();
  // A mail address is no page: it goes to the desktop's opener, one argument, no shell.
  AuObject *mail = Add(kBrowser, "Mail", Bytes().i32(0).u8(1).u8(1).str("mailto:sales@example.test?subject=a b"));
  ASSERT_TRUE(mail);
  EXPECT_EQ(Opened(folder.path()), "mailto:sales@example.test?subject=a b\n");
  window->RebuildViews();
  window->show();

  auto *pageView = qobject_cast<QWebEngineView *>(View(*page));
  auto *rootView = qobject_cast<QWebEngineView *>(View(*root));
  auto *webView = qobject_cast<QWebEngineView *>(View(*web));
  ASSERT_TRUE(pageView && rootView && webView);
  ASSERT_TRUE(Until([&] { return pageView->title() == "Welcome" && webView->title() == "Served"; }))
      << pageView->title().toStdString() << " / " << webView->title().toStdString();
  EXPECT_EQ(pageView->url(), QUrl::fromLocalFile(QString::fromStdString(ProjectPath("pages/index.html"))));
  // A title is shown as soon as the head is read, the body's text only once the body is: wait
  // for the text, not just the title.
  EXPECT_TRUE(Until([&] { return PageText(pageView).contains("Welcome"); })) << PageText(pageView).toStdString();
  EXPECT_EQ(webView->url().toString().toStdString(), site.Address());
  EXPECT_TRUE(Until([&] { return PageText(webView).contains("web"); })) << PageText(webView).toStdString();
  // The project folder is listed with its entries.
  ASSERT_TRUE(Until([&] {
    const QString listing = PageText(rootView);
    return listing.contains("a.txt") && listing.contains("docs") && listing.contains("pages");
  })) << PageText(rootView).toStdString();
  // A text leaving the project is neither a project file nor an address: nothing is shown.
  EXPECT_EQ(static_cast<BrowserControl &>(*none->control).target.kind, BrowserControl::Target::kNone);
  const struct {
    const char *text;
    BrowserControl::Target::Kind kind;
  } targets[] = {{"https://example.test/x", BrowserControl::Target::kAddress},
                 {"mailto:sales@example.test", BrowserControl::Target::kAddress},
                 {"FILE:///etc/passwd", BrowserControl::Target::kNone},
                 {"/etc/passwd", BrowserControl::Target::kNone},
                 {"-x://y", BrowserControl::Target::kNone},
                 {"\\docs\\", BrowserControl::Target::kLocalFolder}};
  for (const auto &t : targets) EXPECT_EQ(BrowserControl::Resolve(t.text).kind, t.kind) << t.text;
  EXPECT_EQ(BrowserControl::Resolve("www.example.test/a").path, "http://www.example.test/a");

  // Links: one leading out of the project is refused, a mail link goes to the opener.
  pageView->page()->runJavaScript("document.getElementById('out').click()");
  ASSERT_TRUE(Until([&] { return debug.Text().find("does not leave the project folder") != std::string::npos; }))
      << debug.Text();
  EXPECT_EQ(pageView->title(), "Welcome");
  // An address the engine does not show itself is taken from a click of the user only.
  QRect link;
  pageView->page()->runJavaScript("var r = document.getElementById('mail').getBoundingClientRect(); [r.x, r.y, r.width, r.height]",
                                  [&](const QVariant &v) {
                                    const QVariantList r = v.toList();
                                    if (r.size() == 4) link = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
                                  });
  ASSERT_TRUE(Until([&] { return !link.isEmpty(); }));
  ASSERT_NE(pageView->focusProxy(), nullptr);
  QTest::mouseClick(pageView->focusProxy(), Qt::LeftButton, {}, link.center());
  EXPECT_EQ(Opened(folder.path()), "mailto:sales@example.test\n");

  // A location set by an action navigates the same view.
  static_cast<BrowserControl &>(*web->control).SetLocation("pages\\index.html");
  ASSERT_TRUE(Until([&] { return webView->title() == "Welcome"; }));

  // In design mode a browser is an empty box and opens nothing.
  Globals().isDesigner = true;
  AuObject *designed = Add(kBrowser, "Designed", Bytes().i32(0).u8(1).u8(1).str("https://example.test/"));
  window->RebuildViews();
  EXPECT_EQ(static_cast<BrowserControl &>(*designed->control).navigated, 0);
  EXPECT_EQ(qobject_cast<QWebEngineView *>(View(*designed)), nullptr);
}

TEST_F(WebObjects, PdfReaderRendersAProjectDocumentAndFlashShowsItsNotice) {
  {
    QPdfWriter writer(QString::fromStdString(ProjectPath("docs/manual.pdf")));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(50, 50, 300, 200), Qt::black);
    writer.newPage();
    painter.fillRect(QRect(50, 50, 300, 200), Qt::black);
  }
  AuObject *pdf = Add(kPDFReader, "Manual", Bytes().i32(0).i32(0x00FFFFFF).u8(1).str("docs\\manual.pdf"));
  AuObject *missing = Add(kPDFReader, "Missing", Bytes().i32(0).i32(0x00FFFFFF).u8(1).str("nothing.pdf"));
  AuObject *flash = Add(kFlashPlayer, "Movie", Bytes().i32(0).i32(0x00FFFFFF).u8(1).u8(1).u8(1).str("intro.swf"));
  ASSERT_TRUE(pdf && missing && flash) << ui.Texts();
  EXPECT_TRUE(Globals().activeXUsed);
  EXPECT_NE(debug.Text().find("intro.swf"), std::string::npos) << debug.Text();
  window->RebuildViews();

  ASSERT_TRUE(PdfShownInPage());
  const auto pages = View(*pdf)->findChildren<QLabel *>();
  ASSERT_EQ(pages.size(), 2);
  const QImage rendered = pages[0]->pixmap().toImage();
  ASSERT_FALSE(rendered.isNull());
  // The black rectangle is drawn where the document has it, the margin stays white.
  const double scale = rendered.width() / 595.0;  // A4 width in points
  EXPECT_EQ(qGray(rendered.pixel(int(200 * scale), int(150 * scale))), 0);
  EXPECT_EQ(qGray(rendered.pixel(int(20 * scale), int(20 * scale))), 255);
  EXPECT_TRUE(View(*missing)->findChildren<QLabel *>().isEmpty());

  auto *notice = qobject_cast<QLabel *>(View(*flash));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "Flash player is not installed.");
  EXPECT_TRUE(notice->font().bold());
}

}  // namespace
}  // namespace autorun
