#pragma once

#include <cstddef>
#include <random>
#include <vector>

// The motorways the simulated units drive on, and a walker that moves a unit along them.
// Positions are decimal degrees; distances are metres.
namespace kestrovin::demo {

// Built from the map data at build time (road_data.cpp): longitude/latitude pairs of all
// lines, one after the other, and the number of points of each line.
extern const double kRoadCoordinates[];
extern const int kRoadLineLengths[];
extern const int kRoadLineCount;

struct GeoPoint
{
    double lat = 0;
    double lon = 0;
};

using Polyline = std::vector<GeoPoint>;

struct GeoBox
{
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
    bool contains(GeoPoint p) const
    {
        return p.lat >= south && p.lat <= north && p.lon >= west && p.lon <= east;
    }
};

// The map's visible region pulled in by 20 map units, so that a marker on a road stays whole.
inline constexpr GeoBox kDriveRegion{51.88, 4.71, 53.50, 7.27};

// The built-in motorways cut to a region: a line leaving the region is split there, and
// pieces of fewer than two points are dropped.
std::vector<Polyline> builtInRoads(const GeoBox &region = kDriveRegion);

double distanceMetres(GeoPoint a, GeoPoint b);

class RoadNetwork
{
public:
    explicit RoadNetwork(std::vector<Polyline> lines);

    std::size_t lineCount() const { return m_lines.size(); }
    double lineLength(std::size_t line) const { return m_cumulative[line].back(); }
    GeoPoint pointAt(std::size_t line, double metres) const;

    // Lines that start or end within a kilometre of the given end of a line.
    struct LineEnd
    {
        std::size_t line;
        bool atStart;
    };
    const std::vector<LineEnd> &neighbours(std::size_t line, bool atStart) const;

    // A line picked with probability proportional to its length.
    std::size_t randomLine(std::mt19937 &rng) const;

private:
    std::vector<Polyline> m_lines;
    std::vector<std::vector<double>> m_cumulative; // metres from the start, per point
    std::vector<std::vector<LineEnd>> m_startNeighbours;
    std::vector<std::vector<LineEnd>> m_endNeighbours;
};

// A unit driving on the network: at the end of a line it takes a joining line if there is
// one, and turns round otherwise.
class RoadWalker
{
public:
    RoadWalker(const RoadNetwork &network, std::size_t line, double metres, bool forward);

    void advance(double metres, std::mt19937 &rng);
    GeoPoint position() const { return m_network->pointAt(m_line, m_metres); }

private:
    const RoadNetwork *m_network;
    std::size_t m_line;
    double m_metres;
    bool m_forward;
};

} // namespace kestrovin::demo
