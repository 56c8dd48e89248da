// The new-project wizard, its summary dialog, and the project built from its answers.
#include "autorun/designer/wizard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/main_window.h"
#include "autorun/designer/templates.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/page.h"
#include "autorun/project.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// tab titles the wizard tab. include is the checkbox text, null for the always-included main page.
// name is the default for both page name and caption. heading is used in the summary. group is the
// initial tab of the template dialog, so Agreement and Security open the same group.
struct PageTexts {
  const char *tab, *include, *name, *heading;
  int group;
};
// The main page, then the optional ones in their order.
const PageTexts kPages[] = {
    {"Main Page", nullptr, "Main Page", "MainPage: ", 0},
    {"Splash Screen", "Include Splash Screen Page", "Splash Screen", "Splash Screen: ", 1},
    {"Full Screen Background", "Include Full Screen Background Page", "Full Screen Background",
     "Full Screen Background: ", 2},
    {"Agreement", "Include Agreement Page", "Agreement Page", "Agreement Page: ", 3},
    {"Security", "Include Security Page", "Security Page", "Security Page: ", 3},
    {"Exit Page", "Include Exit Page", "Exit Page", "Exit Page: ", 4},
};

// The step picture at the left of every page.
QLabel *StepPicture(int step) {
  // Draws the step number in white bold 48-pixel type, centred in the band from y 20 to 100 of a
  // 110x300 gradient.
  QImage image(110, 300, QImage::Format_RGB32);
  FillGradientRect(image, 1, 0xFFFFFF, image.rect(), 0xFFC0A0);
  QPainter painter(&image);
  QFont font = painter.font();
  font.setPixelSize(48);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(QRect(0, 20, 110, 80), Qt::AlignCenter, QString::number(step));
  auto *label = new QLabel;
  label->setPixmap(QPixmap::fromImage(image));
  return label;
}

std::string WizardFolderWithoutSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

std::unique_ptr<AuAction> PlainAction(uint8_t kind, const std::string &param1) {
  // Only the type and first parameter are set; everything else keeps its default.
  auto action = std::make_unique<AuAction>();
  action->actionType = kind;
  action->param1 = param1;
  return action;
}

}  // namespace

std::string WizardSummary(const WizardAnswers &a) {
  // Lines end in CRLF. The main page always appears, and each optional page only when included, in
  // kPages order; i + 1 skips kPages[0], the main page.
  std::string text = "Project Options:\r\n    ProjectFolder: " + a.folder + "\r\n    Application Title: " + a.title + "\r\n";
  auto page = [&](const char *heading, const WizardPage &p) {
    text += std::string(heading) + "\r\n    Page Name: " + p.name + "\r\n    Page Caption: " + p.caption +
            "\r\n    Page Template: " + p.templateFile + "\r\n";
  };
  page(kPages[0].heading, a.main);
  for (int i = 0; i < kWizOptionalCount; ++i)
    if (a.optional[static_cast<size_t>(i)].included) page(kPages[i + 1].heading, a.optional[static_cast<size_t>(i)]);
  return text;
}

// Eight tabs are built: options, six pages, then finish, numbered 1 to 8 in the step pictures.
// edits_[0] holds the folder and edits_[1] the title. Page p uses 2+2p for its name and 3+2p for
// its caption, so the exit page (p=5) uses 12 and 13. includes_ and optionalParts_ are indexed
// p-1.
WizardDialog::WizardDialog(DesignerMainWindow &main, const std::string &folder) : QDialog(&main), main_(main) {
  setWindowTitle("Project Wizard");
  setFont(ToQFont(Globals().defaultFont));
  auto *layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  layout->addWidget(tabs_, 1);

  // "Project Options".
  {
    auto *tab = new QWidget;
    auto *row = new QHBoxLayout(tab);
    row->addWidget(StepPicture(1));
    auto *form = new QFormLayout;
    edits_[0] = new QLineEdit(QString::fromStdString(folder));
    auto *select = new QPushButton("&Select...");
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edits_[0], 1);
    folderRow->addWidget(select);
    form->addRow("Project Folder:", folderRow);
    edits_[1] = new QLineEdit("AutoRun CD Menu");
    form->addRow("Application Title:", edits_[1]);
    row->addLayout(form, 1);
    tabs_->addTab(tab, "Project Options");
    QObject::connect(select, &QPushButton::clicked, this, [this] {
      std::string chosen = edits_[0]->text().toStdString();
      // The field changes only when browsing succeeds with a non-empty folder.
      if (CurrentUi().BrowseFolder("Select Project Folder", chosen) && !chosen.empty())
        edits_[0]->setText(QString::fromStdString(chosen));
    });
  }
  // The pages.
  for (int p = 0; p < 6; ++p) {
    const PageTexts &texts = kPages[p];
    auto *tab = new QWidget;
    auto *row = new QHBoxLayout(tab);
    row->addWidget(StepPicture(p + 2));
    auto *column = new QVBoxLayout;
    auto *parts = new QWidget;
    auto *form = new QFormLayout(parts);
    // Name and caption both start as the page's default name.
    edits_[static_cast<size_t>(2 + 2 * p)] = new QLineEdit(texts.name);
    edits_[static_cast<size_t>(3 + 2 * p)] = new QLineEdit(texts.name);
    form->addRow("Page Name:", edits_[static_cast<size_t>(2 + 2 * p)]);
    form->addRow("Page Caption:", edits_[static_cast<size_t>(3 + 2 * p)]);
    templates_[static_cast<size_t>(p)] = new QLineEdit;
    templates_[static_cast<size_t>(p)]->setReadOnly(true);
    // An empty template field means a blank page.
    templates_[static_cast<size_t>(p)]->setPlaceholderText("(Blank Page)");
    auto *select = new QPushButton("Select...");
    auto *blank = new QPushButton("Blank");
    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(templates_[static_cast<size_t>(p)], 1);
    templateRow->addWidget(select);
    templateRow->addWidget(blank);
    form->addRow("Page Template:", templateRow);
    // Only optional pages get a checkbox; their fields stay disabled until it is ticked.
    if (texts.include) {
      auto *include = new QCheckBox(texts.include);
      includes_[static_cast<size_t>(p - 1)] = include;
      optionalParts_[static_cast<size_t>(p - 1)] = parts;
      column->addWidget(include);
      parts->setEnabled(false);
      QObject::connect(include, &QCheckBox::toggled, parts, &QWidget::setEnabled);
    }
    column->addWidget(parts);
    column->addStretch(1);
    row->addLayout(column, 1);
    tabs_->addTab(tab, texts.tab);
    QObject::connect(select, &QPushButton::clicked, this, [this, p, group = texts.group] {
      // Opens the template dialog in choose mode at the page's group. A cancelled dialog returns
      // empty and leaves the field as it was.
      const std::string file = ShowPageTemplates(main_, false, group);
      if (!file.empty()) SetTemplate(p, file);
    });
    QObject::connect(blank, &QPushButton::clicked, this, [this, p] { SetTemplate(p, ""); });
  }
  {
    auto *tab = new QWidget;
    auto *row = new QHBoxLayout(tab);
    row->addWidget(StepPicture(8));
    auto *text = new QLabel("Press \"Finish\" to create the project.");
    text->setWordWrap(true);
    row->addWidget(text, 1);
    tabs_->addTab(tab, "Finish");
  }

  auto *buttons = new QHBoxLayout;
  auto *back = new QPushButton("< &Back");
  auto *next = new QPushButton("&Next >");
  auto *finish = new QPushButton("&Finish");
  auto *cancel = new QPushButton("&Cancel");
  back_ = back;
  next_ = next;
  buttons->addStretch(1);
  for (QPushButton *b : {back, next, finish, cancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  // Back and Next step one tab; PageChanged disables each at its end. Finish works from any tab.
  QObject::connect(back, &QPushButton::clicked, this, [this] { tabs_->setCurrentIndex(tabs_->currentIndex() - 1); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { tabs_->setCurrentIndex(tabs_->currentIndex() + 1); });
  QObject::connect(finish, &QPushButton::clicked, this, [this] { Finish(); });
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  PageChanged();
  resize(600, 400);
}

void WizardDialog::PageChanged() {
  back_->setEnabled(tabs_->currentIndex() > 0);
  next_->setEnabled(tabs_->currentIndex() < tabs_->count() - 1);
}

void WizardDialog::SetTemplate(int p, const std::string &file) {
  templates_[static_cast<size_t>(p)]->setText(QString::fromStdString(file));
}

// Checks in order: a folder is given, it exists, and, if a project file is already there, that
// overwriting is confirmed. A failed check shows the first tab and leaves the dialog open.
void WizardDialog::Finish() {
  const std::string folder = edits_[0]->text().toStdString();
  auto refuse = [this](const char *text) {
    tabs_->setCurrentIndex(0);
    CurrentUi().MessageBox(text, "Project Folder", MessageIcon::Information);
    edits_[0]->setFocus();
  };
  if (folder.empty()) return refuse("Please input or select your project folder.");
  if (!FolderExists(folder)) return refuse("Project folder does not exist.");
  if (ProjectFileExists(folder)) {
    tabs_->setCurrentIndex(0);
    if (CurrentUi().Ask("The project file exists, overwrite?", "Project File", false, MessageIcon::Information) !=
        Answer::Yes) {
      edits_[0]->setFocus();
      return;
    }
  }
  accepted_ = true;
  accept();
}

// The main page (p=0) always counts as included; the others follow their checkboxes.
WizardAnswers WizardDialog::Answers() const {
  WizardAnswers a;
  a.folder = edits_[0]->text().toStdString();
  a.title = edits_[1]->text().toStdString();
  auto page = [this](int p) {
    WizardPage w;
    w.name = NameEdit(p)->text().toStdString();
    w.caption = CaptionEdit(p)->text().toStdString();
    w.templateFile = templates_[static_cast<size_t>(p)]->text().toStdString();
    w.included = p == 0 || includes_[static_cast<size_t>(p - 1)]->isChecked();
    return w;
  };
  a.main = page(0);
  for (int i = 0; i < kWizOptionalCount; ++i) a.optional[static_cast<size_t>(i)] = page(i + 1);
  return a;
}

// A read-only text view with OK and Cancel; it returns true only for OK.
bool ShowConfirm(QWidget *parent, const std::string &text, const std::string &caption) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromStdString(caption));
  auto *layout = new QVBoxLayout(&dialog);
  auto *memo = new QPlainTextEdit(QString::fromStdString(text));
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo, 1);
  auto *buttons = new QDialogButtonBox;
  buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.resize(480, 360);
  return dialog.exec() == QDialog::Accepted;
}

bool ShowProjectWizard(DesignerMainWindow &main, WizardAnswers &answers) {
  // answers.folder seeds the folder field. answers is replaced only after Finish, and is already
  // replaced when the confirmation is then cancelled.
  WizardDialog wizard(main, answers.folder);
  wizard.exec();
  if (!wizard.Accepted()) return false;
  answers = wizard.Answers();
  return ShowConfirm(&main, WizardSummary(answers), "New Project");
}

// Rebuilds the whole project from the wizard's answers. Each page is built in turn on the live
// window and stored into its record. The window is left holding the last page built.
void DesignerMainWindow::ProjectWizardCommand() {
  if (!AskSaveChanges()) return;
  WizardAnswers answers;
  answers.folder = Globals().projectDir;
  if (!ShowProjectWizard(*this, answers)) return;
  Globals().projectDir = WizardFolderWithoutSeparator(answers.folder);
  // No page counts as current during the rebuild. The final store runs only if a later call sets
  // currentPage_ to 0 or more.
  currentPage_ = -1;
  ClearTreeAndInspector();
  PageWindow &live = *livePage_;
  MenuProject &project = Project();
  // The views show records that the reset frees.
  live.DropViews();
  ResetProject(true, &live.page());
  project.applicationTitle = answers.title;
  project.pages[0]->name = answers.main.name;
  // A template, when chosen, replaces the reset page. The wizard's caption is set after it, so
  // that caption wins.
  if (!answers.main.templateFile.empty()) LoadPageTemplate(answers.main.templateFile, &live);
  live.page().caption = answers.main.caption;
  // The main page goes into the first page record.
  StorePage(live.page(), *project.pages[0]);
  for (int i = 0; i < kWizOptionalCount; ++i) {
    const WizardPage &page = answers.optional[static_cast<size_t>(i)];
    if (!page.included) continue;
    auto record = std::make_unique<FormData>();
    record->name = page.name;
    // The views are dropped before each ResetPage, for the reason given before ResetProject.
    live.DropViews();
    ResetPage(live.page(), page.caption);
    if (!page.templateFile.empty()) LoadPageTemplate(page.templateFile, &live);
    StorePage(live.page(), *record);
    project.pages.push_back(std::move(record));
    // Splash, background and exit pages are named in project fields. Agreement and Security each
    // add a start action that shows the page and exits through its else action; both included give
    // two actions, Agreement first.
    switch (i) {
      case kWizSplash: project.splashScreen = page.name; break;
      case kWizBackground: project.fullScreenBackground = page.name; break;
      case kWizAgreement:
      case kWizSecurity: {
        auto login = PlainAction(kShowLoginPage, page.name);
        login->elseActions.push_back(PlainAction(kExit, ""));
        project.onStart.push_back(std::move(login));
        break;
      }
      case kWizExit: project.exitPage = page.name; break;
      default: break;
    }
  }
  // Views are rebuilt once, after every page has been stored.
  live.RebuildViews();
  SetPageModified(true);
  SetProjectModified(true);
  ShowProjectDir();
  BuildProjectTree();
  Surface().MirrorPageFrame();
  if (currentPage_ >= 0) StorePage(live.page(), *project.pages[static_cast<size_t>(currentPage_)]);
  UpdatePageIcons();
  FillInspector();
}

}  // namespace autorun
