// Library-lifetime state: the one owner of every object that the exports, the device threads and
// the installed services reach through a function (the application object, the service slots,
// the pipeline's per-device registries, the device table, the statistics lock, the message-box
// state, the OSD fonts).
//
// Why not function-local statics: static objects are destroyed in the reverse order of their
// construction, and a host may exit with devices still streaming. State made at first use during
// InitDSPs would then be destroyed before the library instance's unload had stopped the device
// threads that use it. Why not simply never destroy it: a host that unloads the library with
// dlclose would then leak all of it on every unload.
//
// So each such object is made on the heap at first use (LibraryObject<T>()) and lives until the
// library instance calls DestroyLibraryObjects() as the very last step of its unload, after every
// device thread has stopped and every service has been uninstalled. They are destroyed newest
// first. A library linked statically (the tests) never calls it; its objects live as long as the
// process.
//
// Adding state: give it a type of its own (wrap a lock or a map in a small struct: the type is
// the key, so two modules must not both ask for, say, a bare plat::CriticalSection) and reach it
// through LibraryObject<ThatType>().
//
// Threads: LibraryObject is safe from any thread; one object of each type is ever made until
// DestroyLibraryObjects. A type whose object is asked for after DestroyLibraryObjects (an export
// called from a host's own late static destructor) gets a fresh object rather than a destroyed
// one.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>

namespace vexohw {

namespace library_state_detail {

// One object's place in the library's list. Constant-initialised and trivially destructible, so
// no static destruction ever touches it.
struct Entry {
  std::mutex making;                   // held while the object is made
  std::atomic<void *> object{nullptr};
  void (*destroy)(void *) = nullptr;
  Entry *older = nullptr;              // the entry made before this one
};
static_assert(std::is_trivially_destructible_v<Entry>);

// Adds a newly made object to the list (newest first) and publishes it.
void Adopt(Entry &entry, void *object, void (*destroy)(void *));

template <typename T>
Entry &EntryOf() {
  static constinit Entry entry;
  return entry;
}

}  // namespace library_state_detail

// The library's one T, made by make() (which returns a T* from new) at first use.
template <typename T, typename Make>
T &LibraryObject(Make make) {
  library_state_detail::Entry &entry = library_state_detail::EntryOf<T>();
  if (void *object = entry.object.load(std::memory_order_acquire)) return *static_cast<T *>(object);
  std::lock_guard<std::mutex> making(entry.making);
  if (void *object = entry.object.load(std::memory_order_acquire)) return *static_cast<T *>(object);
  T *made = make();
  library_state_detail::Adopt(entry, made, [](void *object) { delete static_cast<T *>(object); });
  return *made;
}

// The library's one T, default-constructed at first use.
template <typename T>
T &LibraryObject() {
  return LibraryObject<T>([] { return new T; });
}

// Destroys every library object, newest first. Only the library instance's unload calls it, once
// nothing runs that could reach them.
void DestroyLibraryObjects();

}  // namespace vexohw
