#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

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
    // Sends one datagram to the remote host and port. False when it could not be sent,
    // including while the host name is not (yet) resolved.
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

// The real control over QUdpSocket, bound to all IPv4 addresses without address sharing, so
// that a port taken by another process fails to bind.
class QtUdpSocketControl : public UdpSocketControl
{
    Q_OBJECT
public:
    explicit QtUdpSocketControl(QObject *parent = nullptr);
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
    bool SendData(const QByteArray &datagram) override;
    QByteArray GetData() override;
    qint64 BytesReceived() const override;
    bool HasPendingDatagram() const override;

    // The address the remote host name resolved to; null until resolved or when it failed.
    QHostAddress resolvedRemoteAddress() const { return m_remoteAddress; }

signals:
    void remoteHostResolved();

private:
    void abortLookup();

    QUdpSocket *m_socket = nullptr;
    int m_protocol = kProtocolUdp;
    QString m_remoteHost;
    QHostAddress m_remoteAddress;
    quint16 m_remotePort = 0;
    quint16 m_localPort = 0;
    int m_lookupId = -1;
};

} // namespace kestrovin
