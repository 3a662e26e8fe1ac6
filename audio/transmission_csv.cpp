/*
 * Turns TransmissionRow values into CSV text. transmissionCsvHeader gives the column line, and
 * transmissionCsvLine renders one row: it formats both times with isoUtc, lists units and names
 * inside single fields with joined, and passes every field through csvField for quoting.
 */
#include "audio/transmission_csv.h"

#include <cstdio>
#include <ctime>
#include <iterator>

namespace kestrovin::audio_export {
namespace {

constexpr const char *kLineEnd = "\r\n";
constexpr char kListSeparator = ';';
constexpr std::int64_t kMsPerSecond = 1000;

template <typename T, typename Text> std::string joined(const std::vector<T> &items, Text text)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += kListSeparator;
        out += text(items[i]);
    }
    return out;
}

} // namespace

std::string isoUtc(std::int64_t utcMs)
{
    // Floor division, so that a time before 1970 still has milliseconds from 0 to 999.
    std::int64_t seconds = utcMs / kMsPerSecond;
    std::int64_t ms = utcMs % kMsPerSecond;
    // For -1 ms, division gives 0 seconds and -1 ms, so ms becomes 999 and seconds -1, which
    // prints as 1969-12-31T23:59:59.999Z.
    if (ms < 0) {
        ms += kMsPerSecond;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms));
    return text;
}

std::string csvField(const std::string &text)
{
    // Text with no comma, quote, CR or LF comes back unchanged. Otherwise it is wrapped in quotes
    // with each quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string transmissionCsvHeader()
{
    return std::string("start,end,duration_ms,units,names,file,first_sample,samples") + kLineEnd;
}

std::string transmissionCsvLine(const TransmissionRow &row)
{
    // duration_ms is end minus start, exactly as given. The joined lists use ';', so only a comma,
    // quote or line break inside a name makes csvField quote the whole names field.
    const std::string fields[] = {
        isoUtc(row.startUtcMs),
        isoUtc(row.endUtcMs),
        std::to_string(row.endUtcMs - row.startUtcMs),
        joined(row.units, [](int unit) { return std::to_string(unit); }),
        joined(row.names, [](const std::string &name) { return name; }),
        row.file,
        std::to_string(row.firstSample),
        std::to_string(row.samples),
    };
    std::string line;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields[i]);
    }
    return line + kLineEnd;
}

} // namespace kestrovin::audio_export
