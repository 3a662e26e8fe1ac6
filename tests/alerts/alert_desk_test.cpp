#include "alerts/alert_desk.h"

#include <QTime>
#include <gtest/gtest.h>

using namespace kestrovin::alerts;

namespace {

// The clock in a notification reads as the locale writes the time, always to the second.
TEST(AlertDeskClock, WritesTheLocalesTimeWithSeconds)
{
    const struct
    {
        const char *locale;
        const char *expected;
    } cases[] = {
        {"C", "09:05:07"},     {"en_GB", "09:05:07"},   {"nl_NL", "09:05:07"},
        {"de_DE", "09:05:07"}, {"en_US", "9:05:07 AM"}, {"fi_FI", "9.05.07"},
    };
    const QTime time(9, 5, 7);
    for (const auto &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(locale.toString(time, timeFormatWithSeconds(locale)),
                  QString::fromUtf8(c.expected))
            << c.locale << ": " << timeFormatWithSeconds(locale).toStdString();
    }
}

} // namespace
