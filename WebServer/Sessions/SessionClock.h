// The monotonic microsecond clock of all session times (deadlines, arrivals, auto-recover saves).
#pragma once

#include <cstdint>
#include <limits>

namespace TealProxy::HttpServer {

// A deadline with all bits set: none (the session is not watched).
inline constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

// Microseconds of the monotonic clock; never goes back, never wraps.
std::uint64_t tickClock();

// Replaces the clock (null restores the monotonic one). For tests; call it while no session works.
void SetTickClockForTesting(std::uint64_t (*clock)());

} // namespace TealProxy::HttpServer
