#include "replay/map_replay.h"

#include "app/settings_file.h"
#include "log/log_reader.h"

namespace kestrovin {

MapReplay::MapReplay(PictureBox &liveMap, const Clock &clock, QString recordingsFolder,
                     QString settingsPath, QObject *parent)
    : QObject(parent), m_folder(std::move(recordingsFolder)),
      m_settingsPath(std::move(settingsPath)),
      m_tracks(liveMap, clock,
               [this](std::int64_t from, std::int64_t to) { return history(from, to); })
{
}

MapReplay::~MapReplay() = default;

std::vector<shiftlog::FleetChange> MapReplay::history(std::int64_t fromUtcMs, std::int64_t toUtcMs)
{
    // A connection of its own, only for as long as the read takes.
    shiftlog::LogReader reader;
    QString error;
    if (!reader.open(m_folder, error))
        return {};
    return reader.fleetChanges(fromUtcMs, toUtcMs);
}

int MapReplay::rememberedTracksMinutes() const
{
    const auto minutes =
        SettingsFile(m_settingsPath).number(QString::fromLatin1(kTracksMinutesKey));
    return minutes && *minutes > 0 ? static_cast<int>(std::min<qint64>(*minutes, 24 * 60)) : 0;
}

void MapReplay::setTracksMinutes(int minutes)
{
    m_tracks.setMinutes(minutes);
}

void MapReplay::toggleTracks()
{
    const int minutes = tracksShown()                   ? 0
                        : rememberedTracksMinutes() > 0 ? rememberedTracksMinutes()
                                                        : LiveTracks::kDefaultMinutes;
    m_tracks.setMinutes(minutes);
    SettingsFile(m_settingsPath).setValue(QString::fromLatin1(kTracksMinutesKey), minutes);
}

} // namespace kestrovin
