#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Transmissions as CSV (RFC 4180: comma-separated, CRLF line ends, fields quoted where they
// hold a comma, a quote or a line break). Qt-free.
namespace kestrovin::audio_export {

struct TransmissionRow
{
    std::int64_t startUtcMs = 0; // milliseconds since 1970-01-01 UTC
    std::int64_t endUtcMs = 0;
    std::vector<int> units;         // unit numbers as the operator knows them (1-24)
    std::vector<std::string> names; // the units' names, in the same order; empty when unnamed
    std::string file;               // the recording part that holds the first sample
    std::int64_t firstSample = 0;
    std::int64_t samples = 0;
};

// "2026-03-01T14:32:05.123Z".
std::string isoUtc(std::int64_t utcMs);

// One field, quoted when it has to be.
std::string csvField(const std::string &text);

// The header line and one line per row, each ending in CRLF. Units and names are listed
// within their field separated by ";".
std::string transmissionCsvHeader();
std::string transmissionCsvLine(const TransmissionRow &row);

} // namespace kestrovin::audio_export
