#pragma once

#include "alerts/alert_rules.h"
#include "base/unit_names.h"

#include <string>

// The words of a notification, the same on the desktop, in the window and in the log output.
namespace kestrovin::alerts {

struct AlertText
{
    std::string summary;
    std::string body;
};

// What is known about a unit when its alert is delivered.
struct UnitFacts
{
    UnitNames names;   // the operator's names for the units
    std::string where; // its position in words; empty while it has none
};

// `clock` is the local time of the alert, such as "14:32:05".
AlertText alertText(const Alert &alert, const UnitFacts &facts, const AlertSettings &settings,
                    const std::string &clock);

// The notification that stands for `count` alerts held back.
AlertText summaryText(int count, const std::string &clock);

} // namespace kestrovin::alerts
