#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A record of every datagram the demo server sent, as JSON lines, flushed line by line so that
// a test can read it while the server runs. Each line has "time" (seconds since the Unix epoch),
// "t" (seconds since start), "kind", "to" (the "address:port" destinations) and the content.
namespace kestrovin::demo {

struct RecordedUnit
{
    std::string entry;
    std::optional<double> lat; // degrees as written in the entry; none without a position
    std::optional<double> lon;
};

class TrafficRecord
{
public:
    TrafficRecord() = default;
    ~TrafficRecord();
    TrafficRecord(const TrafficRecord &) = delete;
    TrafficRecord &operator=(const TrafficRecord &) = delete;

    bool open(const std::string &path, std::string &error);
    bool isOpen() const { return m_file != nullptr; }

    struct Header
    {
        double time;
        double t;
        std::vector<std::string> to;
    };

    void unitList(const Header &h, const std::array<RecordedUnit, 24> &units);
    // delay: the delay the status byte carries, if any; states: the eight states of the group.
    void audioFrame(const Header &h, std::uint8_t status, std::optional<int> delay, int group,
                    std::span<const std::uint8_t, 8> states, std::span<const std::int16_t> pcm,
                    std::span<const std::uint8_t> frame);
    void stateFrame(const Header &h, std::uint8_t status, int group,
                    std::span<const std::uint8_t, 8> states);
    void portMessage(const Header &h, std::uint16_t port);

private:
    std::string begin(const Header &h, const char *kind) const;
    void finish(std::string &line);

    std::FILE *m_file = nullptr;
};

} // namespace kestrovin::demo
