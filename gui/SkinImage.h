#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A built-in skin image, decoded once through the framework's image cache. */
inline juce::Image SkinImage(const char* data, int size) { return juce::ImageCache::getFromMemory(data, size); }

/** The skin image ResCommon::name (include "ResCommon.h" where it is used). */
#define VORNAX_SKIN(name) SkinImage(ResCommon::name, ResCommon::name##Size)
