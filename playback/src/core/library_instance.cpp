// The library instance of libvexoplayer.so: the library sets itself up when it is mapped into the
// host and shuts down when it is unmapped, unless the host's Play_RealeseDDraw did so already.
// Only the shared library carries this file; the tests of the player base drive the pieces alone.
#include "ports.h"

namespace {

struct LibraryInstance {
  LibraryInstance() { vexoplay::SetUpLibrary(); }
  ~LibraryInstance() { vexoplay::ShutDownLibrary(); }
};

LibraryInstance instance;

}  // namespace
