// The device provider: lists the virtual camera "NivoST01" in the video source class, with the
// caps of the station's present picture (the default size when there is no slot). Probing only
// looks at the slot; it never starts the station. The device creates a "lenscast" element.
#include "lenscast_gst.h"

namespace lenscast {

namespace {

struct CLenscastDevice {
  GstDevice parent;
};

struct CLenscastDeviceClass {
  GstDeviceClass parent_class;
};

G_DEFINE_TYPE(CLenscastDevice, c_lenscast_device, GST_TYPE_DEVICE)

GstElement *CreateElement(GstDevice *, const gchar *name) { return gst_element_factory_make(kElementFactory, name); }

void c_lenscast_device_class_init(CLenscastDeviceClass *klass) { GST_DEVICE_CLASS(klass)->create_element = CreateElement; }
void c_lenscast_device_init(CLenscastDevice *) {}

struct CLenscastDeviceProvider {
  GstDeviceProvider parent;
};

struct CLenscastDeviceProviderClass {
  GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(CLenscastDeviceProvider, c_lenscast_device_provider, GST_TYPE_DEVICE_PROVIDER)

// GetStreamCaps: the one capability, the present picture size at 15 pictures a second.
GList *Probe(GstDeviceProvider *) {
  int width = kDefaultWidth, height = kDefaultHeight;
  PeekSlotPictureSize(SlotName(), width, height);
  LogStreamMessage("GetStreamCaps iIndex =%d \n", 0);
  GstCaps *caps = CapsOf(MediaType::Yuy2(width, height));
  GstStructure *properties = gst_structure_new("lenscast-proplist", "device.api", G_TYPE_STRING, "lenscast",
                                               "device.slot", G_TYPE_STRING, SlotName().c_str(), nullptr);
  GstDevice *device = GST_DEVICE(g_object_new(c_lenscast_device_get_type(), "display-name", kFilterName,
                                              "device-class", "Video/Source", "caps", caps, "properties",
                                              properties, nullptr));
  gst_caps_unref(caps);
  gst_structure_free(properties);
  return g_list_append(nullptr, device);
}

void c_lenscast_device_provider_class_init(CLenscastDeviceProviderClass *klass) {
  GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
  provider->probe = Probe;
  gst_device_provider_class_set_static_metadata(provider, "Lenscast device provider", "Source/Video",
                                                "Lists the station's virtual camera", "Vexo suite");
}

void c_lenscast_device_provider_init(CLenscastDeviceProvider *) {}

}  // namespace

GType CLenscastDeviceProviderGetType() { return c_lenscast_device_provider_get_type(); }

}  // namespace lenscast
