// The designer's property inspector: fills the grid with one row per property of the node selected
// in the project tree (the project, a page, or an object) and applies what the user types, picks or
// edits through a row's button back to the project, the live page or the object.
//
// Rows are addressed by number (row 1 is the first data row). Groups whose position depends on the
// kind record their first row in `GroupStarts` (10000 when the group is not shown). Every value is
// text; numbers are brought into range (maximum first, then minimum) and a text that is not a number
// is refused with a message through the program's `Ui`. The per-kind rows plug in through
// `SetKindRows`; a kind without rows shows only the shared groups.
//
// Everything runs on the user-interface thread. The inspector does not own the grid, the host or
// the records it shows; the host (the designer's main window) outlives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "autorun/project.h"
#include "autorun/records.h"

namespace autorun {

class ValueListEditor;
class ListViewControl;
class RichTextControl;

// The file filters of the project file chooser's members.
inline constexpr const char *kSoundFileFilter = "All (*.*)|*.*|wav (*.wav)|*.wav|mid (*.mid)|*.mid|mp3 (*.mp3)|*.mp3";
inline constexpr const char *kPictureFileFilter =
    "All (*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|"
    "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|"
    "Metafiles (*.wmf)|*.wmf";
inline constexpr const char *kObjectFileFilter = "Cantiva Studio Object (*.cso)|*.cso";
inline constexpr const char *kAnyFileFilter = "All (*.*)|*.*";
inline constexpr const char *kPdfFileFilter = "Adobe PDF files (*.pdf)|*.pdf";
inline constexpr const char *kFlashFileFilter = "SWF (*.swf)|*.swf|All (*.*)|*.*";

// What the designer's main window gives the inspector: the selection, the live page, the modified
// flags, repainting and the editor dialogs. An editor that is not built yet logs that and returns
// false, as a cancelled dialog does.
class InspectorHost {
 public:
  virtual ~InspectorHost() = default;
  // Called as a fill begins and when the grid is cleared: the node selected now is the one whose
  // rows the grid shows, and which the edits apply to until the next fill.
  virtual void TakeSelection() {}
  // That node: -1 none, 0 the project, 1 a page, 2 and deeper an object.
  virtual int SelectedLevel() = 0;
  // A page node's record (null: the node carries no data).
  virtual FormData *SelectedPage() = 0;
  // An object node's record (null: the node carries no data, its page is not loaded).
  virtual AuObject *SelectedObject() = 0;
  // The designer's live page window, holding the page being edited.
  virtual PageForm &LivePage() = 0;

  virtual void SetPageModified(bool modified) = 0;
  virtual void SetProjectModified(bool modified) = 0;
  virtual void RefreshDesignSurface() = 0;
  // The design window takes over the page window's frame and repaints.
  virtual void TakePageFrame() = 0;
  // The tree texts: an object's node, the project node (the title), every page node's caption.
  virtual void SetObjectNodeText(AuObject &object, const std::string &text) = 0;
  virtual void SetProjectNodeText(const std::string &text) = 0;
  virtual void UpdatePageCaptions() = 0;

  // Display texts: a colour's name in the designer's colour list ("Custom" otherwise), a cursor's.
  virtual std::string ColorDisplayName(Color color) = 0;
  virtual std::string CursorName(int16_t cursor);

  // Editor dialogs; true when confirmed and something changed.
  virtual bool EditActions(AuActions &list, const std::string &caption, bool projectLevel);
  virtual bool EditMenu(MenuItems &items);
  virtual bool EditStatusBar(std::vector<StatusPanel> &panels);
  virtual bool EditListColumns(ListViewControl &view);
  virtual bool SelectColor(Color &color);
  virtual bool PickFont(Font &font);
  virtual bool EditPicture(Picture &picture, bool iconsOnly);
  virtual bool SelectCursor(int16_t &cursor);
  virtual bool EditFileInfo();
  virtual bool SelectCdIcon();
  // Adds a tab sheet to the notebook shown, with its tree node, and selects it; true when added.
  virtual bool AddTabSheet(AuObject &notebook);
  // The plain text editor (lines CR LF separated) and the list item editor of a ListBox or
  // DropDownList object.
  virtual bool EditText(std::string &text);
  // The rich text editor on a RichText object's control.
  virtual bool EditRichText(RichTextControl &rich);
  virtual bool EditListItems(AuObject &object);
  // The item editor of a ListView or TreeView object.
  virtual bool EditViewItems(AuObject &object);
  // The project file chooser with a filter above, and the project sub-folder chooser; both give
  // paths relative to the project folder ("/docs/a.pdf").
  virtual bool SelectProjectFile(std::string &path, const std::string &filter);
  virtual bool SelectProjectSubfolder(std::string &relative);
};

// The editor kinds of rows.
enum class RowEditor { Text, Button, TextButton, Choice, ChoiceText, YesNo };

struct GroupStarts {
  static constexpr int kAbsent = 10000;
  int common = kAbsent, cursor = kAbsent, bounds = kAbsent, events = kAbsent, itemEvents = kAbsent,
      background = kAbsent, fade = kAbsent, bars = kAbsent, specialPages = kAbsent, effect = kAbsent,
      hoverEffect = kAbsent, linkBack = kAbsent, hover = kAbsent, hoverBack = kAbsent, shape = kAbsent,
      anim = kAbsent, check = kAbsent;
};

class Inspector;

// The rows of one object kind: the filler adds the kind's own rows (from "Name" on); the handlers
// act when the row is one of theirs. Any of them may be null.
struct KindRows {
  void (*fill)(Inspector &, AuObject &) = nullptr;
  void (*change)(Inspector &, AuObject &, int row) = nullptr;
  void (*validate)(Inspector &, AuObject &, int row) = nullptr;
  void (*editButton)(Inspector &, AuObject &, int row) = nullptr;
};
void SetKindRows(uint8_t kind, const KindRows &rows);
const KindRows &KindRowsOf(uint8_t kind);

// The inspector's vocabularies.
extern const std::vector<std::string> kAlignTexts;          // stored 0-5
extern const std::vector<std::string> kPanelGradientTexts;  // stored 0-8
extern const std::vector<std::string> kPictureStyleTexts;   // stored 0-3

// Alpha bytes shown as percentages, rounded half to even.
int AlphaToPercent(int alpha);
int PercentToAlpha(int percent);

// "[Actions]" for a list with actions, "[None]" for an empty one; "[" + GraphicTypeName + "]".
std::string ActionsText(const AuActions &list);
std::string PictureText(const Picture &picture);

class Inspector {
 public:
  // The grid and the host outlive the inspector.
  Inspector(ValueListEditor &grid, InspectorHost &host);
  ~Inspector();
  Inspector(const Inspector &) = delete;
  Inspector &operator=(const Inspector &) = delete;

  ValueListEditor &Grid() { return grid_; }
  InspectorHost &Host() { return host_; }

  // Rebuilds every row for the selected node.
  void FillInspector();
  // Clears the grid outside a fill (a new or opened project).
  void Clear();

  // The three dispatchers the grid's events run, and the repaint of a new current row.
  void ValueEditStringsChange();
  void ValueEditValidate(int row);
  void ValueEditEditButtonClick();

  // Filling: appends one row; the group fillers append their groups and record their starts.
  int AddRow(const std::string &label, const std::string &value, RowEditor editor,
             const std::vector<std::string> &pickList = {});
  void AddCommonRows(AuObject &object);
  void AddCursorRows(AuObject &object);
  void AddBoundsRows(AuObject *object);  // null: the live page window
  void AddEventRows(AuObject *object, bool project = false);  // null: the live page
  void AddItemEventRows(AuActions &onSelect, AuActions &selectActions);
  void AddProjectRows();
  void AddPageRows();
  void AddPageBackgroundRows();
  void AddPageFadeRows();
  void AddBarRows();

  // Applying: the value text of a row, writing a row's text.
  std::string Value(int row) const;
  void SetValue(int row, const std::string &text);
  // Parses a typed number: false (with the message, EditAccepted cleared) when it is not one;
  // otherwise limited to max when useMax, then to min when useMin.
  bool ParseIntInRange(const std::string &text, int32_t &value, bool useMax, int32_t max, bool useMin,
                       int32_t min);
  // A number row's apply: parses the row's text against the current value; a refused text writes
  // the current value back. Returns true with the limited value in `value` when it differs.
  bool NumberRow(int row, int32_t current, int32_t &value, bool useMax, int32_t max, bool useMin,
                 int32_t min);
  // The index of the row's text among texts (exact, case-sensitive); -1 when none matches.
  int PickIndex(int row, const std::vector<std::string> &texts) const;

  // The shared groups' handlers, for the kinds' handlers that need their order.
  void ApplyCommonRows(AuObject &object, int row);
  void ApplyHint(AuObject &object, int row);
  void ValidateBounds(AuObject *object, int row);
  void EditCursorRows(AuObject &object, int row);
  void EditEventRows(AuObject *object, int row, bool project = false);
  void EditItemEventRows(AuActions &onSelect, AuActions &selectActions, int row);

  GroupStarts starts;
  bool inspectorFilling = false;
  bool editAccepted = true;
  Color effectEndColor = 0, effectShadowColor = 0;

 private:
  void ChangeProjectRows(int row);
  void ValidateProjectRows(int row);
  void EditProjectRows(int row);
  void ChangePageRows(int row);
  void ValidatePageRows(int row);
  void EditPageRows(int row);
  void PaintValues();

  ValueListEditor &grid_;
  InspectorHost &host_;
};

}  // namespace autorun
