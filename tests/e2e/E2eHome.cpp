// The end-to-end tests' home folder, set before anything runs. JUCE's LV2 hosting reads ~/.lv2
// before the system's folders and loads the first bundle of a plug-in it finds, so the test's
// LV2 bundle, kept there, is the one it loads: not an installed one, nor one the user copied.

#include <cstdlib>

namespace
{
[[maybe_unused]] const bool kHomeSet = setenv("HOME", VORNAX_E2E_HOME, 1) == 0;
} // namespace
