#pragma once

#include "base/clock.h"
#include "base/fleet_events.h"
#include "display/projection.h"
#include "display/track_layer.h"
#include "log/fleet_changes.h"
#include "replay/track_pieces.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace kestrovin {

// The units' tracks on the live map: each unit's path over the last minutes under its ring, in
// the colour its ring had, fading with age. Fed by the fleet's events on the window's thread; a
// new piece repaints only its own rectangle, and the fading moves on one step at a time
// (minutes / kFadeSteps), repainting only where tracks lie. Off (minutes 0) it draws nothing.
class LiveTracks final : public QObject, public fleet::FleetObserver
{
    Q_OBJECT
public:
    static constexpr int kDefaultMinutes = 10;
    // The log's changes with from <= time < to; empty when there is no log.
    using History = std::function<std::vector<shiftlog::FleetChange>(std::int64_t fromUtcMs,
                                                                     std::int64_t toUtcMs)>;

    LiveTracks(PictureBox &map, const Clock &clock, History history = {},
               QObject *parent = nullptr);
    ~LiveTracks() override;

    // 0 switches the tracks off. Tracks switched on show the last minutes of the log at once.
    void setMinutes(int minutes);
    int minutes() const { return m_minutes; }
    // Moves the fading on and drops what has aged out; the timer calls it.
    void refresh();

    const TrackLayer &layer() const { return m_layer; }
    QTimer *refreshTimer() const { return m_refresh; }

    void unitStateChanged(const fleet::UnitStateChanged &e) override;
    void unitMoved(const fleet::UnitMoved &e) override;

private:
    std::int64_t windowMs() const;
    void loadHistory(std::int64_t windowMs);

    const Clock &m_clock;
    History m_history;
    map::Calibration m_calibration;
    TrackLayer m_layer;
    replay::LiveTrackBuffer m_buffer;
    std::array<int, fleet::kUnitCount> m_states{};
    int m_minutes = 0;
    std::int64_t m_bufferedMs = 0; // how far back the buffer was filled from the log
    QTimer *m_refresh;
};

} // namespace kestrovin
