#pragma once

#include "tools/demo-server/demo_options.h"
#include "tools/demo-server/traffic_plan.h"
#include "tools/demo-server/traffic_record.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <map>
#include <memory>

namespace kestrovin::demo {

// The demo server's network shell: sends what the TrafficPlan makes due, either to a fixed
// address (push) or to every peer that polled lately, follows a port redirect, keeps quiet
// in the silence window and stops after the duration or on SIGINT/SIGTERM.
class DemoServer : public QObject
{
    Q_OBJECT

public:
    static constexpr double kPeerTimeout = 2.0; // seconds without a poll before a peer is dropped
    static constexpr int kTickMs = 10;

    DemoServer(const DemoOptions &options, std::unique_ptr<TrafficPlan> plan, TrafficRecord &record,
               QObject *parent = nullptr);
    ~DemoServer() override;

    // Binds the sockets and starts sending. False, with a reason, when a port cannot be bound.
    bool start(QString &error);

    // Audio frames sent so far (each counted once, whatever the number of destinations).
    std::uint64_t audioFramesSent() const { return m_audioFramesSent; }

    // Asks the server to stop at its next tick; safe to call from a signal handler.
    static void requestStop();

signals:
    void finished();

private:
    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
        double lastPoll = 0;
    };

    void tick();
    void readPolls(QUdpSocket *socket, bool announceOnly);
    void redirect(double t);
    bool silent(double t) const;
    std::vector<std::pair<QHostAddress, quint16>> destinations(double t) const;
    TrafficRecord::Header header(double t,
                                 const std::vector<std::pair<QHostAddress, quint16>> &to) const;
    void send(const Outgoing &out, double t);
    void sendPortMessage(const QHostAddress &address, quint16 port, double t);

    DemoOptions m_options;
    std::unique_ptr<TrafficPlan> m_plan;
    TrafficRecord &m_record;
    void listen(QUdpSocket *socket, bool announceOnly);

    // Sends everything; listens for polls in answer-polls mode.
    std::unique_ptr<QUdpSocket> m_socket = std::make_unique<QUdpSocket>();
    // After a redirect: answers polls on the old port with the new one.
    std::unique_ptr<QUdpSocket> m_oldSocket;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::map<QString, Peer> m_peers;
    quint16 m_pushPort = 0;
    bool m_redirected = false;
    std::FILE *m_audioDump = nullptr;
    std::uint64_t m_audioFramesSent = 0;
};

} // namespace kestrovin::demo
