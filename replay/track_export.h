#pragma once

#include "base/unit_names.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace kestrovin::replay {

struct TrackExportFilter
{
    std::vector<int> units; // unit numbers 1-24; empty: every unit with a position
    std::optional<std::int64_t> sinceUtcMs;
    std::optional<std::int64_t> untilUtcMs; // positions before it
};

// Writes the units' positions from the shift log of `folder` into `outPath` as GPX, one track
// per unit named as the operator knows it. The file appears whole or not at all. Returns the
// exit status: 0, or 1 with one line on `err` saying why nothing was written.
int exportTrack(const QString &folder, const TrackExportFilter &filter, const UnitNames &names,
                const QString &outPath, std::FILE *err);

} // namespace kestrovin::replay
