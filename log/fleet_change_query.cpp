/*
 * Collects everything that changed in the fleet within a half-open UTC window into one list of
 * FleetChange, from five tables: run starts, state changes, packed position fixes, connects and
 * disconnects, and transmission ends. readChanges reads each table in time order through one
 * shared query object. The first failing statement stops the read, stores the query's error text
 * and returns an empty list. The rows are then merged by a stable sort on time, with rank ordering
 * the kinds that fall on the same millisecond.
 */
#include "log/log_reader.h"
#include "log/position_fixes.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace kestrovin::shiftlog {
namespace {

// Rows of one table, in time order, already in the shape of changes.
bool readChanges(QSqlQuery &query, const QString &sql, std::int64_t from, std::int64_t to,
                 const std::function<void(const QSqlQuery &)> &take)
{
    // Forward-only, since each result is read once, in order; the two placeholders take from and
    // then to, so every statement must name them in that order.
    query.setForwardOnly(true);
    query.prepare(sql);
    query.addBindValue(static_cast<qlonglong>(from));
    query.addBindValue(static_cast<qlonglong>(to));
    if (!query.exec())
        return false;
    // take sees the query positioned on each row in turn.
    while (query.next())
        take(query);
    return true;
}

// Where changes of one moment from different tables go relative to each other: a viewer
// starts before it hears anything, and the map's facts come before a Disconnect that clears it.
int rank(FleetChange::Kind kind)
{
    switch (kind) {
    case FleetChange::Kind::RunStarted:
        return 0;
    case FleetChange::Kind::Connect:
        return 1;
    case FleetChange::Kind::Position:
    case FleetChange::Kind::State:
    case FleetChange::Kind::AudioStopped:
        return 2;
    case FleetChange::Kind::Disconnect:
        return 3;
    }
    // Any kind not named above ranks with the map's facts.
    return 2;
}

} // namespace

std::vector<FleetChange> LogReader::fleetChanges(std::int64_t fromUtcMs, std::int64_t toUtcMs) const
{
    std::vector<FleetChange> out;
    // The named connection is looked up without being opened here.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    using Kind = FleetChange::Kind;
    // fail reads the error from the shared query object, so it must run straight after the
    // readChanges that failed.
    const auto fail = [&] {
        m_lastError = query.lastError().text();
        return std::vector<FleetChange>{};
    };
    // The window is half-open: a change at exactly toUtcMs belongs to the next window.
    if (!readChanges(query,
                     QStringLiteral("SELECT started_utc, id FROM runs WHERE started_utc >= ? AND "
                                    "started_utc < ? ORDER BY started_utc, id"),
                     fromUtcMs, toUtcMs, [&](const QSqlQuery &q) {
                         FleetChange c;
                         c.kind = Kind::RunStarted;
                         c.utcMs = q.value(0).toLongLong();
                         c.runId = q.value(1).toLongLong();
                         out.push_back(c);
                     }))
        return fail();
    if (!readChanges(query,
                     QStringLiteral("SELECT utc, run_id, unit, new_state FROM state_changes WHERE "
                                    "utc >= ? AND utc < ? ORDER BY utc, rowid"),
                     fromUtcMs, toUtcMs, [&](const QSqlQuery &q) {
                         FleetChange c;
                         c.kind = Kind::State;
                         c.utcMs = q.value(0).toLongLong();
                         c.runId = q.value(1).toLongLong();
                         // Stored unit numbers start at 1 and FleetChange uses indices from 0, so
                         // unit 1 becomes 0.
                         c.unit = q.value(2).toInt() - 1;
                         c.state = q.value(3).toInt();
                         out.push_back(c);
                     }))
        return fail();
    if (!readChanges(query,
                     QStringLiteral("SELECT utc, run_id, fixes FROM position_fixes WHERE utc >= ? "
                                    "AND utc < ? ORDER BY utc, rowid"),
                     fromUtcMs, toUtcMs, [&](const QSqlQuery &q) {
                         // One row packs several fixes; each becomes its own Position change
                         // carrying the row's time and run.
                         const QByteArray packed = q.value(2).toByteArray();
                         for (const PositionFix &fix : unpackFixes(std::string_view(
                                  packed.constData(), static_cast<std::size_t>(packed.size())))) {
                             FleetChange c;
                             c.kind = Kind::Position;
                             c.utcMs = q.value(0).toLongLong();
                             c.runId = q.value(1).toLongLong();
                             c.unit = fix.unitNumber - 1;
                             c.position = fix.position;
                             out.push_back(c);
                         }
                     }))
        return fail();
    if (!readChanges(query,
                     QStringLiteral("SELECT utc, run_id, kind FROM log_events WHERE utc >= ? AND "
                                    "utc < ? AND kind IN ('connect', 'disconnect') ORDER BY utc, "
                                    "rowid"),
                     fromUtcMs, toUtcMs, [&](const QSqlQuery &q) {
                         FleetChange c;
                         // The SQL admits only these two kinds, so any value other than "connect"
                         // is a disconnect.
                         c.kind = q.value(2).toString() == QLatin1String("connect")
                                      ? Kind::Connect
                                      : Kind::Disconnect;
                         c.utcMs = q.value(0).toLongLong();
                         c.runId = q.value(1).toLongLong();
                         out.push_back(c);
                     }))
        return fail();
    // A transmission becomes an AudioStopped change at its end time.
    if (!readChanges(query,
                     QStringLiteral("SELECT end_utc, run_id FROM transmissions WHERE end_utc >= ? "
                                    "AND end_utc < ? ORDER BY end_utc"),
                     fromUtcMs, toUtcMs, [&](const QSqlQuery &q) {
                         FleetChange c;
                         c.kind = Kind::AudioStopped;
                         c.utcMs = q.value(0).toLongLong();
                         c.runId = q.value(1).toLongLong();
                         out.push_back(c);
                     }))
        return fail();
    // Each table came in time order; a stable sort keeps each one's own order within a moment.
    std::stable_sort(out.begin(), out.end(), [](const FleetChange &a, const FleetChange &b) {
        // A Disconnect and a Position at the same millisecond rank 3 against 2, so the Position
        // comes first and reaches the map before it is cleared.
        return a.utcMs != b.utcMs ? a.utcMs < b.utcMs : rank(a.kind) < rank(b.kind);
    });
    return out;
}

} // namespace kestrovin::shiftlog
