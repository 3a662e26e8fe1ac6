/*
 * Records for each unit when its blink began. A blink runs for 10 seconds from then, alternates in
 * 500 ms halves, and redrawDue asks for one more frame after the last blink ends.
 */
#include "display/ring_blink.h"

namespace kestrovin {

void RingBlink::start(int unit, std::int64_t nowMs)
{
    if (unit >= 0 && unit < kUnitCount)
        m_since[static_cast<std::size_t>(unit)] = nowMs;
}

bool RingBlink::running(int unit, std::int64_t nowMs) const
{
    const auto &since = m_since[static_cast<std::size_t>(unit)];
    return since && nowMs >= *since && nowMs - *since < kBlinkMs;
}

bool RingBlink::highlighted(int unit, std::int64_t nowMs) const
{
    if (unit < 0 || unit >= kUnitCount || !running(unit, nowMs))
        return false;
    // Highlighted first, so that the blink shows at once.
    return (nowMs - *m_since[static_cast<std::size_t>(unit)]) / kHalfPeriodMs % 2 == 0;
}

bool RingBlink::redrawDue(std::int64_t nowMs)
{
    bool any = false;
    for (int unit = 0; unit < kUnitCount && !any; ++unit)
        any = running(unit, nowMs);
    const bool due = any || m_wasRunning;
    m_wasRunning = any;
    return due;
}

} // namespace kestrovin
