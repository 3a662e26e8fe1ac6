/*
 * Checks DbusNotifier against a private dbus-daemon and a Python test service that records each
 * Notify call as a JSON line and can report clicks. The notifier sends summary, body, the
 * "default" action and the identity; a click on a notification's id comes back as activated with
 * the unit index it was sent for, kNoUnit included. When the bus has no service, the fallback
 * notifier gets the notification after notify has returned. When the bus is not connected, it gets
 * it before notify returns.
 */
#include "alerts/dbus_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace kestrovin::alerts;

namespace {

// Upper bound on every wait for a process start, a line of output, a recorded call or a signal.
constexpr int kProcessWaitMs = 20'000;

// Fallback that keeps every notification handed to it, so a test can tell whether the D-Bus path
// was taken.
struct RecordingNotifier : Notifier
{
    std::vector<Notification> received;
    void notify(const Notification &n) override { received.push_back(n); }
};

// Application name, then two equal strings that the service records as app_icon and as the
// desktop-entry hint.
const DbusNotifier::Identity kIdentity{QStringLiteral("Kestrovin"),
                                       QStringLiteral("org.kestrovin.viewer"),
                                       QStringLiteral("org.kestrovin.viewer")};

// A session bus of the test's own, optionally with the test notification service on it.
class PrivateBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // --print-address=1 writes the bus address to standard output, read below once a line is
        // there; the socket lives in the temporary folder, so each test gets its own bus.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:path=") + m_dir.filePath("bus")});
        // Where dbus-daemon cannot be started these tests are skipped rather than failed.
        if (!m_daemon.waitForStarted(kProcessWaitMs))
            GTEST_SKIP() << "dbus-daemon cannot be started";
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, kProcessWaitMs));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // A named connection, so TearDown can close it by that name.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("alerts-test")));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("alerts-test"));
        // The service is stopped before the daemon it is connected to.
        for (QProcess *process : {&m_service, &m_daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(kProcessWaitMs);
            }
        }
    }

    void startService(const QStringList &options = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_service.setProcessEnvironment(env);
        // The script is found through KESTROVIN_SOURCE_DIR and records each Notify call to
        // recordPath(); the extra options passed by a test are appended to these arguments.
        const QStringList arguments{qEnvironmentVariable("KESTROVIN_SOURCE_DIR") +
                                        QStringLiteral("/tools/e2e/notification_service.py"),
                                    QStringLiteral("--record"), recordPath()};
        m_service.start(QStringLiteral("/usr/bin/python3"), arguments + options);
        // The first line on the service's standard output is the sign that it is ready; on timeout
        // its standard error is printed with the failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service.canReadLine(); }, kProcessWaitMs))
            << m_service.readAllStandardError().toStdString();
    }

    QString recordPath() const { return m_dir.filePath(QStringLiteral("notify.jsonl")); }

    // Parses the record file as one JSON object per line; a missing file gives no entries, and the
    // empty piece after the last newline is skipped.
    std::vector<QJsonObject> recorded() const
    {
        QFile file(recordPath());
        std::vector<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.push_back(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    void click(uint id)
    {
        // Asks the test service, on its own org.kestrovin.Test interface, to report a click on the
        // given id; the call is asynchronous, so the test's event loop keeps running.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.kestrovin.Test"),
            QStringLiteral("Click"));
        call << id;
        m_bus->asyncCall(call);
    }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_service;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(PrivateBus, SendsTheNotificationAndReportsAClickOnIt)
{
    startService();
    RecordingNotifier fallback;
    DbusNotifier notifier(*m_bus, kIdentity, fallback);
    QSignalSpy activated(&notifier, &DbusNotifier::activated);

    // The fields are unit index, summary and body.
    notifier.notify({6, QStringLiteral("Unit 7 (Ambulance 12) is offline"),
                     QStringLiteral("At 14:32:05, at 53°00.00′ N 5°30.00′ E.")});
    notifier.notify({kNoUnit, QStringLiteral("Link to the server lost"), QStringLiteral("At")});
    // The recorded id of each call is what a click must name to reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded().size() == 2; }, kProcessWaitMs));

    const QJsonObject first = recorded()[0];
    EXPECT_EQ(first["app_name"].toString(), "Kestrovin");
    EXPECT_EQ(first["app_icon"].toString(), "org.kestrovin.viewer");
    EXPECT_EQ(first["summary"].toString(), "Unit 7 (Ambulance 12) is offline");
    EXPECT_EQ(first["body"].toString(), QStringLiteral("At 14:32:05, at 53°00.00′ N 5°30.00′ E."));
    // "default" is the freedesktop action invoked by a click on the notification itself.
    EXPECT_EQ(first["actions"].toVariant().toStringList().value(0), "default");
    EXPECT_EQ(first["hints"].toObject()["desktop-entry"].toString(), "org.kestrovin.viewer");

    // The service answered Notify before it emits anything about it, and one connection keeps
    // the order: the ids are known when the click arrives.
    click(static_cast<uint>(first["id"].toInt()));
    ASSERT_TRUE(activated.wait(kProcessWaitMs));
    EXPECT_EQ(activated.at(0).at(0).toInt(), 6);
    click(static_cast<uint>(recorded()[1]["id"].toInt()));
    ASSERT_TRUE(activated.wait(kProcessWaitMs));
    EXPECT_EQ(activated.at(1).at(0).toInt(), kNoUnit);
    // Both notifications went through D-Bus, so the fallback saw nothing.
    EXPECT_TRUE(fallback.received.empty());
}

// The id comes with the reply to Notify; a click that overtakes it still counts.
TEST_F(PrivateBus, AClickAheadOfTheNotificationsIdIsNotLost)
{
    // With this option the service sends the click ahead of its reply to Notify.
    startService({QStringLiteral("--click-before-reply")});
    RecordingNotifier fallback;
    DbusNotifier notifier(*m_bus, kIdentity, fallback);
    QSignalSpy activated(&notifier, &DbusNotifier::activated);
    notifier.notify({4, QStringLiteral("Unit 5 is talking"), QStringLiteral("At")});
    ASSERT_TRUE(activated.wait(kProcessWaitMs));
    EXPECT_EQ(activated.at(0).at(0).toInt(), 4);
}

// No service is started, so the Notify call on the private bus fails.
TEST_F(PrivateBus, WithoutAServiceTheFallbackShowsIt)
{
    RecordingNotifier fallback;
    DbusNotifier notifier(*m_bus, kIdentity, fallback);
    notifier.notify({3, QStringLiteral("Unit 4 is talking"), QStringLiteral("At 10:00:00.")});
    EXPECT_TRUE(fallback.received.empty()); // returned before any answer
    // The fallback receives the notification once the failed call's answer is handled by the event
    // loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fallback.received.empty(); }, kProcessWaitMs));
    EXPECT_EQ(fallback.received[0].summary, "Unit 4 is talking");
    EXPECT_EQ(fallback.received[0].unit, 3);
}

TEST(DbusNotifier, WithoutABusTheFallbackShowsItAtOnce)
{
    RecordingNotifier fallback;
    // Connecting to a socket path that does not exist gives a connection that is not connected.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/kestrovin-test-bus"), QStringLiteral("no-bus"));
    DbusNotifier notifier(noBus, kIdentity, fallback);
    notifier.notify({kNoUnit, QStringLiteral("Recording stopped"), QStringLiteral("At")});
    // Nothing is awaited here, so the fallback has the notification before notify returns.
    ASSERT_EQ(fallback.received.size(), 1u);
    EXPECT_EQ(fallback.received[0].summary, "Recording stopped");
    // Removes the named connection so the name is free for other tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
