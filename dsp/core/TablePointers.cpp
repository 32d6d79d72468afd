// Where the sections find the engine's constant tables.
#include "PluginBase.h"
#include "rhythm/RytmfxLevelTable.h"
#include "scene/ResonantDesign.h"

PluginBase::TablePointers PluginBase::EngineTables()
{
    TablePointers tables{};
    tables.g_rytmfx_osc_level_t = g_rytmfx_osc_level_t.data();
    tables.scene_crush_hpf_iir2_t = vornax::SceneCrushHpfTable();
    tables.scene_crush_hpffb_iir1_t = vornax::SceneCrushHpfFbTable();
    return tables;
}
