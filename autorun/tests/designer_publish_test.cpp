// Save As, publishing (folder and single-file player, each played by the built program), object
// and page templates, the new-project wizard and the release notes.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QProgressBar>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "autorun/designer/about_box.h"
#include "autorun/designer/disc_burner.h"
#include "autorun/designer/design_surface.h"
#include "autorun/designer/publishing.h"
#include "autorun/designer/templates.h"
#include "autorun/designer/wizard.h"
#include "autorun/figure_controls.h"
#include "autorun/panel_control.h"
#include "autorun/folder_package.h"
#include "autorun/startup.h"
#include "autorun/ui/actions.h"
#include "autorun/version_info.h"
#include "platform/process.h"
#include "platform/ui/message_box.h"
#include "designer_fixture.h"
#include "run_program.h"
#include "temp_folder.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

// Runs act on the modal dialog that the next call opens.
void OnNextModal(std::function<void(QWidget *)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget *modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

// In one block (ReadFile): a character-wise read of a player copy (tens of megabytes under the
// sanitizers) took most of a minute.
std::string ReadAll(const std::string &path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

class Publish : public DesignerFixture {
 protected:
  void TearDown() override {
    WorkProgress::onAdvance = nullptr;
    DesignerFixture::TearDown();
  }
  void StartDesigner() {
    Start();
    // The designer's version is the built program's, which the tests copy as the player.
    Globals().appVersionText = GetFileVersionText(window->programPath);
  }
  // A new folder outside the project folder.
  std::string MakeFolder(const std::string &name) {
    fs::create_directories(targets / name);
    return targets / name;
  }
  // A sibling whose path merely begins with the project folder's path.
  std::string MakeSibling() {
    const fs::path path = folder.path() + "2";
    fs::create_directories(path);
    sibling = path;
    return path.string();
  }
  ~Publish() override {
    std::error_code ec;
    if (!sibling.empty()) fs::remove_all(sibling, ec);
  }
  TempFolder targets;
  fs::path sibling;
};

TEST_F(Publish, SaveAsRefusesTheProjectFolderAndAsksBeforeOverwriting) {
  StartDesigner();
  fs::create_directories(folder / "sub");
  // The folder itself, a sub-folder and a sibling whose name only extends the project's.
  for (const std::string &target : {folder.path(), folder / "sub", MakeSibling()}) {
    ui.messages.clear();
    ui.browseAnswer = target;
    EXPECT_TRUE(window->CopyProjectToFolder().empty()) << target;
    ASSERT_EQ(ui.messages.size(), 1u) << target;
    EXPECT_EQ(ui.messages[0].title + ": " + ui.messages[0].text,
              "Save As: Selected folder can not be in the current project folder.");
  }
  // A project folder is overwritten only on Yes; a folder with other files needs a Yes too.
  const std::string other = MakeFolder("_other");
  std::ofstream(fs::path(other) / "autorun.aru") << "old";
  std::ofstream(fs::path(other) / "notes.txt") << "keep";
  ui.browseAnswer = other;
  ui.answers = {Answer::No};
  EXPECT_TRUE(window->CopyProjectToFolder().empty());
  EXPECT_EQ(ui.asked.back(), "Save As: The selected folder is a project folder, the project files exist, overwrite it?");
  EXPECT_EQ(ReadAll(other + "/autorun.aru"), "old");
  fs::remove(fs::path(other) / "autorun.aru");
  ui.answers = {Answer::No};
  EXPECT_TRUE(window->CopyProjectToFolder().empty());
  EXPECT_EQ(ui.asked.back(), "Save As: The selected folder is not empty, continue?");

  // An empty folder takes the copy without a question; the project then lives and saves there.
  const std::string target = MakeFolder("_copy");
  ui.asked.clear();
  ui.messages.clear();
  window->SetProjectModified(true);
  ui.browseAnswer = target;
  Run("Save As");
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(Globals().projectDir, target);
  EXPECT_TRUE(FileExists(target + "/autorun.aru"));
  EXPECT_TRUE(FileExists(target + "/" + PlayerFileName()));
  EXPECT_TRUE(FileExists(target + "/autorun.inf"));
  EXPECT_FALSE(window->IsProjectModified());
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  // Nothing is left under a temporary name.
  for (const auto &entry : fs::recursive_directory_iterator(target))
    EXPECT_EQ(entry.path().string().find(".part~"), std::string::npos) << entry.path();
}

TEST_F(Publish, ACancelledCopyLeavesNothingBehind) {
  StartDesigner();
  fs::create_directories(fs::path(folder / "media") / "deep");
  std::ofstream(fs::path(folder / "media") / "deep" / "big.bin") << std::string(300000, 'x');
  const std::string target = MakeFolder("_cancel");
  int steps = 0;
  WorkProgress::onAdvance = [&steps](WorkProgress &progress) {
    if (++steps == 2) progress.Cancel();
  };
  ui.browseAnswer = target;
  EXPECT_TRUE(window->CopyProjectToFolder().empty());
  EXPECT_TRUE(IsFolderEmpty(target));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
  EXPECT_EQ(Globals().projectDir, folder.path());
}

TEST_F(Publish, AWizardProjectSavedAsAnotherFolderIsPublishedAndPlayed) {
  StartDesigner();
  // A new project from the wizard with its defaults (one main page), saved, then saved as another
  // folder, which becomes the project.
  const std::string made = MakeFolder("_made");
  OnNextModal([&](QWidget *modal) {
    auto *wizard = dynamic_cast<WizardDialog *>(modal);
    ASSERT_NE(wizard, nullptr);
    wizard->FolderEdit()->setText(QString::fromStdString(made));
    OnNextModal([](QWidget *confirm) { static_cast<QDialog *>(confirm)->accept(); });
    wizard->Finish();
  });
  window->SetProjectModified(false);
  Run("Project Wizard");
  ASSERT_EQ(Globals().projectDir, made);
  ASSERT_TRUE(window->SaveProject());
  const std::string saved = MakeFolder("_saved");
  ui.browseAnswer = saved;
  Run("Save As");
  ASSERT_EQ(Globals().projectDir, saved);
  EXPECT_TRUE(ProjectFileExists(saved));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // The folder target: the dialog saves and copies; the copy plays from its own folder.
  const std::string target = MakeFolder("_usb");
  ui.browseAnswer = target;
  {
    PublishDialog dialog(*window);
    dialog.FolderTarget()->setChecked(true);
    dialog.Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Globals().projectDir, saved);
  {
    RunningProgram program(target + "/" + PlayerFileName(), {});
    EXPECT_TRUE(program.ReadUntil("page Main Page shown")) << program.log();
    EXPECT_EQ(program.Stop(), 0) << program.log();
  }

  // The single file: player, package, the player's length; a blank OriginalFilename.
  const std::string exe = MakeFolder("_exe") + "/menu.exe";
  ui.fileAnswer = exe;
  ui.answers = {Answer::Yes};
  std::string launched;
  window->startPlayer = [&launched](const std::string &file) {
    launched = file;
    return true;
  };
  {
    PublishDialog dialog(*window);
    dialog.SingleFileTarget()->setChecked(true);
    dialog.Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(launched, exe);
  EXPECT_EQ(ui.asked.back(), "Executable File: Executable file created, launch it?");
  const std::string bytes = ReadAll(exe);
  const std::string player = ReadAll(saved + "/" + PlayerFileName());
  ASSERT_GT(bytes.size(), player.size() + 4);
  uint32_t start = 0;
  for (int b = 0; b < 4; ++b) start |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[bytes.size() - 4 + b])) << (8 * b);
  EXPECT_EQ(start, player.size());
  EXPECT_EQ(Trim(GetOriginalFilename(exe)), "");
  EXPECT_FALSE(FileExists(exe + ".part~"));
  {
    RunningProgram program(exe, {});
    EXPECT_TRUE(program.ReadUntil("page Main Page shown")) << program.log();
    EXPECT_EQ(program.Stop(), 0) << program.log();
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // Cancelled half-way, the old target stays as it was and no part file is left.
  std::ofstream(saved + "/extra.bin") << std::string(100000, 'y');
  fs::remove(exe);
  std::ofstream(exe) << "previous";
  WorkProgress::onAdvance = [](WorkProgress &progress) { progress.Cancel(); };
  EXPECT_FALSE(window->PublishSingleExe());
  EXPECT_EQ(ReadAll(exe), "previous");
  EXPECT_FALSE(FileExists(exe + ".part~"));
}

TEST_F(Publish, PreviewFitting) {
  struct Case {
    QSize box, picture, fitted;
  } cases[] = {
      {{64, 48}, {200, 100}, {64, 32}}, {{64, 48}, {30, 20}, {30, 20}},   {{64, 48}, {40, 96}, {20, 48}},
      {{64, 48}, {128, 20}, {64, 10}},  {{123, 91}, {100, 60}, {100, 60}}, {{123, 91}, {0, 0}, {1, 1}},
  };
  for (const Case &c : cases) EXPECT_EQ(FitPreviewSize(c.box, c.picture), c.fitted) << c.picture.width();
  // Centred in the field: a 200 x 100 picture leaves 8 white rows above and below.
  QImage red(200, 100, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QImage preview = MakePreview(red, 64, 48, 0, Qt::white);
  EXPECT_EQ(preview.pixelColor(32, 7), QColor(Qt::white));
  EXPECT_EQ(preview.pixelColor(32, 8), QColor(Qt::red));
  EXPECT_EQ(preview.pixelColor(32, 40), QColor(Qt::white));
}

TEST_F(Publish, ObjectTemplatesAreAddedListedAndDropped) {
  const std::string group = JoinPath(Globals().appDir, "Templates/Objects/Basic");
  fs::create_directories(group);
  std::ofstream(group + "/GroupBox001") << "stray";       // a name taken by a file of no template
  std::ofstream(group + "/short") << "1234567";           // too short to be listed
  StartDesigner();
  ASSERT_EQ(window->TemplateTabs()->count(), 1);
  EXPECT_EQ(window->TemplateList()->count(), 0);
  Select(PageNode(0));
  AuObject &panel = *Root().children[0];
  Select(static_cast<QTreeWidgetItem *>(panel.treeNode));
  ui.answers = {Answer::Yes};
  Run("Add Object to Templates");
  EXPECT_EQ(ui.asked.back(), "Confirm: Add selected object(s) to current object template group, continue?");
  EXPECT_TRUE(FileExists(group + "/Panel001"));
  ASSERT_EQ(window->TemplateList()->count(), 1);
  EXPECT_EQ(window->TemplateList()->item(0)->text().toStdString(), "Panel001");
  QImage preview;
  ASSERT_TRUE(LoadObjectTemplatePreview(group + "/Panel001", &preview));
  EXPECT_EQ(preview.size(), QSize(64, 48));
  // The file layout: magic, preview offset, the record, a BMP at the offset.
  const std::string bytes = ReadAll(group + "/Panel001");
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x26\x59\x05\x08", 4));
  uint32_t offset = 0;
  for (int b = 0; b < 4; ++b) offset |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + b])) << (8 * b);
  EXPECT_EQ(bytes.substr(offset, 2), "BM");

  // Dropped on the page: a second panel with its group box, a unique name, snapped, marked.
  Globals().snapToGrid = true;
  const size_t before = Root().children.size();
  ASSERT_EQ(window->Surface().ContainerAt(QPoint(403, 299)), &Root());
  ASSERT_TRUE(window->DropTemplate(group + "/Panel001", QPoint(403, 299)));
  ASSERT_EQ(Root().children.size(), before + 1);
  AuObject &dropped = *Root().children.back();
  EXPECT_EQ(dropped.name, "Panel2");
  EXPECT_EQ(dropped.control->left, 400);
  EXPECT_EQ(dropped.control->top, 296);
  EXPECT_TRUE(dropped.selected);
  ASSERT_EQ(dropped.children.size(), 1u);
  EXPECT_TRUE(window->PageModified());
  EXPECT_NE(dropped.treeNode, nullptr);
  // A file of another kind is refused whole.
  EXPECT_FALSE(window->DropTemplate(group + "/GroupBox001", QPoint(10, 10)));
  EXPECT_EQ(ui.messages.back().text, "File format error.");
  EXPECT_EQ(Root().children.size(), before + 1);

  // An Image of a "<n>_Background" group becomes the background of the panel it is dropped on.
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    blue.save(&buffer, "PNG");
  }
  AuObject *image = CreateObjectAt(&Root(), kImage, 300, &window->LivePage().page(), 20);
  ASSERT_NE(image, nullptr);
  auto *imageControl = dynamic_cast<ImageControl *>(image->control.get());
  ASSERT_NE(imageControl, nullptr);
  imageControl->picture.className = "TPNGObject";
  imageControl->picture.bytes.assign(png.begin(), png.end());
  imageControl->stretch = true;
  const std::string backgrounds = JoinPath(Globals().appDir, "Templates/Objects/2_Background");
  fs::create_directories(backgrounds);
  QImage blank(64, 48, QImage::Format_RGB32);
  ASSERT_TRUE(SaveObjectTemplate(backgrounds + "/Image001", *image, &blank));
  window->BuildTemplateTabs();
  window->TemplateTabs()->setCurrentIndex(0);
  ASSERT_EQ(window->TemplateTabs()->tabText(0).toStdString(), "2_Background");
  const size_t count = Root().children.size();
  ASSERT_EQ(window->Surface().ContainerAt(QPoint(20, 400)), &Root());
  ASSERT_TRUE(window->DropTemplate(backgrounds + "/Image001", QPoint(20, 400)));
  EXPECT_EQ(Root().children.size(), count);
  auto *rootPanel = dynamic_cast<PanelControl *>(Root().control.get());
  ASSERT_NE(rootPanel, nullptr);
  EXPECT_EQ(rootPanel->back.backImage, imageControl->picture);
  EXPECT_EQ(rootPanel->back.backImageStyle, 2);  // Stretch
}

TEST_F(Publish, PageTemplatesSaveLoadAndKeepTheCaption) {
  StartDesigner();
  fs::create_directories(JoinPath(Globals().appDir, "Templates/Pages/Menus"));
  Select(PageNode(0));
  // Tools > Page Templates: Add stores the live page as "001".
  OnNextModal([&](QWidget *modal) {
    auto *dialog = dynamic_cast<PageTemplateDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->AddButton()->isHidden());
    ui.answers = {Answer::Yes};
    dialog->AddCurrentPage();
    EXPECT_EQ(dialog->List()->count(), 1);
    dialog->Ok();
  });
  Run("Page Templates");
  const std::string file = JoinPath(Globals().appDir, "Templates/Pages/Menus/001");
  ASSERT_TRUE(FileExists(file));
  QImage preview;
  ASSERT_TRUE(LoadPageTemplatePreview(file, &preview));
  EXPECT_EQ(preview.size(), QSize(128, 96));
  EXPECT_EQ(preview.pixelColor(0, 0), QColor(230, 230, 230));
  EXPECT_EQ(NextNumberedName(JoinPath(Globals().appDir, "Templates/Pages/Menus"), ""), "002");

  // Load Template on the second page: its objects become Page1's, its caption stays.
  Select(PageNode(1));
  const std::string caption = window->LivePage().page().caption;
  OnNextModal([](QWidget *modal) {
    auto *dialog = dynamic_cast<PageTemplateDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->AddButton()->isHidden());
    ASSERT_EQ(dialog->List()->count(), 1);
    dialog->List()->item(0)->setSelected(true);
    dialog->Ok();
  });
  Run("Load Template");
  EXPECT_EQ(window->CurrentPage(), 1);
  EXPECT_EQ(Names(PageNode(1)), "Panel1(GroupBox1)");
  EXPECT_EQ(window->LivePage().page().caption, caption);
  EXPECT_TRUE(window->IsProjectModified());
  // A file of the other kind is no page template, and is not listed.
  const std::string wrong = JoinPath(Globals().appDir, "Templates/Pages/Menus/wrong");
  std::ofstream(wrong) << std::string("\x26\x59\x05\x08\x08\0\0\0BM", 10);
  EXPECT_FALSE(LoadPageTemplatePreview(wrong, &preview));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(Publish, WizardBuildsTheProjectFromItsAnswers) {
  StartDesigner();
  const std::string target = MakeFolder("_wizard");
  OnNextModal([&](QWidget *modal) {
    auto *wizard = dynamic_cast<WizardDialog *>(modal);
    ASSERT_NE(wizard, nullptr);
    wizard->FolderEdit()->setText("");
    wizard->Finish();
    EXPECT_EQ(ui.messages.back().text, "Please input or select your project folder.");
    wizard->FolderEdit()->setText(QString::fromStdString(target));
    wizard->TitleEdit()->setText("Tour");
    for (int i = 0; i < kWizOptionalCount; ++i) wizard->Include(i)->setChecked(true);
    wizard->CaptionEdit(0)->setText("Welcome");
    // Unchecked after a template was chosen: the page is left out with its template.
    wizard->SetTemplate(1 + kWizBackground, "/nowhere");
    wizard->Include(kWizBackground)->setChecked(false);
    OnNextModal([](QWidget *confirm) {
      auto *memo = confirm->findChild<QPlainTextEdit *>();
      ASSERT_NE(memo, nullptr);
      EXPECT_NE(memo->toPlainText().indexOf("Security Page: "), -1);
      EXPECT_EQ(memo->toPlainText().indexOf("Full Screen Background: "), -1);
      static_cast<QDialog *>(confirm)->accept();
    });
    wizard->Finish();
  });
  window->SetProjectModified(false);
  Run("Project Wizard");
  ui.messages.erase(ui.messages.begin());
  EXPECT_EQ(Globals().projectDir, target);
  MenuProject &project = Project();
  EXPECT_EQ(project.applicationTitle, "Tour");
  std::vector<std::string> names;
  for (const auto &page : project.pages) names.push_back(page->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Main Page", "Splash Screen", "Agreement Page", "Security Page", "Exit Page"}));
  EXPECT_EQ(project.splashScreen, "Splash Screen");
  EXPECT_EQ(project.exitPage, "Exit Page");
  EXPECT_EQ(project.fullScreenBackground, "");
  ASSERT_EQ(project.onStart.size(), 2u);
  EXPECT_EQ(project.onStart[0]->actionType, kShowLoginPage);
  EXPECT_EQ(project.onStart[0]->param1, "Agreement Page");
  ASSERT_EQ(project.onStart[1]->elseActions.size(), 1u);
  EXPECT_EQ(project.onStart[1]->elseActions[0]->actionType, kExit);
  EXPECT_EQ(window->LivePage().page().caption, "Welcome");
  EXPECT_TRUE(window->IsProjectModified());
  // Saved, the wizard's project is a project like any other.
  ASSERT_TRUE(window->SaveProject());
  EXPECT_TRUE(ProjectFileExists(target));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

// The files the build ships in the program folder for the designer: the disc icon a saved project
// receives, the release notes of What's New and the user guide of Help Document.
TEST_F(Publish, ShippedIconNotesAndGuide) {
  plat::ScopedManualClock clock;  // no first tick opening the notes behind the test's back
  const std::string shipped = plat::ProgramFolder();
  for (const char *file : {"Default.ico", "Tips.rtf", "help/cantiva.html", "help/guide.css"}) {
    ASSERT_TRUE(FileExists(JoinPath(shipped, file))) << file;
  }
  EXPECT_EQ(std::system(("xmllint --html --noout '" + JoinPath(shipped, "help/cantiva.html") + "'").c_str()), 0);
  const QImage icon(QString::fromStdString(JoinPath(shipped, "Default.ico")));
  ASSERT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);      // round: the corners are clear
  EXPECT_EQ(qAlpha(icon.pixel(16, 3)), 255);   // the disc's rim
  EXPECT_EQ(qAlpha(icon.pixel(15, 15)), 0);    // its hole

  StartDesigner();
  fs::copy(shipped + "/Default.ico", Globals().appDir + "/Default.ico");
  fs::copy(shipped + "/Tips.rtf", Globals().appDir + "/Tips.rtf");
  fs::create_directories(Globals().appDir + "/help");
  fs::copy(shipped + "/help/cantiva.html", Globals().appDir + "/help/cantiva.html");
  fs::remove(folder / "autorun.ico");
  window->SetProjectModified(true);
  ASSERT_TRUE(window->SaveProject()) << ui.Texts();
  EXPECT_EQ(ReadFile(folder / "autorun.ico"), ReadFile(shipped + "/Default.ico"));
  EXPECT_EQ(ReadIniString(folder / "autorun.inf", "autorun", "ICON", ""), "AUTORUN.ICO");

  std::string notes;
  OnNextModal([&](QWidget *modal) {
    auto *tips = dynamic_cast<TipsDialog *>(modal);
    ASSERT_NE(tips, nullptr);
    notes = tips->Notes()->toPlainText().toStdString();
    tips->accept();
  });
  Run("What's New");
  EXPECT_NE(notes.find("What's new in Cantiva Studio"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("\\par"), std::string::npos) << notes;  // read as rich text, not shown raw

  // Help Document hands the guide to the desktop's opener (a stand-in that copies what it was
  // given); without an opener a box names the guide's file.
  const std::string guide = Globals().appDir + "/help/cantiva.html";
  const fs::path opener = folder / "opener.sh", opened = folder / "opened.html";
  std::ofstream(opener) << "#!/bin/sh\ncp \"$1\" '" << opened.string() << ".part' && mv '" << opened.string()
                        << ".part' '" << opened.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  std::vector<std::string> boxes;
  plat::ui::SetMessageBoxHook([&](const std::string &text, const std::string &, unsigned) {
    boxes.push_back(text);
    return plat::ui::IDOK;
  });
  plat::SetDocumentOpener(opener.string());
  Run("Help Document");
  QElapsedTimer bound;
  bound.start();
  while (!fs::exists(opened) && bound.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  const std::vector<uint8_t> shown = ReadFile(opened.string());
  EXPECT_NE(std::string(shown.begin(), shown.end()).find("Cantiva Studio"), std::string::npos);
  plat::SetDocumentOpener("");
  Run("Help Document");
  plat::SetDocumentOpener("default");
  plat::ui::SetMessageBoxHook({});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The user guide is here:\n" + guide), std::string::npos) << boxes[0];
}

TEST_F(Publish, ReleaseNotesAppearOncePerVersion) {
  // The designer's own first tick also shows the notes: on the manual clock it never comes, where
  // on the real one it could come late, while a dialog the test opened runs, and open a second
  // dialog that nobody answers.
  plat::ScopedManualClock clock;
  StartDesigner();
  const std::string ini = JoinPath(Globals().appDir, "Cantiva.ini");
  // Without "Tips.rtf" nothing appears and nothing is written.
  EXPECT_FALSE(ShowWhatsNew(window.get(), true));
  EXPECT_FALSE(ShowWhatsNew(window.get(), false));
  EXPECT_FALSE(FileExists(ini));
  std::ofstream(JoinPath(Globals().appDir, "Tips.rtf")) << "{\\rtf1 New in this version\\par}";
  bool boxShown = false;
  OnNextModal([&](QWidget *modal) {
    auto *tips = dynamic_cast<TipsDialog *>(modal);
    ASSERT_NE(tips, nullptr);
    EXPECT_NE(tips->Notes()->toPlainText().indexOf("New in this version"), -1);
    boxShown = !tips->ShowAtStartup()->isHidden();
    tips->ShowAtStartup()->setChecked(false);
    tips->accept();
  });
  EXPECT_TRUE(ShowWhatsNew(window.get(), true));
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(ReadIniString(ini, "SYSTEM", "Version", ""), Globals().appVersionText);
  // The same version: nothing at start-up; from the menu the notes without the check box.
  EXPECT_FALSE(ShowWhatsNew(window.get(), true));
  OnNextModal([&](QWidget *modal) {
    auto *tips = dynamic_cast<TipsDialog *>(modal);
    ASSERT_NE(tips, nullptr);
    boxShown = !tips->ShowAtStartup()->isHidden();
    tips->accept();
  });
  EXPECT_TRUE(ShowWhatsNew(window.get(), false));
  EXPECT_FALSE(boxShown);
  // About shows the version; the splash hides once, then nothing.
  OnNextModal([](QWidget *modal) {
    auto *about = dynamic_cast<AboutDialog *>(modal);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->VersionLabel()->text().toStdString(), "Version: " + Globals().appVersionText);
    about->accept();
  });
  Run("About");
  ShowProSplash();
  EXPECT_NE(SplashWindow(), nullptr);
  HideProSplash();
  EXPECT_EQ(SplashWindow(), nullptr);
  HideProSplash();
  window.reset();  // its timer goes while the clock it was set on is still installed
}

// The files of an ISO image as xorriso lists them, sorted, one per line.
std::string ImageFiles(const std::string &image) {
  const std::string command = "xorriso -indev '" + image + "' -find / -type f 2>/dev/null | sort";
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
  }
  return out;
}

std::string ExtractFromImage(const std::string &image, const std::string &path, const std::string &to) {
  const std::string command = "xorriso -osirrox on -indev '" + image + "' -extract '" + path + "' '" + to + "' 2>&1";
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) out += line;
    if (pclose(pipe) == 0) return ReadAll(to);
  }
  return "(not extracted) " + out;
}

TEST_F(Publish, BurnerWritesTheProjectToAPseudoDriveAndSavesIsoFiles) {
  StartDesigner();
  Project().cdLabel = "TOURDISC";
  ASSERT_TRUE(window->SaveProject());
  fs::create_directories(fs::path(folder / "media") / "clips");
  std::ofstream(fs::path(folder / "media") / "clips" / "intro.txt") << "hello";
  BurnerDialog burner(folder.path(), Project().cdLabel, window.get());
  ASSERT_TRUE(burner.InitBurnEngine());
  burner.BuildDiscLayout();
  EXPECT_NE(burner.LogText().find("media\n"), std::string::npos) << burner.LogText();
  EXPECT_NE(burner.LogText().find("autorun.inf\n"), std::string::npos);

  // Without a drive only the ISO file and Close are offered.
  burner.ListBurnDevices();
  EXPECT_EQ(ui.messages.back().text, "There is no compatible device!");
  for (const char *caption : {"Write", "Quick Erase", "Eject", "Close Tray", "Abort"})
    EXPECT_FALSE(burner.Button(caption)->isEnabled()) << caption;
  EXPECT_TRUE(burner.Button("Save ISO File...")->isEnabled());
  EXPECT_TRUE(burner.Button("Close")->isEnabled());

  // The ISO file, read back by xorriso: every file of the project with the disc's start file.
  const std::string iso = targets / "menu.iso";
  burner.SaveIso(iso);
  EXPECT_EQ(ui.messages.back().text, "Save ISO image completed!");
  EXPECT_NE(burner.LogText().find("Save ISO image file completed!"), std::string::npos);
  const std::string files = ImageFiles(iso);
  for (const std::string &expected : std::vector<std::string>{"'/autorun.aru'", "'/autorun.inf'", "'/media/clips/intro.txt'", "'/" + PlayerFileName() + "'"})
    EXPECT_NE(files.find(expected), std::string::npos) << expected << " in " << files;
  EXPECT_EQ(ExtractFromImage(iso, "/autorun.inf", targets / "inf"), ReadAll(folder / "autorun.inf"));
  EXPECT_FALSE(FileExists(iso + ".part~"));

  // Aborted at once, an ISO save leaves no file.
  const std::string aborted = targets / "aborted.iso";
  QTimer::singleShot(0, [&burner] { burner.Abort(); });
  burner.SaveIso(aborted);
  EXPECT_NE(burner.LogText().find("Write cancelled!"), std::string::npos);
  EXPECT_FALSE(FileExists(aborted));
  EXPECT_FALSE(FileExists(aborted + ".part~"));
  EXPECT_TRUE(burner.Idle());

  // A file pseudo-drive takes the image like a blank disc.
  const std::string disc = targets / "disc.img";
  ui.messages.clear();
  burner.ListBurnDevices({"stdio:" + disc});
  ASSERT_EQ(burner.Devices()->count(), 1);
  EXPECT_TRUE(burner.Button("Write")->isEnabled());
  EXPECT_GE(burner.Speeds()->count(), 1);
  burner.Write();
  EXPECT_EQ(ui.Texts(), "Information: Write complete!\n") << burner.LogText();
  EXPECT_NE(burner.LogText().find("Write completed!"), std::string::npos);
  EXPECT_EQ(burner.Progress()->value(), 100);
  EXPECT_EQ(ExtractFromImage(disc, "/media/clips/intro.txt", targets / "intro"), "hello");
  EXPECT_NE(ImageFiles(disc).find("'/autorun.inf'"), std::string::npos);
}

TEST(BurnerTexts, ErrorsAndAmounts) {
  struct Case {
    int kind, code;
    std::string expected;
  } cases[] = {
      {kBurnDeviceError, 5, "Device Error: (5)  no disc\n(/dev/sr0) tray open"},
      {kBurnOutputFileError, 28, "Output File Error: (28) - no disc"},
      {kBurnSourceFileError, 2, "Source File Error: (2) - no disc"},
      {kBurnSystemError, 12, "System Error: (12) no disc"},
      {9, 1, "Write Error: (9) no disc"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatBurnError(c.kind, c.code, "no disc", "/dev/sr0", "tray open"), c.expected);
  EXPECT_EQ(FormatMegabytes(1048576 * 12.5), "12.50 MB");
  EXPECT_EQ(FormatMegabytes(0), "0.00 MB");
}

}  // namespace
}  // namespace autorun
