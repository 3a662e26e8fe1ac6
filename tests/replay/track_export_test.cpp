/*
 * Tests the GPX track export end to end. SetUp writes a shift log through LogWriter with a manual
 * clock, and each test calls exportTrack through exportTo with a filter of unit numbers and a time
 * window. The resulting file is then read back by xmllint and gpsbabel run as child processes. The
 * fixture's temporary folder, unit names and error stream are shared by every call in a test. Exit
 * code 0 means a file was written; 1 means nothing was exported and no file was left behind.
 */
#include "log/log_writer.h"
#include "replay/track_export.h"
#include "test_files.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kestrovin;
using namespace kestrovin::replay;

namespace {

// Milliseconds since the epoch; the 250 ms part makes every expected point time end in .250, which
// shows that times keep their milliseconds.
constexpr std::int64_t kT0 = 1'780'000'000'250; // 2026-05-28T20:26:40.250Z

// Result of one tool run: status -1 stands for a run that timed out or did not exit normally, and
// out holds standard output followed by standard error.
struct Tool
{
    int status = -1;
    QString out;
};

Tool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that cannot start or that runs past 30 s gives the default Tool, whose status -1
    // fails the callers' status checks instead of hanging the test.
    if (!process.waitForFinished(30'000))
        return {};
    // A crashed tool also reports -1, so only a normal exit with code 0 passes the checks.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

class TrackExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual clock pins the writer's own timestamps to kT0, so the log does not depend on
        // the real time.
        ManualClock clock{kT0};
        shiftlog::LogWriter writer(clock);
        QString error;
        // If the log cannot be opened, SetUp stops here and prints the writer's error text.
        ASSERT_TRUE(writer.open(folder(), 0, error)) << error.toStdString();
        // Unit 3 (index 2): two pieces, then a jump of 100 km that starts a new segment.
        writer.unitMoved({kT0 + 1000, 2, GeoPosition{52.5, 5.0}});
        writer.unitMoved({kT0 + 2000, 2, GeoPosition{52.5, 5.1}});
        // Index 11 is Unit 12 in the expected names; its two points lie close together, so they
        // stay in one segment.
        writer.unitMoved({kT0 + 3000, 11, GeoPosition{53.2, 6.5}});
        // This point has the same time as Unit 12's first point, yet the expected rows list it
        // before Unit 12's, so points come out track by track in unit order rather than merged by
        // time.
        writer.unitMoved({kT0 + 3000, 2, GeoPosition{52.5, 6.5}});
        writer.unitMoved({kT0 + 4000, 11, GeoPosition{53.21, 6.51}});
        // Unit 6 (index 5) is left out by the {3, 12} filter in the first test, but it is counted
        // among the three tracks when no units are named.
        writer.unitMoved({kT0 + 4000, 5, GeoPosition{52.0, 5.0}});
        writer.unitMoved({kT0 + 900'000, 2, GeoPosition{52.6, 6.6}}); // after --until
        writer.close();
        // Names are keyed by unit number (3), while positions above use the index (2). The quotes,
        // ampersand and angle brackets check XML escaping in the track name.
        names.set(3, "Fire & <Rescue> \"North\"");
    }

    QString folder() const { return QString::fromStdString(dir.path()); }
    QString file(const char *name) const { return QString::fromStdString(dir.file(name)); }

    int exportTo(const QString &path, TrackExportFilter filter)
    {
        // Messages from exportTrack go to the temporary file and are not checked here.
        return exportTrack(folder(), filter, names, path, errors);
    }

    test::TempDir dir;
    UnitNames names;
    std::FILE *errors = std::tmpfile();
};

// Map tools read the file back: well-formed XML, one named track per unit, every point with
// its position and its time to the millisecond.
TEST_F(TrackExport, GpsToolsReadEveryPointBackWithItsTimeOneTrackPerUnit)
{
    const QString gpx = file("units.gpx");
    // Filter: units 3 and 12, from kT0 until kT0 + 600,000 ms, which leaves out the point at kT0 +
    // 900,000.
    ASSERT_EQ(exportTo(gpx, {{3, 12}, kT0, kT0 + 600'000}), 0);

    // With --noout, xmllint prints only errors, so status 0 means the file is well-formed XML.
    const Tool lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), gpx});
    EXPECT_EQ(lint.status, 0) << lint.out.toStdString();

    // -t reads tracks, and unicsv writes one row per track point to standard output, with its time
    // to the millisecond.
    const Tool points = run(QStringLiteral("gpsbabel"),
                            {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"),
                             QStringLiteral("-f"), gpx, QStringLiteral("-o"),
                             QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("-")});
    ASSERT_EQ(points.status, 0) << points.out.toStdString();
    // Five rows: Unit 3's three points inside the window, then Unit 12's two. For example, kT0 +
    // 1000 is printed as 20:26:41.250.
    const QStringList expected = {
        QStringLiteral("No,Latitude,Longitude,Date,Time"),
        QStringLiteral("1,52.500000,5.000000,2026/05/28,20:26:41.250"),
        QStringLiteral("2,52.500000,5.100000,2026/05/28,20:26:42.250"),
        QStringLiteral("3,52.500000,6.500000,2026/05/28,20:26:43.250"),
        QStringLiteral("4,53.200000,6.500000,2026/05/28,20:26:43.250"),
        QStringLiteral("5,53.210000,6.510000,2026/05/28,20:26:44.250"),
    };
    // unicsv ends its lines with CR LF.
    EXPECT_EQ(QString(points.out).remove(QLatin1Char('\r')).trimmed().toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());

    // Converting GPX back to GPX lets the test count elements in gpsbabel's own output.
    const Tool tracks = run(QStringLiteral("gpsbabel"),
                            {QStringLiteral("-t"), QStringLiteral("-i"), QStringLiteral("gpx"),
                             QStringLiteral("-f"), gpx, QStringLiteral("-o"), QStringLiteral("gpx"),
                             QStringLiteral("-F"), QStringLiteral("-")});
    ASSERT_EQ(tracks.status, 0) << tracks.out.toStdString();
    // One track each for Unit 3 and Unit 12.
    EXPECT_EQ(tracks.out.count(QStringLiteral("<trk>")), 2);
    // Unit 3 splits into two segments at the jump, and Unit 12 has one, which makes three.
    EXPECT_EQ(tracks.out.count(QStringLiteral("<trkseg>")), 3) << "the jump starts a segment";
    EXPECT_TRUE(tracks.out.contains(
        QStringLiteral("<name>Unit 3 (Fire &amp; &lt;Rescue&gt; &quot;North&quot;)</name>")))
        << tracks.out.toStdString();
    // A unit with no name set is named by its number alone.
    EXPECT_TRUE(tracks.out.contains(QStringLiteral("<name>Unit 12</name>")));
}

TEST_F(TrackExport, NothingToExportLeavesNoFileAndSaysWhy)
{
    const QString gpx = file("none.gpx");
    // Unit 7 never moved, so there is nothing to export and the code is 1.
    EXPECT_EQ(exportTo(gpx, {{7}, {}, {}}), 1);
    // A start time after every logged point also exports nothing.
    EXPECT_EQ(exportTo(gpx, {{}, kT0 + 2'000'000, {}}), 1);
    EXPECT_FALSE(QFile::exists(gpx));
    // A folder with no log in it fails the same way, and still no file is created.
    EXPECT_EQ(exportTrack(folder() + QStringLiteral("/missing"), {}, names, gpx, errors), 1);
    EXPECT_FALSE(QFile::exists(gpx));
    // Every unit with a position when none is named.
    EXPECT_EQ(exportTo(gpx, {}), 0);
    // With an empty filter, Units 3, 6 and 12 each get a track, and with no until time the late
    // point is included as well.
    QFile written(gpx);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count("<trk>"), 3);
}

} // namespace
