#pragma once

#include "alerts/alert_rules.h"

#include <QString>

namespace kestrovin::alerts {

struct Notification
{
    int unit = kNoUnit; // the unit a click on it shows, if any
    QString summary;
    QString body;
};

// Delivers a notification to the operator. Returns at once: nothing here may block the
// window's handlers.
class Notifier
{
public:
    virtual ~Notifier() = default;
    virtual void notify(const Notification &notification) = 0;
};

} // namespace kestrovin::alerts
