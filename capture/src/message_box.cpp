#include "message_box.h"

#include <memory>
#include <mutex>
#include <string>

#include "debug_log.h"

namespace vexohw {
namespace {

std::mutex g_hookMutex;
std::shared_ptr<const MessageBoxHook> g_hook;

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  auto next = hook ? std::make_shared<const MessageBoxHook>(std::move(hook)) : nullptr;
  std::lock_guard<std::mutex> lock(g_hookMutex);
  MessageBoxHook previous = g_hook ? *g_hook : MessageBoxHook();
  g_hook = std::move(next);
  return previous;
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  std::shared_ptr<const MessageBoxHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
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
