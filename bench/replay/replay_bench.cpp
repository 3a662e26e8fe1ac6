// The replay and the live tracks on a synthetic 12-hour shift log as the demo server makes it:
// a unit list every second moving all 24 units, a transmission every 30 s with its state
// changes. Figures and their targets:
//   MomentOf12HourLog    the map at any moment (fleet + 10-minute tracks): < 20 ms
//   DragRedraw           seek and repaint the replay's map and time line: >= 30 a second
//   PlayAt20x            one 40 ms tick at 20x, painted: core_share_pct < 10
//   LiveTracks           one second of live traffic with tracks on, painted: core_share_pct < 0.2
//   LoadLog              reading the 12-hour log into the replay (no target; once per opening)
#include "base/clock.h"
#include "display/picture_box.h"
#include "log/log_writer.h"
#include "replay/fleet_history.h"
#include "replay/live_tracks.h"
#include "replay/replay_scene.h"
#include "replay/replay_window.h"
#include "replay/timeline_view.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>

#include <unistd.h>

namespace {

using namespace kestrovin;

constexpr std::int64_t kStartUtc = 1'780'000'000'000;
constexpr std::int64_t kHours = 12;
constexpr std::int64_t kLogMs = kHours * 3'600'000;
constexpr std::int64_t kTransmissionEveryMs = 30'000;
constexpr std::int64_t kTransmissionMs = 4'000;
constexpr std::int64_t kTrackWindowMs = 10 * 60'000;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Unit u drives a circle of its own around a point of the map, once an hour.
GeoPosition positionOf(int unit, std::int64_t ms)
{
    const double angle = 2 * M_PI * static_cast<double>(ms) / 3'600'000.0 + unit;
    return {52.0 + 0.06 * (unit % 6) + 0.05 * std::sin(angle),
            4.9 + 0.5 * (unit / 6) + 0.08 * std::cos(angle)};
}

// The log's changes in time order, handed to `take` one at a time.
template <typename Take> void forEachChange(Take take)
{
    using Kind = shiftlog::FleetChange::Kind;
    take(shiftlog::FleetChange{kStartUtc, Kind::RunStarted, 1, 0, 0, {}});
    for (std::int64_t ms = 0; ms < kLogMs; ms += 1000) {
        for (int unit = 0; unit < fleet::kUnitCount; ++unit)
            take(shiftlog::FleetChange{kStartUtc + ms, Kind::Position, 1, unit, 0,
                                       positionOf(unit, ms)});
        if (ms % kTransmissionEveryMs == 0) {
            const int unit = static_cast<int>((ms / kTransmissionEveryMs) % fleet::kUnitCount);
            take(shiftlog::FleetChange{kStartUtc + ms, Kind::State, 1, unit, 1, {}});
            take(shiftlog::FleetChange{
                kStartUtc + ms + kTransmissionMs, Kind::State, 1, unit, 2, {}});
        }
    }
}

// Resident memory in MiB, from /proc.
double residentMiB()
{
    std::FILE *status = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (status) {
        if (std::fscanf(status, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(status);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double g_historyMiB = 0;

const replay::FleetHistory &history()
{
    static const replay::FleetHistory built = [] {
        const double before = residentMiB();
        replay::FleetHistory h;
        forEachChange([&](const shiftlog::FleetChange &c) { h.append(c); });
        g_historyMiB = residentMiB() - before;
        return h;
    }();
    return built;
}

// The same log in SQLite, written once through the viewer's own writer.
const QString &logFolder()
{
    static QTemporaryDir dir;
    static const QString written = [] {
        ManualClock clock(kStartUtc);
        shiftlog::LogWriter writer(clock);
        QString error;
        if (!writer.open(dir.path(), 0, error))
            qFatal("%s", qPrintable(error));
        std::size_t queued = 0;
        forEachChange([&](const shiftlog::FleetChange &c) {
            using Kind = shiftlog::FleetChange::Kind;
            if (c.kind == Kind::Position)
                writer.unitMoved({c.utcMs, c.unit, c.position});
            else if (c.kind == Kind::State)
                writer.unitStateChanged({c.utcMs, c.unit, 0, c.state, fleet::StateCause::Server});
            if (c.kind == Kind::State && c.state == 1) {
                fleet::Transmission t;
                t.id = static_cast<std::uint64_t>(c.utcMs - kStartUtc) / kTransmissionEveryMs + 1;
                t.startUtcMs = c.utcMs;
                t.endUtcMs = c.utcMs + kTransmissionMs;
                t.units = {{c.unit, c.position}};
                t.ended = true;
                writer.transmissionEnded(t);
            }
            if (++queued % 50'000 == 0)
                writer.flush();
        });
        writer.close();
        return dir.path();
    }();
    return written;
}

std::unique_ptr<ReplayWindow> openReplay(const Clock &clock)
{
    ReplayServices services;
    services.recordingsFolder = logFolder();
    services.clock = &clock;
    services.trackMinutes = [] { return 10; };
    services.startTimers = false;
    auto window = std::make_unique<ReplayWindow>(services);
    QString error;
    if (!window->reload(error))
        qFatal("%s", qPrintable(error));
    window->resize(window->sizeHint());
    return window;
}

void MomentOf12HourLog(benchmark::State &state)
{
    const auto &h = history();
    const auto calibration = map::calibrate();
    std::mt19937_64 random(3);
    std::uniform_int_distribution<std::int64_t> at(kStartUtc, kStartUtc + kLogMs);
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto scene = replay::sceneAt(h, calibration, at(random), kTrackWindowMs);
        pieces += scene.tracks.size();
        benchmark::DoNotOptimize(scene);
    }
    state.counters["records"] = static_cast<double>(h.recordCount());
    state.counters["history_MiB"] = g_historyMiB;
    state.counters["pieces"] =
        static_cast<double>(pieces) / static_cast<double>(state.iterations());
}
BENCHMARK(MomentOf12HourLog)->Unit(benchmark::kMillisecond);

void LoadLog(benchmark::State &state)
{
    SystemClock clock;
    logFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(openReplay(clock));
}
BENCHMARK(LoadLog)->Unit(benchmark::kMillisecond)->Iterations(2);

void DragRedraw(benchmark::State &state)
{
    SystemClock clock;
    const auto window = openReplay(clock);
    std::mt19937_64 random(5);
    std::uniform_int_distribution<std::int64_t> at(kStartUtc, kStartUtc + kLogMs);
    for (auto _ : state) {
        window->seek(at(random));
        window->map().repaint();
        window->timeline().repaint();
    }
    state.counters["redraws_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DragRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlayAt20x(benchmark::State &state)
{
    ManualClock clock(kStartUtc);
    const auto window = openReplay(clock);
    window->seek(kStartUtc + kLogMs / 2);
    window->setSpeed(20);
    window->setPlaying(true);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        clock.advance(ReplayWindow::kTickMs);
        window->tick();
        window->map().repaint();
        window->timeline().repaint();
    }
    // The processor time of one tick, 25 ticks a second: the share of one core while playing.
    const double ticksPerSecond = 1000.0 / ReplayWindow::kTickMs;
    state.counters["core_share_pct"] = 100.0 * (processCpuSeconds() - cpuBefore) /
                                       static_cast<double>(state.iterations()) * ticksPerSecond;
}
BENCHMARK(PlayAt20x)->Unit(benchmark::kMillisecond)->UseRealTime();

void LiveTracksPerSecond(benchmark::State &state)
{
    ManualClock clock(kStartUtc);
    PictureBox map;
    map.setFixedSize(619, 644);
    map.setPicture(QStringLiteral(":/map.png"));
    map.setScale(map::kPixelsPerUnitX, map::kPixelsPerUnitY);
    map.show();
    LiveTracks tracks(map, clock);
    tracks.setMinutes(10);
    std::int64_t ms = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        // One second of the live link: a unit list moving every unit, and what it repaints.
        clock.advance(1000);
        ms += 1000;
        for (int unit = 0; unit < fleet::kUnitCount; ++unit)
            tracks.unitMoved({kStartUtc + ms, unit, positionOf(unit, ms)});
        if (ms % (10 * 60'000 / map::kFadeSteps) == 0)
            tracks.refresh();
        QCoreApplication::processEvents();
    }
    // Each iteration stands for one second of the live link.
    state.counters["core_share_pct"] =
        100.0 * (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(LiveTracksPerSecond)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
