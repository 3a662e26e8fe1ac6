/*
 * Exercises the shift log's LogWriter and LogReader in a temporary folder on a manual clock:
 * transmissions, state changes, positions and link events are written, then read back through the
 * reader's filters and pages, or through SQL on a read-only connection. Audio parts are fake WAV
 * files whose file identity (device and inode) ties transmissions to audio even after a rename. A
 * writer opening the folder also tidies up: it closes transmissions left open by a run whose
 * process is gone, and deletes parts older than the retention limit. Each test writes, closes the
 * writer, and only then inspects the result.
 */
#include "log/log_database.h"
#include "log/log_reader.h"
#include "log/log_writer.h"
#include "log/part_files.h"
#include "log/position_fixes.h"
#include "test_files.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrovin;
using namespace kestrovin::shiftlog;
using kestrovin::test::TempDir;

namespace {

// Start of each test's timeline; the times below are offsets from it.
constexpr std::int64_t kT0 = 1'780'000'000'000; // UTC ms

// Device and inode stay the same when a file is renamed, which is how the reader finds audio under
// a part's new name.
fleet::PartId idOf(const std::string &path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A part of `samples` samples: a header and silence.
void makePart(const std::string &path, std::int64_t samples)
{
    // A 44-byte header followed by two zero bytes per sample, so 8000 samples make 16'044 bytes.
    std::vector<std::uint8_t> bytes(44 + 2 * static_cast<std::size_t>(samples), 0);
    test::writeAll(path, bytes);
}

void setAge(const std::string &path, std::int64_t utcMs)
{
    // Milliseconds are split into seconds and nanoseconds, so 1500 ms becomes {1, 500'000'000}.
    const timespec when{utcMs / 1000, (utcMs % 1000) * 1'000'000};
    // The same time is set as both the access and the modification time.
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

fleet::Transmission transmission(std::uint64_t id, std::int64_t startMs, std::int64_t endMs,
                                 std::vector<int> unitIndices, fleet::PartId part,
                                 std::int64_t firstSample, bool ended = true)
{
    fleet::Transmission t;
    t.id = id;
    t.startUtcMs = startMs;
    t.endUtcMs = endMs;
    for (int unit : unitIndices)
        t.units.push_back({unit, GeoPosition{53.0 + unit / 100.0, 5.5}});
    // Eight samples per millisecond, so a 300 ms transmission spans 2400 samples.
    t.slices.push_back({part, firstSample, (endMs - startMs) * 8});
    t.ended = ended;
    return t;
}

// Runs one statement against the log and returns the first column of every row.
std::vector<QVariant> column(const std::string &folder, const QString &sql)
{
    // The inner block ends the query before closeLog, so no query is still alive on the connection
    // when it is closed.
    std::vector<QVariant> values;
    {
        QString error;
        EXPECT_TRUE(openLog(QStringLiteral("test-peek"), logPathIn(QString::fromStdString(folder)),
                            Access::ReadOnly, error))
            << error.toStdString();
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-peek")));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next())
            values.push_back(q.value(0));
    }
    closeLog(QStringLiteral("test-peek"));
    return values;
}

// A default filter with only the fields the lambda sets, which keeps each case in the table to one
// line.
TransmissionFilter with(const std::function<void(TransmissionFilter &)> &set)
{
    TransmissionFilter filter;
    set(filter);
    return filter;
}

class ShiftLog : public ::testing::Test
{
protected:
    // Every test needs the temporary folder, so a failed one stops the test in SetUp.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    std::string folder() const { return m_dir.path().string(); }
    QString qFolder() const { return QString::fromStdString(folder()); }
    std::string file(const std::string &name) const { return m_dir.file(name); }

    TempDir m_dir;
    ManualClock m_clock{kT0};
};

// Transmissions written through the writer are found again by every filter of the reader,
// page by page, with their audio found under the part's new name after another viewer kept it.
TEST_F(ShiftLog, WrittenTransmissionsAreFoundByFilterAndPagedWithoutGapsOrRepeats)
{
    makePart(file("Wav8kHz.wav"), 8000 * 60);
    const fleet::PartId part = idOf(file("Wav8kHz.wav"));
    {
        LogWriter writer(m_clock);
        QString error;
        ASSERT_TRUE(writer.open(qFolder(), 0, error)) << error.toStdString();
        // The part must be announced as opened before transmissions that refer to it.
        writer.recordingEvent(
            {kT0, fleet::RecordingKind::PartOpened, part, file("Wav8kHz.wav"), {}, {}});
        // Unit index 6 is unit 7 for the operator.
        writer.transmissionBegan(transmission(1, kT0, kT0 + 500, {6}, part, 0, false));
        // The ended transmission 1 replaces the one that began: its end becomes kT0 + 2000 and it
        // gains unit index 2, as the checks below confirm.
        writer.transmissionEnded(transmission(1, kT0, kT0 + 2000, {6, 2}, part, 0));
        writer.transmissionEnded(transmission(2, kT0 + 60'000, kT0 + 60'300, {}, part, 16000));
        writer.transmissionEnded(
            transmission(3, kT0 + 3'600'000, kT0 + 3'605'000, {2}, part, 20000));
        writer.close();
        EXPECT_EQ(writer.lostEvents(), 0u);
    }
    // Another viewer keeps the part under a new name.
    ASSERT_EQ(::rename(file("Wav8kHz.wav").c_str(), file("Wav8kHz-20260101-120000.wav").c_str()),
              0);

    // The reader maps unit numbers to names; only unit 3, index 2, has one.
    LogReader reader([](int unit) { return unit == 3 ? std::string("Ambulance 12") : ""; });
    QString error;
    ASSERT_TRUE(reader.open(qFolder(), error)) << error.toStdString();

    struct FilterCase
    {
        const char *name;
        TransmissionFilter filter;
        std::vector<std::int64_t> startsNewestFirst; // ms after kT0
    };
    const FilterCase cases[] = {
        {"all", with([](auto &) {}), {3'600'000, 60'000, 0}},
        {"unit 7", with([](auto &f) { f.units = {7}; }), {0}},
        {"unit 3 or 7",
         with([](auto &f) {
             // Matches transmissions 1 and 3, both of which carry unit 3.
             f.units = {3, 7};
         }),
         {3'600'000, 0}},
        {"unit 24: nobody", with([](auto &f) { f.units = {24}; }), {}},
        {"since", with([](auto &f) { f.sinceUtcMs = kT0 + 1; }), {3'600'000, 60'000}},
        {"until is exclusive", with([](auto &f) { f.untilUtcMs = kT0 + 60'000; }), {0}},
        {"minimum duration", with([](auto &f) { f.minDurationMs = 1000; }), {3'600'000, 0}},
        {"name text in any case",
         with([](auto &f) { f.nameText = QStringLiteral("ambulance"); }),
         {3'600'000, 0}},
        {"name and unit",
         with([](auto &f) {
             // Nothing matches although transmission 1 carries both unit 7 and the named unit 3,
             // so the name must belong to a listed unit.
             f.units = {7};
             f.nameText = QStringLiteral("ambulance");
         }),
         {}},
        {"name text no one has", with([](auto &f) { f.nameText = QStringLiteral("fire"); }), {}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> starts;
        // Empty for the first page; afterwards it holds the last row's start and id.
        std::optional<PageCursor> after;
        // Pages of one row: the cursor must neither skip nor repeat.
        for (;;) {
            const auto page = reader.transmissions(c.filter, 1, after);
            if (page.empty())
                break;
            starts.push_back(page[0].startUtcMs - kT0);
            // Start and id together mark the position, so rows sharing a start time are neither
            // skipped nor repeated.
            after = PageCursor{page[0].startUtcMs, page[0].id};
        }
        EXPECT_EQ(starts, c.startsNewestFirst);
        // The count must agree with the number of rows the pages returned.
        EXPECT_EQ(reader.count(c.filter), static_cast<std::int64_t>(c.startsNewestFirst.size()));
    }

    const auto oldest = reader.transmissions({}, 10, {}, Order::OldestFirst);
    ASSERT_EQ(oldest.size(), 3u);
    ASSERT_EQ(oldest[0].units.size(), 2u);
    // Units come back as operator numbers in ascending order, 3 then 7, although they were written
    // as indices 6 and 2.
    EXPECT_EQ(oldest[0].units[0].number, 3);
    EXPECT_EQ(oldest[0].units[1].number, 7);
    EXPECT_DOUBLE_EQ(oldest[0].units[1].position->latitude, 53.06);
    EXPECT_EQ(oldest[0].endUtcMs, kT0 + 2000);
    EXPECT_FALSE(oldest[0].open);

    const auto slices = reader.audioSlices(oldest[1].id);
    ASSERT_EQ(slices.size(), 1u);
    // The slice is found at the renamed path because the part is keyed by device and inode, not by
    // name.
    EXPECT_EQ(slices[0].path, file("Wav8kHz-20260101-120000.wav"));
    EXPECT_EQ(slices[0].firstSample, 16000);
    // 300 ms at eight samples per ms gives 2400.
    EXPECT_EQ(slices[0].samples, 2400);
}

// State changes keep their cause, positions are packed per moment, and link and recording
// happenings are kept by name.
TEST_F(ShiftLog, KeepsTheFleetsEventsAsTheyWerePublished)
{
    LogWriter writer(m_clock);
    QString error;
    ASSERT_TRUE(writer.open(qFolder(), 0, error)) << error.toStdString();
    // Unit index 3 is stored as unit 4; the expected rows show the Server cause stored as 0 and
    // Silence as 1.
    writer.unitStateChanged({kT0, 3, 0, 3, fleet::StateCause::Server});
    writer.unitStateChanged({kT0 + 2500, 3, 3, 0, fleet::StateCause::Silence});
    // Both moves at kT0 + 10 go into one packed blob, and the move at kT0 + 1010 into a second,
    // hence two blobs.
    writer.unitMoved({kT0 + 10, 0, GeoPosition{53.5, 5.25}});
    // A move without a position is kept as a fix with no position.
    writer.unitMoved({kT0 + 10, 5, std::nullopt});
    writer.unitMoved({kT0 + 1010, 0, GeoPosition{53.501, 5.25}});
    writer.linkEvent({kT0 + 20, fleet::LinkKind::PortRedirect, 5950, {}});
    writer.linkEvent({kT0 + 30, fleet::LinkKind::NameFailed, 0, "unitserver"});
    // Flushing writes the queued events so the separate read-only connection can see them while
    // the writer is still open.
    writer.flush();

    EXPECT_EQ(column(folder(), QStringLiteral("SELECT unit || ':' || old_state || '>' || "
                                              "new_state || '/' || cause FROM state_changes")),
              (std::vector<QVariant>{QStringLiteral("4:0>3/0"), QStringLiteral("4:3>0/1")}));
    const auto blobs =
        column(folder(), QStringLiteral("SELECT fixes FROM position_fixes ORDER BY utc"));
    ASSERT_EQ(blobs.size(), 2u);
    const auto first = unpackFixes(blobs[0].toByteArray().toStdString());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].unitNumber, 1);
    EXPECT_DOUBLE_EQ(first[0].position->latitude, 53.5);
    EXPECT_EQ(first[1].unitNumber, 6);
    EXPECT_FALSE(first[1].position);
    // A link event without text has NULL text, read as empty through IFNULL.
    EXPECT_EQ(column(folder(), QStringLiteral("SELECT kind || '=' || value || ',' || "
                                              "IFNULL(text, '') FROM log_events ORDER BY utc")),
              (std::vector<QVariant>{QStringLiteral("port_redirect=5950,"),
                                     QStringLiteral("name_failed=0,unitserver")}));
    writer.close();
}

// A run that was killed leaves its transmission open; the next writer closes it at the end of
// the audio the part holds, and leaves the open transmissions of a live run alone.
TEST_F(ShiftLog, TransmissionsLeftOpenByAKilledRunAreClosedAtTheEndOfTheirAudio)
{
    // One second of audio, 8000 samples, when the killed run last updated its transmission.
    makePart(file("Wav8kHz.wav"), 8000);
    const fleet::PartId part = idOf(file("Wav8kHz.wav"));
    {
        LogWriter killed(m_clock);
        QString error;
        ASSERT_TRUE(killed.open(qFolder(), 0, error));
        killed.recordingEvent(
            {kT0, fleet::RecordingKind::PartOpened, part, file("Wav8kHz.wav"), {}, {}});
        // Only updated, never ended, so the transmission stays open in the log.
        killed.transmissionUpdated(transmission(1, kT0, kT0 + 500, {1}, part, 0, false));
        killed.close();
    }
    // Its process is gone, and its part grew by 1.5 s of audio after the last update.
    {
        QString error;
        ASSERT_TRUE(
            openLog(QStringLiteral("test-kill"), logPathIn(qFolder()), Access::ReadWrite, error));
        // The run's recorded pid is replaced with one not expected to be running, so the next
        // writer treats the run as killed.
        QSqlQuery(QSqlDatabase::database(QStringLiteral("test-kill")))
            .exec(QStringLiteral("UPDATE runs SET pid = 999999999"));
    }
    closeLog(QStringLiteral("test-kill"));
    // The part now holds 16000 samples, two seconds, so the transmission should end 2000 ms after
    // its start.
    makePart(file("Wav8kHz.wav"), 16000);

    LogWriter next(m_clock);
    QString error;
    ASSERT_TRUE(next.open(qFolder(), 0, error));
    next.close();
    // The transmission is closed with a 2000 ms duration, taken from the audio and not from the
    // last update's 500 ms.
    EXPECT_EQ(column(folder(), QStringLiteral("SELECT open || ',' || (end_utc - start_utc) FROM "
                                              "transmissions")),
              (std::vector<QVariant>{QStringLiteral("0,2000")}));
    EXPECT_EQ(column(folder(), QStringLiteral("SELECT samples FROM transmission_slices")),
              (std::vector<QVariant>{QVariant(16000)}));
    // Closing the transmission must leave the database file consistent.
    EXPECT_EQ(column(folder(), QStringLiteral("PRAGMA integrity_check")),
              (std::vector<QVariant>{QStringLiteral("ok")}));
}

TEST_F(ShiftLog, AFolderWithoutALogOrWithAnUnreadableOneIsRefusedWithAReason)
{
    // A reader with no unit-name function is enough to test opening.
    LogReader reader;
    QString error;
    EXPECT_FALSE(reader.open(qFolder(), error));
    EXPECT_NE(error.indexOf(QStringLiteral("no shift log")), -1) << error.toStdString();

    // A file of 4096 'x' bytes is found but rejected with a different reason from the empty
    // folder.
    test::writeAll(file("Kestrovin.sqlite"), std::vector<std::uint8_t>(4096, 'x'));
    EXPECT_FALSE(reader.open(qFolder(), error));
    EXPECT_NE(error.indexOf(QStringLiteral("cannot be opened")), -1) << error.toStdString();
}

// Retention against a table of part ages: only parts whose audio is all older than the limit
// go, never the part being written (under the current name, or locked by its viewer under its
// own), and their transmissions go with them.
TEST_F(ShiftLog, RetentionDeletesOnlyPartsOlderThanTheLimitAndNeverOneBeingWritten)
{
    constexpr int kKeepDays = 2;
    struct PartAge
    {
        const char *name;
        double ageDays;
        bool locked;
        bool kept;
    };
    const PartAge parts[] = {
        {"Wav8kHz-20260101-000000.wav", 0.5, false, true},
        {"Wav8kHz-20260102-000000.wav", 1.99, false, true},
        {"Wav8kHz-20260103-000000.wav", 2.01, false, false},
        {"Wav8kHz-20260104-000000.wav", 30, false, false},
        {"Wav8kHz.wav", 30, false, true},                // the current name
        {"Wav8kHz-20260105-000000.wav", 30, true, true}, // a viewer records into it
        {"notes-old.wav", 30, false, true},              // not a recording part
    };
    // The clock moves 40 days ahead so even the 30-day-old parts are dated after kT0.
    m_clock.advance(40 * kDayMs);
    const std::int64_t now = m_clock.utcMs();
    std::vector<int> locks;
    {
        LogWriter first(m_clock);
        QString error;
        ASSERT_TRUE(first.open(qFolder(), 0, error));
        std::uint64_t id = 1;
        for (const PartAge &p : parts) {
            // Each part holds 800 samples, 100 ms of audio, and one transmission ending at the
            // part's age.
            makePart(file(p.name), 800);
            const std::int64_t at = now - static_cast<std::int64_t>(p.ageDays * kDayMs);
            first.recordingEvent(
                {at, fleet::RecordingKind::PartOpened, idOf(file(p.name)), file(p.name), {}, {}});
            first.transmissionEnded(transmission(id++, at - 100, at, {0}, idOf(file(p.name)), 0));
        }
        first.close();
    }
    for (const PartAge &p : parts) {
        // File times are set after the first writer closes, so retention sees the ages from the
        // table.
        setAge(file(p.name), now - static_cast<std::int64_t>(p.ageDays * kDayMs));
        if (p.locked) {
            locks.push_back(::open(file(p.name).c_str(), O_RDWR));
            // An exclusive flock marks the part as one a viewer is still recording into; the
            // descriptor stays open until the end of the test.
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }

    LogWriter writer(m_clock);
    QString error;
    // Opening the writer with a two-day limit runs retention; 2.01 days goes and 1.99 days stays.
    ASSERT_TRUE(writer.open(qFolder(), kKeepDays, error));
    writer.flush();
    writer.close();

    std::set<std::string> deleted;
    for (const PartAge &p : parts) {
        EXPECT_EQ(::access(file(p.name).c_str(), F_OK) == 0, p.kept) << p.name;
        if (!p.kept)
            deleted.insert(file(p.name));
    }
    std::set<std::string> logged;
    for (const auto &v : column(
             folder(), QStringLiteral("SELECT text FROM log_events WHERE kind = 'part_deleted'")))
        logged.insert(v.toString().toStdString());
    // Each deleted part is logged once, with its full path as the text.
    EXPECT_EQ(logged, deleted);
    // One transmission per part; those of the deleted parts are gone.
    EXPECT_EQ(column(folder(), QStringLiteral("SELECT COUNT(*) FROM transmissions"))[0].toInt(),
              static_cast<int>(std::size(parts) - deleted.size()));
    // The locks are released only after every check, so the locked part stays protected
    // throughout.
    for (int fd : locks)
        ::close(fd);
}

} // namespace
