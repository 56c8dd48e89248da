// The input kinds of a menu page: Edit, CheckBox, RadioButton and UserPassword, without drawing.
// Besides plain input they serve a simple login or form check: CheckLogin (login_check.h) asks
// them as LoginControl. An Edit accepts the texts of its list, a box must be ticked, a
// UserPassword accepts the "user,password" pairs of its accounts. Check boxes and radio buttons
// carry the item-level lists OnSelect and SelectActions.
//
// The controls hold what the user typed or ticked (the views keep it current) so that the checks
// and the object actions read it. The password is never written to the debug output.
// User-interface thread only; a control is owned by its object record.
#pragma once

#include <string>
#include <vector>

#include "autorun/list_controls.h"
#include "autorun/login_check.h"

namespace autorun {

class EditControl : public WatchedControl, public LoginControl {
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
  LoginTextRule rule;  // NeedInputText (accepted texts, one per line; empty accepts any), retries

  void SetText(const std::string &value);
  LoginTextRule *TextRule() override { return &rule; }
  std::string LoginEntry() const override { return text; }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// CheckBox (kind 30) and RadioButton (kind 31).
class CheckControl : public WatchedControl, public LoginControl {
 public:
  explicit CheckControl(uint8_t kind);
  std::string caption;
  Font font;
  uint8_t alignment = 1;  // side of the text: 0 Left, 1 Right
  bool checked = false;
  bool wordWrap = false;
  Color color = kClBtnFace;
  bool tabStop = true;
  NeedCheckRule rule;  // NeedCheck (on for a new box), NeedCheckMessage, NeedCheckCaption
  AuActions onSelect, selectActions;

  void SetChecked(bool value);
  NeedCheckRule *CheckRule() override { return &rule; }
  bool Checked() const override { return checked; }
  // The click handler: a box left ticked runs its OnSelect through run.
  void Clicked(const std::function<void(const AuActions &)> &run) {
    if (checked) run(onSelect);
  }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

class UserPasswordControl : public WatchedControl, public LoginControl {
 public:
  UserPasswordControl();
  ~UserPasswordControl() override;
  Font font;
  Color color = kClBtnFace;
  Color editorColor = kClWindowColor;  // both edits
  bool tabStop = true;            // both edits
  LoginTextRule rule;             // Accounts ("user,password" lines) as NeedInputText, retries
  // What the two edits hold; not stored.
  std::string userText, passwordText;

  std::string GetLoginText() const { return userText + "," + passwordText; }
  void SetEditorColor(Color value);
  void SetTabStop(bool value);
  LoginTextRule *TextRule() override { return &rule; }
  std::string LoginEntry() const override { return GetLoginText(); }

 protected:
  bool WriteBlock(Stream &stream) override;
  bool ReadBlock(Stream &stream, int32_t version) override;
};

// The controls of this header for the factory (MakeControl); null for other kinds.
std::unique_ptr<ObjectControl> MakeInputControl(uint8_t kind);

// The lists DoSelectActions runs for what a list, tree, check box or radio button holds now, in
// order: the selected entries' SelectActions, or a ticked box's own. False for other kinds.
bool SelectedEntryActions(const ObjectControl *control, std::vector<const AuActions *> &lists);
// SelectObjectOrItem (select) and UnselectObjectOrItem on a list, tree, check box or radio
// button: ItemIndex (or the ListView's item) value, or none; a box ticked or not. False for
// other kinds.
bool SelectObjectEntry(ObjectControl *control, bool select, int32_t value);

}  // namespace autorun
