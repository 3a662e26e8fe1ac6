#pragma once

#include "alerts/alert_rules.h"

#include <QString>

class QSettings;

namespace kestrovin::alerts {

// A day, in either unit: longer is a typing error, not a wish.
inline constexpr int kLongestGpsLostS = 86'400;
inline constexpr int kLongestSilentMin = 1'440;

// The alert keys of the settings file: group `alerts` (offline, watch, gps_lost_after,
// silent_after, link, sound) and, per unit number n, `units/<n>/offline` and `units/<n>/watch`.
// A missing or unreadable key is off.
AlertSettings readAlertSettings(QSettings &settings);
// Writes every alert key; per-unit switches that are off are removed rather than written.
void writeAlertSettings(QSettings &settings, const AlertSettings &alerts);

} // namespace kestrovin::alerts
