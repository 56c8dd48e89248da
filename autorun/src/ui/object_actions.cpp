/*
 * Carries out the actions aimed at page objects. ExecuteObjectAction checks the kind, finds the
 * target by path from param1 or param2, and dispatches to helpers that change the target's control
 * and, when the page is shown, its view. The helpers test the control's dynamic type in a fixed
 * order, so the first matching branch wins; unhandled kinds reach NotBuilt, which logs only for
 * placeholder controls. Changes to fading figures and texts go through ChangeContent or SwapText,
 * which hold them back until the fade-out ends. Login submits call CheckLogin, then either start
 * the window's timer4 or run the action's then or else list.
 */
#include "autorun/ui/object_actions.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QTabBar>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "autorun/container_controls.h"
#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/login_check.h"
#include "autorun/lookup.h"
#include "autorun/media_controls.h"
#include "autorun/panel_control.h"
#include "autorun/text_controls.h"
#include "autorun/web_controls.h"
#include "autorun/ui/figure_views.h"
#include "autorun/ui/object_file.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/ui/text_views.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// Codes as stored in actionType: IsObjectActionKind accepts 17 to 32, 34, 35 and 45 to 47, and
// kFirstPlayer to kLastPlayer covers seven player commands.
enum : uint8_t {
  kShowText = 17, kShowImage = 18, kLoadFile = 19, kSetFont = 20, kSetBackColor = 21, kSetEnable = 22,
  kSetVisible = 23, kSetAlpha = 24, kFirstPlayer = 25, kLastPlayer = 31, kDoSelect = 32, kSubmitPage = 34,
  kSubmit = 35, kLoadObject = 45, kSelect = 46, kUnselect = 47,
};

// A target whose kind has no control of its own yet cannot take the action; say so.
void NotBuilt(const AuObject &target, const AuAction &action) {
  // Only placeholder controls log; a built control that ignores the kind stays silent.
  if (dynamic_cast<const PlaceholderControl *>(target.control.get())) {
    plat::DebugOutput("autorun: the " + ObjectTypeName(target.objectType) + " control is not built yet; action kind " +
                      std::to_string(action.actionType) + " does nothing");
  }
}

QWidget *ViewOf(PageWindow &window, AuObject &object) { return ViewOfObject(window.RootView(), object); }

// The fade swap: a fading figure with Fade on that shows anything keeps the change back until it
// has faded out (its view applies the marks then); otherwise the change is made at once.
template <typename Mark>
void ChangeContent(PageWindow &window, AuObject &target, NotifyingControl &control, const FadeParams &fade, PendingContent &pending,
                   Mark mark) {
  // mark fills pending first, so the change is recorded whether it is applied now or after the
  // fade-out; a second call during the fade adds to the same marks.
  auto *view = dynamic_cast<FaceView *>(ViewOf(window, target));
  mark(pending);
  if (view && fade.fade && view->fade().current() > 0) {
    view->fade().SetFadeGoal(false);
    return;
  }
  if (view) {
    view->ApplyPending();
  } else {  // no view (a page not shown): the change is made in the settings alone
    auto *shape = dynamic_cast<ShapeControl *>(&control);
    // A null picture pointer clears the shape's image to an empty Picture.
    if (shape && pending.hasPicture) shape->image = pending.picture ? *pending.picture : Picture();
    if (shape && pending.hasFile) LoadProjectPicture(shape->image, pending.file);
    if (pending.hasText) {
      if (shape) shape->text = pending.text;
      if (auto *b = dynamic_cast<BalloonControl *>(&control)) b->text = pending.text;
      if (auto *n = dynamic_cast<NoteControl *>(&control)) n->text = pending.text;
    }
    // Clearing the marks keeps them from being applied again if a view shows up later.
    pending.Clear();
    control.Changed();
  }
}

// The fade swap of the Label and Text kinds, whose views draw from their controls: apply runs at
// once, or once a visible view with Fade on has faded out (the latest change wins).
void SwapText(PageWindow &window, AuObject &target, const FadeParams &fade, std::function<void()> apply) {
  auto *view = dynamic_cast<FadeTextBase *>(ViewOf(window, target));
  if (view && fade.fade && view->fade().current() > 0) {
    // The previous onFadeOutDone is replaced, and apply is held by value so it outlives this call.
    view->fade().onFadeOutDone = [view, apply] {
      apply();
      view->update();
    };
    view->fade().SetFadeGoal(false);
    return;
  }
  apply();
  if (view) view->update();
}

QStringList SplitLines(const std::string &text) {
  // CRLF comes first in the pattern so it counts as one break: "a\r\nb\rc" gives a, b and c.
  return QString::fromStdString(text).split(QRegularExpression("\r\n|\n|\r"));
}

// The text kinds: ShowText, SetObjectFont and SetObjectBackColor. False for other kinds.
bool ChangeTextKind(PageWindow &window, AuObject &target, const AuAction &action) {
  ObjectControl *control = target.control.get();
  QWidget *view = ViewOf(window, target);
  // qobject_cast yields null unless the view is a QTextEdit, so edit is set only for views of that
  // type.
  auto *edit = qobject_cast<QTextEdit *>(view);
  const std::string &text = action.param1;
  const int kind = action.actionType;
  if (auto *label = dynamic_cast<LabelControl *>(control)) {
    // text is copied into the lambda because apply may run after the action's call has returned.
    if (kind == kShowText) SwapText(window, target, label->fade, [label, text] { label->caption = text; });
    if (kind == kSetFont) label->font = *action.font;
    if (kind == kSetFont && view) static_cast<FadeTextBase *>(view)->SetTextFont(label->font);
  } else if (auto *multi = dynamic_cast<TextControl *>(control)) {
    auto *textView = dynamic_cast<FadeTextBase *>(view);
    if (kind == kShowText) {
      SwapText(window, target, multi->fade, [multi, textView, text] {
        multi->text.lines = text;
        if (textView) textView->SetLines(SplitLines(text));
      });
    }
    if (kind == kSetFont) multi->font = *action.font;
    if (kind == kSetFont && textView) textView->SetTextFont(multi->font);
  } else if (auto *link = dynamic_cast<LinkControl *>(control)) {
    if (kind == kShowText) link->caption = text;
    if (kind == kSetFont) link->font = *action.font;
    if (kind == kSetBackColor) link->effect.backColor = action.value;
  } else if (auto *scroll = dynamic_cast<ScrollTextControl *>(control)) {
    if (kind == kShowText) scroll->text.lines = text;
    if (kind == kSetBackColor) scroll->text.backColor = action.value;
  } else if (auto *simple = dynamic_cast<SimpleTextControl *>(control)) {
    if (kind == kShowText) simple->caption = text;
    if (kind == kSetFont) simple->font = *action.font;
    if (kind == kSetBackColor) simple->color = action.value;
  } else if (auto *box = dynamic_cast<TextBoxControl *>(control)) {
    if (kind == kShowText) box->text = text;
    if (kind == kShowText && edit) edit->setPlainText(QString::fromStdString(text));
    if (kind == kSetFont) box->look.font = *action.font;
    if (kind == kSetBackColor) box->look.color = action.value;
  } else if (auto *rich = dynamic_cast<RichTextControl *>(control)) {
    if (kind == kSetFont) rich->look.font = *action.font;
    if (kind == kSetBackColor) rich->look.color = action.value;
  } else {
    // False lets callers go on to their own type checks.
    return false;
  }
  // These apply to any handled kind whose view is a QTextEdit; the Base role is the edit's text
  // background.
  if (edit && kind == kSetFont) edit->setFont(ToQFont(*action.font));
  if (edit && kind == kSetBackColor) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, ToQColor(action.value));
    edit->setPalette(palette);
  }
  if (view) view->update();
  return true;
}

// The font or colour field of the list and input kinds, then their view's refresh.
template <typename T>
bool SetFontOf(ObjectControl *control, const Font &font) {
  auto *c = dynamic_cast<T *>(control);
  if (c) {
    c->font = font;
    c->Changed();
  }
  return c != nullptr;
}

template <typename T>
bool SetColorOf(ObjectControl *control, Color color) {
  auto *c = dynamic_cast<T *>(control);
  if (c) {
    c->color = color;
    c->Changed();
  }
  return c != nullptr;
}

void ShowText(PageWindow &window, AuObject *target, const AuAction &action) {
  const std::string &text = action.param1;
  // With no target object, param2 may still name a status bar panel.
  if (!target) {
    // "StatusBar - Panel[n]" names panel n of the page's status bar.
    static const std::string kPrefix = "StatusBar - Panel[";
    if (action.param2.compare(0, kPrefix.size(), kPrefix) != 0) return;
    auto &panels = window.page().statusPanels;
    for (size_t n = 0; n < panels.size(); ++n) {
      // "StatusBar - Panel[2]" matches n = 2; an index at or past the panel count matches nothing
      // and changes nothing.
      if (action.param2 == kPrefix + std::to_string(n) + "]") {
        panels[n].text = text;
        if (window.StatusBar()) window.StatusBar()->update();
      }
    }
    return;
  }
  ObjectControl *control = target->control.get();
  QWidget *view = ViewOf(window, *target);
  auto pendingText = [&](PendingContent &p) {
    p.hasText = true;
    p.text = text;
  };
  if (auto *panel = dynamic_cast<PanelControl *>(control)) {
    panel->back.caption = text;
    if (view) view->update();
  } else if (auto *sheet = dynamic_cast<TabSheetControl *>(control)) {
    sheet->caption = text;
    if (auto *notebook = view ? dynamic_cast<TabNotebookView *>(ViewOf(window, *ObjectOfControl(sheet->parent))) : nullptr) {
      const auto &siblings = ObjectOfControl(sheet->parent)->children;
      // The tab index counts only TabSheet siblings before the target: for children sheet, other,
      // sheet (target) it is 1.
      int index = 0;
      for (const auto &s : siblings) {
        if (s.get() == target) break;
        index += s->objectType == kTabSheet ? 1 : 0;
      }
      notebook->TabBar()->setTabText(index, QString::fromStdString(text));
    }
  } else if (auto *group = dynamic_cast<GroupBoxControl *>(control)) {
    group->caption = text;
    if (auto *box = qobject_cast<QGroupBox *>(view)) box->setTitle(QString::fromStdString(text));
  } else if (auto *button = dynamic_cast<StandardButtonControl *>(control)) {
    button->caption = text;
    button->Changed();
  } else if (auto *imageButton = dynamic_cast<ImageButtonControl *>(control)) {
    imageButton->caption = text;
    imageButton->Changed();
  } else if (ChangeTextKind(window, *target, action)) {
    // a text kind
  } else if (auto *edit = dynamic_cast<EditControl *>(control)) {
    edit->SetText(text);
  } else if (auto *box = dynamic_cast<CheckControl *>(control)) {
    box->caption = text;
    box->Changed();
  } else if (auto *shape = dynamic_cast<ShapeControl *>(control)) {
    ChangeContent(window, *target, *shape, shape->fade, shape->pending, pendingText);
  } else if (auto *balloon = dynamic_cast<BalloonControl *>(control)) {
    ChangeContent(window, *target, *balloon, balloon->fade, balloon->pending, pendingText);
  } else if (auto *note = dynamic_cast<NoteControl *>(control)) {
    ChangeContent(window, *target, *note, note->fade, note->pending, pendingText);
  } else {
    NotBuilt(*target, action);
  }
}

// The picture's pixel size, for AutoSize.
QSize PictureSize(const Picture &picture) { return DecodePicture(picture).size(); }

void ShowImage(PageWindow &window, AuObject &target, const AuAction &action) {
  static const Picture kNone;
  // A missing picture becomes an empty Picture, so an image control is cleared and a shape's
  // pending pointer is null.
  const Picture &picture = action.picture ? *action.picture : kNone;
  if (auto *image = dynamic_cast<ImageControl *>(target.control.get())) {
    // The decoded size is passed on for AutoSize.
    const QSize size = PictureSize(picture);
    image->SetPicture(picture, size.width(), size.height());
  } else if (auto *shape = dynamic_cast<ShapeControl *>(target.control.get())) {
    ChangeContent(window, target, *shape, shape->fade, shape->pending, [&](PendingContent &p) {
      p.hasPicture = true;
      p.picture = action.picture.get();
    });
  }
}

void LoadFile(PageWindow &window, AuObject &target, const AuAction &action) {
  // An empty file name does nothing for any kind.
  if (action.param1.empty()) return;
  if (auto *image = dynamic_cast<ImageControl *>(target.control.get())) {
    Picture picture;
    LoadProjectPicture(picture, action.param1);
    const QSize size = PictureSize(picture);
    image->SetPicture(picture, size.width(), size.height());
  } else if (auto *rich = dynamic_cast<RichTextControl *>(target.control.get())) {
    LoadProjectRichText(*rich, action.param1);  // a missing file leaves it empty
    if (auto *edit = qobject_cast<QTextEdit *>(ViewOf(window, target))) ShowRichText(edit, *rich);
  } else if (auto *browser = dynamic_cast<BrowserControl *>(target.control.get())) {
    browser->Navigate(action.param1);
  } else if (auto *box = dynamic_cast<TextBoxControl *>(target.control.get())) {
    std::string text;
    // A file that cannot be read leaves the text box as it was.
    if (!LoadProjectText(text, action.param1)) return;
    box->text = text;
    if (auto *edit = qobject_cast<QTextEdit *>(ViewOf(window, target))) edit->setPlainText(QString::fromStdString(text));
  } else if (auto *shape = dynamic_cast<ShapeControl *>(target.control.get())) {
    ChangeContent(window, target, *shape, shape->fade, shape->pending, [&](PendingContent &p) {
      p.hasFile = true;
      p.file = action.param1;
    });
  } else if (auto *media = dynamic_cast<MediaPlayerControl *>(target.control.get())) {
    // Plays only when the file opened.
    if (media->OpenProjectMedia(action.param1)) media->StartPlay();
  } else if (auto *slides = dynamic_cast<SlideShowControl *>(target.control.get())) {
    slides->workFolder = action.param1;
    slides->LoadFolder();
  } else if (auto *movie = dynamic_cast<DocumentControl *>(target.control.get()); movie && movie->kind() == kFlashPlayer) {
    movie->SetFileName(action.param1);
  } else {
    NotBuilt(target, action);
  }
}

void SetFont(PageWindow &window, AuObject &target, const AuAction &action) {
  const Font &font = *action.font;
  // Text kinds are tried first; if ChangeTextKind matches the control, nothing below runs.
  if (ChangeTextKind(window, target, action)) return;
  ObjectControl *control = target.control.get();
  Font *field = nullptr;
  if (auto *panel = dynamic_cast<PanelControl *>(control)) field = &panel->font;
  else if (auto *notebook = dynamic_cast<TabNotebookControl *>(control)) field = &notebook->font;
  else if (auto *group = dynamic_cast<GroupBoxControl *>(control)) field = &group->font;
  else if (auto *scroll = dynamic_cast<ScrollBoxControl *>(control)) field = &scroll->font;
  if (field) {
    *field = font;
    if (QWidget *view = ViewOf(window, target)) view->setFont(ToQFont(font));
    return;
  }
  // The comma operator sets the font, then calls Changed.
  if (auto *button = dynamic_cast<StandardButtonControl *>(control)) button->font = font, button->Changed();
  else if (auto *shape = dynamic_cast<ShapeControl *>(control)) shape->font = font, shape->Changed();
  else if (auto *balloon = dynamic_cast<BalloonControl *>(control)) balloon->font = font, balloon->Changed();
  else if (auto *note = dynamic_cast<NoteControl *>(control)) note->font = font, note->Changed();
  else SetFontOf<EntryListControl>(control, font) || SetFontOf<ListViewControl>(control, font) || SetFontOf<TreeViewControl>(control, font) ||
       SetFontOf<EditControl>(control, font) || SetFontOf<CheckControl>(control, font) || SetFontOf<UserPasswordControl>(control, font);
}

void SetBackColor(PageWindow &window, AuObject &target, const AuAction &action) {
  const Color color = action.value;
  if (ChangeTextKind(window, target, action)) return;
  ObjectControl *control = target.control.get();
  QWidget *view = ViewOf(window, target);
  Color *field = nullptr;
  if (auto *panel = dynamic_cast<PanelControl *>(control)) field = &panel->color;
  else if (auto *group = dynamic_cast<GroupBoxControl *>(control)) field = &group->color;
  else if (auto *scroll = dynamic_cast<ScrollBoxControl *>(control)) field = &scroll->color;
  else if (auto *splitter = dynamic_cast<SplitterControl *>(control)) field = &splitter->color;
  if (field) {
    *field = color;
    // For a scroll area, the palette goes on its inner widget.
    if (auto *area = qobject_cast<QScrollArea *>(view)) view = area->widget();
    // A PanelView's palette is left as is, but it is still repainted.
    if (view && !dynamic_cast<PanelView *>(view)) {
      QPalette palette = view->palette();
      palette.setColor(QPalette::Window, ToQColor(color));
      view->setPalette(palette);
    }
    if (view) view->update();
    return;
  }
  if (auto *balloon = dynamic_cast<BalloonControl *>(control)) balloon->Set(balloon->backColor, color);
  else if (auto *note = dynamic_cast<NoteControl *>(control)) note->Set(note->backColor, color);
  else if (auto *login = dynamic_cast<UserPasswordControl *>(control)) login->SetEditorColor(color);
  else SetColorOf<EntryListControl>(control, color) || SetColorOf<ListViewControl>(control, color) ||
       SetColorOf<TreeViewControl>(control, color) || SetColorOf<EditControl>(control, color) || SetColorOf<CheckControl>(control, color);
}

// kind chooses between enabled and visible; the object, its control and its view are all set so
// they agree.
void SetShown(PageWindow &window, AuObject &target, uint8_t kind, bool on) {
  ObjectControl *control = target.control.get();
  QWidget *view = ViewOf(window, target);
  if (kind == kSetEnable) {
    target.enabled = on;
    if (control) control->enabled = on;
    if (view) view->setEnabled(on);
  } else {
    target.visible = on;
    if (control) control->visible = on;
    if (view) view->setVisible(on);
  }
}

}  // namespace

bool IsObjectActionKind(int kind) {
  return (kind >= kShowText && kind <= kDoSelect) || kind == kSubmitPage || kind == kSubmit || (kind >= kLoadObject && kind <= kUnselect);
}

bool ExecuteObjectAction(PageWindow &window, const AuAction &action) {
  const int kind = action.actionType;
  // False tells the caller the kind is not an object action.
  if (!IsObjectActionKind(kind)) return false;
  if (kind == kSubmitPage) {
    // A retry result leaves everything as is; otherwise the outcome is stored and timer4 is
    // started at 10 ms.
    const int result = CheckLogin(window.page().rootObject);
    if (result == kLoginRetry) return true;
    window.loginResult = result == kLoginPassed;
    window.timer4.SetInterval(10);
    window.timer4.SetEnabled(true);
    return true;
  }
  // Player commands, DoSelect and Submit name their target in param1; all other kinds use param2.
  const bool byParam1 = (kind >= kFirstPlayer && kind <= kDoSelect) || kind == kSubmit;
  AuObject *target = FindObjectByPath(window.page(), byParam1 ? action.param1 : action.param2);
  // ShowText runs before the null check because it handles a missing target as a status bar panel.
  if (kind == kShowText) {
    ShowText(window, target, action);
    return true;
  }
  if (!target) return true;
  // kind - kFirstPlayer gives the command index 0 to 6.
  if (kind >= kFirstPlayer && kind <= kLastPlayer) {  // Play, Pause, Stop, Prev, Next, BackFirst, StepLast
    if (!RunPlayerCommand(target->control.get(), kind - kFirstPlayer)) NotBuilt(*target, action);
    return true;
  }
  switch (kind) {
    case kShowImage: ShowImage(window, *target, action); break;
    case kLoadFile: LoadFile(window, *target, action); break;
    case kSetFont:
      if (action.font) SetFont(window, *target, action);
      break;
    case kSetBackColor: SetBackColor(window, *target, action); break;
    case kSetEnable:
    // Any non-zero option turns the flag on.
    case kSetVisible: SetShown(window, *target, action.actionType, action.option != 0); break;
    case kSetAlpha:
      // Views of fading buttons skip the first branch; the alpha is clamped to 0 to 100, so 150
      // becomes 100.
      if (auto *view = dynamic_cast<FaceView *>(ViewOf(window, *target)); view && !dynamic_cast<FadeButtonControl *>(&view->control())) {
        view->fade().SetTargetAlpha(std::clamp(action.value, 0, 100));
      } else if (auto *text = dynamic_cast<FadeTextBase *>(ViewOf(window, *target))) {
        text->fade().SetTargetAlpha(std::clamp(action.value, 0, 100));
      } else {
        NotBuilt(*target, action);
      }
      break;
    case kDoSelect: {
      std::vector<const AuActions *> lists;
      if (auto *button = dynamic_cast<ImageButtonControl *>(target->control.get())) {
        // An image button runs its select actions only while it is down.
        if (button->down) lists.push_back(&button->selectActions);
      } else if (!SelectedEntryActions(target->control.get(), lists)) {
        NotBuilt(*target, action);
      }
      // The lists are gathered first and run afterwards.
      for (const AuActions *list : lists) ExecuteActions(*list, &window);
      break;
    }
    case kSelect:
    case kUnselect:
      if (!SelectObjectEntry(target->control.get(), kind == kSelect, action.value)) NotBuilt(*target, action);
      break;
    case kSubmit: {
      const int result = CheckLogin(*target);
      // A retry result runs neither list.
      if (result == kLoginPassed) ExecuteActions(action.thenActions, &window);
      if (result == kLoginFailed) ExecuteActions(action.elseActions, &window);
      break;
    }
    case kLoadObject: {
      if (action.param1.empty()) break;
      // ProjectPath gives an empty string for a file outside the project.
      const std::string file = ProjectPath(action.param1);
      if (file.empty()) {
        plat::DebugOutput("autorun: the object file " + action.param1 + " is outside the project; nothing loaded");
        break;
      }
      // Reading over the object frees the page's views, the one whose list runs now among them:
      // the load waits until that event is over, and finds its object again by name then.
      const std::string path = action.param2;
      // window is captured by reference and path by value; if the object is no longer found,
      // nothing is loaded.
      QTimer::singleShot(0, &window, [&window, path, file] {
        if (AuObject *object = FindObjectByPath(window.page(), path)) LoadObjectFromFile(*object, file, &window);
      });
      break;
    }
    default:  // an object action this kind does not answer yet
      NotBuilt(*target, action);
      break;
  }
  return true;
}

}  // namespace autorun
