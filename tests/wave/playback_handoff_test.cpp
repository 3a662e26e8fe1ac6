// The hand-off of decoded buffers to stream 1 and the playback loop around PlayWave.
#include "audio/playback_handoff.h"
#include "fake_wave_platform.h"
#include "recording_message_box.h"
#include "wave/wave_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace kestrovin {
namespace {

using test::FakeWavePlatform;
using test::RecordingMessageBox;
using test::WaveCall;

constexpr std::size_t kBufferBytes = 800;

// Decoded buffer number n: 400 samples counting up from n * 400, so that any sample that is
// lost, doubled or out of place shows.
std::vector<std::uint8_t> decodedBuffer(int n)
{
    std::vector<std::uint8_t> bytes(kBufferBytes);
    for (std::size_t i = 0; i < kBufferBytes / 2; ++i) {
        const auto sample = static_cast<std::uint16_t>(n * 400 + static_cast<int>(i));
        bytes[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    return bytes;
}

class HandOffTest : public ::testing::Test
{
protected:
    void queue(int n, Flag enabled = kTrue)
    {
        handOff.QueueAudioBuffer(stream, enabled, pending, decodedBuffer(n));
    }

    FakeWavePlatform platform;
    RecordingMessageBox box;
    std::function<void()> onPump = [this] { platform.finishOne(); };
    WaveStream stream{platform, box, [this] { onPump(); }};
    int crossCleared = 0;
    PlaybackHandOff handOff{[this] { ++crossCleared; }, 0x1234};
    PendingChunk pending;
};

TEST_F(HandOffTest, SwitchedOffNothingReachesTheEngine)
{
    for (int n = 0; n < 50; ++n)
        queue(n, kFalse);
    EXPECT_EQ(stream.StreamInQueue(), 0);
    EXPECT_EQ(stream.writeSlot(1), 0);
    EXPECT_EQ(pending.length, 0);
    EXPECT_EQ(crossCleared, 0);
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(HandOffTest, FirstBufferIsHeldBackAndAnEmptyQueuePlaysNothing)
{
    queue(0);
    EXPECT_EQ(pending.length, 400);
    EXPECT_EQ(crossCleared, 1);
    EXPECT_EQ(stream.Playing, kFalse);
    EXPECT_FALSE(handOff.isPlaying());
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(HandOffTest, WhilePlayingBuffersAreAddedAndNoSecondLoopStarts)
{
    stream.Playing = kTrue;
    queue(0);
    queue(1);
    EXPECT_EQ(stream.StreamInQueue(), 1);
    EXPECT_EQ(stream.slotBytes(1, 0), 2 * kBufferBytes);
    EXPECT_EQ(pending.length, 0);
    EXPECT_EQ(crossCleared, 0);
    EXPECT_TRUE(platform.calls.empty());
}

struct SliceCase
{
    float timeSlice;
    std::size_t chunkBytes; // what stream 1 receives per chunk
    int heldAtEnd;          // buffers still held back when the last one has come
};

void PrintTo(const SliceCase &c, std::ostream *os)
{
    *os << c.timeSlice << " s";
}

class HandOffOrder : public HandOffTest, public ::testing::WithParamInterface<SliceCase>
{
};

// With the default 3200-byte device buffers, buffers go in pairs; with 800-byte ones a pair
// does not fit, and each buffer goes alone, one turn late.
TEST_P(HandOffOrder, EverySampleReachesStreamOneOnceAndInOrder)
{
    stream.InitACMCodec(1, GetParam().timeSlice);
    // Buffers keep arriving while PlayWave waits, as datagrams do; the device plays one
    // buffer per event turn, faster than they come, so playback stops and starts again.
    platform.playback = FakeWavePlatform::Playback::Pumped;
    constexpr int kBuffers = 40;
    int next = 0;
    int maxOpen = 0;
    onPump = [&] {
        EXPECT_TRUE(handOff.isPlaying());
        if (next < kBuffers)
            queue(next++);
        maxOpen = std::max(maxOpen, platform.devicesOpen);
        platform.finishOne();
    };
    while (next < kBuffers)
        queue(next++);
    EXPECT_FALSE(handOff.isPlaying());

    std::vector<std::uint8_t> played;
    for (const auto &buffer : platform.played) {
        EXPECT_EQ(buffer.size(), GetParam().chunkBytes);
        played.insert(played.end(), buffer.begin(), buffer.end());
    }
    std::vector<std::uint8_t> expected;
    for (int n = 0; n < kBuffers - GetParam().heldAtEnd; ++n) {
        const auto bytes = decodedBuffer(n);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(played, expected);
    EXPECT_EQ(pending.length, 400 * GetParam().heldAtEnd);
    EXPECT_EQ(maxOpen, 1);
    EXPECT_EQ(stream.Playing, kFalse);
    EXPECT_EQ(stream.StreamInQueue(), 0);
    EXPECT_TRUE(platform.breaches.empty());
}

INSTANTIATE_TEST_SUITE_P(TimeSlices, HandOffOrder,
                         ::testing::Values(SliceCase{0.2F, 2 * kBufferBytes, 0},
                                           SliceCase{0.05F, kBufferBytes, 1}),
                         [](const auto &info) {
                             const long ms = std::lround(info.param.timeSlice * 1000);
                             return "slice_" + std::to_string(ms) + "ms";
                         });

TEST_F(HandOffTest, ShutDownDuringPlaybackWindsDownAndClosesTheDevice)
{
    platform.playback = FakeWavePlatform::Playback::Pumped;
    for (int n = 0; n < 20; ++n) {
        stream.Playing = kTrue; // store without starting
        queue(n);
    }
    stream.Playing = kFalse;
    int turns = 0;
    onPump = [&] {
        if (++turns == 2)
            stream.Playing = kFalse; // what the window does when it is closed
        platform.finishOne();
    };
    handOff.StartPlayBack(stream);
    EXPECT_FALSE(handOff.isPlaying());
    EXPECT_EQ(platform.devicesOpen, 0);
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_LT(platform.played.size(), 10U);
    EXPECT_TRUE(platform.breaches.empty());
}

TEST_F(HandOffTest, BuffersArrivingWhileTheDeviceClosesArePlayedInTheSameLoop)
{
    // The ring runs dry after the first chunk; while the device plays it out, the next pair
    // arrives and finds stream 1 still queued.
    platform.playback = FakeWavePlatform::Playback::Pumped;
    int turns = 0;
    onPump = [&] {
        if (++turns == 1) {
            queue(2);
            queue(3);
        }
        platform.finishOne();
    };
    queue(0);
    queue(1);
    ASSERT_EQ(platform.played.size(), 2U);
    EXPECT_EQ(platform.played[1], [] {
        auto bytes = decodedBuffer(2);
        const auto next = decodedBuffer(3);
        bytes.insert(bytes.end(), next.begin(), next.end());
        return bytes;
    }());
    EXPECT_FALSE(stream.hasChunk(PlaybackHandOff::kStream));
    EXPECT_EQ(crossCleared, 2); // the held-back first buffer, then one loop for the rest
}

TEST_F(HandOffTest, FailingDeviceEndsThePlaybackLoop)
{
    platform.failCall(WaveCall::OpenOutput, mm::kNoDriver);
    queue(0);
    queue(1);
    EXPECT_EQ(box.messages.size(), 1U);
    EXPECT_EQ(stream.Playing, kFalse);
    EXPECT_EQ(stream.StreamInQueue(), 0);
    EXPECT_TRUE(stream.hasChunk(PlaybackHandOff::kStream)); // kept for the next attempt
}

TEST_F(HandOffTest, SmallChunkSizeTakesEachBufferDirectly)
{
    stream.InitACMCodec(1, 0.025F); // 400 bytes per device buffer
    stream.Playing = kTrue;
    queue(0);
    EXPECT_EQ(pending.length, 0);
    EXPECT_EQ(stream.slotBytes(1, 0), kBufferBytes);
}

// The engine reports through the hand-off, as the window wires it, on a clock the test moves.
class OutageTest : public ::testing::Test
{
protected:
    void queue(int n) { handOff.QueueAudioBuffer(stream, kTrue, pending, decodedBuffer(n)); }
    std::vector<std::uint8_t> pair(int n)
    {
        auto bytes = decodedBuffer(n);
        const auto next = decodedBuffer(n + 1);
        bytes.insert(bytes.end(), next.begin(), next.end());
        return bytes;
    }

    FakeWavePlatform platform;
    RecordingMessageBox box;
    std::chrono::steady_clock::time_point now{};
    PlaybackHandOff handOff{{}, 0, &box, [this] { return now; }};
    WaveStream stream{platform, handOff.engineMessages(), {}};
    PendingChunk pending;
};

TEST_F(OutageTest, OneMessagePerOutageAndPlaybackReturnsWithTheDevice)
{
    for (int attempt = 1; attempt <= 2; ++attempt)
        platform.failCall(WaveCall::OpenOutput, mm::kNoDriver, attempt);
    queue(0);
    queue(1);
    EXPECT_EQ(box.messages.size(), 1U);
    EXPECT_TRUE(handOff.deviceFailing());
    EXPECT_FALSE(stream.hasChunk(PlaybackHandOff::kStream)); // not left to play late

    // Until the retry is due, arriving audio is dropped and the device is left alone.
    for (int n = 2; n < 10; ++n)
        queue(n);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 1);
    EXPECT_FALSE(stream.hasChunk(PlaybackHandOff::kStream));
    EXPECT_EQ(pending.length, 0);

    now += PlaybackHandOff::kRetryInterval; // still failing: tried, not reported again
    queue(10);
    queue(11);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 2);
    EXPECT_EQ(box.messages.size(), 1U);

    now += PlaybackHandOff::kRetryInterval; // the device is back
    queue(12);
    queue(13);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 3);
    ASSERT_EQ(platform.played.size(), 1U);
    EXPECT_EQ(platform.played[0], pair(12));
    EXPECT_FALSE(handOff.deviceFailing());

    // A later outage is a new one, and is reported again.
    platform.failCall(WaveCall::Write, mm::kNoDriver, 2);
    queue(14);
    queue(15);
    EXPECT_EQ(box.messages.size(), 2U);
    EXPECT_EQ(box.messages[1].text.rfind("Error In waveOutWrite_x", 0), 0U) << box.messages[1].text;
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_TRUE(platform.breaches.empty());
}

TEST_F(HandOffTest, APrerollWaitsForItsChunksAndAFlushPlaysTheRest)
{
    handOff.setPreroll(4 * kBufferBytes);
    for (int n = 0; n < 3; ++n)
        queue(n);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 0);
    EXPECT_EQ(crossCleared, 0);
    queue(3); // two chunks in hand
    ASSERT_EQ(platform.played.size(), 2U);
    queue(4);
    queue(5);
    queue(6);
    EXPECT_EQ(platform.played.size(), 2U); // one chunk and a held-back buffer wait

    handOff.Flush(stream, kTrue, pending);
    ASSERT_EQ(platform.played.size(), 4U);
    EXPECT_EQ(platform.played[3], decodedBuffer(6));
    EXPECT_EQ(pending.length, 0);
    EXPECT_FALSE(stream.hasChunk(PlaybackHandOff::kStream));
    handOff.Flush(stream, kTrue, pending); // nothing left: no device opened
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 2);
}

// A backlog that comes at once (after a network hiccup) would add its whole length to the
// delay for as long as audio keeps coming: beyond the lag limit the oldest chunks go, down to
// the pre-roll, and what is left is the newest audio in order.
TEST_F(HandOffTest, ABacklogBeyondTheLagLimitDropsTheOldestAudio)
{
    constexpr std::size_t kPreroll = 4 * kBufferBytes;
    constexpr std::size_t kLagLimit = 6 * kBufferBytes;
    handOff.setPreroll(kPreroll);
    handOff.setLagLimit(kLagLimit);
    stream.Playing = kTrue; // a playback runs and waits for the device: chunks pile up
    auto waiting = [&] {
        return stream.queuedBytes(PlaybackHandOff::kStream) +
               static_cast<std::size_t>(pending.length) * 2;
    };
    constexpr int kBuffers = 200;
    for (int n = 0; n < kBuffers; ++n) {
        queue(n);
        ASSERT_LE(waiting(), kPreroll + kLagLimit) << "after buffer " << n;
    }
    EXPECT_GE(waiting(), kPreroll);
    EXPECT_EQ(handOff.droppedBytes(), kBuffers * kBufferBytes - waiting());

    // What waits is the newest audio, whole and in order, up to the held-back buffer.
    const int first = kBuffers - static_cast<int>(waiting() / kBufferBytes);
    stream.Playing = kFalse;
    handOff.Flush(stream, kTrue, pending);
    std::vector<std::uint8_t> played;
    for (const auto &buffer : platform.played)
        played.insert(played.end(), buffer.begin(), buffer.end());
    std::vector<std::uint8_t> newest;
    for (int n = first; n < kBuffers; ++n) {
        const auto bytes = decodedBuffer(n);
        newest.insert(newest.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(played, newest);
}

// Under the limit nothing is dropped, and without a limit nothing ever is.
TEST_F(HandOffTest, NothingIsDroppedUnderTheLagLimitOrWithoutOne)
{
    for (const std::size_t limit : {std::size_t{0}, 12 * kBufferBytes}) {
        SCOPED_TRACE(limit);
        WaveStream engine{platform, box, {}};
        PlaybackHandOff live{{}, 0};
        PendingChunk held;
        live.setPreroll(4 * kBufferBytes);
        live.setLagLimit(limit);
        engine.Playing = kTrue;
        const int buffers = limit == 0 ? 1000 : 16;
        for (int n = 0; n < buffers; ++n)
            live.QueueAudioBuffer(engine, kTrue, held, decodedBuffer(n));
        EXPECT_EQ(live.droppedBytes(), 0U);
    }
}

} // namespace
} // namespace kestrovin
