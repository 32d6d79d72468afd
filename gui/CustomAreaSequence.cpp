/*
 * Moves one state variable through the show and hide sequence, driven by the request, the end of a
 * resize and the end of a fade. Each callback starts the next step, and one that does not fit the
 * current state changes nothing.
 */
#include "gui/CustomAreaSequence.h"

CustomAreaSequence::CustomAreaSequence(Stage& s) : stage(s) {}

void CustomAreaSequence::SetCustomArea(bool show)
{
    const int height = stage.GetEditorHeight();
    if (show && height == kPanelHeight)
    {
        stage.SetTabAlpha(0.0f);
        // Must be set before SetEditorHeight, which calls Resized() before it returns; otherwise
        // Resized() would not see the growing state and the tab would stay at alpha 0. The
        // shrinking state below follows the same order.
        state = CUSTOM_AREA_STATE_GROWING;
        stage.SetEditorHeight(kWithAreaHeight);
    }
    else if (show && height == kWithAreaHeight && state == CUSTOM_AREA_STATE_FADING_OUT)
    {
        // Shown again while it fades out: fade back in rather than shrink with nothing shown.
        state = CUSTOM_AREA_STATE_FADING_IN;
        stage.FadeTabTo(1.0f);
    }
    else if (show && state == CUSTOM_AREA_STATE_FADING_IN)
        return; // already on its way in
    else if (!show && height == kWithAreaHeight)
    {
        state = CUSTOM_AREA_STATE_FADING_OUT;
        stage.FadeTabTo(0.0f);
    }
    else
        state = CUSTOM_AREA_STATE_IDLE;
}

void CustomAreaSequence::Resized()
{
    if (state == CUSTOM_AREA_STATE_GROWING)
    {
        state = CUSTOM_AREA_STATE_FADING_IN;
        stage.FadeTabTo(1.0f);
    }
    else if (state == CUSTOM_AREA_STATE_SHRINKING)
        state = CUSTOM_AREA_STATE_IDLE;
}

void CustomAreaSequence::FadeFinished()
{
    if (state == CUSTOM_AREA_STATE_FADING_IN)
        state = CUSTOM_AREA_STATE_IDLE;
    else if (state == CUSTOM_AREA_STATE_FADING_OUT)
    {
        state = CUSTOM_AREA_STATE_SHRINKING;
        stage.SetEditorHeight(kPanelHeight);
    }
}
