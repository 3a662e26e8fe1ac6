#pragma once

#include "app/udp_socket_control.h"

#include <QByteArrayList>
#include <QStringList>

#include <deque>

namespace kestrovin::test {

// Stands in for the UDP socket: records every call, delivers queued datagrams and keeps
// what was sent (only while bound).
class FakeSocket : public UdpSocketControl
{
public:
    QStringList calls;
    QByteArrayList sent;
    std::deque<QByteArray> incoming;
    bool bindSucceeds = true;
    bool bound = false;
    QList<QHostAddress> addresses; // what the remote host resolved to

    void Close() override
    {
        calls << QStringLiteral("Close");
        bound = false;
    }
    void setProtocol(int protocol) override
    {
        calls << QStringLiteral("Protocol %1").arg(protocol);
        m_protocol = protocol;
    }
    void setRemoteHost(const QString &host) override
    {
        calls << QStringLiteral("RemoteHost %1").arg(host);
        m_host = host;
    }
    void setRemotePort(quint16 port) override
    {
        calls << QStringLiteral("RemotePort %1").arg(port);
        m_remotePort = port;
    }
    void setLocalPort(quint16 port) override
    {
        calls << QStringLiteral("LocalPort %1").arg(port);
        m_localPort = port;
    }
    int protocol() const override { return m_protocol; }
    QString remoteHost() const override { return m_host; }
    quint16 remotePort() const override { return m_remotePort; }
    quint16 localPort() const override { return m_localPort; }

    bool Bind() override
    {
        calls << QStringLiteral("Bind");
        if (!bindSucceeds || bound)
            return false;
        bound = true;
        return true;
    }
    bool SendData(const QByteArray &datagram) override
    {
        calls << QStringLiteral("Send %1").arg(m_remotePort);
        // As the real control: an unbound socket sends nothing rather than take a port of
        // the kernel's choice.
        if (!bound)
            return false;
        sent << datagram;
        return true;
    }
    QByteArray GetData() override
    {
        if (incoming.empty())
            return {};
        QByteArray next = incoming.front();
        incoming.pop_front();
        return next;
    }
    qint64 BytesReceived() const override { return incoming.empty() ? 0 : incoming.front().size(); }
    bool HasPendingDatagram() const override { return !incoming.empty(); }
    QList<QHostAddress> remoteAddresses() const override { return addresses; }

    // Queues datagrams and raises the arrival event, as the real socket does.
    void deliver(const QByteArrayList &datagrams)
    {
        for (const QByteArray &d : datagrams)
            incoming.push_back(d);
        emit DataArrival(BytesReceived());
    }

private:
    int m_protocol = 0;
    QString m_host;
    quint16 m_remotePort = 0;
    quint16 m_localPort = 0;
};

} // namespace kestrovin::test
