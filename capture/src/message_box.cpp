#include "message_box.h"

#include <memory>
#include <mutex>
#include <string>

#include "debug_log.h"

namespace vexohw {
namespace {

struct HookState {
  std::mutex mutex;
  std::shared_ptr<const MessageBoxHook> hook;
};

// Never destroyed: link recovery may raise a message on a device thread while the process exits.
HookState &Hook() {
  static auto *state = new HookState;
  return *state;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  auto next = hook ? std::make_shared<const MessageBoxHook>(std::move(hook)) : nullptr;
  HookState &state = Hook();
  std::lock_guard<std::mutex> lock(state.mutex);
  MessageBoxHook previous = state.hook ? *state.hook : MessageBoxHook();
  state.hook = std::move(next);
  return previous;
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  std::shared_ptr<const MessageBoxHook> hook;
  {
    HookState &state = Hook();
    std::lock_guard<std::mutex> lock(state.mutex);
    hook = state.hook;
  }
  // The hook runs outside the lock so that it may replace itself.
  if (hook) {
    (*hook)(text, caption);
    return;
  }
  if (caption.empty())
    DebugLog("%.*s", static_cast<int>(text.size()), text.data());
  else
    DebugLog("%.*s: %.*s", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
             text.data());
}

}  // namespace vexohw
