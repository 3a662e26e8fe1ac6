/*
 * Writes one run of fleet events through LogWriter into a temporary folder, then reads them back
 * with LogReader::fleetChanges. The first query checks the kinds and their order, the shared run
 * id, the positions and the state. The second query checks how a time range bounds the result.
 */
#include "log/log_reader.h"
#include "log/log_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

using namespace kestrovin;
using namespace kestrovin::shiftlog;
using Kind = FleetChange::Kind;

namespace {

// Every event is written at a millisecond offset from this start.
constexpr std::int64_t kT0 = 1'780'000'000'000; // UTC ms

// What the writer keeps of the fleet comes back from the reader in time order, with unit
// indices, positions to a millionth of a degree, and only the moments asked for.
TEST(FleetChangeQuery, ReadsBackTheFleetsChangesOfATimeRangeInOrder)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    ManualClock clock{kT0};
    {
        LogWriter writer(clock);
        QString error;
        ASSERT_TRUE(writer.open(folder, 0, error)) << error.toStdString();
        writer.linkEvent({kT0 + 10, fleet::LinkKind::Connect, 0, {}});
        writer.unitMoved({kT0 + 100, 4, GeoPosition{52.123456, 5.654321}});
        writer.unitMoved({kT0 + 100, 23, std::nullopt});
        writer.unitStateChanged({kT0 + 150, 4, 0, 1, fleet::StateCause::Server});
        fleet::Transmission t;
        t.id = 1;
        t.startUtcMs = kT0 + 150;
        t.endUtcMs = kT0 + 900;
        t.ended = true;
        writer.transmissionEnded(t);
        writer.linkEvent({kT0 + 1000, fleet::LinkKind::Disconnect, 0, {}});
        // WatchdogRebind is not among the expected kinds, so this link event yields no change.
        writer.linkEvent({kT0 + 1000, fleet::LinkKind::WatchdogRebind, 0, {}});
        writer.unitStateChanged({kT0 + 3400, 4, 1, 0, fleet::StateCause::Silence});
        writer.close();
    }
    LogReader reader;
    QString error;
    ASSERT_TRUE(reader.open(folder, error)) << error.toStdString();

    const auto all = reader.fleetChanges(kT0, kT0 + 10'000);
    // RunStarted is expected first, though no call here writes one. The ended transmission comes
    // back as AudioStopped at its end time, kT0 + 900, so it follows the state at kT0 + 150.
    const Kind kinds[] = {Kind::RunStarted, Kind::Connect,      Kind::Position,   Kind::Position,
                          Kind::State,      Kind::AudioStopped, Kind::Disconnect, Kind::State};
    ASSERT_EQ(all.size(), std::size(kinds));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].kind, kinds[i]) << i;
        EXPECT_EQ(all[i].runId, all[0].runId) << i;
        if (i > 0) {
            EXPECT_LE(all[i - 1].utcMs, all[i].utcMs) << i;
        }
    }
    EXPECT_EQ(all[2].unit, 4);
    ASSERT_TRUE(all[2].position);
    EXPECT_NEAR(all[2].position->latitude, 52.123456, 1e-9);
    EXPECT_NEAR(all[2].position->longitude, 5.654321, 1e-9);
    EXPECT_EQ(all[3].unit, 23);
    EXPECT_FALSE(all[3].position);
    EXPECT_EQ(all[4].state, 1);
    EXPECT_EQ(all[5].utcMs, kT0 + 900);

    // The range includes its start and excludes its end. The two positions at kT0 + 100 are in and
    // the Disconnect at kT0 + 1000 is out, leaving the two positions, the state and AudioStopped.
    const auto middle = reader.fleetChanges(kT0 + 100, kT0 + 1000);
    ASSERT_EQ(middle.size(), 4u);
    EXPECT_EQ(middle.front().kind, Kind::Position);
    EXPECT_EQ(middle.back().kind, Kind::AudioStopped);
}

} // namespace
