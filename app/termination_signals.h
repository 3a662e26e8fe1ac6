#pragma once

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

namespace kestrovin {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the window's thread. The handler only
// writes to a pipe, which is all a signal handler may safely do. A signal the process inherited
// as ignored (nohup, a background job) stays ignored; the previous actions come back when the
// object goes. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[std::size(kSignals)] = {};
    bool m_installed[std::size(kSignals)] = {};
};

} // namespace kestrovin
