/*
 * Checks every login control under a container, depth-first, and stops at the first one that does
 * not pass, telling the user why in a message box. A control with a non-empty text rule must have
 * its entry found among the rule's lines. Otherwise a need-check rule may require the control to
 * be checked.
 */
#include "autorun/login_check.h"

#include "autorun/messages.h"

namespace autorun {
namespace {

// Equal in time that depends only on the lengths, not on where the texts differ.
bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // A length mismatch alone makes the result unequal. The shorter text is padded with zeros, so
  // the loop always runs the longer length.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

void Inform(const std::string &message, const std::string &caption) {
  if (!message.empty()) CurrentUi().MessageBox(message, caption, MessageIcon::Information);
}

int CheckObject(AuObject &object);

int CheckChildren(AuObject &container) {
  for (auto &child : container.children) {
    const int result = CheckObject(*child);
    if (result != kLoginPassed) return result;
  }
  return kLoginPassed;
}

int CheckObject(AuObject &object) {
  if (auto *login = dynamic_cast<LoginControl *>(object.control.get())) {
    if (LoginTextRule *rule = login->TextRule(); rule && !rule->needInputText.empty()) {
      if (!EntryInList(rule->needInputText, login->LoginEntry())) {
        ++rule->failCount;
        // allowRetry 0 allows endless retries. With allowRetry 2, the third failure gives
        // failCount 3, which is above 2, so the login fails.
        if (rule->allowRetry != 0 && rule->allowRetry < rule->failCount) {
          Inform(rule->failedMessage, rule->failedCaption);
          return kLoginFailed;
        }
        Inform(rule->retryMessage, rule->retryCaption);
        return kLoginRetry;
      }
    } else if (NeedCheckRule *check = login->CheckRule(); check && check->needCheck && !login->Checked()) {
      Inform(check->needCheckMessage, check->needCheckCaption);
      return kLoginRetry;
    }
  }
  // A passing login control still has its children checked.
  return CheckChildren(object);
}

}  // namespace

bool EntryInList(std::string_view list, std::string_view entry) {
  bool found = false;
  size_t start = 0;
  // Every line is compared, with no early exit. A trailing carriage return is dropped, and empty
  // lines never match, so an empty entry is never found.
  while (start <= list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool same = SameText(line, entry);
    found |= !line.empty() && same;
    start = end + 1;
  }
  return found;
}

int CheckLogin(AuObject &container) { return CheckChildren(container); }

}  // namespace autorun
