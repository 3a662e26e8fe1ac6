#pragma once

#include "base/unit_position.h"
#include "log/fleet_changes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrovin::shiftlog {

// The name an operator gave a unit (by its number 1-24); empty for none.
using UnitNames = std::function<std::string(int unitNumber)>;

struct TransmissionFilter
{
    std::vector<int> units;                 // unit numbers; empty: all
    std::optional<std::int64_t> sinceUtcMs; // transmissions that start at or after
    std::optional<std::int64_t> untilUtcMs; // ... and before
    std::int64_t minDurationMs = 0;
    QString nameText; // part of a unit's name, any case; empty: any
};

struct LoggedUnit
{
    int number = 0;
    std::optional<GeoPosition> position; // at the transmission's start
};

struct LoggedTransmission
{
    std::int64_t id = 0;
    std::int64_t startUtcMs = 0;
    std::int64_t endUtcMs = 0;
    std::vector<LoggedUnit> units; // ascending numbers
    bool open = false;             // still being recorded
};

// Where a list page ends; the next page starts after it.
struct PageCursor
{
    std::int64_t startUtcMs = 0;
    std::int64_t id = 0;
};

enum class Order { NewestFirst, OldestFirst };

// A transmission's audio in one recording part: samples of its data chunk (8 kHz mono s16).
struct AudioSliceFile
{
    std::string path; // empty when the part is gone
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

// Reads the shift log of a recordings folder through a read-only connection of its own, on the
// thread that opened it. Lists are read a page at a time (keyset paging), so a view can fetch
// a month's rows lazily.
class LogReader
{
public:
    explicit LogReader(UnitNames names = {});
    ~LogReader();
    LogReader(const LogReader &) = delete;
    LogReader &operator=(const LogReader &) = delete;

    // False, with a line for the user, when the folder has no log or it cannot be read.
    bool open(const QString &folder, QString &error);

    // Up to `limit` transmissions after `after` in the given order.
    std::vector<LoggedTransmission> transmissions(const TransmissionFilter &filter, int limit,
                                                  std::optional<PageCursor> after = {},
                                                  Order order = Order::NewestFirst) const;
    std::int64_t count(const TransmissionFilter &filter) const;
    // The transmission's audio in order, its parts found where they are now.
    std::vector<AudioSliceFile> audioSlices(std::int64_t transmissionId) const;

    // The fleet's changes with from <= time < to in time order: the runs' starts, states,
    // positions, Connect and Disconnect, and the end of each transmission's audio.
    std::vector<FleetChange> fleetChanges(std::int64_t fromUtcMs, std::int64_t toUtcMs) const;

    std::string unitName(int unitNumber) const { return m_names ? m_names(unitNumber) : ""; }
    QString lastError() const { return m_lastError; }

private:
    struct Where;
    Where whereOf(const TransmissionFilter &filter) const;

    UnitNames m_names;
    QString m_folder;
    QString m_connection;
    mutable QString m_lastError;
    // Parts found by device and inode, so a renamed part is searched for once.
    mutable std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> m_partPaths;
};

} // namespace kestrovin::shiftlog
