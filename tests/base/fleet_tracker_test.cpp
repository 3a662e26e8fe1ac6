/*
 * Checks how FleetTracker turns unit state words, position entries, audio frame reports, ticks and
 * link changes into observer events. Recorded keeps each published event and the order of their
 * kinds. play runs a list of timed steps against a ManualClock and numbers samples and parts the
 * way the recorder does. The parameterised Indexer cases compare every ended transmission's times,
 * units and slices with the expected ones. Two further tests cover publishing state changes and
 * moves, and check that a disconnect ends the open transmission before the link event goes out.
 */
#include "base/fleet_tracker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kestrovin;
using namespace kestrovin::fleet;

namespace {

// Start of the manual clock. Every expected time below is an offset in ms from it.
constexpr std::int64_t kStartUtc = 1'780'000'000'000;
// Samples per audio frame. Slice starts and lengths in the expected tables are multiples of it:
// for example, two back-to-back frames give one slice of 800.
constexpr std::int64_t kFrameSamples = 400;

// Collects what the tracker publishes.
struct Recorded : FleetObserver
{
    std::vector<Transmission> ended;
    // Lets a test check sequencing, such as the ended transmission being published just before the
    // link event.
    std::vector<std::string> order; // event kinds, in publication order
    std::vector<UnitStateChanged> states;
    std::vector<UnitMoved> moves;

    void unitStateChanged(const UnitStateChanged &e) override
    {
        states.push_back(e);
        order.push_back("state");
    }
    void unitMoved(const UnitMoved &e) override
    {
        moves.push_back(e);
        order.push_back("moved");
    }
    void transmissionBegan(const Transmission &) override { order.push_back("began"); }
    void transmissionEnded(const Transmission &t) override
    {
        ended.push_back(t);
        order.push_back("ended");
    }
    void linkEvent(const LinkEvent &) override { order.push_back("link"); }
};

// One step of a sequence, at a time in ms from the start.
struct Step
{
    // RollOver makes no tracker call. It only moves play to the next part and back to sample 0.
    // LostFrame reports a frame as not received, but its samples are still used up.
    enum Kind { Frame, LostFrame, States, Tick, Disconnect, RollOver };
    std::int64_t atMs;
    Kind kind;
    // Applied on top of the states from earlier steps, so units not named here keep their last
    // state.
    std::map<int, int> states = {}; // States: unit index -> new state
};

struct ExpectedSlice
{
    // Compared with the inode of each slice's part, which play sets from its part counter.
    std::uint64_t part;
    std::int64_t firstSample;
    std::int64_t samples;
};

struct Expected
{
    // Both are in ms from kStartUtc. In the cases, the end lies 50 ms after the last frame's
    // arrival: a single frame at 0 ends at 50.
    std::int64_t startMs;
    std::int64_t endMs;
    // Unit numbers in the order the transmission lists them, compared as an exact list.
    std::vector<int> units;
    std::vector<ExpectedSlice> slices;
};

struct IndexerCase
{
    const char *name;
    std::vector<Step> steps;
    std::vector<Expected> transmissions;
};

// Plays the steps against a tracker the way the window drives it: the recorder puts frames
// back to back into part 1, and a roll-over moves on to the next part at sample 0.
std::vector<Transmission> play(const std::vector<Step> &steps)
{
    ManualClock clock(kStartUtc);
    Recorded events;
    FleetTracker tracker(clock, events);
    // Kept across steps, so each States step sends the whole word with earlier changes included.
    std::array<std::int16_t, kUnitCount> states{};
    std::uint64_t part = 1;
    // Also advanced for lost frames, so a lost frame leaves a hole in the sample numbers instead
    // of shifting the later audio: 0, then a hole at 400, then 800.
    std::int64_t nextSample = 0;
    for (const Step &step : steps) {
        // Advances by the gap between the step's time and the time already passed, so steps must
        // be listed in time order. For example, a step at 499 after one at 400 advances the clock
        // by 99 ms.
        clock.advance(step.atMs - (clock.utcMs() - kStartUtc));
        switch (step.kind) {
        case Step::States:
            for (const auto &[unit, state] : step.states)
                states[unit] = static_cast<std::int16_t>(state);
            tracker.unitStates(states, StateCause::Server);
            break;
        case Step::Frame:
        case Step::LostFrame:
            tracker.audioFrame(
                {step.kind == Step::Frame, PartId{7, part}, nextSample, kFrameSamples});
            nextSample += kFrameSamples;
            break;
        case Step::Tick:
            tracker.tick();
            break;
        case Step::Disconnect:
            tracker.link(LinkKind::Disconnect);
            break;
        case Step::RollOver:
            ++part;
            nextSample = 0;
            break;
        }
    }
    // Closes a transmission still open when the steps run out, so its Transmission appears in the
    // result.
    tracker.finish();
    return events.ended;
}

std::vector<Step> ticksBetween(std::int64_t fromMs, std::int64_t toMs)
{
    std::vector<Step> ticks;
    // One tick every 100 ms from fromMs through toMs inclusive: 100 to 400 gives four ticks.
    for (std::int64_t at = fromMs; at <= toMs; at += 100)
        ticks.push_back({at, Step::Tick});
    return ticks;
}

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Indexer : public ::testing::TestWithParam<IndexerCase>
{
};

TEST_P(Indexer, GivesExactRowsAndSampleRanges)
{
    const IndexerCase &c = GetParam();
    const std::vector<Transmission> got = play(c.steps);
    // ASSERT, so that a wrong count stops the test before the loop indexes past the shorter
    // vector.
    ASSERT_EQ(got.size(), c.transmissions.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("transmission " + std::to_string(i));
        const Expected &want = c.transmissions[i];
        EXPECT_EQ(got[i].startUtcMs - kStartUtc, want.startMs);
        EXPECT_EQ(got[i].endUtcMs - kStartUtc, want.endMs);
        std::vector<int> units;
        for (const auto &u : got[i].units)
            units.push_back(u.unit);
        EXPECT_EQ(units, want.units);
        ASSERT_EQ(got[i].slices.size(), want.slices.size());
        for (std::size_t s = 0; s < want.slices.size(); ++s) {
            EXPECT_EQ(got[i].slices[s].part.inode, want.slices[s].part);
            EXPECT_EQ(got[i].slices[s].firstSample, want.slices[s].firstSample);
            EXPECT_EQ(got[i].slices[s].samples, want.slices[s].samples);
        }
    }
}

// Frames arriving at 0 and 499 stay in one transmission, while frames at 0 and 501 split, so the
// limit lies between these gaps. Units in states 1 and 5 are listed. So is unit 17, which was in
// state 1 only between two frames. Units 5 and 6, in states 2 and 3 throughout, are not listed.
const IndexerCase kCases[] = {
    {"GapOf499MsKeepsOne",
     concat({{{0, Step::Frame}},
             ticksBetween(100, 400),
             {{499, Step::Frame}},
             ticksBetween(599, 999),
             {{1100, Step::Frame}}}),
     // 1100 - 499 = 601 ms: the next frame begins a new one.
     {{0, 549, {}, {{1, 0, 800}}}, {1100, 1150, {}, {{1, 800, 400}}}}},
    {"GapOf501MsSplits",
     concat({{{0, Step::Frame}}, ticksBetween(100, 500), {{501, Step::Frame}}}),
     {{0, 50, {}, {{1, 0, 400}}}, {501, 551, {}, {{1, 400, 400}}}}},
    {"RollOverInTheMiddle",
     {{0, Step::States, {{4, 1}}},
      {0, Step::Frame},
      {50, Step::Frame},
      {60, Step::RollOver},
      {100, Step::Frame},
      {150, Step::Frame}},
     {{0, 200, {4}, {{1, 0, 800}, {2, 0, 800}}}}},
    {"UnitGoesOfflineDuringOne",
     {{0, Step::States, {{3, 1}}},
      {0, Step::Frame},
      {50, Step::Frame},
      {60, Step::States, {{3, 3}}},
      {100, Step::Frame}},
     {{0, 150, {3}, {{1, 0, 1200}}}}},
    {"TwoUnitsRxActiveAtOnce",
     {{0, Step::States, {{1, 1}, {9, 5}}},
      {0, Step::Frame},
      // A unit that talks only between two frames is in; one that starts after the last
      // frame is not.
      {70, Step::States, {{17, 1}}},
      {80, Step::States, {{17, 2}}},
      {100, Step::Frame},
      {200, Step::States, {{20, 1}}},
      {700, Step::Tick}},
     {{0, 150, {1, 9, 17}, {{1, 0, 800}}}}},
    {"DisconnectDuringOne",
     {{0, Step::States, {{2, 1}}},
      {0, Step::Frame},
      {50, Step::Frame},
      {70, Step::Disconnect},
      {200, Step::Frame}},
     {{0, 100, {2}, {{1, 0, 800}}}, {200, 250, {2}, {{1, 800, 400}}}}},
    {"AudioWithNoUnitRxActive",
     {{0, Step::States, {{5, 2}, {6, 3}}}, {0, Step::Frame}, {50, Step::Frame}},
     {{0, 100, {}, {{1, 0, 800}}}}},
    {"LostFrameLeavesAHoleInTheAudio",
     {{0, Step::Frame}, {50, Step::LostFrame}, {100, Step::Frame}},
     {{0, 150, {}, {{1, 0, 400}, {1, 800, 400}}}}},
};

// Names each instance after its case, so a failure reads as, for example,
// Sequences/Indexer.GivesExactRowsAndSampleRanges/GapOf501MsSplits.
INSTANTIATE_TEST_SUITE_P(Sequences, Indexer, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

std::string entryAt(const char *lat, const char *lon)
{
    // Builds a 24-character, space-padded entry with the latitude text at offset 0 and the
    // longitude at offset 12, in degrees and minutes. For example, 5301.500 reads as 53 + 1.5/60 =
    // 53.025, and 00530.000 as 5.5.
    std::string entry(24, ' ');
    entry.replace(0, std::string(lat).size(), lat);
    entry.replace(12, std::string(lon).size(), lon);
    return entry;
}

TEST(FleetTracker, PublishesStateChangesWithTheirCauseAndOnlyMovesThatChangeThePosition)
{
    ManualClock clock(kStartUtc);
    Recorded events;
    FleetTracker tracker(clock, events);

    std::array<std::int16_t, kUnitCount> states{};
    states[3] = 3;
    tracker.unitStates(states, StateCause::Server);
    tracker.unitStates(states, StateCause::Server); // the same word again: nothing
    clock.advance(2500);
    // 3 & 12 is 0, so unit 3's state drops to 0. The change is published with cause Silence and
    // the advanced clock time.
    states[3] &= 12;
    tracker.unitStates(states, StateCause::Silence);
    ASSERT_EQ(events.states.size(), 2u);
    EXPECT_EQ(events.states[0].oldState, 0);
    EXPECT_EQ(events.states[0].newState, 3);
    EXPECT_EQ(events.states[0].cause, StateCause::Server);
    EXPECT_EQ(events.states[1].oldState, 3);
    EXPECT_EQ(events.states[1].newState, 0);
    EXPECT_EQ(events.states[1].cause, StateCause::Silence);
    EXPECT_EQ(events.states[1].utcMs, kStartUtc + 2500);

    std::array<std::string, kUnitCount> entries;
    entries[0] = entryAt("5300.000", "00530.000");
    tracker.unitEntries(entries);
    entries[0] = entryAt("5300.00", "0530.0"); // other text, same place
    tracker.unitEntries(entries);
    entries[0] = entryAt("5301.500", "00530.000");
    tracker.unitEntries(entries);
    entries[0] = std::string(24, '\0'); // the position is gone
    tracker.unitEntries(entries);
    // Three moves are expected: the first position, the move to 53.025 and the loss of position.
    // The second text, naming the same place, publishes nothing.
    ASSERT_EQ(events.moves.size(), 3u);
    ASSERT_TRUE(events.moves[0].position);
    EXPECT_DOUBLE_EQ(events.moves[0].position->latitude, 53.0);
    EXPECT_DOUBLE_EQ(events.moves[0].position->longitude, 5.5);
    EXPECT_DOUBLE_EQ(events.moves[1].position->latitude, 53.025);
    EXPECT_FALSE(events.moves[2].position);
}

TEST(FleetTracker, KeepsEachUnitsPositionAtTheStartAndEndsBeforeTheDisconnectIsPublished)
{
    ManualClock clock(kStartUtc);
    Recorded events;
    FleetTracker tracker(clock, events);
    std::array<std::string, kUnitCount> entries;
    entries[1] = entryAt("5300.000", "00530.000");
    tracker.unitEntries(entries);
    std::array<std::int16_t, kUnitCount> states{};
    states[1] = 1;
    tracker.unitStates(states, StateCause::Server);
    tracker.audioFrame({true, {1, 1}, 0, kFrameSamples});
    entries[1] = entryAt("5310.000", "00530.000"); // moves while it talks
    tracker.unitEntries(entries);
    // Ends the open transmission without finish().
    tracker.link(LinkKind::Disconnect);

    ASSERT_EQ(events.ended.size(), 1u);
    ASSERT_EQ(events.ended[0].units.size(), 1u);
    // The listed position is the one held when the transmission began, 53.0, not the 53 + 10/60
    // the unit moved to while talking.
    EXPECT_DOUBLE_EQ(events.ended[0].units[0].position->latitude, 53.0);
    EXPECT_EQ(events.order.back(), "link");
    EXPECT_EQ(events.order[events.order.size() - 2], "ended");
}

} // namespace
