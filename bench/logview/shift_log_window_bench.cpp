// The shift log window on a synthetic 30-day log of 100,000 transmissions: how long it takes
// to open (the first page read and laid out), and to show one unit's transmissions of one day.
// Target: opening under 300 ms.
#include "logview/shift_log_window.h"
#include "logview/transmission_model.h"
#include "synthetic_log.h"
#include "wave/wave_platform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

using namespace kestrovin;

// The synthetic log holds kTransmissions transmissions spread over kDays days ending at kEnd;
// kDayMs is one day in the same UTC milliseconds as kEnd (86,400,000), for day offsets from it.
constexpr int kTransmissions = 100'000;
constexpr int kDays = 30;
constexpr std::int64_t kEnd = 1'780'000'000'000; // UTC ms
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Holds a temporary folder filled with the synthetic log, and the system wave platform handed to
// every window opened on it; the folder is removed when this object is destroyed.
struct MonthOfLog
{
    QTemporaryDir dir;
    std::unique_ptr<WavePlatform> sound = makeSystemWavePlatform();

    MonthOfLog()
    {
        // A 44-byte file of zeros is written into the folder, and its path is given to
        // fillSyntheticLog. If the fill fails, the whole run aborts, because every benchmark here
        // needs the log.
        const std::string part = dir.filePath(QStringLiteral("Wav8kHz.wav")).toStdString();
        std::ofstream(part, std::ios::binary) << std::string(44, '\0');
        if (!test::fillSyntheticLog(dir.path(), part, kTransmissions, kDays, kEnd))
            std::abort();
    }

    // Builds a fresh set of services on each call; the wave platform pointer stays owned by this
    // object, so it is valid only while the MonthOfLog lives.
    logview::ShiftLogServices services()
    {
        logview::ShiftLogServices s;
        s.folder = dir.path();
        s.wavePlatform = sound.get();
        return s;
    }
};

// A function-local static, so the month is built once, on first use, and shared by both
// benchmarks; each benchmark calls this before its timed loop, so the building is never timed.
MonthOfLog &log()
{
    static MonthOfLog month;
    return month;
}

void BM_OpenWindowOnAMonth(benchmark::State &state)
{
    MonthOfLog &month = log();
    // Each timed iteration covers constructing, showing and opening a new window plus one event
    // pass. Tearing the window down is paused.
    for (auto _ : state) {
        auto window = std::make_unique<logview::ShiftLogWindow>(month.services());
        window->show();
        if (!window->openLog())
            state.SkipWithError("the log cannot be opened");
        // Processing events lets the window lay out and load the rows it shows, so the time
        // includes the first page.
        QCoreApplication::processEvents(); // the view lays out and asks for what it shows
        benchmark::DoNotOptimize(window->model().rowCount());
        // The counter keeps the row count of the last iteration. reset() and the following event
        // pass destroy the window and deliver its pending events untimed, so the next iteration
        // starts without it.
        state.PauseTiming();
        state.counters["rows held"] = window->model().rowCount();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindowOnAMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FilterOneUnitOneDay(benchmark::State &state)
{
    MonthOfLog &month = log();
    logview::ShiftLogWindow window(month.services());
    window.show();
    // The filter is one unit ("7") between two times one day apart: from kEnd - 864,000,000 ms to
    // kEnd - 777,600,000 ms, that is 10 to 9 days before the log's end.
    window.openLog();
    window.unitsEdit()->setText(QStringLiteral("7"));
    window.timeRangeBox()->setCurrentIndex(3); // between
    window.fromEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kEnd - 10 * kDayMs));
    window.toEdit()->setDateTime(QDateTime::fromMSecsSinceEpoch(kEnd - 9 * kDayMs));
    // Every iteration applies the same filter again; only applyFilter and the event pass it
    // triggers are timed.
    for (auto _ : state) {
        window.applyFilter();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.model().rowCount());
    }
    state.counters["rows"] = window.model().rowCount();
}
BENCHMARK(BM_FilterOneUnitOneDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the caller chose one, so the benchmarks run without a
    // display. QApplication takes argc by reference and is built before benchmark::Initialize
    // parses the remaining arguments.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
