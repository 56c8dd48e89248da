// The inspector rows of the input kinds (Edit, CheckBox, RadioButton, UserPassword) and what their
// edits write, login settings included. Setting a box's tick here runs none of its lists: the
// control's state is written directly, no click handler is involved.
#include <QString>

#include "autorun/input_controls.h"
#include "autorun/inspector/group_rows.h"
#include "autorun/object_kinds.h"
#include "kind_rows.h"

namespace autorun {

namespace {

using namespace kindrows;

// Builds the inspector grid for Edit, CheckBox, RadioButton and UserPassword controls and writes
// each edited row back into the control. Fill adds rows in a fixed order, and the Change, Validate
// and Edit handlers select fields by those fixed row numbers, so all four must change together.
// Edit and UserPassword share the login rule rows: a need row, then AllowRetry and four message
// rows. AddRuleRows adds them, and AllowRetry and ChangeRuleTexts handle them at the offsets each
// kind passes in. Login settings are stored with Stored(in, false), which marks the change without
// repainting.
const std::vector<std::string> kCharCase = {"Normal", "UpperCase", "LowerCase"};
const std::vector<std::string> kSides = {"Left", "Right"};

// The login rule's rows from start: [needInputText,] AllowRetry, the four messages.
void AddRuleRows(Inspector &in, const LoginTextRule &rule) {
  in.AddRow("AllowRetry", std::to_string(rule.allowRetry), RowEditor::Text);
  in.AddRow("RetryMessage", rule.retryMessage, RowEditor::Text);
  in.AddRow("RetryCaption", rule.retryCaption, RowEditor::Text);
  in.AddRow("FailedMessage", rule.failedMessage, RowEditor::Text);
  in.AddRow("FailedCaption", rule.failedCaption, RowEditor::Text);
}

// The four message rows from first; true when row was one of them.
bool ChangeRuleTexts(Inspector &in, int row, int first, LoginTextRule &rule) {
  // The order matches AddRuleRows, so row first maps to retryMessage and first + 3 to
  // failedCaption. For Edit, first is 14, so row 16 writes failedMessage.
  std::string *texts[4] = {&rule.retryMessage, &rule.retryCaption, &rule.failedMessage, &rule.failedCaption};
  if (row < first || row >= first + 4) return false;
  *texts[row - first] = in.Value(row);
  Stored(in, false);
  return true;
}

bool AllowRetry(Inspector &in, int row, int at, LoginTextRule &rule) {
  int32_t value = 0;
  // AllowRetry has no upper limit and a floor of 0, so "-3" becomes 0. When that equals the stored
  // count, NumberRow returns false and the row shows the stored number again.
  if (row != at || !in.NumberRow(row, rule.allowRetry, value, false, 0, true, 0)) return false;
  rule.allowRetry = value;
  in.SetValue(row, std::to_string(value));
  Stored(in, false);
  return true;
}

// ---- Edit ----

void FillEdit(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *e = As<EditControl>(object);
  if (!e) return;
  // Edit rows: Text 2, font from 3, AutoHeight 5, CharCase 6, Password 7, MaxLength 8, TabStop 9,
  // BackColor 10, Border 11, NeedInputText 12, AllowRetry 13, and the messages 14 to 17.
  in.AddRow("Text", e->text, RowEditor::Text);
  AddFont(in, e->font);
  in.AddRow("AutoHeight", kBool[e->autoSize], RowEditor::YesNo);
  in.AddRow("CharCase", Text(e->charCase, kCharCase), RowEditor::Choice, kCharCase);
  // Yes here means a password character of any kind is set; choosing Yes in ChangeEdit always sets
  // it to '*'.
  in.AddRow("Password", kBool[e->passwordChar != 0], RowEditor::YesNo);
  in.AddRow("MaxLength", std::to_string(e->maxLength), RowEditor::Text);
  in.AddRow("TabStop", kBool[e->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", e->color);
  in.AddRow("Border", kBool[e->borderStyle == 1], RowEditor::YesNo);
  // Records the index NeedInputText is about to take (12) as the start of the check group.
  in.starts.check = in.Grid().RowCount();
  in.AddRow("NeedInputText", e->rule.needInputText, RowEditor::TextButton);
  AddRuleRows(in, e->rule);
}

void ChangeEdit(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *e = As<EditControl>(object);
  if (!e) return;
  if (row == 2) {
    // The text goes through SetText, and Stored is called without false, so the page is also
    // repainted.
    e->SetText(in.Value(row));
    Stored(in);
  } else if (row == 6 && PickInto(in, row, kCharCase, e->charCase)) {
    // The text shows in its new case; row 2 is rewritten without being applied again.
    const QString text = QString::fromStdString(e->text);
    // QString does the case conversion, including characters beyond ASCII. Normal (0) leaves the
    // text as it is, so switching back to Normal does not restore the earlier case.
    if (e->charCase == 1) e->SetText(text.toUpper().toStdString());
    if (e->charCase == 2) e->SetText(text.toLower().toStdString());
    // While the flag is set, ValueEditStringsChange returns early, so any change event raised by
    // SetValue is ignored. The earlier flag is restored afterwards.
    const bool was = in.inspectorFilling;
    in.inspectorFilling = true;
    in.SetValue(2, e->text);
    in.inspectorFilling = was;
    Stored(in);
  } else if (row == 7) {
    bool password = false;
    if (!PickInto(in, row, kBool, password)) return;
    e->passwordChar = password ? '*' : 0;
    Stored(in);
  } else if (row == 11) {
    bool border = false;
    if (!PickInto(in, row, kBool, border)) return;
    e->borderStyle = border ? 1 : 0;
    Stored(in);
  } else if (row == 12) {
    e->rule.needInputText = in.Value(row);
    Stored(in, false);
  } else {
    // AutoHeight 5, TabStop 9 and the rule messages 14 to 17; the chain stops at the first test
    // that handles the row.
    YesNo(in, row, 5, e->autoSize) || YesNo(in, row, 9, e->tabStop, false) || ChangeRuleTexts(in, row, 14, e->rule);
  }
  // Reached by every row that did not return early, including one that no branch stored, such as a
  // failed CharCase pick.
  e->Changed();
}

void ValidateEdit(Inspector &in, AuObject &object, int row) {
  // MaxLength is row 8 and AllowRetry row 13. Unlike ChangeEdit, neither calls Changed.
  if (auto *e = As<EditControl>(object)) NumberInto(in, row, 8, e->maxLength, true, 0) || AllowRetry(in, row, 13, e->rule);
}

void EditEdit(Inspector &in, AuObject &object, int row) {
  auto *e = As<EditControl>(object);
  if (!e) return;
  if (row == 12) {
    std::string text = e->rule.needInputText;
    // A cancelled editor leaves both the rule and the row unchanged.
    if (!in.Host().EditText(text)) return;
    e->rule.needInputText = text;
    in.SetValue(row, text);
    Stored(in, false);
    return;
  }
  // Changed is called only when a font or colour was actually stored.
  if (EditFont(in, row, 3, e->font) || EditColor(in, row, 10, e->color)) e->Changed();
}

// ---- CheckBox and RadioButton ----

void FillCheck(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *c = As<CheckControl>(object);
  if (!c) return;
  in.AddRow("Caption", c->caption, RowEditor::Text);
  AddFont(in, c->font);
  in.AddRow("Alignment", Text(c->alignment, kSides), RowEditor::Choice, kSides);
  // The state is read through Checked() rather than from a field.
  in.AddRow("Checked", kBool[c->Checked()], RowEditor::YesNo);
  in.AddRow("WordWrap", kBool[c->wordWrap], RowEditor::YesNo);
  in.AddRow("TabStop", kBool[c->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", c->color);
  // Records the index NeedCheck is about to take (10) as the start of the check group; the item
  // event rows follow NeedCheckCaption on row 12.
  in.starts.check = in.Grid().RowCount();
  in.AddRow("NeedCheck", kBool[c->rule.needCheck], RowEditor::YesNo);
  in.AddRow("NeedCheckMessage", c->rule.needCheckMessage, RowEditor::Text);
  in.AddRow("NeedCheckCaption", c->rule.needCheckCaption, RowEditor::Text);
  in.AddItemEventRows(c->onSelect, c->selectActions);
}

void ChangeCheck(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *c = As<CheckControl>(object);
  // A caption change on row 2 returns here without calling Changed.
  if (!c || ChangeText(in, row, 2, c->caption)) return;
  if (row == 5 && PickInto(in, row, kSides, c->alignment)) {
    Stored(in);
  } else if (row == 6) {
    bool checked = false;
    if (!PickInto(in, row, kBool, checked)) return;
    c->SetChecked(checked);
    Stored(in);
  } else if (row == 11 || row == 12) {
    (row == 11 ? c->rule.needCheckMessage : c->rule.needCheckCaption) = in.Value(row);
    Stored(in, false);
  } else {
    YesNo(in, row, 7, c->wordWrap) || YesNo(in, row, 8, c->tabStop, false) || YesNo(in, row, 10, c->rule.needCheck, false);
  }
  // Called for every row that did not return above, whether or not a branch stored anything.
  c->Changed();
}

void EditCheck(Inspector &in, AuObject &object, int row) {
  auto *c = As<CheckControl>(object);
  if (!c) return;
  if (EditFont(in, row, 3, c->font) || EditColor(in, row, 9, c->color)) {
    c->Changed();
    return;
  }
  // Rows not claimed by the font or colour tests go to the item event rows.
  in.EditItemEventRows(c->onSelect, c->selectActions, row);
}

// ---- UserPassword ----

void FillUserPassword(Inspector &in, AuObject &object) {
  AddName(in, object);
  auto *u = As<UserPasswordControl>(object);
  if (!u) return;
  // UserPassword has no text row: font from 2, EditorColor 4, TabStop 5, BackColor 6,
  // User,Password 7, AllowRetry 8, messages 9 to 12.
  AddFont(in, u->font);
  AddColor(in, "EditorColor", u->editorColor);
  in.AddRow("TabStop", kBool[u->tabStop], RowEditor::YesNo);
  AddColor(in, "BackColor", u->color);
  in.starts.check = in.Grid().RowCount();
  in.AddRow("User,Password", TextMarker(u->rule.needInputText), RowEditor::Button);
  AddRuleRows(in, u->rule);
}

void ChangeUserPassword(Inspector &in, AuObject &object, int row) {
  if (ChangeName(in, object, row)) return;
  auto *u = As<UserPasswordControl>(object);
  if (!u) return;
  // The pick writes into a copy, so the change reaches the control through SetTabStop rather than
  // straight into the field.
  bool tabStop = u->tabStop;
  if (row == 5 && PickInto(in, row, kBool, tabStop)) {
    u->SetTabStop(tabStop);
    Stored(in, false);
    return;
  }
  // Any other row can only be a message row, and nothing on this path calls Changed.
  ChangeRuleTexts(in, row, 9, u->rule);
}

void ValidateUserPassword(Inspector &in, AuObject &object, int row) {
  if (auto *u = As<UserPasswordControl>(object)) AllowRetry(in, row, 8, u->rule);
}

void EditUserPassword(Inspector &in, AuObject &object, int row) {
  auto *u = As<UserPasswordControl>(object);
  if (!u) return;
  if (row == 4) {
    // EditorColor has its own setter, so it is handled here instead of by EditColor; a cancelled
    // picker changes nothing.
    Color color = u->editorColor;
    if (!in.Host().SelectColor(color)) return;
    u->SetEditorColor(color);
    in.SetValue(row, in.Host().ColorDisplayName(color));
    Stored(in);
    return;
  }
  // The login fields row returns here whether or not it stored, so it never reaches the font and
  // colour tests.
  if (EditTextRow(in, row, 7, u->rule.needInputText)) return;
  if (EditFont(in, row, 2, u->font) || EditColor(in, row, 6, u->color)) u->Changed();
}

}  // namespace

void RegisterInputKindRows() {
  SetKindRows(kEdit, {FillEdit, ChangeEdit, ValidateEdit, EditEdit});
  // No validate handler is given. ValueEditValidate skips an empty handler and still checks the
  // bounds rows.
  SetKindRows(kCheckBox, {FillCheck, ChangeCheck, nullptr, EditCheck});
  SetKindRows(kRadioButton, {FillCheck, ChangeCheck, nullptr, EditCheck});
  SetKindRows(kUserPassword, {FillUserPassword, ChangeUserPassword, ValidateUserPassword, EditUserPassword});
}

}  // namespace autorun
