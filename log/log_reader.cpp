/*
 * Answers a viewer's queries on a recordings folder's shift log through a read-only connection
 * with a name unique to each reader. whereOf turns a TransmissionFilter into a WHERE clause with
 * positional values. transmissions() and count() share it, so a page and the total agree.
 * transmissions() adds a keyset cursor and a limit, then loads the units of the whole page in a
 * second query. audioSlices() joins slices to their parts and locates each part file by device and
 * inode. A failed query leaves an empty or zero result and the driver's text in m_lastError.
 */
#include "log/log_reader.h"

#include "log/log_database.h"
#include "log/part_files.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <unordered_map>

namespace kestrovin::shiftlog {
namespace {

// Numbers the readers' connection names so that several readers can exist at once; atomic because
// readers may be made on different threads.
std::atomic<int> g_readers{0};
// Unit numbers 1-24 map to bits 0-23 of units_mask.
constexpr int kUnitCount = 24;

} // namespace

// sql holds the terms joined with AND; values are bound to its '?' marks in order.
struct LogReader::Where
{
    QString sql;
    QVariantList values;
    bool none = false; // the filter can match nothing
};

LogReader::LogReader(UnitNames names) : m_names(std::move(names))
{
    m_connection = QStringLiteral("kestrovin-log-reader-%1").arg(g_readers++);
}

// closeLog is only called for a name that is still registered.
LogReader::~LogReader()
{
    if (QSqlDatabase::contains(m_connection))
        closeLog(m_connection);
}

// Reopening drops the previous connection first. The folder is kept so that audioSlices can look
// for part files in it.
bool LogReader::open(const QString &folder, QString &error)
{
    m_folder = folder;
    if (QSqlDatabase::contains(m_connection))
        closeLog(m_connection);
    if (openLog(m_connection, logPathIn(folder), Access::ReadOnly, error))
        return true;
    // A failed open may still have registered the connection, so the name is removed here.
    closeLog(m_connection);
    return false;
}

// For example, units {3, 5} give mask 0b10100 (20); a name text that only unit 5's name contains
// narrows it to 0b10000 (16), bound as "(units_mask & ?) <> 0".
LogReader::Where LogReader::whereOf(const TransmissionFilter &filter) const
{
    Where w;
    QStringList terms;
    std::uint64_t mask = 0;
    for (int unit : filter.units)
        if (unit >= 1 && unit <= kUnitCount)
            mask |= std::uint64_t{1} << (unit - 1);
    // A unit list made only of numbers outside 1-24 matches nothing rather than every unit.
    if (!filter.units.empty() && mask == 0)
        w.none = true;
    if (!filter.nameText.isEmpty()) {
        std::uint64_t named = 0;
        for (int unit = 1; unit <= kUnitCount; ++unit)
            if (QString::fromStdString(unitName(unit))
                    .contains(filter.nameText, Qt::CaseInsensitive))
                named |= std::uint64_t{1} << (unit - 1);
        // With no unit list the name alone picks the units; with one, a unit must be both listed
        // and named.
        mask = filter.units.empty() ? named : mask & named;
        if (mask == 0)
            w.none = true;
    }
    // A zero mask here means no unit restriction at all; the cases that should match nothing have
    // already set none.
    if (mask != 0) {
        terms << QStringLiteral("(units_mask & ?) <> 0");
        w.values << QVariant(static_cast<qlonglong>(mask));
    }
    if (filter.sinceUtcMs) {
        terms << QStringLiteral("start_utc >= ?");
        w.values << QVariant(static_cast<qlonglong>(*filter.sinceUtcMs));
    }
    if (filter.untilUtcMs) {
        terms << QStringLiteral("start_utc < ?");
        w.values << QVariant(static_cast<qlonglong>(*filter.untilUtcMs));
    }
    if (filter.minDurationMs > 0) {
        terms << QStringLiteral("end_utc - start_utc >= ?");
        w.values << QVariant(static_cast<qlonglong>(filter.minDurationMs));
    }
    // "1" keeps "WHERE 1" valid when the filter has no terms.
    w.sql = terms.isEmpty() ? QStringLiteral("1") : terms.join(QStringLiteral(" AND "));
    return w;
}

std::vector<LoggedTransmission> LogReader::transmissions(const TransmissionFilter &filter,
                                                         int limit, std::optional<PageCursor> after,
                                                         Order order) const
{
    std::vector<LoggedTransmission> rows;
    Where w = whereOf(filter);
    // Neither a filter that matches nothing nor a non-positive limit reaches the database.
    if (w.none || limit <= 0)
        return rows;
    const bool newest = order == Order::NewestFirst;
    QString sql =
        QStringLiteral("SELECT id, start_utc, end_utc, open FROM transmissions WHERE ") + w.sql;
    // A row-value comparison on (start_utc, id). With newest first and a cursor of (1000, 42), the
    // page goes on with rows at start 1000 and id below 42, then with earlier starts. The id
    // breaks ties between equal starts, so no row is skipped or repeated.
    if (after) {
        sql += newest ? QStringLiteral(" AND (start_utc, id) < (?, ?)")
                      : QStringLiteral(" AND (start_utc, id) > (?, ?)");
        w.values << QVariant(static_cast<qlonglong>(after->startUtcMs))
                 << QVariant(static_cast<qlonglong>(after->id));
    }
    sql += newest ? QStringLiteral(" ORDER BY start_utc DESC, id DESC LIMIT ?")
                  : QStringLiteral(" ORDER BY start_utc, id LIMIT ?");
    // The limit is the last '?' in the statement, so it is bound last.
    w.values << limit;

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (int i = 0; i < w.values.size(); ++i)
        query.bindValue(i, w.values[i]);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return rows;
    }
    // units stays empty here and is filled from the second query.
    while (query.next())
        rows.push_back({query.value(0).toLongLong(),
                        query.value(1).toLongLong(),
                        query.value(2).toLongLong(),
                        {},
                        query.value(3).toInt() != 0});
    if (rows.empty())
        return rows;

    // The units of the whole page in one query.
    QStringList ids;
    // Maps each id to its row's index. The ids are integers read from the database, so they are
    // joined straight into the IN list.
    std::unordered_map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ids << QString::number(rows[i].id);
        at[rows[i].id] = i;
    }
    QSqlQuery units(db);
    units.setForwardOnly(true);
    // Ordering by unit within each transmission keeps each units vector in ascending order.
    if (!units.exec(QStringLiteral("SELECT transmission_id, unit, latitude, longitude FROM "
                                   "transmission_units WHERE transmission_id IN (%1) "
                                   "ORDER BY transmission_id, unit")
                        .arg(ids.join(QLatin1Char(','))))) {
        m_lastError = units.lastError().text();
        return rows;
    }
    while (units.next()) {
        LoggedUnit unit;
        unit.number = units.value(1).toInt();
        // A position is set only when both coordinates are stored.
        if (!units.value(2).isNull() && !units.value(3).isNull())
            unit.position = GeoPosition{units.value(2).toDouble(), units.value(3).toDouble()};
        rows[at[units.value(0).toLongLong()]].units.push_back(unit);
    }
    return rows;
}

// Uses the same filter without cursor or limit, so it gives the total that the pages of
// transmissions() add up to.
std::int64_t LogReader::count(const TransmissionFilter &filter) const
{
    const Where w = whereOf(filter);
    if (w.none)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM transmissions WHERE ") + w.sql);
    for (int i = 0; i < w.values.size(); ++i)
        query.bindValue(i, w.values[i]);
    if (!query.exec() || !query.next()) {
        m_lastError = query.lastError().text();
        return 0;
    }
    return query.value(0).toLongLong();
}

// The slices come in seq order, which is the order in which the audio plays.
std::vector<AudioSliceFile> LogReader::audioSlices(std::int64_t transmissionId) const
{
    std::vector<AudioSliceFile> slices;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral(
        "SELECT p.device, p.inode, p.path, s.first_sample, s.samples FROM transmission_slices s "
        "JOIN parts p ON p.id = s.part_id WHERE s.transmission_id = ? ORDER BY s.seq"));
    query.addBindValue(static_cast<qlonglong>(transmissionId));
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return slices;
    }
    while (query.next()) {
        // Device and inode are stored as signed integers and are cast back to the unsigned PartId
        // values.
        const fleet::PartId id{static_cast<std::uint64_t>(query.value(0).toLongLong()),
                               static_cast<std::uint64_t>(query.value(1).toLongLong())};
        // findPart gets the folder, the part's identity and the path it was last known by.
        slices.push_back(
            {findPart(m_folder.toStdString(), id, query.value(2).toString().toStdString()),
             query.value(3).toLongLong(), query.value(4).toLongLong()});
    }
    return slices;
}

} // namespace kestrovin::shiftlog
