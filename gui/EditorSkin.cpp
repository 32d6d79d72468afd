// The skin: the composed panel picture and every child's images and bounds.
#include "gui/PluginEditor.h"

#include "ParamManager.h"
#include "ResBlack.h"
#include "ResCommon.h"
#include "gui/EditorGroups.h"
#include "gui/ImageCustomizer.h"
#include "gui/SkinImage.h"

#include <map>

namespace
{
// Builds the panel picture and gives the editor's children their images and positions.
// UpdateComponentImageBlack composes the background, then passes all children, or the custom group
// alone, to ApplySkinRow. That looks the child's name up in two tables and, if neither has it,
// goes by component ID to a Skin method that compares addresses. Table rows give only the top-left
// corner, as the size comes from the loaded picture. A child that matches nowhere keeps the images
// and bounds it had.
constexpr float kDarkAmount = 0.25f;
constexpr float kBrightAmount = 0.2f;
constexpr float kRlsOnDarkAmount = 1.5f;
constexpr int kBpmDigitWidth = 20;
// A null image, passed for the SetImages slots that have no picture of their own.
const juce::Image kNone;

// Points at picture data it doesn't own, which therefore has to live as long as the tables do.
// Nothing is loaded until Load is called, so building a table costs no image work.
struct SkinRef
{
    const char* data;
    int size;
    juce::Image Load() const { return SkinImage(data, size); }
};
// Pastes the name together with Size, so REF(nog_019) becomes the pair ResCommon::nog_019 and
// ResCommon::nog_019Size. It needs the bare name of a ResCommon entry.
#define REF(name)                                                                                                      \
    SkinRef { ResCommon::name, ResCommon::name##Size }

juce::Image D(const juce::Image& i) { return ImageCustomizer::CreateDarkImage(i, kDarkAmount); }
juce::Image B(const juce::Image& i) { return ImageCustomizer::CreateBrightImage(i, kBrightAmount); }

/** A lamp button's two sets (dark and bright, or off and on), and where it sits. */
struct PairRow
{
    SkinRef first, second;
    int x, y;
};

// Keyed by the child's component name, so renaming a button without changing its row leaves it
// without a skin. The order of the two pictures matters: SetPair hands them on as first and second
// set, and swapping them swaps the button's two looks.
const std::map<juce::String, PairRow>& PairRows()
{
    // Built once, on the first call, and shared by later ones.
    static const std::map<juce::String, PairRow> rows = {
        {"BtnAuto", {REF(nog_019), REF(nog_020), 321, 42}},
        {"BtnRoll", {REF(rtm_061), REF(rtm_060), 91, 70}},
        {"BtnTrans", {REF(rtm_071), REF(rtm_070), 128, 48}},
        {"BtnMtDelay", {REF(rtm_081), REF(rtm_080), 178, 45}},
        {"BtnRevDelay", {REF(rtm_091), REF(rtm_090), 222, 48}},
        {"BtnOffset", {REF(rtm_101), REF(rtm_100), 252, 70}},
        {"BtnKick", {REF(rtm_111), REF(rtm_110), 91, 216}},
        {"BtnSnare", {REF(rtm_121), REF(rtm_120), 128, 241}},
        {"BtnClap", {REF(rtm_131), REF(rtm_130), 178, 254}},
        {"BtnHihat", {REF(rtm_141), REF(rtm_140), 222, 241}},
        {"BtnCymbal", {REF(rtm_151), REF(rtm_150), 252, 217}},
        {"BtnExit", {REF(rtm_042), REF(rtm_040), 90, 193}},
        {"BtnDelete", {REF(rtm_050), REF(rtm_051), 278, 167}},
        {"BtnMod", {REF(scn_061), REF(scn_060), 480, 70}},
        {"BtnScnEcho", {REF(scn_071), REF(scn_070), 517, 48}},
        {"BtnNoise", {REF(scn_081), REF(scn_080), 567, 45}},
        {"BtnSpiralUp", {REF(scn_091), REF(scn_090), 611, 48}},
        {"BtnReverbUp", {REF(scn_101), REF(scn_100), 641, 70}},
        {"BtnHpf", {REF(scn_111), REF(scn_110), 480, 217}},
        {"BtnLpf", {REF(scn_121), REF(scn_120), 517, 241}},
        {"BtnPitch", {REF(scn_131), REF(scn_130), 567, 254}},
        {"BtnSpiralDown", {REF(scn_141), REF(scn_140), 611, 241}},
        {"BtnReverbDown", {REF(scn_151), REF(scn_150), 641, 216}},
        {"BtnAddFxBeat1", {REF(scn_210), REF(scn_211), 743, 113}},
        {"BtnAddFxBeat2", {REF(scn_160), REF(scn_161), 748, 135}},
        {"BtnAddFxBeat3", {REF(scn_170), REF(scn_171), 750, 157}},
        {"BtnAddFxBeat4", {REF(scn_180), REF(scn_181), 750, 179}},
        {"BtnAddFxBeat5", {REF(scn_190), REF(scn_191), 748, 201}},
        {"BtnAddFxBeat6", {REF(scn_200), REF(scn_201), 743, 223}},
        {"BtnAddFxBeat", {REF(scn_050), REF(scn_051), 468, 167}},
        {"BtnVinylBrake", {REF(rls_003), REF(rls_002), 346, 231}},
        {"BtnRlsEcho", {REF(rls_005), REF(rls_004), 386, 231}},
        {"BtnBackSpin", {REF(rls_007), REF(rls_006), 414, 231}},
    };
    return rows;
}

/** A momentary button's one image, and where it sits. */
struct GateRow
{
    SkinRef image;
    int x, y;
};

// Works like PairRows, for buttons with a single picture. ApplySkinRow tries PairRows first, so a
// name entered in both tables would never get here.
const std::map<juce::String, GateRow>& GateRows()
{
    static const std::map<juce::String, GateRow> rows = {
        {"BtnTap", {REF(nog_021), 445, 42}},
        {"BtnNudgeMinus", {REF(nog_050), 368, 95}},
        {"BtnNudgePlus", {REF(nog_051), 400, 95}},
        {"BtnCommOscVolPlus", {REF(rtm_010), 58, 258}},
        {"BtnCommOscVolMinus", {REF(rtm_020), 80, 290}},
        {"BtnNoiseVolPlus", {REF(scn_010), 687, 41}},
        {"BtnNoiseVolMinus", {REF(scn_020), 716, 67}},
        {"BtnAddFxUp", {REF(scn_030), 683, 134}},
        {"BtnAddFxDown", {REF(scn_040), 683, 196}},
        {"BtnRlsFxToggle", {REF(rls_020), 384, 253}},
        {"BtnCustomShift", {REF(nog_060), 383, 135}},
    };
    return rows;
}

void SetPair(juce::Component& child, const PairRow& row)
{
    const auto a = row.first.Load();
    const auto b = row.second.Load();
    // The three button types have no shared SetImages used here, so each is tried in turn with the
    // same seven arguments: picture, empty slot and darkened copy for each set, then one more
    // empty slot.
    if (auto* blink = dynamic_cast<WidgetBlinkButton*>(&child))
        blink->SetImages(a, kNone, D(a), b, kNone, D(b), kNone);
    else if (auto* toggle = dynamic_cast<WidgetToggleButton*>(&child))
        toggle->SetImages(a, kNone, D(a), b, kNone, D(b), kNone);
    else if (auto* radio = dynamic_cast<WidgetRadioButton*>(&child))
        radio->SetImages(a, kNone, D(a), b, kNone, D(b), kNone);
    else
        return;
    // The size comes from the first picture alone, so both pictures of a row should be equally
    // large. A child of another type has already returned and gets no bounds.
    child.setBounds(row.x, row.y, a.getWidth(), a.getHeight());
}

void SetGate(juce::Component& child, const GateRow& row)
{
    // A child that has a gate row's name but another type is left untouched.
    auto* gate = dynamic_cast<WidgetGateButton*>(&child);
    if (gate == nullptr)
        return;
    const auto a = row.image.Load();
    gate->SetImages(a, kNone, D(a), kNone);
    gate->setBounds(row.x, row.y, a.getWidth(), a.getHeight());
}

// The ring is put together from four quarters and a centre. Its size is twice the top-left
// quarter's, so a 100 by 90 quarter makes a ring of 200 by 180; the other quarters are expected to
// match.
void SkinRing(WidgetRingSection& ring, SkinRef tl, SkinRef tr, SkinRef bl, SkinRef br, SkinRef centre, int x, int y)
{
    const auto topLeft = tl.Load();
    ring.SetImages(topLeft, tr.Load(), bl.Load(), br.Load(), centre.Load());
    ring.setBounds(x, y, topLeft.getWidth() * 2, topLeft.getHeight() * 2);
}

// The knobs share all their pictures except face and gauges. Bounds come from the hit picture, not
// the face, so the component covers exactly the area that picture describes.
void SkinKnob(WidgetBigKnob& knob, SkinRef face, juce::Array<juce::Image> gauges, int x, int y)
{
    const auto hit = VORNAX_SKIN(org_003);
    knob.setBounds(x, y, hit.getWidth(), hit.getHeight());
    knob.SetImages(face.Load(), VORNAX_SKIN(rtm_201), VORNAX_SKIN(rtm_200), VORNAX_SKIN(rtm_205), gauges, hit);
}

void SkinPadSliders(WidgetLinearSlider& rotation, WidgetLinearSlider& push, int rx, int ry, int px, int py)
{
    // Bounds first: the slider places its thumb from its size.
    const auto rotationHit = VORNAX_SKIN(org_002);
    const auto pushHit = VORNAX_SKIN(org_001);
    rotation.setBounds(rx, ry, rotationHit.getWidth(), rotationHit.getHeight());
    rotation.SetImages(VORNAX_SKIN(rtm_212), VORNAX_SKIN(rtm_210), rotationHit);
    push.setBounds(px, py, pushHit.getWidth(), pushHit.getHeight());
    push.SetImages(VORNAX_SKIN(rtm_211), VORNAX_SKIN(rtm_209), pushHit);
}

// Paints the slider's well into the plate and then lays the slider over the same spot. Label and
// well positions count from the widget's corner, x and y from the panel's: a plate at 27, 197 with
// its well at 11, 12 shows the well at 38, 209.
void SkinVolume(WidgetVolumeSlider& volume, const juce::Image& plate, juce::Point<int> wellAt, SkinRef labelBack,
                juce::Rectangle<int> label, int x, int y)
{
    // A juce::Image shares its pixels between copies, so drawing straight into the plate would
    // change it for every other holder. createCopy gives this widget its own pixels.
    juce::Image back = plate.createCopy();
    {
        // The inner block ends the Graphics object, and with it the drawing, before the picture is
        // handed on.
        juce::Graphics g(back);
        g.drawImageAt(VORNAX_SKIN(nog_101), wellAt.x, wellAt.y);
    }
    volume.SetImages(back, labelBack.Load(), VORNAX_SKIN(nog_102), VORNAX_SKIN(nog_103));
    const auto well = VORNAX_SKIN(nog_101);
    volume.SetLabelAndSliderBounds(label.getX(), label.getY(), label.getWidth(), label.getHeight(), wellAt.x, wellAt.y,
                                   well.getWidth(), well.getHeight());
    volume.setBounds(x, y, back.getWidth(), back.getHeight());
}
} // namespace

// The flag limits which children are skinned; the background is composed afresh either way. The
// caller has to repaint afterwards.
void PluginEditor::UpdateComponentImageBlack(bool customGroupOnly)
{
    // Covers the panel only, not the custom area below it. The image starts out cleared, so parts
    // that no picture covers stay black.
    backgroundImage = juce::Image(juce::Image::RGB, kWidth, kPanelHeight, true);
    {
        juce::Graphics g(backgroundImage);
        // The body plate goes first because the section pictures are drawn over it.
        g.drawImageAt(SkinImage(ResBlack::nog_001, ResBlack::nog_001Size), 0, 0);
        g.drawImageAt(VORNAX_SKIN(rtm_001), 0, 0);
        g.drawImageAt(VORNAX_SKIN(scn_001), 436, 0);
        g.drawImageAt(VORNAX_SKIN(rls_001), 340, 200);
        g.drawImageAt(VORNAX_SKIN(rls_040), 369, 267);
    }
    // This walks the live child list, so nothing called from ApplySkinRow may add, remove or
    // reorder children.
    for (auto* child : getChildren())
    {
        const bool custom = child->getComponentID() == kGroupCustom;
        if (custom || !customGroupOnly)
            ApplySkinRow(*child);
    }
}

// The name decides before the group does: a button with a table row never reaches its group's Skin
// method, and a branch added there for it would have no effect.
void PluginEditor::ApplySkinRow(juce::Component& child)
{
    const auto& name = child.getName();
    const auto& pairs = PairRows();
    if (auto pair = pairs.find(name); pair != pairs.end())
        return SetPair(child, pair->second);
    const auto& gates = GateRows();
    if (auto gate = gates.find(name); gate != gates.end())
        return SetGate(child, gate->second);

    const auto& id = child.getComponentID();
    if (id == kGroupGlobal)
        SkinGlobal(child);
    else if (id == kGroupRhythm)
        SkinRhythm(child);
    else if (id == kGroupScene)
        SkinScene(child);
    else if (id == kGroupRelease)
        SkinRelease(child);
    else if (id == kGroupCustom)
        SkinCustom(child);
}

void PluginEditor::SkinGlobal(juce::Component& child)
{
    if (&child == &btnLink)
    {
        const auto off = VORNAX_SKIN(nog_011);
        const auto on = VORNAX_SKIN(nog_013);
        // B(B(x)) brightens the picture twice, so the third look is a step brighter than the
        // second. Both link looks, off and on, are built in this way.
        btnLink.SetImages(off, B(off), B(B(off)), on, B(on), B(B(on)), VORNAX_SKIN(nog_012));
        // A fixed size, not the picture's. The settings button has the same corner and width but a
        // height of 53.
        btnLink.setBounds(769, 0, 31, 100);
    }
    else if (&child == &btnSettings)
    {
        const auto image = VORNAX_SKIN(nog_010);
        btnSettings.SetImages(image, B(image), ImageCustomizer::CreateBrightImage(B(image), 1.0f), kNone);
        btnSettings.setBounds(769, 0, 31, 53);
    }
    else if (&child == &dispInputPeakMeter || &child == &dispOutputPeakMeter)
    {
        // The address comparison above has already proved the type, so no dynamic_cast is needed.
        auto& meter = static_cast<WidgetPeakMeter&>(child);
        const auto led = VORNAX_SKIN(nog_040);
        meter.SetImages(led);
        meter.setBounds(&child == &dispInputPeakMeter ? 378 : 419, 17, led.getWidth(), led.getHeight());
    }
    else if (&child == &dispBpm7Seg)
    {
        // The position in this array tells the widget which segment a picture is, so the entries
        // must not be sorted by resource name.
        const juce::Image segments[WidgetBlinkDigits::kSegments] = {
            VORNAX_SKIN(nog_073), VORNAX_SKIN(nog_076), VORNAX_SKIN(nog_077), VORNAX_SKIN(nog_075),
            VORNAX_SKIN(nog_072), VORNAX_SKIN(nog_071), VORNAX_SKIN(nog_074)};
        dispBpm7Seg.SetImages(segments, VORNAX_SKIN(nog_070), kBpmDigitWidth);
        // The width holds three digits of kBpmDigitWidth, 3 times 20. customPopup gets the same
        // rectangle so that it covers the digits exactly; change both together.
        dispBpm7Seg.setBounds(371, 47, 60, 29);
    }
    else if (&child == &customPopup)
        customPopup.setBounds(371, 47, 60, 29);
    else if (&child == &btnSignalFlow)
        btnSignalFlow.setBounds(364, 166, 72, 73);
    else if (&child == &windowSettings)
        windowSettings.setTopLeftPosition(0, 0);
}

void PluginEditor::SkinRhythm(juce::Component& child)
{
    // SkinRing takes the bottom-left quarter before the bottom-right one, which is why the fourth
    // resource name comes after the fifth here and in the scene ring. The push slider has no
    // branch of its own: SkinPadSliders places it when the rotation slider's turn comes.
    if (&child == &dispRhythmRing)
        SkinRing(dispRhythmRing, REF(rtm_002), REF(rtm_003), REF(rtm_005), REF(rtm_004), REF(rtm_006), 54, 26);
    else if (&child == &rtmKnob)
        SkinKnob(rtmKnob, REF(rtm_202), {VORNAX_SKIN(rtm_204), VORNAX_SKIN(rtm_203)}, 127, 97);
    else if (&child == &sldRytmKnobRot)
        SkinPadSliders(sldRytmKnobRot, sldRytmKnobPush, 141, 144, 174, 111);
    else if (&child == &dispRhythmAssistLine)
        dispRhythmAssistLine.setBounds(127, 97, 160, 160);
    else if (&child == &sldCommOscVol)
        SkinVolume(sldCommOscVol, VORNAX_SKIN(nog_100), {11, 12}, REF(rtm_007), {6, 121, 29, 13}, 27, 197);
    else if (&child == &dispOverdubBeat)
    {
        // This works out as the picture's width plus 6, a margin of 3 on each side: a picture 10
        // wide gives a dot of 16. The path starts at 0, 0 because it is in the component's own
        // coordinates.
        const float d = (float(VORNAX_SKIN(rtm_030).getWidth()) * 0.5f + 3.0f) * 2.0f;
        juce::Path dot;
        dot.addEllipse(0.0f, 0.0f, d, d);
        dispOverdubBeat.setPath(dot);
        dispOverdubBeat.setBounds(87, 129, int(d), int(d));
    }
    else if (&child == &btnOverdub)
    {
        // True while bit 2 of the overdub value is clear: 0 and 1 give true, 2 and 3 give false.
        const bool modeLook = (HostInt(HOST_PARAM_OVERDUB) & 2) == 0;
        // Has to come before setBounds, as the button takes its size from the rectangle returned.
        const auto r = UpdateOverdubButtonImage(modeLook);
        btnOverdub.setBounds(90, 132, r.getWidth(), r.getHeight());
    }
}

// Knob, sliders and assist line sit 387 to the right of their rhythm counterparts at the same
// heights: 127 becomes 514, 141 becomes 528 and 174 becomes 561. Move the four together, or the
// thumbs and lines no longer fit the knob's face.
void PluginEditor::SkinScene(juce::Component& child)
{
    if (&child == &dispSceneRing)
        SkinRing(dispSceneRing, REF(scn_002), REF(scn_003), REF(scn_005), REF(scn_004), REF(scn_006), 443, 26);
    else if (&child == &btnScnKnob)
        SkinKnob(btnScnKnob, REF(scn_300), {VORNAX_SKIN(rtm_204), VORNAX_SKIN(scn_301), VORNAX_SKIN(scn_303)}, 514, 97);
    else if (&child == &sldScnKnobRot)
        SkinPadSliders(sldScnKnobRot, sldScnKnobPush, 528, 144, 561, 111);
    else if (&child == &dispSceneAssistLine)
        dispSceneAssistLine.setBounds(514, 97, 160, 160);
    else if (&child == &sldNoiseVol)
        SkinVolume(sldNoiseVol, VORNAX_SKIN(nog_104), {10, 28}, REF(scn_007), {5, 6, 29, 13}, 721, 42);
}

void PluginEditor::SkinRelease(juce::Component& child)
{
    if (&child == &btnRlsFxOn)
    {
        const auto image = VORNAX_SKIN(rls_030);
        // Darkened by its own amount of 1.5 instead of the 0.25 that D applies, so D can't be used
        // here.
        btnRlsFxOn.SetImages(image, kNone, ImageCustomizer::CreateDarkImage(image, kRlsOnDarkAmount), kNone);
        btnRlsFxOn.setBounds(369, 275, image.getWidth(), image.getHeight());
    }
}

void PluginEditor::SkinCustom(juce::Component& child)
{
    // The tab area fills the strip below the panel picture, from kPanelHeight down to
    // kWithAreaHeight, over the full width.
    if (&child == customAreaTab.get())
        customAreaTab->setBounds(0, kPanelHeight, kWidth, kWithAreaHeight - kPanelHeight);
}
