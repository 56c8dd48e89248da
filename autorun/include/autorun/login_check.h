// The login checks of a page: Edit and UserPassword objects accept only the entries of their list,
// count the refusals and give up after AllowRetry of them; CheckBox and RadioButton objects can
// demand to be checked. The controls of those kinds implement LoginControl; CheckLogin walks a
// container's objects and asks them. User-interface thread only.
//
// Passwords are compared in constant time against every line of the list, and no entry, list or
// password is ever written to the debug output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "autorun/records.h"

namespace autorun {

// An Edit's or UserPassword's login settings and its refusals so far (never reset while the page
// stays loaded).
struct LoginTextRule {
  std::string needInputText;  // accepted entries, one per line; empty: not checked
  int32_t allowRetry = 0;     // 0: refused entries may always be retried
  std::string retryMessage, retryCaption, failedMessage, failedCaption;
  int32_t failCount = 0;
};

// A CheckBox's or RadioButton's demand to be checked.
struct NeedCheckRule {
  bool needCheck = false;
  std::string needCheckMessage, needCheckCaption;
};

// Implemented by the controls of the kinds a login page checks.
class LoginControl {
 public:
  virtual ~LoginControl() = default;
  // The Edit's and UserPassword's rule; null for other kinds.
  virtual LoginTextRule *TextRule() { return nullptr; }
  // What the rule compares: the Edit's text, or the user name, "," and the password.
  virtual std::string LoginEntry() const { return {}; }
  // The CheckBox's and RadioButton's rule; null for other kinds.
  virtual NeedCheckRule *CheckRule() { return nullptr; }
  virtual bool Checked() const { return false; }
};

// True when entry equals one non-empty line of list (lines end with LF or CR LF). Every line is
// compared in full whatever matched before, so the time taken tells nothing about the entries.
bool EntryInList(std::string_view list, std::string_view entry);

enum LoginResult : int { kLoginPassed = 0, kLoginRetry = 1, kLoginFailed = 2 };

// Visits the container's children in order, each depth-first, until one refuses; a refusal shows
// its message (information icon, only when the message is not empty) through the current Ui.
int CheckLogin(AuObject &container);

}  // namespace autorun
