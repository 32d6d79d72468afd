#pragma once

#include "EngineHarness.h"

#include <vector>

namespace vornax::bench
{
/** One way of driving the engine in the engine benchmark. Add a scenario by appending it to
    EngineScenarios(); every scenario is measured the same way. */
struct EngineScenario
{
    const char* name;
    /** Called once, after the engine has loaded its samples. */
    void (*prepare)(test::EngineHarness& engine);
    /** Sets the command words and fills the input of frame `frame`. */
    void (*frame)(test::EngineHarness& engine, long frame, float* inL, float* inR);
};

const std::vector<EngineScenario>& EngineScenarios();
} // namespace vornax::bench
