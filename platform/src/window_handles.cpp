#include "platform/window_handles.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/sync.h"

namespace plat {

namespace {

// Handle values start well above small integers, so that a stray int passed as a handle is not
// taken for a window, and advance by 16 so that they never repeat.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kHandleStep = 16;

struct Entry {
  Window *window = nullptr;  // null once unregistered
  int pins = 0;              // WindowRefs alive
};

struct Table {
  std::mutex mutex;
  Condition unpinned;
  std::unordered_map<uintptr_t, Entry> entries;
  uintptr_t next = kFirstHandle;
};

// Never destroyed: handles may be looked up from threads that outlive static destruction.
Table &TheTable() {
  static Table *table = new Table;
  return *table;
}

uintptr_t IdOf(WindowHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

WindowHandle RegisterWindow(Window &window) {
  Table &t = TheTable();
  std::lock_guard<std::mutex> hold(t.mutex);
  const uintptr_t id = t.next;
  t.next += kHandleStep;
  t.entries[id] = Entry{&window, 0};
  return reinterpret_cast<WindowHandle>(id);
}

void UnregisterWindow(WindowHandle handle) {
  Table &t = TheTable();
  std::unique_lock<std::mutex> hold(t.mutex);
  auto it = t.entries.find(IdOf(handle));
  if (it == t.entries.end()) return;
  it->second.window = nullptr;
  const uintptr_t id = it->first;
  t.unpinned.Wait(hold, [&] {
    auto found = t.entries.find(id);
    return found == t.entries.end() || found->second.pins == 0;
  });
  t.entries.erase(id);
}

WindowRef FindWindow(WindowHandle handle) {
  WindowRef ref;
  if (!handle) return ref;
  Table &t = TheTable();
  std::lock_guard<std::mutex> hold(t.mutex);
  auto it = t.entries.find(IdOf(handle));
  if (it == t.entries.end() || !it->second.window) return ref;
  ++it->second.pins;
  ref.id_ = it->first;
  ref.window_ = it->second.window;
  return ref;
}

bool PostWindowMessage(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  WindowRef ref = FindWindow(handle);
  return ref && ref.get()->PostWindowMessage(msg, wParam, lParam);
}

WindowRef::WindowRef(WindowRef &&other) noexcept
    : id_(std::exchange(other.id_, 0)), window_(std::exchange(other.window_, nullptr)) {}

WindowRef &WindowRef::operator=(WindowRef &&other) noexcept {
  if (this != &other) {
    Reset();
    id_ = std::exchange(other.id_, 0);
    window_ = std::exchange(other.window_, nullptr);
  }
  return *this;
}

void WindowRef::Reset() {
  if (!window_) return;
  Table &t = TheTable();
  {
    std::lock_guard<std::mutex> hold(t.mutex);
    auto it = t.entries.find(id_);
    if (it != t.entries.end()) --it->second.pins;
  }
  t.unpinned.NotifyAll();
  window_ = nullptr;
  id_ = 0;
}

}  // namespace plat
