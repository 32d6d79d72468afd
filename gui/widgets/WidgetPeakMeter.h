#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    A level LED that rises from outside and falls by itself: one step every 200 ms while nothing
    raises it again. Each timed step is reported, so the editor can write the level back.
*/
class WidgetPeakMeter : public juce::Component, public juce::MultiTimer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void PeakMeterAutoDropped(WidgetPeakMeter* meter, int level) = 0;
    };

    enum PeakMeterTimerId_t
    {
        PEAK_METER_TIMER_DROP = 3001,
    };
    static constexpr int kMaxLevel = 20;
    static constexpr int kDropPeriodMs = 200;

    explicit WidgetPeakMeter(const juce::String& name);
    ~WidgetPeakMeter() override;

    /** Rebuilds the level images: the LED tinted per level, nothing at level 0. */
    void SetImages(const juce::Image& led);
    /** Raises the LED (or holds it when the level is the current one); a lower level is ignored. */
    void SetCurrentLevel(int level);
    /** Appends a listener; null and repeated listeners are ignored. Listeners are told last-added first. */
    void AddListener(Listener* listener);

    int GetCurrentLevel() const { return currentLevel; }
    const juce::Image& GetLevelImage(int level) const { return levelImages[size_t(level)]; }
    /** The LED colour of a level 1..20. */
    static juce::Colour LevelColour(int level);

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void timerCallback(int timerId) override;

private:
    std::array<juce::Image, kMaxLevel + 1> levelImages;
    int currentLevel = 0;
    juce::ListenerList<Listener> listeners;
};
