// The debug output sink: where the debug log helpers of the libraries and programs send their
// formatted lines (the role of the system debugger output on Windows). By default a line goes to
// the system log at debug priority; with VEXO_DEBUG_STDERR=1 in the environment it goes to
// standard error instead. Tests install a hook to capture the lines.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// Thread-safe; may be called from any thread, including capture threads.
void DebugOutput(std::string_view line);

using DebugHook = std::function<void(std::string_view line)>;
// Installs hook (empty: none) and returns the previous one. While a hook is set, lines go only to it.
DebugHook SetDebugOutputHook(DebugHook hook);

// Captures every debug line for the lifetime of the object (tests).
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  std::string Text() const;  // all lines, each ended by '\n'
  bool Contains(std::string_view needle) const { return Text().find(needle) != std::string::npos; }
  size_t Count(std::string_view needle) const;

 private:
  struct State;
  // Shared with the hook: a thread that took the hook just before the capture ended may still
  // write its line.
  std::shared_ptr<State> state_;
  DebugHook previous_;
};

}  // namespace plat
