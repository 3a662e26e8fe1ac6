/*
 * Checks the alert rules end to end. Each Case lists alert settings, timed steps and the exact
 * alerts expected. play runs the steps through a real FleetTracker feeding FleetAlerts and
 * AlertRules, on a ManualClock advanced in 50 ms frames with a tick every 100 ms. The test then
 * compares the raised list, order and timing included. A separate test drives AlertRules directly,
 * showing that switching a rule on mid-condition raises nothing until the condition begins anew.
 */
#include "alerts/fleet_alerts.h"
#include "base/clock.h"
#include "base/fleet_tracker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace kestrovin::alerts;
namespace fleet = kestrovin::fleet;

namespace {

constexpr std::int64_t kTickMs = 100;
constexpr std::int64_t kFrameMs = 50;

// One timed fact as the window sees it.
struct Step
{
    // Connect, Disconnect and Watchdog go to the tracker's link; State sets one unit's state; Age
    // ages the whole table; Talk makes a unit talk; Datagram only marks the server heard;
    // RecordingFails and Resumes are recording events.
    enum Op { Connect, Disconnect, State, Age, Talk, Watchdog, Datagram, RecordingFails, Resumes };
    std::int64_t atMs;
    Op op;
    int unit = 0;  // State, Talk
    int value = 0; // State: the new state; Talk: how long the unit talks, ms
};

struct Case
{
    std::string name;
    AlertSettings settings;
    std::vector<Step> steps;
    std::int64_t endMs;
    std::vector<Alert> expected;
};

// Lets gtest print a failing parameter by its name.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

AlertSettings offlineFor(int unit)
{
    AlertSettings s;
    s.offline.units[unit] = true;
    return s;
}
AlertSettings watching(int unit, int silentAfterMin = 0)
{
    AlertSettings s;
    s.watch.units[unit] = true;
    s.silentAfterMin = silentAfterMin;
    return s;
}
AlertSettings gpsAfter(int seconds)
{
    AlertSettings s;
    s.gpsLostAfterS = seconds;
    return s;
}
AlertSettings linkOn()
{
    AlertSettings s;
    s.link = true;
    return s;
}

fleet::RecordingEvent recordingEvent(fleet::RecordingKind kind)
{
    fleet::RecordingEvent event;
    event.kind = kind;
    return event;
}

// Plays the steps as the window would, through the real fleet tracker: a tick every 100 ms,
// a state word for each state, audio frames every 50 ms while a unit talks, the window's own
// ageing of its state table, and the server heard with each datagram.
std::vector<Alert> play(const Case &c)
{
    std::vector<Alert> raised;
    // Every alert the rules raise is collected, in order.
    AlertRules rules(c.settings, [&](const Alert &a) { raised.push_back(a); });
    kestrovin::ManualClock clock;
    fleet::FleetEventHub hub;
    FleetAlerts alerts(rules, clock);
    hub.add(&alerts);
    // The tracker reports to the hub that FleetAlerts was added to.
    fleet::FleetTracker tracker(clock, hub);
    const fleet::FramePlacement frame{true, {}, 0, kFrameMs * 8};
    // The state table persists across steps, as the window's does.
    std::array<std::int16_t, kUnitCount> states{};
    struct Talking
    {
        int unit;
        std::int64_t untilMs;
    };
    std::vector<Talking> talking;
    auto stepAt = c.steps.begin();
    for (std::int64_t now = 0; now <= c.endMs; now += kFrameMs) {
        // Advances by the difference, so steadyMs equals now.
        clock.advance(now - clock.steadyMs());
        // A step runs at the first frame at or after its time, but only once every step listed
        // before it has run; a step listed after a later one therefore runs together with that
        // one.
        for (; stepAt != c.steps.end() && stepAt->atMs <= now; ++stepAt) {
            const Step &s = *stepAt;
            switch (s.op) {
            case Step::Connect:
                tracker.link(fleet::LinkKind::Connect);
                break;
            case Step::Disconnect:
                tracker.link(fleet::LinkKind::Disconnect);
                break;
            case Step::State:
                // Only this unit changes, but the whole table is reported, as a state word would
                // be.
                states[s.unit] = static_cast<std::int16_t>(s.value);
                alerts.serverHeard();
                tracker.unitStates(states, fleet::StateCause::Server);
                break;
            case Step::Age:
                for (auto &state : states)
                    state &= 12;
                tracker.unitStates(states, fleet::StateCause::Silence);
                break;
            case Step::Talk:
                talking.push_back({s.unit, now + s.value});
                break;
            case Step::Watchdog:
                tracker.link(fleet::LinkKind::WatchdogRebind);
                break;
            case Step::Datagram:
                alerts.serverHeard();
                break;
            case Step::RecordingFails:
                tracker.recording(recordingEvent(fleet::RecordingKind::Failing));
                break;
            case Step::Resumes:
                tracker.recording(recordingEvent(fleet::RecordingKind::Resumed));
                break;
            }
        }
        // A talk is removed only once untilMs has passed, so a talk from 2000 lasting 2000 ms
        // still sends a frame at 4000.
        std::erase_if(talking, [&](const Talking &t) { return t.untilMs < now; });
        if (!talking.empty()) {
            // Talkers are set to 1 on a copy, so the table goes back to its own states when the
            // talk ends.
            auto withTalkers = states;
            for (const Talking &t : talking)
                withTalkers[t.unit] = 1;
            alerts.serverHeard();
            tracker.unitStates(withTalkers, fleet::StateCause::Server);
            tracker.audioFrame(frame);
        }
        // now moves by 50, so this holds on every second frame.
        if (now % kTickMs == 0) {
            tracker.tick();
            alerts.tick();
        }
    }
    return raised;
}

// Formats alerts for the failure message.
std::string describe(const std::vector<Alert> &alerts)
{
    std::string text;
    for (const Alert &a : alerts)
        text += "{kind " + std::to_string(static_cast<int>(a.kind)) + ", unit " +
                std::to_string(a.unit) + ", at " + std::to_string(a.atMs) + "} ";
    return text;
}

class AlertRulesTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(AlertRulesTable, RaisesExactlyTheExpectedAlerts)
{
    const Case &c = GetParam();
    const auto raised = play(c);
    // Exact comparison: a missing, extra, reordered or mistimed alert fails the case.
    EXPECT_EQ(raised, c.expected) << "raised: " << describe(raised)
                                  << "\nexpected: " << describe(c.expected);
}

// Expected times of timed alerts are the first tick more than the limit later. Unit 8 without a
// fix from 1000, with a 10 s limit, gives 11100. In SilenceCountsOnlyWhileConnected, 40 s plus 20
// s of connected silence gives 120100.
const Case kCases[] = {
    {"FlappingGivesOneAlertUntilClearForThirtySeconds",
     offlineFor(2),
     {{0, Step::Connect},
      {1000, Step::State, 2, 3},
      {4000, Step::State, 2, 2},
      {7000, Step::State, 2, 3},
      {10000, Step::State, 2, 2},
      {13000, Step::State, 2, 3},
      {16000, Step::State, 2, 2},
      // In use for 29.9 s, then offline: still the same outage.
      {45900, Step::State, 2, 3},
      {47000, Step::State, 2, 2},
      // In use for 30 s: a new outage.
      {77000, Step::State, 2, 3}},
     80000,
     {{AlertKind::Offline, 2, 1000}, {AlertKind::Offline, 2, 77000}}},
    {"AgeingOfTheWindowIsNoStateChange",
     offlineFor(3),
     {{0, Step::Connect},
      {1000, Step::State, 3, 3},
      {3500, Step::Age},
      // A word for units 8-15 while the window holds unit 4's aged state 0.
      {10000, Step::State, 9, 2},
      {45000, Step::State, 3, 3}},
     50000,
     {{AlertKind::Offline, 3, 1000}}},
    {"UnitsWithoutTheRuleAreNotAlerted",
     offlineFor(3),
     {{0, Step::Connect}, {1000, Step::State, 4, 3}, {2000, Step::Talk, 4, 1000}},
     5000,
     {}},
    {"WatchedUnitTalkingTwiceTenSecondsApartIsOneAlert",
     watching(5),
     {{0, Step::Connect},
      {2000, Step::Talk, 5, 2000},
      {14000, Step::Talk, 5, 2000},
      // 30 s after the end of the last talk: told again.
      {46600, Step::Talk, 5, 1000},
      {47000, Step::Talk, 6, 1000}},
     50000,
     {{AlertKind::Talking, 5, 2000}, {AlertKind::Talking, 5, 46600}}},
    {"GpsUnfixForOneSecondLessAndMoreThanTheLimit",
     gpsAfter(10),
     {{0, Step::Connect},
      {1000, Step::State, 7, 4},
      {1000, Step::State, 8, 4},
      {10000, Step::State, 7, 0},
      // Unfix with "In use": still no fix, and the window's ageing keeps it.
      {5000, Step::State, 8, 6},
      {6000, Step::Age},
      {12000, Step::State, 8, 2}},
     15000,
     {{AlertKind::GpsLost, 8, 11100}}},
    {"SilenceCountsOnlyWhileConnected",
     watching(0, 1),
     {{0, Step::Connect},
      {40000, Step::Disconnect},
      {100000, Step::Connect},
      // Unit 1 is not watched; unit 0's talk clears its silence and starts it again.
      {121000, Step::Talk, 1, 1000},
      {125000, Step::Talk, 0, 500}},
     150000,
     {{AlertKind::Silent, 0, 120100}, {AlertKind::Talking, 0, 125000}}},
    {"SilenceRestartsAfterATalk",
     watching(0, 1),
     {{0, Step::Connect}, {30000, Step::Talk, 0, 1000}},
     100000,
     {{AlertKind::Talking, 0, 30000}, {AlertKind::Silent, 0, 91100}}},
    {"LinkLostAndBackOncePerOutage",
     linkOn(),
     {{0, Step::Watchdog}, // not connected: the user's choice, not an outage
      {1000, Step::Connect},
      {11100, Step::Watchdog},
      {11200, Step::Watchdog},
      {15000, Step::Datagram},
      {20000, Step::Watchdog},
      {25000, Step::Datagram},
      {60000, Step::Watchdog},
      {65000, Step::Disconnect},
      {66000, Step::Datagram}},
     70000,
     {{AlertKind::LinkLost, kNoUnit, 11100},
      {AlertKind::LinkBack, kNoUnit, 15000},
      {AlertKind::LinkLost, kNoUnit, 60000}}},
    {"RecordingIsAlwaysWatched",
     AlertSettings{},
     {{1000, Step::RecordingFails},
      {1500, Step::RecordingFails},
      {5000, Step::Resumes},
      {10000, Step::RecordingFails},
      {12000, Step::Resumes},
      {50000, Step::RecordingFails}},
     55000,
     {{AlertKind::RecordingFailing, kNoUnit, 1000},
      {AlertKind::RecordingResumed, kNoUnit, 5000},
      {AlertKind::RecordingFailing, kNoUnit, 50000}}},
    {"NothingWithEveryRuleOff",
     AlertSettings{},
     {{0, Step::Connect},
      {1000, Step::State, 2, 3},
      {1000, Step::State, 3, 4},
      {2000, Step::Talk, 5, 3000},
      {20000, Step::Watchdog},
      {25000, Step::Datagram}},
     600000,
     {}},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Sequences, AlertRulesTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return info.param.name; });

TEST(AlertRules, SwitchingARuleOnDoesNotFireAConditionAlreadyRunning)
{
    std::vector<Alert> raised;
    AlertRules rules(AlertSettings{}, [&](const Alert &a) { raised.push_back(a); });
    // Unit 1 goes offline at 1000 with no rule on, and is still offline when the rule comes on at
    // 2000.
    rules.connectedChanged(true, 0);
    rules.stateReported(1, 3, 1000);
    rules.setSettings(offlineFor(1));
    rules.stateReported(1, 3, 2000);
    rules.tick(3000);
    // The outage already running is not reported, not even by the tick.
    EXPECT_TRUE(raised.empty());
    rules.stateReported(1, 2, 4000);
    // Back at 4000 and offline again 36 s later makes a new outage, alerted at once.
    rules.stateReported(1, 3, 40000);
    EXPECT_EQ(raised, (std::vector<Alert>{{AlertKind::Offline, 1, 40000}}));
}

} // namespace
