#pragma once

#include "platform/Clock.h"

// Decorations that animate by the clock (stars, halo) share one time base,
// so every copy on screen moves in step: seconds since 2001-01-01 UTC.
namespace styletime {

inline double referenceSeconds() { return double(platform::Clock::msecsSinceEpoch()) / 1000.0 - 978307200.0; }

} // namespace styletime
