/*
 * Writes units' tracks as a GPX document built up in one string: a fixed header, then for each
 * track with points a trk element whose trkseg elements open at each breaking point, each point
 * carrying seven-decimal coordinates and an ISO 8601 UTC time. Names and the creator pass through
 * an escape that makes text safe inside XML.
 */
#include "replay/gpx_writer.h"

#include <cstdio>
#include <ctime>

namespace kestrovin::replay {
namespace {

// Apostrophes are left as they are, as every attribute here is double-quoted. Bytes at or above
// 0x20, the bytes of UTF-8 sequences among them, pass unchanged; other control characters, line
// breaks included, are dropped.
std::string escaped(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 has no place for other control characters.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string coordinate(double degrees)
{
    char text[32];
    // Seven decimals is about a centimetre, finer than the millionths of a degree the history
    // keeps.
    std::snprintf(text, sizeof text, "%.7f", degrees);
    return text;
}

} // namespace

std::string gpxTime(std::int64_t utcMs)
{
    // The milliseconds are taken modulo 1000 without a negative remainder: -250 gives 750 ms and
    // second -1, so 1969-12-31T23:59:59.750Z.
    const std::int64_t ms = ((utcMs % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((utcMs - ms) / 1000);
    std::tm tm{};
    // gmtime_r is the POSIX, reentrant form of gmtime.
    gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return text;
}

std::string gpxDocument(const std::vector<GpxTrack> &tracks, const std::string &creator)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"" +
                      escaped(creator) +
                      "\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                      "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    for (const GpxTrack &track : tracks) {
        if (track.points.empty())
            continue;
        out += "  <trk>\n    <name>" + escaped(track.name) + "</name>\n";
        // The first point opens a segment even when it does not break the track.
        bool open = false;
        for (const TrackPoint &p : track.points) {
            if (p.breaksBefore || !open) {
                if (open)
                    out += "    </trkseg>\n";
                out += "    <trkseg>\n";
                open = true;
            }
            out += "      <trkpt lat=\"" + coordinate(p.position.latitude) + "\" lon=\"" +
                   coordinate(p.position.longitude) + "\"><time>" + gpxTime(p.utcMs) +
                   "</time></trkpt>\n";
        }
        // Empty tracks were skipped above, so a segment is always open here.
        out += "    </trkseg>\n  </trk>\n";
    }
    out += "</gpx>\n";
    return out;
}

} // namespace kestrovin::replay
