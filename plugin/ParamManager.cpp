/*
 * Builds the model from the two parameter tables and takes it down again. The constructor creates
 * the elements, derives the command words from the table defaults and starts the delivery last,
 * because the pump calls back into the finished model. The destructor goes the other way:
 * delivery, timers, then the link.
 */
#include "ParamManager.h"
#include "ParamDeliveryPump.h"

#include "PluginProcessor.h"

namespace
{
constexpr int kVoiceSpareFirstWord = 62;
// The spare words start at 62, so more than ten voices would run into these.
constexpr int kVoiceVolumeFirstWord = 72;
constexpr unsigned short kVoiceSpareValue = 1;
constexpr unsigned short kVoiceVolumeInitial = 255;

bool IsSavedType(int type) { return type == PARAM_TYPE_VALUE || type == PARAM_TYPE_BUTTON; }
} // namespace

std::unique_ptr<ParamElement> ParamManager::CreateElement(const ParamTableRecord& record)
{
    std::unique_ptr<ParamElement> element;
    switch (record.type)
    {
        case PARAM_TYPE_VALUE:
        case PARAM_TYPE_VALUE_UNSAVED: element = std::make_unique<ParamElement>(); break;
        case PARAM_TYPE_BUTTON:
        case PARAM_TYPE_BUTTON_UNSAVED: element = std::make_unique<ParamButton>(); break;
        // host() and internal() dereference without a check, so a table record of another type
        // must not occur.
        default: return nullptr;
    }
    element->SetParams(record.type, record.defaultValue, record.name, record.min, record.max);
    return element;
}

ParamManager::ParamManager()
{
    instanceUuid = juce::Uuid();

    for (auto& w : commandWords)
        w.store(0, std::memory_order_relaxed);
    for (int i = 0; i < kDrumVoiceCount; ++i)
    {
        SetCommandWord(kVoiceSpareFirstWord + i, kVoiceSpareValue);
        SetCommandWord(kVoiceVolumeFirstWord + i, kVoiceVolumeInitial);
    }

    for (int i = 0; i < HOST_PARAM_NONE; ++i)
    {
        hostParams[static_cast<size_t>(i)] = CreateElement(gHostParaTable[i]);
        if (IsSavedType(gHostParaTable[i].type))
            ++savedHostCount;
    }
    for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
    {
        internalParams[static_cast<size_t>(i)] = CreateElement(gInternalParaTable[i]);
        if (IsSavedType(gInternalParaTable[i].type))
            ++savedInternalCount;
    }

    // A separate pass, since an element must hold its value before its words are written.
    for (int i = 0; i < HOST_PARAM_NONE; ++i)
        SetDspCommandArray(static_cast<HostParamIndex_t>(i), gHostParaTable[i].defaultValue);
    for (int i = 0; i < INTERNAL_PARAM_NONE; ++i)
        SetDspCommandArray(static_cast<InternalParamIndex_t>(i), gInternalParaTable[i].defaultValue);

    StartDelivery();
}

ParamManager::~ParamManager()
{
    // Stopped first, so a pending timer request cannot restart a timer stopped below.
    StopDelivery();
    for (int id = kTimerFirst; id <= kTimerLast; ++id)
        if (clock->IsTimerRunning(id))
            clock->StopTimer(id);

    DetachHid();
}

void ParamManager::SetAudioProcessor(juce::AudioProcessor* p)
{
    processor = p;
    // Null for a processor of another type; processor alone is enough to reach the host's
    // parameter objects.
    pluginProcessor = dynamic_cast<PluginProcessor*>(p);
}

void ParamManager::SetBeatManagerPointer(BeatManager* b)
{
    // Null is ignored here; SetNullPointerForBeatManager does the clearing.
    if (b != nullptr)
        beatManager = b;
}
