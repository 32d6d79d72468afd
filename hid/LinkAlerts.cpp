/*
 * Turns a link error number into a titled warning and passes it to the sink the caller supplies.
 * The sink defined here posts a JUCE box and returns without waiting for an answer.
 */
#include "LinkAlerts.h"

#include "AlertDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const char* const kTitle = "VORNAX Plug-in";

const char* TextOf(LinkErrorId id)
{
    switch (id)
    {
        case LINK_ERROR_LIBRARY_MISSING: return "The plug-in library is not found. Please install again.\nError ID: ";
        case LINK_ERROR_LIBRARY_INVALID: return "The plug-in library is invalid. Please install again.\nError ID: ";
        case LINK_ERROR_FUNCTION_MISSING:
            return "A function in the plug-in library is not found. Please install again.\nError ID: ";
        case LINK_ERROR_OTHER_FORMAT:
            return "When an VORNAX Plug-in in a different format is launched, VORNAX cannot control the "
                   "plug-in.\nError ID: ";
    }
    return "";
}
} // namespace

void AsyncAlertWindowSink::ShowWarning(const juce::String& title, const juce::String& text)
{
    // Asks for the message manager without creating one; where there is none, or no display can
    // take the box, the warning is dropped.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || !DisplayCanTakeAlert())
        return;
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, text);
}

void ShowLinkAlert(LinkAlertSink* sink, bool allowed, LinkErrorId id)
{
    if (!allowed || sink == nullptr)
        return;
    // The number completes the text, so a missing library ends in "Error ID: 57349".
    sink->ShowWarning(kTitle, juce::String(TextOf(id)) + juce::String(static_cast<int>(id)));
}
