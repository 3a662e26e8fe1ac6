#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kestrovin {

// Which units' rings blink after an alert, and whether a ring is in its highlighted half of
// the blink at a moment. Qt-free; times are steady milliseconds. Without a blink started, no
// ring is ever highlighted.
class RingBlink
{
public:
    static constexpr int kUnitCount = 24;
    static constexpr std::int64_t kBlinkMs = 10'000;
    static constexpr std::int64_t kHalfPeriodMs = 500;

    void start(int unit, std::int64_t nowMs);
    bool highlighted(int unit, std::int64_t nowMs) const;
    // Whether the map must be drawn again: a blink runs, or one ended since the last call.
    bool redrawDue(std::int64_t nowMs);

private:
    bool running(int unit, std::int64_t nowMs) const;

    std::array<std::optional<std::int64_t>, kUnitCount> m_since;
    bool m_wasRunning = false;
};

} // namespace kestrovin
