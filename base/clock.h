#pragma once

#include <cstdint>
#include <functional>

namespace kestrovin {

// Two readings of time: a steady one for intervals, and wall-clock UTC for what is stored or
// shown. Both in milliseconds. Units that measure time take a Clock and own no timers, so a
// test can run an hour of events on a ManualClock in a millisecond.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::int64_t steadyMs() const = 0;
    virtual std::int64_t utcMs() const = 0;
};

class SystemClock final : public Clock
{
public:
    std::int64_t steadyMs() const override;
    std::int64_t utcMs() const override;
};

// Steady time from a function of the caller's (a window's own clock) and wall-clock time from
// another clock, so that units driven by that caller agree with its ticks.
class SplitClock final : public Clock
{
public:
    SplitClock(std::function<std::int64_t()> steadyMs, const Clock &wall)
        : m_steadyMs(std::move(steadyMs)), m_wall(wall)
    {
    }
    std::int64_t steadyMs() const override { return m_steadyMs(); }
    std::int64_t utcMs() const override { return m_wall.utcMs(); }

private:
    std::function<std::int64_t()> m_steadyMs;
    const Clock &m_wall;
};

// Time that moves only when a test moves it; both readings advance together.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(std::int64_t utcMs = 0) : m_utcMs(utcMs) {}
    std::int64_t steadyMs() const override { return m_steadyMs; }
    std::int64_t utcMs() const override { return m_utcMs; }
    void advance(std::int64_t ms)
    {
        m_steadyMs += ms;
        m_utcMs += ms;
    }

private:
    std::int64_t m_steadyMs = 0;
    std::int64_t m_utcMs;
};

} // namespace kestrovin
