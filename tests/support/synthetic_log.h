/*
 * Opens the shift log under a fixed connection name and inserts one run and one part row for the
 * given file. It then inserts a row for each transmission, rows for its distinct units, and one
 * slice covering its whole length. The ok flag is carried through every statement, so once one
 * insert fails no further transmissions are written and no commit is made. The connection is
 * closed whether or not writing succeeded.
 */
#pragma once

#include "log/log_database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <random>

#include <sys/stat.h>

namespace kestrovin::test {

// Fills a folder's shift log with `count` finished transmissions spread evenly over `days`
// days before `endUtcMs`: 1-3 units each, 0.5-20 s long, their audio in one recording part at
// `partPath` (which must exist). Written straight into the tables, in one transaction, so that
// a month of rows takes a second or two. False when the log cannot be written.
inline bool fillSyntheticLog(const QString &folder, const std::string &partPath, int count,
                             int days, std::int64_t endUtcMs, unsigned seed = 7)
{
    // A fixed name, released by closeLog at the end, so repeated calls reuse the same connection
    // name.
    const QString connection = QStringLiteral("synthetic-log");
    QString error;
    bool ok = shiftlog::openLog(connection, shiftlog::logPathIn(folder),
                                shiftlog::Access::ReadWrite, error);
    if (ok) {
        QSqlDatabase db = QSqlDatabase::database(connection);
        struct stat st
        {
        };
        ::stat(partPath.c_str(), &st);
        db.transaction();
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("INSERT INTO runs(started_utc, pid, process_start) "
                                   "VALUES(0, 0, 0)"));
        q.prepare(QStringLiteral("INSERT INTO parts(run_id, device, inode, path, opened_utc) "
                                 "VALUES(1, ?, ?, ?, 0)"));
        // The part file's device and inode are stored next to its path.
        q.addBindValue(static_cast<qlonglong>(st.st_dev));
        q.addBindValue(static_cast<qlonglong>(st.st_ino));
        q.addBindValue(QString::fromStdString(partPath));
        ok = ok && q.exec();
        // Every slice below points at this one part.
        const qlonglong part = q.lastInsertId().toLongLong();

        QSqlQuery t(db), u(db), s(db);
        t.prepare(
            QStringLiteral("INSERT INTO transmissions(run_id, start_utc, end_utc, units_mask, "
                           "open) VALUES(1, ?, ?, ?, 0)"));
        u.prepare(QStringLiteral("INSERT INTO transmission_units(transmission_id, unit, latitude, "
                                 "longitude) VALUES(?, ?, ?, ?)"));
        s.prepare(QStringLiteral("INSERT INTO transmission_slices(transmission_id, seq, part_id, "
                                 "first_sample, samples) VALUES(?, 0, ?, 0, ?)"));
        std::mt19937 random(seed);
        // For example, 30 days gives a span of 2,592,000,000 ms; with count 1000 the step is
        // 2,592,000 ms. Starts then run from endUtcMs - span up to endUtcMs - step.
        const std::int64_t span = std::int64_t{days} * 24 * 60 * 60 * 1000;
        const std::int64_t step = span / count;
        for (int i = 0; ok && i < count; ++i) {
            const std::int64_t start = endUtcMs - span + i * step;
            // Lengths run from 500 to 19,999 ms.
            const std::int64_t length = 500 + static_cast<std::int64_t>(random() % 19'500);
            const int unitCount = 1 + static_cast<int>(random() % 3);
            std::uint64_t mask = 0;
            int units[3];
            for (int k = 0; k < unitCount; ++k) {
                // Units 1-24 map to mask bits 0-23. A repeated draw, such as 5 then 5, keeps mask
                // bit 4 set once and marks the second entry 0, so no unit row is written for it.
                units[k] = 1 + static_cast<int>(random() % 24);
                if (mask & (std::uint64_t{1} << (units[k] - 1)))
                    units[k] = 0; // a repeat: left out
                else
                    mask |= std::uint64_t{1} << (units[k] - 1);
            }
            t.bindValue(0, static_cast<qlonglong>(start));
            t.bindValue(1, static_cast<qlonglong>(start + length));
            t.bindValue(2, static_cast<qlonglong>(mask));
            ok = t.exec();
            const qlonglong id = t.lastInsertId().toLongLong();
            for (int k = 0; ok && k < unitCount; ++k) {
                if (units[k] == 0)
                    continue;
                u.bindValue(0, id);
                u.bindValue(1, units[k]);
                // Each unit gets its own fixed spot offset by unit/100 degrees; for example, unit
                // 3 sits at 52.03, 5.53.
                u.bindValue(2, 52.0 + units[k] / 100.0);
                u.bindValue(3, 5.5 + units[k] / 100.0);
                ok = u.exec();
            }
            s.bindValue(0, id);
            s.bindValue(1, part);
            // Eight samples per millisecond of length; for example, 500 ms gives 4000 samples.
            s.bindValue(2, static_cast<qlonglong>(length * 8));
            ok = ok && s.exec();
        }
        // The commit happens only if every insert succeeded.
        ok = ok && db.commit();
    }
    shiftlog::closeLog(connection);
    return ok;
}

} // namespace kestrovin::test
