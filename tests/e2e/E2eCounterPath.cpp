// The end-to-end tests' copies of the bundles load the instance counter that the test run names
// in VORNAX_E2E_INSTANCE_COUNTER, and none when it is unset or empty: each run chooses the
// counter state it runs in, whatever is installed on the machine. Every bundle of a test process
// reads the same variable, so they all still open one file.

#include "hid/InstanceCounterPath.h"

#include <cstdlib>

const char* InstanceCounterPath()
{
    const char* path = std::getenv("VORNAX_E2E_INSTANCE_COUNTER");
    return path != nullptr ? path : "";
}
