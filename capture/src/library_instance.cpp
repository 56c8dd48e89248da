// The library instance of libvexohw.so: the application object is loaded when the shared
// library is mapped into the host and unloaded when it is unmapped (process exit or dlclose).
// Only the shared library carries this file; tests load and unload the object by hand.
#include "audio_preview.h"
#include "capture_operations.h"
#include "vexo_cap_app.h"

namespace {

// The device operations of the shipped library.
vexohw::CaptureOperations g_deviceOperations;

struct LibraryInstance {
  LibraryInstance() {
    vexohw::SetDeviceOperations(&g_deviceOperations);
    vexohw::SetAudioOutputService(&vexohw::AudioPreviewService());
    vexohw::TheApp().Load();
  }
  ~LibraryInstance() {
    vexohw::TheApp().Unload();
    vexohw::SetAudioOutputService(nullptr);
    vexohw::SetDeviceOperations(nullptr);
  }
};

// TheApp() is constructed inside this constructor, so it is destroyed after this object.
LibraryInstance g_instance;

}  // namespace
