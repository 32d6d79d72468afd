// The settings that the saved state carries besides the parameters: the custom area's mode and
// page and the skin colour.
#include "ParamManager.h"

void ParamManager::SetCustomModeOn(bool on)
{
    customMode.store(on);
    const EditorLink::Use gui(editor);
    if (gui)
        gui->SetCustomArea(on);
}

void ParamManager::SetCustomFxSelect(FxCustomSelect_t page)
{
    const bool known =
        page == FX_CUSTOM_SELECT_RHYTHM || page == FX_CUSTOM_SELECT_SCENE || page == FX_CUSTOM_SELECT_RELEASE;
    customFxSelect.store(known ? page : FX_CUSTOM_SELECT_RHYTHM);
}

void ParamManager::SetGuiModelColour(ModelColour_t colour)
{
    // Black is the only skin there is.
    guiModelColour.store(colour == MODEL_COLOUR_BLACK ? colour : MODEL_COLOUR_BLACK);
}
