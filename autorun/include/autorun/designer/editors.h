// The designer's modal editors that the inspector, the design surface and the editors themselves
// open on one value: the action list editor with its If condition editor and object chooser, the
// option dialogs of CopyFile and LaunchSlideShow, the menu editor, the list item editor, the text
// and rich text editors and the colour, font and grid size pickers.
//
// Each editor works on a copy and writes the value back only when the user confirms a change: the
// functions return true then, and false (value untouched) after Cancel or an OK without change.
// Copies of records go through their stored form (WriteAction/ReadAction, the item writers), so
// what an editor hands back is what the player will read. All of it runs on the user-interface
// thread; a dialog lives for one call. The page lists (objects of the page, pages of the project)
// are read from the designer's live page when the designer's window exists, else they are empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "autorun/records.h"

namespace autorun {

class ListViewControl;
class RichTextControl;

// The action kinds' names ("OpenRunFile" ... "UnselectObjectOrItem"; empty for 48 and above), the
// id of a name (0 for a text that is no name) and the kind's icon in the small image list.
std::string ActionTypeName(int id);
int ActionTypeFromName(const std::string &name);
int ActionTypeImageIndex(int id);
// The kinds a list offers: the 18 of a project-level list or all 48, in the editor's order.
const std::vector<int> &OfferedActionKinds(bool projectLevel);
// The "Settings" column of an action's row.
std::string ActionSummary(const AuAction &action);
// The text of an If condition ("File exists" ...); empty for an id outside 0-11.
std::string ConditionName(int id);

// The action list editor. left and top both non-zero place it there, else it opens centred.
bool EditActions(AuActions &list, bool projectLevel, int left, int top, const std::string &caption);
// The If condition editor on an IfThenElse action (false for none).
bool EditIfCondition(AuAction *action);
// The object chooser: the index chosen (-1: none chosen) on OK, else current.
int SelectObjectName(const std::vector<std::string> &entries, int current);
// The packed settings of CopyFile and LaunchSlideShow (an action's Param1).
bool EditCopyFileOptions(std::string &settings);
bool EditSlideShowOptions(std::string &settings);

// The menu editor on a menu bar or popup menu.
bool EditMenu(MenuItems &menu);
// The status bar panel editor and the list view column editor.
bool EditStatusBar(std::vector<StatusPanel> &panels);
bool EditListColumns(ListViewControl &view);
// The list item editor on a ListBox or DropDownList object (false for other kinds).
bool EditListItems(AuObject &object);
// The item editor of a ListView or TreeView object (false for other kinds); left and top both
// non-zero place it there, else it opens centred.
bool EditViewItems(AuObject &object, int left, int top);
// The plain text editor.
bool EditText(std::string &text);
// The picture editor; iconsOnly loads only icons and takes only an icon.
bool EditPicture(Picture &picture, bool iconsOnly);
// The rich text editor on a RichText object's document: true when OK was pressed after a change;
// the document then holds the edited text in rich text format (plain text for a control whose
// PlainText is on; nothing at all for an emptied editor).
bool EditRichText(RichTextControl &rich);

// The pickers.
bool SelectColor(Color &color);
bool PickFont(Font &font);
bool SelectGridSize(int32_t &x, int32_t &y);
// The cursor picker over the platform's cursors (0 and below) and the program's own 1-15, and the
// name an entry shows (empty for a value of neither list).
bool SelectCursor(int16_t &cursor);
std::string CursorName(int16_t cursor);
// The icon and version texts of the project's player ("Executable File Information"); true when
// they were written to it.
bool EditFileInfo();

// The colour list's entries in order (standard, extended, system colours).
struct NamedColorEntry {
  Color value;
  const char *name;
};
const std::vector<NamedColorEntry> &NamedColors();
// The 48 swatches of the colour picker's palette, row by row (red in the low byte).
const std::vector<Color> &PaletteColors();
// The colour under a point of the painted palette (291 x 189); false on a grid line or a rim.
bool PaletteColorAt(int x, int y, Color &color);

// A deep copy of an action through its stored form; false (shown) when it fails.
bool CopyAction(const AuAction &source, AuAction &target);

}  // namespace autorun
