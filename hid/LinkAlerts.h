#pragma once

#include <juce_core/juce_core.h>

/** Where the link's user warnings go. They never block and never need an answer. */
class LinkAlertSink
{
public:
    virtual ~LinkAlertSink() = default;
    virtual void ShowWarning(const juce::String& title, const juce::String& text) = 0;
};

/** Asynchronous warning boxes; nothing is shown where no display can take one (headless runs). */
class AsyncAlertWindowSink : public LinkAlertSink
{
public:
    void ShowWarning(const juce::String& title, const juce::String& text) override;
};

/** The error numbers the link shows the user. */
enum LinkErrorId
{
    LINK_ERROR_LIBRARY_MISSING = 57349,
    LINK_ERROR_LIBRARY_INVALID = 57350,
    LINK_ERROR_FUNCTION_MISSING = 57351,
    LINK_ERROR_OTHER_FORMAT = 57352
};

/** Shows "<text>Error ID: <id>" titled "VORNAX Plug-in", when alerts are allowed. */
void ShowLinkAlert(LinkAlertSink* sink, bool allowed, LinkErrorId id);
