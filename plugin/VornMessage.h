#pragma once

#include "ParamTypes.h"

#include <juce_events/juce_events.h>

/** What a VornMessage asks the message thread to do. */
enum VornMessageId_t
{
    VORN_MSG_SET_PARAM = 0,   ///< set the host parameter to the value, notifying the host
    VORN_MSG_END_GESTURE = 1, ///< end the parameter's gesture; a non-zero value also ends its group
};

/** A change of a host parameter that the plug-in itself wants, applied on the message thread. */
class VornMessage : public juce::Message
{
public:
    VornMessage(HostParamIndex_t i, int v, VornMessageId_t messageId) : index(i), value(v), id(messageId) {}

    const HostParamIndex_t index;
    const int value;
    const VornMessageId_t id;
};

/** For a rhythm button or Overdub: take the value from the rhythm-section mode state; for any
    other parameter: post only the related corrections. */
constexpr int PARAM_VALUE_FROM_MODE_STATE = -30002;
/** Post nothing. */
constexpr int PARAM_VALUE_NO_ACTION = -30001;
/** What the editor reports for a parameter it does not show. */
constexpr int PARAM_VALUE_NONE = -30000;

/** The kind of editor widget that reports a change. */
enum ComponentType_t
{
    COMPONENT_TYPE_TOGGLE = 0,
    COMPONENT_TYPE_STEP = 2,
    COMPONENT_TYPE_RADIO = 3,
    COMPONENT_TYPE_GATE = 4,
    COMPONENT_TYPE_SLIDER = 5,
    COMPONENT_TYPE_LABEL = 6
};

/** The kinds of message queued to the editor. */
enum GuiMessageId_t
{
    GUI_MSG_HOST_PARAM = 0x20009001,
    GUI_MSG_FX_GROUP = 0x20009002,
    GUI_MSG_INTERNAL_PARAM = 0x20009003,
    GUI_MSG_LINK_ENABLE = 0x20009004,
    GUI_MSG_FORCED_DOWN = 0x20009005,
    GUI_MSG_ILLUMINATION = 0x20009006
};

// The texts of GUI_MSG_ILLUMINATION that the editor acts on; any other text is shown as a popup.
constexpr const char* kRhythmLampText = "RTM_ILM";
constexpr const char* kOverdubLampText = "OVD_ILM";
constexpr const char* kReleaseArmedLamp = "RLS_URA";
constexpr const char* kReleaseFadeText = "RLS_FO";
