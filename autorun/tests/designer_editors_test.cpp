// A menu made only through the designer's windows, then played: a new project gets a second page,
// a button whose OnClick runs an If condition that shows the sub page and plays a sound (picked
// from outside the project, so it is copied in), a list filled through the item editor, a label
// with its font and colour, and a menu bar made in the menu editor. The player then plays the saved
// project offscreen: the click opens the sub page, the sound reaches the recording output, the texts
// and items are those entered. The dialogs are driven through their own widgets.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/editors.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/startup.h"
#include "autorun/text_controls.h"
#include "autorun/ui/actions.h"
#include "autorun/version_info.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/player_run.h"
#include "designer_fixture.h"
#include "platform/audio_out.h"
#include "platform/clock.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

// One second of 8-bit mono silence-with-a-step at 8 kHz: a WAV file of linear PCM.
void WriteWave(const std::string &path) {
  std::vector<uint8_t> samples(800);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 10) % 2 ? 160 : 96;
  auto u32 = [](std::ofstream &out, uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [](std::ofstream &out, uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  u32(out, 36 + static_cast<uint32_t>(samples.size()));
  out.write("WAVEfmt ", 8);
  u32(out, 16);
  u16(out, 1);
  u16(out, 1);
  u32(out, 8000);
  u32(out, 8000);
  u16(out, 1);
  u16(out, 8);
  out.write("data", 4);
  u32(out, static_cast<uint32_t>(samples.size()));
  out.write(reinterpret_cast<const char *>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

QImage SolidImage(int w, int h, QColor color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Runs step on the modal dialog that the next action opens, once its loop runs.
void OnDialog(std::function<void(QDialog &)> step) {
  QTimer::singleShot(0, [step] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(*dialog);
  });
}

template <typename W>
W *Find(QWidget &parent, const char *name) {
  W *widget = parent.findChild<W *>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

void Click(QWidget &dialog, const char *name) {
  if (auto *button = Find<QPushButton>(dialog, name)) button->click();
}

void Choose(QWidget &dialog, const char *name, const QString &text) {
  auto *box = Find<QComboBox>(dialog, name);
  ASSERT_TRUE(box);
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
}

void Type(QWidget &dialog, const char *name, const QString &text) {
  auto *line = Find<QLineEdit>(dialog, name);
  ASSERT_TRUE(line);
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, text);
}

class DesignerEditorsTest : public DesignerFixture {
 protected:
  // Saves the project, closes the designer and loads the saved project as the player does.
  void SaveAndLoadAsPlayer() {
    Run("Save");
    EXPECT_FALSE(window->IsProjectModified());
    window.reset();
    ResetProject(false);
    ResetGlobals();
    Globals().projectDir = folder.path();
    ASSERT_TRUE(LoadStartupProject(false));
  }
};

TEST_F(DesignerEditorsTest, AMenuMadeInTheDesignerPlays) {
  TempFolder outside;
  WriteWave(outside / "tone.wav");
  Open();
  ui.browseAnswer = folder.path();
  Run("New Project");
  ASSERT_EQ(window->CurrentPage(), 0) << ui.Texts();
  Run("Add Page");
  ASSERT_EQ(Project().pages.size(), 2u);
  TypeRow("PageName", "Sub");
  Select(PageNode(0));

  // The menu bar: File (with a picture) > Quit, whose click exits.
  ui.fileAnswer = outside / "file.png";
  ASSERT_TRUE(SolidImage(12, 12, Qt::red).save(QString::fromStdString(ui.fileAnswer), "PNG"));
  OnDialog([](QDialog &menu) {
    Click(menu, "addRootButton");
    Type(menu, "caption", "File");
    OnDialog([](QDialog &picture) {
      Click(picture, "loadButton");
      Click(picture, "okButton");
    });
    Click(menu, "selectImageButton");
    Click(menu, "addSubButton");
    Type(menu, "caption", "Quit");
    OnDialog([](QDialog &actions) {
      Click(actions, "addButton");
      Choose(actions, "kindList", "Exit");
      Click(actions, "okButton");
    });
    Click(menu, "actionsButton");
    Click(menu, "okButton");
  });
  PressRow("MenuBarItems");
  EXPECT_EQ(Grid().Value(RowOf("MenuBarItems")).toStdString(), "[Items]");

  // The label: its caption typed, its font and colour picked.
  AuObject *label = Place(kLabel, 20, 120);
  ASSERT_TRUE(label);
  TypeRow("Caption", "Welcome aboard");
  OnDialog([](QDialog &font) {
    auto *name = Find<QComboBox>(font, "fontName");
    name->setEditText("Liberation Serif");
    Find<QSpinBox>(font, "fontSize")->setValue(14);
    Find<QCheckBox>(font, "bold")->setChecked(true);
    Click(font, "okButton");
  });
  PressRow("Font");
  OnDialog([](QDialog &color) {
    // Row 3, column 2 of the palette: pure red.
    QWidget *palette = Find<QWidget>(color, "palette");
    QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(36 + 18, 62 + 15));
    EXPECT_EQ(Find<QLabel>(color, "hexValue")->text().toStdString(), "000000FF");
    Click(color, "okButton");
  });
  PressRow("FontColor");
  EXPECT_EQ(Grid().Value(RowOf("FontColor")).toStdString(), "Red");

  // The list: two items added and captioned in the item editor.
  AuObject *list = Place(kListBox, 250, 120);
  ASSERT_TRUE(list);
  OnDialog([](QDialog &items) {
    Click(items, "addButton");
    Type(items, "caption", "Alpha");
    Click(items, "addButton");
    Type(items, "caption", "Beta");
    EXPECT_FALSE(Find<QPushButton>(items, "downButton")->isEnabled());
    Click(items, "okButton");
  });
  PressRow("Items");
  EXPECT_EQ(Grid().Value(RowOf("Items")).toStdString(), "[Items]");

  // The button: OnClick runs an If whose Then list shows the sub page and plays the sound.
  AuObject *button = Place(kButton, 20, 20);
  ASSERT_TRUE(button);
  TypeRow("Caption", "Go");
  ui.fileAnswer = outside / "tone.wav";
  ui.answers = {Answer::Yes};  // copy it into the project
  OnDialog([](QDialog &actions) {
    Click(actions, "addButton");
    Choose(actions, "kindList", "IfThenElse");
    OnDialog([](QDialog &condition) {
      Choose(condition, "conditionList", "Directory does not exist");
      auto *folders = Find<QComboBox>(condition, "secondRow");
      ASSERT_GT(folders->count(), 0);
      folders->setCurrentIndex(0);
      Find<QComboBox>(condition, "thirdRow")->setEditText("no such folder 29");
      Click(condition, "okButton");
    });
    Click(actions, "buttonA");
    EXPECT_EQ(Find<QPushButton>(actions, "boxA")->text().toStdString(), "Directory does not exist");
    OnDialog([](QDialog &then) {
      Click(then, "addButton");
      Choose(then, "kindList", "ShowSubPage");
      Choose(then, "listA", "Sub");
      Click(then, "addButton");
      Choose(then, "kindList", "PlaySound");
      EXPECT_EQ(Find<QComboBox>(then, "listB")->currentText().toStdString(), "[DefaultPlayer1]");
      Click(then, "buttonA");  // the file chooser, then the copy question
      EXPECT_EQ(Find<QLineEdit>(then, "textA")->text().toStdString(), "/tone.wav");
      Click(then, "okButton");
    });
    Click(actions, "buttonB");
    EXPECT_EQ(Find<QPushButton>(actions, "boxB")->text().toStdString(), "[Actions]");
    Click(actions, "okButton");
  });
  PressRow("OnClick");
  EXPECT_EQ(Grid().Value(RowOf("OnClick")).toStdString(), "[Actions]");
  EXPECT_TRUE(fs::exists(folder / "tone.wav"));

  SaveAndLoadAsPlayer();
  plat::ScopedAudioRecording audio;
  plat::ScopedManualClock clock;
  GeneralFormData general;  // the sound channels, as the program has them
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    PageWindow *main = MainPageWindow();
    ASSERT_TRUE(main);
    test::Step(clock, 10);
    AuObject *shown = FindObjectByPath(main->page(), "Label1");
    ASSERT_TRUE(shown);
    auto &text = static_cast<LabelControl &>(*shown->control);
    seen.push_back(text.caption + " " + text.font.name + " " + std::to_string(text.font.size) + " " +
                   std::to_string(text.font.style) + " " + ColorDisplayName(text.font.color));
    auto &items = static_cast<ListBoxControl &>(*FindObjectByPath(main->page(), "ListBox1")->control);
    for (const auto &item : items.items) seen.push_back(item->caption);
    auto *bar = main->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->actions().size(), 1);
    seen.push_back(bar->actions()[0]->text().toStdString());
    // The picture stands before the caption on the bar: the entry is wide enough for both, and red.
    const QRect entry = bar->actionGeometry(bar->actions()[0]);
    EXPECT_GE(entry.width(), 16 + bar->fontMetrics().horizontalAdvance("File"));
    const QImage barImage = bar->grab().toImage();
    int red = 0;
    for (int x = entry.left(); x <= entry.right(); ++x)
      if (barImage.pixel(x, entry.center().y()) == qRgb(255, 0, 0)) ++red;
    EXPECT_GE(red, 10);
    QWidget *go = ViewOfObject(main->RootView(), *FindObjectByPath(main->page(), "Button1"));
    ASSERT_TRUE(go);
    QTest::mouseClick(go, Qt::LeftButton);
    test::Step(clock, 10);
    seen.push_back(std::to_string(OpenPageWindows().size()) + " open");
    seen.push_back(audio.recording().Opens() > 0 && !audio.recording().Bytes().empty() ? "sound" : "silent");
    QMenu *file = bar->actions()[0]->menu();
    ASSERT_TRUE(file);
    ASSERT_EQ(file->actions().size(), 1);
    seen.push_back(file->actions()[0]->text().toStdString());
    file->actions()[0]->trigger();
    test::Step(clock, 10);
    if (MainPageWindow() && MainPageWindow()->isVisible()) QCoreApplication::exit(99);
  });
  EXPECT_EQ(RunPlayer(true), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"Welcome aboard Liberation Serif 14 1 Red", "Alpha", "Beta", "File",
                                            "2 open", "sound", "Quit"}));
  EXPECT_TRUE(OpenPageWindows().empty());
}

// The ink of one line of a grabbed text area: its columns and its red pixels.
struct InkBand {
  int top = 0, bottom = 0, left = INT_MAX, right = -1, red = 0;
};

// The lines of ink on a white ground, top to bottom.
std::vector<InkBand> InkBands(const QImage &image) {
  std::vector<InkBand> bands;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    InkBand row;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) continue;
      row.left = std::min(row.left, x);
      row.right = std::max(row.right, x);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++row.red;
    }
    if (row.right < 0) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back({y, y, row.left, row.right, 0});
    inBand = true;
    InkBand &band = bands.back();
    band.bottom = y;
    band.left = std::min(band.left, row.left);
    band.right = std::max(band.right, row.right);
    band.red += row.red;
  }
  return bands;
}

// A rich text written in the designer's rich text editor (a plain line, a line made bold by
// selecting it, a red centred line, a right-aligned line), saved, and shown by the player with
// that formatting: the pixels of its view are measured.
TEST_F(DesignerEditorsTest, RichTextFormattedInTheEditorShowsSoInThePlayer) {
  Open();
  ui.browseAnswer = folder.path();
  Run("New Project");
  AuObject *rich = Place(kRichText, 20, 20);
  ASSERT_TRUE(rich);
  TypeRow("Width", "320");
  TypeRow("Height", "220");
  EXPECT_EQ(Grid().Value(RowOf("RichText")).toStdString(), "[None]");
  OnDialog([](QDialog &editor) {
    EXPECT_EQ(editor.windowTitle().toStdString(), "Rich Editor");
    auto *text = Find<QTextEdit>(editor, "editor");
    ASSERT_TRUE(text);
    Find<QComboBox>(editor, "fontName")->setCurrentText("Liberation Sans");
    Find<QSpinBox>(editor, "fontSize")->setValue(16);
    QTest::keyClicks(text, "mmmmmm");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "mmmmmm");
    // Bold by selecting the line first, as the note beside the editor says.
    QTextCursor cursor = text->textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    auto *bold = Find<QToolButton>(editor, "boldButton");
    EXPECT_FALSE(bold->isChecked());
    bold->click();
    cursor.movePosition(QTextCursor::EndOfBlock);
    text->setTextCursor(cursor);
    EXPECT_TRUE(bold->isChecked());  // the toolbar shows the attributes where the cursor is
    bold->click();
    QTest::keyClick(text, Qt::Key_Return);
    Choose(editor, "fontColor", "Red");
    Find<QToolButton>(editor, "centerButton")->click();
    QTest::keyClicks(text, "MMMM");
    QTest::keyClick(text, Qt::Key_Return);
    Choose(editor, "fontColor", "Black");
    Find<QToolButton>(editor, "alignRightButton")->click();
    QTest::keyClicks(text, "II");
    Click(editor, "okButton");
  });
  PressRow("RichText");
  EXPECT_EQ(Grid().Value(RowOf("RichText")).toStdString(), "[RichText]");
  // Cancel after a change keeps what was stored.
  const std::string stored = static_cast<RichTextControl &>(*rich->control).document;
  OnDialog([](QDialog &editor) {
    QTest::keyClicks(Find<QTextEdit>(editor, "editor"), "more");
    Click(editor, "cancelButton");
  });
  PressRow("RichText");
  EXPECT_EQ(static_cast<RichTextControl &>(*rich->control).document, stored);
  SaveAndLoadAsPlayer();
  std::vector<InkBand> bands;
  int width = 0;
  std::string plain;
  QTimer::singleShot(0, [&] {
    PageWindow *main = MainPageWindow();
    ASSERT_TRUE(main);
    AuObject *shown = FindObjectByPath(main->page(), "RichText1");
    ASSERT_TRUE(shown);
    auto *view = qobject_cast<QTextEdit *>(ViewOfObject(main->RootView(), *shown));
    ASSERT_TRUE(view);
    plain = view->toPlainText().toStdString();
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    width = shot.width();
    bands = InkBands(shot);
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(RunPlayer(true), 0);
  EXPECT_EQ(plain, "mmmmmm\nmmmmmm\nMMMM\nII");
  ASSERT_EQ(bands.size(), 4u);
  const InkBand &regular = bands[0], &bold = bands[1], &red = bands[2], &right = bands[3];
  EXPECT_LT(regular.left, 20);
  EXPECT_LT(bold.left, 20);
  EXPECT_GT(bold.right - bold.left, regular.right - regular.left + 3);  // bold glyphs are wider
  EXPECT_GT(red.bottom - red.top, 11);  // capitals of 16 points, not of the control's 8
  EXPECT_EQ(regular.red + bold.red + right.red, 0);
  EXPECT_GT(red.red, 20);
  EXPECT_NEAR((red.left + red.right) / 2, width / 2, 8);
  EXPECT_GT(right.left, width * 3 / 4);
}

}  // namespace
}  // namespace autorun

namespace autorun {
namespace {

// Runs fn with the dialog the call opens, then the call; the result of the call.
template <typename Call>
bool WithDialog(std::function<void(QDialog &)> step, Call call) {
  OnDialog(std::move(step));
  return call();
}

std::unique_ptr<AuAction> NewAction(uint8_t kind, int32_t value = 1) {
  auto action = std::make_unique<AuAction>();
  action->actionType = kind;
  action->value = value;
  return action;
}

class EditorDialogs : public DesignerFixture {};

TEST_F(EditorDialogs, ActionListEditorFieldsAndWriteBack) {
  Start();
  AuActions list;
  list.push_back(NewAction(kGoToPage));
  list.push_back(NewAction(kShowSubPage, 600));
  list.back()->thenActions.push_back(NewAction(kExit));
  std::vector<std::string> seen;
  // A project-level list: GoToPage is not offered but its row opens; 600 ms is no entry.
  EXPECT_FALSE(WithDialog(
      [&](QDialog &d) {
        auto *rows = Find<QTreeWidget>(d, "actionRows");
        EXPECT_FALSE(Find<QComboBox>(d, "kindList")->isEnabled());
        rows->setCurrentItem(rows->topLevelItem(0));
        seen.push_back(rows->topLevelItem(0)->text(0).toStdString() + "|" +
                       Find<QComboBox>(d, "kindList")->currentText().toStdString());
        rows->setCurrentItem(rows->topLevelItem(1));
        seen.push_back(Find<QComboBox>(d, "listB")->currentText().toStdString());
        Click(d, "okButton");  // nothing changed
      },
      [&] { return EditActions(list, true, 0, 0, "Actions (OnStart)"); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"GoToPage|", ""}));

  // A new kind clears the action, sub-lists included; PlaySound starts on the first player.
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        auto *rows = Find<QTreeWidget>(d, "actionRows");
        rows->setCurrentItem(rows->topLevelItem(1));
        Choose(d, "kindList", "PlaySound");
        EXPECT_EQ(Find<QComboBox>(d, "listB")->currentText().toStdString(), "[DefaultPlayer1]");
        EXPECT_EQ(rows->topLevelItem(1)->text(1).toStdString(), "[DefaultPlayer1] ");
        // Added then deleted: still a change, and the list comes back as it now is.
        Click(d, "addButton");
        Click(d, "deleteButton");
        EXPECT_FALSE(Find<QComboBox>(d, "kindList")->isEnabled());
        Click(d, "okButton");
      },
      [&] { return EditActions(list, false, 0, 0, "Actions (OnClick)"); }));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->actionType, kPlaySound);
  EXPECT_TRUE(list[1]->thenActions.empty());
  EXPECT_EQ(list[1]->value, 1);

  // ShowSubPage's "Close after": 0 and 1 show "Never"; texts store numbers, "Never" 1.
  list[1] = NewAction(kShowSubPage, 0);
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        auto *rows = Find<QTreeWidget>(d, "actionRows");
        rows->setCurrentItem(rows->topLevelItem(1));
        EXPECT_EQ(Find<QComboBox>(d, "listB")->currentText().toStdString(), "Never");
        Choose(d, "listB", "5000");
        Click(d, "okButton");
      },
      [&] { return EditActions(list, false, 0, 0, "x"); }));
  EXPECT_EQ(list[1]->value, 5000);

  // An ObjectShowText text of 10000 characters stays out of the box; 9999 go in.
  for (size_t size : {size_t(9999), size_t(10000)}) {
    AuActions texts;
    texts.push_back(NewAction(kObjectShowText));
    texts[0]->param1.assign(size, 'x');
    std::string shown;
    WithDialog(
        [&](QDialog &d) {
          auto *rows = Find<QTreeWidget>(d, "actionRows");
          rows->setCurrentItem(rows->topLevelItem(0));
          shown = Find<QLineEdit>(d, "textA")->text().toStdString();
          Click(d, "cancelButton");
        },
        [&] { return EditActions(texts, false, 0, 0, "x"); });
    EXPECT_EQ(shown.size(), size < 10000 ? size : 0u);
  }
}

QImage IconImage(const QIcon &icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

// The icon drawn over white, as the kind list's square shows it.
QImage OnWhite(const QIcon &icon) {
  QImage image = SolidImage(16, 16, Qt::white);
  QPainter painter(&image);
  icon.paint(&painter, QRect(0, 0, 16, 16));
  return image;
}

// Every kind shows its group's picture, in its row and in the kind list; the groups' pictures
// differ from each other and from the object kinds'.
TEST_F(EditorDialogs, ActionKindIconsFollowTheirGroups) {
  Start();
  const std::vector<std::pair<std::vector<int>, int>> groups = {
      {{0, 1, 2, 3, 4, 6}, 44}, {{5, 9, 10, 11, 12, 13, 14, 15, 16, 36}, 2}, {{7, 8}, 46},
      {{17, 18, 19, 20, 21, 22, 23, 24, 45, 46, 47}, 24}, {{25, 26, 27, 28, 29, 30, 31}, 47}, {{32}, 48},
      {{33, 34, 35}, 45}, {{37, 38, 39, 40, 41, 42, 43, 44}, 49}, {{48, 255}, -1}};
  AuActions list;
  std::vector<int> pictures;
  for (const auto &[ids, index] : groups) {
    for (int id : ids) {
      EXPECT_EQ(ActionTypeImageIndex(id), index) << id;
      list.push_back(NewAction(static_cast<uint8_t>(id)));
    }
    if (index >= 0) pictures.push_back(index);
  }
  for (int kind = 0; kind < kObjectKindCount; ++kind) pictures.push_back(ObjectKindIcon(kind));
  for (size_t a = 0; a < pictures.size(); ++a) {
    EXPECT_FALSE(SmallImage(pictures[a]).isNull()) << pictures[a];
    for (size_t b = a + 1; b < pictures.size(); ++b)
      EXPECT_NE(IconImage(SmallImage(pictures[a])), IconImage(SmallImage(pictures[b]))) << pictures[a] << " " << pictures[b];
  }

  WithDialog(
      [&](QDialog &d) {
        auto *rows = Find<QTreeWidget>(d, "actionRows");
        ASSERT_EQ(rows->topLevelItemCount(), static_cast<int>(list.size()));
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
          const QIcon expected = SmallImage(ActionTypeImageIndex(list[static_cast<size_t>(i)]->actionType));
          const QIcon shown = rows->topLevelItem(i)->icon(0);
          EXPECT_EQ(shown.isNull(), expected.isNull()) << i;
          if (!expected.isNull()) {
            EXPECT_EQ(IconImage(shown), IconImage(expected)) << i;
          }
        }
        auto *kinds = Find<QComboBox>(d, "kindList");
        for (int k = 0; k < kinds->count(); ++k)
          EXPECT_EQ(IconImage(kinds->itemIcon(k)), IconImage(SmallImage(ActionTypeImageIndex(kinds->itemData(k).toInt()))))
              << k;
        // An entry: the white square with the icon at (2, 1), the name from x 20 on the entry's
        // brush; disabled, the square stays empty and no name is drawn.
        const QModelIndex sound = kinds->model()->index(kinds->findText("PlaySound"), 0);
        auto draw = [&](QStyle::State state) {
          QStyleOptionViewItem option;
          option.rect = QRect(0, 0, 140, 18);
          option.palette = kinds->palette();
          option.state = state;
          QImage drawn = SolidImage(140, 18, Qt::black);
          QPainter painter(&drawn);
          kinds->itemDelegate()->paint(&painter, option, sound);
          return drawn;
        };
        EXPECT_EQ(kinds->itemDelegate()->sizeHint(QStyleOptionViewItem(), sound).height(), 18);
        const QImage enabled = draw(QStyle::State_Enabled), disabled = draw({});
        EXPECT_EQ(enabled.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(enabled.pixel(18, 17), qRgb(255, 255, 255));
        EXPECT_EQ(enabled.copy(2, 1, 16, 16), OnWhite(SmallImage(46)));
        EXPECT_EQ(disabled.copy(2, 1, 16, 16), SolidImage(16, 16, Qt::white));
        const QRgb base = kinds->palette().base().color().rgb();
        int ink = 0, disabledInk = 0;
        for (int x = 20; x < 140; ++x)
          for (int y = 0; y < 18; ++y) {
            ink += enabled.pixel(x, y) != base;
            disabledInk += disabled.pixel(x, y) != base;
          }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(disabledInk, 0);
        Click(d, "cancelButton");
      },
      [&] { return EditActions(list, false, 0, 0, "x"); });
}

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A list item's bitmap icon loses its bottom-left colour to transparency, kept in the bitmap's
// alpha so that the player's decoder (and another reader) see it; a PNG icon stays as loaded. A
// menu item's PNG picture becomes a bitmap of its size on white; a cleared picture removes it.
TEST_F(EditorDialogs, ListItemIconsAndMenuBitmaps) {
  Start();
  QImage keyed(6, 4, QImage::Format_RGB32);
  keyed.fill(QColor(255, 0, 255));
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 4; ++x) keyed.setPixel(x, y, qRgb(0, 0, 255));
  const std::string bmp = folder / "keyed.bmp", png = folder / "half.png";
  ASSERT_TRUE(keyed.save(QString::fromStdString(bmp), "BMP"));
  ASSERT_TRUE(SolidImage(3, 3, QColor(0, 255, 0, 128)).save(QString::fromStdString(png), "PNG"));

  PageForm &page = window->LivePage().page();
  AuObject *object = CreateObjectAt(&page.rootObject, kListBox, 0, &page, 0);
  ASSERT_TRUE(object);
  auto &list = static_cast<ListBoxControl &>(*object->control);
  for (int i = 0; i < 2; ++i) list.items.push_back(std::make_unique<ListBoxItem>());
  auto load = [](QDialog &picture) {
    Click(picture, "loadButton");
    Click(picture, "okButton");
  };
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        auto *preview = Find<QListWidget>(d, "preview");
        for (int row : {0, 1}) {
          preview->setCurrentRow(row);
          ui.fileAnswer = row == 0 ? bmp : png;
          OnDialog(load);
          if (row == 0) Click(d, "selectButton");
          else QTest::mouseClick(Find<QLabel>(d, "icon"), Qt::LeftButton);  // the icon opens it too
        }
        Click(d, "okButton");
      },
      [&] { return EditListItems(*object); }));
  const Picture &icon = list.items[0]->icon;
  EXPECT_EQ(icon.className, "TBitmap");
  const QImage decoded = DecodePicture(icon);
  ASSERT_EQ(decoded.size(), QSize(6, 4));
  EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(decoded.pixel(5, 3)), 0);
  EXPECT_EQ(decoded.pixel(2, 1), qRgba(0, 0, 255, 255));
  const std::string written = folder / "transparent.bmp";
  std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char *>(icon.bytes.data()),
                                                 static_cast<std::streamsize>(icon.bytes.size()));
  std::FILE *pipe = popen(("ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt -of csv=p=0 '" +
                           written + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const size_t got = std::fread(line, 1, sizeof line - 1, pipe);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(std::string(line, got), "bmp,6,4,bgra\n");
  EXPECT_EQ(list.items[1]->icon.bytes, FileBytes(png));

  MenuItems menu;
  ui.fileAnswer = png;
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        Click(d, "addRootButton");
        OnDialog(load);
        Click(d, "selectImageButton");
        Click(d, "okButton");
      },
      [&] { return EditMenu(menu); }));
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0]->bitmap.className, "TBitmap");
  const QImage bitmap = DecodePicture(menu[0]->bitmap);
  ASSERT_EQ(bitmap.size(), QSize(3, 3));
  EXPECT_FALSE(bitmap.hasAlphaChannel());
  EXPECT_NEAR(qRed(bitmap.pixel(1, 1)), 127, 2);  // half green over white
  EXPECT_EQ(qGreen(bitmap.pixel(1, 1)), 255);
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        auto *tree = Find<QTreeWidget>(d, "menuTree");
        tree->setCurrentItem(tree->topLevelItem(0));
        OnDialog([](QDialog &picture) {
          Click(picture, "clearButton");
          Click(picture, "okButton");
        });
        QTest::mouseClick(Find<QLabel>(d, "image"), Qt::LeftButton);  // as "Select..." does
        Click(d, "okButton");
      },
      [&] { return EditMenu(menu); }));
  EXPECT_TRUE(menu[0]->bitmap.Empty());
}

TEST_F(EditorDialogs, ConditionEditorAndObjectChooser) {
  Start();
  auto action = NewAction(kIfThenElse, kIfWin64);
  action->param1 = "keep";
  // Another condition and back again still counts: the operands are emptied.
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Choose(d, "conditionList", "File exists");
        Choose(d, "conditionList", "64-bit Windows");
        Click(d, "okButton");
      },
      [&] { return EditIfCondition(action.get()); }));
  EXPECT_EQ(action->value, kIfWin64);
  EXPECT_EQ(action->param1, "");
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); }, [&] { return EditIfCondition(action.get()); }));
  EXPECT_FALSE(EditIfCondition(nullptr));

  // The chooser: cancelled gives the index it got, confirmed with nothing selected -1.
  const std::vector<std::string> names = {"A", "B", "C"};
  int chosen = 0;
  OnDialog([](QDialog &d) { Click(d, "cancelButton"); });
  chosen = SelectObjectName(names, 1);
  EXPECT_EQ(chosen, 1);
  OnDialog([](QDialog &d) {
    Find<QListWidget>(d, "objectList")->setCurrentRow(2);
    Click(d, "okButton");
  });
  EXPECT_EQ(SelectObjectName(names, 1), 2);
  OnDialog([](QDialog &d) {
    Find<QListWidget>(d, "objectList")->clearSelection();
    Click(d, "okButton");
  });
  EXPECT_EQ(SelectObjectName(names, 1), -1);
}

TEST_F(EditorDialogs, OptionStringsOfCopyFileAndSlideShow) {
  Start();
  const std::string s = "\x01";
  std::string copy;
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); }, [&] { return EditCopyFileOptions(copy); }));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Find<QCheckBox>(d, "overwrite")->click();
        Find<QCheckBox>(d, "overwrite")->click();
        Click(d, "okButton");
      },
      [&] { return EditCopyFileOptions(copy); }));
  EXPECT_EQ(copy, s + s + " " + s + "Y" + s + "Copy File" + s +
                      "Copy file/folder to your hard disk then open file, continue?" + s + "1" + s + s + s + "\\" + s);
  std::string show;
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Find<QCheckBox>(d, "loop")->click();
        Find<QCheckBox>(d, "loop")->click();
        Click(d, "okButton");
      },
      [&] { return EditSlideShowOptions(show); }));
  EXPECT_EQ(show, s + "Y" + s + "0" + s + "3" + s + "4" + s + "50" + s + "2" + s + "0" + s + s);
  // A string cut after its third field fills three controls and leaves the rest as they start.
  std::string cut = "pics" + s + " " + s + "7" + s + "9";
  std::string shownInterval, shownLoop;
  WithDialog(
      [&](QDialog &d) {
        shownLoop = Find<QCheckBox>(d, "loop")->isChecked() ? "Y" : "-";
        shownInterval = std::to_string(Find<QComboBox>(d, "style")->currentIndex()) + " " +
                        std::to_string(Find<QComboBox>(d, "imageStyle")->currentIndex());
        Click(d, "cancelButton");
      },
      [&] { return EditSlideShowOptions(cut); });
  EXPECT_EQ(shownLoop + " " + shownInterval, "- 7 3");
}

TEST_F(EditorDialogs, MenuAndListItemNamesAndOrder) {
  Start();
  MenuItems menu;
  menu.push_back(std::make_unique<MenuItem>());
  menu[0]->caption = "&File";
  ASSERT_TRUE(ActionsToHint(menu[0]->hint, "MenuItem1", {}));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Click(d, "addRootButton");  // MenuItem2 beside MenuItem1
        auto *tree = Find<QTreeWidget>(d, "menuTree");
        tree->setCurrentItem(tree->topLevelItem(0));
        Click(d, "addSubButton");   // MenuItem1 below it
        Click(d, "okButton");
      },
      [&] { return EditMenu(menu); }));
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0]->caption, "File");
  EXPECT_EQ(menu[1]->caption, "MenuItem2");
  ASSERT_EQ(menu[0]->items.size(), 1u);
  EXPECT_EQ(ExtractHintText(menu[0]->items[0]->hint), "MenuItem1");

  PageForm &page = window->LivePage().page();
  AuObject *object = CreateObjectAt(&page.rootObject, kListBox, 0, &page, 0);
  ASSERT_TRUE(object);
  auto &list = static_cast<ListBoxControl &>(*object->control);
  for (const char *name : {"ListItem1", "ListItem3"}) {
    list.items.push_back(std::make_unique<ListBoxItem>());
    list.items.back()->name = list.items.back()->caption = name;
  }
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        EXPECT_FALSE(Find<QPushButton>(d, "upButton")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(d, "downButton")->isEnabled());
        Click(d, "addButton");
        Click(d, "upButton");
        Click(d, "okButton");
      },
      [&] { return EditListItems(*object); }));
  std::vector<std::string> names;
  for (const auto &item : list.items) names.push_back(item->name);
  EXPECT_EQ(names, (std::vector<std::string>{"ListItem1", "ListItem2", "ListItem3"}));
}

// The rich text editor: the toolbar shows the attributes at the cursor, the commands are enabled
// as the editor allows, OK without a change changes nothing, Save As and Load go through files,
// New empties, and a PlainText control gets its text back as plain CR LF lines.
TEST_F(EditorDialogs, RichEditorToolbarCommandsAndFiles) {
  Start();
  RichTextControl rich;
  rich.document = "{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}}\\qc{\\f0\\fs28\\b\\i Hi} there}";
  const std::string original = rich.document;
  EXPECT_FALSE(WithDialog(
      [](QDialog &d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Rich Editor");
        EXPECT_TRUE(Find<QToolButton>(d, "boldButton")->isChecked());
        EXPECT_TRUE(Find<QToolButton>(d, "italicButton")->isChecked());
        EXPECT_FALSE(Find<QToolButton>(d, "underlineButton")->isChecked());
        EXPECT_TRUE(Find<QToolButton>(d, "centerButton")->isChecked());
        EXPECT_EQ(Find<QComboBox>(d, "fontName")->currentText().toStdString(), "Liberation Sans");
        EXPECT_EQ(Find<QSpinBox>(d, "fontSize")->value(), 14);
        EXPECT_FALSE(Find<QToolButton>(d, "undoButton")->isEnabled());
        EXPECT_FALSE(Find<QToolButton>(d, "copyButton")->isEnabled());
        // Files (from a file manager's copy or a drop) are no text of the document.
        auto *files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile("/tmp/a.rtf")});
        QGuiApplication::clipboard()->setMimeData(files);
        auto *editor = Find<QTextEdit>(d, "editor");
        EXPECT_FALSE(editor->canPaste());
        editor->paste();
        EXPECT_EQ(editor->toPlainText().toStdString(), "Hi there");
        editor->selectAll();
        EXPECT_TRUE(Find<QToolButton>(d, "copyButton")->isEnabled());
        EXPECT_TRUE(Find<QToolButton>(d, "cutButton")->isEnabled());
        Click(d, "okButton");
      },
      [&] { return EditRichText(rich); }));
  EXPECT_EQ(rich.document, original);

  // Save As writes rich text format (".rtf" added); New empties; Load reads a text file.
  const std::string saved = folder / "saved";
  std::ofstream(folder / "lines.txt") << "first\r\nsecond";
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        ui.fileAnswer = saved;
        Click(d, "saveButton");
        Find<QToolButton>(d, "newButton")->click();
        EXPECT_TRUE(Find<QTextEdit>(d, "editor")->document()->isEmpty());
        ui.fileAnswer = folder / "lines.txt";
        Click(d, "loadButton");
        Click(d, "okButton");
      },
      [&] { return EditRichText(rich); }));
  std::ifstream in(saved + ".rtf", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(RichTextPlainText(file), "Hi there");
  EXPECT_EQ(rich.document.rfind("{\\rtf1", 0), 0u) << rich.document;
  EXPECT_EQ(RichTextPlainText(rich.document), "first\nsecond");

  // An emptied editor stores nothing; a PlainText control keeps plain lines.
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Click(d, "clearButton");
        Click(d, "okButton");
      },
      [&] { return EditRichText(rich); }));
  EXPECT_TRUE(rich.document.empty());
  rich.plainText = true;
  rich.document = "a\r\nb";
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        auto *editor = Find<QTextEdit>(d, "editor");
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "c");
        Click(d, "okButton");
      },
      [&] { return EditRichText(rich); }));
  EXPECT_EQ(rich.document, "a\r\nb\r\nc");
}

TEST_F(EditorDialogs, PickersReturnOnlyChanges) {
  Start();
  Color color = 0x00FFFFFF;
  // A click on a grid line or a rim takes nothing; OK without a change is no change.
  Color picked = 0;
  EXPECT_FALSE(PaletteColorAt(36, 40, picked));
  EXPECT_FALSE(PaletteColorAt(37, 40, picked));
  EXPECT_TRUE(PaletteColorAt(38, 40, picked));
  EXPECT_EQ(picked, 0x008080FF);
  EXPECT_FALSE(WithDialog(
      [](QDialog &d) {
        QTest::mouseClick(Find<QWidget>(d, "palette"), Qt::LeftButton, {}, QPoint(36, 40));
        Click(d, "okButton");
      },
      [&] { return SelectColor(color); }));
  int32_t x = 8, y = 8;
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); }, [&] { return SelectGridSize(x, y); }));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Find<QSpinBox>(d, "gridX")->setValue(150);  // held to 99
        Click(d, "okButton");
      },
      [&] { return SelectGridSize(x, y); }));
  EXPECT_EQ(x, 99);
  std::string text = "a\r\nb";
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); }, [&] { return EditText(text); }));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        auto *memo = d.findChild<QPlainTextEdit *>("memo");
        ASSERT_TRUE(memo);
        memo->appendPlainText("c");
        Click(d, "okButton");
      },
      [&] { return EditText(text); }));
  EXPECT_EQ(text, "a\r\nb\r\nc");
}

TEST_F(EditorDialogs, StatusBarPanelsAndCursorNames) {
  Start();
  std::vector<StatusPanel> panels = {{7, "odd", 40}};
  std::string shown;
  // An alignment outside the three shows empty and is saved back left-aligned.
  EXPECT_TRUE(WithDialog(
      [&](QDialog &d) {
        auto *rows = Find<QTreeWidget>(d, "rows");
        shown = rows->topLevelItem(0)->text(1).toStdString();
        EXPECT_FALSE(Find<QPushButton>(d, "deleteButton")->isEnabled());
        Click(d, "addButton");
        Type(d, "caption", "Ready");
        Choose(d, "alignment", "Right");
        Click(d, "okButton");
      },
      [&] { return EditStatusBar(panels); }));
  EXPECT_EQ(shown, "");
  EXPECT_EQ(panels, (std::vector<StatusPanel>{{0, "odd", 40}, {1, "Ready", 100}}));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Click(d, "clearButton");
        Click(d, "okButton");
      },
      [&] { return EditStatusBar(panels); }));
  EXPECT_TRUE(panels.empty());

  struct Case { int16_t value; const char *name; };
  for (const Case &c : std::vector<Case>{{0, "Default"}, {-1, "None"}, {15, "ACUp2"}, {16, ""}, {-21, "HandPoint"}})
    EXPECT_EQ(CursorName(c.value), c.name) << c.value;
  // A value in neither list opens without a selection: OK changes nothing.
  int16_t cursor = 16;
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); Click(d, "cancelButton"); },
                          [&] { return SelectCursor(cursor); }));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Find<QTabWidget>(d, "tabs")->setCurrentIndex(1);
        Find<QListWidget>(d, "additionalCursors")->setCurrentRow(4);
        Click(d, "okButton");
      },
      [&] { return SelectCursor(cursor); }));
  EXPECT_EQ(cursor, 5);
}

// The rows of the kinds as the designer's grid shows them, and limits of their edits.
TEST_F(EditorDialogs, KindRowsAndTheirLimits) {
  Start();
  auto &grid = *static_cast<ValueListEditor *>(window->Inspector());
  PageForm &page = window->LivePage().page();
  auto show = [&](int kind) {
    AuObject *object = CreateObjectAt(&page.rootObject, kind, 300, &page, 300);
    EXPECT_TRUE(object);
    window->AddObjectNode(PageNode(0), *object);
    window->SelectNode(static_cast<QTreeWidgetItem *>(object->treeNode), false);
    return object;
  };
  auto type = [&](int row, const char *text) {
    auto *line = qobject_cast<QLineEdit *>(grid.ValueEditor(row));
    ASSERT_TRUE(line) << row;
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
    window->CommitInspectorEdit();
  };
  show(kLink);
  EXPECT_EQ(grid.Key(30).toStdString(), "Transparent");
  EXPECT_EQ(grid.Key(31).toStdString(), "Hot_FontColor");
  EXPECT_EQ(grid.Key(57).toStdString(), "Hot_Transparent");
  EXPECT_EQ(grid.Key(58).toStdString(), "Align");

  AuObject *simple = show(kSimpleText);
  EXPECT_EQ(grid.Value(2).toStdString(), "[None]");
  type(13, "10000");
  EXPECT_EQ(static_cast<SimpleTextControl &>(*simple->control).anim.step, 9999);

  AuObject *scroll = show(kScrollText);
  auto &s = static_cast<ScrollTextControl &>(*scroll->control);
  s.height = 40;
  type(12, "500");
  type(9, "70000");
  type(14, "100");
  EXPECT_EQ(s.headSpace, 150);
  EXPECT_EQ(s.repeatDelay, 4464);
  EXPECT_EQ(s.fadeHeight, 40);
  type(14, "1");
  EXPECT_EQ(s.fadeHeight, 2);

  AuObject *list = show(kListBox);
  EXPECT_EQ(grid.Value(8).toStdString(), "-1");
  EXPECT_EQ(grid.Key(11).toStdString(), "Border");
  AuObject *edit = show(kEdit);
  static_cast<EditControl &>(*edit->control).text = "abc";
  window->FillInspector();
  grid.SetRow(6);
  grid.SetValue(6, "UpperCase");
  EXPECT_EQ(static_cast<EditControl &>(*edit->control).text, "ABC");
  EXPECT_EQ(grid.Value(2).toStdString(), "ABC");
  AuObject *box = show(kCheckBox);
  grid.SetRow(6);
  grid.SetValue(6, "True");
  EXPECT_TRUE(static_cast<CheckControl &>(*box->control).checked);
  show(kShape);
  EXPECT_EQ(grid.Key(17).toStdString(), "Alpha (%)");
  (void)list;
}

TEST_F(EditorDialogs, ViewItemEditorsOfListsAndTrees) {
  Start();
  PageForm &page = window->LivePage().page();
  AuObject *treeObject = CreateObjectAt(&page.rootObject, kTreeView, 0, &page, 0);
  ASSERT_TRUE(treeObject);
  auto &tree = static_cast<TreeViewControl &>(*treeObject->control);
  auto node = std::make_unique<TreeNode>();
  node->item = std::make_unique<ListViewItem>();
  node->item->name = node->item->caption = "Top";
  for (const char *name : {"A", "B"}) {
    auto child = std::make_unique<TreeNode>();
    child->item = std::make_unique<ListViewItem>();
    child->item->name = child->item->caption = name;
    child->parent = node.get();
    node->nodes.push_back(std::move(child));
  }
  tree.nodes.push_back(std::move(node));
  // A third child of a node with two children and no list items: three entries, in node order.
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        auto *preview = Find<QTreeWidget>(d, "preview");
        preview->setCurrentItem(preview->topLevelItem(0));
        Click(d, "addButton");
        Click(d, "okButton");
      },
      [&] { return EditViewItems(*treeObject, 0, 0); }));
  ASSERT_EQ(tree.nodes.size(), 1u);
  ASSERT_EQ(tree.nodes[0]->nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[0]->nodes[2]->Text(), "TreeNode1");
  std::vector<std::string> entries;
  for (const auto &entry : tree.nodes[0]->item->children) entries.push_back(entry->caption);
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "B", "TreeNode1"}));

  // A list fed by the tree: its linked items are neither deleted nor cleared.
  AuObject *listObject = CreateObjectAt(&page.rootObject, kListView, 0, &page, 0);
  ASSERT_TRUE(listObject);
  auto &list = static_cast<ListViewControl &>(*listObject->control);
  tree.selectedNode = tree.nodes[0].get();
  tree.FillListView(list);
  list.items.push_back(std::make_unique<ListViewItem>());
  list.items.back()->caption = "Loose";
  ASSERT_EQ(list.items.size(), 4u);
  ui.messages.clear();
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        auto *preview = Find<QTreeWidget>(d, "preview");
        preview->setCurrentItem(preview->topLevelItem(0));
        Click(d, "deleteButton");
        Click(d, "clearButton");
        Click(d, "okButton");
      },
      [&] { return EditViewItems(*listObject, 0, 0); }));
  EXPECT_EQ(ui.Texts().find("Can not delete the item that is associated with a TreeVeiw item.") != std::string::npos, true)
      << ui.Texts();
  EXPECT_EQ(list.items.size(), 3u);
  tree.selectedNode = nullptr;
}

// The project's "ExecutableFile" row: the texts typed reach the player copied into the project.
TEST_F(EditorDialogs, FileInformationReachesThePlayer) {
  Start();
  Select(window->ProjectNode());
  auto &grid = *static_cast<ValueListEditor *>(window->Inspector());
  ASSERT_EQ(grid.Key(2).toStdString(), "ExecutableFile");
  OnDialog([](QDialog &d) { Click(d, "okButton"); });  // nothing typed: no change
  qobject_cast<QAbstractButton *>(grid.EllipsisButton(2))->click();
  const std::string player = folder / "autorun";
  EXPECT_FALSE(fs::exists(player));
  OnDialog([](QDialog &d) {
    Type(d, "description", "My disc");
    Type(d, "company", "Us");
    Click(d, "okButton");
  });
  qobject_cast<QAbstractButton *>(grid.EllipsisButton(2))->click();
  VersionTexts texts;
  ASSERT_TRUE(ReadVersionTexts(player, texts)) << ui.Texts();
  EXPECT_EQ(Trim(texts.fileDescription), "My disc");
  EXPECT_EQ(Trim(texts.companyName), "Us");
  EXPECT_EQ(texts.companyName.size(), 100u);
}

// A palette PNG with a transparent colour comes back as RGBA: alpha 0 where it was see-through.
TEST_F(EditorDialogs, PictureEditorLoadsAndNormalisesPalettePngs) {
  Start();
  QImage indexed(4, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0)});
  indexed.fill(1);
  indexed.setPixel(0, 0, 0);
  const std::string file = folder / "palette.png";
  ASSERT_TRUE(indexed.save(QString::fromStdString(file), "PNG"));
  Picture picture;
  ui.fileAnswer = file;
  // Without a change OK is no change; a loaded file is one.
  EXPECT_FALSE(WithDialog([](QDialog &d) { Click(d, "okButton"); }, [&] { return EditPicture(picture, false); }));
  EXPECT_TRUE(WithDialog(
      [](QDialog &d) {
        Click(d, "loadButton");
        EXPECT_EQ(Find<QLabel>(d, "pictureCaption")->text().toStdString(), "PNGImage  [4 X 2]");
        Click(d, "okButton");
      },
      [&] { return EditPicture(picture, false); }));
  ASSERT_GT(picture.bytes.size(), 25u);
  EXPECT_EQ(picture.bytes[25], 6);
  const QImage back = QImage::fromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()));
  EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(back.pixel(1, 0)), 255);
  EXPECT_EQ(qRed(back.pixel(1, 0)), 255);
  // Icons only: a PNG is refused with the message and the dialog stays until cancelled.
  ui.messages.clear();
  EXPECT_FALSE(WithDialog(
      [](QDialog &d) {
        Click(d, "loadButton");
        Click(d, "okButton");
        Click(d, "cancelButton");
      },
      [&] { return EditPicture(picture, true); }));
  EXPECT_NE(ui.Texts().find("The image is not an icon."), std::string::npos) << ui.Texts();
}

}  // namespace
}  // namespace autorun
