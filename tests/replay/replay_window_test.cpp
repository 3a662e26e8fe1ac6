#include "audio/audio_focus.h"
#include "audio/clip_player.h"
#include "display/picture_box.h"
#include "fake_wave_platform.h"
#include "log/log_writer.h"
#include "replay/replay_window.h"
#include "replay/timeline_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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

// Everything works from the keyboard: Tab reaches every control, and the window's keys work
// wherever the focus is.
class ReplayKeyboardTest : public ReplayWindowTest
{
protected:
    void SetUp() override
    {
        ReplayWindowTest::SetUp();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The key goes where a user's would: to the control with the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), static_cast<Qt::Key>(key), modifiers);
    }

    QComboBox *speedBox() const { return window->findChild<QComboBox *>(); }
    QCheckBox *transmissionsOnlyBox() const { return window->findChild<QCheckBox *>(); }
    QPushButton *playButton() const { return window->findChild<QPushButton *>(); }
};

TEST_F(ReplayKeyboardTest, TabReachesEveryControlAndComesBack)
{
    const std::vector<QWidget *> expected = {&window->timeline(), playButton(), speedBox(),
                                             transmissionsOnlyBox()};
    QWidget *first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    std::vector<QWidget *> reached = {first};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_TRUE(std::is_permutation(reached.begin(), reached.end(), expected.begin()));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), reached.back());
    for (QWidget *control : expected)
        EXPECT_FALSE(control->accessibleDescription().isEmpty())
            << control->accessibleName().toStdString();
}

TEST_F(ReplayKeyboardTest, PlusAndMinusStepThroughTheSpeeds)
{
    speedBox()->setFocus();
    struct Row
    {
        Qt::Key key;
        int speed;
    };
    const Row rows[] = {{Qt::Key_Plus, 2},  {Qt::Key_Plus, 5},  {Qt::Key_Plus, 10},
                        {Qt::Key_Plus, 20}, {Qt::Key_Plus, 20}, {Qt::Key_Minus, 10},
                        {Qt::Key_Minus, 5}, {Qt::Key_Minus, 2}, {Qt::Key_Minus, 1},
                        {Qt::Key_Minus, 1}};
    for (const Row &row : rows) {
        press(row.key);
        EXPECT_EQ(window->replayClock().speed(), row.speed);
        EXPECT_EQ(speedBox()->currentData().toInt(), row.speed);
    }
    // Playing only the transmissions runs at 1x: the speed keys rest with the speed box.
    transmissionsOnlyBox()->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(window->replayClock().transmissionsOnly()) << "Space ticks the focused box";
    EXPECT_FALSE(window->replayClock().playing());
    press(Qt::Key_Plus);
    EXPECT_EQ(window->replayClock().speed(), 1);
}

// N and P land on a transmission's start; from inside one, P goes back to its own start.
TEST_F(ReplayKeyboardTest, NAndPStepFromTransmissionToTransmission)
{
    playButton()->setFocus();
    window->showAt(kT0);
    struct Row
    {
        std::int64_t from; // -1: where the last key left the playhead
        Qt::Key key;
        std::int64_t to;
    };
    const Row rows[] = {
        {-1, Qt::Key_N, kT0 + 10'000},
        {-1, Qt::Key_N, kT0 + 20'000},
        {-1, Qt::Key_N, kT0 + 20'000}, // none after the last
        {-1, Qt::Key_P, kT0 + 10'000},
        {-1, Qt::Key_P, kT0 + 10'000}, // none before the first
        {kT0 + 20'500, Qt::Key_P, kT0 + 20'000},
        {kT0 + 15'000, Qt::Key_P, kT0 + 10'000},
        {kT0 + 11'000, Qt::Key_N, kT0 + 20'000},
    };
    for (const Row &row : rows) {
        if (row.from >= 0)
            window->seek(row.from);
        press(row.key);
        EXPECT_EQ(window->replayClock().position(), row.to) << row.from << " " << row.key;
        EXPECT_EQ(window->timeline().playhead(), row.to);
    }
    // Playing goes on from the new start, heard from its first word.
    window->setPlaying(true);
    press(Qt::Key_P);
    EXPECT_TRUE(window->replayClock().playing());
    playFor(400);
    const auto heard = played();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard, countingUp(8'000, static_cast<int>(heard.size())));
}

TEST_F(ReplayKeyboardTest, TheTimeLineMovesThePlayheadAndSpacePlays)
{
    window->timeline().setFocus();
    window->seek(kT0 + 10'000);
    const std::int64_t first = window->replayClock().firstUtcMs();
    const std::int64_t last = window->replayClock().lastUtcMs();
    ASSERT_EQ(last, kT0 + 30'000);
    struct Row
    {
        Qt::Key key;
        std::int64_t to;
    };
    const Row rows[] = {{Qt::Key_Right, kT0 + 15'000}, {Qt::Key_Right, kT0 + 20'000},
                        {Qt::Key_Left, kT0 + 15'000},  {Qt::Key_End, last},
                        {Qt::Key_Right, last},         {Qt::Key_Home, first},
                        {Qt::Key_Left, first}};
    for (const Row &row : rows) {
        press(row.key);
        EXPECT_EQ(window->replayClock().position(), row.to) << row.key;
    }
    press(Qt::Key_Space);
    EXPECT_TRUE(window->replayClock().playing());
    playButton()->setFocus();
    press(Qt::Key_Space); // the focused button pauses, once
    EXPECT_FALSE(window->replayClock().playing());
}

TEST_F(ReplayKeyboardTest, CtrlWAndEscapeClose)
{
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        playButton()->setFocus();
        press(keys[0].key(), keys[0].keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << keys.toString().toStdString();
    }
}

} // namespace
