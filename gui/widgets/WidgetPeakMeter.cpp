/*
 * Holds a level from 0 to 20 and paints the image tinted for it. SetCurrentLevel raises or holds
 * the level and restarts the drop timer; each tick lowers it by one, tells the listeners and
 * repaints, until the timer stops itself at 0. The level indexes the image array directly, so it
 * must stay in range.
 */
#include "gui/widgets/WidgetPeakMeter.h"

#include "gui/ImageCustomizer.h"

namespace
{
constexpr int kLastGreenLevel = 7;
constexpr juce::uint32 kGreen = 0xffa0ff00;
constexpr juce::uint32 kRed = 0xffff0000;
// From level 8 the LED turns from yellow to orange: green falls by 8 per level from 0xe0.
constexpr int kFirstAmberGreen = 0xe0;
constexpr int kAmberGreenStep = 8;
} // namespace

WidgetPeakMeter::WidgetPeakMeter(const juce::String& name) : juce::Component(name) {}

WidgetPeakMeter::~WidgetPeakMeter() { stopTimer(PEAK_METER_TIMER_DROP); }

juce::Colour WidgetPeakMeter::LevelColour(int level)
{
    if (level <= kLastGreenLevel)
        return juce::Colour(kGreen);
    if (level >= kMaxLevel)
        return juce::Colour(kRed);
    // Level 8 gives 224 - 0 = 224, level 19 gives 224 - 88 = 136.
    const auto green = juce::uint8(kFirstAmberGreen - kAmberGreenStep * (level - kLastGreenLevel - 1));
    return juce::Colour(juce::uint8(0xff), green, juce::uint8(0));
}

void WidgetPeakMeter::SetImages(const juce::Image& led)
{
    levelImages[0] = juce::Image();
    for (int level = 1; level <= kMaxLevel; ++level)
        levelImages[size_t(level)] = ImageCustomizer::CreateColourImage(led, LevelColour(level));
    repaint();
}

void WidgetPeakMeter::SetCurrentLevel(int level)
{
    // An equal level passes, so repeating it restarts the 200 ms wait and holds the LED. Since
    // currentLevel is at least 0, negative levels are refused too.
    if (level > kMaxLevel || level < currentLevel)
        return;
    startTimer(PEAK_METER_TIMER_DROP, kDropPeriodMs);
    if (level != currentLevel)
        repaint();
    currentLevel = level;
}

void WidgetPeakMeter::AddListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void WidgetPeakMeter::timerCallback(int timerId)
{
    if (timerId != PEAK_METER_TIMER_DROP)
        return;
    // Setting level 0 at rest also starts the timer; the tick then counts to -1, is brought back
    // to 0 and is still reported.
    if (--currentLevel <= 0)
    {
        currentLevel = 0;
        stopTimer(PEAK_METER_TIMER_DROP);
    }
    // A copy, so that each listener gets the same level even if one raises the meter during the
    // call.
    const int level = currentLevel;
    listeners.call(
        [this, level](Listener& l)
        {
            l.PeakMeterAutoDropped(this, level);
        });
    repaint();
}

bool WidgetPeakMeter::hitTest(int, int) { return false; }

void WidgetPeakMeter::paint(juce::Graphics& g)
{
    const auto& image = levelImages[size_t(currentLevel)];
    if (image.isValid())
        g.drawImageAt(image, 0, 0);
}
