#pragma once

#include "alerts/alert_rules.h"

#include <string>

// The words of a notification, the same on the desktop, in the window and in the log output.
namespace kestrovin::alerts {

// Unit index 0 is unit number 1 for the operator, as on the map's tooltip.
inline constexpr int kFirstUnitNumber = 1;

struct AlertText
{
    std::string summary;
    std::string body;
};

// What is known about a unit when its alert is delivered; either may be empty.
struct UnitFacts
{
    std::string name;
    std::string where; // its position in words
};

// "Unit 7 (Ambulance 12)", or "Unit 7" without a name.
std::string unitLabel(int unit, const std::string &name);

// `clock` is the local time of the alert, such as "14:32:05".
AlertText alertText(const Alert &alert, const UnitFacts &facts, const AlertSettings &settings,
                    const std::string &clock);

// The notification that stands for `count` alerts held back.
AlertText summaryText(int count, const std::string &clock);

} // namespace kestrovin::alerts
