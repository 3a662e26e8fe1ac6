#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrovin {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the window's thread. The handler only
// writes to a pipe, which is all a signal handler may safely do. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kestrovin
