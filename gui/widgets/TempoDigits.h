#pragma once

#include "gui/widgets/WidgetBlinkDigits.h"

/** How the tempo display shows a tempo given in hundredths of a BPM. */
namespace TempoDigits
{
/** The highest whole tempo the three digits can show. */
constexpr int kMaxWholeBpm = 999;

/** The whole tempo shown for bpmX100: rounded (a followed host tempo) or truncated, at most 999. */
int WholeBpm(int bpmX100, bool rounded);

/** The whole tempo on all three digits, without a decimal point. */
void ShowWhole(WidgetBlinkDigits& digits, int bpmX100, bool rounded);

/** Only the tenths, after the second digit's point: "  .5" for 128.5 BPM. */
void ShowTenths(WidgetBlinkDigits& digits, int bpmX100);
} // namespace TempoDigits
