#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>

namespace kestrovin {
namespace {

void ownHandler(int) {}

using Handler = void (*)(int);

Handler currentHandler(int signalNumber)
{
    struct sigaction action = {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

void setHandler(int signalNumber, Handler handler)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

// What the process had before (ignored, its own handler, the default) is left alone where it
// was ignored, and comes back for the others when the object goes.
TEST(TerminationSignals, KeepsIgnoredSignalsAndRestoresThePreviousActions)
{
    const struct
    {
        int signalNumber;
        Handler before;
        bool taken;
    } cases[] = {
        {SIGHUP, SIG_IGN, false},
        {SIGINT, ownHandler, true},
        {SIGTERM, SIG_DFL, true},
    };
    for (const auto &c : cases)
        setHandler(c.signalNumber, c.before);

    auto termination = std::make_unique<TerminationSignals>();
    QSignalSpy received(termination.get(), &TerminationSignals::received);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signalNumber);
        EXPECT_EQ(currentHandler(c.signalNumber) != c.before, c.taken);
        ::raise(c.signalNumber); // ignored, or reported below
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0][0].toInt(), SIGINT);
    EXPECT_EQ(received[1][0].toInt(), SIGTERM);

    termination.reset();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signalNumber);
        EXPECT_EQ(currentHandler(c.signalNumber), c.before);
    }
    setHandler(SIGHUP, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
}

// A signal may land between a failing call and the caller's look at errno. With the pipe
// full, the handler's own write fails; the interrupted code must still see its errno.
TEST(TerminationSignals, HandlerLeavesErrnoAsItFoundIt)
{
    TerminationSignals termination;
    const long pipeCapacity = 1 << 16; // 64 KiB, one byte per signal
    for (long i = 0; i <= pipeCapacity; ++i)
        ::raise(SIGTERM);
    errno = EDOM;
    ::raise(SIGTERM);
    EXPECT_EQ(errno, EDOM);
}

} // namespace
} // namespace kestrovin
