// Search on a synthetic 30-day shift log of 100,000 transmissions and their events: a filter by
// one unit and one day, the first page of the newest rows, and the count. With a folder as the
// first argument the log is left there, for timing `kestrovin --transmissions` by hand.
#include "log/log_reader.h"
#include "log/log_writer.h"
#include "log/part_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace kestrovin;
using namespace kestrovin::shiftlog;

// A fixed start and a seeded generator make every built log the same.
constexpr std::int64_t kStartUtc = 1'780'000'000'000;
constexpr int kTransmissions = 100'000;
constexpr int kDays = 30;
// Start times are spaced evenly, so the 100,000 transmissions fill the 30 days.
constexpr std::int64_t kSpacingMs = kDays * kDayMs / kTransmissions;

// Set by main before buildLog runs, then opened by each benchmark's LogReader.
QString g_folder;

void buildLog(const QString &folder)
{
    ManualClock clock(kStartUtc);
    LogWriter writer(clock);
    QString error;
    if (!writer.open(folder, 0, error))
        qFatal("%s", qPrintable(error));
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> unit(0, 23);
    std::uniform_int_distribution<int> length(400, 20'000);
    const fleet::PartId part{1, 1};
    // One part is opened first, and every slice below points into it.
    writer.recordingEvent(
        {kStartUtc, fleet::RecordingKind::PartOpened, part, "Wav8kHz.wav", {}, {}});
    // Running sample offset within that part. Slices follow one another at 8 samples per
    // millisecond, so a 400 ms transmission takes 3200 samples.
    std::int64_t sample = 0;
    for (int n = 0; n < kTransmissions; ++n) {
        const std::int64_t start = kStartUtc + n * kSpacingMs;
        const int talker = unit(rng);
        const int ms = length(rng);
        // Each transmission writes a state event and a move at its start and a reverse state event
        // at its end, so the log holds events besides transmissions.
        writer.unitStateChanged({start, talker, 2, 1, fleet::StateCause::Server});
        writer.unitMoved({start, talker, GeoPosition{53.0 + talker / 100.0, 5.5}});
        fleet::Transmission t;
        t.id = static_cast<std::uint64_t>(n + 1);
        t.startUtcMs = start;
        t.endUtcMs = start + ms;
        t.units = {{talker, GeoPosition{53.0, 5.5}}};
        t.slices = {{part, sample, ms * 8}};
        t.ended = true;
        sample += ms * 8;
        writer.transmissionEnded(t);
        writer.unitStateChanged({start + ms, talker, 1, 2, fleet::StateCause::Server});
        // Flushed every 10,000 transmissions.
        if (n % 10'000 == 9'999)
            writer.flush();
    }
    writer.close();
}

void OneUnitOneDay(benchmark::State &state)
{
    LogReader reader;
    QString error;
    if (!reader.open(g_folder, error))
        qFatal("%s", qPrintable(error));
    // Unit 7 during the day that starts 14 days after kStartUtc. At about 3,333 transmissions a
    // day spread over 24 units, the page limit of 10,000 is far above the expected matches.
    TransmissionFilter filter;
    filter.units = {7};
    filter.sinceUtcMs = kStartUtc + 14 * kDayMs;
    filter.untilUtcMs = *filter.sinceUtcMs + kDayMs;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto page = reader.transmissions(filter, 10'000);
        rows = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    // Rows found by the last iteration.
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(OneUnitOneDay)->Unit(benchmark::kMillisecond);

void NewestPageAndCount(benchmark::State &state)
{
    LogReader reader;
    QString error;
    if (!reader.open(g_folder, error))
        qFatal("%s", qPrintable(error));
    for (auto _ : state) {
        // An empty filter matches every transmission, and the count covers the whole log.
        const auto page = reader.transmissions({}, 100);
        benchmark::DoNotOptimize(page.data());
        benchmark::DoNotOptimize(reader.count({}));
    }
}
BENCHMARK(NewestPageAndCount)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The temporary folder is removed when main returns; a folder given on the command line is
    // used instead and is kept.
    QTemporaryDir temporary;
    g_folder = temporary.path();
    if (argc > 1 && argv[1][0] != '-') {
        g_folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
        // Drops the folder argument so that benchmark::Initialize does not see it.
        --argc;
        ++argv;
    }
    // The log is built before any benchmark runs, so its writing is never timed.
    buildLog(g_folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
