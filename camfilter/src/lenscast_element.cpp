// CLenscast: the push source element over one CLenscastStream (the pin).
//
// Lifetime: the pin is created when the element goes from NULL to READY (the application opening
// the camera; this may start the station and wait for its slot) and destroyed on the way back to
// NULL, which closes the slot. Threads: state changes and caps queries on the application's
// threads, create() on the streaming thread; the pin guards what they share.
#include <gst/base/gstpushsrc.h>
#include <gst/video/video.h>

#include <cstring>

#include "lenscast_gst.h"

namespace lenscast {

namespace {

struct CLenscast {
  GstPushSrc parent;
  CLenscastStream *pin;  // READY and up
  GstBuffer *last;       // the last picture delivered; repeated until the station writes another
  gboolean negotiated;   // caps set: from then on the pin's media type is answered as it is
};

struct CLenscastClass {
  GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(CLenscast, c_lenscast, GST_TYPE_PUSH_SRC)

CLenscast *Self(gpointer object) { return reinterpret_cast<CLenscast *>(object); }

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string)YUY2, width=(int)[ 2, 2147483647 ], "
                    "height=(int)[ 1, 2147483647 ], framerate=(fraction)15/1, pixel-aspect-ratio=(fraction)1/1"));

// YUY2 black: luma 16, both chroma 128.
void FillBlack(GstBuffer *buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return;
  for (size_t i = 0; i + 1 < map.size; i += 2) {
    map.data[i] = 16;
    map.data[i + 1] = 128;
  }
  gst_buffer_unmap(buffer, &map);
}

// GetMediaType: until caps are set the pin refreshes the station's picture size and refuses while
// it is 0; once streaming, the pin's media type is answered without touching the slot.
GstCaps *GetCaps(GstBaseSrc *src, GstCaps *filter) {
  CLenscast *self = Self(src);
  GstCaps *caps = nullptr;
  GST_OBJECT_LOCK(self);
  CLenscastStream *pin = self->pin;
  const bool negotiated = self->negotiated;
  GST_OBJECT_UNLOCK(self);
  if (!pin) {
    caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
  } else {
    MediaType type = pin->mediaType();
    const bool sized = negotiated || pin->GetMediaType(type);
    caps = sized && type.valid ? CapsOf(type) : gst_caps_new_empty();
  }
  if (filter) {
    GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

// CheckMediaType and SetMediaType: only the pin's own media type is taken.
gboolean SetCaps(GstBaseSrc *src, GstCaps *caps) {
  CLenscast *self = Self(src);
  if (!self->pin || !self->pin->CheckMediaType(MediaTypeOf(caps))) {
    GST_WARNING_OBJECT(self, "caps %" GST_PTR_FORMAT " are not the camera's", caps);
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  self->negotiated = TRUE;
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

// DecideBufferSize: buffers of the media type's image size, at least one.
gboolean DecideAllocation(GstBaseSrc *src, GstQuery *query) {
  CLenscast *self = Self(src);
  if (!self->pin || !self->pin->mediaType().valid) return FALSE;
  const guint size = static_cast<guint>(self->pin->mediaType().imageSize);
  GstCaps *caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstBufferPool *pool = nullptr;
  guint offered = 0, min = 0, max = 0;
  const bool update = gst_query_get_n_allocation_pools(query) > 0;
  if (update) gst_query_parse_nth_allocation_pool(query, 0, &pool, &offered, &min, &max);
  min = MAX(min, 1u);
  auto configure = [&](GstBufferPool *candidate) {
    GstStructure *config = gst_buffer_pool_get_config(candidate);
    gst_buffer_pool_config_set_params(config, caps, size, min, max);
    if (!gst_buffer_pool_set_config(candidate, config)) return false;
    config = gst_buffer_pool_get_config(candidate);
    guint granted = 0;
    gst_buffer_pool_config_get_params(config, nullptr, &granted, nullptr, nullptr);
    gst_structure_free(config);
    return granted >= size;
  };
  if (!pool || !configure(pool)) {
    if (pool) gst_object_unref(pool);
    pool = gst_buffer_pool_new();
    if (!configure(pool)) {
      gst_object_unref(pool);
      GST_ERROR_OBJECT(self, "no buffers of %u bytes", size);
      return FALSE;
    }
  }
  if (update)
    gst_query_set_nth_allocation_pool(query, 0, pool, size, min, max);
  else
    gst_query_add_allocation_pool(query, pool, size, min, max);
  gst_object_unref(pool);
  return TRUE;
}

// OnThreadCreate.
gboolean Start(GstBaseSrc *src) {
  CLenscast *self = Self(src);
  if (!self->pin) return FALSE;
  self->pin->OnThreadCreate();
  GST_OBJECT_LOCK(self);
  self->negotiated = FALSE;
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

// A first sample waiting for the station's next picture gives up, so that a flush or a state
// change does not wait for it.
gboolean Unlock(GstBaseSrc *src) {
  CLenscast *self = Self(src);
  if (self->pin) self->pin->InterruptWaits();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc *src) {
  CLenscast *self = Self(src);
  if (self->pin) self->pin->ResumeWaits();
  return TRUE;
}

gboolean Stop(GstBaseSrc *src) {
  CLenscast *self = Self(src);
  gst_buffer_replace(&self->last, nullptr);
  GST_OBJECT_LOCK(self);
  self->negotiated = FALSE;
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

// FillBuffer on a buffer of the pool. A new picture is delivered in it; without one the last
// picture goes out again (sharing its memory, no copy), or black before the first.
GstFlowReturn Create(GstPushSrc *src, GstBuffer **out) {
  CLenscast *self = Self(src);
  if (!self->pin) return GST_FLOW_FLUSHING;
  GstBuffer *buffer = nullptr;
  GstFlowReturn flow = GST_BASE_SRC_CLASS(c_lenscast_parent_class)
                           ->alloc(GST_BASE_SRC(src), GST_BUFFER_OFFSET_NONE,
                                   static_cast<guint>(self->pin->mediaType().imageSize), &buffer);
  if (flow != GST_FLOW_OK) return flow;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }
  SampleTimes times;
  const FillResult result = self->pin->FillBuffer(map.data, map.size, times);
  gst_buffer_unmap(buffer, &map);
  if (result == FillResult::EndOfStream) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  if (result == FillResult::NotCopied) {
    if (self->last) {
      gst_buffer_unref(buffer);
      buffer = gst_buffer_copy(self->last);
    } else {
      FillBlack(buffer);
    }
  }
  GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(times.start) * 100;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(times.end - times.start) * 100;
  GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);  // every sample is a sync point
  if (result == FillResult::Copied || !self->last) gst_buffer_replace(&self->last, buffer);
  *out = buffer;
  return GST_FLOW_OK;
}

// The pin lives from READY down to NULL.
GstStateChangeReturn ChangeState(GstElement *element, GstStateChange transition) {
  CLenscast *self = Self(element);
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && !self->pin) {
    auto *pin = new CLenscastStream();
    GST_OBJECT_LOCK(self);
    self->pin = pin;
    GST_OBJECT_UNLOCK(self);
  }
  const GstStateChangeReturn result = GST_ELEMENT_CLASS(c_lenscast_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
    GST_OBJECT_LOCK(self);
    CLenscastStream *pin = self->pin;
    self->pin = nullptr;
    GST_OBJECT_UNLOCK(self);
    delete pin;
  }
  return result;
}

void Finalize(GObject *object) {
  CLenscast *self = Self(object);
  delete self->pin;
  self->pin = nullptr;
  gst_buffer_replace(&self->last, nullptr);
  G_OBJECT_CLASS(c_lenscast_parent_class)->finalize(object);
}

void c_lenscast_class_init(CLenscastClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  GstElementClass *element = GST_ELEMENT_CLASS(klass);
  element->change_state = ChangeState;
  gst_element_class_set_static_metadata(element, kObjectName, "Source/Video",
                                        "The station's live picture as a camera", "Vexo suite");
  gst_element_class_add_static_pad_template(element, &srcTemplate);
  GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
  base->get_caps = GetCaps;
  base->set_caps = SetCaps;
  base->decide_allocation = DecideAllocation;
  base->start = Start;
  base->stop = Stop;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
  GST_PUSH_SRC_CLASS(klass)->create = Create;
}

void c_lenscast_init(CLenscast *self) {
  self->pin = nullptr;
  self->last = nullptr;
  self->negotiated = FALSE;
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
  gst_base_src_set_live(GST_BASE_SRC(self), FALSE);
}

}  // namespace

GType CLenscastGetType() { return c_lenscast_get_type(); }

GstCaps *CapsOf(const MediaType &type) {
  return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, type.width, "height",
                             G_TYPE_INT, type.height, "framerate", GST_TYPE_FRACTION, kFramesPerSecond, 1,
                             "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
}

MediaType MediaTypeOf(const GstCaps *caps) {
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_YUY2 ||
      GST_VIDEO_INFO_FPS_N(&info) != kFramesPerSecond || GST_VIDEO_INFO_FPS_D(&info) != 1)
    return {};
  return MediaType::Yuy2(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
}

}  // namespace lenscast

extern "C" gboolean LenscastRegisterPlugin(GstPlugin *plugin) {
  // Not chosen on its own when a program builds a pipeline automatically: it is picked by name
  // or from the device list.
  return gst_element_register(plugin, lenscast::kElementFactory, GST_RANK_NONE, lenscast::CLenscastGetType()) &&
         gst_device_provider_register(plugin, lenscast::kProviderFactory, GST_RANK_PRIMARY,
                                      lenscast::CLenscastDeviceProviderGetType());
}
