// The editor in a window of a virtual display, played with the mouse through its window: what only
// a press the framework itself tracks can show.
#include "GuiTestSupport.h"
#include "MessagePump.h"
#include "PluginProcessor.h"
#include "VirtualDisplay.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

using guitest::Child;
using vornax::test::PumpPosted;
using vornax::test::VirtualDisplay;

namespace
{
/** The display of this test alone, started while the process has one thread; JUCE opens its
    connection to it when the environment below starts the framework. The window-manager atoms
    exist, as on a desktop, since the framework sets them on its windows. */
VirtualDisplay& TheDisplay()
{
    static VirtualDisplay display;
    return display;
}

[[maybe_unused]] const bool kDisplayStarted = []
{
    const bool up = TheDisplay().IsUp();
    if (up)
        TheDisplay().InternWindowManagerAtoms();
    return up;
}();

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

/** The editor shown in a window of its own, away from the display's pointer, so that the
    server's own pointer events never reach it. */
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheDisplay().IsUp());
        juce::Desktop::setMousePosition(kPointerParking);
        editor = std::make_unique<PluginEditor>(&processor, &processor.GetParamManager());
        editor->setTopLeftPosition(0, 0);
        editor->setVisible(true);
        editor->addToDesktop(0);
        ASSERT_NE(editor->getPeer(), nullptr);
        Drain();
    }
    void TearDown() override
    {
        Mouse(kReleasedAt, {});
        editor.reset();
    }
    void Drain()
    {
        for (int step = 0; step < kPostSteps; ++step)
            ASSERT_TRUE(PumpPosted());
    }
    /** A mouse event of the window at pos (editor pixels), as its peer hands one on. */
    void Mouse(juce::Point<float> pos, juce::ModifierKeys buttons)
    {
        editor->getPeer()->handleMouseEvent(
            juce::MouseInputSource::InputSourceType::mouse, pos, buttons, juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    /** The scene knob's rotation as the host or the unit changes it. */
    void SetSceneRotation(int value)
    {
        processor.GetParamManager().SetHostParamFloat(HOST_PARAM_SCN_KNOB_ROT, float(value) / float(kKnobMax));
        Drain();
    }

    static constexpr int kPostSteps = 4;
    static constexpr int kKnobMax = 255;
    static constexpr juce::Point<int> kPointerParking{1020, 760};
    static constexpr juce::Point<float> kReleasedAt{1.0f, 1.0f};
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
};

TEST_F(EditorWindow, SceneKnobUpdatesWaitWhileTheMouseHoldsTheKnobOrItsSlider)
{
    auto* knob = Child<juce::Slider>(*editor, "BtnScnKnob");
    auto* slider = Child<juce::Slider>(*editor, "SldScnKnobRot");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(slider, nullptr);
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // Each hold presses the middle of the component; the model moves between three values so
    // that every update is a change.
    int next = 40;
    for (auto* held : {static_cast<juce::Component*>(knob), static_cast<juce::Component*>(slider)})
    {
        SCOPED_TRACE(held->getName());
        const auto press = held->getBounds().getCentre().toFloat();
        ASSERT_EQ(editor->getComponentAt(press.roundToInt()), held);
        Mouse(press, left);
        Drain();
        ASSERT_TRUE(held->isMouseButtonDown());
        const double knobHeld = knob->getValue(), sliderHeld = slider->getValue();
        SetSceneRotation(next);
        EXPECT_EQ(knob->getValue(), knobHeld) << "the user's drag wins";
        EXPECT_EQ(slider->getValue(), sliderHeld);

        Mouse(press, {});
        Drain();
        next += 60;
        SetSceneRotation(next);
        EXPECT_EQ(knob->getValue(), next) << "released, the next update moves it";
        EXPECT_EQ(slider->getValue(), next);
        next += 60;
    }
}
} // namespace
