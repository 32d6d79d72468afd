/*
 * Splits a tempo in hundredths of a BPM into what three digits can show: the whole part, or the
 * tenths alone.
 */
#include "gui/widgets/TempoDigits.h"

namespace TempoDigits
{
int WholeBpm(int bpmX100, bool rounded)
{
    // 12850 gives 129 when rounded (128.5 + 0.5 = 129.0) and 128 when truncated.
    const int whole = rounded ? int(bpmX100 / 100.0 + 0.5) : bpmX100 / 100;
    // A followed tempo of 999.5 or more rounds to 1000, which three digits would show as "100".
    return juce::jmin(whole, kMaxWholeBpm);
}

void ShowWhole(WidgetBlinkDigits& digits, int bpmX100, bool rounded)
{
    digits.SetDisplayText(juce::String(WholeBpm(bpmX100, rounded)), WidgetBlinkDigits::DIGIT_ALL);
    digits.SetDecimalPoint(WidgetBlinkDigits::DECIMAL_POINT_NONE);
}

void ShowTenths(WidgetBlinkDigits& digits, int bpmX100)
{
    digits.SetDisplayText(" ", WidgetBlinkDigits::DIGIT_FIRST);
    digits.SetDisplayText(" ", WidgetBlinkDigits::DIGIT_SECOND);
    digits.SetDecimalPoint(WidgetBlinkDigits::DECIMAL_POINT_SECOND);
    // For 12857 the remainder is 57 and 57 / 10 gives 5: the hundredths are dropped, not rounded.
    digits.SetDisplayText(juce::String((bpmX100 % 100) / 10), WidgetBlinkDigits::DIGIT_THIRD);
}
} // namespace TempoDigits
