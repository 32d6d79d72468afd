#pragma once

#include <juce_core/juce_core.h>

// The editor's five component IDs: the skin and the input routing dispatch on them first.
inline const juce::String kGroupGlobal{"GROUP_GLOBAL"};
inline const juce::String kGroupRhythm{"GROUP_RHYTHM_FX"};
inline const juce::String kGroupScene{"GROUP_SCENE_FX"};
inline const juce::String kGroupRelease{"GROUP_RELEASE_FX"};
inline const juce::String kGroupCustom{"GROUP_CUSTOM"};
