#include "GuiTestSupport.h"

#include "gui/widgets/WidgetMouse.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/**
    A display name that no X connection can be made from. JUCE opens ":0.0" when DISPLAY is unset,
    and widgets reach the window system as soon as they make a mouse cursor: the tests would then
    talk to whatever server holds display 0 (some other program's) and end with it, since Xlib
    exits the process when that server goes away, mid-test or in JUCE's shutdown.
*/
constexpr const char* kNoWindowSystem = "none";

/** JUCE's message manager and desktop for the whole test binary, without any window system. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("DISPLAY", kNoWindowSystem, 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

namespace guitest
{
juce::MouseEvent Event(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, juce::ModifierKeys mods,
                       int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now,
                            clicks, pos != downPos);
}

juce::Image Render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    c.paintEntireComponent(g, true);
    return image;
}

juce::Image Solid(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear(image.getBounds(), colour);
    return image;
}

PointerRecorder::PointerRecorder()
{
    WidgetMouse::SetPointerMover(
        [this](juce::Point<float> p)
        {
            moves.push_back(p);
        });
}

PointerRecorder::~PointerRecorder() { WidgetMouse::SetPointerMover({}); }
} // namespace guitest
