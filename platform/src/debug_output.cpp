/*
 * Sends debug lines to an installed hook or, with none, to standard error or the system log at
 * debug level. The hook lives in a shared pointer that is copied under g_hookMutex, so DebugOutput
 * calls it without the lock, and a hook replaced meanwhile stays alive until that call returns.
 * DebugCapture installs a hook that collects lines into shared text and puts the previous hook
 * back when it is destroyed.
 */
#include "platform/debug_output.h"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace plat {
namespace {

std::mutex g_hookMutex;
std::shared_ptr<DebugHook> g_hook;

bool ToStderr() {
  static const bool toStderr = [] {
    const char *v = std::getenv("VEXO_DEBUG_STDERR");
    // Any non-empty value other than "0" selects standard error. It is read once, the first time a
    // line goes out with no hook.
    return v && std::strcmp(v, "0") != 0 && *v;
  }();
  return toStderr;
}

}  // namespace

void DebugOutput(std::string_view line) {
  std::shared_ptr<DebugHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  if (hook) {
    (*hook)(line);
    return;
  }
  // Lines usually end with their own line feed; the system log adds none.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (ToStderr()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  } else {
    syslog(LOG_DEBUG, "%.*s", static_cast<int>(line.size()), line.data());
  }
}

DebugHook SetDebugOutputHook(DebugHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  DebugHook previous = g_hook ? *g_hook : DebugHook();
  g_hook = hook ? std::make_shared<DebugHook>(std::move(hook)) : nullptr;
  return previous;
}

struct DebugCapture::State {
  mutable std::mutex mutex;
  std::string text;
};

DebugCapture::DebugCapture() : state_(std::make_shared<State>()) {
  previous_ = SetDebugOutputHook([state = state_](std::string_view line) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->text.append(line);
    if (line.empty() || line.back() != '\n') state->text.push_back('\n');
  });
}

DebugCapture::~DebugCapture() { SetDebugOutputHook(previous_); }

std::string DebugCapture::Text() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->text;
}

size_t DebugCapture::Count(std::string_view needle) const {
  std::string text = Text();
  size_t n = 0;
  // Counts matches that do not overlap, because each search resumes after the end of the last
  // match: "aa" in "aaa" counts 1. An empty needle counts 0.
  for (size_t pos = text.find(needle); !needle.empty() && pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
    ++n;
  return n;
}

}  // namespace plat
