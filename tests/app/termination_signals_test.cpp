#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <utility>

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
// was ignored, and comes back for the others when the object goes. An ignored signal is not
// the first one: the one after it is reported, and a new object reports again.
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
    }
    ::raise(SIGHUP); // ignored
    ::raise(SIGINT);
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toInt(), SIGINT);

    termination.reset();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signalNumber);
        EXPECT_EQ(currentHandler(c.signalNumber), c.before);
    }

    termination = std::make_unique<TerminationSignals>();
    QSignalSpy receivedAgain(termination.get(), &TerminationSignals::received);
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
    ASSERT_EQ(receivedAgain.size(), 1);
    EXPECT_EQ(receivedAgain[0][0].toInt(), SIGTERM);
    termination.reset();
    setHandler(SIGHUP, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
}

// The first signal is the window's to act on; a second one, of any of the three kinds, ends
// the process by its own default action, even when the window never got to the first.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProcessTheDefaultWay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<int, int> cases[] = {
        {SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGINT}};
    for (const auto &[first, second] : cases) {
        SCOPED_TRACE(first);
        EXPECT_EXIT(
            {
                TerminationSignals termination;
                QSignalSpy received(&termination, &TerminationSignals::received);
                ::raise(first);
                QCoreApplication::processEvents();
                if (received.size() != 1)
                    std::_Exit(10); // the first must be reported and nothing more
                ::raise(second);
                std::_Exit(11); // still alive
            },
            ::testing::KilledBySignal(second), "");
    }
}

} // namespace
} // namespace kestrovin
