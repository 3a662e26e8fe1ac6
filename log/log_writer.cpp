/*
 * Writes the fleet's events into the shift log on a thread of its own. Callers enqueue() under a
 * mutex; writeLoop() takes the whole queue at each commit interval and writes it through a Batch
 * as one transaction. open() first records the run and closes transmissions left by dead runs on a
 * short-lived connection, then starts the thread, which opens its own connection, as Qt SQL
 * connections belong to the thread that made them. m_queuedTotal, m_committedTotal and m_lost let
 * flush() wait for what was queued before it and let lostEvents() report what was not written.
 * Retention runs in separate transactions and removes expired part files with their rows.
 */
#include "log/log_writer.h"

#include "audio/wav_file.h"
#include "base/pcm_format.h"
#include "log/log_database.h"
#include "log/part_files.h"
#include "log/position_fixes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <map>
#include <set>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrovin::shiftlog {
namespace {

using fleet::LinkKind;
using fleet::RecordingKind;

// Gives each writer a distinct connection name; atomic because writers may be made on different
// threads.
std::atomic<int> g_connections{0};

// The text stored in log_events.kind; "link" covers a value outside the listed ones.
const char *kindName(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Connect:
        return "connect";
    case LinkKind::Disconnect:
        return "disconnect";
    case LinkKind::WatchdogRebind:
        return "watchdog_rebind";
    case LinkKind::PortRedirect:
        return "port_redirect";
    case LinkKind::NameResolved:
        return "name_resolved";
    case LinkKind::NameFailed:
        return "name_failed";
    case LinkKind::ForeignDatagrams:
        return "foreign_datagrams";
    }
    return "link";
}

// As above for recording events; "recording" is the fallback.
const char *kindName(RecordingKind kind)
{
    switch (kind) {
    case RecordingKind::PartOpened:
        return "part_opened";
    case RecordingKind::PartKept:
        return "part_kept";
    case RecordingKind::PartRolledOver:
        return "part_rolled_over";
    case RecordingKind::PartClosed:
        return "part_closed";
    case RecordingKind::Failing:
        return "recording_failing";
    case RecordingKind::Resumed:
        return "recording_resumed";
    case RecordingKind::PartDeleted:
        return "part_deleted";
    }
    return "recording";
}

// An empty optional binds as SQL NULL.
QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Device and inode are stored as signed 64-bit values; the reader casts them back to unsigned, so
// the bits come back unchanged.
QVariant u64(std::uint64_t value)
{
    return QVariant(static_cast<qlonglong>(value));
}

// Here u.unit is the index 0-23, so unit index 2 (operator's number 3) sets bit 2, the same bit
// the reader derives from number 3.
std::uint64_t unitsMask(const fleet::Transmission &t)
{
    std::uint64_t mask = 0;
    for (const auto &u : t.units)
        mask |= std::uint64_t{1} << u.unit;
    return mask;
}

// Runs one statement with its values bound in order; false on failure.
bool execWith(QSqlQuery &query, std::initializer_list<QVariant> values)
{
    // Positions count from 0 in the order the values are given, matching the '?' marks.
    int at = 0;
    for (const QVariant &value : values)
        query.bindValue(at++, value);
    return query.exec();
}

// A statement that fails to prepare is only noticed when its exec fails.
QSqlQuery prepared(QSqlDatabase &db, const char *sql)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(sql));
    return query;
}

// Closes the transmissions that runs which are gone left open, at the end of their audio: the
// last slice grows to the end of its part's samples, or to where the next transmission's audio
// in that part begins.
bool closeAbandoned(QSqlDatabase &db, const QString &folder)
{
    // Each open transmission is joined to its run's pid and start time to judge whether that run
    // still lives.
    QSqlQuery open(db);
    if (!open.exec(
            QStringLiteral("SELECT t.id, t.end_utc, r.pid, r.process_start FROM transmissions t "
                           "JOIN runs r ON r.id = t.run_id WHERE t.open = 1")))
        return false;
    struct Abandoned
    {
        qint64 id;
        qint64 endUtc;
    };
    // Dead runs' rows are collected first and changed afterwards, once the SELECT has been read
    // through.
    std::vector<Abandoned> abandoned;
    while (open.next()) {
        const RunIdentity owner{open.value(2).toLongLong(), open.value(3).toLongLong()};
        if (!isAlive(owner))
            abandoned.push_back({open.value(0).toLongLong(), open.value(1).toLongLong()});
    }
    for (const Abandoned &t : abandoned) {
        // Without slices or a readable part file, the transmission is just closed at its recorded
        // end.
        qint64 endUtc = t.endUtc;
        QSqlQuery last(db);
        last.prepare(QStringLiteral(
            "SELECT s.seq, s.part_id, s.first_sample, s.samples, p.device, p.inode, p.path "
            "FROM transmission_slices s JOIN parts p ON p.id = s.part_id "
            "WHERE s.transmission_id = ? ORDER BY s.seq DESC LIMIT 1"));
        last.addBindValue(t.id);
        if (last.exec() && last.next()) {
            const qint64 partId = last.value(1).toLongLong();
            const qint64 first = last.value(2).toLongLong();
            const qint64 samples = last.value(3).toLongLong();
            const std::string path =
                findPart(folder.toStdString(),
                         {static_cast<std::uint64_t>(last.value(4).toLongLong()),
                          static_cast<std::uint64_t>(last.value(5).toLongLong())},
                         last.value(6).toString().toStdString());
            struct stat st
            {
            };
            if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
                // The samples in the part after the WAV header. For example, a file of header plus
                // 16000 bytes at two bytes a sample holds 8000 samples.
                qint64 limit = (st.st_size - WavFile::kHeaderBytes) / pcm::kBytesPerSample;
                QSqlQuery next(db);
                next.prepare(QStringLiteral("SELECT MIN(first_sample) FROM transmission_slices "
                                            "WHERE part_id = ? AND first_sample > ?"));
                next.addBindValue(partId);
                next.addBindValue(first);
                // The next slice that starts later in the same part caps the growth, so two
                // transmissions never claim the same samples.
                if (next.exec() && next.next() && !next.value(0).isNull())
                    limit = std::min(limit, next.value(0).toLongLong());
                // Growth only: a slice that already reaches the limit keeps its length.
                if (limit > first + samples) {
                    QSqlQuery grow(db);
                    grow.prepare(QStringLiteral("UPDATE transmission_slices SET samples = ? "
                                                "WHERE transmission_id = ? AND seq = ?"));
                    if (!execWith(grow, {limit - first, t.id, last.value(0)}))
                        return false;
                    // For example, first 1000, samples 500 and a limit of 3000: the slice becomes
                    // 2000 samples, and the end moves by 1500 * 1000 / kSampleRate ms, rounded
                    // down.
                    endUtc += (limit - first - samples) * 1000 / pcm::kSampleRate;
                }
            }
        }
        QSqlQuery done(db);
        done.prepare(QStringLiteral("UPDATE transmissions SET open = 0, end_utc = ? WHERE id = ?"));
        if (!execWith(done, {endUtc, t.id}))
            return false;
    }
    return true;
}

// Empty text is stored as NULL.
bool writeEvent(QSqlDatabase &db, std::int64_t runId, std::int64_t utcMs, const char *kind,
                std::int64_t value, const std::string &text)
{
    QSqlQuery q = prepared(db, "INSERT INTO log_events(utc, run_id, kind, value, text) "
                               "VALUES(?, ?, ?, ?, ?)");
    return execWith(q, {qint64(utcMs), qint64(runId), QString::fromLatin1(kind), qint64(value),
                        text.empty() ? QVariant() : QString::fromStdString(text)});
}

// Deletes the parts whose audio is all older than keepDays, with the rows that point at them,
// and the fleet's events from before that time.
bool applyRetention(QSqlDatabase &db, std::int64_t runId, const QString &folder, int keepDays,
                    std::int64_t nowUtcMs);

// False when the space free to unprivileged users is below kMinFreeBytes; the loop then skips the
// batch and counts its events as lost.
bool roomToWrite(const QString &folder)
{
    struct statvfs fs
    {
    };
    if (::statvfs(folder.toLocal8Bit().constData(), &fs) != 0)
        return true; // let SQLite say what is wrong
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize >= LogWriter::kMinFreeBytes;
}

} // namespace

// What the writer's thread keeps between batches: the rows that this run's transmissions and
// parts became.
class LogWriter::Batch
{
public:
    // The reference is the writer thread's connection. m_parts and m_transmissions last across
    // batches, so later snapshots and slices find the rows made earlier.
    Batch(QSqlDatabase &db, std::int64_t runId) : m_db(db), m_runId(runId) {}

    // Stops at the first failed statement; the caller then rolls back the whole batch.
    bool write(std::deque<Event> &events)
    {
        // Facts about parts come first, so that the slices of this batch find their rows; of a
        // transmission only its last state counts.
        std::map<std::uint64_t, const fleet::Transmission *> transmissions;
        // Consecutive moves with the same utcMs become one packed row. Three moves at t=100 and
        // one at t=120 make two rows; events of other kinds in between do not split a group.
        std::vector<fleet::UnitMoved> moves;
        for (const Event &event : events) {
            bool ok = true;
            if (const auto *t = std::get_if<fleet::Transmission>(&event)) {
                // A pointer into events, which outlives this call's loop; a later snapshot of the
                // same id replaces the earlier one.
                transmissions[t->id] = t;
            } else if (const auto *m = std::get_if<fleet::UnitMoved>(&event)) {
                if (!moves.empty() && moves.back().utcMs != m->utcMs)
                    ok = writeMoves(moves);
                moves.push_back(*m);
            } else if (const auto *s = std::get_if<fleet::UnitStateChanged>(&event)) {
                ok = writeState(*s);
            } else if (const auto *l = std::get_if<fleet::LinkEvent>(&event)) {
                ok = writeEvent(l->utcMs, kindName(l->kind), l->value, l->text);
            } else if (const auto *r = std::get_if<fleet::RecordingEvent>(&event)) {
                ok = writeRecording(*r);
            } else if (const auto *a = std::get_if<fleet::AlertEvent>(&event)) {
                ok = writeAlert(*a);
            }
            if (!ok)
                return false;
        }
        if (!writeMoves(moves))
            return false;
        for (const auto &[id, t] : transmissions)
            if (!writeTransmission(*t))
                return false;
        return true;
    }

private:
    bool writeEvent(std::int64_t utcMs, const char *kind, std::int64_t value,
                    const std::string &text)
    {
        return shiftlog::writeEvent(m_db, m_runId, utcMs, kind, value, text);
    }

    bool writeState(const fleet::UnitStateChanged &s)
    {
        // The unit index becomes the operator's number; cause is 1 for silence ageing and 0
        // otherwise, as the schema defines.
        QSqlQuery q = prepared(m_db, "INSERT INTO state_changes(utc, run_id, unit, old_state, "
                                     "new_state, cause) VALUES(?, ?, ?, ?, ?, ?)");
        return execWith(q, {qint64(s.utcMs), qint64(m_runId), s.unit + 1, s.oldState, s.newState,
                            s.cause == fleet::StateCause::Silence ? 1 : 0});
    }

    // The row takes the group's first time. Clearing the vector readies it for the next group.
    bool writeMoves(std::vector<fleet::UnitMoved> &moves)
    {
        if (moves.empty())
            return true;
        std::vector<PositionFix> fixes;
        for (const auto &m : moves)
            fixes.push_back({m.unit + 1, m.position});
        const std::string packed = packFixes(fixes);
        QSqlQuery q =
            prepared(m_db, "INSERT INTO position_fixes(utc, run_id, fixes) VALUES(?, ?, ?)");
        const bool ok =
            execWith(q, {qint64(moves.front().utcMs), qint64(m_runId),
                         QByteArray(packed.data(), static_cast<qsizetype>(packed.size()))});
        moves.clear();
        return ok;
    }

    bool writeRecording(const fleet::RecordingEvent &r)
    {
        // PartOpened adds a row and caches its id for this run; PartKept renames every row of that
        // device and inode, since a file can have rows from several runs.
        if (r.kind == RecordingKind::PartOpened) {
            QSqlQuery q = prepared(m_db, "INSERT INTO parts(run_id, device, inode, path, "
                                         "opened_utc) VALUES(?, ?, ?, ?, ?)");
            if (!execWith(q, {qint64(m_runId), u64(r.part.device), u64(r.part.inode),
                              QString::fromStdString(r.path), qint64(r.utcMs)}))
                return false;
            m_parts[key(r.part)] = q.lastInsertId().toLongLong();
        } else if (r.kind == RecordingKind::PartKept) {
            QSqlQuery q =
                prepared(m_db, "UPDATE parts SET path = ? WHERE device = ? AND inode = ?");
            if (!execWith(q,
                          {QString::fromStdString(r.path), u64(r.part.device), u64(r.part.inode)}))
                return false;
        }
        // The event's text falls back to the part's path.
        const std::string &text = r.text.empty() ? r.path : r.text;
        return writeEvent(r.utcMs, kindName(r.kind), 0, text);
    }

    // An alert is an event "alert_<rule>" with the unit's number as its value (0: none) and
    // the words the operator was shown.
    bool writeAlert(const fleet::AlertEvent &a)
    {
        const std::string kind = "alert_" + a.kind;
        // A negative unit index is stored as 0, otherwise the index plus one.
        return writeEvent(a.utcMs, kind.c_str(), a.unit >= 0 ? a.unit + 1 : 0,
                          a.summary + ". " + a.body);
    }

    static std::pair<std::uint64_t, std::uint64_t> key(const fleet::PartId &id)
    {
        return {id.device, id.inode};
    }

    // Returns the parts row for a slice. A part this run never saw opened gets a row with an empty
    // path and opened time 0, made once and then cached.
    std::optional<qint64> partRow(const fleet::PartId &id)
    {
        if (const auto found = m_parts.find(key(id)); found != m_parts.end())
            return found->second;
        // A part this run did not hear opened: known by its identity alone.
        QSqlQuery q = prepared(m_db, "INSERT INTO parts(run_id, device, inode, path, opened_utc) "
                                     "VALUES(?, ?, ?, '', 0)");
        if (!execWith(q, {qint64(m_runId), u64(id.device), u64(id.inode)}))
            return std::nullopt;
        return m_parts[key(id)] = q.lastInsertId().toLongLong();
    }

    // Each snapshot of an open transmission rewrites it: the row is updated, and its units and
    // slices are deleted and inserted again, since a snapshot carries the full lists.
    bool writeTransmission(const fleet::Transmission &t)
    {
        qint64 row = 0;
        if (const auto known = m_transmissions.find(t.id); known != m_transmissions.end()) {
            row = known->second;
            QSqlQuery q = prepared(m_db, "UPDATE transmissions SET end_utc = ?, units_mask = ?, "
                                         "open = ? WHERE id = ?");
            if (!execWith(q, {qint64(t.endUtcMs), u64(unitsMask(t)), t.ended ? 0 : 1, row}))
                return false;
            QSqlQuery units =
                prepared(m_db, "DELETE FROM transmission_units WHERE transmission_id = ?");
            QSqlQuery slices =
                prepared(m_db, "DELETE FROM transmission_slices WHERE transmission_id = ?");
            if (!execWith(units, {row}) || !execWith(slices, {row}))
                return false;
        } else {
            QSqlQuery q = prepared(m_db, "INSERT INTO transmissions(run_id, start_utc, end_utc, "
                                         "units_mask, open) VALUES(?, ?, ?, ?, ?)");
            if (!execWith(q, {qint64(m_runId), qint64(t.startUtcMs), qint64(t.endUtcMs),
                              u64(unitsMask(t)), t.ended ? 0 : 1}))
                return false;
            row = q.lastInsertId().toLongLong();
            // Maps the fleet's transmission id to its row, so that later snapshots update the row
            // instead of inserting.
            m_transmissions[t.id] = row;
        }
        QSqlQuery unit = prepared(m_db, "INSERT INTO transmission_units(transmission_id, unit, "
                                        "latitude, longitude) VALUES(?, ?, ?, ?)");
        for (const auto &u : t.units) {
            const auto lat = u.position ? std::optional(u.position->latitude) : std::nullopt;
            const auto lon = u.position ? std::optional(u.position->longitude) : std::nullopt;
            if (!execWith(unit, {row, u.unit + 1, orNull(lat), orNull(lon)}))
                return false;
        }
        QSqlQuery slice = prepared(m_db, "INSERT INTO transmission_slices(transmission_id, seq, "
                                         "part_id, first_sample, samples) VALUES(?, ?, ?, ?, ?)");
        // seq counts from 0 in the snapshot's slice order, which is the order the reader plays
        // them in.
        int seq = 0;
        for (const auto &s : t.slices) {
            const auto part = partRow(s.part);
            if (!part ||
                !execWith(slice, {row, seq++, *part, qint64(s.firstSample), qint64(s.samples)}))
                return false;
        }
        // An ended transmission leaves the map, so the map holds only this run's open ones.
        if (t.ended)
            m_transmissions.erase(t.id);
        return true;
    }

    QSqlDatabase &m_db;
    std::int64_t m_runId;
    // Device and inode to this run's parts row.
    std::map<std::pair<std::uint64_t, std::uint64_t>, qint64> m_parts;
    std::unordered_map<std::uint64_t, qint64> m_transmissions; // this run's open ones
};

LogWriter::LogWriter(const Clock &clock) : m_clock(clock)
{
    m_connection = QStringLiteral("kestrovin-log-writer-%1").arg(g_connections++);
}

LogWriter::~LogWriter()
{
    close();
}

// Records the run and closes abandoned transmissions, then starts the writer thread; false with a
// line for the user on failure.
bool LogWriter::open(const QString &folder, int keepDays, QString &error)
{
    m_folder = folder;
    m_keepDays = keepDays;
    // A separate setup connection, closed again before the thread opens its own.
    const QString setUp = m_connection + QStringLiteral("-open");
    bool ok = openLog(setUp, logPathIn(folder), Access::ReadWrite, error);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(setUp, false);
        const RunIdentity me = currentRun();
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO runs(started_utc, pid, process_start) VALUES(?, ?, ?)"));
        // One transaction, so a failure leaves neither the closed transmissions nor the run's row.
        ok = db.transaction() && closeAbandoned(db, folder) &&
             execWith(q, {qint64(m_clock.utcMs()), qint64(me.pid), qint64(me.processStart)});
        ok = ok && db.commit();
        if (ok) {
            // m_runId is set before the thread starts, and the thread reads it through the Batch
            // it makes.
            m_runId = q.lastInsertId().toLongLong();
        } else {
            error = QCoreApplication::translate("kestrovin::ShiftLog",
                                                "the shift log \"%1\" cannot be written: %2")
                        .arg(logPathIn(folder), db.lastError().text());
            db.rollback();
        }
    }
    // The setup connection is removed whether open succeeded or not.
    closeLog(setUp);
    if (!ok)
        return false;
    m_running = true;
    m_thread = std::thread([this] { writeLoop(); });
    return true;
}

// Events are refused before open() and once close() has begun.
void LogWriter::enqueue(Event event)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_running || m_stopping)
            return;
        ++m_queuedTotal;
        // Past kMaxQueued the event is dropped and counted as lost.
        if (m_queue.size() >= kMaxQueued) {
            ++m_lost;
            ++m_committedTotal; // it will never be written; flush() must not wait for it
            return;
        }
        m_queue.push_back(std::move(event));
    }
}

// Waits until every event queued before the call is committed or counted as lost, or until the
// writer has stopped.
void LogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return;
    // The target is taken now, so events enqueued during the wait do not lengthen it.
    const std::uint64_t target = m_queuedTotal;
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_committedTotal >= target || !m_running; });
}

// Marks the writer as stopping; the thread writes what is queued once more and ends, and the join
// waits for that.
void LogWriter::close()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t LogWriter::lostEvents() const
{
    const std::lock_guard lock(m_mutex);
    return m_lost;
}

// The thread's body, writing batches until close() has asked it to stop and the queue is empty.
void LogWriter::writeLoop()
{
    QString error;
    // When the connection cannot be opened the loop still runs, so events are taken and counted as
    // lost and flush() does not wait forever.
    const bool opened = openLog(m_connection, logPathIn(m_folder), Access::ReadWrite, error);
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        Batch batch(db, m_runId);
        // Retention is due at once, so the first pass prunes before any batch is written.
        std::int64_t nextRetentionMs = m_clock.steadyMs();
        for (;;) {
            std::deque<Event> events;
            bool stopping = false;
            {
                std::unique_lock lock(m_mutex);
                // Waits up to kCommitIntervalMs, or less when close() sets m_stopping.
                m_wake.wait_for(lock, std::chrono::milliseconds(kCommitIntervalMs), [this] {
                    return m_stopping || m_committedTotal + m_queue.size() < m_queuedTotal;
                });
                // Takes the whole queue, so enqueue() is blocked only for the swap.
                events.swap(m_queue);
                stopping = m_stopping;
            }
            if (opened && m_keepDays > 0 && m_clock.steadyMs() >= nextRetentionMs) {
                nextRetentionMs = m_clock.steadyMs() + kRetentionIntervalMs;
                // Retention has its own transaction; a failure rolls back only the pruning, not
                // the batch.
                if (db.transaction()) {
                    if (applyRetention(db, m_runId, m_folder, m_keepDays, m_clock.utcMs()))
                        db.commit();
                    else
                        db.rollback();
                }
            }
            bool written = false;
            // A batch is only tried with an open connection, events to write and enough free
            // space.
            if (opened && !events.empty() && roomToWrite(m_folder) && db.transaction()) {
                written = batch.write(events) && db.commit();
                if (!written)
                    db.rollback();
            }
            {
                const std::lock_guard lock(m_mutex);
                if (!written)
                    m_lost += events.size();
                // Written and lost events both count as committed, so flush() targets are always
                // reached.
                m_committedTotal += events.size();
                // The loop ends only after a pass that saw m_stopping. enqueue() refuses events
                // once stopping is set, so this pass has taken the last of them.
                if (stopping && m_queue.empty()) {
                    m_running = false;
                    m_written.notify_all();
                    break;
                }
            }
            m_written.notify_all();
        }
    }
    // Runs after the block that holds the connection handle and the Batch has ended.
    closeLog(m_connection);
}

namespace {

bool applyRetention(QSqlDatabase &db, std::int64_t runId, const QString &folder, int keepDays,
                    std::int64_t nowUtcMs)
{
    // For example, keepDays 30 sets the cutoff to now minus 30 * kDayMs.
    const std::int64_t cutoff = nowUtcMs - keepDays * kDayMs;
    // The transmissions that lose audio; made before any statement runs, as a schema change
    // must be.
    QSqlQuery touched =
        prepared(db, "CREATE TEMP TABLE IF NOT EXISTS touched(id INTEGER PRIMARY KEY)");
    if (!touched.exec())
        return false;
    // A part that is not expired, or whose unlink fails, keeps its rows, so the audio it still
    // holds stays reachable.
    for (const PartFile &part : recordingParts(folder.toStdString())) {
        if (!isExpired(part, nowUtcMs, keepDays) || ::unlink(part.path.c_str()) != 0)
            continue;
        // Several rows can name the same file, one for each run that saw it.
        QSqlQuery ids(db);
        ids.prepare(QStringLiteral("SELECT id FROM parts WHERE device = ? AND inode = ?"));
        ids.addBindValue(u64(part.id.device));
        ids.addBindValue(u64(part.id.inode));
        if (!ids.exec())
            return false;
        std::vector<QVariant> partIds;
        while (ids.next())
            partIds.push_back(ids.value(0));
        // The SELECT is read to the end and finished before the deletes change parts.
        ids.finish();
        for (const QVariant &partId : partIds) {
            // touched collects the transmissions that lose slices here, for the cleanup below.
            QSqlQuery fill = prepared(db, "INSERT OR IGNORE INTO touched SELECT transmission_id "
                                          "FROM transmission_slices WHERE part_id = ?");
            QSqlQuery slices = prepared(db, "DELETE FROM transmission_slices WHERE part_id = ?");
            QSqlQuery row = prepared(db, "DELETE FROM parts WHERE id = ?");
            if (!execWith(fill, {partId}) || !execWith(slices, {partId}) ||
                !execWith(row, {partId}))
                return false;
        }
        // Each deleted file is logged, and the statements below keep part_deleted events past the
        // cutoff.
        if (!writeEvent(db, runId, nowUtcMs, kindName(RecordingKind::PartDeleted), 0, part.path))
            return false;
    }
    // Transmissions whose audio is all gone go with it; so do the events of that time.
    const char *statements[] = {
        "DELETE FROM transmissions WHERE open = 0 AND (id IN (SELECT id FROM touched) OR "
        "end_utc < :cutoff) AND NOT EXISTS (SELECT 1 FROM transmission_slices s WHERE "
        "s.transmission_id = transmissions.id)",
        "DELETE FROM transmission_units WHERE NOT EXISTS (SELECT 1 FROM transmissions t WHERE "
        "t.id = transmission_units.transmission_id)",
        "DELETE FROM touched",
        "DELETE FROM state_changes WHERE utc < :cutoff",
        "DELETE FROM position_fixes WHERE utc < :cutoff",
        "DELETE FROM log_events WHERE utc < :cutoff AND kind <> 'part_deleted'",
    };
    // A transmission goes only when it is closed and has no slices left, so one with audio in
    // another part stays. :cutoff is bound only in the statements that contain it.
    for (const char *sql : statements) {
        QSqlQuery q = prepared(db, sql);
        if (QString::fromLatin1(sql).contains(QStringLiteral(":cutoff")))
            q.bindValue(QStringLiteral(":cutoff"), qint64(cutoff));
        if (!q.exec())
            return false;
    }
    return true;
}

} // namespace

} // namespace kestrovin::shiftlog
