/*
 * Builds three pages of skinned radio buttons and volume sliders and turns presses on them into
 * internal parameter writes. The constructor loads the page art, fills the pages and only then
 * adds them as tabs, while buttonParameters records which parameter each button stands for. A
 * press goes through MouseUpDownGateButton to the CustomAreaHost found among the parents, which
 * supplies the model and shows the popup; without such a host the press does nothing. Volume edits
 * take their own path through labelTextChanged. quietPageChange mutes page notifications during
 * construction and ShowPage.
 */
#include "gui/widgets/WidgetCustomAreaTab.h"

#include "ParamManager.h"
#include "ResCommon.h"
#include "gui/EditorGroups.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"
#include "gui/widgets/CustomAreaHost.h"

namespace
{
constexpr float kPressedDarkness = 0.25f;
constexpr int kTypeButtonWidth = 52;
constexpr int kTypeButtonHeight = 25;
// One more than the button width, just as the rows step by 26 for a height of 25, so neighbouring
// buttons stay one pixel apart.
constexpr int kGridColumnStep = 53;
const int kGridRows[] = {45, 71, 97};

// Rhythm page.
constexpr int kOverdubGroup = 183;
// Each voice adds its number, so five voices use groups 178 to 182 and stop just short of the
// overdub group on the same page. A sixth voice would collide with it.
constexpr int kFirstVoiceGroup = 178;
constexpr float kVoiceTextHeight = 11.0f;
const char* const kVoiceNames[] = {"BtnKick", "BtnSnare", "BtnClap", "BtnHihat", "BtnCymbal"};
constexpr int kFirstVoiceX = 145;
constexpr int kVoiceStep = 128;
constexpr int kVolumeFirstX = 216;
constexpr int kVolumeY = 13;
constexpr int kVolumeMin = -9;
constexpr int kVolumeMax = 3;
constexpr int kVolumeDefault = 0;
const char* const kVolumeNames[] = {"SldRytmKickVol", "SldRytmSnareVol", "SldRytmClapVol", "SldRytmHihatVol",
                                    "SldRytmCymbalVol"};
// The same 10, 28 is passed to SetLabelAndSliderBounds. Change both together, or the slider leaves
// the track drawn into its background.
const juce::Point<int> kVolumeTrackAt{10, 28};
const juce::Rectangle<int> kOverdubBounds[] = {{34, 52, 51, 15}, {34, 75, 51, 15}};
const char* const kOverdubPopups[] = {"4BEAT", "8BEAT"};

// Scene page.
constexpr int kFirstSceneGroup = 185;
constexpr float kSceneTextHeight = 12.0f;
constexpr int kSceneFirstX = 53;
constexpr int kSceneColumnGap = 22;
constexpr int kNoiseIndex = 2;
// Also the number of columns: effect 7 gives column 7 % 5 = 2 and block 7 / 5 = 1, which puts
// BtnPitch below BtnNoise.
constexpr int kBuildUpEffects = 5;
const int kSceneRows[2][2] = {{24, 45}, {93, 114}};
const char* const kSceneNames[] = {"BtnMod", "BtnScnEcho", "BtnNoise", "BtnSpiralUp",   "BtnReverbUp",
                                   "BtnHpf", "BtnLpf",     "BtnPitch", "BtnSpiralDown", "BtnReverbDown"};

// Release page.
constexpr int kFirstReleaseGroup = 197;
constexpr float kReleaseTextHeight = 13.0f;
const char* const kReleaseNames[] = {"BtnVinylBrake", "BtnRlsEcho", "BtnBackSpin"};
const int kReleaseFirstX[] = {129, 321, 513};
// Release echo has eight lengths, so the ninth cell of its grid is empty. That cell starts at 321
// + 2 * 53 = 427 across and 97 + 31 = 128 down; the 31 is the tab bar, counted because the cover
// is painted by the tab component and not by the page.
const juce::Point<int> kEmptyCellCoverAt{427, 128};

// Tab bar.
const int kTabButtonX[] = {14, 130, 246};

// Any index other than 0 and 1 gets the third table, so the caller must keep to the range below
// kReleaseFx.
const juce::StringArray& ReleaseTable(int releaseFx)
{
    switch (releaseFx)
    {
        case 0: return WidgetCustomAreaTab::strReleaseCustom1;
        case 1: return WidgetCustomAreaTab::strReleaseCustom2;
        default: return WidgetCustomAreaTab::strReleaseCustom3;
    }
}

// Relies on the parameters of a family having consecutive values in the order of the name tables
// here. Inserting or reordering one in the enum would send choices to the wrong parameter.
InternalParamIndex_t Offset(InternalParamIndex_t first, int by) { return InternalParamIndex_t(int(first) + by); }

juce::Image VolumeBack()
{
    // juce::Image objects share their pixels, so drawing without a copy would change the skin
    // image for its other users too.
    auto back = VORNAX_SKIN(ca1_100).createCopy();
    juce::Graphics g(back);
    g.drawImageAt(VORNAX_SKIN(ca1_101), kVolumeTrackAt.x, kVolumeTrackAt.y);
    return back;
}
} // namespace

// The position in a table is what the model receives: entry n, from zero, becomes button n + 1, so
// "3/4" writes 3 here. Reordering changes what a stored value means, and more than kReleaseLengths
// entries would overrun releaseButtons.
const juce::StringArray WidgetCustomAreaTab::strReleaseCustom1{"1/4", "1/2", "3/4",  "1/1", "2/1",
                                                               "4/1", "8/1", "12/1", "16/1"};
// Values are not comparable between tables: "3/4" writes 4 from this one and 2 from the next.
const juce::StringArray WidgetCustomAreaTab::strReleaseCustom2{"1/8", "1/4", "1/2", "3/4", "1/1", "2/1", "4/1", "8/1"};
const juce::StringArray WidgetCustomAreaTab::strReleaseCustom3{"1/2", "3/4",  "1/1",  "2/1", "4/1",
                                                               "8/1", "12/1", "16/1", "32/1"};

// Look-and-feel, images and tab widths come before addTab, because adding a tab lays out the bar
// and that layout asks this object for the widths.
WidgetCustomAreaTab::WidgetCustomAreaTab() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
{
    setLookAndFeel(this);
    pageImages[FX_CUSTOM_SELECT_RHYTHM] = {VORNAX_SKIN(ca1_001), VORNAX_SKIN(ca1_010), VORNAX_SKIN(ca1_011)};
    pageImages[FX_CUSTOM_SELECT_SCENE] = {VORNAX_SKIN(ca2_001), VORNAX_SKIN(ca2_010), VORNAX_SKIN(ca2_011)};
    pageImages[FX_CUSTOM_SELECT_RELEASE] = {VORNAX_SKIN(ca3_001), VORNAX_SKIN(ca3_010), VORNAX_SKIN(ca3_011)};
    emptyCellCover = VORNAX_SKIN(ca3_030);
    for (size_t page = 0; page < kPages; ++page)
        tabWidths[page] = pageImages[page].otherTab.getWidth();

    BuildRhythmPage();
    BuildScenePage();
    BuildReleasePage();

    {
        // The first tab added becomes the current page; nobody listens yet.
        const juce::ScopedValueSetter<bool> quiet(quietPageChange, true);
        // The pages are members of this class, so the last argument tells the tab component not to
        // delete them.
        addTab("RHYTHM FX", juce::Colours::transparentBlack, &rhythmPage, false);
        addTab("SCENE FX", juce::Colours::transparentBlack, &scenePage, false);
        addTab("RELEASE FX", juce::Colours::transparentBlack, &releasePage, false);
    }

    setName("TabCustomArea");
    setTabBarDepth(kTabBarDepth);
    // Without outline and indent a page begins directly below the tab bar, which kEmptyCellCoverAt
    // depends on.
    setOutline(0);
    setIndent(0);
}

// Listeners go first, since clearing the tabs changes the current page and currentTabChanged would
// report that to them. The look-and-feel is detached at the end because JUCE expects no component
// to be using a LookAndFeel when it is destroyed.
WidgetCustomAreaTab::~WidgetCustomAreaTab()
{
    tabListeners.clear();
    clearTabs();
    // This only detaches the buttons and sliders; the unique_ptr members delete them.
    for (auto* page : {&rhythmPage, &scenePage, &releasePage})
        page->removeAllChildren();
    setLookAndFeel(nullptr);
}

// The caller owns the returned button and must store it, as the page holds it only as a child. The
// index counts from 1 and is the value a press later writes. The map entry is keyed by the
// button's address and is never removed, so buttons have to live as long as the tab.
WidgetRadioButton* WidgetCustomAreaTab::AddRadioButton(juce::Component& page, const juce::String& name, int group,
                                                       int index, const juce::Image& off, const juce::Image& on,
                                                       juce::Rectangle<int> bounds, InternalParamIndex_t parameter)
{
    auto* button = new WidgetRadioButton(name + juce::String(index));
    button->setComponentID(kGroupCustom);
    button->AddListener(this);
    // The model's value, coming back through the editor, switches the buttons; a click never does.
    button->setClickingTogglesState(false);
    button->SetRadioGroupAndButtonIndex(group, index);
    button->SetImages(off, {}, ImageCustomizer::CreateDarkImage(off, kPressedDarkness), on, {},
                      ImageCustomizer::CreateDarkImage(on, kPressedDarkness), {});
    button->SetTextColour(juce::Colours::white, juce::Colours::black);
    button->setBounds(bounds);
    page.addAndMakeVisible(button);
    buttonParameters[button] = parameter;
    return button;
}

void WidgetCustomAreaTab::BuildRhythmPage()
{
    // The first overdub button stands for the whole page: once it exists, a further call adds
    // nothing.
    if (overdubLengthButtons[0] != nullptr)
        return;
    const juce::Image overdubOff[] = {VORNAX_SKIN(ca1_022), VORNAX_SKIN(ca1_024)};
    const juce::Image overdubOn[] = {VORNAX_SKIN(ca1_021), VORNAX_SKIN(ca1_023)};
    for (int n = 0; n < kOverdubLengths; ++n)
        overdubLengthButtons[size_t(n)].reset(AddRadioButton(rhythmPage, "BtnOverdubCustom", kOverdubGroup, n + 1,
                                                             overdubOff[n], overdubOn[n], kOverdubBounds[n],
                                                             INTERNAL_PARAM_OVERDUB_BEAT));
    // Gives the group a selected button before any model value arrives, without notifying anyone.
    overdubLengthButtons[0]->setToggleState(true, juce::dontSendNotification);

    const auto off = VORNAX_SKIN(ca1_030);
    const auto on = VORNAX_SKIN(ca1_031);
    for (int voice = 0; voice < kVoices; ++voice)
    {
        const int x = kFirstVoiceX + kVoiceStep * voice;
        for (int type = 0; type < kVoiceTypes; ++type)
        {
            // Types run down the columns, three to each: type 3, labelled TYPE4, lands at x + 53
            // in the top row.
            const juce::Rectangle<int> bounds(x + (type / 3) * kGridColumnStep, kGridRows[type % 3], kTypeButtonWidth,
                                              kTypeButtonHeight);
            auto* button = AddRadioButton(rhythmPage, kVoiceNames[voice], kFirstVoiceGroup + voice, type + 1, off, on,
                                          bounds, Offset(INTERNAL_PARAM_RYTM_KICK_CUSTOM, voice));
            button->SetButtonText("TYPE" + juce::String(type + 1), kVoiceTextHeight);
            rhythmTypeButtons[size_t(voice)][size_t(type)].reset(button);
        }
    }

    const auto back = VolumeBack();
    const auto labelBackground = VORNAX_SKIN(ca1_020);
    const auto fill = VORNAX_SKIN(ca1_102);
    const auto thumb = VORNAX_SKIN(nog_103);
    for (int voice = 0; voice < kVoices; ++voice)
    {
        auto* slider = new WidgetVolumeSlider(kVolumeNames[voice], kVolumeMin, kVolumeMax, kVolumeDefault);
        slider->setComponentID(kGroupCustom);
        slider->GetVolumeLabel()->setComponentID(kGroupCustom);
        // The tab listens to the label and not to the slider, so a level is written when the
        // label's text changes.
        slider->GetVolumeLabel()->addListener(this);
        slider->SetImages(back, labelBackground, fill, thumb);
        slider->SetLabelAndSliderBounds(5, 6, 29, 13, 10, 28, 20, 75);
        slider->setBounds(kVolumeFirstX + kVoiceStep * voice, kVolumeY, back.getWidth(), back.getHeight());
        rhythmPage.addAndMakeVisible(slider);
        voiceVolumeSliders[size_t(voice)].reset(slider);
    }
}

void WidgetCustomAreaTab::BuildScenePage()
{
    if (sceneTypeButtons[0][0] != nullptr)
        return;
    const auto off = VORNAX_SKIN(ca2_030);
    const auto buildUpOn = VORNAX_SKIN(ca2_031);
    const auto breakDownOn = VORNAX_SKIN(ca2_032);
    const auto noiseOff = VORNAX_SKIN(ca2_033);
    const auto noiseOn = VORNAX_SKIN(ca2_034);
    // The column spacing follows the skin image's width, so wider button art moves the columns
    // apart.
    const int columnStep = off.getWidth() + kSceneColumnGap;
    for (int fx = 0; fx < kSceneFx; ++fx)
    {
        const int column = fx % kBuildUpEffects;
        const int x = kSceneFirstX + column * columnStep;
        const auto& rows = kSceneRows[fx / kBuildUpEffects];
        const auto parameter = Offset(INTERNAL_PARAM_SCN_MOD_CUSTOM, fx);
        const int group = kFirstSceneGroup + fx;
        const bool noise = fx == kNoiseIndex;
        // For effects other than noise the last two slots of the row stay null, and
        // GetSceneCustomBtn returns that null.
        const int types = noise ? kSceneTypes : kOtherSceneTypes;
        for (int type = 0; type < types; ++type)
        {
            // Noise fills a two-by-two block: type 3 goes to the right half and the second row.
            // The other effects stack their two types in one column.
            const auto bounds = noise ? juce::Rectangle<int>(x + (type % 2) * (noiseOff.getWidth() + 1), rows[type / 2],
                                                             noiseOff.getWidth(), noiseOff.getHeight())
                                      : juce::Rectangle<int>(x, rows[type], off.getWidth(), off.getHeight());
            const auto& on = noise ? noiseOn : fx < kBuildUpEffects ? buildUpOn : breakDownOn;
            auto* button = AddRadioButton(scenePage, kSceneNames[fx], group, type + 1, noise ? noiseOff : off, on,
                                          bounds, parameter);
            button->SetButtonText("TYPE" + juce::String(type + 1), kSceneTextHeight);
            sceneTypeButtons[size_t(fx)][size_t(type)].reset(button);
        }
    }
}

void WidgetCustomAreaTab::BuildReleasePage()
{
    if (releaseButtons[0][0] != nullptr)
        return;
    const auto off = VORNAX_SKIN(ca3_020);
    const auto on = VORNAX_SKIN(ca3_021);
    for (int fx = 0; fx < kReleaseFx; ++fx)
    {
        const auto& lengths = ReleaseTable(fx);
        for (int n = 0; n < lengths.size(); ++n)
        {
            // Lengths run across the rows, unlike the rhythm types: n = 3 opens the second row at
            // y = 71.
            const juce::Rectangle<int> bounds(kReleaseFirstX[fx] + (n % 3) * kGridColumnStep, kGridRows[n / 3],
                                              kTypeButtonWidth, kTypeButtonHeight);
            auto* button = AddRadioButton(releasePage, kReleaseNames[fx], kFirstReleaseGroup + fx, n + 1, off, on,
                                          bounds, Offset(INTERNAL_PARAM_RLS_FX1_CUSTOM, fx));
            button->SetButtonText(lengths[n], kReleaseTextHeight);
            releaseButtons[size_t(fx)][size_t(n)].reset(button);
        }
    }
}

void WidgetCustomAreaTab::ShowPage(int pageIndex)
{
    // The false argument below stops only the tab bar's change message. currentTabChanged still
    // runs and repaints, so this flag is what keeps the listeners quiet.
    const juce::ScopedValueSetter<bool> quiet(quietPageChange, true);
    setCurrentTabIndex(pageIndex, false);
}

// Both indices count from 0, so typeIndex 0 is the button with group index 1. Out-of-range values
// give null.
WidgetRadioButton* WidgetCustomAreaTab::GetRhythmCustomBtn(int voice, int typeIndex) const
{
    if (!juce::isPositiveAndBelow(voice, kVoices) || !juce::isPositiveAndBelow(typeIndex, kVoiceTypes))
        return nullptr;
    return rhythmTypeButtons[size_t(voice)][size_t(typeIndex)].get();
}

WidgetRadioButton* WidgetCustomAreaTab::GetRhythmOverdubLengthBtn(int index) const
{
    return juce::isPositiveAndBelow(index, kOverdubLengths) ? overdubLengthButtons[size_t(index)].get() : nullptr;
}

WidgetVolumeSlider* WidgetCustomAreaTab::GetRhythmOscEachVolumeSlider(int voice) const
{
    return juce::isPositiveAndBelow(voice, kVoices) ? voiceVolumeSliders[size_t(voice)].get() : nullptr;
}

WidgetRadioButton* WidgetCustomAreaTab::GetSceneCustomBtn(int sceneFx, int typeIndex) const
{
    if (!juce::isPositiveAndBelow(sceneFx, kSceneFx) || !juce::isPositiveAndBelow(typeIndex, kSceneTypes))
        return nullptr;
    return sceneTypeButtons[size_t(sceneFx)][size_t(typeIndex)].get();
}

// Null can also come back for a valid index: release echo has no ninth length, so (1, 8) is empty.
WidgetRadioButton* WidgetCustomAreaTab::GetReleaseCustomBtn(int releaseFx, int index) const
{
    if (!juce::isPositiveAndBelow(releaseFx, kReleaseFx) || !juce::isPositiveAndBelow(index, kReleaseLengths))
        return nullptr;
    return releaseButtons[size_t(releaseFx)][size_t(index)].get();
}

void WidgetCustomAreaTab::AddListener(Listener* listener)
{
    if (listener != nullptr)
        tabListeners.add(listener);
}

void WidgetCustomAreaTab::RemoveListener(Listener* listener) { tabListeners.remove(listener); }

// Without a model the popup still appears; without a host neither step happens.
void WidgetCustomAreaTab::WriteChoice(InternalParamIndex_t parameter, int value, const juce::String& popup)
{
    auto* host = findParentComponentOfClass<CustomAreaHost>();
    if (host == nullptr)
        return;
    if (auto* model = host->GetParamManager())
        model->SetInternalParamInt(parameter, value, true);
    host->DispCustomAndStartTimer(popup, true);
}

// Acts on the press and ignores the release, so a choice is written before the mouse button comes
// up.
void WidgetCustomAreaTab::MouseUpDownGateButton(WidgetGateButton* button, bool isDown)
{
    const auto found = buttonParameters.find(button);
    if (!isDown || found == buttonParameters.end())
        return;
    // The cast holds because only AddRadioButton fills the map, so a button found there is a
    // WidgetRadioButton.
    auto* radio = static_cast<WidgetRadioButton*>(button);
    const int value = radio->GetGroupButtonIndex();
    if (found->second != INTERNAL_PARAM_OVERDUB_BEAT)
    {
        WriteChoice(found->second, value, radio->GetButtonText());
        return;
    }
    // Overdub length: 0 for four beats, 1 for eight, written only when it changes.
    auto* host = findParentComponentOfClass<CustomAreaHost>();
    if (host == nullptr)
        return;
    // Group indices 1 and 2 become 0 and 1, which serve both as the stored value and as the index
    // into kOverdubPopups. The popup is shown even if the length is already set.
    const int length = value - 1;
    auto* model = host->GetParamManager();
    if (model != nullptr && model->GetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT) != length)
        model->SetInternalParamInt(INTERNAL_PARAM_OVERDUB_BEAT, length, true);
    host->DispCustomAndStartTimer(kOverdubPopups[length], true);
}

// Finds the voice by comparing label addresses. getIntValue yields 0 for text that does not start
// with a number.
void WidgetCustomAreaTab::labelTextChanged(juce::Label* label)
{
    for (int voice = 0; voice < kVoices; ++voice)
        if (voiceVolumeSliders[size_t(voice)] != nullptr &&
            label == voiceVolumeSliders[size_t(voice)]->GetVolumeLabel())
        {
            auto* host = findParentComponentOfClass<CustomAreaHost>();
            auto* model = host != nullptr ? host->GetParamManager() : nullptr;
            if (model != nullptr)
                model->SetInternalParamInt(Offset(INTERNAL_PARAM_RYTM_KICK_VOL, voice), label->getText().getIntValue(),
                                           true);
            return;
        }
}

void WidgetCustomAreaTab::currentTabChanged(int newCurrentTabIndex, const juce::String&)
{
    if (!quietPageChange)
        tabListeners.call(
            [newCurrentTabIndex](Listener& l)
            {
                l.TabPageChanged(newCurrentTabIndex);
            });
    // Needed on quiet changes too, since paint picks its background by the current page.
    repaint();
}

int WidgetCustomAreaTab::getTabButtonSpaceAroundImage() { return 0; }

int WidgetCustomAreaTab::getTabButtonOverlap(int) { return 0; }

int WidgetCustomAreaTab::getTabButtonBestWidth(juce::TabBarButton& button, int)
{
    const int index = button.getIndex();
    return juce::isPositiveAndBelow(index, kPages) ? tabWidths[size_t(index)] : 0;
}

void WidgetCustomAreaTab::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const int index = button.getIndex();
    if (!juce::isPositiveAndBelow(index, kPages))
        return;
    const auto& images = pageImages[size_t(index)];
    const auto& image = button.isFrontTab() ? images.currentTab : images.otherTab;
    const juce::Rectangle<float> box(0.0f, 0.0f, float(tabWidths[size_t(index)]), float(kTabBarDepth));
    // The art is not scaled and rests on the bottom edge of the bar, so a shorter image still
    // meets the page below.
    g.drawImageWithin(image, 0, 0, int(box.getWidth()), int(box.getHeight()),
                      juce::RectanglePlacement::doNotResize | juce::RectanglePlacement::yBottom);
}

// Empty so that the default shading of LookAndFeel_V2 is not drawn over the page art.
void WidgetCustomAreaTab::drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int, int) {}

// Paints the art behind the pages, which are child components and so draw their buttons on top of
// it. With no current tab the index is -1 and no art is drawn.
void WidgetCustomAreaTab::paint(juce::Graphics& g)
{
    const int page = getCurrentTabIndex();
    if (juce::isPositiveAndBelow(page, kPages))
        g.drawImageAt(pageImages[size_t(page)].background, 0, 0);
    if (page == FX_CUSTOM_SELECT_RELEASE)
        g.drawImageAt(emptyCellCover, kEmptyCellCoverAt.x, kEmptyCellCoverAt.y);
    juce::TabbedComponent::paint(g);
}

void WidgetCustomAreaTab::resized()
{
    // The framework lays the bar out again on every page change, then calls this: the tab
    // buttons keep their places on the page art.
    juce::TabbedComponent::resized();
    PlaceTabButtons();
}

void WidgetCustomAreaTab::PlaceTabButtons()
{
    auto& bar = getTabbedButtonBar();
    // A layout can happen while the constructor is still adding tabs, when getTabButton returns
    // null for the later ones.
    for (int i = 0; i < kPages; ++i)
        if (auto* button = bar.getTabButton(i))
        {
            button->setBounds(kTabButtonX[i], 0, tabWidths[size_t(i)], kTabBarDepth);
            button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        }
}
