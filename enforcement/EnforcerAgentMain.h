#pragma once

#include <functional>

namespace enforcement {

// The enforcer agent role: keeps blocking while the window is closed.
// `startHigherLayers` creates what lives above this layer (the content
// filter's manager) once the agent runs.
int runEnforcerAgent(int argc, char* argv[], const std::function<void()>& startHigherLayers = {});

} // namespace enforcement
