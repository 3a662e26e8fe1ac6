#pragma once

#include "base/clock.h"
#include "base/unit_names.h"
#include "replay/live_tracks.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kestrovin {

class MapMenu;

class AudioFocus;
class PictureBox;
class ReplayWindow;
class WavePlatform;

// What the live map gains from the shift log: the units' tracks, switched on and off and
// remembered in the settings file (map/tracks_minutes), read from the log of the recordings
// folder so that a viewer started mid-shift shows the last minutes at once; and the replay
// window, opened at a moment or at a transmission.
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
    // Adds "Show tracks" (checked while they show) and "Replay…" to the map's menu.
    void addMenuEntries(MapMenu &menu);

    // The sound output and the live listening that the replay's audio shares; not owned.
    void setSound(WavePlatform *sound, AudioFocus *focus);
    void setUnitNames(const UnitNames &names) { m_names = names; }
    // The map's "Replay…": the replay window, paused at this moment (the playhead stays where
    // it was when the window was open already and no moment is given).
    void openReplayAt(std::optional<std::int64_t> utcMs = std::nullopt);
    // The shift log's "Show on map": paused at the transmission's start, its units marked.
    void openReplayAtTransmission(std::int64_t transmissionId);
    ReplayWindow *replayWindow() const { return m_window.get(); }

private:
    std::vector<shiftlog::FleetChange> history(std::int64_t fromUtcMs, std::int64_t toUtcMs);
    bool openWindow();

    QString m_folder;
    QString m_settingsPath;
    const Clock &m_clock;
    LiveTracks m_tracks;
    WavePlatform *m_sound = nullptr;
    AudioFocus *m_focus = nullptr;
    UnitNames m_names;
    std::unique_ptr<ReplayWindow> m_window;
};

} // namespace kestrovin
