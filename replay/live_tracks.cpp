/*
 * Draws recent unit tracks on the live map from a per-unit point buffer. When tracks are switched
 * on, or their window grows past what was read before, the buffer is filled once from the log;
 * after that, live UnitMoved events add points, each drawn as one new piece with the state from
 * the latest UnitStateChanged. refresh runs on a timer, drops aged points and rebuilds every piece
 * for the layer.
 */
#include "replay/live_tracks.h"

#include "replay/fleet_history.h"

#include <QTimer>

#include <algorithm>

namespace kestrovin {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
// Read from this much before the window too, for the states the first pieces are coloured with.
constexpr std::int64_t kStateLeadMs = 10 * kMinuteMs;

} // namespace

LiveTracks::LiveTracks(PictureBox &map, const Clock &clock, History history, QObject *parent)
    : QObject(parent), m_clock(clock), m_history(std::move(history)),
      m_calibration(map::calibrate()), m_layer(map), m_refresh(new QTimer(this))
{
    connect(m_refresh, &QTimer::timeout, this, &LiveTracks::refresh);
}

LiveTracks::~LiveTracks() = default;

std::int64_t LiveTracks::windowMs() const
{
    // The window is never shorter than the default: 30 minutes gives 1 800 000 ms, and any value
    // below kDefaultMinutes gives 600 000 ms.
    return std::max(m_minutes, kDefaultMinutes) * kMinuteMs;
}

void LiveTracks::loadHistory(std::int64_t window)
{
    // The log is read only when the window grows beyond what is already buffered; a shorter or
    // equal window reuses the buffer.
    if (!m_history || window <= m_bufferedMs)
        return;
    const std::int64_t now = m_clock.utcMs();
    replay::FleetHistory history;
    for (const auto &change : m_history(now - window - kStateLeadMs, now))
        history.append(change);
    m_buffer.clear();
    for (int unit = 0; unit < fleet::kUnitCount; ++unit) {
        for (const replay::TrackPoint &p : history.track(unit, now - window, now)) {
            // A point that breaks its track is preceded by a move without a position, which cuts
            // it off from the unit's earlier point in the buffer.
            if (p.breaksBefore)
                m_buffer.move(unit, p.utcMs, std::nullopt, p.state);
            m_buffer.move(unit, p.utcMs, p.position, p.state);
        }
    }
    // The states the moves that follow are coloured with.
    const auto moment = history.at(now);
    // Without a run in the log the states from live events are kept as they are.
    if (moment.runId != 0)
        std::copy(moment.states.begin(), moment.states.end(), m_states.begin());
    // This is not reset when tracks are switched off, so switching them on again with the same
    // window does not read the log again.
    m_bufferedMs = window;
}

void LiveTracks::setMinutes(int minutes)
{
    m_minutes = std::max(0, minutes);
    if (m_minutes == 0) {
        m_refresh->stop();
        m_layer.clear();
        return;
    }
    loadHistory(windowMs());
    // The timer fires once per fade step: a 10-minute window with kFadeSteps steps refreshes every
    // 600 000 / kFadeSteps ms.
    m_refresh->start(static_cast<int>(windowMs() / map::kFadeSteps));
    refresh();
}

void LiveTracks::refresh()
{
    const std::int64_t now = m_clock.utcMs();
    m_buffer.expire(now, windowMs());
    if (m_minutes == 0)
        return;
    std::vector<map::TrackPiece> pieces;
    for (int unit = 0; unit < fleet::kUnitCount; ++unit)
        replay::appendPieces(pieces, m_calibration, m_buffer.points(unit), now, windowMs());
    m_layer.setPieces(std::move(pieces));
}

void LiveTracks::unitStateChanged(const fleet::UnitStateChanged &e)
{
    if (e.unit >= 0 && e.unit < fleet::kUnitCount)
        m_states[static_cast<std::size_t>(e.unit)] = e.newState;
}

void LiveTracks::unitMoved(const fleet::UnitMoved &e)
{
    if (e.unit < 0 || e.unit >= fleet::kUnitCount)
        return;
    const replay::TrackPoint *point =
        m_buffer.move(e.unit, e.utcMs, e.position, m_states[static_cast<std::size_t>(e.unit)]);
    if (m_minutes == 0 || !point)
        return;
    if (const replay::TrackPoint *from = m_buffer.previous(e.unit))
        if (auto piece = replay::pieceBetween(m_calibration, *from, *point, 0))
            m_layer.addPiece(*piece);
}

} // namespace kestrovin
