#include "app/udp_socket_control.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace kestrovin;

namespace {

constexpr int kWaitMs = 5000;

// A port that was free a moment ago.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

TEST(UdpSocketControl, ReceivesDatagramsWholeIncludingEmptyOnes)
{
    QtUdpSocketControl control;
    control.Close(); // harmless before any bind
    control.setLocalPort(freePort());
    ASSERT_TRUE(control.Bind());
    EXPECT_FALSE(control.Bind()); // already bound

    QSignalSpy arrival(&control, &UdpSocketControl::DataArrival);
    QUdpSocket server;
    const QByteArray payload("\x55\x00\xFF\xAA", 4);
    server.writeDatagram(payload, QHostAddress::LocalHost, control.localPort());
    server.writeDatagram(QByteArray(), QHostAddress::LocalHost, control.localPort());
    ASSERT_TRUE(arrival.wait(kWaitMs));
    EXPECT_EQ(control.BytesReceived(), 4);
    EXPECT_EQ(control.GetData(), payload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.HasPendingDatagram(); }, kWaitMs));
    EXPECT_EQ(control.BytesReceived(), 0);
    EXPECT_EQ(control.GetData(), QByteArray());
    EXPECT_FALSE(control.HasPendingDatagram());
}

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

TEST(UdpSocketControl, ResolvesNamesWithoutBlockingAndFailsSendsMeanwhile)
{
    QUdpSocket server;
    ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
    QtUdpSocketControl control;
    control.setRemotePort(server.localPort());
    QSignalSpy resolved(&control, &QtUdpSocketControl::remoteHostResolved);
    control.setRemoteHost(QStringLiteral("localhost")); // from the hosts file, no DNS
    EXPECT_FALSE(control.SendData("early"));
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

TEST(UdpSocketControl, FailsToBindAPortHeldElsewhereAndBindsOnceItIsFree)
{
    auto holder = std::make_unique<QUdpSocket>();
    ASSERT_TRUE(holder->bind(QHostAddress::AnyIPv4, 0));
    QtUdpSocketControl control;
    control.setLocalPort(holder->localPort());
    EXPECT_FALSE(control.Bind());
    EXPECT_FALSE(control.SendData("x")); // no remote host yet
    holder.reset();
    control.Close();
    EXPECT_TRUE(control.Bind());
}

} // namespace
