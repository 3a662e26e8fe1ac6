#include "app/udp_socket_control.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

namespace kestrovin {
namespace {
// Room for about two seconds of a busy link; the kernel may cut the request silently.
constexpr int kReceiveBufferBytes = 1 << 20;
} // namespace

QtUdpSocketControl::QtUdpSocketControl(QObject *parent)
    : UdpSocketControl(parent), m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { emit DataArrival(BytesReceived()); });
}

QtUdpSocketControl::~QtUdpSocketControl()
{
    abortLookup();
}

void QtUdpSocketControl::Close()
{
    m_socket->close();
}

void QtUdpSocketControl::setRemoteHost(const QString &host)
{
    abortLookup();
    const QHostAddress literal(host);
    if (!literal.isNull() || host.isEmpty()) {
        m_remoteHost = host;
        m_remoteAddress = literal;
        emit remoteHostResolved();
        return;
    }
    // A name: resolve it without blocking the window; sends fail until it is known. The same
    // name set again (a port redirect does that) keeps its address while it is looked up anew.
    if (host != m_remoteHost)
        m_remoteAddress = QHostAddress();
    m_remoteHost = host;
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        m_lookupId = -1;
        m_remoteAddress = QHostAddress();
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                m_remoteAddress = address;
                break;
            }
        }
        emit remoteHostResolved();
    });
}

void QtUdpSocketControl::abortLookup()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

bool QtUdpSocketControl::Bind()
{
    if (m_protocol != kProtocolUdp)
        return false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return false; // already bound: a second bind fails, as the port is ours already
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_localPort, QAbstractSocket::DontShareAddress))
        return false;
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                              QVariant(kReceiveBufferBytes));
    return true;
}

bool QtUdpSocketControl::SendData(const QByteArray &datagram)
{
    if (m_remoteAddress.isNull() || m_remotePort == 0)
        return false;
    return m_socket->writeDatagram(datagram, m_remoteAddress, m_remotePort) == datagram.size();
}

QByteArray QtUdpSocketControl::GetData()
{
    if (!HasPendingDatagram())
        return {};
    const qint64 size = m_socket->pendingDatagramSize();
    QByteArray datagram(qMax<qint64>(size, 0), Qt::Uninitialized);
    const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size());
    datagram.resize(qMax<qint64>(read, 0));
    return datagram;
}

qint64 QtUdpSocketControl::BytesReceived() const
{
    return HasPendingDatagram() ? qMax<qint64>(m_socket->pendingDatagramSize(), 0) : 0;
}

bool QtUdpSocketControl::HasPendingDatagram() const
{
    // Asking an unbound socket would only print a warning.
    return m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams();
}

} // namespace kestrovin
