/*
 * Runs the simulated server's network side on a 10 ms timer. Each tick reads the seconds since the
 * timeline clock started and stops on a stop request or after the duration. It performs the single
 * redirect when due, then sends whatever the TrafficPlan reports due to the current destinations,
 * unless inside the silence window. Every datagram sent is logged through TrafficRecord with
 * wall-clock time, timeline time and destinations, and audio frames can also be dumped raw. In
 * answer-polls mode readPolls keeps the peer table and starts the clock on the first poll; until
 * then ticks send nothing.
 */
#include "tools/demo-server/demo_server.h"

#include "app/wire.h"

#include <QNetworkDatagram>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kestrovin::demo {
namespace {

// Static and atomic so requestStop can set it from a signal handler; tick reads it every round.
std::atomic<bool> g_stopRequested{false};

// Wall-clock seconds since the epoch for record headers; the timeline time t comes from the
// monotonic m_clock instead.
double epochSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Key text "address:port", so one host polling from two ports counts as two peers.
QString endpoint(const QHostAddress &address, quint16 port)
{
    return address.toString() + ':' + QString::number(port);
}

} // namespace

DemoServer::DemoServer(const DemoOptions &options, std::unique_ptr<TrafficPlan> plan,
                       TrafficRecord &record, QObject *parent)
    : QObject(parent), m_options(options), m_plan(std::move(plan)), m_record(record),
      m_pushPort(options.pushPort)
{
    // The precise timer keeps ticks close to 10 ms. The poll handler is attached here, before
    // start binds the socket.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &DemoServer::tick);
    listen(m_socket.get(), false);
}

DemoServer::~DemoServer()
{
    if (m_audioDump)
        std::fclose(m_audioDump);
}

void DemoServer::listen(QUdpSocket *socket, bool announceOnly)
{
    // Drops this object's earlier handlers on the socket first, so switching a socket to
    // announce-only replaces its handler instead of adding a second one.
    socket->disconnect(this);
    connect(socket, &QUdpSocket::readyRead, this,
            [this, socket, announceOnly] { readPolls(socket, announceOnly); });
}

void DemoServer::requestStop()
{
    g_stopRequested = true;
}

bool DemoServer::start(QString &error)
{
    // Default bind flags: no address sharing, so a taken port is reported, not shared.
    const quint16 port = m_options.mode == TrafficMode::AnswerPolls ? m_options.listenPort : 0;
    // In push mode, port 0 lets the system choose the sending port.
    if (!m_socket->bind(QHostAddress::AnyIPv4, port)) {
        error =
            QStringLiteral("cannot bind UDP port %1: %2").arg(port).arg(m_socket->errorString());
        return false;
    }
    if (!m_options.audioDumpPath.empty()) {
        // Opened with "wb", so an existing dump file is truncated.
        m_audioDump = std::fopen(m_options.audioDumpPath.c_str(), "wb");
        if (!m_audioDump) {
            error = QStringLiteral("cannot write %1: %2")
                        .arg(QString::fromStdString(m_options.audioDumpPath))
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // Answering polls, the timeline (redirect, silence, duration) starts with the first poll:
    // a client that is slow to start misses none of it.
    if (m_options.mode != TrafficMode::AnswerPolls)
        m_clock.start();
    m_timer.start();
    // One tick right away so the first due items need not wait for the timer; before the clock
    // starts, it only checks for a stop.
    tick();
    return true;
}

void DemoServer::readPolls(QUdpSocket *socket, bool announceOnly)
{
    // The clock starts on the first readable datagram, before that datagram is checked to be a
    // poll.
    if (!m_clock.isValid())
        m_clock.start();
    const double t = m_clock.nsecsElapsed() / 1e9;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        // Only a single byte equal to wire::kPollByte counts; anything else is dropped unanswered.
        if (data.size() != 1 || data[0] != wire::kPollByte || datagram.senderAddress().isNull())
            continue;
        const auto port = static_cast<quint16>(datagram.senderPort());
        if (announceOnly) {
            // A peer that missed the redirect still polls the old port: tell it again.
            if (!silent(t))
                sendPortMessage(datagram.senderAddress(), port, t);
            continue;
        }
        // A repeated poll only refreshes lastPoll; peers are not removed here, and destinations
        // skips stale ones.
        m_peers[endpoint(datagram.senderAddress(), port)] = {datagram.senderAddress(), port, t};
    }
}

bool DemoServer::silent(double t) const
{
    // Half-open window: silenceAt 10 and silenceFor 5 are quiet for 10 ≤ t < 15; silenceFor 0
    // never silences.
    return m_options.silenceAt && t >= *m_options.silenceAt &&
           t < *m_options.silenceAt + m_options.silenceFor;
}

std::vector<std::pair<QHostAddress, quint16>> DemoServer::destinations(double t) const
{
    std::vector<std::pair<QHostAddress, quint16>> to;
    if (m_options.mode == TrafficMode::Push) {
        to.emplace_back(QHostAddress(QString::fromStdString(m_options.pushAddress)), m_pushPort);
        return to;
    }
    // A peer last polled at 3.0 is still sent to at t 5.0 (gap 2.0), but not at 5.01.
    for (const auto &[key, peer] : m_peers)
        if (t - peer.lastPoll <= kPeerTimeout)
            to.emplace_back(peer.address, peer.port);
    return to;
}

TrafficRecord::Header
DemoServer::header(double t, const std::vector<std::pair<QHostAddress, quint16>> &to) const
{
    TrafficRecord::Header h{epochSeconds(), t, {}};
    for (const auto &[address, port] : to)
        h.to.push_back(endpoint(address, port).toStdString());
    return h;
}

void DemoServer::sendPortMessage(const QHostAddress &address, quint16 port, double t)
{
    // Written through m_socket, which after a redirect is the new port's socket, also when
    // answering a poll that arrived on the old one.
    const std::string text = portMessageDatagram(m_options.redirectPort);
    m_socket->writeDatagram(text.data(), static_cast<qint64>(text.size()), address, port);
    m_record.portMessage(header(t, {{address, port}}), m_options.redirectPort);
}

void DemoServer::redirect(double t)
{
    // Set first so a failed bind below is not retried on every tick.
    m_redirected = true;
    const quint16 newPort = m_options.redirectPort;
    std::fprintf(stderr, "kestrovin-demo-server: announcing port %u\n", newPort);
    if (m_options.mode == TrafficMode::Push) {
        // Push mode announces to the old port, then sends everything to the new one.
        sendPortMessage(QHostAddress(QString::fromStdString(m_options.pushAddress)), m_pushPort, t);
        m_pushPort = newPort;
        return;
    }
    // Peers are told before the sockets are swapped, so the announcement leaves from the old port.
    for (const auto &[address, port] : destinations(t))
        sendPortMessage(address, port, t);
    // Listen on the new port from now on; the old socket only repeats the announcement.
    auto fresh = std::make_unique<QUdpSocket>();
    if (!fresh->bind(QHostAddress::AnyIPv4, newPort)) {
        std::fprintf(stderr, "kestrovin-demo-server: cannot bind port %u: %s\n", newPort,
                     qPrintable(fresh->errorString()));
        // On a failed bind, the old socket and its peers stay as they were.
        return;
    }
    m_oldSocket = std::move(m_socket);
    m_socket = std::move(fresh);
    listen(m_oldSocket.get(), true);
    listen(m_socket.get(), false);
    // Peers must poll the new port before they get traffic again.
    m_peers.clear();
}

void DemoServer::send(const Outgoing &out, double t)
{
    const auto to = destinations(t);
    // With no destination, nothing is recorded and no audio frame is counted or dumped.
    if (to.empty())
        return;
    for (const auto &[address, port] : to)
        m_socket->writeDatagram(out.bytes.data(), static_cast<qint64>(out.bytes.size()), address,
                                port);
    const auto h = header(t, to);
    switch (out.kind) {
    case Outgoing::Kind::UnitList:
        m_record.unitList(h, out.units);
        break;
    case Outgoing::Kind::AudioFrame:
        ++m_audioFramesSent;
        if (m_audioDump)
            std::fwrite(out.bytes.data(), 1, out.bytes.size(), m_audioDump);
        m_record.audioFrame(
            h, out.status, out.delay, out.group, out.states, out.pcm,
            std::span(reinterpret_cast<const std::uint8_t *>(out.bytes.data()), out.bytes.size()));
        break;
    case Outgoing::Kind::StateFrame:
        m_record.stateFrame(h, out.status, out.group, out.states);
        break;
    }
}

void DemoServer::tick()
{
    // Zero until the clock runs, so a duration of 0 stops at the first tick even before any poll.
    const double t = m_clock.isValid() ? m_clock.nsecsElapsed() / 1e9 : 0.0;
    // The stop check comes before the no-poll return so that a stop request also ends a server
    // that was never polled.
    if (g_stopRequested || (m_options.duration && t >= *m_options.duration)) {
        m_timer.stop();
        if (m_audioDump)
            std::fflush(m_audioDump);
        emit finished();
        return;
    }
    if (!m_clock.isValid())
        return; // no poll yet
    if (m_options.redirectAfter && !m_redirected && t >= *m_options.redirectAfter)
        redirect(t);
    // due(t) is still called while silent; items it returns then are dropped here, not held back.
    for (const Outgoing &out : m_plan->due(t))
        if (!silent(t))
            send(out, t);
}

} // namespace kestrovin::demo
