#include "alerts/notification_budget.h"

namespace kestrovin::alerts {

bool NotificationBudget::slotFree(std::int64_t nowMs)
{
    while (!m_sent.empty() && nowMs - m_sent.front() >= kWindowMs)
        m_sent.pop_front();
    return static_cast<int>(m_sent.size()) < kPerWindow;
}

bool NotificationBudget::admit(std::int64_t nowMs)
{
    // While alerts are held, later ones join them, so that the summary goes before anything new.
    if (m_held == 0 && slotFree(nowMs)) {
        m_sent.push_back(nowMs);
        return true;
    }
    ++m_held;
    return false;
}

int NotificationBudget::takeSummary(std::int64_t nowMs)
{
    if (m_held == 0 || !slotFree(nowMs))
        return 0;
    m_sent.push_back(nowMs);
    const int count = m_held;
    m_held = 0;
    return count;
}

} // namespace kestrovin::alerts
