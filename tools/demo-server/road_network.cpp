/*
 * Cuts the built-in motorway polylines to a region. It builds a network that stores, for each
 * line, the cumulative distance to each point and the lines joining each end. It also moves
 * walkers along that network. All of this is computed once in the constructor; pointAt, neighbours
 * and randomLine only read it. RoadWalker keeps a pointer to its network, so the network must
 * outlive every walker.
 */
#include "tools/demo-server/road_network.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrovin::demo {
namespace {

constexpr double kMetresPerDegreeLat = 111'320.0;
constexpr double kJoinDistanceMetres = 1000.0; // line ends this close are one junction

} // namespace

std::vector<Polyline> builtInRoads(const GeoBox &region)
{
    std::vector<Polyline> lines;
    // The table is flat pairs for all lines back to back. The pointer steps by two for every
    // point, inside the region or not, to stay aligned with kRoadLineLengths.
    const double *coordinate = kRoadCoordinates;
    for (int l = 0; l < kRoadLineCount; ++l) {
        Polyline piece;
        for (int p = 0; p < kRoadLineLengths[l]; ++p, coordinate += 2) {
            // The table stores longitude first.
            const GeoPoint point{coordinate[1], coordinate[0]};
            if (region.contains(point)) {
                piece.push_back(point);
                continue;
            }
            // Leaving the region ends the current piece. With in, in, out, in, the first two
            // points become a line and the last single point is dropped.
            if (piece.size() >= 2)
                lines.push_back(piece);
            piece.clear();
        }
        if (piece.size() >= 2)
            lines.push_back(piece);
    }
    return lines;
}

double distanceMetres(GeoPoint a, GeoPoint b)
{
    // Equirectangular: plenty for points a few kilometres apart.
    const double meanLat = (a.lat + b.lat) / 2 * std::numbers::pi / 180;
    // A degree of longitude shrinks with the cosine of the latitude: at 52° north, 0.01° of
    // longitude is about 685 m.
    const double dx = (b.lon - a.lon) * std::cos(meanLat) * kMetresPerDegreeLat;
    const double dy = (b.lat - a.lat) * kMetresPerDegreeLat;
    return std::hypot(dx, dy);
}

RoadNetwork::RoadNetwork(std::vector<Polyline> lines) : m_lines(std::move(lines))
{
    for (const auto &line : m_lines) {
        // Entry p is the metres from the line's start to point p; the last entry is the line
        // length that lineLength returns.
        std::vector<double> cumulative{0.0};
        for (std::size_t p = 1; p < line.size(); ++p)
            cumulative.push_back(cumulative.back() + distanceMetres(line[p - 1], line[p]));
        m_cumulative.push_back(std::move(cumulative));
    }
    m_startNeighbours.resize(m_lines.size());
    m_endNeighbours.resize(m_lines.size());
    // Each end of every line is checked against both ends of every other line. One end can collect
    // several joins, including both ends of one short line. A line is never its own neighbour.
    for (std::size_t a = 0; a < m_lines.size(); ++a) {
        for (const bool aStart : {true, false}) {
            const GeoPoint end = aStart ? m_lines[a].front() : m_lines[a].back();
            auto &found = aStart ? m_startNeighbours[a] : m_endNeighbours[a];
            for (std::size_t b = 0; b < m_lines.size(); ++b) {
                if (b == a)
                    continue;
                if (distanceMetres(end, m_lines[b].front()) < kJoinDistanceMetres)
                    found.push_back({b, true});
                if (distanceMetres(end, m_lines[b].back()) < kJoinDistanceMetres)
                    found.push_back({b, false});
            }
        }
    }
}

GeoPoint RoadNetwork::pointAt(std::size_t line, double metres) const
{
    const auto &cumulative = m_cumulative[line];
    const auto &points = m_lines[line];
    // Distances outside the line give its end points.
    metres = std::clamp(metres, 0.0, cumulative.back());
    // Since cumulative[0] is 0, the first entry beyond metres has index 1 or more. It is end()
    // only at the full length. Example: {0, 100, 250} and 180 m gives i = 2 and t = 80 / 150.
    const auto next = std::upper_bound(cumulative.begin(), cumulative.end(), metres);
    if (next == cumulative.end())
        return points.back();
    const auto i = static_cast<std::size_t>(next - cumulative.begin());
    const double span = cumulative[i] - cumulative[i - 1];
    // Zero span happens with repeated points; t = 0 avoids dividing by zero.
    const double t = span > 0 ? (metres - cumulative[i - 1]) / span : 0.0;
    return {points[i - 1].lat + t * (points[i].lat - points[i - 1].lat),
            points[i - 1].lon + t * (points[i].lon - points[i - 1].lon)};
}

const std::vector<RoadNetwork::LineEnd> &RoadNetwork::neighbours(std::size_t line,
                                                                 bool atStart) const
{
    return atStart ? m_startNeighbours[line] : m_endNeighbours[line];
}

std::size_t RoadNetwork::randomLine(std::mt19937 &rng) const
{
    // Weights are rebuilt on each call, so longer lines are picked more often.
    std::vector<double> weights;
    for (std::size_t l = 0; l < m_lines.size(); ++l)
        weights.push_back(lineLength(l));
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    return pick(rng);
}

RoadWalker::RoadWalker(const RoadNetwork &network, std::size_t line, double metres, bool forward)
    : m_network(&network), m_line(line), m_metres(metres), m_forward(forward)
{
}

void RoadWalker::advance(double metres, std::mt19937 &rng)
{
    // A bounded number of hand-overs: a step never crosses more than a few short lines.
    for (int hop = 0; hop < 16 && metres > 0; ++hop) {
        const double length = m_network->lineLength(m_line);
        // Metres left before the end the walker is heading for.
        const double room = m_forward ? length - m_metres : m_metres;
        if (metres <= room) {
            m_metres += m_forward ? metres : -metres;
            return;
        }
        metres -= room;
        // Walking backwards runs out at the line's start.
        const bool atStart = !m_forward;
        const auto &joins = m_network->neighbours(m_line, atStart);
        if (joins.empty()) {
            // The rest of the step is spent walking back along the same line.
            m_metres = atStart ? 0.0 : length;
            m_forward = !m_forward; // dead end: turn round
            continue;
        }
        const auto join =
            joins[std::uniform_int_distribution<std::size_t>(0, joins.size() - 1)(rng)];
        // The walker enters at the joined end and heads into the line: forward from 0 if that end
        // is the start, backward from its length otherwise.
        m_line = join.line;
        m_forward = join.atStart;
        m_metres = join.atStart ? 0.0 : m_network->lineLength(m_line);
    }
}

} // namespace kestrovin::demo
