#pragma once

#include "SkinArt.h"

#include <vector>

struct PaintedImage
{
    const SkinEntry* entry;
    juce::Image image;
};

/** Every image of the skin with its name, on a checkerboard that shows the transparent parts. */
juce::Image MakeContactSheet(const std::vector<PaintedImage>& images, const SkinFonts& fonts);

/** The 800 x 350 panel with each image that has a placement drawn there, in manifest order. */
juce::Image MakePanelMockup(const std::vector<PaintedImage>& images);
