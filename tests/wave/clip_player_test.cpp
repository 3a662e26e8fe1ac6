/*
 * Tests ClipPlayer on FakeWavePlatform in pumped mode, where a buffer finishes only when the test
 * calls finishOne. The fixture writes two recording parts and a slice list that crosses from one
 * to the other. It also builds the samples the slices should yield and registers live listening
 * with AudioFocus through a mute callback and an is-open query. Each test calls play or
 * playSamples, drives the player with tick, and then checks the samples written, the End reported
 * and the devices left open. It also checks the fake's recorded rule breaches and whether live
 * listening is still muted.
 */
#include "audio/clip_player.h"
#include "fake_wave_platform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>

using namespace kestrovin;
using kestrovin::test::FakeWavePlatform;
using kestrovin::test::WaveCall;
using End = ClipPlayer::End;

namespace {

// Bounds every tick loop, so a player that never ends fails the test instead of hanging it.
constexpr int kTickLimit = 10'000;

// A recording part of `count` samples whose values count up from `first`, with its header's
// sizes left at 0 as they are while the part is recorded.
void writePart(const std::string &path, std::int16_t first, std::size_t count)
{
    static const std::uint8_t header[44] = {
        'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
        ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
        0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    for (std::size_t i = 0; i < count; ++i) {
        // With first 10'000 and count 2'000 the largest value is 11'999, well inside int16_t.
        const auto s = static_cast<std::int16_t>(first + static_cast<std::int16_t>(i));
        // Written in host byte order; played() reads the buffers back the same way.
        out.write(reinterpret_cast<const char *>(&s), 2);
    }
}

class ClipPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // kept.wav holds samples 0…5999 and current.wav holds 10000…11999.
        writePart(file("kept.wav"), 0, 6'000);
        writePart(file("current.wav"), 10'000, 2'000);
        // Across a roll-over: the end of the kept part, then the start of the current one.
        slices = {{file("kept.wav"), 1'500, 4'500}, {file("current.wav"), 0, 1'300}};
        for (int i = 1'500; i < 6'000; ++i)
            expected.push_back(static_cast<std::int16_t>(i));
        for (int i = 0; i < 1'300; ++i)
            expected.push_back(static_cast<std::int16_t>(10'000 + i));
        // With liveOpen false, live listening's output counts as closed, so the clip may open its
        // own at once.
        focus.setLive({[this](bool muted) { liveMuted = muted; }, [this] { return liveOpen; }});
        platform.playback = FakeWavePlatform::Playback::Pumped;
    }

    std::string file(const char *name) const { return dir.filePath(name).toStdString(); }

    bool start()
    {
        std::string message;
        // A refused play returns false and fills message; every end of the clip is appended to
        // ends.
        const bool started = player.play(
            slices,
            [this](End end, const std::string &text) {
                ends.push_back({end, text});
            },
            message);
        EXPECT_TRUE(started) << message;
        return started;
    }

    // Ticks, with the device playing one buffer between two ticks, until the clip ends.
    void playOut()
    {
        for (int i = 0; i < kTickLimit && player.isPlaying(); ++i) {
            player.tick();
            platform.finishOne();
        }
    }

    std::vector<std::int16_t> played() const
    {
        std::vector<std::int16_t> samples;
        // Each buffer holds bytes, two per sample, and the buffers are joined in the order the
        // device played them.
        for (const auto &buffer : platform.played) {
            const std::size_t at = samples.size();
            samples.resize(at + buffer.size() / 2);
            std::memcpy(samples.data() + at, buffer.data(), buffer.size());
        }
        return samples;
    }

    QTemporaryDir dir;
    FakeWavePlatform platform;
    AudioFocus focus;
    // Declared after platform and focus, so it is built after them and destroyed before them.
    ClipPlayer player{platform, focus};
    bool liveMuted = false;
    bool liveOpen = false;
    std::vector<audio_export::Slice> slices;
    std::vector<std::int16_t> expected;
    std::vector<std::pair<End, std::string>> ends;
};

} // namespace

TEST_F(ClipPlayerTest, PlaysTheSlicesInOrderAndGivesTheOutputBack)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(liveMuted);
    // play() only mutes live listening; the device is opened on the first tick.
    EXPECT_EQ(platform.devicesOpen, 0); // opened by the first tick, not by play()
    player.tick();
    EXPECT_EQ(platform.devicesOpen, 1);
    // The first tick queues all kBuffers buffers at once.
    EXPECT_EQ(platform.held(), static_cast<std::size_t>(ClipPlayer::kBuffers));
    player.tick(); // the device has finished nothing: nothing more is written
    EXPECT_EQ(platform.count(WaveCall::Write), ClipPlayer::kBuffers);

    playOut();
    EXPECT_EQ(played(), expected);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, End::Played);
    EXPECT_EQ(platform.devicesOpen, 0);
    // breaches holds the rules of the wave API that the fake saw broken.
    EXPECT_TRUE(platform.breaches.empty()) << platform.breaches.front();
    EXPECT_FALSE(liveMuted);
    EXPECT_FALSE(focus.clipHolds());
}

TEST_F(ClipPlayerTest, WaitsUntilLiveListeningHasClosedItsOutput)
{
    liveOpen = true;
    ASSERT_TRUE(start());
    for (int i = 0; i < 10; ++i)
        player.tick();
    // While live listening reports its output open, no tick may open another.
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 0);
    liveOpen = false; // live listening played out what its device held
    playOut();
    EXPECT_EQ(played(), expected);
    // The fake never saw two outputs open at once.
    EXPECT_EQ(platform.mostDevicesOpen, 1);

    // An output that never comes free: the clip gives up and says so.
    liveOpen = true;
    ASSERT_TRUE(start());
    // One tick more than kFocusWaitTicks, so the wait runs out on the last of them.
    for (int i = 0; i <= ClipPlayer::kFocusWaitTicks; ++i)
        player.tick();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].first, End::Failed);
    EXPECT_NE(ends[1].second.find("busy"), std::string::npos);
    EXPECT_FALSE(liveMuted);
}

TEST_F(ClipPlayerTest, StopsAtOnceAndLetsGoOfEverything)
{
    ASSERT_TRUE(start());
    player.tick();
    platform.finishOne();
    player.tick();
    player.stop();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, End::Stopped);
    // Stopping resets the device once, which returns the buffers still queued before it closes.
    EXPECT_EQ(platform.count(WaveCall::Reset), 1);
    EXPECT_EQ(platform.devicesOpen, 0);
    EXPECT_TRUE(platform.breaches.empty()) << platform.breaches.front();
    EXPECT_FALSE(liveMuted);
    player.stop(); // once only
    EXPECT_EQ(ends.size(), 1u);

    // Destroyed mid-clip: the device is let go safely too.
    {
        // No end callback is given, so only the device release and the unmuting can be checked.
        ClipPlayer other(platform, focus);
        std::string message;
        ASSERT_TRUE(other.play(slices, {}, message));
        other.tick();
    }
    EXPECT_EQ(platform.devicesOpen, 0);
    EXPECT_TRUE(platform.breaches.empty()) << platform.breaches.front();
    EXPECT_FALSE(liveMuted);
}

TEST_F(ClipPlayerTest, FailuresAreReportedAndLeaveNothingOpen)
{
    const struct
    {
        const char *what;
        WaveCall call;
        int occurrence;
        const char *message;
    } cases[] = {
        {"no output device", WaveCall::OpenOutput, 1, "cannot be opened: device already allocated"},
        {"a buffer cannot be prepared", WaveCall::PrepareHeader, 3, "cannot be opened"},
        {"the device fails mid-clip", WaveCall::Write, 6, "stopped playing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fake per case keeps call counts and injected failures apart, but focus is
        // shared, so each case must release it.
        FakeWavePlatform failing;
        failing.playback = FakeWavePlatform::Playback::Pumped;
        // The given occurrence of that call fails with mm::kAllocated.
        failing.failCall(c.call, mm::kAllocated, c.occurrence);
        ClipPlayer clip(failing, focus);
        std::vector<std::pair<End, std::string>> got;
        std::string message;
        ASSERT_TRUE(clip.play(
            slices,
            [&](End end, const std::string &text) {
                got.push_back({end, text});
            },
            message));
        for (int i = 0; i < kTickLimit && clip.isPlaying(); ++i) {
            clip.tick();
            failing.finishOne();
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, End::Failed);
        EXPECT_NE(got[0].second.find(c.message), std::string::npos) << got[0].second;
        EXPECT_EQ(failing.devicesOpen, 0);
        EXPECT_TRUE(failing.breaches.empty()) << failing.breaches.front();
        EXPECT_FALSE(liveMuted);
    }

    // Stretches that cannot be read are refused before anything is opened or muted.
    std::string message;
    // 1'000 + 1'001 = 2'001 samples are asked of a part that holds 2'000, so play refuses.
    EXPECT_FALSE(player.play({{file("current.wav"), 1'000, 1'001}}, {}, message));
    EXPECT_NE(message.find("holds 2000 samples"), std::string::npos) << message;
    EXPECT_FALSE(liveMuted);
    // A refused play leaves nothing for tick to open.
    player.tick();
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 0);
}

// A sound from memory (an alert's chime) and a clip of the recording started while it plays:
// the clip waits for the chime's output to close, and live listening stays muted until both
// are done.
TEST_F(ClipPlayerTest, TwoClipsTakeTheOutputInTurnAndLiveListeningWaitsForBoth)
{
    ClipPlayer chime{platform, focus};
    std::vector<std::int16_t> sound(2'500);
    // The chime's samples are −1, −2, … −2500, so they cannot be mistaken for the clip's
    // non-negative samples.
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::int16_t>(-1 - static_cast<int>(i));
    std::vector<End> chimeEnds;
    chime.playSamples(sound, [&](End end, const std::string &) { chimeEnds.push_back(end); });
    EXPECT_TRUE(liveMuted);
    chime.tick();
    ASSERT_EQ(platform.devicesOpen, 1);

    ASSERT_TRUE(start());
    player.tick();
    // Still only the chime's device; the clip has not opened its own.
    EXPECT_EQ(platform.devicesOpen, 1); // the clip waits for the chime's output

    bool liveHeardMeanwhile = false;
    for (int i = 0; i < kTickLimit && (chime.isPlaying() || player.isPlaying()); ++i) {
        chime.tick();
        player.tick();
        platform.finishOne();
        // Checked only while either player is still playing; once both are done, live listening is
        // meant to be unmuted.
        if (chime.isPlaying() || player.isPlaying())
            liveHeardMeanwhile = liveHeardMeanwhile || !liveMuted;
    }
    EXPECT_FALSE(liveHeardMeanwhile);
    EXPECT_FALSE(liveMuted);
    EXPECT_FALSE(focus.clipHolds());
    EXPECT_EQ(platform.mostDevicesOpen, 1);
    EXPECT_TRUE(platform.breaches.empty()) << platform.breaches.front();
    EXPECT_EQ(chimeEnds, std::vector<End>{End::Played});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, End::Played);

    // The chime held the output first, so its samples must come before all of the clip's.
    std::vector<std::int16_t> both = sound;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(played(), both);
}
