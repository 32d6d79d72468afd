#pragma once

#include "ParamTypes.h"

/** One record of a parameter table. */
struct ParamTableRecord
{
    int type;
    int defaultValue;
    const char* name;
    int min;
    int max;
};

extern const ParamTableRecord gHostParaTable[HOST_PARAM_NONE];
extern const ParamTableRecord gInternalParaTable[INTERNAL_PARAM_NONE];

/** A control with no release event whose host gesture ends by timer. */
struct NoHoldControlTimerRecord
{
    int hostParam;
    int timerId;
    int milliseconds;
};

constexpr int kNoHoldControlCount = 5;
extern const NoHoldControlTimerRecord gNoHoldControlTimerTable[kNoHoldControlCount];

namespace ParamTables
{
constexpr int kCommonOscVolumeCount = 13;
constexpr int kCommonOscVolumeOffset = 9;
constexpr int kNoiseVolumeCount = 31;
constexpr int kNoiseVolumeOffset = 8;

extern const unsigned short CommonOscVolume[kCommonOscVolumeCount];
extern const unsigned short NoiseVolume[kNoiseVolumeCount];

/** Engine voice type of a kick, snare or clap type 1..6 (1 for anything else). */
int MapVoiceType(int type);
} // namespace ParamTables
