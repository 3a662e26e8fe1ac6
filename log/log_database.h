#pragma once

#include <QSqlDatabase>
#include <QString>

#include <cstdint>

// The shift log's file, Kestrovin.sqlite in the recordings folder: its schema, kept as one
// list of migrations applied in order, and the settings every connection to it gets.
namespace kestrovin::shiftlog {

inline constexpr const char *kLogFileName = "Kestrovin.sqlite";

// The schema version this viewer writes (PRAGMA user_version).
int schemaVersion();

QString logPathIn(const QString &folder);

enum class Access { ReadWrite, ReadOnly };

// Opens a connection of the calling thread under `connectionName`: WAL, synchronous=NORMAL
// and a busy timeout, so that two viewers and a reader can share the file. ReadWrite creates
// the file and brings its schema up to date; ReadOnly needs a log that exists and that this
// viewer understands. False, with a line for the user, when it cannot be used.
bool openLog(const QString &connectionName, const QString &path, Access access, QString &error);

// Closes and forgets the connection; the caller holds no QSqlDatabase or query of it.
void closeLog(const QString &connectionName);

// What identifies this process while it lives: pid and start time. A run whose process is
// gone (killed) has its open transmissions closed by the next viewer.
struct RunIdentity
{
    std::int64_t pid = 0;
    std::int64_t processStart = 0; // clock ticks after boot, from /proc/PID/stat
};
RunIdentity currentRun();
bool isAlive(const RunIdentity &run);

} // namespace kestrovin::shiftlog
