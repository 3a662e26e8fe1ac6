/*
 * Maps AlertSettings to and from QSettings keys. Fleet-wide switches and counts go under alerts/,
 * and per-unit switches under units/<number>/, where the number is the unit's index plus
 * UnitNames::kFirstNumber. Reading is lenient: anything it doesn't recognise becomes off or zero.
 * Writing removes per-unit switches that are off, so the file lists only units that have a rule.
 */
#include "alerts/alert_settings_file.h"

#include "base/unit_names.h"

#include <QSettings>

#include <algorithm>

namespace kestrovin::alerts {
namespace {

constexpr const char *kOfflineKey = "alerts/offline";
constexpr const char *kWatchKey = "alerts/watch";
constexpr const char *kGpsLostAfterKey = "alerts/gps_lost_after";
constexpr const char *kSilentAfterKey = "alerts/silent_after";
constexpr const char *kLinkKey = "alerts/link";
constexpr const char *kSoundKey = "alerts/sound";
QString unitKey(int unit, const char *name)
{
    return QStringLiteral("units/%1/%2")
        .arg(unit + UnitNames::kFirstNumber)
        .arg(QLatin1String(name));
}

bool readSwitch(QSettings &settings, const QString &key)
{
    // Accepts true, 1, yes or on in any case and with surrounding spaces. Anything else, a missing
    // key included, is off.
    const QString text = settings.value(key).toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") ||
           text == QLatin1String("yes") || text == QLatin1String("on");
}

int readCount(QSettings &settings, const char *key, int longest)
{
    bool ok = false;
    // Text that isn't a number gives 0, which is off. A number is clamped, so -5 becomes 0 and
    // 100000 seconds becomes kLongestGpsLostS.
    const int value = settings.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
    return ok ? std::clamp(value, 0, longest) : 0;
}

void writeUnitSwitch(QSettings &settings, const QString &key, bool on)
{
    // An off switch is removed rather than written as false; readSwitch reads a missing key as
    // off, so both read back the same.
    if (on)
        settings.setValue(key, true);
    else
        settings.remove(key);
}

} // namespace

AlertSettings readAlertSettings(QSettings &settings)
{
    AlertSettings alerts;
    alerts.offline.allUnits = readSwitch(settings, QLatin1String(kOfflineKey));
    alerts.watch.allUnits = readSwitch(settings, QLatin1String(kWatchKey));
    // Per-unit switches are read whatever the allUnits switches say; covers combines the two when
    // an alert is judged.
    for (int unit = 0; unit < kUnitCount; ++unit) {
        alerts.offline.units[unit] = readSwitch(settings, unitKey(unit, "offline"));
        alerts.watch.units[unit] = readSwitch(settings, unitKey(unit, "watch"));
    }
    alerts.gpsLostAfterS = readCount(settings, kGpsLostAfterKey, kLongestGpsLostS);
    alerts.silentAfterMin = readCount(settings, kSilentAfterKey, kLongestSilentMin);
    alerts.link = readSwitch(settings, QLatin1String(kLinkKey));
    alerts.sound = readSwitch(settings, QLatin1String(kSoundKey));
    return alerts;
}

void writeAlertSettings(QSettings &settings, const AlertSettings &alerts)
{
    settings.setValue(QLatin1String(kOfflineKey), alerts.offline.allUnits);
    settings.setValue(QLatin1String(kWatchKey), alerts.watch.allUnits);
    settings.setValue(QLatin1String(kGpsLostAfterKey), alerts.gpsLostAfterS);
    settings.setValue(QLatin1String(kSilentAfterKey), alerts.silentAfterMin);
    settings.setValue(QLatin1String(kLinkKey), alerts.link);
    settings.setValue(QLatin1String(kSoundKey), alerts.sound);
    for (int unit = 0; unit < kUnitCount; ++unit) {
        writeUnitSwitch(settings, unitKey(unit, "offline"), alerts.offline.units[unit]);
        writeUnitSwitch(settings, unitKey(unit, "watch"), alerts.watch.units[unit]);
    }
}

} // namespace kestrovin::alerts
