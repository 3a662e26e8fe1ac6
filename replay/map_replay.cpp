/*
 * Links the live map to the replay of the recordings folder's log. It owns the live tracks, which
 * read their history through a short-lived log reader, keeps the tracks' minutes in the settings
 * file, and adds the map menu's entries. The replay window is made on first use and reloaded from
 * the log every time it is opened, before it moves to a time or a transmission.
 */
#include "replay/map_replay.h"

#include "display/map_menu.h"
#include "log/log_reader.h"
#include "replay/replay_window.h"
#include "settings/settings_file.h"

#include <QAction>
#include <QMessageBox>

namespace kestrovin {

MapReplay::MapReplay(PictureBox &liveMap, const Clock &clock, QString recordingsFolder,
                     QString settingsPath, QObject *parent)
    : QObject(parent), m_folder(std::move(recordingsFolder)),
      m_settingsPath(std::move(settingsPath)), m_clock(clock),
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
    // If the log cannot be opened the error is dropped, and the tracks show only live moves.
    if (!reader.open(m_folder, error))
        return {};
    return reader.fleetChanges(fromUtcMs, toUtcMs);
}

int MapReplay::rememberedTracksMinutes() const
{
    const auto minutes =
        SettingsFile(m_settingsPath).number(QString::fromLatin1(kTracksMinutesKey));
    // Missing, zero or negative settings give 0; anything above a day is capped at 1 440 minutes.
    return minutes && *minutes > 0 ? static_cast<int>(std::min<qint64>(*minutes, 24 * 60)) : 0;
}

void MapReplay::setTracksMinutes(int minutes)
{
    m_tracks.setMinutes(minutes);
}

void MapReplay::addMenuEntries(MapMenu &menu)
{
    // The entry's own action does nothing; toggling runs from the triggered connection, which then
    // resets the tick mark from the tracks' actual state.
    QAction *tracks = menu.addEntry(tr("Show tracks"), [] {});
    tracks->setCheckable(true);
    tracks->setChecked(tracksShown());
    connect(tracks, &QAction::triggered, this, [this, tracks] {
        toggleTracks();
        tracks->setChecked(tracksShown());
    });
    menu.addEntry(tr("Replay…"), [this] { openReplayAt(); });
}

void MapReplay::toggleTracks()
{
    // Switching off writes 0 to the settings, so the next time tracks are switched on they fall
    // back to kDefaultMinutes.
    const int minutes = tracksShown()                   ? 0
                        : rememberedTracksMinutes() > 0 ? rememberedTracksMinutes()
                                                        : LiveTracks::kDefaultMinutes;
    m_tracks.setMinutes(minutes);
    SettingsFile(m_settingsPath).setValue(QString::fromLatin1(kTracksMinutesKey), minutes);
}

void MapReplay::setSound(WavePlatform *sound, AudioFocus *focus)
{
    m_sound = sound;
    m_focus = focus;
}

bool MapReplay::openWindow()
{
    // The services are gathered only when the window is first made; a later setSound is not read
    // here again.
    if (!m_window) {
        ReplayServices services;
        services.recordingsFolder = m_folder;
        services.clock = &m_clock;
        services.sound = m_sound;
        services.audioFocus = m_focus;
        services.trackMinutes = [this] { return m_tracks.minutes(); };
        services.names = m_names;
        m_window = std::make_unique<ReplayWindow>(services);
    }
    // The log has grown since the window last read it.
    QString error;
    // If the reload fails, a warning is shown and the window is left hidden.
    if (!m_window->reload(error)) {
        QMessageBox::warning(nullptr, m_window->windowTitle(), error);
        return false;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

void MapReplay::openReplayAt(std::optional<std::int64_t> utcMs)
{
    // The replay position is read before the reload, so an earlier window comes back where its
    // clock stood; with no time given and no earlier window, showAt is not called.
    const auto keep = m_window ? std::optional(m_window->replayClock().position()) : std::nullopt;
    if (!openWindow())
        return;
    if (utcMs || keep)
        m_window->showAt(utcMs ? *utcMs : *keep);
}

void MapReplay::openReplayAtTransmission(std::int64_t transmissionId)
{
    // If opening failed, the warning has already been shown and nothing more is done.
    if (openWindow())
        m_window->showTransmission(transmissionId);
}

} // namespace kestrovin
