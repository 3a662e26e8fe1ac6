// A transmission played from the shift log window through a real sound server: what reaches
// the sink is the recording's slice, whole and unbroken.
#include "log_window_fixture.h"
#include "sink_capture.h"
#include "wave/wave_platform.h"

#include <QCoreApplication>
#include <QTableView>

#include <chrono>
#include <thread>

using namespace kestrovin;
using namespace kestrovin::test;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kWindow = kRate / 20; // 50 ms
constexpr std::size_t kSlack = 2;           // samples a window may sit off the whole's alignment

class ShiftLogSound : public LogWindowFixture
{
};

TEST_F(ShiftLogSound, APlayedTransmissionReachesTheSinkAsRecorded)
{
    std::string why;
    if (!soundServerReachable(why))
        GTEST_SKIP() << why;

    const auto platform = makeSystemWavePlatform();
    logview::ShiftLogWindow window(services(*platform));
    ASSERT_TRUE(window.openLog()) << window.statusText().toStdString();
    // C, 3 s of unit 3: the newest row.
    ASSERT_EQ(listedStarts(window.model()).front(), kC);
    window.table()->setCurrentIndex(window.model().index(0, 0));

    SinkCapture capture(dir.path() / "capture.wav");
    ASSERT_TRUE(capture.running()) << "parec could not be started";
    std::this_thread::sleep_for(2s);
    window.playCurrent();
    ASSERT_TRUE(window.isPlaying()) << window.statusText().toStdString();
    // The window's playback timer, ticking in real time.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (window.isPlaying() && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(window.isPlaying());
    EXPECT_EQ(window.statusText(), QStringLiteral("Played to the end."));
    std::this_thread::sleep_for(500ms);
    capture.stop();

    const std::vector<std::int16_t> reference = slice(24'000, 24'000);
    const std::vector<std::int16_t> captured = capture.samples();
    ASSERT_GT(captured.size(), reference.size());
    // Aligned as a whole (the monitor may miss the very start, so from its second 50 ms on),
    // every 50 ms of the slice is there in order: a gap or a skip of even a millisecond would
    // shift the tones after it out of phase. The sound server resamples on its way to the sink,
    // which costs a little correlation at the higher tones and may move a window by a sample.
    const std::vector<std::int16_t> probe(reference.begin() + kWindow, reference.end());
    const std::size_t at = bestOffset(captured, probe, 3000, kRate / 5);
    ASSERT_LE(at + probe.size(), captured.size()) << "the capture ends early";
    for (std::size_t w = 0; w + kWindow <= probe.size(); w += kWindow) {
        double best = 0;
        for (std::size_t shift = at + w - kSlack; shift <= at + w + kSlack; ++shift)
            best = std::max(best, correlationAt(captured, shift, probe.data() + w, kWindow));
        ASSERT_GT(best, 0.9) << "at " << (w + kWindow) * 1000 / kRate << " ms";
    }
}

} // namespace
