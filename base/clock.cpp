/*
 * Real clocks: steadyMs counts from the monotonic clock's unspecified epoch, so only differences
 * mean anything; utcMs is milliseconds since 1970.
 */
#include "base/clock.h"

#include <chrono>

namespace kestrovin {

std::int64_t SystemClock::steadyMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::utcMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace kestrovin
