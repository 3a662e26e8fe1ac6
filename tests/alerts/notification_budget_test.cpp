#include "alerts/notification_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using kestrovin::alerts::NotificationBudget;

TEST(NotificationBudget, FiveAMinuteThenOneSummaryOfTheRest)
{
    NotificationBudget budget;
    int admitted = 0;
    for (int i = 0; i < 12; ++i)
        admitted += budget.admit(1000 * i) ? 1 : 0;
    EXPECT_EQ(admitted, 5);
    // No slot until the first notification is a minute old.
    EXPECT_EQ(budget.takeSummary(59'999), 0);
    EXPECT_EQ(budget.takeSummary(60'000), 7);
    EXPECT_EQ(budget.takeSummary(60'100), 0);
    // The summary took the freed slot; the next frees at 61 s.
    EXPECT_FALSE(budget.admit(60'500));
    EXPECT_EQ(budget.takeSummary(61'000), 1);
}

TEST(NotificationBudget, NeverMoreThanFiveInAnyMinute)
{
    NotificationBudget budget;
    std::vector<std::int64_t> sent;
    int alerts = 0;
    int told = 0; // alerts named by a notification of their own or by a summary
    // An alert every 3 s for ten minutes, summaries checked every 100 ms.
    for (std::int64_t now = 0; now < 600'000; now += 100) {
        if (now % 3000 == 0) {
            ++alerts;
            if (budget.admit(now)) {
                sent.push_back(now);
                ++told;
            }
        }
        if (const int held = budget.takeSummary(now); held > 0) {
            sent.push_back(now);
            told += held;
        }
    }
    for (std::size_t i = 5; i < sent.size(); ++i)
        EXPECT_GE(sent[i] - sent[i - 5], NotificationBudget::kWindowMs) << "at " << sent[i];
    EXPECT_EQ(told + budget.held(), alerts);
}
