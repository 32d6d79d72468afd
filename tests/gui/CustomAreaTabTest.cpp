/*
 * Tests the tab of custom effect settings against a model and a fake editor. A press on a choice
 * button goes from the tab to the host's model, which queues a message that SinkRecorder keeps,
 * while the popup text goes to the host. The expected layout is computed here from grid formulas
 * and compared with the real buttons. The painting tests compare pixels with the skin images.
 */
#include "GuiTestSupport.h"
#include "ParamManager.h"
#include "ResCommon.h"
#include "gui/SkinImage.h"
#include "gui/widgets/CustomAreaHost.h"
#include "gui/widgets/WidgetCustomAreaTab.h"

#include <gtest/gtest.h>

using guitest::Press;
using Tab = WidgetCustomAreaTab;

namespace
{
/** Records the model's messages to the editor: which internal parameters were written. */
struct SinkRecorder : EditorSink
{
    bool PostQueue(int index, int value, const char*, GuiMessageId_t kind) override
    {
        // Other kinds of message are accepted but not kept, so the tests can compare the list of
        // writes exactly.
        if (kind == GUI_MSG_INTERNAL_PARAM)
            writes.emplace_back(index, value);
        return true;
    }
    int GetDisplayedValueOfComp(HostParamIndex_t) const override { return PARAM_VALUE_NONE; }
    void SetCustomArea(bool) override {}
    void ShowCustomPage(int) override {}
    std::vector<std::pair<int, int>> writes;
};

/** Stands in for the editor: holds the tab, the model and the popup. */
struct Host : juce::Component, CustomAreaHost
{
    Host()
    {
        setSize(800, 526);
        addAndMakeVisible(tab);
        // The tab fills the part below the 350-pixel panel: 350 + 176 = 526, the full height.
        tab.setBounds(0, 350, 800, 176);
        model.SetGuiEditor(&sink);
    }
    // Members are destroyed in reverse order, so the sink goes before the model. Detaching it
    // first keeps the model from holding a pointer to a destroyed editor.
    ~Host() override { model.SetGuiEditor(nullptr); }
    ParamManager* GetParamManager() const override { return &model; }
    void DispCustomAndStartTimer(juce::String text, bool longDisplay) override
    {
        popups.emplace_back(text, longDisplay);
    }

    // Mutable because the const GetParamManager() has to hand out a pointer through which the
    // model can be changed.
    mutable ParamManager model;
    SinkRecorder sink;
    std::vector<std::pair<juce::String, bool>> popups;
    // Declared last and so destroyed first, while the model it works on still exists.
    Tab tab;
};

struct PageRecorder : Tab::Listener
{
    PageRecorder(std::vector<std::string>& sharedLog, std::string n) : log(sharedLog), name(std::move(n)) {}
    void TabPageChanged(int page) override { log.push_back(name + std::to_string(page)); }
    std::vector<std::string>& log;
    std::string name;
};

void Click(WidgetRadioButton& b)
{
    const auto centre = b.getLocalBounds().getCentre().toFloat();
    b.mouseDown(Press(b, centre));
    b.mouseUp(Press(b, centre));
}

/** One choice button as the page tables describe it. */
struct Choice
{
    // Filled from the tab's accessor, which may return null, so it needs a check before use.
    WidgetRadioButton* button;
    juce::Component* page;
    juce::String name;
    // The group is the JUCE radio group id. The index counts from 1 and is also the value a press
    // writes to the parameter.
    int group, index;
    InternalParamIndex_t parameter;
    juce::String text;
    juce::Rectangle<int> bounds;
};

// Builds the expected table for all three pages, independently of the tab's own layout code.
// Names, groups and parameters follow from the loop counters, so the parameters of one page must
// stay consecutive in the enum. The pointers belong to the tab and are valid only as long as it
// lives.
std::vector<Choice> AllChoices(Tab& tab)
{
    std::vector<Choice> choices;
    auto* rhythm = tab.getTabContentComponent(0);
    auto* scene = tab.getTabContentComponent(1);
    auto* release = tab.getTabContentComponent(2);
    const char* voices[] = {"BtnKick", "BtnSnare", "BtnClap", "BtnHihat", "BtnCymbal"};
    for (int v = 0; v < 5; ++v)
        for (int t = 0; t < 6; ++t)
        {
            // Six types fill two columns downwards, three in each. The fifth clap button (v = 2, t
            // = 4) is at x = 145 + 256 + 53 = 454 and y = 26 + 45 = 71, in group 180.
            const int x = 145 + 128 * v + (t < 3 ? 0 : 53);
            const int y = (t % 3) * 26 + 45;
            choices.push_back({tab.GetRhythmCustomBtn(v, t),
                               rhythm,
                               voices[v] + juce::String(t + 1),
                               178 + v,
                               t + 1,
                               InternalParamIndex_t(INTERNAL_PARAM_RYTM_KICK_CUSTOM + v),
                               "TYPE" + juce::String(t + 1),
                               {x, y, 52, 25}});
        }
    const char* scenes[] = {"BtnMod", "BtnScnEcho", "BtnNoise", "BtnSpiralUp",   "BtnReverbUp",
                            "BtnHpf", "BtnLpf",     "BtnPitch", "BtnSpiralDown", "BtnReverbDown"};
    for (int fx = 0; fx < 10; ++fx)
    {
        // Ten effects stand in two rows of five, 143 pixels apart. Effect 7, "BtnPitch", is at x =
        // 53 + 2 * 143 = 339 in the lower row, at 93.
        const int x = 53 + (fx % 5) * (121 + 22);
        const int top = fx < 5 ? 24 : 93;
        const int types = fx == 2 ? 4 : 2;
        for (int t = 0; t < types; ++t)
        {
            // The noise effect has four types in a 2 by 2 grid of narrow buttons; the others stack
            // two wide ones. Its fourth button is at x = 339 + 61 = 400, y = 24 + 21 = 45.
            const auto bounds = fx == 2 ? juce::Rectangle<int>(x + (t % 2) * 61, top + (t / 2) * 21, 60, 20)
                                        : juce::Rectangle<int>(x, top + t * 21, 121, 20);
            choices.push_back({tab.GetSceneCustomBtn(fx, t), scene, scenes[fx] + juce::String(t + 1), 185 + fx, t + 1,
                               InternalParamIndex_t(INTERNAL_PARAM_SCN_MOD_CUSTOM + fx), "TYPE" + juce::String(t + 1),
                               bounds});
        }
    }
    const char* releases[] = {"BtnVinylBrake", "BtnRlsEcho", "BtnBackSpin"};
    // The echo has eight lengths and the other two nine, so the inner loop takes its limit from
    // the list.
    const juce::StringArray lengths[] = {{"1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1", "12/1", "16/1"},
                                         {"1/8", "1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1"},
                                         {"1/2", "3/4", "1/1", "2/1", "4/1", "8/1", "12/1", "16/1", "32/1"}};
    const int firstX[] = {129, 321, 513};
    // Lengths run across in rows of three, unlike the rhythm types, which run down. The fifth echo
    // length, "1/1" (r = 1, n = 4), is at x = 321 + 53 = 374, y = 45 + 26 = 71.
    for (int r = 0; r < 3; ++r)
        for (int n = 0; n < lengths[r].size(); ++n)
            choices.push_back({tab.GetReleaseCustomBtn(r, n),
                               release,
                               releases[r] + juce::String(n + 1),
                               197 + r,
                               n + 1,
                               InternalParamIndex_t(INTERNAL_PARAM_RLS_FX1_CUSTOM + r),
                               lengths[r][n],
                               {firstX[r] + (n % 3) * 53, 45 + (n / 3) * 26, 52, 25}});
    return choices;
}
} // namespace

TEST(WidgetCustomAreaTab, EveryChoiceButtonIsWhereThePageTablesPutIt)
{
    Host host;
    const auto choices = AllChoices(host.tab);
    // 30 rhythm, 22 scene and 26 release buttons make 78. The count is checked first so that a
    // shortened table cannot pass by testing fewer buttons.
    ASSERT_EQ(choices.size(), 5u * 6u + (9u * 2u + 4u) + (9u + 8u + 9u));
    for (const auto& c : choices)
    {
        ASSERT_NE(c.button, nullptr) << c.name;
        EXPECT_EQ(c.button->getName(), c.name);
        EXPECT_EQ(c.button->getParentComponent(), c.page) << c.name;
        EXPECT_EQ(c.button->getComponentID(), "GROUP_CUSTOM") << c.name;
        EXPECT_EQ(c.button->getRadioGroupId(), c.group) << c.name;
        EXPECT_EQ(c.button->GetGroupButtonIndex(), c.index) << c.name;
        EXPECT_EQ(c.button->GetButtonText(), c.text) << c.name;
        EXPECT_EQ(c.button->getBounds(), c.bounds) << c.name;
    }
}

TEST(WidgetCustomAreaTab, EachPressWritesItsParameterAndNamesItForTwoSeconds)
{
    Host host;
    for (const auto& c : AllChoices(host.tab))
    {
        // No choice has index 0, so the press that follows is a real change for each button.
        host.model.SetInternalParamInt(c.parameter, 0, false);
        // Cleared after the reset, so anything the reset itself queued does not count as a write
        // of the press.
        host.sink.writes.clear();
        host.popups.clear();
        const bool wasOn = c.button->getToggleState();
        const auto centre = c.button->getLocalBounds().getCentre().toFloat();
        c.button->mouseDown(Press(*c.button, centre));
        EXPECT_EQ(host.model.GetInternalParamInt(c.parameter), c.index) << c.name;
        EXPECT_EQ(host.sink.writes, (std::vector<std::pair<int, int>>{{c.parameter, c.index}}))
            << c.name << ": written once, and the change is queued back to the editor";
        ASSERT_EQ(host.popups.size(), 1u) << c.name;
        EXPECT_EQ(host.popups[0], std::make_pair(c.text, true)) << c.name;
        c.button->mouseUp(Press(*c.button, centre));
        EXPECT_EQ(host.sink.writes.size(), 1u) << c.name << ": a release writes nothing";
        EXPECT_EQ(host.popups.size(), 1u) << c.name;
        // The sink only records the change and does not pass it back to the button, so a toggle
        // made by the click itself would show up here.
        EXPECT_EQ(c.button->getToggleState(), wasOn) << c.name << ": the model, not the click, switches it";
    }
}

// Unlike the type buttons, these write 0 and 1. The four clicks lead to two writes, since the
// first and third ask for the value already set, but to four popups.
TEST(WidgetCustomAreaTab, OverdubLengthWritesOnlyAChange)
{
    Host host;
    auto* four = host.tab.GetRhythmOverdubLengthBtn(0);
    auto* eight = host.tab.GetRhythmOverdubLengthBtn(1);
    ASSERT_NE(four, nullptr);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(four->getName(), "BtnOverdubCustom1");
    EXPECT_EQ(eight->getName(), "BtnOverdubCustom2");
    EXPECT_EQ(four->getBounds(), juce::Rectangle<int>(34, 52, 51, 15));
    EXPECT_EQ(eight->getBounds(), juce::Rectangle<int>(34, 75, 51, 15));
    EXPECT_EQ(four->getRadioGroupId(), 183);
    EXPECT_TRUE(four->getToggleState()) << "four beats starts switched on";
    EXPECT_FALSE(eight->getToggleState());

    // Puts the model in a known state so that the first click asks for no change.
    host.model.SetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT, 0, false);
    Click(*four);
    EXPECT_TRUE(host.sink.writes.empty()) << "already 0: nothing written";
    Click(*eight);
    EXPECT_EQ(host.model.GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT), 1);
    Click(*eight);
    Click(*four);
    EXPECT_EQ(host.model.GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT), 0);
    const std::vector<std::pair<int, int>> writes{{INTERNAL_PARAM_OVERDUB_BEAT, 1}, {INTERNAL_PARAM_OVERDUB_BEAT, 0}};
    EXPECT_EQ(host.sink.writes, writes);
    const std::vector<std::pair<juce::String, bool>> popups{
        {"4BEAT", true}, {"8BEAT", true}, {"8BEAT", true}, {"4BEAT", true}};
    EXPECT_EQ(host.popups, popups) << "every press names the length, written or not";
}

// Edits each label as a user would and follows the value into the model. The five voices use
// consecutive parameters, so the loop counter selects both slider and parameter.
TEST(WidgetCustomAreaTab, LevelLabelsWriteTheirVoiceLevel)
{
    Host host;
    const char* names[] = {"SldRytmKickVol", "SldRytmSnareVol", "SldRytmClapVol", "SldRytmHihatVol",
                           "SldRytmCymbalVol"};
    for (int v = 0; v < 5; ++v)
    {
        auto* slider = host.tab.GetRhythmOscEachVolumeSlider(v);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getName(), names[v]);
        EXPECT_EQ(slider->getComponentID(), "GROUP_CUSTOM");
        EXPECT_EQ(slider->getBounds(), juce::Rectangle<int>(216 + 128 * v, 13, 40, 115));
        EXPECT_EQ(slider->GetVolumeLabel()->getBounds(), juce::Rectangle<int>(5, 6, 29, 13));
        EXPECT_EQ(slider->GetVolumeLabel()->getText(), "0") << "default 0";
        EXPECT_EQ(slider->GetSlider().getMinimum(), -9.0);
        EXPECT_EQ(slider->GetSlider().getMaximum(), 3.0);
        const auto parameter = InternalParamIndex_t(INTERNAL_PARAM_RYTM_KICK_VOL + v);
        // Values from -1 to -5 differ for each voice, so a write to the wrong one would be
        // noticed. The synchronous notification makes the listener run before the model is read.
        slider->GetVolumeLabel()->setText(juce::String(-v - 1), juce::sendNotificationSync);
        EXPECT_EQ(host.model.GetInternalParamInt(parameter), -v - 1) << names[v];
    }
    host.sink.writes.clear();
    // Its text is a valid level, so the label can be ignored only because it belongs to no slider.
    juce::Label stranger("stranger", "2");
    host.tab.labelTextChanged(&stranger);
    EXPECT_TRUE(host.sink.writes.empty()) << "a label of no level slider changes nothing";
    // The popups are not cleared in this test, so this covers the five level edits as well.
    EXPECT_TRUE(host.popups.empty()) << "levels show no popup";
}

// Probes both sides of each limit. The limits differ within a page: scene type 3 exists for noise
// but type 2 does not for the first effect, and length 8 exists for the vinyl brake but not for
// the echo.
TEST(WidgetCustomAreaTab, AccessorsReturnNullOutOfRange)
{
    Tab tab;
    EXPECT_EQ(tab.GetSceneCustomBtn(2, 3)->getName(), "BtnNoise4");
    EXPECT_EQ(tab.GetSceneCustomBtn(0, 2), nullptr);
    EXPECT_EQ(tab.GetReleaseCustomBtn(1, 8), nullptr);
    EXPECT_EQ(tab.GetReleaseCustomBtn(0, 8)->getName(), "BtnVinylBrake9");
    // The accessors return different pointer types; void* lets one list hold them all.
    const std::vector<void*> absent{tab.GetRhythmCustomBtn(5, 0),      tab.GetRhythmCustomBtn(0, 6),
                                    tab.GetRhythmCustomBtn(-1, 0),     tab.GetRhythmOverdubLengthBtn(2),
                                    tab.GetRhythmOverdubLengthBtn(-1), tab.GetRhythmOscEachVolumeSlider(5),
                                    tab.GetSceneCustomBtn(10, 0),      tab.GetSceneCustomBtn(2, 4),
                                    tab.GetReleaseCustomBtn(3, 0),     tab.GetReleaseCustomBtn(0, 9)};
    for (size_t i = 0; i < absent.size(); ++i)
        EXPECT_EQ(absent[i], nullptr) << i;
    EXPECT_EQ(Tab::strReleaseCustom2.size(), 8);
}

// A page change made through the tab bar or setCurrentTabIndex is reported, while one made through
// ShowPage is silent. Listeners are told in reverse order of adding, and a repeated or null one
// must leave no trace in the log.
TEST(WidgetCustomAreaTab, TabBarSwitchesPagesAndTellsEachListenerOncePerChange)
{
    Host host;
    auto& tab = host.tab;
    EXPECT_EQ(tab.getName(), "TabCustomArea");
    EXPECT_EQ(tab.getTabBarDepth(), 31);
    EXPECT_EQ(tab.getNumTabs(), 3);
    const juce::StringArray names{"RHYTHM FX", "SCENE FX", "RELEASE FX"};
    const juce::StringArray pages{"RhythmBase", "SceneBase", "ReleaseBase"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tab.getTabNames()[i], names[i]);
        EXPECT_EQ(tab.getTabContentComponent(i)->getName(), pages[i]);
    }
    std::vector<std::string> log;
    PageRecorder first(log, "a"), second(log, "b");
    tab.AddListener(&first);
    tab.AddListener(&second);
    tab.AddListener(&first);
    tab.AddListener(nullptr);

    tab.ShowPage(Tab::FX_CUSTOM_SELECT_RELEASE);
    EXPECT_TRUE(log.empty()) << "the editor's own choice of page tells nobody";
    EXPECT_EQ(tab.getCurrentTabIndex(), 2);
    auto& bar = tab.getTabbedButtonBar();
    bar.setCurrentTabIndex(1); // what a click on the "SCENE FX" tab does
    EXPECT_EQ(tab.getCurrentTabIndex(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a1"})) << "once, last registered first";
    tab.setCurrentTabIndex(1);
    EXPECT_EQ(log.size(), 2u) << "no change, no call";
    // With the second listener gone, the next change adds a single entry, "a0", bringing the log
    // to 3.
    tab.RemoveListener(&second);
    tab.setCurrentTabIndex(0);
    EXPECT_EQ(log.back(), "a0");
    EXPECT_EQ(log.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        auto* button = bar.getTabButton(i);
        // Checked after the page changes because JUCE can lay out its bar again. The tabs start at
        // 14, 130 and 246; each is 102 wide, which leaves gaps of 14.
        EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(14 + 116 * i, 0, 102, 31))
            << "tab " << i << " keeps its place after the page changes";
        EXPECT_EQ(button->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
        EXPECT_EQ(tab.getTabButtonBestWidth(*bar.getTabButton(i), 31), 102);
    }
    EXPECT_EQ(tab.getTabButtonOverlap(31), 0);
    EXPECT_EQ(tab.getTabButtonSpaceAroundImage(), 0);
}

TEST(WidgetCustomAreaTab, PaintsThePageArtAndTheTabImages)
{
    Tab tab;
    tab.setSize(800, 176);
    const auto page = [](int i)
    {
        return i == 0 ? VORNAX_SKIN(ca1_001) : i == 1 ? VORNAX_SKIN(ca2_001) : VORNAX_SKIN(ca3_001);
    };
    const auto current = VORNAX_SKIN(ca2_010), other = VORNAX_SKIN(ca1_011), cover = VORNAX_SKIN(ca3_030);
    // The widget is rendered over black, so the expected colour has to be blended the same way in
    // case the skin pixel is not opaque.
    const auto over = [](juce::Colour c)
    {
        return juce::Colours::black.overlaidWith(c);
    };
    for (int i = 0; i < 3; ++i)
    {
        tab.ShowPage(i);
        const auto image = guitest::Render(tab);
        // The page art starts at the tab's top left corner and also lies behind the bar, so the
        // same coordinates serve for both images. Row 20 is within the 31-pixel bar, and (790,
        // 170) is near the far corner.
        EXPECT_EQ(image.getPixelAt(400, 20), over(page(i).getPixelAt(400, 20))) << "page " << i;
        EXPECT_EQ(image.getPixelAt(790, 170), over(page(i).getPixelAt(790, 170))) << "page " << i;
    }
    tab.ShowPage(1);
    auto image = guitest::Render(tab);
    // Tab images sit at the bottom of the 31-pixel bar: image row y is bar row y + 5.
    EXPECT_EQ(image.getPixelAt(130 + 51, 5 + 13),
              over(page(1).getPixelAt(181, 18)).overlaidWith(current.getPixelAt(51, 13)));
    // Tab 0 starts at x = 14 and is not the current one, so its image comes from the other skin
    // picture, while tab 1 above uses the current one.
    EXPECT_EQ(image.getPixelAt(14 + 51, 5 + 13),
              over(page(1).getPixelAt(65, 18)).overlaidWith(other.getPixelAt(51, 13)));
    tab.ShowPage(2);
    image = guitest::Render(tab);
    // The cover lies where a ninth echo button would be: x = 321 + 2 * 53 = 427 and y = 31 + 45 +
    // 2 * 26 = 128. The sampled point is its middle.
    EXPECT_EQ(image.getPixelAt(427 + 26, 128 + 12),
              over(page(2).getPixelAt(453, 140)).overlaidWith(cover.getPixelAt(26, 12)))
        << "the empty ninth echo cell is covered";
}

TEST(WidgetCustomAreaTab, PageArtNamesEveryGroupOfButtons)
{
    // Each group has a caption just above its first row (page y + 31 in the picture): the strip
    // must hold text, that is pixels far brighter than the flat page plate.
    struct Strip
    {
        juce::Image page;
        // pageY is counted from below the tab bar, whereas x and the picture's own rows start at
        // its edge; the loop below adds the 31 rows of the bar.
        int x, pageY, width;
    };
    std::vector<Strip> strips{{VORNAX_SKIN(ca1_001), 34, 52, 51}};
    // A width of 70 ends the strip at 215 for the first voice, just before its level slider at
    // 216.
    for (int v = 0; v < 5; ++v)
        strips.push_back({VORNAX_SKIN(ca1_001), 145 + 128 * v, 45, 70});
    for (int c = 0; c < 5; ++c)
        for (int y : {24, 93})
            strips.push_back({VORNAX_SKIN(ca2_001), 53 + 143 * c, y, 121});
    // The width covers a whole row of three lengths: 2 * 53 + 52 = 158.
    for (int r = 0; r < 3; ++r)
        strips.push_back({VORNAX_SKIN(ca3_001), 129 + 192 * r, 45, 158});
    for (const auto& s : strips)
    {
        int bright = 0;
        // Scans 12 rows and stops one short of the buttons. For pageY 45 these are picture rows 63
        // to 74, with the first button row at 76.
        for (int y = 31 + s.pageY - 13; y < 31 + s.pageY - 1; ++y)
            for (int x = s.x; x < s.x + s.width; ++x)
                bright += s.page.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT(bright, 10) << "caption at " << s.x << ", " << s.pageY;
    }
}
