/*
 * Tests FleetHistory, which folds time-ordered FleetRecords into what the map showed at a moment,
 * and TransmissionTimeline, which finds the transmission at a moment and the recording audio from
 * there. A parameterised suite replays hand-written record lists and checks the run id, marker
 * visibility and unit 0 at chosen moments. A random test compares moments against a history cut
 * off at the moment. Further tests cover where tracks break and how audio slices split across a
 * file roll-over.
 */
#include "replay/fleet_history.h"
#include "replay/transmission_timeline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kestrovin;
using namespace kestrovin::replay;
using Kind = FleetRecord::Kind;

namespace {

constexpr GeoPosition kAmsterdam{52.37, 4.89};
constexpr GeoPosition kNearAmsterdam{52.38, 4.90}; // about 1.3 km on
constexpr GeoPosition kGroningen{53.22, 6.57};     // about 145 km away

// The helpers fill FleetRecords in the order time, kind, run id, unit, state, position. Run id
// defaults to 1, so single-run cases need not repeat it.
FleetRecord run(std::int64_t t, std::int64_t id)
{
    return {t, Kind::RunStarted, id, 0, 0, {}};
}
FleetRecord state(std::int64_t t, int unit, int s, std::int64_t runId = 1)
{
    return {t, Kind::State, runId, unit, s, {}};
}
FleetRecord moved(std::int64_t t, int unit, std::optional<GeoPosition> p, std::int64_t runId = 1)
{
    return {t, Kind::Position, runId, unit, 0, p};
}
FleetRecord link(std::int64_t t, Kind kind, std::int64_t runId = 1)
{
    return {t, kind, runId, 0, 0, {}};
}

// One check of a moment. runId 0 means no run seen yet, and the position and state are compared
// for unit 0 only.
struct Expect
{
    std::int64_t at;
    std::int64_t runId;
    bool shown;
    bool unit0HasPosition;
    int unit0State;
};

struct Case
{
    std::string name;
    std::vector<FleetRecord> records;
    std::vector<Expect> moments;
};

class FleetAtMoment : public ::testing::TestWithParam<Case>
{
};

TEST_P(FleetAtMoment, ShowsWhatTheLiveMapShowed)
{
    FleetHistory history;
    for (const auto &r : GetParam().records)
        history.append(r);
    for (const Expect &e : GetParam().moments) {
        const FleetMoment m = history.at(e.at);
        SCOPED_TRACE("at " + std::to_string(e.at));
        EXPECT_EQ(m.runId, e.runId);
        EXPECT_EQ(m.markersShown, e.shown);
        EXPECT_EQ(m.positions[0].has_value(), e.unit0HasPosition);
        EXPECT_EQ(m.states[0], e.unit0State);
    }
}

// Each case appends its records in order and checks the listed moments. In
// DisconnectWhileAudioAges the markers return at 10,000 plus 2,500 = 12,500. In
// DisconnectThenConnect the Connect at 30,000 alone leaves them hidden until the move at 30,400.
// In Restart the state at 90,500 still carries run 1 and is ignored, so unit 0 stays at state 0. A
// log read from mid-run takes its run id, 5, from its records.
INSTANTIATE_TEST_SUITE_P(
    Log, FleetAtMoment,
    ::testing::Values(
        // States arrive before the first unit list: no marker until a position comes.
        Case{"BeforeTheFirstUnitList",
             {run(1000, 1), state(2000, 0, 1), moved(5000, 0, kAmsterdam)},
             {{500, 0, true, false, 0},
              {1000, 1, true, false, 0},
              {2000, 1, true, false, 1},
              {4999, 1, true, false, 1},
              {5000, 1, true, true, 1}}},
        // A Disconnect soon after audio: the silence ageing 2.5 s after the last frame brings
        // the markers back, even with no state left to change.
        Case{"DisconnectWhileAudioAges",
             {run(0, 1), moved(100, 0, kAmsterdam), state(200, 0, 1),
              link(10'000, Kind::AudioStopped), link(11'000, Kind::Disconnect)},
             {{10'999, 1, true, true, 1},
              {11'000, 1, false, true, 1},
              {12'499, 1, false, true, 1},
              {12'500, 1, true, true, 1}}},
        // A Disconnect long after audio: hidden until the first change after Connect.
        Case{"DisconnectThenConnect",
             {run(0, 1), moved(100, 0, kAmsterdam), link(1'000, Kind::AudioStopped),
              link(20'000, Kind::Disconnect), link(30'000, Kind::Connect),
              moved(30'400, 0, kNearAmsterdam)},
             {{19'999, 1, true, true, 0},
              {25'000, 1, false, true, 0},
              {30'399, 1, false, true, 0},
              {30'400, 1, true, true, 0}}},
        // A restart empties the map; a viewer still running from before is not mixed in.
        Case{"Restart",
             {run(0, 1), moved(100, 0, kAmsterdam), state(200, 0, 2), run(90'000, 2),
              state(90'500, 0, 3, 1), moved(91'000, 0, kNearAmsterdam, 2)},
             {{89'999, 1, true, true, 2},
              {90'000, 2, true, false, 0},
              {90'700, 2, true, false, 0},
              {91'000, 2, true, true, 0}}},
        // Read from the middle of a run, without its start.
        Case{"FromTheMiddleOfARun",
             {state(100, 0, 2, 5), moved(200, 0, kAmsterdam, 5)},
             {{150, 5, true, false, 2}, {200, 5, true, true, 2}}},
        Case{"LostPosition",
             {run(0, 1), moved(100, 0, kAmsterdam), moved(200'000, 0, std::nullopt)},
             {{199'999, 1, true, true, 0}, {200'000, 1, true, false, 0}}}),
    [](const auto &info) { return info.param.name; });

// Any moment equals the fold of every record up to it, whichever snapshot it starts from.
TEST(FleetHistory, SnapshotsGiveTheSameMomentAsReplayingFromTheStart)
{
    // A fixed seed keeps the 3000 records the same on every run. Times only grow, by 0 to 399 ms,
    // so records can share a moment.
    std::mt19937 random(7);
    std::vector<FleetRecord> records{run(0, 1)};
    std::int64_t t = 0;
    for (int i = 0; i < 3000; ++i) {
        t += random() % 400;
        const int unit = static_cast<int>(random() % 24);
        switch (random() % 8) {
        case 0:
            records.push_back(link(t, Kind::Disconnect));
            break;
        case 1:
            records.push_back(link(t, Kind::AudioStopped));
            break;
        case 2:
        case 3:
            records.push_back(state(t, unit, static_cast<int>(random() % 8)));
            break;
        default:
            records.push_back(moved(t, unit, GeoPosition{52 + unit * 0.01, 5 + (t % 1000) * 1e-5}));
        }
    }
    FleetHistory full;
    for (const auto &r : records)
        full.append(r);
    // Moments run on 5000 ms past the last record, where only time-driven changes such as markers
    // returning after AudioStopped can still differ.
    for (std::int64_t at = 0; at <= t + 5000; at += 7919) {
        // upTo holds no record after at, so it must fold from the start, while full answers from
        // its whole record list.
        FleetHistory upTo;
        for (const auto &r : records)
            if (r.utcMs <= at)
                upTo.append(r);
        const FleetMoment a = full.at(at);
        const FleetMoment b = upTo.at(at);
        ASSERT_EQ(a.positions, b.positions) << at;
        ASSERT_EQ(a.states, b.states) << at;
        ASSERT_EQ(a.markersShown, b.markersShown) << at;
    }
}

TEST(FleetHistory, TracksBreakAtAJumpAndALostPositionButNotAtARestart)
{
    FleetHistory history;
    for (const auto &r :
         {run(0, 1), moved(1000, 0, kAmsterdam), state(1500, 0, 1), moved(2000, 0, kNearAmsterdam),
          moved(3000, 0, kGroningen), moved(4000, 0, std::nullopt), moved(5000, 0, kGroningen),
          run(6000, 2), moved(7000, 0, kGroningen, 2), moved(7500, 0, kAmsterdam, 1)})
        history.append(r);
    // Five points come back. The lost position at 4000 gives none, and the run-1 move at 7500
    // after the restart is dropped. Breaks fall at the first point, at the 145 km jump at 3000 and
    // after the loss at 5000. The restart at 6000 breaks nothing but resets the state to 0.
    const auto points = history.track(0, 0, 10'000);
    ASSERT_EQ(points.size(), 5u);
    const bool breaks[] = {true, false, true, true, false};
    const int states[] = {0, 1, 1, 1, 0};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].breaksBefore, breaks[i]) << i;
        EXPECT_EQ(points[i].state, states[i]) << i;
    }
    // A window that starts mid-segment starts a segment of its own.
    const auto later = history.track(0, 1500, 2500);
    // Only the point at 2000 lies in the window.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(later.front().breaksBefore);
}

TEST(TransmissionTimeline, AudioOfAMomentAcrossARollOver)
{
    TransmissionTimeline timeline;
    // Added out of start order; lookups still go by time.
    timeline.add({2, 10'000, 13'000, {4}, {{"b.wav", 0, 8000}}});
    // 2 s of audio: 1.5 s at the end of the full part, 0.5 s at the start of the next one.
    timeline.add({1, 1'000, 3'000, {0, 3}, {{"a.wav", 500, 12'000}, {"b.wav", 0, 4000}}});
    struct Row
    {
        std::int64_t at;
        std::vector<AudioSlice> expected;
    };
    // A slice skips 8 samples per millisecond past the start. At 2000, 1000 ms in, 8000 of a.wav's
    // 12,000 samples are gone, leaving 4000 from 8500. At 2750 the 14,000 samples skipped use all
    // of a.wav and 2000 of b.wav.
    const Row rows[] = {
        {1'000, {{"a.wav", 500, 12'000}, {"b.wav", 0, 4000}}},
        {2'000, {{"a.wav", 8'500, 4'000}, {"b.wav", 0, 4000}}},
        {2'500, {{"b.wav", 0, 4000}}},
        {2'750, {{"b.wav", 2000, 2000}}},
    };
    for (const Row &row : rows) {
        const ReplayTransmission *t = timeline.at(row.at);
        ASSERT_NE(t, nullptr) << row.at;
        EXPECT_EQ(t->id, 1);
        const auto slices = TransmissionTimeline::audioFrom(*t, row.at);
        ASSERT_EQ(slices.size(), row.expected.size()) << row.at;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].path, row.expected[i].path) << row.at;
            EXPECT_EQ(slices[i].firstSample, row.expected[i].firstSample) << row.at;
            EXPECT_EQ(slices[i].samples, row.expected[i].samples) << row.at;
        }
    }
    // A transmission covers its start but not its end. nextAfter(10'000) finds nothing because the
    // one starting there is not after it.
    EXPECT_EQ(timeline.at(999), nullptr);
    EXPECT_EQ(timeline.at(3'000), nullptr);
    EXPECT_EQ(timeline.nextAfter(3'000)->id, 2);
    EXPECT_EQ(timeline.nextAfter(10'000), nullptr);
    // Stepping back: from inside one to its start, from its start to the one before.
    EXPECT_EQ(timeline.lastBefore(1'000), nullptr);
    EXPECT_EQ(timeline.lastBefore(1'001)->id, 1);
    EXPECT_EQ(timeline.lastBefore(10'000)->id, 1);
    EXPECT_EQ(timeline.lastBefore(12'000)->id, 2);
    // units gathers every transmission's units, sorted and without repeats.
    EXPECT_EQ(timeline.units(), (std::vector<int>{0, 3, 4}));
}

} // namespace
