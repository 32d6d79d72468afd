#include "InstanceCounterPath.h"

// Alone in its file on purpose: a binary that links its own definition of this function before
// the plug-in's library (the end-to-end tests' copies of the bundles) never pulls this one in.
const char* InstanceCounterPath() { return VORNAX_INSTANCE_COUNTER_PATH; }
