/*
 * Tests QtUdpSocketControl, the Qt implementation of UdpSocketControl, against real loopback
 * sockets. They cover binding to the asked port; receiving whole datagrams through DataArrival,
 * HasPendingDatagram, BytesReceived and GetData; sending to the remote host and port; and
 * resolving names through an injected look-up function and clock. They also cover turning away
 * senders outside the server's addresses and keeping bursts in order. Fake resolvers block on a
 * condition variable, so a test decides when a look-up answers and can count look-ups running at
 * once. The last test runs MainForm over the real control, with a fake wave platform, while
 * another thread sends audio frames in real time.
 */
#include "app/main_form.h"
#include "app/udp_socket_control.h"
#include "audio/adpcm_encoder.h"
#include "fake_wave_platform.h"
#include "recording_message_box.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

using namespace kestrovin;

namespace {

// Upper bound for each wait on a signal or condition; the waits return as soon as the condition
// holds, so this only limits how long a failing test hangs.
constexpr int kWaitMs = 5000;

// A port that was free a moment ago.
quint16 freePort()
{
    // Binding to port 0 lets the kernel pick a free port. The probe is destroyed on return, which
    // releases the port for the control to bind.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A zero-length datagram is still a datagram of its own: it is reported with size 0 and an empty
// GetData, and taking it leaves nothing pending.
TEST(UdpSocketControl, ReceivesDatagramsWholeIncludingEmptyOnes)
{
    QtUdpSocketControl control;
    control.Close(); // harmless before any bind
    control.setRemoteHost(QStringLiteral("127.0.0.1"));
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    // While the control is already bound, a second Bind reports failure.
    EXPECT_FALSE(control.Bind()); // already bound

    // The spy only waits for the first arrival. The empty datagram is then waited for by polling
    // HasPendingDatagram, not by a second signal.
    QSignalSpy arrival(&control, &UdpSocketControl::DataArrival);
    QUdpSocket server;
    // The explicit size keeps all four bytes, including the embedded zero byte, which a
    // constructor taking only a char pointer would stop at.
    const QByteArray payload("\x55\x00\xFF\xAA", 4);
    server.writeDatagram(payload, QHostAddress::LocalHost, control.localPort());
    server.writeDatagram(QByteArray(), QHostAddress::LocalHost, control.localPort());
    ASSERT_TRUE(arrival.wait(kWaitMs));
    // BytesReceived gives the size of the datagram at the head of the queue, so it is read before
    // GetData takes that datagram.
    EXPECT_EQ(control.BytesReceived(), 4);
    EXPECT_EQ(control.GetData(), payload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.HasPendingDatagram(); }, kWaitMs));
    EXPECT_EQ(control.BytesReceived(), 0);
    EXPECT_EQ(control.GetData(), QByteArray());
    EXPECT_FALSE(control.HasPendingDatagram());
}

// The poll must leave from the bound socket: the server sees the control's local port as the
// sender port, which is where its answers go.
TEST(UdpSocketControl, SendsThePollToTheRemoteHostAndPort)
{
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    QtUdpSocketControl control;
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    control.setRemoteHost(QStringLiteral("127.0.0.1"));
    control.setRemotePort(server.localPort());
    EXPECT_TRUE(control.SendData(QByteArray(1, '\xAA')));

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingDatagrams(); }, kWaitMs));
    const QNetworkDatagram poll = server.receiveDatagram();
    EXPECT_EQ(poll.data(), QByteArray(1, '\xAA'));
    EXPECT_EQ(poll.senderPort(), control.localPort());
}

// setRemoteHost with a name returns before the name is resolved. SendData fails until an address
// is known, rather than blocking the window.
TEST(UdpSocketControl, ResolvesNamesWithoutBlockingAndFailsSendsMeanwhile)
{
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    QtUdpSocketControl control;
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    control.setRemotePort(server.localPort());
    QSignalSpy resolved(&control, &QtUdpSocketControl::remoteHostResolved);
    control.setRemoteHost(QStringLiteral("localhost")); // from the hosts file, no DNS
    EXPECT_FALSE(control.SendData("early"));
    // QSignalSpy::wait only sees new emissions, so a resolution that already finished is caught by
    // the count check first.
    ASSERT_TRUE(resolved.count() > 0 || resolved.wait(kWaitMs));
    EXPECT_EQ(control.resolvedRemoteAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(control.SendData("late"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingDatagrams(); }, kWaitMs));
    EXPECT_EQ(server.receiveDatagram().data(), "late");

    // Setting the same name again, as a port redirect does, keeps sending while it is resolved
    // anew.
    control.setRemoteHost(QStringLiteral("localhost"));
    EXPECT_TRUE(control.SendData("redirected"));
}

// The holder binds the port on any IPv4 address, so the control's Bind on the same port fails
// until the holder is destroyed.
TEST(UdpSocketControl, FailsToBindAPortHeldElsewhereAndBindsOnceItIsFree)
{
    auto holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress::AnyIPv4, 0));
    QtUdpSocketControl control;
    control.setLocalPort(holder->localPort());
    EXPECT_FALSE(control.Bind());
    EXPECT_FALSE(control.SendData("x")); // no remote host yet
    holder.reset();
    // The retry follows a Close, in the same order the later tests use for a re-bind.
    control.Close();
    EXPECT_TRUE(control.Bind());
}

// A plain socket that sends from whatever thread it is used on, as a server would; from a
// loopback address of its own, it stands for another host.
class RawSender
{
public:
    explicit RawSender(quint16 port, const char *from = "127.0.0.1")
        : m_fd(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        bind(m_fd, reinterpret_cast<const sockaddr *>(&source), sizeof source);
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(port);
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~RawSender() { close(m_fd); }
    // Reads back the port the kernel chose, which is what the control's foreign-sender tally must
    // report.
    quint16 port() const
    {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length);
        return ntohs(bound.sin_port);
    }
    // True only when sendto took the whole datagram; an error result of -1 never equals a size.
    bool send(const QByteArray &datagram) const
    {
        return sendto(m_fd, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
                      reinterpret_cast<const sockaddr *>(&m_to), sizeof m_to) == datagram.size();
    }

private:
    int m_fd;
    sockaddr_in m_to{};
};

// Traced per case: an unresolved name takes nothing, so all six datagrams are foreign. A literal
// address takes only 127.0.0.1. A name answered with two addresses takes both, whatever their
// order. Accepting any sender takes all three hosts.
TEST(UdpSocketControl, HandsOverOnlyDatagramsFromTheServersAddresses)
{
    // Three hosts send to the viewer. Only the server's addresses (from any port) reach the
    // window; the rest raise no arrival, so they reset no watchdog, and are counted by sender.
    const QStringList hosts{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
    const QHostAddress first("127.0.0.1");
    const QHostAddress third("127.0.0.3");
    struct Case
    {
        const char *what;
        QString remoteHost;
        QList<QHostAddress> lookedUp; // what the resolver answers for a name
        bool acceptAnySender;
        QStringList taken;
    };
    const Case cases[] = {
        {"name not resolved", "unit-server.test", {}, false, {}},
        {"address", "127.0.0.1", {}, false, {"127.0.0.1"}},
        {"name with two addresses",
         "unit-server.test",
         {third, first},
         false,
         {"127.0.0.1", "127.0.0.3"}},
        {"any sender accepted", "127.0.0.1", {}, true, hosts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The look-up function is injected through the constructor. Here it answers from the case,
        // returning the error text along with the addresses.
        QtUdpSocketControl control([&c](const QString &) {
            return QtUdpSocketControl::LookupResult{c.lookedUp,
                                                    QStringLiteral("Name or service not known")};
        });
        control.setAcceptAnySender(c.acceptAnySender);
        QSignalSpy resolved(&control, &UdpSocketControl::remoteHostResolved);
        QSignalSpy failed(&control, &UdpSocketControl::lookupFailed);
        control.setRemoteHost(c.remoteHost);
        // Every case ends in one of the two signals, even the literal address, so the bind below
        // happens after the address list is settled.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return resolved.count() + failed.count() > 0; }, kWaitMs));
        control.setLocalPort(freePort());
        ASSERT_TRUE(control.Bind());

        QStringList taken;
        int arrivals = 0;
        // One DataArrival can stand for several datagrams, so the handler drains the queue before
        // returning.
        QObject::connect(&control, &UdpSocketControl::DataArrival, [&] {
            ++arrivals;
            while (control.HasPendingDatagram())
                taken << QString::fromLatin1(control.GetData());
        });
        QSignalSpy reported(&control, &UdpSocketControl::foreignDatagramsDropped);
        std::vector<std::unique_ptr<RawSender>> senders;
        for (const QString &host : hosts)
            senders.push_back(std::make_unique<RawSender>(control.localPort(), qPrintable(host)));
        // Two rounds from each sender make six datagrams. Each payload is its sender's address, so
        // the taken list shows who got through.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < senders.size(); ++i)
                ASSERT_TRUE(senders[i]->send(hosts[static_cast<qsizetype>(i)].toLatin1()));
        }
        const auto sent = static_cast<quint64>(2 * hosts.size());
        // Every datagram is either taken or tallied as foreign. For the literal-address case that
        // is 2 taken plus 4 foreign, totalling the 6 sent.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return taken.size() + control.foreignSenders().total == sent; }, kWaitMs));

        QStringList expected;
        for (int round = 0; round < 2; ++round)
            expected += c.taken;
        // Datagrams from different senders can arrive in any order, so both lists are sorted
        // before they are compared.
        std::sort(taken.begin(), taken.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(taken.join(' ').toStdString(), expected.join(' ').toStdString());
        // A dropped datagram raises no DataArrival, so arrivals happen exactly when some host is
        // taken.
        EXPECT_EQ(arrivals > 0, !c.taken.isEmpty());

        const ForeignSenders tally = control.foreignSenders();
        EXPECT_EQ(tally.total, sent - static_cast<quint64>(expected.size()));
        std::map<std::uint32_t, std::uint64_t> bySource;
        for (std::size_t i = 0; i < senders.size(); ++i) {
            const QString &host = hosts[static_cast<qsizetype>(i)];
            if (!c.taken.contains(host))
                bySource[QHostAddress(host).toIPv4Address()] = 2;
        }
        EXPECT_EQ(tally.bySource, bySource);
        if (tally.total > 0) {
            // The last one dropped came from the last sender not taken, from its own port.
            std::size_t last = senders.size() - 1;
            while (c.taken.contains(hosts[static_cast<qsizetype>(last)]))
                --last;
            EXPECT_EQ(QHostAddress(tally.lastAddress).toString(),
                      hosts[static_cast<qsizetype>(last)]);
            EXPECT_EQ(tally.lastPort, senders[last]->port());
            // The report to the window can lag the tally, so the test waits for it unless it has
            // already come.
            ASSERT_TRUE(reported.count() > 0 || reported.wait(kWaitMs));
        } else {
            // With nothing dropped, no report is raised at all.
            EXPECT_EQ(reported.count(), 0);
        }
    }
}

// Fake time is passed as the constructor's second argument and moved 100 ms per simulated poll.
// The answer times fall before and after the 5 s re-bind, and one runs past 10 s.
TEST(UdpSocketControl, ASlowResolverStillGetsItsAnswerThroughOneLookUpAtATime)
{
    // A dead first name server makes a look-up wait 5 s for the second one. Meanwhile the
    // window polls every 100 ms and the watchdog binds again: however long the answer takes,
    // it is taken, and no second look-up is started while one runs.
    for (const qint64 answerAfterMs : {100, 4900, 5200, 12000}) {
        SCOPED_TRACE(answerAfterMs);
        // calls counts look-ups started, running counts those in progress, and mostRunning keeps
        // the peak of running.
        struct Resolver
        {
            std::mutex mutex;
            std::condition_variable answered;
            bool answer = false;
            int calls = 0;
            int running = 0;
            int mostRunning = 0;
        };
        // The lambda holds a copy of the shared_ptr, so the resolver state stays alive as long as
        // the lambda does, whichever thread uses it last.
        const auto resolver = std::make_shared<Resolver>();
        qint64 now = 0;
        QtUdpSocketControl control(
            [resolver](const QString &) {
                std::unique_lock lock(resolver->mutex);
                ++resolver->calls;
                resolver->mostRunning = std::max(resolver->mostRunning, ++resolver->running);
                // The test thread only sets answer after the loop below, so this wait must be
                // running on another thread, or the test would hang here.
                resolver->answered.wait(lock, [&] { return resolver->answer; });
                --resolver->running;
                return QtUdpSocketControl::LookupResult{{QHostAddress(QHostAddress::LocalHost)},
                                                        {}};
            },
            [&now] { return now; });
        QUdpSocket server;
        ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
        control.setRemotePort(server.localPort());
        control.setLocalPort(freePort());
        control.setRemoteHost(QStringLiteral("slow-server.test"));
        ASSERT_TRUE(control.Bind());

        // Each simulated poll must fail while the name is unanswered. A re-bind happens when now
        // is 5000: the 5200 and 12000 runs get one re-bind each, and the 4900 run stops at 4800
        // with none.
        for (; now < answerAfterMs; now += 100) {
            EXPECT_FALSE(control.SendData(QByteArray(1, '\xAA')));
            if (now % 10000 == 5000) {
                control.Close();
                control.Bind();
            }
        }
        {
            const std::lock_guard lock(resolver->mutex);
            resolver->answer = true;
        }
        resolver->answered.notify_all();
        // The answer arrives asynchronously, so the test waits for the address list to fill before
        // sending.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !control.remoteAddresses().isEmpty(); }, kWaitMs));
        EXPECT_TRUE(control.SendData(QByteArray(1, '\xAA')));
        const std::lock_guard lock(resolver->mutex);
        // One look-up in total, despite every poll and the re-bind, and never two at once.
        EXPECT_EQ(resolver->calls, 1);
        EXPECT_EQ(resolver->mostRunning, 1);
    }
}

TEST(UdpSocketControl, TakesNoAnswerForANameNoLongerInUse)
{
    // The name changes while the previous one is still looked up: that answer must not become
    // the server's address; the new name is looked up once the old look-up has returned.
    struct Resolver
    {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        QStringList names;
        int running = 0;
        int mostRunning = 0;
    };
    const auto resolver = std::make_shared<Resolver>();
    QtUdpSocketControl control([resolver](const QString &name) {
        std::unique_lock lock(resolver->mutex);
        resolver->names << name;
        resolver->mostRunning = std::max(resolver->mostRunning, ++resolver->running);
        resolver->released.wait(lock, [&] { return resolver->release; });
        --resolver->running;
        return QtUdpSocketControl::LookupResult{
            {QHostAddress(name == QStringLiteral("old.test") ? "127.0.0.9" : "127.0.0.1")}, {}};
    });
    control.setRemoteHost(QStringLiteral("old.test"));
    control.setRemoteHost(QStringLiteral("new.test"));
    {
        const std::lock_guard lock(resolver->mutex);
        resolver->release = true;
    }
    resolver->released.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control.remoteAddresses().isEmpty(); }, kWaitMs));
    ASSERT_EQ(control.remoteAddresses().size(), 1);
    EXPECT_EQ(control.remoteAddresses().constFirst().toString().toStdString(), "127.0.0.1");
    const std::lock_guard lock(resolver->mutex);
    // The recorded names show new.test was looked up only after old.test's look-up returned.
    EXPECT_EQ(resolver->names.join(' ').toStdString(), "old.test new.test");
    EXPECT_EQ(resolver->mostRunning, 1);
}

// A global, because qInstallMessageHandler takes a plain function pointer, which a capturing
// lambda cannot be.
int g_linkWarnings = 0;

void countLinkWarnings(QtMsgType type, const QMessageLogContext &context, const QString &)
{
    // Only warnings in the kestrovin.link category are counted. Everything else is swallowed, not
    // passed on, while the handler is installed.
    if (type == QtWarningMsg && qstrcmp(context.category, "kestrovin.link") == 0)
        ++g_linkWarnings;
}

// Foreign datagrams arrive at fake times 0, 59 s and 60 s. The one at 59 s is less than a minute
// after the last log, so only two warnings appear. The window still receives all three reports,
// the last with a total of 3.
TEST(UdpSocketControl, LogsForeignDatagramsAtMostOnceAMinute)
{
    qint64 now = 0;
    // The look-up returns nothing, which does not matter because the remote host is a literal
    // address.
    QtUdpSocketControl control([](const QString &) { return QtUdpSocketControl::LookupResult{}; },
                               [&now] { return now; });
    control.setRemoteHost(QStringLiteral("127.0.0.1"));
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    QSignalSpy reported(&control, &UdpSocketControl::foreignDatagramsDropped);
    const RawSender stranger(control.localPort(), "127.0.0.2");

    g_linkWarnings = 0;
    // The previous handler is put back after the loop, so later tests log as usual.
    const QtMessageHandler previous = qInstallMessageHandler(countLinkWarnings);
    for (const qint64 at : {0, 59000, 60000}) {
        now = at;
        const int before = reported.count();
        ASSERT_TRUE(stranger.send("forged"));
        // Reports to the window come at most once a second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() > before; }, kWaitMs));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_linkWarnings, 2); // at 0 and at 60 s
    EXPECT_EQ(reported.constLast().at(0).value<ForeignSenders>().total, 3u);
}

// In each state the control's local port is the one the holder occupies, so an implicit bind by a
// send would have to pick some other port.
TEST(UdpSocketControl, SendsNothingUntilBoundToTheAskedPort)
{
    // A send must never bind a port of the kernel's choosing: the poll would then come from
    // (and the answers go to) a port nobody asked for.
    enum class Unbound { NeverBound, PortHeldElsewhere, Closed };
    for (const Unbound state : {Unbound::NeverBound, Unbound::PortHeldElsewhere, Unbound::Closed}) {
        SCOPED_TRACE(static_cast<int>(state));
        QUdpSocket server;
        ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
        QUdpSocket holder;
        ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
        QtUdpSocketControl control;
        control.setRemoteHost(QStringLiteral("127.0.0.1"));
        control.setRemotePort(server.localPort());
        control.setLocalPort(holder.localPort());
        if (state == Unbound::PortHeldElsewhere) {
            EXPECT_FALSE(control.Bind());
        } else if (state == Unbound::Closed) {
            holder.close();
            // For the Closed case, the port is freed, bound once, and then released by Close,
            // leaving the control unbound.
            ASSERT_TRUE(control.Bind());
            control.Close();
        }
        EXPECT_FALSE(control.SendData("unbound"));

        // Frees the asked port in every state; for the Closed case the holder is already closed.
        holder.close();
        ASSERT_TRUE(control.Bind());
        EXPECT_TRUE(control.SendData("bound"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingDatagrams(); }, kWaitMs));
        const QNetworkDatagram first = server.receiveDatagram();
        EXPECT_EQ(first.data(), "bound"); // nothing went out before the bind
        // The datagram came from the asked port, not from one the kernel chose.
        EXPECT_EQ(first.senderPort(), control.localPort());
    }
}

TEST(UdpSocketControl, LooksAnUnknownNameUpAgainUntilItResolves)
{
    // The name is unknown at first (network not up yet, say) and becomes known later: polls
    // (which come only while connected) or a re-bind must find it within seconds.
    struct Resolver
    {
        // Atomics, because the look-up runs off the test thread while the test thread reads calls.
        std::atomic<bool> known{false};
        std::atomic<int> calls{0};
    };
    enum class Trigger { Polls, Rebind };
    for (const Trigger trigger : {Trigger::Polls, Trigger::Rebind}) {
        SCOPED_TRACE(trigger == Trigger::Polls ? "polls" : "re-bind");
        const auto resolver = std::make_shared<Resolver>();
        QtUdpSocketControl control([resolver](const QString &name) {
            ++resolver->calls;
            // Any other name, or this one before known is set, fails as an unknown name would.
            if (name != QStringLiteral("link-server.test") || !resolver->known)
                return QtUdpSocketControl::LookupResult{{}, QStringLiteral("not yet")};
            return QtUdpSocketControl::LookupResult{{QHostAddress(QHostAddress::LocalHost)}, {}};
        });
        QUdpSocket server;
        ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
        control.setRemotePort(server.localPort());
        control.setLocalPort(freePort());
        // This spy counts lookupFailed, so its first emission is the initial failed look-up.
        QSignalSpy answered(&control, &QtUdpSocketControl::lookupFailed);
        control.setRemoteHost(QStringLiteral("link-server.test"));
        ASSERT_TRUE(control.Bind());
        ASSERT_TRUE(answered.wait(kWaitMs));
        // A failed look-up leaves the control with no address.
        EXPECT_TRUE(control.resolvedRemoteAddress().isNull());

        QTimer polls;
        QObject::connect(&polls, &QTimer::timeout,
                         [&] { control.SendData(QByteArray(1, '\xAA')); });
        polls.start(100);
        // Three or more look-ups while polling prove that failed look-ups are retried on SendData;
        // the wait allows 15 s.
        if (trigger == Trigger::Polls) // failed look-ups are retried while polling
            ASSERT_TRUE(QTest::qWaitFor([&] { return resolver->calls >= 3; }, 3 * kWaitMs));
        else
            polls.stop();

        resolver->known = true;
        QElapsedTimer sinceKnown;
        sinceKnown.start();
        // With polls stopped, only the re-bind can start the look-up that finds the now-known
        // name.
        if (trigger == Trigger::Rebind) { // the look-up comes with the bind, not a poll
            control.Close();
            control.Bind();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !control.resolvedRemoteAddress().isNull(); },
                                        kWaitMs));
            polls.start(100);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingDatagrams(); }, 10000));
        // The first poll must reach the server within 5 s of the name becoming known.
        EXPECT_LT(sinceKnown.elapsed(), 5000);
        EXPECT_EQ(server.receiveDatagram().data(), QByteArray(1, '\xAA'));
        // Diagnostic output only; nothing is asserted on it.
        std::printf("first poll %lld ms after the name became known, %d look-ups\n",
                    static_cast<long long>(sinceKnown.elapsed()), resolver->calls.load());
    }

    // An address needs no look-up at all.
    std::atomic<int> calls{0};
    // A literal address is parsed on the spot: it is usable right after setRemoteHost, before any
    // event loop runs, and the look-up function is never called.
    QtUdpSocketControl literal([&calls](const QString &) {
        ++calls;
        return QtUdpSocketControl::LookupResult{};
    });
    literal.setRemoteHost(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(literal.resolvedRemoteAddress(), QHostAddress(QHostAddress::LocalHost));
    literal.setLocalPort(freePort());
    ASSERT_TRUE(literal.Bind());
    EXPECT_EQ(calls, 0);
}

TEST(UdpSocketControl, KeepsEveryDatagramOfABurstInOrder)
{
    // A server flushing what it queued during an outage: 5,000 audio-frame-sized datagrams
    // back to back while the window is busy (here: sending them), far more than the kernel's
    // receive buffer alone holds.
    constexpr int kBurst = 5000;
    QtUdpSocketControl control;
    control.setRemoteHost(QStringLiteral("127.0.0.1"));
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    std::vector<quint32> received;
    QObject::connect(&control, &UdpSocketControl::DataArrival, [&] {
        while (control.HasPendingDatagram()) {
            const QByteArray d = control.GetData();
            quint32 sequence = 0;
            // Each 260-byte datagram carries its sequence number in its first four bytes, written
            // and read in the same byte order on one machine. Any other size is recorded as ~0u,
            // so it fails the comparison.
            if (d.size() == 260)
                std::memcpy(&sequence, d.constData(), sizeof sequence);
            received.push_back(d.size() == 260 ? sequence : ~0u);
        }
    });

    const RawSender sender(control.localPort());
    QByteArray frame(260, '\x11');
    QElapsedTimer sending;
    sending.start();
    for (quint32 i = 0; i < kBurst; ++i) {
        std::memcpy(frame.data(), &i, sizeof i);
        ASSERT_TRUE(sender.send(frame));
    }
    // Datagrams per second from nanoseconds. For example, 5000 sent in 50 ms gives 5000 × 1e9 /
    // 5e7 = 100000 per second.
    const double rate = kBurst * 1e9 / static_cast<double>(sending.nsecsElapsed());
    // Up to 20 s for the window to drain everything; the failure message shows how many arrived
    // and how many the control dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= kBurst; }, 4 * kWaitMs))
        << received.size() << " of " << kBurst << " arrived, " << control.droppedDatagrams()
        << " dropped";
    std::vector<quint32> expected(kBurst);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(received, expected);
    // The control itself discarded none of the burst.
    EXPECT_EQ(control.droppedDatagrams(), 0u);
    // The high-water mark of the control's queue and the kernel buffer size are printed for
    // information only.
    std::printf("burst of %d at %.0f/s: at most %llu waited for the window; kernel buffer %d "
                "bytes\n",
                kBurst, rate, static_cast<unsigned long long>(control.queueHighWater()),
                control.receiveBufferBytes());
}

// Live playback with the real control: PlayWave waits for the sound device by running the
// window's events, and the frames arriving meanwhile must reach the window and be played by
// the same call.
TEST(UdpSocketControl, PlaybackGoesOnWithFramesArrivingDuringIt)
{
    // 400 frames at 50 ms each is 20 s of sending.
    constexpr int kFrames = 400; // 20 s of audio, sent in real time
    constexpr auto kFrameInterval = std::chrono::milliseconds(50);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtUdpSocketControl control;
    kestrovin::test::RecordingMessageBox messageBox;
    test::FakeWavePlatform wavePlatform;
    // Buffers complete only when the device timer below calls finishOne.
    wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
    FormServices services;
    services.socket = &control;
    services.messageBox = &messageBox;
    services.wavePlatform = &wavePlatform;
    services.workingFolder = folder.path();
    services.serverHost = QStringLiteral("127.0.0.1");
    services.startTimers = false;
    MainForm form(services);
    form.Form_Load();
    // Off the server port, which this machine may use for something else; connected without
    // the button, which would bind that port again.
    control.Close();
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    // Connected and playback are set directly instead of through Command1_Click.
    form.Connected = kTrue;
    form.PlaybackEnabled = kTrue;

    std::vector<QByteArray> frames;
    adpcm::AdpcmEncoder encoder;
    for (int f = 0; f < kFrames; ++f) {
        std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(
                6000 * std::sin((f * 500.0 + static_cast<double>(i)) * 2 * M_PI / 41));
        const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, encoder);
        frames.emplace_back(reinterpret_cast<const char *>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    }

    // The device starts a second late and then plays a little slower than real time, so that
    // the ring never runs dry while frames come in; then it plays out what is left. Without
    // the frames that arrive during PlayWave's waits, every chunk would need a playback of its
    // own.
    std::atomic<bool> sent{false};
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTimer device;
    // Runs every 120 ms. After the first second each tick finishes one buffer; once everything has
    // been sent, the interval drops to 2 ms to play out the rest quickly.
    QObject::connect(&device, &QTimer::timeout, [&] {
        if (sinceStart.elapsed() > 1000)
            wavePlatform.finishOne();
        if (sent && device.interval() != 2)
            device.setInterval(2);
    });
    device.start(120);
    // The sender thread paces itself with sleep_until against a running deadline, so delays in one
    // send do not push back every later frame.
    std::thread server([&] {
        const RawSender sender(control.localPort());
        auto next = std::chrono::steady_clock::now();
        for (const QByteArray &frame : frames) {
            sender.send(frame);
            next += kFrameInterval;
            std::this_thread::sleep_until(next);
        }
        // An atomic, because the device timer and the wait predicate read it on the main thread.
        sent = true;
    });
    // A 44-byte header plus 800 bytes per frame: 44 + 800 × 400 = 320044 bytes.
    const qint64 recordingBytes = 44 + 800 * qint64{kFrames};
    const QString path = folder.filePath(QString::fromLatin1(MainForm::kRecordingFileName));
    // qWaitFor runs the event loop, which lets the control deliver datagrams and PlayWave move on.
    // The wait is done once everything is sent, the file is complete and the stream has stopped
    // playing.
    const bool done = QTest::qWaitFor(
        [&] {
            return sent && QFileInfo(path).size() == recordingBytes && form.WStream &&
                   form.WStream->Playing == kFalse;
        },
        60000);
    // Joined before the assertion: a std::thread still joinable at scope exit calls
    // std::terminate.
    server.join();
    device.stop();
    ASSERT_TRUE(done);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll().mid(44);
    QByteArray played;
    for (const auto &buffer : wavePlatform.played)
        played.append(reinterpret_cast<const char *>(buffer.data()),
                      static_cast<qsizetype>(buffer.size()));
    // At most three PlayWave calls for all 400 frames, which is only possible if frames arriving
    // during PlayWave's waits were played by the same call.
    EXPECT_LE(wavePlatform.count(test::WaveCall::OpenOutput), 3); // PlayWave calls
    EXPECT_EQ(played.size(), recorded.size());
    // The bytes played equal the audio recorded after the header, in the same order.
    EXPECT_TRUE(played == recorded);
    EXPECT_TRUE(wavePlatform.breaches.empty());
    EXPECT_TRUE(messageBox.messages.empty());
    std::printf("%d frames played in %d back-to-back PlayWave calls\n", kFrames,
                wavePlatform.count(test::WaveCall::OpenOutput));
    // Unloads the form before the control and the fakes it points to go out of scope.
    form.Form_Unload();
}

} // namespace
