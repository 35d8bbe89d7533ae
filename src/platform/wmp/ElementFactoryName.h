// The name of the factory that made a GStreamer element ("icydemux", "autoaudiosink"), which tells
// what the element is whatever name it was given in its pipeline; null for an element made
// without a factory. Compare with g_strcmp0, which takes the null.
#pragma once

#include <gst/gst.h>

inline const gchar* ElementFactoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
}
