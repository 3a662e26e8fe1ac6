#pragma once

#include "app/datagram_receiver.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace kestrovin {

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
    // The remote host's IPv4 addresses as last resolved; empty while unknown.
    virtual QList<QHostAddress> remoteAddresses() const = 0;

signals:
    // Datagrams wait. The byte count is that of the next datagram.
    void DataArrival(qint64 bytesTotal);
    // The remote host's address is known: a look-up answered, or the host is an address.
    void remoteHostResolved();
    // A look-up of the remote host failed; reason is the resolver's own text.
    void lookupFailed(const QString &reason);
    // Datagrams from senders other than the remote host were dropped; the tally so far.
    void foreignDatagramsDropped(const kestrovin::ForeignSenders &tally);
};

// The real control: an IPv4 UDP socket bound to all addresses without address sharing, so
// that a port taken by another process fails to bind. A thread of its own drains the socket
// into a bounded queue (see DatagramReceiver), and DataArrival reaches the window as a posted
// event: a handler that runs a nested event loop still gets the datagrams arriving meanwhile.
// Only datagrams from the remote host's addresses (from any port) are handed over, unless any
// sender is accepted; until a name has resolved, none are.
// A host name is looked up afresh each time (hosts file and resolver, no cache), one look-up at
// a time however long the resolver takes; while the address is unknown, every bind and, at
// most once a second, a send start the next one.
class QtUdpSocketControl : public UdpSocketControl
{
    Q_OBJECT
public:
    struct LookupResult
    {
        QList<QHostAddress> addresses; // IPv4; empty when the look-up failed
        QString error;                 // the resolver's reason for a failure
    };
    // Turns a host name (in its ASCII form) into its IPv4 addresses; runs on a thread of its
    // own and may block.
    using Resolver = std::function<LookupResult(const QString &name)>;
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    explicit QtUdpSocketControl(QObject *parent = nullptr);
    explicit QtUdpSocketControl(Resolver resolver, Clock clock = {}, QObject *parent = nullptr);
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
    QList<QHostAddress> remoteAddresses() const override { return m_remoteAddresses; }

    // For a server behind address translation, which answers from an address its name does
    // not give: datagrams from every sender are handed over.
    void setAcceptAnySender(bool accept);

    // The address sends go to: the first one the remote host resolved to; null while unknown.
    QHostAddress resolvedRemoteAddress() const;
    // Datagrams lost because the window fell too far behind or the socket was closed with
    // them unread, over the control's life.
    quint64 droppedDatagrams() const;
    // Datagrams dropped because they came from another sender, by source.
    ForeignSenders foreignSenders() const;
    // The most datagrams that waited for the window at one time.
    quint64 queueHighWater() const;
    // The kernel's receive buffer in bytes as granted; 0 while unbound.
    int receiveBufferBytes() const { return m_receiveBufferBytes; }

private:
    void deliverArrival();
    void startLookup();
    void lookUpIfAddressUnknown(bool now);
    void lookupFinished(const QString &host, const LookupResult &result);
    void setRemoteAddresses(const QList<QHostAddress> &addresses);
    void reportDrops();
    void reportForeignSenders();

    struct LookupSink;

    Resolver m_resolver;
    Clock m_clock;
    std::shared_ptr<LookupSink> m_lookupSink;
    std::unique_ptr<DatagramReceiver> m_receiver;
    int m_fd = -1;
    int m_receiveBufferBytes = 0;
    int m_protocol = kProtocolUdp;
    QString m_remoteHost;
    bool m_remoteHostIsName = false;
    QList<QHostAddress> m_remoteAddresses;
    quint16 m_remotePort = 0;
    quint16 m_localPort = 0;
    bool m_lookupRunning = false;
    bool m_lookupWanted = false; // a newer setting waits for the running look-up to return
    qint64 m_lookupStartedMs = -1;
    quint64 m_dropsReported = 0;
    quint64 m_receiveErrorsReported = 0;
    quint64 m_foreignReported = 0;
    qint64 m_foreignLoggedMs = -1;
    QTimer m_foreignReportPause; // between two reports of foreign datagrams
};

} // namespace kestrovin
