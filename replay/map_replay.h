#pragma once

#include "base/clock.h"
#include "replay/live_tracks.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kestrovin {

class PictureBox;
class SettingsFile;

// What the live map gains from the shift log: the units' tracks, switched on and off and
// remembered in the settings file (map/tracks_minutes), read from the log of the recordings
// folder so that a viewer started mid-shift shows the last minutes at once.
class MapReplay : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kTracksMinutesKey = "map/tracks_minutes";

    MapReplay(PictureBox &liveMap, const Clock &clock, QString recordingsFolder,
              QString settingsPath, QObject *parent = nullptr);
    ~MapReplay() override;

    // The minutes a start-up without --tracks uses: the settings file's, or none.
    int rememberedTracksMinutes() const;
    // For this run only, as --tracks does.
    void setTracksMinutes(int minutes);
    // The map's "Show tracks": on with the remembered (or default) minutes, or off; remembered.
    void toggleTracks();
    bool tracksShown() const { return m_tracks.minutes() > 0; }

    LiveTracks &liveTracks() { return m_tracks; }

private:
    std::vector<shiftlog::FleetChange> history(std::int64_t fromUtcMs, std::int64_t toUtcMs);

    QString m_folder;
    QString m_settingsPath;
    LiveTracks m_tracks;
};

} // namespace kestrovin
