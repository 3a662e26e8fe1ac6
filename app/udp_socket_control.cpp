#include "app/udp_socket_control.h"

#include "app/datagram_receiver.h"

#include <QLoggingCategory>
#include <QUrl>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLink, "kestrovin.link")

namespace kestrovin {
namespace {

// Asked of the kernel; it grants at most twice net.core.rmem_max (8 MiB on a stock machine),
// about 8,000 small datagrams.
constexpr int kReceiveBufferBytes = 4 << 20;
// What may wait for the window beyond the kernel's buffer: 3 s of 50,000 audio frames a
// second if the window took none meanwhile (about 40 MiB, given back once read).
constexpr DatagramReceiver::Limits kQueueLimits{1u << 20, 64u << 20};
// While the server's address is unknown, sends look its name up again at most this often...
constexpr qint64 kLookupRetryMs = 1000;
// ...and a look-up that has not answered in this time no longer holds back a new one.
constexpr qint64 kLookupGiveUpMs = 5000;

std::optional<QHostAddress> lookUpIpv4(const QString &name)
{
    const QByteArray ace = name.toLatin1();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(ace.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<QHostAddress> address;
    for (const addrinfo *a = found; a && !address; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            address = QHostAddress(reinterpret_cast<const sockaddr *>(a->ai_addr));
    }
    freeaddrinfo(found);
    return address;
}

} // namespace

// Where a look-up thread hands its answer; the control withdraws from it when it goes, so a
// look-up outliving it (a resolver can take seconds) finds nobody to tell.
struct QtUdpSocketControl::LookupSink
{
    std::mutex mutex;
    QtUdpSocketControl *control = nullptr;
};

QtUdpSocketControl::QtUdpSocketControl(QObject *parent) : QtUdpSocketControl(lookUpIpv4, parent) {}

QtUdpSocketControl::QtUdpSocketControl(Resolver resolver, QObject *parent)
    : UdpSocketControl(parent), m_resolver(std::move(resolver)),
      m_lookupSink(std::make_shared<LookupSink>())
{
    m_lookupSink->control = this;
    m_receiver = std::make_unique<DatagramReceiver>(kQueueLimits, [this] {
        QMetaObject::invokeMethod(
            this, [this] { deliverArrival(); }, Qt::QueuedConnection);
    });
}

QtUdpSocketControl::~QtUdpSocketControl()
{
    {
        const std::lock_guard lock(m_lookupSink->mutex);
        m_lookupSink->control = nullptr;
    }
    Close();
}

void QtUdpSocketControl::Close()
{
    if (m_fd < 0)
        return;
    m_receiver->stop();
    ::close(m_fd);
    m_fd = -1;
    m_receiveBufferBytes = 0;
    m_receiver->clear(); // unread datagrams go with the binding
}

void QtUdpSocketControl::setRemoteHost(const QString &host)
{
    ++m_lookupGeneration; // an answer still on its way is for an earlier setting
    m_lookupRunning = false;
    const QHostAddress literal(host);
    if (!literal.isNull() || host.isEmpty()) {
        m_remoteHost = host;
        m_remoteHostIsName = false;
        m_remoteAddress = literal;
        emit remoteHostResolved();
        return;
    }
    // A name: look it up without blocking the window; sends fail until it is known. The same
    // name set again (a port redirect does that) keeps its address while it is looked up anew.
    if (host != m_remoteHost || !m_remoteHostIsName)
        m_remoteAddress = QHostAddress();
    m_remoteHost = host;
    m_remoteHostIsName = true;
    startLookup();
}

void QtUdpSocketControl::startLookup()
{
    const quint64 generation = ++m_lookupGeneration;
    m_lookupRunning = true;
    m_lookupStarted.start();
    // The name as the resolver takes it (international names in their ASCII form), made
    // here so that the thread needs nothing of Qt's but plain strings.
    const QString name = QString::fromLatin1(QUrl::toAce(m_remoteHost));
    try {
        std::thread([sink = m_lookupSink, resolver = m_resolver, name, generation] {
            const std::optional<QHostAddress> address = resolver(name);
            const std::lock_guard lock(sink->mutex);
            if (QtUdpSocketControl *control = sink->control) {
                QMetaObject::invokeMethod(
                    control,
                    [control, generation, address] {
                        control->lookupFinished(generation, address);
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        m_lookupRunning = false; // no thread to be had now; the next send or bind tries again
    }
}

void QtUdpSocketControl::lookUpIfAddressUnknown(bool now)
{
    if (!m_remoteHostIsName || !m_remoteAddress.isNull())
        return;
    if (m_lookupRunning) {
        if (m_lookupStarted.elapsed() < kLookupGiveUpMs)
            return;
    } else if (!now && m_lookupStarted.isValid() && m_lookupStarted.elapsed() < kLookupRetryMs) {
        return;
    }
    startLookup();
}

void QtUdpSocketControl::lookupFinished(quint64 generation,
                                        const std::optional<QHostAddress> &address)
{
    if (generation != m_lookupGeneration)
        return;
    m_lookupRunning = false;
    // A failed look-up keeps an address already known for this name: a passing resolver error
    // must not stop a working link.
    if (address)
        m_remoteAddress = *address;
    emit remoteHostResolved();
}

bool QtUdpSocketControl::Bind()
{
    // Every bind (start-up, "Connect", the watchdog, a redirect) is a chance to learn the
    // server's address if it is still unknown.
    lookUpIfAddressUnknown(true);
    if (m_protocol != kProtocolUdp)
        return false;
    if (m_fd >= 0)
        return false; // already bound, to the local port set at that bind; Close() first

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_localPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // No SO_REUSEADDR: a port that another process holds must fail here.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    const int requested = kReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &requested, sizeof requested);
    int granted = 0;
    socklen_t length = sizeof granted;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    if (!m_receiver->start(fd)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_receiveBufferBytes = granted;
    return true;
}

bool QtUdpSocketControl::SendData(const QByteArray &datagram)
{
    // Polls come only while connected, so this also keeps looking the name up then.
    lookUpIfAddressUnknown(false);
    if (m_fd < 0 || m_remotePort == 0 ||
        m_remoteAddress.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_remotePort);
    to.sin_addr.s_addr = htonl(m_remoteAddress.toIPv4Address());
    const ssize_t sent =
        ::sendto(m_fd, datagram.constData(), static_cast<std::size_t>(datagram.size()),
                 MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return sent == datagram.size();
}

void QtUdpSocketControl::deliverArrival()
{
    reportDrops();
    if (m_receiver->acknowledge())
        emit DataArrival(BytesReceived());
}

void QtUdpSocketControl::reportDrops()
{
    const quint64 dropped = m_receiver->dropped();
    if (dropped == m_dropsReported)
        return;
    qCDebug(lcLink, "receive: %llu datagrams dropped so far (the window fell behind)",
            static_cast<unsigned long long>(dropped));
    m_dropsReported = dropped;
}

QByteArray QtUdpSocketControl::GetData()
{
    std::string datagram;
    if (!m_receiver->take(datagram))
        return {};
    return QByteArray(datagram.data(), static_cast<qsizetype>(datagram.size()));
}

qint64 QtUdpSocketControl::BytesReceived() const
{
    return static_cast<qint64>(m_receiver->nextSize().value_or(0));
}

bool QtUdpSocketControl::HasPendingDatagram() const
{
    return m_receiver->nextSize().has_value();
}

quint64 QtUdpSocketControl::droppedDatagrams() const
{
    return m_receiver->dropped();
}

quint64 QtUdpSocketControl::queueHighWater() const
{
    return m_receiver->highWater();
}

} // namespace kestrovin
