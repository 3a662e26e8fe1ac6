/*
 * Writes one JSON object per line for each datagram. begin writes the shared fields, each kind's
 * method adds its own, and finish closes, writes and flushes the line. Every write method returns
 * at once while no file is open, so callers need not check isOpen.
 */
#include "tools/demo-server/traffic_record.h"

#include <cerrno>
#include <cstring>

namespace kestrovin::demo {
namespace {

std::string number(double value, int decimals)
{
    char text[64];
    // "%.*f" gives a fixed number of decimals: 6 for times, 8 for degrees.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// JSON string of a unit entry: printable ASCII only, so escaping quotes and backslashes and
// writing anything else as \u00XX is enough.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template <typename Range> std::string list(const Range &values)
{
    std::string out = "[";
    for (const auto v : values) {
        // "[" alone has size 1, so a comma goes before every value but the first.
        if (out.size() > 1)
            out += ',';
        // std::to_string takes uint8 and int16 as integers, so bytes print as numbers, never as
        // characters.
        out += std::to_string(v);
    }
    return out + "]";
}

std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : bytes) {
        // High nibble first: 0xA5 gives "a5".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace

TrafficRecord::~TrafficRecord()
{
    if (m_file)
        std::fclose(m_file);
}

bool TrafficRecord::open(const std::string &path, std::string &error)
{
    // Mode "w" truncates any existing file.
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file)
        error = "cannot write " + path + ": " + std::strerror(errno);
    return m_file != nullptr;
}

std::string TrafficRecord::begin(const Header &h, const char *kind) const
{
    std::string line = "{\"time\":" + number(h.time, 6) + ",\"t\":" + number(h.t, 6) +
                       ",\"kind\":\"" + kind + "\",\"to\":[";
    for (std::size_t i = 0; i < h.to.size(); ++i) {
        if (i)
            line += ',';
        line += quoted(h.to[i]);
    }
    return line + "]";
}

void TrafficRecord::finish(std::string &line)
{
    line += "}\n";
    std::fputs(line.c_str(), m_file);
    // Flushing each line means a reader never sees half a record.
    std::fflush(m_file);
}

void TrafficRecord::unitList(const Header &h, const std::array<RecordedUnit, 24> &units)
{
    if (!m_file)
        return;
    std::string line = begin(h, "units") + ",\"entries\":[";
    std::string positions = ",\"positions\":[";
    // Entries and positions are built side by side, and the positions array is appended after the
    // entries array closes.
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i)
            line += ',';
        line += quoted(units[i].entry);
        if (i)
            positions += ',';
        // A position is written only when both degrees are present; otherwise it is null.
        if (units[i].lat && units[i].lon) {
            positions += '[';
            positions += number(*units[i].lat, 8);
            positions += ',';
            positions += number(*units[i].lon, 8);
            positions += ']';
        } else {
            positions += "null";
        }
    }
    line += ']';
    line += positions;
    line += ']';
    finish(line);
}

void TrafficRecord::audioFrame(const Header &h, std::uint8_t status, std::optional<int> delay,
                               int group, std::span<const std::uint8_t, 8> states,
                               std::span<const std::int16_t> pcm,
                               std::span<const std::uint8_t> frame)
{
    if (!m_file)
        return;
    // The delay is null when the status byte carries none.
    std::string line = begin(h, "audio") + ",\"status\":" + std::to_string(status) +
                       ",\"delay\":" + (delay ? std::to_string(*delay) : "null") +
                       ",\"group\":" + std::to_string(group) + ",\"states\":" + list(states) +
                       ",\"pcm\":" + list(pcm) + ",\"hex\":\"" + hex(frame) + "\"";
    finish(line);
}

void TrafficRecord::stateFrame(const Header &h, std::uint8_t status, int group,
                               std::span<const std::uint8_t, 8> states)
{
    if (!m_file)
        return;
    std::string line = begin(h, "state") + ",\"status\":" + std::to_string(status) +
                       ",\"group\":" + std::to_string(group) + ",\"states\":" + list(states);
    finish(line);
}

void TrafficRecord::portMessage(const Header &h, std::uint16_t port)
{
    if (!m_file)
        return;
    std::string line = begin(h, "port") + ",\"port\":" + std::to_string(port);
    finish(line);
}

} // namespace kestrovin::demo
