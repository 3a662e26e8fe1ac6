#pragma once

#include "base/clock.h"
#include "base/unit_names.h"
#include "display/projection.h"
#include "log/log_reader.h"
#include "replay/fleet_history.h"
#include "replay/replay_clock.h"
#include "replay/transmission_timeline.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kestrovin {

class AudioFocus;
class ClipPlayer;
class PictureBox;
class TimelineView;
class TrackLayer;
class WavePlatform;

// What the replay window is given from outside, so that tests can stand in for each part.
struct ReplayServices
{
    QString recordingsFolder;          // where the shift log and the recording are
    const Clock *clock = nullptr;      // steady time moves the playhead; not owned
    WavePlatform *sound = nullptr;     // the sound output --listen uses; none: silent
    AudioFocus *audioFocus = nullptr;  // mutes live listening while a transmission plays
    std::function<int()> trackMinutes; // the live map's track window; 0: no tracks
    UnitNames names;
    bool startTimers = true; // tests call tick() themselves
};

// "Kestrovin — Replay": the shift log played back on a copy of the live map (the same
// picture, projection, rings, colours and tracks) with a time line of the transmissions under
// it. The playhead can be dragged, or play at 1-20x, or play only the transmissions; at 1x their
// audio plays in step with the map. The live window goes on meanwhile.
class ReplayWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 40;      // the playhead moves and the map follows
    static constexpr int kAudioTickMs = 20; // the clip player refills the sound output
    static constexpr int kRefreshMs = 5000;
    // Changes younger than this may still wait in the live viewer's log writer.
    static constexpr std::int64_t kCommitLagMs = 2000;

    explicit ReplayWindow(ReplayServices services, QWidget *parent = nullptr);
    ~ReplayWindow() override;

    // Reads the log again. False, with a line for the user, when there is none.
    bool reload(QString &error);
    // Takes in what the live viewer has logged since: the time line grows while the window is
    // open. Runs every kRefreshMs.
    void readNewer();
    // Paused at a moment, with these units (indices) picked out on the map.
    void showAt(std::int64_t utcMs, std::vector<int> highlighted = {});
    // Paused at the start of a transmission, its units picked out. False when it is unknown.
    bool showTransmission(std::int64_t transmissionId);

    void togglePlay();
    void setPlaying(bool playing);
    void setSpeed(int speed);
    // The next speed up (steps > 0) or down; it stays at the fastest and the slowest.
    void changeSpeed(int steps);
    void setTransmissionsOnly(bool on);
    void seek(std::int64_t utcMs);
    // Moves the playhead to the start of the next transmission, or of the one it is in (from
    // past its start) or the one before; playing goes on from there. False when there is none.
    bool nextTransmission();
    bool previousTransmission();
    // Moves the playhead by the time passed since the last tick and draws the map there.
    void tick();
    // Writes the whole log's tracks as GPX, asking for the file.
    void exportTracks();

    const replay::ReplayClock &replayClock() const { return m_clock; }
    const replay::FleetHistory &history() const { return m_history; }
    const replay::TransmissionTimeline &transmissions() const { return m_transmissions; }
    PictureBox &map() const { return *m_map; }
    TimelineView &timeline() const { return *m_timeline; }
    QLabel &timeLabel() const { return *m_time; }
    ClipPlayer *clipPlayer() const { return m_player.get(); }
    std::int64_t playingTransmission() const { return m_audioTransmission; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void readTransmissions(std::optional<std::int64_t> sinceUtcMs);
    void setRange();
    void render();
    void syncAudio();
    void stopAudio();
    void showControls();
    QString timeInWords(std::int64_t utcMs) const;

    ReplayServices m_services;
    SystemClock m_systemClock;
    const Clock &m_steady;
    shiftlog::LogReader m_reader;
    replay::FleetHistory m_history;
    replay::TransmissionTimeline m_transmissions;
    replay::ReplayClock m_clock;
    map::Calibration m_calibration;
    std::vector<int> m_highlighted;
    std::int64_t m_lastTickMs = 0;
    std::int64_t m_shownUtcMs = -1;
    std::int64_t m_positionBeforeTick = 0;
    std::int64_t m_readUntilUtcMs = 0;             // the changes before it are in the history
    std::optional<std::int64_t> m_rereadFromUtcMs; // the first transmission still open
    std::int64_t m_audioTransmission = 0;          // the transmission whose audio plays or played

    PictureBox *m_map;
    std::unique_ptr<TrackLayer> m_tracks;
    TimelineView *m_timeline;
    QPushButton *m_play;
    QComboBox *m_speed;
    QAction *m_faster;
    QAction *m_slower;
    QCheckBox *m_transmissionsOnly;
    QLabel *m_time;
    QTimer *m_timer;
    QTimer *m_audioTimer;
    QTimer *m_refreshTimer;
    std::unique_ptr<ClipPlayer> m_player;
};

} // namespace kestrovin
