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

void ParamManager::SetCustomFxSelect(FxCustomSelect_t page) { customFxSelect.store(page); }

void ParamManager::SetGuiModelColour(ModelColour_t colour) { guiModelColour.store(colour); }
