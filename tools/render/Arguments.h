#pragma once

#include "PluginHost.h"

namespace vornax::render
{
extern const char* const kUsage;

/** The command line, checked for form; names and values of parameters are checked against the
    plug-in once it is loaded. */
struct Arguments
{
    juce::String plugin, in, out, script;
    double rate = 0.0; // 0: the input file's rate
    bool list = false;
    bool help = false;
    bool check = false;
    vornax::host::RenderOptions options;
    juce::StringArray sets;
    juce::StringArray ats;
};

/** False with error filled when the command line is malformed. */
bool ParseArguments(int argc, const char* const* argv, Arguments& arguments, juce::String& error);
} // namespace vornax::render
