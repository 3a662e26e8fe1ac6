#pragma once

#include <cstdint>
#include <deque>

namespace kestrovin::alerts {

// Keeps notifications to a pace an operator can read: at most kPerWindow in any kWindowMs.
// Alerts past that are held and counted; once a notification may go again, one summary names
// how many were held. Qt-free; times are steady milliseconds.
class NotificationBudget
{
public:
    static constexpr int kPerWindow = 5;
    static constexpr std::int64_t kWindowMs = 60'000;

    // Whether an alert's own notification may go now. A refused alert is held for the summary.
    bool admit(std::int64_t nowMs);
    // How many held alerts a summary should name now; 0 when none is due. A summary that is due
    // counts as sent.
    int takeSummary(std::int64_t nowMs);
    int held() const { return m_held; }

private:
    bool slotFree(std::int64_t nowMs);

    std::deque<std::int64_t> m_sent; // times of the notifications inside the window
    int m_held = 0;
};

} // namespace kestrovin::alerts
