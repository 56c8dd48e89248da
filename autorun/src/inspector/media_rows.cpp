// The inspector rows of the document, web, media and shell kinds (TextBox, RichText, Browser,
// MediaPlayer, FlashPlayer, SlideShow, PDFReader, ShellListView, ShellTreeView) and what their
// edits write. Files and folders come from the host's project choosers, relative to the project.
#include "autorun/inspector/group_rows.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/lookup.h"
#include "autorun/media_controls.h"
#include "autorun/object_kinds.h"
#include "autorun/text_controls.h"
#include "autorun/web_controls.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

// The position in each list is the stored code that Text shows and the pick writes.
const std::vector<std::string> kMediaAlignment = {"Left", "Right", "Center"};
const std::vector<std::string> kScrollBars = {"None", "Horizontal", "Vertical", "Both"};
// kBrowserTypes is indexed by browserType, so Folder is 0, Website 1 and File 2.
const std::vector<std::string> kBrowserTypes = {"Folder", "Website", "File"};
// This list only orders the choices; ChangeBrowser looks the picked text up in kBrowserTypes, so
// this order never reaches the stored value.
const std::vector<std::string> kBrowserPick = {"Website", "File", "Folder"};
// Gives the location row its label for each browserType.
const std::vector<std::string> kBrowserLabels = {"Folder", "WebSiteURL", "FileName"};
const std::vector<std::string> kImageStyles = {"Normal", "Center", "Stretch", "ShrinkFit", "EnlargeFit"};
const std::vector<std::string> kMediaViewStyles = {"Icon", "SmallIcon", "List", "Report"};

// A file row's button: the chooser with filter, then the typed text's handler stores it.
bool ChooseFile(Inspector &in, int row, int at, const char *filter) {
  // The chooser opens at the cell's current text.
  std::string path = in.Value(row);
  // Returns false for any other row or a cancelled chooser, so calls can be chained with ||.
  if (row != at || !in.Host().SelectProjectFile(path, filter)) return false;
  in.SetValue(row, path);  // the grid's change stores it
  return true;
}

bool ChooseFolder(Inspector &in, int row, int at) {
  std::string path = in.Value(row);
  // Works like ChooseFile but uses the host's subfolder chooser; the row's typed-text handler
  // stores the result.
  if (row != at || !in.Host().SelectProjectSubfolder(path)) return false;
  in.SetValue(row, path);
  return true;
}

// ---- TextBox and RichText ----

// "[RichText]" when the document holds any text, else "[None]".
std::string RichTextMarker(const RichTextControl &rich) {
  return RichTextPlainText(rich.document).empty() ? "[None]" : "[RichText]";
}

// TextBox rows: Text 2, Font from 3, Alignment 5, WordWrap 6, ScrollBar 7, BackColor 8, Border 9.
// A RichText has one RichText button at 2 and no Font or Alignment, so its shared rows sit three
// higher, at 3 to 6.
void FillTextBox(Inspector &in, AuObject &object) {
  AddName(in, object);
  if (auto *t = As<TextBoxControl>(object)) {
    in.AddRow("Text", TextMarker(t->text), RowEditor::Button);
    AddFont(in, t->look.font);
    in.AddRow("Alignment", Text(t->look.alignment, kMediaAlignment), RowEditor::Choice, kMediaAlignment);
  } else if (auto *r = As<RichTextControl>(object)) {
    in.AddRow("RichText", RichTextMarker(*r), RowEditor::Button);
  } else {
    return;
  }
  // Both kinds keep a TextBoxLook, and the early return above means one of the two casts succeeds
  // here.
  TextBoxLook &look = As<TextBoxControl>(object) ? As<TextBoxControl>(object)->look : As<RichTextControl>(object)->look;
  in.AddRow("WordWrap", kBool[look.wordWrap], RowEditor::YesNo);
  in.AddRow("ScrollBar", Text(look.scrollBars, kScrollBars), RowEditor::Choice, kScrollBars);
  AddColor(in, "BackColor", look.color);
  in.AddRow("Border", kBool[look.borderStyle == 1], RowEditor::YesNo);
}

// Returns the look and sets shift to the row offset of the shared rows: 0 for a TextBox and -3 for
// a RichText; any other kind gets null.
TextBoxLook *LookOf(AuObject &object, int &shift) {
  shift = 0;
  if (auto *t = As<TextBoxControl>(object)) return &t->look;
  shift = -3;
  if (auto *r = As<RichTextControl>(object)) return &r->look;
  return nullptr;
}

void ChangeTextBox(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  int s = 0;
  TextBoxLook *look = LookOf(object, s);
  if (!look) return;
  // Alignment exists only in a TextBox, and a matching pick ends the handling.
  if (s == 0 && Pick(in, row, 5, kMediaAlignment, look->alignment)) return;
  // By kind, WordWrap is row 6 or 3, ScrollBar 7 or 4, and Border 9 or 6.
  YesNo(in, row, 6 + s, look->wordWrap) || Pick(in, row, 7 + s, kScrollBars, look->scrollBars) ||
      Border(in, row, 9 + s, look->borderStyle);
}

void EditTextBox(Inspector &in, AuObject &object, int row) {
  int s = 0;
  TextBoxLook *look = LookOf(object, s);
  if (!look) return;
  // In a TextBox the Text button at 2 and the Font at 3 are tried first.
  if (auto *t = As<TextBoxControl>(object))
    if (EditTextRow(in, row, 2, t->text) || EditFont(in, row, 3, look->font)) return;
  // A RichText's row 2 opens the host's rich text editor; cancelling it writes nothing.
  if (auto *r = As<RichTextControl>(object); r && row == 2) {
    if (!in.Host().EditRichText(*r)) return;
    in.SetValue(row, RichTextMarker(*r));
    Stored(in);
    return;
  }
  // BackColor is row 8 in a TextBox and row 5 in a RichText.
  EditColor(in, row, 8 + s, look->color);
}

// ---- Browser ----

void FillBrowser(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *b = As<BrowserControl>(object);
  if (!b) return;
  // The cell shows browserType's name from kBrowserTypes, while the choice list offers
  // kBrowserPick's order.
  in.AddRow("BrowserType", Text(b->browserType, kBrowserTypes), RowEditor::Choice, kBrowserPick);
  // Only a website location is typed without a chooser button.
  in.AddRow(Text(b->browserType, kBrowserLabels), b->location,
            b->browserType == BrowserControl::kWebsite ? RowEditor::Text : RowEditor::TextButton);
}

void ChangeBrowser(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *b = As<BrowserControl>(object);
  if (!b) return;
  if (row == 2) {
    // PickIndex gives -1 for text that is not in kBrowserTypes.
    const int type = in.PickIndex(row, kBrowserTypes);
    if (type < 0 || type == b->browserType) return;
    // Another kind of location: the row is made anew, empty.
    b->browserType = static_cast<uint8_t>(type);
    b->SetLocation("");
    Stored(in, false);
    // The grid is filled anew once the pick that changed it has returned.
    QMetaObject::invokeMethod(&in.Grid(), [&in] { in.FillInspector(); }, Qt::QueuedConnection);
  } else if (row == 3) {
    // Typed or chosen text is stored here as the location, because ChooseFile and ChooseFolder
    // only put it in the cell.
    b->SetLocation(in.Value(row));
    Stored(in, false);
  }
}

void EditBrowser(Inspector &in, AuObject &object, int row) {
  auto *b = As<BrowserControl>(object);
  if (!b) return;
  // A website location has no chooser, so nothing happens for it.
  if (b->browserType == BrowserControl::kFolder) ChooseFolder(in, row, 3);
  else if (b->browserType == BrowserControl::kFile) ChooseFile(in, row, 3, kAnyFileFilter);
}

// ---- MediaPlayer, FlashPlayer, PDFReader ----

void FillMediaPlayer(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *m = As<MediaPlayerControl>(object);
  if (!m) return;
  // Rows: FileName 2, Play 3, Loop 4, ControlBar 5, Border 6; ChangeMediaPlayer stores the
  // FileName cell's text.
  in.AddRow("FileName", m->mediaFile, RowEditor::TextButton);
  in.AddRow("Play", kBool[m->play], RowEditor::YesNo);
  in.AddRow("Loop", kBool[m->loop], RowEditor::YesNo);
  in.AddRow("ControlBar", kBool[m->controlBar], RowEditor::YesNo);
  in.AddRow("Border", kBool[m->border], RowEditor::YesNo);
}

void ChangeMediaPlayer(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *m = As<MediaPlayerControl>(object);
  if (!m) return;
  if (row == 2) {
    m->mediaFile = in.Value(row);
    Stored(in, false);
    return;
  }
  // Any of the four yes/no rows marks the player changed.
  if (YesNo(in, row, 3, m->play, false) || YesNo(in, row, 4, m->loop, false) || YesNo(in, row, 5, m->controlBar) ||
      YesNo(in, row, 6, m->border))
    m->Changed();
}

void EditMediaPlayer(Inspector &in, AuObject &, int row) { ChooseFile(in, row, 2, kAnyFileFilter); }

// FlashPlayer rows: FileName 2, Loop 3, ContextMenu 4, Border 5; a PDFReader has only FileName 2
// and Border 3.
void FillDocument(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *d = As<DocumentControl>(object);
  if (!d) return;
  in.AddRow("FileName", d->fileName, RowEditor::TextButton);
  if (object.objectType == kFlashPlayer) {
    in.AddRow("Loop", kBool[d->loop], RowEditor::YesNo);
    in.AddRow("ContextMenu", kBool[d->contextMenu], RowEditor::YesNo);
  }
  in.AddRow("Border", kBool[d->borderStyle == 1], RowEditor::YesNo);
}

void ChangeDocument(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *d = As<DocumentControl>(object);
  if (!d) return;
  // flash decides where Border sits: row 5, or row 3 in a PDFReader.
  const bool flash = object.objectType == kFlashPlayer;
  if (row == 2) {
    d->fileName = in.Value(row);
    d->Changed();
    Stored(in, false);
  } else if (flash && (YesNo(in, row, 3, d->loop, false) || YesNo(in, row, 4, d->contextMenu, false))) {
    d->Changed();
  } else if (Border(in, row, flash ? 5 : 3, d->borderStyle)) {
    d->Changed();
    // A FlashPlayer's border change also calls the host's TakePageFrame.
    if (flash) in.Host().TakePageFrame();
  }
}

void EditDocument(Inspector &in, AuObject &object, int row) {
  // The chooser's filter follows the kind: Flash files or PDF files.
  ChooseFile(in, row, 2, object.objectType == kFlashPlayer ? kFlashFileFilter : kPdfFileFilter);
}

// ---- SlideShow ----

std::vector<std::string> StylePick() {
  // Index 0 is "Random", and index n from 1 to 150 names transition n; the list is built anew on
  // every call.
  std::vector<std::string> pick = {"Random"};
  for (int n = 1; n <= 150; ++n) pick.push_back(std::to_string(n) + "-Transition " + std::to_string(n));
  return pick;
}

// Rows: WorkFolder 2, Style 3, ImageStyle 4, Step 5, StepDelay 6, Interval 7, Play 8, Loop 9,
// ControlBar 10, BackColor 11, Border 12.
void FillSlideShow(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *s = As<SlideShowControl>(object);
  if (!s) return;
  const std::vector<std::string> styles = StylePick();
  in.AddRow("WorkFolder", s->workFolder, RowEditor::TextButton);
  in.AddRow("Style", Text(s->settings.style, styles), RowEditor::Choice, styles);
  in.AddRow("ImageStyle", Text(s->settings.imageStyle, kImageStyles), RowEditor::Choice, kImageStyles);
  in.AddRow("Step (%)", std::to_string(s->settings.step), RowEditor::Text);
  in.AddRow("StepDelay (ms)", std::to_string(s->settings.stepDelay), RowEditor::Text);
  in.AddRow("Interval (ms)", std::to_string(s->settings.interval), RowEditor::Text);
  in.AddRow("Play", kBool[s->play], RowEditor::YesNo);
  in.AddRow("Loop", kBool[s->loop], RowEditor::YesNo);
  in.AddRow("ControlBar", kBool[s->controlBar], RowEditor::YesNo);
  AddColor(in, "BackColor", s->settings.backColor);
  in.AddRow("Border", kBool[s->border], RowEditor::YesNo);
}

void ChangeSlideShow(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *s = As<SlideShowControl>(object);
  if (!s) return;
  if (row == 2) {
    // The work folder is stored as typed, or as ChooseFolder put it in the cell.
    s->workFolder = in.Value(row);
    Stored(in, false);
    return;
  }
  // Each test writes only at its own row, and a write marks the slide show changed.
  if (Pick(in, row, 3, StylePick(), s->settings.style, false) ||
      Pick(in, row, 4, kImageStyles, s->settings.imageStyle, false) || YesNo(in, row, 8, s->play, false) ||
      YesNo(in, row, 9, s->loop, false) || YesNo(in, row, 10, s->controlBar) || YesNo(in, row, 12, s->border))
    s->Changed();
}

void ValidateSlideShow(Inspector &in, AuObject &object, int row) {
  // Step takes 1 to 100 (percent), StepDelay 0 to 1000 ms and Interval at least 1 ms; the first
  // matching row ends the chain.
  if (auto *s = As<SlideShowControl>(object))
    NumberLimited(in, row, 5, s->settings.step, true, 100, true, 1) ||
        NumberLimited(in, row, 6, s->settings.stepDelay, true, 1000, true, 0) ||
        NumberInto(in, row, 7, s->settings.interval, true, 1);
}

void EditSlideShow(Inspector &in, AuObject &object, int row) {
  auto *s = As<SlideShowControl>(object);
  // Row 2 opens the folder chooser, and ChangeSlideShow then stores its result.
  if (!s || ChooseFolder(in, row, 2)) return;
  if (EditColor(in, row, 11, s->settings.backColor)) {
    // The chosen colour goes into both the settings and the control's own color.
    s->color = s->settings.backColor;
    s->Changed();
  }
}

// ---- ShellListView and ShellTreeView ----

void FillShellView(Inspector &in, AuObject &object) {
  // ShellListView rows: Font from 2, HotTrack 4, ViewStyle 5, Root 6; ShellTreeView rows: Font
  // from 2, HotTrack 4, Root 5, ShellListView 6. In both, TabStop is 7, BackColor 8 and Border 9.
  AddName(in, object);
  auto *v = As<ShellViewControl>(object);
  if (!v) return;
  AddFont(in, v->font);
  auto *list = As<ShellListViewControl>(object);
  // A list view's HotTrack reads Yes when any hotTrackStyles bit is set, while a tree view keeps a
  // plain flag.
  in.AddRow("HotTrack", kBool[list ? list->hotTrackStyles != 0 : v->hotTrack], RowEditor::YesNo);
  if (list) in.AddRow("ViewStyle", Text(list->viewStyle, kMediaViewStyles), RowEditor::Choice, kMediaViewStyles);
  in.AddRow("Root", v->root, RowEditor::Button);
  if (auto *tree = As<ShellTreeViewControl>(object)) {
    std::vector<std::string> lists;
    ListObjects(in.Host().LivePage(), PickList::ShellListViews, lists);
    AuObject *linked = FindObjectByPath(in.Host().LivePage(), tree->shellListView);
    // The same rule as the TreeView's link: the path is shown only when it resolves on the live
    // page to a ShellListView.
    const bool shown = linked && linked->objectType == kShellListView;
    in.AddRow("ShellListView", shown ? tree->shellListView : std::string(), RowEditor::ChoiceText, lists);
  }
  in.AddRow("TabStop", kBool[v->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", v->color);
  in.AddRow("Border", kBool[v->borderStyle == 1], RowEditor::YesNo);
}

void ChangeShellView(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *v = As<ShellViewControl>(object);
  if (!v) return;
  auto *list = As<ShellListViewControl>(object);
  auto *tree = As<ShellTreeViewControl>(object);
  if (row == 4) {
    bool hot = false;
    if (!PickInto(in, row, kBool, hot)) return;
    // In a list view a Yes sets both the hand-point and underline bits, and a No clears them all.
    if (list) list->hotTrackStyles = hot ? ShellListViewControl::kHandPoint | ShellListViewControl::kUnderlineHot : 0;
    else v->hotTrack = hot;
    Stored(in, false);
  } else if (list && Pick(in, row, 5, kMediaViewStyles, list->viewStyle)) {
    // ViewStyle at row 5 exists only in a list view; in a tree view row 5 is Root, a button
    // handled in EditShellView.
    v->Changed();
  } else if (tree && row == 6) {
    // The tree's link is stored as text, without checking what it names.
    tree->shellListView = in.Value(row);
    Stored(in, false);
  } else if (YesNo(in, row, 7, v->tabStop, false) || Border(in, row, 9, v->borderStyle)) {
    v->Changed();
  }
}

void EditShellView(Inspector &in, AuObject &object, int row) {
  auto *v = As<ShellViewControl>(object);
  if (!v) return;
  // In a list view Root follows ViewStyle, so it is one row lower than in a tree view.
  const int rootRow = As<ShellListViewControl>(object) ? 6 : 5;
  if (row == rootRow) {
    std::string folder = v->root;
    // The chooser starts at the current root, and cancelling it changes nothing.
    if (!in.Host().SelectProjectSubfolder(folder)) return;
    // A tree view gets its own SetRootFolder.
    if (auto *tree = As<ShellTreeViewControl>(object)) tree->SetRootFolder(folder);
    else v->SetRootFolder(folder);
    // The cell is refilled from root after the setter ran, not from the chooser's text.
    in.SetValue(row, v->root);
    v->Changed();
    Stored(in);
    return;
  }
  // Font at 2 and BackColor at 8 hold for both kinds.
  if (EditFont(in, row, 2, v->font) || EditColor(in, row, 8, v->color)) v->Changed();
}

}  // namespace

// Kinds whose rows hold no numbers get nullptr as their validate handler.
void RegisterMediaKindRows() {
  SetKindRows(kTextBox, {FillTextBox, ChangeTextBox, nullptr, EditTextBox});
  SetKindRows(kRichText, {FillTextBox, ChangeTextBox, nullptr, EditTextBox});
  SetKindRows(kBrowser, {FillBrowser, ChangeBrowser, nullptr, EditBrowser});
  SetKindRows(kMediaPlayer, {FillMediaPlayer, ChangeMediaPlayer, nullptr, EditMediaPlayer});
  SetKindRows(kFlashPlayer, {FillDocument, ChangeDocument, nullptr, EditDocument});
  SetKindRows(kPDFReader, {FillDocument, ChangeDocument, nullptr, EditDocument});
  SetKindRows(kSlideShow, {FillSlideShow, ChangeSlideShow, ValidateSlideShow, EditSlideShow});
  SetKindRows(kShellListView, {FillShellView, ChangeShellView, nullptr, EditShellView});
  SetKindRows(kShellTreeView, {FillShellView, ChangeShellView, nullptr, EditShellView});
}

}  // namespace autorun
