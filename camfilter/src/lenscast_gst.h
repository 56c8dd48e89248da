// The camera's GStreamer side: the source element CLenscast (factory "lenscast") around one
// CLenscastStream, and the device provider that lists it as the camera "NivoST01".
#pragma once

#include <gst/gst.h>

#include "camfilter/lenscast_stream.h"

namespace lenscast {

inline constexpr const char *kElementFactory = "lenscast";
inline constexpr const char *kProviderFactory = "lenscastdeviceprovider";

// video/x-raw, YUY2, the media type's size, 15 pictures a second. The caller owns the caps.
GstCaps *CapsOf(const MediaType &type);
// The media type a fixed caps describes (invalid when it is not YUY2 at 15 a second).
MediaType MediaTypeOf(const GstCaps *caps);

GType CLenscastGetType();
GType CLenscastDeviceProviderGetType();

}  // namespace lenscast

// Registers the element and the device provider with plugin. Called by the plugin file that
// GStreamer loads (see plugin_loader.cpp).
extern "C" gboolean LenscastRegisterPlugin(GstPlugin *plugin);
