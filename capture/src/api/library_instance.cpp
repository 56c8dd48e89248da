// The library instance of libvexohw.so: the application object is loaded when the shared
// library is mapped into the host and unloaded when it is unmapped (process exit or dlclose).
// Only the shared library carries this file; tests load and unload the object by hand.
//
// Order at unload. Static objects are destroyed in the reverse order of their construction, and a
// host may exit with its devices still streaming (no DeInitDSPs), so the unload must run while
// everything the application object, the device threads and the installed services use still
// exists:
//  - every service object the library installs is a member of LibraryInstance: members are built
//    before the constructor's body loads the application object and destroyed only after the
//    destructor's body has unloaded it (which stops every device thread first);
//  - state that is reached through a function (TheApp, the installed-service slots, the per-device
//    registries of the pipeline, the device table, the message-box state, the OSD fonts) is
//    library-lifetime state (library_state.h): made at first use, untouched by static
//    destruction, and destroyed by the instance's first member, so after every service member,
//    as the unload's very last step. A host that unloads the library with dlclose gets all of it
//    back.
#include "audio_preview.h"
#include "capture_operations.h"
#include "deinterlace_filters.h"
#include "library_preview.h"
#include "library_state.h"
#include "osd_clock_service.h"
#include "osd_surface_service.h"
#include "picture_service.h"
#include "vexo_cap_app.h"

namespace {

// Destroys the library-lifetime state when it goes: the first member of LibraryInstance, so it
// goes last.
struct LibraryStateOwner {
  LibraryStateOwner() = default;
  LibraryStateOwner(const LibraryStateOwner &) = delete;
  LibraryStateOwner &operator=(const LibraryStateOwner &) = delete;
  ~LibraryStateOwner() { vexohw::DestroyLibraryObjects(); }
};

struct LibraryInstance {
  LibraryStateOwner state;  // first: destroyed after every service below

  // ---- The service objects of the shipped library ------------------------------------------------
  // A new service goes here as a member, is installed in the constructor before Load and
  // uninstalled in the destructor after Unload.
  vexohw::CaptureOperations deviceOperations;
  vexohw::DefaultPictureService pictures;  // no-signal picture, BMP pictures, JPEG snapshots
  vexohw::DeinterlaceFilters deinterlaceFilters;  // every picture with signal passes its channel's filter
  vexohw::LibraryPreview preview;                 // the preview thread and its renderers
  vexohw::OsdSurfaceService osdSurfaces;          // time, channel text and no-signal caption in pictures
  vexohw::OsdClockTimerService osdClock;          // the time text, from InitDSPs to DeInitDSPs

  LibraryInstance() {
    vexohw::SetDeviceOperations(&deviceOperations);
    vexohw::SetAudioOutputService(&vexohw::AudioPreviewService());
    vexohw::SetPictureService(&pictures);
    vexohw::SetDeinterlaceService(&deinterlaceFilters);
    vexohw::SetPreviewService(&preview);
    vexohw::SetOsdTextService(&osdSurfaces);
    vexohw::SetOsdClockService(&osdClock);
    vexohw::TheApp().Load();
  }
  ~LibraryInstance() {
    vexohw::TheApp().Unload();  // stops every device (and its threads) first
    vexohw::SetOsdClockService(nullptr);
    vexohw::SetOsdTextService(nullptr);
    vexohw::SetPreviewService(nullptr);
    vexohw::SetDeinterlaceService(nullptr);
    vexohw::SetPictureService(nullptr);
    vexohw::SetAudioOutputService(nullptr);
    vexohw::SetDeviceOperations(nullptr);
  }
};

LibraryInstance g_instance;

}  // namespace
