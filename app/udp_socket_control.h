#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrovin {

class DatagramReceiver;

// The window's socket control: settings (protocol, remote host and port, local port) that
// take effect on the next bind or send, and datagrams handed over whole as byte strings.
// All calls happen on the window's thread and return at once; a host name is resolved in the
// background and sends fail quietly until it has been resolved.
class UdpSocketControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProtocolUdp = 1;

    using QObject::QObject;
    ~UdpSocketControl() override = default;

    virtual void Close() = 0;
    virtual void setProtocol(int protocol) = 0;
    virtual void setRemoteHost(const QString &host) = 0;
    virtual void setRemotePort(quint16 port) = 0;
    virtual void setLocalPort(quint16 port) = 0;
    virtual int protocol() const = 0;
    virtual QString remoteHost() const = 0;
    virtual quint16 remotePort() const = 0;
    virtual quint16 localPort() const = 0;

    // Binds to the local port last set. False when the port cannot be had.
    virtual bool Bind() = 0;
    // Sends one datagram from the bound local port to the remote host and port. False when it
    // could not be sent, including while the socket is unbound or the host name unresolved.
    virtual bool SendData(const QByteArray &datagram) = 0;
    // Takes the next waiting datagram whole; empty when none waits.
    virtual QByteArray GetData() = 0;
    // Size of the next waiting datagram in bytes, 0 when none waits.
    virtual qint64 BytesReceived() const = 0;
    // Whether a datagram waits (a zero-length datagram counts).
    virtual bool HasPendingDatagram() const = 0;

signals:
    // Datagrams wait. The byte count is that of the next datagram.
    void DataArrival(qint64 bytesTotal);
};

// The real control: an IPv4 UDP socket bound to all addresses without address sharing, so
// that a port taken by another process fails to bind. A thread of its own drains the socket
// into a bounded queue (see DatagramReceiver), and DataArrival reaches the window as a posted
// event: a handler that runs a nested event loop still gets the datagrams arriving meanwhile.
// A host name is looked up afresh each time (hosts file and resolver, no cache); while its
// address is unknown, every bind and, at most once a second, a send start a new look-up.
class QtUdpSocketControl : public UdpSocketControl
{
    Q_OBJECT
public:
    // Turns a host name (in its ASCII form) into an IPv4 address; runs on a thread of its
    // own and may block.
    using Resolver = std::function<std::optional<QHostAddress>(const QString &name)>;

    explicit QtUdpSocketControl(QObject *parent = nullptr);
    QtUdpSocketControl(Resolver resolver, QObject *parent = nullptr);
    ~QtUdpSocketControl() override;

    void Close() override;
    void setProtocol(int protocol) override { m_protocol = protocol; }
    void setRemoteHost(const QString &host) override;
    void setRemotePort(quint16 port) override { m_remotePort = port; }
    void setLocalPort(quint16 port) override { m_localPort = port; }
    int protocol() const override { return m_protocol; }
    QString remoteHost() const override { return m_remoteHost; }
    quint16 remotePort() const override { return m_remotePort; }
    quint16 localPort() const override { return m_localPort; }

    bool Bind() override;
    // Fails while the socket is not bound: sending must never bind a port of the kernel's choice.
    bool SendData(const QByteArray &datagram) override;
    QByteArray GetData() override;
    qint64 BytesReceived() const override;
    bool HasPendingDatagram() const override;

    // The address the remote host name resolved to; null until resolved or when it failed.
    QHostAddress resolvedRemoteAddress() const { return m_remoteAddress; }
    // Datagrams lost because the window fell too far behind, over the control's life.
    quint64 droppedDatagrams() const;
    // The most datagrams that waited for the window at one time.
    quint64 queueHighWater() const;
    // The kernel's receive buffer in bytes as granted; 0 while unbound.
    int receiveBufferBytes() const { return m_receiveBufferBytes; }

signals:
    // A look-up of the remote host ended, or the host was set as an address.
    void remoteHostResolved();

private:
    void deliverArrival();
    void startLookup();
    void lookUpIfAddressUnknown(bool now);
    void lookupFinished(quint64 generation, const std::optional<QHostAddress> &address);
    void reportDrops();

    struct LookupSink;

    Resolver m_resolver;
    std::shared_ptr<LookupSink> m_lookupSink;
    std::unique_ptr<DatagramReceiver> m_receiver;
    int m_fd = -1;
    int m_receiveBufferBytes = 0;
    int m_protocol = kProtocolUdp;
    QString m_remoteHost;
    bool m_remoteHostIsName = false;
    QHostAddress m_remoteAddress;
    quint16 m_remotePort = 0;
    quint16 m_localPort = 0;
    quint64 m_lookupGeneration = 0;
    bool m_lookupRunning = false;
    QElapsedTimer m_lookupStarted;
    quint64 m_dropsReported = 0;
};

} // namespace kestrovin
