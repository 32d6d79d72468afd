/*
 * Supplies the constant data the parameter model works from: type, default, name and range of each
 * host and internal parameter, the timers that end host gestures, two volume curves and a voice
 * type conversion. Parameter rows carry no index, so their position is what ties them to
 * HostParamIndex_t and InternalParamIndex_t; a row and its enumerator have to move together. The
 * types also shape the saved state, where PARAM_TYPE_VALUE and PARAM_TYPE_BUTTON rows take one
 * word each in table order. Adding such a row or changing its saved status alters the section's
 * byte count, and a restore rejects a chunk whose count differs.
 */
#include "ParamTables.h"

// clang-format off
const ParamTableRecord gHostParaTable[HOST_PARAM_NONE] = {
    { PARAM_TYPE_BUTTON,         1,     "Auto",          0,    1     },
    { PARAM_TYPE_VALUE,          12000, "InternalBpm",   4000, 99999 },
    { PARAM_TYPE_VALUE,          1,     "SignalFlow",    0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmRoll",      0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmTrans",     0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmAdd",       0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmRevDelay",  0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmOffset",    0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmKick",      0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmSnare",     0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmClap",      0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmHihat",     0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "RytmCymbal",    0,    1     },
    { PARAM_TYPE_VALUE,          0,     "RytmKnobRot",   0,    255   },
    { PARAM_TYPE_VALUE,          0,     "RytmKnobPush",  0,    255   },
    { PARAM_TYPE_VALUE,          0,     "Overdub",       0,    6     },
    { PARAM_TYPE_BUTTON,         0,     "ScnMod",        0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnEcho",       0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnNoise",      0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnSpiralUp",   0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnReverbUp",   0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnHpf",        0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnLpf",        0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnZip",        0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnSpiralDown", 0,    1     },
    { PARAM_TYPE_BUTTON,         0,     "ScnReverbDown", 0,    1     },
    { PARAM_TYPE_VALUE,          0,     "ScnKnobRot",    0,    255   },
    { PARAM_TYPE_VALUE,          0,     "ScnKnobPush",   0,    255   },
    { PARAM_TYPE_VALUE,          6,     "AddFxBeat",     1,    6     },
    { PARAM_TYPE_BUTTON,         0,     "AddFxOn",       0,    1     },
    { PARAM_TYPE_VALUE,          2,     "RlsFxSelect",   1,    3     },
    { PARAM_TYPE_BUTTON_UNSAVED, 0,     "RlsOn",         0,    1     },
};

// The saved state keeps these values as a position within min..max, so changing a range shifts
// what existing states restore to: 0.5 on -9..3 comes back as -3. Nudge uses -99..99 only as that
// scale; on restore its count is held to the beat clock's own limit instead.
const ParamTableRecord gInternalParaTable[INTERNAL_PARAM_NONE] = {
    { PARAM_TYPE_VALUE,         2, "Link",                1,   3  },
    { PARAM_TYPE_VALUE_UNSAVED, 0, "InputPeakMeter",      0,   20 },
    { PARAM_TYPE_VALUE_UNSAVED, 0, "OutputPeakMeter",     0,   20 },
    { PARAM_TYPE_VALUE_UNSAVED, 0, "Disp7Seg",            0,   2  },
    { PARAM_TYPE_VALUE,         0, "Nudge",               -99, 99 },
    { PARAM_TYPE_VALUE,         0, "OverdubBeat",         0,   1  },
    { PARAM_TYPE_VALUE,         0, "RytmCommInstVol",     -9,  3  },
    { PARAM_TYPE_VALUE,         2, "RytmKickCustom",      1,   6  },
    { PARAM_TYPE_VALUE,         2, "RytmSnareCustom",     1,   6  },
    { PARAM_TYPE_VALUE,         2, "RytmClapCustom",      1,   6  },
    { PARAM_TYPE_VALUE,         1, "RytmHihatCustom",     1,   6  },
    { PARAM_TYPE_VALUE,         1, "RytmCymbalCustom",    1,   6  },
    { PARAM_TYPE_VALUE,         0, "RytmKickVol",         -9,  3  },
    { PARAM_TYPE_VALUE,         0, "RytmSnareVol",        -9,  3  },
    { PARAM_TYPE_VALUE,         0, "RytmClapVol",         -9,  3  },
    { PARAM_TYPE_VALUE,         0, "RytmHihatVol",        -9,  3  },
    { PARAM_TYPE_VALUE,         0, "RytmCymbalVol",       -9,  3  },
    { PARAM_TYPE_VALUE,         0, "ScnNoiseVol",         -8,  16 },
    { PARAM_TYPE_VALUE,         1, "ScnModCustom",        1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnEchoCustom",       1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnNoiseCustom",      1,   4  },
    { PARAM_TYPE_VALUE,         1, "ScnSpiralUpCustom",   1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnReverbUpCustom",   1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnHpfCustom",        1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnLpfCustom",        1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnZipCustom",        1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnSpiralDownCustom", 1,   2  },
    { PARAM_TYPE_VALUE,         1, "ScnReverbDownCustom", 1,   2  },
    { PARAM_TYPE_VALUE,         3, "RlsFx1Custom",        1,   9  },
    { PARAM_TYPE_VALUE,         3, "RlsFx2Custom",        1,   8  },
    { PARAM_TYPE_VALUE,         3, "RlsFx3Custom",        1,   9  },
};

// The ids have to stay clear of those that timerCallback handles by name and of the volume repeats
// 1009..1014, because this table is searched last. The tempo's 1500 ms equals the tap timeout of
// 1500000 µs, so one run of taps stays within one host gesture.
const NoHoldControlTimerRecord gNoHoldControlTimerTable[kNoHoldControlCount] = {
    { HOST_PARAM_INTERNAL_BPM,  1003, 1500 },
    { HOST_PARAM_RYTM_KNOB_ROT, 1004, 300  },
    { HOST_PARAM_RYTM_KNOB_PUSH,1005, 300  },
    { HOST_PARAM_SCN_KNOB_ROT,  1006, 300  },
    { HOST_PARAM_SCN_KNOB_PUSH, 1007, 300  },
};

namespace ParamTables
{
// Each entry is about 1.26 times the one before. A volume range of -9..3 plus
// kCommonOscVolumeOffset covers exactly the indices 0..12: -9 gives 16, 0 gives 127 and 3 gives
// 255.
const unsigned short CommonOscVolume[kCommonOscVolumeCount] = {
    16, 20, 25, 32, 40, 51, 64, 81, 101, 127, 160, 202, 255,
};

// Steps of 5 up to 40, then of 10 up to 250, and 255 at the end. With kNoiseVolumeOffset added,
// ScnNoiseVol's -8..16 becomes 0..24, which runs from silence through 40 at volume 0 to 200.
const unsigned short NoiseVolume[kNoiseVolumeCount] = {
    0, 5, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 100, 110,
    120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 255,
};
// clang-format on

int MapVoiceType(int type)
{
    // Indexed by type - 2. Together with type 1, which gives 1, the types 1..6 map to 1, 0, 2, 4,
    // 3, 5, so no two of them share an engine type.
    static constexpr int kEngineTypeOfType2To6[] = {0, 2, 4, 3, 5};
    // Keeps the index within the five entries; type 1 takes this path as a regular case, not only
    // as a fallback.
    if (type < 2 || type > 6)
        return 1;
    return kEngineTypeOfType2To6[type - 2];
}
} // namespace ParamTables
