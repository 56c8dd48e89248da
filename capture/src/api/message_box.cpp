#include "message_box.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "debug_log.h"
#include "library_state.h"
#include "platform/sync.h"

namespace vexohw {
namespace {

struct PendingMessage {
  std::string text;
  std::string caption;
};

struct MessageState {
  std::mutex hookMutex;
  std::shared_ptr<const MessageBoxHook> hook;
  // The host's callback and the messages it has not seen yet. One recursive lock: a message is
  // either delivered or kept, never lost to a registration running at the same moment, and a
  // callback may register again from inside.
  plat::CriticalSection hostLock;
  VexoMessageBoxCallback callback = nullptr;
  void *user = nullptr;
  std::deque<PendingMessage> pending;
};

// Library-lifetime state (library_state.h): link recovery may raise a message on a device thread
// while the process exits.
MessageState &State() { return LibraryObject<MessageState>(); }

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  auto next = hook ? std::make_shared<const MessageBoxHook>(std::move(hook)) : nullptr;
  MessageState &state = State();
  std::lock_guard<std::mutex> lock(state.hookMutex);
  MessageBoxHook previous = state.hook ? *state.hook : MessageBoxHook();
  state.hook = std::move(next);
  return previous;
}

void SetMessageBoxCallback(VexoMessageBoxCallback callback, void *user) {
  MessageState &state = State();
  plat::CsLock hold(state.hostLock);
  state.callback = callback;
  state.user = callback ? user : nullptr;
  while (state.callback && !state.pending.empty()) {
    const PendingMessage message = std::move(state.pending.front());
    state.pending.pop_front();
    state.callback(message.text.c_str(), message.caption.c_str(), state.user);
  }
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  if (caption.empty())
    DebugLog("%.*s", static_cast<int>(text.size()), text.data());
  else
    DebugLog("%.*s: %.*s", static_cast<int>(caption.size()), caption.data(), static_cast<int>(text.size()),
             text.data());

  MessageState &state = State();
  std::shared_ptr<const MessageBoxHook> hook;
  {
    std::lock_guard<std::mutex> lock(state.hookMutex);
    hook = state.hook;
  }
  if (hook) (*hook)(text, caption);  // outside the lock, so that it may replace itself

  const std::string ownText(text);
  const std::string ownCaption(caption);
  plat::CsLock hold(state.hostLock);
  if (state.callback) {
    state.callback(ownText.c_str(), ownCaption.c_str(), state.user);
  } else if (state.pending.size() < kMaxPendingMessages) {
    state.pending.push_back({ownText, ownCaption});
  }
}

}  // namespace vexohw
