/*
 * Turns the shift log into command-line output. Every transmission that passes a filter is read
 * page by page, oldest first. The rows are then either printed as one JSON object per line, or
 * gathered into one list of audio slices for an exporter, with tags built from the units and the
 * first start. Both entry points open their own LogReader and report failure as exit status 1,
 * with one line on the error stream.
 */
#include "log/transmission_listing.h"

#include <cstdio>
#include <ctime>
#include <set>

namespace kestrovin::shiftlog {
namespace {

constexpr int kPageRows = 1000;

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c; // UTF-8 passes through
        }
    }
    return out + "\"";
}

// Calls `each` for every transmission that passes the filter, oldest first, a page at a time.
// False, with `error` set, when the log cannot be read.
bool forEachTransmission(const LogReader &reader, const TransmissionFilter &filter,
                         const std::function<void(const LoggedTransmission &)> &each)
{
    std::optional<PageCursor> after;
    for (;;) {
        const auto page = reader.transmissions(filter, kPageRows, after, Order::OldestFirst);
        // The reader reports failure through lastError rather than through the page, so lastError
        // is checked after every page, before its rows are used.
        if (!reader.lastError().isEmpty())
            return false;
        for (const auto &t : page)
            each(t);
        // A short page ends the walk. A last page of exactly kPageRows rows costs one more query,
        // which returns nothing.
        if (static_cast<int>(page.size()) < kPageRows)
            return true;
        // The next page is keyed by the last row's start time and id.
        after = PageCursor{page.back().startUtcMs, page.back().id};
    }
}

int fail(std::FILE *err, const QString &why)
{
    std::fprintf(err, "kestrovin: %s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

std::string isoUtc(std::int64_t utcMs)
{
    // The seconds round down for times before the epoch too. -1 ms gives (-1 - 999) / 1000 = -1 s
    // and ms = -1 + 1000 = 999, so the text shows .999 of the second before.
    const std::time_t seconds =
        static_cast<std::time_t>(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
    const int ms = static_cast<int>(utcMs - static_cast<std::int64_t>(seconds) * 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return text;
}

std::string jsonLine(const LoggedTransmission &t, const std::vector<AudioSliceFile> &slices,
                     const UnitNames &names)
{
    std::string units = "[";
    std::string unitNames = "[";
    for (std::size_t i = 0; i < t.units.size(); ++i) {
        if (i) {
            units += ',';
            unitNames += ',';
        }
        units += std::to_string(t.units[i].number);
        // Each unit gets a name entry, an empty string when no lookup is given, so names lines up
        // with units by position.
        unitNames += jsonString(names ? names(t.units[i].number) : "");
    }
    units += ']';
    unitNames += ']';
    std::string sliceList = "[";
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (i)
            sliceList += ',';
        sliceList += "{\"file\":" + jsonString(slices[i].path) +
                     ",\"first_sample\":" + std::to_string(slices[i].firstSample) +
                     ",\"samples\":" + std::to_string(slices[i].samples) + "}";
    }
    sliceList += ']';
    // With no slices, file is null, and first_sample and samples come from a default-constructed
    // slice.
    const AudioSliceFile first = slices.empty() ? AudioSliceFile{} : slices.front();
    return "{\"start\":\"" + isoUtc(t.startUtcMs) + "\",\"end\":\"" + isoUtc(t.endUtcMs) +
           "\",\"duration_ms\":" + std::to_string(t.endUtcMs - t.startUtcMs) +
           ",\"units\":" + units + ",\"names\":" + unitNames +
           ",\"file\":" + (slices.empty() ? std::string("null") : jsonString(first.path)) +
           ",\"first_sample\":" + std::to_string(first.firstSample) +
           ",\"samples\":" + std::to_string(first.samples) + ",\"slices\":" + sliceList + "}";
}

int printTransmissions(const QString &folder, const TransmissionFilter &filter,
                       const UnitNames &names, std::FILE *out, std::FILE *err)
{
    LogReader reader(names);
    QString error;
    if (!reader.open(folder, error))
        return fail(err, error);
    const bool read = forEachTransmission(reader, filter, [&](const LoggedTransmission &t) {
        const std::string line = jsonLine(t, reader.audioSlices(t.id), names) + "\n";
        std::fputs(line.c_str(), out);
    });
    if (!read)
        return fail(err, QStringLiteral("the shift log cannot be read: ") + reader.lastError());
    // A failed flush of the output still ends in status 1, after every line was handed to fputs.
    return std::fflush(out) == 0 ? 0 : 1;
}

int exportTransmissions(const QString &folder, const TransmissionFilter &filter,
                        const UnitNames &names, const std::string &outPath,
                        const AudioExporter &exporter, std::FILE *err)
{
    LogReader reader(names);
    QString error;
    if (!reader.open(folder, error))
        return fail(err, error);
    std::vector<ExportSlice> slices;
    std::set<int> units;
    std::optional<std::int64_t> firstStart;
    const bool read = forEachTransmission(reader, filter, [&](const LoggedTransmission &t) {
        if (!firstStart)
            firstStart = t.startUtcMs;
        for (const auto &u : t.units)
            units.insert(u.number);
        // Slices whose part is no longer found have an empty path and are left out, so the export
        // holds only the audio still present.
        for (const auto &s : reader.audioSlices(t.id))
            if (!s.path.empty())
                slices.push_back({s.path, s.firstSample, s.samples});
    });
    if (!read)
        return fail(err, QStringLiteral("the shift log cannot be read: ") + reader.lastError());
    // This check also fails when transmissions matched but none has audio left. Past it, at least
    // one transmission was seen, so firstStart is set.
    if (slices.empty())
        return fail(err, QStringLiteral("no recorded transmission passes the filter"));

    ExportTags tags;
    tags.date = isoUtc(*firstStart);
    tags.title = "Transmissions from " + tags.date;
    // The set holds each unit once, in ascending order. Units 7 and 3, with only 3 named, give
    // "Unit 3 (name), Unit 7".
    for (const int unit : units) {
        const std::string name = names ? names(unit) : "";
        if (!tags.artist.empty())
            tags.artist += ", ";
        tags.artist += "Unit " + std::to_string(unit) + (name.empty() ? "" : " (" + name + ")");
    }
    tags.comment = "Kestrovin shift log";
    const std::string problem = exporter(slices, outPath, tags);
    if (!problem.empty())
        return fail(err, QString::fromStdString(problem));
    return 0;
}

} // namespace kestrovin::shiftlog
