#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// What deserves the operator's attention, decided from fleet facts and the passing of time.
// Qt-free: the fleet's events feed the inputs and tick() passes the time; all times are steady
// milliseconds.
namespace kestrovin::alerts {

inline constexpr int kUnitCount = 24;
inline constexpr int kNoUnit = -1; // the alert concerns the link or the recording
// A rule fires again only after its condition has been clear this long.
inline constexpr std::int64_t kRearmMs = 30'000;

enum class AlertKind {
    Offline,
    GpsLost,
    Talking,
    Silent,
    LinkLost,
    LinkBack,
    RecordingFailing,
    RecordingResumed,
};

// The rule's name, as the shift log keeps it: "offline", "gps_lost", "link_back", ...
const char *kindName(AlertKind kind);

struct Alert
{
    AlertKind kind = AlertKind::Offline;
    int unit = kNoUnit; // index 0-23
    std::int64_t atMs = 0;
    bool operator==(const Alert &) const = default;
};

using AlertSink = std::function<void(const Alert &)>;

// A rule switched on for every unit, or for some of them.
struct UnitSwitches
{
    bool allUnits = false;
    std::array<bool, kUnitCount> units{};
    bool covers(int unit) const { return allUnits || units[static_cast<std::size_t>(unit)]; }
    bool any() const;
    bool operator==(const UnitSwitches &) const = default;
};

struct AlertSettings
{
    UnitSwitches offline;
    UnitSwitches watch;     // the watched units: Talking, and Silent when silentAfterMin > 0
    int gpsLostAfterS = 0;  // 0: off
    int silentAfterMin = 0; // 0: off
    bool link = false;
    bool sound = false;
    // Whether any rule about units is on; without one no unit is ever alerted.
    bool anyUnitRule() const;
    bool operator==(const AlertSettings &) const = default;
};

// The server's states: "Offline" is 3 in the two low bits, "GPS unfix" is bit 2 (4).
constexpr bool isOffline(int state)
{
    return (state & 3) == 3;
}
constexpr bool isGpsUnfix(int state)
{
    return (state & 4) != 0;
}

// The rules. Each fires once when its condition starts and not again while it lasts; it fires
// again only once the condition has been clear for kRearmMs. Only states the server reports
// count: the window's own ageing of states after a silence is no input here.
class AlertRules
{
public:
    AlertRules(const AlertSettings &settings, AlertSink sink);

    // Takes effect from now on; conditions already running are not fired late.
    void setSettings(const AlertSettings &settings);
    const AlertSettings &settings() const { return m_settings; }

    // The state the server reported for a unit (0-7).
    void stateReported(int unit, int state, std::int64_t nowMs);
    // Units that began to transmit, at the start of a transmission or joining one.
    void unitsBeganTransmitting(std::span<const int> units, std::int64_t nowMs);
    void transmissionEnded(std::int64_t nowMs);
    // The user's Connect and Disconnect.
    void connectedChanged(bool connected, std::int64_t nowMs);
    // No datagram for the watchdog's period while connected, and the first one after that.
    void linkLost(std::int64_t nowMs);
    void linkBack(std::int64_t nowMs);
    void recordingFailing(std::int64_t nowMs);
    void recordingResumed(std::int64_t nowMs);
    // Runs the rules that fire after a duration.
    void tick(std::int64_t nowMs);

private:
    // One rule's condition for one unit (or for the link, the recording).
    struct Condition
    {
        bool active = false;
        bool firedThisRun = false;
        std::optional<std::int64_t> clearSince; // unset until it has once been active
        bool firedEver = false;
        // Whether the condition starting now fires.
        bool begin(std::int64_t nowMs);
        void end(std::int64_t nowMs);
    };
    struct UnitRecord
    {
        int state = 0; // as last reported by the server
        std::optional<std::int64_t> unfixSince;
        bool transmitting = false;
        std::int64_t silentMs = 0; // link-up time without a transmission
        Condition offline;
        Condition gpsLost;
        Condition talking;
        Condition silent;
    };

    void advance(std::int64_t nowMs);
    bool linkUp() const { return m_connected && !m_linkLost; }
    void raise(AlertKind kind, int unit, std::int64_t nowMs);

    AlertSettings m_settings;
    AlertSink m_sink;
    std::array<UnitRecord, kUnitCount> m_units;
    Condition m_link;
    Condition m_recording;
    bool m_connected = false;
    bool m_linkLost = false;
    std::optional<std::int64_t> m_lastMs;
};

} // namespace kestrovin::alerts
