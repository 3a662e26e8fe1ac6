#pragma once

#include "alerts/notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

namespace kestrovin::alerts {

// Desktop notifications through the session bus's notification service. Calls never wait
// for the service; a notification it cannot take (no bus, no service, an error, no answer
// within a few seconds) goes to the fallback instead. A click on one of ours ("default"
// action) is reported as activated(unit).
class DbusNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    static constexpr int kReplyTimeoutMs = 5000;

    struct Identity
    {
        QString appName;  // "Kestrovin"
        QString iconName; // the icon's name in the desktop's icon theme
        QString desktopEntry;
    };

    DbusNotifier(const QDBusConnection &bus, const Identity &identity, Notifier &fallback,
                 QObject *parent = nullptr);

    void notify(const Notification &notification) override;

signals:
    void activated(int unit); // kNoUnit for the link and the recording

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    Identity m_identity;
    Notifier &m_fallback;
    QHash<uint, int> m_units; // our notifications still on the desktop, with their units
    // A click can overtake the reply that tells a notification's id: it waits for the reply.
    int m_repliesPending = 0;
    QList<uint> m_earlyClicks;
};

} // namespace kestrovin::alerts
