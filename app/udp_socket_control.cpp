#include "app/udp_socket_control.h"

#include <QLoggingCategory>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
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
// While the server's address is unknown, sends look its name up again at most this often.
constexpr qint64 kLookupRetryMs = 1000;
// Datagrams from other senders are reported to the window at most this often, and to the log
// at most once a minute: a flood must not flood either.
constexpr int kForeignReportPauseMs = 1000;
constexpr qint64 kForeignLogPauseMs = 60000;

QtUdpSocketControl::LookupResult lookUpIpv4(const QString &name)
{
    const QByteArray ace = name.toLatin1();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const int status = getaddrinfo(ace.constData(), nullptr, &hints, &found);
    if (status != 0) {
        const char *reason = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
        return {{}, QString::fromLocal8Bit(reason)};
    }
    QtUdpSocketControl::LookupResult result;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET)
            continue;
        const QHostAddress address(reinterpret_cast<const sockaddr *>(a->ai_addr));
        if (!result.addresses.contains(address)) // one entry per socket type and protocol
            result.addresses.append(address);
    }
    freeaddrinfo(found);
    if (result.addresses.isEmpty())
        result.error = QStringLiteral("No IPv4 address");
    return result;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString addressText(std::uint32_t address)
{
    return QHostAddress(address).toString();
}

} // namespace

// Where a look-up thread hands its answer; the control withdraws from it when it goes, so a
// look-up outliving it (a resolver can take seconds) finds nobody to tell.
struct QtUdpSocketControl::LookupSink
{
    std::mutex mutex;
    QtUdpSocketControl *control = nullptr;
};

QtUdpSocketControl::QtUdpSocketControl(QObject *parent)
    : QtUdpSocketControl(lookUpIpv4, steadyMs, parent)
{
}

QtUdpSocketControl::QtUdpSocketControl(Resolver resolver, Clock clock, QObject *parent)
    : UdpSocketControl(parent), m_resolver(std::move(resolver)),
      m_clock(clock ? std::move(clock) : Clock(steadyMs)),
      m_lookupSink(std::make_shared<LookupSink>())
{
    m_lookupSink->control = this;
    m_receiver = std::make_unique<DatagramReceiver>(kQueueLimits, [this] {
        QMetaObject::invokeMethod(
            this, [this] { deliverArrival(); }, Qt::QueuedConnection);
    });
    m_foreignReportPause.setSingleShot(true);
    m_foreignReportPause.setInterval(kForeignReportPauseMs);
    connect(&m_foreignReportPause, &QTimer::timeout, this,
            &QtUdpSocketControl::reportForeignSenders);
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

void QtUdpSocketControl::setAcceptAnySender(bool accept)
{
    m_receiver->setAcceptAnySender(accept);
}

void QtUdpSocketControl::setRemoteHost(const QString &host)
{
    const QHostAddress literal(host);
    if (!literal.isNull() || host.isEmpty()) {
        m_remoteHost = host;
        m_remoteHostIsName = false;
        m_lookupWanted = false; // an answer still on its way is for an earlier setting
        setRemoteAddresses(literal.isNull() ? QList<QHostAddress>{} : QList{literal});
        if (!literal.isNull())
            emit remoteHostResolved();
        return;
    }
    // A name: look it up without blocking the window; sends fail and datagrams are dropped
    // until it is known. The same name set again (a port redirect does that) keeps its
    // addresses while it is looked up anew.
    if (host != m_remoteHost || !m_remoteHostIsName)
        setRemoteAddresses({});
    m_remoteHost = host;
    m_remoteHostIsName = true;
    m_lookupWanted = true;
    startLookup();
}

void QtUdpSocketControl::setRemoteAddresses(const QList<QHostAddress> &addresses)
{
    m_remoteAddresses = addresses;
    std::vector<std::uint32_t> senders;
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            senders.push_back(address.toIPv4Address());
    }
    m_receiver->setAllowedSenders(std::move(senders));
}

void QtUdpSocketControl::startLookup()
{
    // One look-up at a time: a slow resolver (a dead first name server costs 5 s) still gets
    // its answer through, and threads do not pile up behind it. A setting made meanwhile is
    // looked up once the running look-up has returned.
    if (m_lookupRunning || !m_lookupWanted || !m_remoteHostIsName)
        return;
    m_lookupWanted = false;
    m_lookupRunning = true;
    m_lookupStartedMs = m_clock();
    const QString host = m_remoteHost;
    // The name as the resolver takes it (international names in their ASCII form), made
    // here so that the thread needs nothing of Qt's but plain strings.
    const QString name = QString::fromLatin1(QUrl::toAce(host));
    try {
        std::thread([sink = m_lookupSink, resolver = m_resolver, name, host] {
            const LookupResult result = resolver(name);
            const std::lock_guard lock(sink->mutex);
            if (QtUdpSocketControl *control = sink->control) {
                QMetaObject::invokeMethod(
                    control, [control, host, result] { control->lookupFinished(host, result); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had now; the next send or bind tries again.
        m_lookupRunning = false;
        m_lookupWanted = true;
    }
}

void QtUdpSocketControl::lookUpIfAddressUnknown(bool now)
{
    if (!m_remoteHostIsName || !m_remoteAddresses.isEmpty() || m_lookupRunning)
        return;
    if (!now && m_lookupStartedMs >= 0 && m_clock() - m_lookupStartedMs < kLookupRetryMs)
        return;
    m_lookupWanted = true;
    startLookup();
}

void QtUdpSocketControl::lookupFinished(const QString &host, const LookupResult &result)
{
    m_lookupRunning = false;
    // Any answer for the name in use counts, however long it took.
    if (m_remoteHostIsName && host == m_remoteHost) {
        m_lookupWanted = false;
        if (!result.addresses.isEmpty()) {
            setRemoteAddresses(result.addresses);
            emit remoteHostResolved();
        } else {
            // Addresses already known for this name stay: a passing resolver error must not
            // stop a working link.
            emit lookupFailed(result.error);
        }
    }
    startLookup(); // a name set while this one was looked up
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

QHostAddress QtUdpSocketControl::resolvedRemoteAddress() const
{
    return m_remoteAddresses.isEmpty() ? QHostAddress() : m_remoteAddresses.constFirst();
}

bool QtUdpSocketControl::SendData(const QByteArray &datagram)
{
    // Polls come only while connected, so this also keeps looking the name up then.
    lookUpIfAddressUnknown(false);
    const QHostAddress remote = resolvedRemoteAddress();
    if (m_fd < 0 || m_remotePort == 0 || remote.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_remotePort);
    to.sin_addr.s_addr = htonl(remote.toIPv4Address());
    const ssize_t sent =
        ::sendto(m_fd, datagram.constData(), static_cast<std::size_t>(datagram.size()),
                 MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return sent == datagram.size();
}

void QtUdpSocketControl::deliverArrival()
{
    // Acknowledged first: what the thread finds after this brings news of its own.
    const bool waiting = m_receiver->acknowledge();
    reportDrops();
    reportForeignSenders();
    if (waiting)
        emit DataArrival(BytesReceived());
}

void QtUdpSocketControl::reportDrops()
{
    const quint64 dropped = m_receiver->dropped();
    if (dropped != m_dropsReported) {
        qCDebug(lcLink,
                "receive: %llu datagrams lost so far (the window fell behind, or the "
                "socket was closed with them unread)",
                static_cast<unsigned long long>(dropped));
        m_dropsReported = dropped;
    }
    const quint64 errors = m_receiver->receiveErrors();
    if (errors != m_receiveErrorsReported) {
        qCWarning(lcLink, "receive: %llu socket errors waited out so far",
                  static_cast<unsigned long long>(errors));
        m_receiveErrorsReported = errors;
    }
}

void QtUdpSocketControl::reportForeignSenders()
{
    if (m_foreignReportPause.isActive())
        return; // its timeout reports what came meanwhile
    const ForeignSenders tally = m_receiver->foreignSenders();
    if (tally.total == m_foreignReported)
        return;
    m_foreignReported = tally.total;
    m_foreignReportPause.start();
    const qint64 now = m_clock();
    if (m_foreignLoggedMs < 0 || now - m_foreignLoggedMs >= kForeignLogPauseMs) {
        m_foreignLoggedMs = now;
        qCWarning(lcLink,
                  "receive: %llu datagrams from senders other than %s ignored so far, "
                  "the last from %s:%u",
                  static_cast<unsigned long long>(tally.total), qUtf8Printable(m_remoteHost),
                  qUtf8Printable(addressText(tally.lastAddress)), tally.lastPort);
    }
    emit foreignDatagramsDropped(tally);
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

ForeignSenders QtUdpSocketControl::foreignSenders() const
{
    return m_receiver->foreignSenders();
}

quint64 QtUdpSocketControl::queueHighWater() const
{
    return m_receiver->highWater();
}

} // namespace kestrovin
