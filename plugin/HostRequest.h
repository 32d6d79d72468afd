#pragma once

#include "BoundedMpscQueue.h"
#include "ParamTypes.h"

/**
    One request to the host, raised on any thread and carried out on the message thread in the
    order of the queue: gestures and value changes reach the host only from there.
*/
struct HostRequest
{
    enum Kind : int
    {
        kBeginGesture,    ///< begin the parameter's gesture unless it is open
        kSetParam,        ///< set the parameter to value, notifying the host
        kSetParamFromTap, ///< as kSetParam, for the tempo tap tempo measured: the tap goes on
        kEndGesture,      ///< end the gesture; value non-zero also ends its related group
        kPostTempo,       ///< post the latest followed host tempo (the value is held aside)
        kReportValue      ///< tell the wrappers the value the parameter applies, without a gesture
    };

    Kind kind = kBeginGesture;
    HostParamIndex_t index = HOST_PARAM_NONE;
    int value = 0;
};

/** Room for far more requests than the message thread ever lags behind. */
using HostRequestQueue = BoundedMpscQueue<HostRequest, 4096>;
