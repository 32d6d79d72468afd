#pragma once

#include "PluginBase.h"

/**
    The one engine object: PluginBase with its constant-table pointers and the bridges to the
    processor. About 16 MB: allocate it once on the heap, never on the stack, and call
    InitBuffer() before the first frame.
*/
class PluginDSP : public PluginBase
{
public:
    /** Constant tables the sections read through the object; each table's section stores its
        address in the constructor. */
    struct TablePointers
    {
        const float* g_rytmfx_osc_level_t;
        const float* scene_rvb_bpf_in_t;
        const float* scene_rvb_lpf_t;
        const float* scene_rvb_hpf_t;
        const float* scene_rvb_bpf_t;
        const float* scene_crush_hpf_iir2_t;
        const float* scene_crush_hpffb_iir1_t;
    };

    PluginDSP();
    PluginDSP(const PluginDSP&) = delete;
    PluginDSP& operator=(const PluginDSP&) = delete;

    /** Takes the frame's input (kFrameSize samples per channel) and raises inputPeak. */
    void CopyInputBuf(const float* left, const float* right);
    /** Hands the frame's output (kFrameSize samples per channel) to the processor. */
    void CopyOutputBuf(float* left, float* right) const;
    /** Last call of a processed frame: publishes the meters on every 16th call. */
    void EtcSetLevelMeter();

    TablePointers tablePointers;
};
