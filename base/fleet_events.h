#pragma once

#include "base/unit_position.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What happens to the fleet, the link and the recording, published once by the fleet tracker
// for whoever keeps or acts on it (the shift log, alerts). Units are indices 0-23 here; the
// operator's unit number is the index + 1. Times are UTC milliseconds.
namespace kestrovin::fleet {

inline constexpr int kUnitCount = 24;

// A unit's state word value (0-7): the low two bits are the activity, bit 2 a lost GPS fix.
inline constexpr int kActivityMask = 3;
inline constexpr int kRxActive = 1;
constexpr bool isRxActive(int state)
{
    return (state & kActivityMask) == kRxActive;
}

// Where a recording part lives: device and inode survive the renames that keep a part.
struct PartId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const PartId &) const = default;
};

// Where the recorder put one decoded frame: its first sample within the part's data chunk
// (8 kHz mono samples). `stored` is false when the frame was lost (no file, a full disk).
struct FramePlacement
{
    bool stored = false;
    PartId part;
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

enum class StateCause {
    Server,  // a state word the server sent
    Silence, // the viewer's own ageing after 2.5 s without audio
};

struct UnitStateChanged
{
    std::int64_t utcMs = 0;
    int unit = 0;
    int oldState = 0;
    int newState = 0;
    StateCause cause = StateCause::Server;
};

struct UnitMoved
{
    std::int64_t utcMs = 0;
    int unit = 0;
    std::optional<GeoPosition> position; // none: the unit lost its position
};

// A run of samples in one recording part.
struct AudioSlice
{
    PartId part;
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

struct TransmissionUnit
{
    int unit = 0;
    std::optional<GeoPosition> position; // where it was when the transmission began
};

// A run of audio frames without a gap longer than the tracker's limit.
struct Transmission
{
    std::uint64_t id = 0; // numbers this run's transmissions from 1
    std::int64_t startUtcMs = 0;
    std::int64_t endUtcMs = 0;           // end of the audio so far
    std::vector<TransmissionUnit> units; // "RX active" at any time during it, by index
    std::vector<AudioSlice> slices;      // its audio, in order; several across a roll-over
    bool ended = false;
};

enum class LinkKind {
    Connect,
    Disconnect,
    WatchdogRebind,
    PortRedirect,     // value: the new port
    NameResolved,     // text: the name
    NameFailed,       // text: the name
    ForeignDatagrams, // value: datagrams dropped since the last report
};

struct LinkEvent
{
    std::int64_t utcMs = 0;
    LinkKind kind = LinkKind::Connect;
    std::int64_t value = 0;
    std::string text;
};

enum class RecordingKind {
    PartOpened,     // path: the part this viewer now records into
    PartKept,       // path: its new name; previousPath: the name it had
    PartRolledOver, // path: the part that is full
    PartClosed,
    Failing, // text: why
    Resumed,
    PartDeleted, // path: a part removed because it is older than the retention
};

struct RecordingEvent
{
    std::int64_t utcMs = 0;
    RecordingKind kind = RecordingKind::PartOpened;
    PartId part;
    std::string path;
    std::string previousPath;
    std::string text;
};

// An alert raised to the operator. `kind` names its rule: "offline", "gps_lost", "talking",
// "silent", "link_lost", "link_back", "recording_failing" or "recording_resumed". The summary
// and body are the words the operator was shown.
struct AlertEvent
{
    std::int64_t utcMs = 0;
    std::string kind;
    int unit = -1; // none: the alert is about the link or the recording
    std::string summary;
    std::string body;
};

// Receives the fleet's events on the window's thread. An observer must return quickly and must
// not run the event loop: it hands what it needs to a queue of its own.
class FleetObserver
{
public:
    virtual ~FleetObserver() = default;
    virtual void unitStateChanged(const UnitStateChanged &) {}
    virtual void unitMoved(const UnitMoved &) {}
    virtual void transmissionBegan(const Transmission &) {}
    // The transmission grew (frames, units); published at most once per tick.
    virtual void transmissionUpdated(const Transmission &) {}
    virtual void transmissionEnded(const Transmission &) {}
    virtual void linkEvent(const LinkEvent &) {}
    virtual void recordingEvent(const RecordingEvent &) {}
    virtual void alertRaised(const AlertEvent &) {}
};

// Forwards every event to the observers added, in the order they were added. It owns none.
class FleetEventHub final : public FleetObserver
{
public:
    void add(FleetObserver *observer) { m_observers.push_back(observer); }
    void remove(FleetObserver *observer)
    {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                          m_observers.end());
    }

    void unitStateChanged(const UnitStateChanged &e) override
    {
        forward(&FleetObserver::unitStateChanged, e);
    }
    void unitMoved(const UnitMoved &e) override { forward(&FleetObserver::unitMoved, e); }
    void transmissionBegan(const Transmission &e) override
    {
        forward(&FleetObserver::transmissionBegan, e);
    }
    void transmissionUpdated(const Transmission &e) override
    {
        forward(&FleetObserver::transmissionUpdated, e);
    }
    void transmissionEnded(const Transmission &e) override
    {
        forward(&FleetObserver::transmissionEnded, e);
    }
    void linkEvent(const LinkEvent &e) override { forward(&FleetObserver::linkEvent, e); }
    void recordingEvent(const RecordingEvent &e) override
    {
        forward(&FleetObserver::recordingEvent, e);
    }
    void alertRaised(const AlertEvent &e) override { forward(&FleetObserver::alertRaised, e); }

private:
    template <typename Event>
    void forward(void (FleetObserver::*method)(const Event &), const Event &event)
    {
        for (FleetObserver *observer : m_observers)
            (observer->*method)(event);
    }

    std::vector<FleetObserver *> m_observers;
};

} // namespace kestrovin::fleet
