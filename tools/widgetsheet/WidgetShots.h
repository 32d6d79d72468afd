#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** One picture of a widget in one state, with the caption the sheet prints under it. */
struct WidgetShot
{
    juce::String caption;
    juce::Image image;
    float scale = 1.0f;
};

/** The editor's displays, the look-and-feel's drawing, the settings overlay and the custom area,
    each in the states worth looking at. */
std::vector<WidgetShot> ShootWidgets();

/** The shots in rows on one sheet. */
juce::Image MakeWidgetSheet(const std::vector<WidgetShot>& shots);
