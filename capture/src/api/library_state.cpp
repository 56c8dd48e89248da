#include "library_state.h"

namespace vexohw {
namespace library_state_detail {
namespace {

// The newest entry; each points at the one made before it. Both constant-initialised and
// trivially destructible.
constinit std::mutex g_listLock;
constinit Entry *g_newest = nullptr;

}  // namespace

void Adopt(Entry &entry, void *object, void (*destroy)(void *)) {
  std::lock_guard<std::mutex> hold(g_listLock);
  entry.destroy = destroy;
  entry.older = g_newest;
  g_newest = &entry;
  entry.object.store(object, std::memory_order_release);
}

}  // namespace library_state_detail

void DestroyLibraryObjects() {
  using library_state_detail::Entry;
  // A destructor that asks for an object already destroyed gets a new one, which joins the list
  // again: go on until the list stays empty.
  for (;;) {
    Entry *entry = nullptr;
    {
      std::lock_guard<std::mutex> hold(library_state_detail::g_listLock);
      entry = library_state_detail::g_newest;
      library_state_detail::g_newest = nullptr;
    }
    if (!entry) return;
    while (entry) {
      Entry *older = entry->older;
      entry->older = nullptr;
      void *object = entry->object.exchange(nullptr, std::memory_order_acq_rel);
      entry->destroy(object);
      entry = older;
    }
  }
}

}  // namespace vexohw
