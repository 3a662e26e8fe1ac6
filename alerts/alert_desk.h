#pragma once

#include "alerts/alert_rules.h"
#include "alerts/alert_text.h"
#include "alerts/fleet_alerts.h"
#include "alerts/notification_budget.h"
#include "alerts/notifier.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

namespace kestrovin::alerts {

// `locale`'s short time format with the seconds added where it has none ("HH:mm" becomes
// "HH:mm:ss", "h:mm AP" becomes "h:mm:ss AP"): alerts a few seconds apart stay apart.
QString timeFormatWithSeconds(const QLocale &locale);

// Where the fleet's events become alerts and alerts become notifications: the rules decide,
// the budget paces them, the notifier delivers them. Every alert is also published by
// alertRaised, whether or not it was notified on its own, for the shift log. Its times are
// the clock's steady reading.
class AlertDesk : public QObject
{
    Q_OBJECT
public:
    using Describe = std::function<UnitFacts(int unit)>;
    using WallClock = std::function<QDateTime()>;

    AlertDesk(const Clock &clock, Notifier &notifier, Describe describe, QObject *parent = nullptr);

    void setSettings(const AlertSettings &settings) { m_rules.setSettings(settings); }
    const AlertSettings &settings() const { return m_rules.settings(); }
    void setNotifier(Notifier &notifier) { m_notifier = &notifier; }
    void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }
    // The locale whose time format the notifications use; the system's by default.
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // Added to the fleet's events.
    fleet::FleetObserver &fleetObserver() { return m_fleet; }
    // Any datagram from the server.
    void serverHeard() { m_fleet.serverHeard(); }
    // Every tick of the window: the rules that fire after a while, and a summary that is due.
    void tick();

signals:
    void alertRaised(const kestrovin::alerts::Alert &alert, const QString &summary,
                     const QString &body);
    // A unit's alert: its marker draws the operator's eye.
    void unitAlerted(int unit);
    // A notification went out and the sound is on.
    void chimeWanted();

private:
    void deliver(const Alert &alert);
    QString clockText() const;

    const Clock &m_clock;
    Notifier *m_notifier;
    Describe m_describe;
    WallClock m_wallClock = [] { return QDateTime::currentDateTime(); };
    QLocale m_locale = QLocale::system();
    AlertRules m_rules;
    FleetAlerts m_fleet;
    NotificationBudget m_budget;
};

} // namespace kestrovin::alerts
