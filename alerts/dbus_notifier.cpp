/*
 * Sends notifications to the desktop's org.freedesktop.Notifications service over D-Bus, and turns
 * a click on one back into the unit it was about. notify makes an asynchronous Notify call, and
 * the id in its reply is mapped to the unit. The service's ActionInvoked signal looks that id up,
 * and NotificationClosed drops it. A click that arrives before the reply naming its id waits in
 * m_earlyClicks until the reply comes. Without a bus, or when the call fails, the fallback
 * notifier shows the notification instead.
 */
#include "alerts/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

namespace kestrovin::alerts {
namespace {

Q_LOGGING_CATEGORY(lcNotify, "kestrovin.alerts.dbus", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Under the notification specification, -1 leaves the timeout to the service.
constexpr int kServerDecidesExpiry = -1;
// The urgency hint is a byte, and 1 is normal in the specification.
constexpr uchar kNormalUrgency = 1;
// Notifications the service never reports closed are forgotten past this many.
constexpr int kRememberedNotifications = 256;

} // namespace

DbusNotifier::DbusNotifier(const QDBusConnection &bus, const Identity &identity, Notifier &fallback,
                           QObject *parent)
    : QObject(parent), m_bus(bus), m_identity(identity), m_fallback(fallback)
{
    // Without a bus nothing is subscribed, and notify passes every notification to the fallback.
    if (!m_bus.isConnected())
        return;
    // By interface and path only: the service may start (or be replaced) after us.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DbusNotifier::notify(const Notification &notification)
{
    if (!m_bus.isConnected()) {
        m_fallback.notify(notification);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopEntry);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kNormalUrgency));
    const QStringList actions{kDefaultAction, tr("Show", "bring the viewer forward")};
    // Arguments follow the Notify method: app name, replaces-id 0 for a new notification, icon,
    // summary, body, actions as key/label pairs, hints and expiry.
    call << m_identity.appName << uint(0) << m_identity.iconName << notification.summary
         << notification.body << actions << hints << kServerDecidesExpiry;
    // Asynchronous: a service that hangs would otherwise hold the window for 25 s.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyTimeoutMs), this);
    // Counts calls still waiting for a reply; early clicks are kept only while this is above zero.
    ++m_repliesPending;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher *finished) {
                // deleteLater rather than delete, because the watcher is still emitting finished.
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                --m_repliesPending;
                if (reply.isError()) {
                    qCInfo(lcNotify) << "notification service unavailable:" << reply.error().name();
                    m_fallback.notify(notification);
                } else {
                    // The map is emptied all at once when full, keeping at most
                    // kRememberedNotifications ids. A click on a notification forgotten this way
                    // no longer finds its unit.
                    if (m_units.size() >= kRememberedNotifications)
                        m_units.clear();
                    m_units.insert(reply.value(), notification.unit);
                    // A click recorded before this reply arrived is honoured now that its id is
                    // known.
                    if (m_earlyClicks.removeAll(reply.value()) > 0)
                        emit activated(notification.unit);
                }
                if (m_repliesPending == 0)
                    m_earlyClicks.clear(); // clicks on notifications of another program
            });
}

void DbusNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    // Only the "default" key given in notify counts as a click on the notification.
    if (actionKey != kDefaultAction)
        return;
    const auto unit = m_units.constFind(id);
    if (unit != m_units.constEnd())
        emit activated(*unit);
    else if (m_repliesPending > 0 && m_earlyClicks.size() < kRememberedNotifications)
        m_earlyClicks.append(id);
}

void DbusNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Any close reason forgets the id, so the map keeps only notifications not yet closed, up to
    // its cap.
    m_units.remove(id);
}

} // namespace kestrovin::alerts
