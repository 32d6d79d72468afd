#pragma once

#include <juce_core/juce_core.h>

/** Text the tool prints about what it was given (paths, arguments, script lines) with every
    character a terminal would act on instead of show written as an escape, so a name or a file
    of any bytes can neither move the cursor nor split the line. */
namespace vornax::render
{
/** Control characters and other invisible code points as \xNN or \u{NNNN}. */
juce::String Printable(const juce::String& text);

/** Bytes that are not valid UTF-8, each byte outside printable ASCII as \xNN. */
juce::String PrintableBytes(const char* bytes);
} // namespace vornax::render
