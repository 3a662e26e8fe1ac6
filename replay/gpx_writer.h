#pragma once

#include "replay/fleet_history.h"

#include <string>
#include <vector>

// Units' tracks as GPX 1.1, the exchange format of map tools and GIS programs. Qt-free.
namespace kestrovin::replay {

struct GpxTrack
{
    std::string name;               // UTF-8
    std::vector<TrackPoint> points; // a point that breaks the track starts a new segment
};

// A whole GPX document: one <trk> per track, one <trkseg> per segment, each point with its
// time in UTC. Names are escaped; a track without points is left out.
std::string gpxDocument(const std::vector<GpxTrack> &tracks, const std::string &creator);

// "2026-05-28T14:32:07.250Z".
std::string gpxTime(std::int64_t utcMs);

} // namespace kestrovin::replay
