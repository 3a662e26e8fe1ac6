#include "log/log_database.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kestrovin::shiftlog {
namespace {

// How long a statement waits on another connection's lock before it fails as busy. This lets two
// viewers and a reader take turns on one file.
constexpr int kBusyTimeoutMs = 5000;

// Each entry brings the schema from its index to the next version; entries are only ever
// added at the end.
const std::vector<QStringList> &migrations()
{
    // Built once on first use; index 0 is the step from an empty file (version 0) to version 1.
    static const std::vector<QStringList> steps = {
        {
            // Version 1. Units are the operator's numbers 1-24; times UTC milliseconds.
            QStringLiteral("CREATE TABLE runs(id INTEGER PRIMARY KEY, started_utc INTEGER NOT "
                           "NULL, pid INTEGER NOT NULL, process_start INTEGER NOT NULL)"),
            // A recording part by device and inode, which survive its renames; path is the
            // name it was last known by.
            QStringLiteral("CREATE TABLE parts(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, "
                           "device INTEGER NOT NULL, inode INTEGER NOT NULL, path TEXT NOT NULL, "
                           "opened_utc INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX parts_by_file ON parts(device, inode)"),
            // units_mask: bit n - 1 for unit n, so that a unit filter needs no join.
            QStringLiteral("CREATE TABLE transmissions(id INTEGER PRIMARY KEY, run_id INTEGER "
                           "NOT NULL, start_utc INTEGER NOT NULL, end_utc INTEGER NOT NULL, "
                           "units_mask INTEGER NOT NULL, open INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX transmissions_by_start ON transmissions(start_utc)"),
            QStringLiteral("CREATE TABLE transmission_units(transmission_id INTEGER NOT NULL, "
                           "unit INTEGER NOT NULL, latitude REAL, longitude REAL, "
                           "PRIMARY KEY(transmission_id, unit)) WITHOUT ROWID"),
            QStringLiteral("CREATE TABLE transmission_slices(transmission_id INTEGER NOT NULL, "
                           "seq INTEGER NOT NULL, part_id INTEGER NOT NULL, first_sample INTEGER "
                           "NOT NULL, samples INTEGER NOT NULL, PRIMARY KEY(transmission_id, seq)) "
                           "WITHOUT ROWID"),
            QStringLiteral("CREATE INDEX slices_by_part ON transmission_slices(part_id)"),
            // cause: 0 the server's state word, 1 the viewer's silence ageing.
            QStringLiteral("CREATE TABLE state_changes(utc INTEGER NOT NULL, run_id INTEGER NOT "
                           "NULL, unit INTEGER NOT NULL, old_state INTEGER NOT NULL, new_state "
                           "INTEGER NOT NULL, cause INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX state_changes_by_time ON state_changes(utc)"),
            // The positions that changed at one moment, packed (see position_fixes.h).
            QStringLiteral("CREATE TABLE position_fixes(utc INTEGER NOT NULL, run_id INTEGER NOT "
                           "NULL, fixes BLOB NOT NULL)"),
            QStringLiteral("CREATE INDEX position_fixes_by_time ON position_fixes(utc)"),
            // The link's and the recording's happenings.
            QStringLiteral("CREATE TABLE log_events(utc INTEGER NOT NULL, run_id INTEGER NOT "
                           "NULL, kind TEXT NOT NULL, value INTEGER, text TEXT)"),
            QStringLiteral("CREATE INDEX log_events_by_time ON log_events(utc)"),
        },
    };
    return steps;
}

// Runs one unprepared statement. On failure it puts the driver's text into error, which callers
// pass on into the line shown to the user.
bool exec(QSqlDatabase &db, const QString &sql, QString &error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    error = query.lastError().text();
    return false;
}

int userVersion(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Brings the file from its user_version up to schemaVersion(), one step at a time.
bool migrate(QSqlDatabase &db, QString &error)
{
    const int version = userVersion(db);
    if (version < 0) {
        error = QStringLiteral("it is not a database this viewer can read");
        return false;
    }
    // A newer file is refused rather than written with an older idea of the schema.
    if (version > schemaVersion()) {
        error = QStringLiteral("it was written by a newer viewer (schema %1)").arg(version);
        return false;
    }
    // Each step runs in its own transaction together with its user_version bump, so a failure
    // leaves the file at the last finished version and the next open resumes there. For example, a
    // new file at 0 with schemaVersion() 1 runs the version-1 statements and sets user_version to
    // 1 in one commit.
    for (int step = version; step < schemaVersion(); ++step) {
        if (!db.transaction()) {
            error = db.lastError().text();
            return false;
        }
        for (const QString &sql : migrations()[static_cast<std::size_t>(step)]) {
            if (!exec(db, sql, error)) {
                db.rollback();
                return false;
            }
        }
        // A failed commit is rolled back too, so no part of the step stays applied.
        if (!exec(db, QStringLiteral("PRAGMA user_version = %1").arg(step + 1), error) ||
            !db.commit()) {
            db.rollback();
            return false;
        }
    }
    return true;
}

// The start time of a live process (field 22 of /proc/PID/stat); none for one that is gone or
// is a zombie.
std::optional<std::int64_t> processStart(std::int64_t pid)
{
    // An unreadable stat file gives empty text, and the ')' search below then fails, which yields
    // none.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // Fields are counted after the command name in parentheses, which may hold blanks.
    const auto close = text.rfind(')');
    // Needs at least ") " after the name; a shorter text has no fields to read.
    if (close == std::string::npos || close + 2 > text.size())
        return std::nullopt;
    // Skipping ") " makes the first token field 3, the state letter, and the loop counts from
    // there.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n) {
        // Z (zombie) and X (dead) are treated like a process that is gone.
        if (n == 3 && (field == "Z" || field == "X"))
            return std::nullopt;
        if (n == 22)
            return std::stoll(field);
    }
    return std::nullopt;
}

} // namespace

// The version is the number of migration entries, so appending an entry raises it by one.
int schemaVersion()
{
    return static_cast<int>(migrations().size());
}

QString logPathIn(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kLogFileName));
}

bool openLog(const QString &connectionName, const QString &path, Access access, QString &error)
{
    // A missing file is reported before any connection is registered, so nothing is created in
    // read-only mode.
    if (access == Access::ReadOnly && !QFileInfo(path).isFile()) {
        error = QStringLiteral("there is no shift log \"%1\"").arg(path);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // For example "QSQLITE_BUSY_TIMEOUT=5000", with ";QSQLITE_OPEN_READONLY" appended for a
    // reader.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (access == Access::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    const auto fail = [&](const QString &why) {
        error = QStringLiteral("the shift log \"%1\" cannot be opened: %2").arg(path, why);
        return false;
    };
    if (!db.open())
        return fail(db.lastError().text());
    QString why;
    if (access == Access::ReadWrite) {
        if (!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), why) ||
            !exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), why) || !migrate(db, why))
            return fail(why);
        // The schema's pages move into the file, so that a new log takes little room.
        exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), why);
        return true;
    }
    // A reader never migrates. Version 0 means a SQLite file that was never given the log's
    // schema.
    const int version = userVersion(db);
    if (version < 1 || version > schemaVersion())
        return fail(
            version < 0 ? QStringLiteral("it is not a database this viewer can read")
            : version == 0
                ? QStringLiteral("it holds no log")
                : QStringLiteral("it was written by a newer viewer (schema %1)").arg(version));
    return true;
}

// The inner block destroys this function's handle before removeDatabase, so Qt sees no handle of
// the connection still in use when its name is dropped.
void closeLog(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

RunIdentity currentRun()
{
    const auto pid = static_cast<std::int64_t>(::getpid());
    // A start time that cannot be read is stored as 0.
    return {pid, processStart(pid).value_or(0)};
}

bool isAlive(const RunIdentity &run)
{
    // A nullopt from processStart compares unequal to any stored value, so a gone or zombie
    // process counts as dead. A new process that reuses the pid has another start time and also
    // counts as dead.
    return processStart(run.pid) == run.processStart;
}

} // namespace kestrovin::shiftlog
