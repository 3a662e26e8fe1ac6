/*
 * Turns a shift log into a GPX file. The log's fleet changes in the chosen time range are gathered
 * into a FleetHistory, and each selected unit with at least one position becomes a named track.
 * The document is then written through QSaveFile. Every failure returns 1 after writing one
 * prefixed line on err.
 */
#include "replay/track_export.h"

#include "log/log_reader.h"
#include "replay/gpx_writer.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace kestrovin::replay {
namespace {

// Returns 1 so that callers can return its result directly as the exit status.
int failWith(std::FILE *err, const QString &line)
{
    std::fputs(("kestrovin: " + line + QLatin1Char('\n')).toLocal8Bit().constData(), err);
    return 1;
}

} // namespace

int exportTrack(const QString &folder, const TrackExportFilter &filter, const UnitNames &names,
                const QString &outPath, std::FILE *err)
{
    shiftlog::LogReader reader;
    QString error;
    if (!reader.open(folder, error))
        return failWith(err, error);
    // A missing bound means the whole int64 range on that side.
    const std::int64_t since = filter.sinceUtcMs.value_or(std::numeric_limits<std::int64_t>::min());
    const std::int64_t until = filter.untilUtcMs.value_or(std::numeric_limits<std::int64_t>::max());
    FleetHistory history;
    for (const auto &change : reader.fleetChanges(since, until))
        history.append(change);
    // Read errors show only after the changes have been consumed, through lastError.
    if (!reader.lastError().isEmpty())
        return failWith(err, QCoreApplication::translate("kestrovin::ShiftLog",
                                                         "the shift log cannot be read: %1")
                                 .arg(reader.lastError()));

    std::vector<GpxTrack> tracks;
    for (int number = UnitNames::kFirstNumber; number < UnitNames::kFirstNumber + UnitNames::kCount;
         ++number) {
        if (!filter.units.empty() &&
            std::find(filter.units.begin(), filter.units.end(), number) == filter.units.end())
            continue;
        // History indices are zero-based: unit number 1 is index 0.
        GpxTrack track{names.label(number), history.track(number - 1, since, until)};
        // Units without points are left out; if none remain, nothing is written.
        if (track.points.empty())
            continue;
        tracks.push_back(std::move(track));
    }
    if (tracks.empty())
        return failWith(err, QCoreApplication::translate("kestrovin::TrackExport",
                                                         "the shift log holds no positions of "
                                                         "these units in that time."));

    QSaveFile file(outPath);
    const std::string document = gpxDocument(tracks, "Kestrovin");
    // A short write counts as failure, and commit replaces the target only after the whole write
    // has succeeded.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(document.data(), static_cast<qint64>(document.size())) !=
            static_cast<qint64>(document.size()) ||
        !file.commit())
        return failWith(err, QCoreApplication::translate("kestrovin::TrackExport",
                                                         "\"%1\" cannot be written: %2")
                                 .arg(outPath, file.errorString()));
    return 0;
}

} // namespace kestrovin::replay
