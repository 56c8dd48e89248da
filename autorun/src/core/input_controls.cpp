/*
 * Builds the input controls (edit box, check box or radio button, and user/password pair) and
 * serializes each one's settings as a block. It also handles selection for controls that hold
 * entries. Each ReadBlock reads fields in exactly the order its WriteBlock writes them, so the two
 * must change together. Setters skip Changed when the value is already held; ReadBlock calls it
 * after reading. MakeInputControl picks the class by kind byte, and SelectedEntryActions and
 * SelectObjectEntry branch on the control's dynamic type.
 */
#include "autorun/input_controls.h"

#include <algorithm>

#include "autorun/globals.h"
#include "autorun/messages.h"

namespace autorun {

namespace {

bool WriteRule(Stream &stream, const LoginTextRule &rule) {
  // allowRetry comes first, then the four strings; ReadRule reads the same order. needInputText is
  // written by the callers after the rule.
  stream.WriteI32(rule.allowRetry);
  return WriteStreamStr(&stream, rule.retryMessage) && WriteStreamStr(&stream, rule.retryCaption) &&
         WriteStreamStr(&stream, rule.failedMessage) && WriteStreamStr(&stream, rule.failedCaption);
}

bool ReadRule(Stream &stream, LoginTextRule &rule) {
  rule.allowRetry = stream.ReadI32();
  // && stops at the first failed string and leaves the later fields as they were.
  return ReadStreamStr(&stream, rule.retryMessage) && ReadStreamStr(&stream, rule.retryCaption) &&
         ReadStreamStr(&stream, rule.failedMessage) && ReadStreamStr(&stream, rule.failedCaption);
}

LoginTextRule MakeRule(const char *retry, const char *failed, const char *failedCaption) {
  LoginTextRule rule;
  rule.retryMessage = retry;
  // Every rule made here has the caption "Invalid" for a retry; only the failure caption varies.
  rule.retryCaption = "Invalid";
  rule.failedMessage = failed;
  rule.failedCaption = failedCaption;
  return rule;
}

}  // namespace

// ---- Edit

EditControl::EditControl()
    : WatchedControl(kEdit), font(Globals().defaultFont),
      rule(MakeRule("Invalid text, please retry.", "Invalid text, can not retry.", "Invalid")) {
  width = 97;
  height = 21;
}

void EditControl::SetText(const std::string &value) {
  // Setting the same text does not signal a change.
  if (value == text) return;
  text = value;
  Changed();
}

bool EditControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, text) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteBool(autoSize);
  stream.WriteU8(charCase);
  stream.WriteU8(passwordChar);
  stream.WriteI32(maxLength);
  stream.WriteI32(color);
  stream.WriteU8(borderStyle);
  stream.WriteBool(tabStop);
  return WriteRule(stream, rule) && WriteStreamStr(&stream, rule.needInputText);
}

bool EditControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamStr(&stream, text) || !ReadStreamFont(&stream, &font)) return false;
  autoSize = stream.ReadBool();
  charCase = stream.ReadU8();
  passwordChar = stream.ReadU8();
  maxLength = stream.ReadI32();
  color = stream.ReadI32();
  borderStyle = stream.ReadU8();
  tabStop = stream.ReadBool();
  const bool ok = ReadRule(stream, rule) && ReadStreamStr(&stream, rule.needInputText);
  // Changed runs even when the rule failed to read, so watchers see the fields already replaced.
  Changed();
  return ok;
}

// ---- CheckBox, RadioButton

CheckControl::CheckControl(uint8_t kind) : WatchedControl(kind), font(Globals().defaultFont) {
  rule.needCheck = true;
  // The message depends on which of the two kinds is built.
  rule.needCheckMessage = kind == kRadioButton ? "Please select the radio button." : "Please select the check box.";
  rule.needCheckCaption = "Invalid";
  width = 97;
  height = 17;
}

void CheckControl::SetChecked(bool value) {
  if (value == checked) return;
  checked = value;
  Changed();
}

bool CheckControl::WriteBlock(Stream &stream) {
  if (!WriteStreamStr(&stream, caption) || !WriteStreamFont(&stream, &font)) return false;
  stream.WriteU8(alignment);
  stream.WriteBool(checked);
  stream.WriteBool(wordWrap);
  stream.WriteI32(color);
  stream.WriteBool(tabStop);
  if (!WriteStreamStr(&stream, rule.needCheckMessage) || !WriteStreamStr(&stream, rule.needCheckCaption)) return false;
  stream.WriteBool(rule.needCheck);
  // onSelect is written before selectActions; ReadBlock reads them in that order.
  return WriteActions(&stream, onSelect) && WriteActions(&stream, selectActions);
}

bool CheckControl::ReadBlock(Stream &stream, int32_t) {
  // ok is staged so that once one read fails, none of the later fields are read.
  bool ok = ReadStreamStr(&stream, caption) && ReadStreamFont(&stream, &font);
  if (ok) {
    alignment = stream.ReadU8();
    checked = stream.ReadBool();
    wordWrap = stream.ReadBool();
    color = stream.ReadI32();
    tabStop = stream.ReadBool();
    ok = ReadStreamStr(&stream, rule.needCheckMessage) && ReadStreamStr(&stream, rule.needCheckCaption);
  }
  if (ok) {
    rule.needCheck = stream.ReadBool();
    ok = ReadActions(&stream, onSelect) && ReadActions(&stream, selectActions);
  }
  Changed();
  return ok;
}

// ---- UserPassword

UserPasswordControl::UserPasswordControl()
    : WatchedControl(kUserPassword), font(Globals().defaultFont),
      rule(MakeRule("Invalid Username or Password, please retry.", "Invalid Username or Password, Login Failed.",
                    "Login Failed")) {
  width = 193;
  height = 49;
}

UserPasswordControl::~UserPasswordControl() {
  // What was typed does not outlive the object.
  std::fill(passwordText.begin(), passwordText.end(), '\0');
}

void UserPasswordControl::SetEditorColor(Color value) {
  if (value == editorColor) return;
  editorColor = value;
  Changed();
}

void UserPasswordControl::SetTabStop(bool value) {
  if (value == tabStop) return;
  tabStop = value;
  Changed();
}

bool UserPasswordControl::WriteBlock(Stream &stream) {
  if (!WriteStreamFont(&stream, &font)) return false;
  stream.WriteI32(color);
  stream.WriteI32(editorColor);
  stream.WriteBool(tabStop);
  return WriteRule(stream, rule) && WriteStreamStr(&stream, rule.needInputText);
}

bool UserPasswordControl::ReadBlock(Stream &stream, int32_t) {
  if (!ReadStreamFont(&stream, &font)) return false;
  color = stream.ReadI32();
  editorColor = stream.ReadI32();
  tabStop = stream.ReadBool();
  const bool ok = ReadRule(stream, rule) && ReadStreamStr(&stream, rule.needInputText);
  Changed();
  return ok;
}

// Kinds that are not input controls give nullptr.
std::unique_ptr<ObjectControl> MakeInputControl(uint8_t kind) {
  switch (kind) {
    case kEdit: return std::make_unique<EditControl>();
    case kCheckBox: case kRadioButton: return std::make_unique<CheckControl>(kind);
    case kUserPassword: return std::make_unique<UserPasswordControl>();
    default: return nullptr;
  }
}

// Pointers are appended to lists, which is not cleared, and they point into the control's items.
// False means the control holds no entries; a control with nothing selected still gives true.
bool SelectedEntryActions(const ObjectControl *control, std::vector<const AuActions *> &lists) {
  if (auto *box = dynamic_cast<const ListBoxControl *>(control)) {
    for (const auto &item : box->items) {
      if (item->selected) lists.push_back(&item->selectActions);
    }
  } else if (auto *drop = dynamic_cast<const DropDownListControl *>(control)) {
    // A drop-down adds at most one list, and only when itemIndex is valid.
    if (drop->ValidIndex(drop->itemIndex)) lists.push_back(&drop->items[drop->itemIndex]->selectActions);
  } else if (auto *view = dynamic_cast<const ListViewControl *>(control)) {
    for (const auto &item : view->items) {
      if (item->selectedInView) lists.push_back(&item->selectActions);
    }
  } else if (auto *tree = dynamic_cast<const TreeViewControl *>(control)) {
    if (tree->selectedNode && tree->selectedNode->item) lists.push_back(&tree->selectedNode->item->selectActions);
  } else if (auto *check = dynamic_cast<const CheckControl *>(control)) {
    if (check->checked) lists.push_back(&check->selectActions);
  } else {
    return false;
  }
  return true;
}

bool SelectObjectEntry(ObjectControl *control, bool select, int32_t value) {
  if (auto *entries = dynamic_cast<EntryListControl *>(control)) {
    // Deselecting passes -1, which clears the current entry whatever value holds.
    entries->SetItemIndex(select ? value : -1);
  } else if (auto *view = dynamic_cast<ListViewControl *>(control)) {
    // An out-of-range index leaves the view as it is but still reports a handled control.
    if (select && (value < 0 || static_cast<size_t>(value) >= view->items.size())) return true;
    for (size_t i = 0; i < view->items.size(); ++i)
      view->items[i]->selectedInView = select && static_cast<int32_t>(i) == value;
    // One change notice is sent after all items are set.
    view->Changed();
  } else if (auto *check = dynamic_cast<CheckControl *>(control)) {
    check->SetChecked(select);
  } else {
    return false;
  }
  return true;
}

}  // namespace autorun
