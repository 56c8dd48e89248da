// The inspector's framework: the grid's events routed by the selection's level and the object's
// kind, the number parser, the shared texts and the editors' stand-ins.
#include "autorun/inspector/inspector.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "autorun/inspector/group_rows.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "platform/debug_output.h"

namespace autorun {

namespace {

// Holds one table of row handlers per object kind and routes the grid's change, validate and
// edit-button events to them according to the selection level. The first Inspector constructed
// fills the table once through the Register functions. Each route calls the selected kind's
// handler, if it has one, and then the rows shared by all objects. The inspectorFilling flag makes
// the change and validate routes ignore events while code is writing rows. ParseIntInRange and
// NumberRow read the number rows, and each InspectorHost editor that is not available yet logs a
// note and answers like a cancelled dialog.
std::array<KindRows, kObjectKindCount> &KindTable() {
  static std::array<KindRows, kObjectKindCount> table;
  return table;
}

// Always false, so an editor can return it directly as a cancel.
bool NotBuilt(const std::string &what) {
  plat::DebugOutput("autorun: " + what + " is not built yet");
  return false;
}

}  // namespace

const std::vector<std::string> kAlignTexts = {"None", "Top", "Bottom", "Left", "Right", "Client"};
const std::vector<std::string> kPanelGradientTexts = {"None", "TopBottom", "BottomTop", "LeftRight",
                                                      "RightLeft", "MiddleTopBottom", "MiddleLeftRight",
                                                      "TopBottomMiddle", "LeftRightMiddle"};
const std::vector<std::string> kPictureStyleTexts = {"Normal", "Center", "Stretch", "Tile"};

// A kind number at or past kObjectKindCount is ignored rather than written.
void SetKindRows(uint8_t kind, const KindRows &rows) {
  if (kind < kObjectKindCount) KindTable()[kind] = rows;
}

const KindRows &KindRowsOf(uint8_t kind) {
  static const KindRows none;
  // An unknown kind gets a default-constructed entry, the same as a kind that was never
  // registered.
  return kind < kObjectKindCount ? KindTable()[kind] : none;
}

// Converts between 0–255 alpha and 0–100 percent, rounding to the nearest. Alpha 128 is 50.2% and
// shows as 50; 50% is 127.5, which nearbyint in the default mode rounds to the even 128, so the
// pair round-trips.
int AlphaToPercent(int alpha) { return static_cast<int>(std::nearbyint(alpha / 255.0 * 100.0)); }
int PercentToAlpha(int percent) { return static_cast<int>(std::nearbyint(percent / 100.0 * 255.0)); }

// Shows only whether the list has entries, not how many.
std::string ActionsText(const AuActions &list) { return list.empty() ? "[None]" : "[Actions]"; }
std::string PictureText(const Picture &picture) { return "[" + GraphicTypeName(picture) + "]"; }

// The editors not built yet answer as a cancelled dialog.
std::string InspectorHost::CursorName(int16_t) { return NotBuilt("the cursor list"), std::string(); }
bool InspectorHost::EditActions(AuActions &, const std::string &, bool) { return NotBuilt("the action list editor"); }
bool InspectorHost::EditMenu(MenuItems &) { return NotBuilt("the menu editor"); }
bool InspectorHost::EditStatusBar(std::vector<StatusPanel> &) { return NotBuilt("the status bar editor"); }
bool InspectorHost::EditListColumns(ListViewControl &) { return NotBuilt("the list view column editor"); }
bool InspectorHost::SelectColor(Color &) { return NotBuilt("the colour picker"); }
bool InspectorHost::PickFont(Font &) { return NotBuilt("the font dialog"); }
bool InspectorHost::EditPicture(Picture &, bool) { return NotBuilt("the picture editor"); }
bool InspectorHost::SelectCursor(int16_t &) { return NotBuilt("the cursor picker"); }
bool InspectorHost::EditFileInfo() { return NotBuilt("the file information dialog"); }
bool InspectorHost::SelectCdIcon() { return NotBuilt("the disc icon chooser"); }
bool InspectorHost::AddTabSheet(AuObject &) { return NotBuilt("adding a tab sheet"); }
bool InspectorHost::EditText(std::string &) { return NotBuilt("the text editor"); }
bool InspectorHost::EditRichText(RichTextControl &) { return NotBuilt("the rich text editor"); }
bool InspectorHost::EditListItems(AuObject &) { return NotBuilt("the list item editor"); }
bool InspectorHost::EditViewItems(AuObject &) { return NotBuilt("the view item editor"); }
bool InspectorHost::SelectProjectFile(std::string &, const std::string &) { return NotBuilt("the file chooser"); }
bool InspectorHost::SelectProjectSubfolder(std::string &) { return NotBuilt("the folder chooser"); }

Inspector::Inspector(ValueListEditor &grid, InspectorHost &host) : grid_(grid), host_(host) {
  // A function-local static is initialised only once, so only the first Inspector registers the
  // kinds, and it does so before any of its events can be routed.
  static const bool kindsRegistered = (RegisterContainerKindRows(), RegisterTextKindRows(), RegisterListKindRows(),
                                      RegisterInputKindRows(), RegisterFigureKindRows(),
                                      RegisterMediaKindRows(), true);
  (void)kindsRegistered;
  // These callbacks capture this, and the destructor clears them so the grid holds no callback
  // into a destroyed Inspector.
  grid_.OnStringsChange = [this] { ValueEditStringsChange(); };
  grid_.OnValidate = [this](int row, const QString &, const QString &) { ValueEditValidate(row); };
  grid_.OnEditButtonClick = [this] { ValueEditEditButtonClick(); };
  grid_.OnSelectCell = [this](int) {
    // Repaints on selection moves, but not during a fill.
    if (!inspectorFilling) grid_.viewport()->update();
  };
}

Inspector::~Inspector() {
  grid_.OnStringsChange = nullptr;
  grid_.OnValidate = nullptr;
  grid_.OnEditButtonClick = nullptr;
  grid_.OnSelectCell = nullptr;
}

void Inspector::Clear() {
  // The flag is set so that events the grid raises while clearing are ignored by the change and
  // validate routes. The group starts are reset because their rows are gone.
  inspectorFilling = true;
  grid_.Clear();
  starts = GroupStarts{};
  host_.TakeSelection();
  inspectorFilling = false;
}

std::string Inspector::Value(int row) const { return grid_.Value(row).toStdString(); }

void Inspector::SetValue(int row, const std::string &text) { grid_.SetValue(row, QString::fromStdString(text)); }

// Exact, case-sensitive match against the row's text; returns -1 when the text is not in the list.
int Inspector::PickIndex(int row, const std::vector<std::string> &texts) const {
  const std::string text = Value(row);
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<int>(i);
  return -1;
}

bool Inspector::ParseIntInRange(const std::string &text, int32_t &value, bool useMax, int32_t max, bool useMin,
                                int32_t min) {
  // Decimal with an optional sign, or hexadecimal written "$1F" or "0x1F"; the whole text, within
  // 32 bits.
  bool ok = false;
  long long parsed = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before any hex prefix, so "-$10" is -16.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // If nothing follows the sign or prefix, or the text is empty, the text stays invalid.
  if (i < text.size()) {
    ok = true;
    for (; i < text.size() && ok; ++i) {
      const char c = text[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) ok = false;
      else parsed = parsed * base + digit;
      // Checked after each digit, so a long run of digits stops before parsed could overflow long
      // long.
      if (parsed > 0xFFFFFFFFLL) ok = false;
    }
  }
  if (ok) {
    if (negative) parsed = -parsed;
    // Hexadecimal takes the 32-bit pattern ($FFFFFFFF is -1); decimal must fit a signed 32 bits.
    if (base == 16 && !negative && parsed > INT32_MAX) parsed -= 0x100000000LL;
    ok = parsed >= INT32_MIN && parsed <= INT32_MAX;
  }
  if (!ok) {
    // editAccepted is cleared and a message is shown; value is left untouched.
    editAccepted = false;
    CurrentUi().MessageBox("\"" + text + "\" is not a valid value.", "Information", MessageIcon::Information);
    return false;
  }
  int32_t result = static_cast<int32_t>(parsed);
  // The limits clamp rather than reject: with useMin and min 0, "-5" stores 0.
  if (useMax && result > max) result = max;
  if (useMin && result < min) result = min;
  value = result;
  return true;
}

bool Inspector::NumberRow(int row, int32_t current, int32_t &value, bool useMax, int32_t max, bool useMin,
                          int32_t min) {
  int32_t parsed = current;
  // On invalid text the row goes back to the stored number, and false is returned.
  if (!ParseIntInRange(Value(row), parsed, useMax, max, useMin, min)) {
    SetValue(row, std::to_string(current));
    return false;
  }
  value = parsed;
  // True is returned only for a new value. For example, with current 10 the text "$0A" parses to
  // 10, so the row shows "10" and the caller stores nothing.
  if (parsed == current) {
    SetValue(row, std::to_string(current));  // a limited or re-spelt number shows as stored
    return false;
  }
  return true;
}

void Inspector::ValueEditStringsChange() {
  const int level = host_.SelectedLevel();
  // Ignored while filling, or when the host reports a level below 0.
  if (inspectorFilling || level < 0) return;
  const int row = grid_.Row();
  // Level 0 routes to the project rows and level 1 to the selected page's rows and hint. Any
  // higher level goes to the selected object: first its kind's change handler, then the rows all
  // objects share, then the hint.
  if (level == 0) {
    ChangeProjectRows(row);
  } else if (level == 1) {
    if (!host_.SelectedPage()) return;
    ChangePageRows(row);
    ApplyHint(host_.LivePage().rootObject, row);
  } else if (AuObject *object = host_.SelectedObject()) {
    if (const auto change = KindRowsOf(object->objectType).change) change(*this, *object, row);
    ApplyCommonRows(*object, row);
    ApplyHint(*object, row);
  }
}

void Inspector::ValueEditValidate(int row) {
  const int level = host_.SelectedLevel();
  if (inspectorFilling || level < 0) return;
  // Mirrors the change route; the bounds rows are checked after the level's or kind's own number
  // rows.
  if (level == 0) {
    ValidateProjectRows(row);
  } else if (level == 1) {
    if (!host_.SelectedPage()) return;
    ValidatePageRows(row);
    ValidateBounds(nullptr, row);
  } else if (AuObject *object = host_.SelectedObject()) {
    if (const auto validate = KindRowsOf(object->objectType).validate) validate(*this, *object, row);
    ValidateBounds(object, row);
  }
}

void Inspector::ValueEditEditButtonClick() {
  const int level = host_.SelectedLevel();
  // Unlike the other two routes, this one does not check inspectorFilling.
  if (level < 0) return;
  const int row = grid_.Row();
  // Each level also passes the row on to the event rows, and pages and objects to the cursor rows,
  // after their own button rows.
  if (level == 0) {
    EditProjectRows(row);
    EditEventRows(nullptr, row, true);
  } else if (level == 1) {
    if (!host_.SelectedPage()) return;
    EditPageRows(row);
    EditCursorRows(host_.LivePage().rootObject, row);
    EditEventRows(nullptr, row);
  } else if (AuObject *object = host_.SelectedObject()) {
    if (const auto edit = KindRowsOf(object->objectType).editButton) edit(*this, *object, row);
    EditCursorRows(*object, row);
    EditEventRows(object, row);
  }
}

}  // namespace autorun
