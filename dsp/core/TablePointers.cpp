// Where the sections find the engine's constant tables.
#include "PluginBase.h"
#include "rhythm/RytmfxLevelTable.h"
#include "scene/ResonantDesign.h"
#include "scene/ReverbTables.h"

// Fills one struct, returned by value, with the rhythm level table's data pointer and the scene
// reverb and crush tables.
PluginBase::TablePointers PluginBase::EngineTables()
{
    // The empty braces matter: a plain pointer member left without an assignment below is null,
    // not indeterminate.
    TablePointers tables{};
    tables.g_rytmfx_osc_level_t = g_rytmfx_osc_level_t.data();
    tables.scene_rvb_bpf_in_t = vornax::scene_rvb_bpf_in_t;
    tables.scene_rvb_lpf_t = vornax::scene_rvb_lpf_t;
    tables.scene_rvb_hpf_t = vornax::scene_rvb_hpf_t;
    tables.scene_rvb_bpf_t = vornax::scene_rvb_bpf_t;
    tables.scene_crush_hpf_iir2_t = vornax::SceneCrushHpfTable();
    tables.scene_crush_hpffb_iir1_t = vornax::SceneCrushHpfFbTable();
    return tables;
}
