#pragma once

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

namespace kestrovin {

// Turns the first SIGTERM, SIGINT or SIGHUP into a Qt signal on the window's thread; the
// handler only writes to a pipe, as a signal handler may. A second one ends the process by
// that signal's default action, so that a window thread stuck before it could close (in a
// sound server's drain, say) does not keep the process alive. A signal the process inherited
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
