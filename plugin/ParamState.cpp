// The saved state: what the host stores with its project and hands back on load or preset recall.
#include "MessageThread.h"
#include "ParamManager.h"
#include "StateChunk.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kNudgeStep = BeatManager::kNudgeStep;
// The largest nudge in whole steps within the beat clock's range: +-0.9975 beat.
constexpr int kNudgeMax = BeatManager::kNudgeLimit / kNudgeStep * kNudgeStep;

bool IsSavedType(int type) { return type == PARAM_TYPE_VALUE || type == PARAM_TYPE_BUTTON; }

/** Reads a section's tag and byte count; the section's data must follow in full. */
bool OpenSection(StateChunk::Reader& in, const char* tag, std::uint32_t bytes)
{
    std::uint32_t count = 0;
    return in.Tag(tag) && in.U32(count) && count == bytes && in.Remaining() >= bytes;
}
} // namespace

/** One restore from a chunk, section by section; any failed check ends it. */
class ParamManager::StateRestore
{
public:
    StateRestore(ParamManager& m, const juce::MemoryBlock& block) : model(m), in(block.getData(), block.getSize()) {}

    void Run()
    {
        std::uint32_t length = 0;
        if (!in.U32(length) || length != in.Remaining())
            return;
        if (!RestoreHostSection() || !RestoreInternalSection() || !RestoreSettings())
            return;
        RestoreLink();
        model.editorFollowPending.store(true);
        if (vornax::OnMessageThread())
            model.FollowRestoreInEditor();
    }

private:
    bool RestoreHostSection()
    {
        if (!OpenSection(in, StateChunk::kHostTag, SectionBytes(model.savedHostCount)))
            return false;
        for (int i = 0; i < HOST_PARAM_NONE; ++i)
        {
            const auto index = static_cast<HostParamIndex_t>(i);
            float x = 0.0f;
            if (!IsSavedType(model.host(index).GetParamType()) || !in.F32(x))
                continue;
            // Out-of-range values are ignored there, as they are from the host.
            if (!std::isfinite(x))
                continue;
            const int before = model.GetHostParamInt(index);
            model.SetHostParamFloat(index, x);
            if (model.GetHostParamInt(index) != before)
                TellHost(index);
        }
        return true;
    }

    /** Hosts that keep their own view of the parameters (LV2) learn the restored value; the
        value itself is already set, so the host is not asked to set it again. */
    void TellHost(HostParamIndex_t index)
    {
        if (auto* parameter = model.HostParameterObject(index))
            parameter->sendValueChangedMessageToListeners(model.GetHostParamFloat(index));
    }

    bool RestoreInternalSection()
    {
        if (!OpenSection(in, StateChunk::kInternalTag, SectionBytes(model.savedInternalCount)))
            return false;
        for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
        {
            const auto index = static_cast<InternalParamIndex_t>(i);
            float x = 0.0f;
            if (!IsSavedType(model.internal(index).GetParamType()) || !in.F32(x) || !std::isfinite(x))
                continue;
            const int v = InternalValue(index, x);
            // Link takes its final value once the settings are known.
            if (index == INTERNAL_PARAM_LINK)
                savedLink = v;
            else
                model.SetInternalParamInt(index, v, true);
        }
        // The clock takes exactly the restored nudge, whatever it held before.
        const int nudge = model.GetInternalParamInt(INTERNAL_PARAM_NUDGE);
        model.SetNudgeValue(NUDGE_RESET, 0);
        model.SetNudgeValue(NUDGE_ADD, nudge / kNudgeStep);
        return true;
    }

    bool RestoreSettings()
    {
        if (!OpenSection(in, StateChunk::kSettingsTag, StateChunk::kSettingsBytes))
            return false;
        std::uint8_t mode = 0;
        std::int32_t page = 0;
        std::uint8_t listening = 0;
        std::int32_t colour = 0;
        in.U8(mode);
        in.I32(page);
        in.U8(listening);
        in.I32(colour);
        // The editor follows on the message thread.
        model.customMode.store(mode != 0);
        const bool knownPage = page >= FX_CUSTOM_SELECT_RHYTHM && page <= FX_CUSTOM_SELECT_RELEASE;
        model.SetCustomFxSelect(knownPage ? static_cast<FxCustomSelect_t>(page) : FX_CUSTOM_SELECT_RHYTHM);
        model.SetPlugAndPlayState(listening != 0);
        // Black is the only skin colour there is: any other value is unknown and becomes Black.
        model.SetGuiModelColour(MODEL_COLOUR_BLACK);
        return true;
    }

    void RestoreLink()
    {
        // A live link stays: the unit would go on talking to an instance that ignores it. A
        // state saved while the link was only wanted (every fresh instance's, also the default
        // state some hosts load into each new instance) leaves the instance's own request alone.
        const int current = model.GetInternalParamInt(INTERNAL_PARAM_LINK);
        if (current == LINK_STATE_LINKED || savedLink == LINK_STATE_WAITING)
            return;
        // A state saved while linked asks for the link again at the next connection event.
        const bool wanted = savedLink == LINK_STATE_LINKED && model.IsHidConnect();
        model.SetInternalParamInt(INTERNAL_PARAM_LINK, wanted ? LINK_STATE_WAITING : LINK_STATE_UNLINKED, true);
    }

    static std::uint32_t SectionBytes(int count)
    {
        return static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(StateChunk::kWordBytes);
    }

    /** The integer that a saved host view x stands for, rounded to nearest and within range. */
    int InternalValue(InternalParamIndex_t index, float x) const
    {
        const auto& element = model.internal(index);
        const double min = element.GetMinParamInt();
        const double max = element.GetMaxParamInt();
        const double v = min + static_cast<double>(x) * (max - min);
        // Nudge is saved on its table's scale but holds the clock's count, in whole steps.
        if (index == INTERNAL_PARAM_NUDGE)
        {
            const double count = std::clamp(v, -static_cast<double>(kNudgeMax), static_cast<double>(kNudgeMax));
            return static_cast<int>(std::lround(count / kNudgeStep)) * kNudgeStep;
        }
        return static_cast<int>(std::lround(std::clamp(v, min, max)));
    }

    ParamManager& model;
    StateChunk::Reader in;
    int savedLink = LINK_STATE_WAITING;
};

void ParamManager::GetAllParamState(juce::MemoryBlock& block) const
{
    StateChunk::Writer out(block);
    const std::size_t start = out.Position();
    out.U32(0);

    out.Tag(StateChunk::kHostTag);
    out.U32(static_cast<std::uint32_t>(savedHostCount) * StateChunk::kWordBytes);
    for (const auto& element : hostParams)
        if (IsSavedType(element->GetParamType()))
            out.F32(element->GetCurrentParamFloat());

    out.Tag(StateChunk::kInternalTag);
    out.U32(static_cast<std::uint32_t>(savedInternalCount) * StateChunk::kWordBytes);
    for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
    {
        const auto& element = internal(static_cast<InternalParamIndex_t>(i));
        if (!IsSavedType(element.GetParamType()))
            continue;
        // The nudge is the clock's own count, also when it changed behind the model's back.
        const bool clockNudge = i == INTERNAL_PARAM_NUDGE && beatManager != nullptr;
        const int v = clockNudge ? beatManager->GetNudgeCount() : element.GetCurrentParamInt();
        out.F32(element.ConvertIntToHostScaling(v));
    }

    out.Tag(StateChunk::kSettingsTag);
    out.U32(StateChunk::kSettingsBytes);
    out.U8(IsCustomMode() ? 1 : 0);
    out.I32(GetCustomFxSelect());
    out.U8(IsPlugAndPlayOn() ? 1 : 0);
    out.I32(GetGuiModelColour());

    out.PatchU32(start, static_cast<std::uint32_t>(out.Position() - start - StateChunk::kWordBytes));
}

void ParamManager::SetAllParamState(const juce::MemoryBlock& block) { StateRestore(*this, block).Run(); }

void ParamManager::FollowRestoreInEditor()
{
    if (!editorFollowPending.exchange(false))
        return;
    const EditorLink::Use gui(editor);
    if (!gui)
        return; // an editor opened later reads the model itself
    SetCustomModeOn(IsCustomMode());
    gui->ShowCustomPage(GetCustomFxSelect());
    UpdateGuiFromParam(true);
}
