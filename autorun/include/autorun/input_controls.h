// The input kinds of a menu page: Edit, CheckBox, RadioButton and UserPassword, without drawing.
// Besides plain input they serve a simple login or form check (CheckLogin of each object): an
// Edit accepts the texts of its list, a box must be ticked, a UserPassword accepts the
// "user,password" pairs of its accounts. Check boxes and radio buttons carry the item-level lists
// OnSelect and SelectActions.
//
// The controls hold what the user typed or ticked (the views keep it current) so that the checks
// and the object actions read it. The password is never written to the debug output.
// User-interface thread only; a control is owned by its object record.
#pragma once

#include <string>
#include <vector>

#include "autorun/list_controls.h"

namespace autorun {

// Outcome of the login check of one object.
enum LoginOutcome : int { kLoginOk = 0, kLoginRetry = 1, kLoginFailed = 2 };

// The retry rule an Edit and a UserPassword share: failed checks count, and once AllowRetry
// (when not 0) is exceeded the failure message replaces the retry message.
struct RetryRule {
  int32_t allowRetry = 0;
  std::string retryMessage, retryCaption, failedMessage, failedCaption;
  int32_t failCount = 0;  // not stored
  // Ok when accepted is empty or text equals one of its non-empty lines; otherwise counts the
  // failure and shows the retry or failure message (information icon) when it is not empty.
  LoginOutcome Check(const std::string &accepted, const std::string &text);
};

class EditControl : public WatchedControl {
 public:
  EditControl();
  std::string text;
  Font font;
  bool autoSize = true;
  uint8_t charCase = 0;      // 0 Normal, 1 UpperCase, 2 LowerCase
  uint8_t passwordChar = 0;  // the masking character; 0 none
  int32_t maxLength = 0;     // 0 no limit
  Color color = kClWindowColor;
  uint8_t borderStyle = 1;
  bool tabStop = true;
  std::string needInputText;  // accepted texts, one per line; empty accepts any
  RetryRule rule;

  void SetText(const std::string &value);
  LoginOutcome CheckLogin() { return rule.Check(needInputText, text); }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// CheckBox (kind 30) and RadioButton (kind 31).
class CheckControl : public WatchedControl {
 public:
  explicit CheckControl(uint8_t kind);
  std::string caption;
  Font font;
  uint8_t alignment = 1;  // side of the text: 0 Left, 1 Right
  bool checked = false;
  bool wordWrap = false;
  Color color = kClBtnFace;
  bool tabStop = true;
  bool needCheck = true;
  std::string needCheckMessage;
  std::string needCheckCaption = "Invalid";
  AuActions onSelect, selectActions;

  void SetChecked(bool value);
  LoginOutcome CheckLogin();
  // The click handler: a box left ticked runs its OnSelect through run.
  void Clicked(const std::function<void(const AuActions &)> &run) {
    if (checked) run(onSelect);
  }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class UserPasswordControl : public WatchedControl {
 public:
  UserPasswordControl();
  ~UserPasswordControl() override;
  Font font;
  Color color = kClBtnFace;
  Color editorColor = kClWindowColor;  // both edits
  bool tabStop = true;            // both edits
  std::string accounts;           // "user,password" lines
  RetryRule rule;
  // What the two edits hold; not stored.
  std::string userText, passwordText;

  std::string GetLoginText() const { return userText + "," + passwordText; }
  void SetEditorColor(Color value);
  void SetTabStop(bool value);
  LoginOutcome CheckLogin() { return rule.Check(accounts, GetLoginText()); }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The controls of this header for the factory (MakeControl); null for other kinds.
std::unique_ptr<ObjectControl> MakeInputControl(uint8_t kind);

// The login check of one input object; ok for every other control.
LoginOutcome CheckObjectLogin(ObjectControl *control);

// The lists DoSelectActions runs for what a list, tree, check box or radio button holds now, in
// order: the selected entries' SelectActions, or a ticked box's own. False for other kinds.
bool SelectedEntryActions(const ObjectControl *control, std::vector<const AuActions *> &lists);
// SelectObjectOrItem (select) and UnselectObjectOrItem on a list, tree, check box or radio
// button: ItemIndex (or the ListView's item) value, or none; a box ticked or not. False for
// other kinds.
bool SelectObjectEntry(ObjectControl *control, bool select, int32_t value);

}  // namespace autorun
