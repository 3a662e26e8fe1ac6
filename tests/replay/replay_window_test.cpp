#include "audio/audio_focus.h"
#include "audio/clip_player.h"
#include "display/picture_box.h"
#include "fake_wave_platform.h"
#include "log/log_writer.h"
#include "replay/replay_window.h"
#include "replay/timeline_view.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <sys/stat.h>

using namespace kestrovin;
using kestrovin::test::FakeWavePlatform;
using kestrovin::test::WaveCall;

namespace {

constexpr std::int64_t kT0 = 1'780'000'000'000;
constexpr std::int64_t kTick = ReplayWindow::kTickMs;

// A recording part whose samples count up from `first`.
void writePart(const std::string &path, std::int16_t first, int count)
{
    static const std::uint8_t header[44] = {
        'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
        ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
        0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::int16_t>(first + i);
        out.write(reinterpret_cast<const char *>(&s), 2);
    }
}

fleet::PartId idOf(const std::string &path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::vector<std::int16_t> countingUp(int first, int count)
{
    std::vector<std::int16_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::int16_t>(first + i));
    return out;
}

// A shift log with two transmissions: the first 2 s long across a roll-over (1 s at the end
// of the kept part, 1 s at the start of the current one), the second 1 s long 8 s later.
class ReplayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writePart(file("Wav8kHz-20260101-120000.wav"), 0, 16'000);
        writePart(file("Wav8kHz.wav"), 10'000, 16'000);
        const fleet::PartId kept = idOf(file("Wav8kHz-20260101-120000.wav"));
        const fleet::PartId current = idOf(file("Wav8kHz.wav"));
        ManualClock logClock{kT0};
        shiftlog::LogWriter writer(logClock);
        QString error;
        ASSERT_TRUE(writer.open(dir.path(), 0, error)) << error.toStdString();
        writer.recordingEvent({kT0,
                               fleet::RecordingKind::PartOpened,
                               kept,
                               file("Wav8kHz-20260101-120000.wav"),
                               {},
                               {}});
        writer.recordingEvent(
            {kT0, fleet::RecordingKind::PartOpened, current, file("Wav8kHz.wav"), {}, {}});
        writer.unitMoved({kT0 + 1000, 0, GeoPosition{52.5, 5.5}});
        writer.unitMoved({kT0 + 1000, 1, GeoPosition{52.9, 6.2}});
        writer.unitStateChanged({kT0 + 10'000, 0, 0, 1, fleet::StateCause::Server});
        writer.transmissionEnded(
            transmission(1, 10'000, 12'000, 0, {{kept, 8000, 8000}, {current, 0, 8000}}));
        writer.transmissionEnded(transmission(2, 20'000, 21'000, 1, {{current, 8000, 8000}}));
        writer.unitMoved({kT0 + 30'000, 1, GeoPosition{52.9, 6.3}});
        writer.close();

        focus.setLive({[](bool) {}, [] { return false; }});
        platform.playback = FakeWavePlatform::Playback::Pumped;
        ReplayServices services;
        services.recordingsFolder = dir.path();
        services.clock = &clock;
        services.sound = &platform;
        services.audioFocus = &focus;
        services.trackMinutes = [] { return 10; };
        services.startTimers = false;
        window = std::make_unique<ReplayWindow>(services);
        ASSERT_TRUE(window->reload(error)) << error.toStdString();
    }

    static fleet::Transmission transmission(std::uint64_t id, std::int64_t start, std::int64_t end,
                                            int unit, std::vector<fleet::AudioSlice> slices)
    {
        fleet::Transmission t;
        t.id = id;
        t.startUtcMs = kT0 + start;
        t.endUtcMs = kT0 + end;
        t.units = {{unit, std::nullopt}};
        t.slices = std::move(slices);
        t.ended = true;
        return t;
    }

    std::string file(const char *name) const { return dir.filePath(name).toStdString(); }

    // Real time passes tick by tick; the device plays a buffer now and then.
    void playFor(std::int64_t ms)
    {
        for (std::int64_t t = 0; t < ms; t += kTick) {
            clock.advance(kTick);
            window->tick();
            if (window->clipPlayer()->isPlaying()) {
                window->clipPlayer()->tick();
                platform.finishOne();
            }
        }
    }

    std::vector<std::int16_t> played() const
    {
        std::vector<std::int16_t> samples;
        for (const auto &buffer : platform.played) {
            const std::size_t at = samples.size();
            samples.resize(at + buffer.size() / 2);
            std::memcpy(samples.data() + at, buffer.data(), buffer.size());
        }
        return samples;
    }

    QTemporaryDir dir;
    ManualClock clock{kT0};
    FakeWavePlatform platform;
    AudioFocus focus;
    std::unique_ptr<ReplayWindow> window;
};

// At 1x each transmission the playhead passes is heard from where the playhead is, out of the
// recording parts, across the roll-over; the map moves in step.
TEST_F(ReplayWindowTest, AtOneTimesTheAudioIsTheRecordingsSliceFromThePlayhead)
{
    window->showAt(kT0 + 11'500); // 1.5 s into the first: 0.5 s into the current part
    window->setPlaying(true);
    playFor(10'000);
    EXPECT_EQ(window->replayClock().position(), kT0 + 21'500);
    std::vector<std::int16_t> expected = countingUp(10'000 + 4000, 4000); // rest of the first
    const auto second = countingUp(10'000 + 8000, 8000);
    expected.insert(expected.end(), second.begin(), second.end());
    const auto heard = played();
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_EQ(heard, expected);
    EXPECT_LE(platform.mostDevicesOpen, 1);
    EXPECT_TRUE(platform.breaches.empty());
}

TEST_F(ReplayWindowTest, AboveOneTimesTheReplayIsSilent)
{
    window->showAt(kT0 + 9'000);
    window->setSpeed(5);
    window->setPlaying(true);
    playFor(1'000);
    EXPECT_EQ(window->replayClock().position(), kT0 + 14'000);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 0);
    // Back to 1x inside the second transmission: heard from the playhead on.
    window->seek(kT0 + 20'500);
    window->setSpeed(1);
    playFor(600);
    EXPECT_EQ(played(), countingUp(10'000 + 12'000, 4000));
}

// "Transmissions only" plays each at 1x with its audio and jumps over the time between.
TEST_F(ReplayWindowTest, TransmissionsOnlyJumpsFromOneToTheNext)
{
    window->showAt(kT0);
    window->setTransmissionsOnly(true);
    window->setPlaying(true);
    playFor(kTick);
    EXPECT_EQ(window->replayClock().position(), kT0 + 10'000) << "at its very start";
    playFor(2'100); // to the first one's end, a jump, and on
    EXPECT_GT(window->replayClock().position(), kT0 + 20'000);
    EXPECT_LT(window->replayClock().position(), kT0 + 21'000);
    playFor(2'000);
    EXPECT_EQ(window->replayClock().position(), kT0 + 30'000) << "to the end of the log";
    EXPECT_FALSE(window->replayClock().playing());
    EXPECT_EQ(played().size(), 16'000u + 8'000u);
}

// From a shift log row: the playhead at the transmission's start, its unit picked out, the
// rings where and as they were.
TEST_F(ReplayWindowTest, ShowingATransmissionPutsThePlayheadAtItsStart)
{
    window->resize(window->sizeHint());
    ASSERT_TRUE(window->showTransmission(2));
    EXPECT_EQ(window->replayClock().position(), kT0 + 20'000);
    EXPECT_FALSE(window->replayClock().playing());
    EXPECT_EQ(window->timeline().playhead(), kT0 + 20'000);
    EXPECT_FALSE(window->timeLabel().text().isEmpty());
    // Two rings, one highlighted: rim and ring each, and the highlight's circle.
    EXPECT_EQ(window->map().shapeCount(), 5);
    EXPECT_FALSE(window->showTransmission(99));

    window->seek(kT0 + 500); // before the first unit list
    EXPECT_EQ(window->map().shapeCount(), 0);
}

// The log grows while the window is open: a viewer started again after the first one logs on.
TEST_F(ReplayWindowTest, TakesInWhatIsLoggedWhileItIsOpen)
{
    {
        ManualClock later{kT0 + 35'000};
        shiftlog::LogWriter writer(later);
        QString error;
        ASSERT_TRUE(writer.open(dir.path(), 0, error)) << error.toStdString();
        writer.unitMoved({kT0 + 40'000, 0, GeoPosition{52.6, 5.6}});
        writer.transmissionEnded(transmission(1, 40'000, 41'000, 0, {}));
        writer.close();
    }
    window->readNewer(); // the window's clock has not passed the commit lag yet
    EXPECT_EQ(window->transmissions().all().size(), 2u);
    clock.advance(50'000);
    window->readNewer();
    EXPECT_EQ(window->replayClock().lastUtcMs(), kT0 + 41'000);
    EXPECT_EQ(window->transmissions().all().size(), 3u);
    const auto moment = window->history().at(kT0 + 45'000);
    EXPECT_TRUE(moment.positions[0]);
    EXPECT_FALSE(moment.positions[1]) << "the new run started with an empty map";
}

} // namespace
