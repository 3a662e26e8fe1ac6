// PlayWave against the scripted device: the play cycle, winding down, and every failure.
#include "fake_wave_platform.h"
#include "recording_message_box.h"
#include "wave/wave_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace kestrovin {
namespace {

using test::FakeWavePlatform;
using test::RecordingMessageBox;
using test::WaveCall;

using Bytes = std::vector<std::uint8_t>;

// A chunk whose bytes tell it apart from every other chunk.
Bytes chunk(int number, std::size_t bytes = 800)
{
    // Byte i of chunk n is n * 7 + i cut to 8 bits: chunk 1 starts 7, 8, 9 and chunk 2 starts 14,
    // 15, 16, so chunks 0 to 255 all differ, while n and n + 256 give the same bytes.
    Bytes data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(number * 7 + static_cast<int>(i));
    return data;
}

// Which chunk each played buffer is (-1 for none), so that failures print short.
std::vector<int> ids(const std::vector<Bytes> &buffers)
{
    std::vector<int> out;
    for (const Bytes &buffer : buffers) {
        int id = -1;
        // Tries each k from 0 to 599 at the buffer's own length and keeps the first match; a cut
        // or mixed buffer stays -1, and since chunks repeat every 256 numbers the lowest match is
        // reported.
        for (int k = 0; k < 600 && id < 0; ++k) {
            if (buffer == chunk(k, buffer.size()))
                id = k;
        }
        out.push_back(id);
    }
    return out;
}

std::vector<int> range(int first, int count)
{
    std::vector<int> out(static_cast<std::size_t>(count));
    // range(0, 3) gives {0, 1, 2}, the form compared with ids(...).
    std::iota(out.begin(), out.end(), first);
    return out;
}

// The label each message names: the text between "Error In " and " rc=".
std::vector<std::string> labels(const RecordingMessageBox &box)
{
    std::vector<std::string> out;
    for (const auto &[text, caption] : box.messages) {
        const std::size_t start = std::string("Error In ").size();
        // If a text lacks rc=, find returns npos and substr keeps everything after the prefix.
        out.push_back(text.substr(start, text.find(" rc=") - start));
    }
    return out;
}

class PlayWaveTest : public ::testing::Test
{
protected:
    void store(int first, int count, std::size_t bytes = 800)
    {
        for (int k = first; k < first + count; ++k)
            stream.SaveStreamBuffer(1, chunk(k, bytes));
    }

    FakeWavePlatform platform;
    RecordingMessageBox box;
    int pumps = 0;
    // Declared before stream so it exists when stream is built; the stream's callback calls it
    // through the lambda, so a test can replace onPump afterwards. By default each wait plays one
    // buffer of a Pumped device.
    std::function<void()> onPump = [this] { platform.finishOne(); };
    WaveStream stream{platform, box, [this] {
                          ++pumps;
                          onPump();
                      }};
};

TEST_F(PlayWaveTest, EmptyRingOpensAndClosesTheDeviceQuietly)
{
    stream.SaveStreamBuffer(1, Bytes(2)); // too short to count as a chunk
    EXPECT_FALSE(stream.PlayWave(0, 1));
    EXPECT_TRUE(box.messages.empty());
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 1);
    EXPECT_EQ(platform.count(WaveCall::CloseOutput), 1);
    EXPECT_EQ(platform.count(WaveCall::Write), 0);
    EXPECT_EQ(platform.devicesOpen, 0);
}

TEST_F(PlayWaveTest, OneChunkPlaysWithItsOwnLengthBeforeTheDeviceCloses)
{
    platform.playback = FakeWavePlatform::Playback::Pumped;
    // A 3-byte chunk shows that the device buffer takes the chunk's own length, not a fixed size.
    stream.SaveStreamBuffer(1, chunk(1, 3));
    EXPECT_TRUE(stream.PlayWave(0, 1));
    EXPECT_EQ(platform.played, (std::vector<Bytes>{chunk(1, 3)}));
    // The streamed message is only built when the expectation fails, that is when breaches has an
    // entry, so front() is never called on an empty vector.
    EXPECT_TRUE(platform.breaches.empty()) << platform.breaches.front();
    EXPECT_TRUE(box.messages.empty());
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_EQ(platform.devicesOpen, 0);
}

TEST_F(PlayWaveTest, PlaysTheRingInOrderWhileHoldingTheDevice)
{
    store(0, 7);
    onPump = [this] {
        EXPECT_EQ(stream.PlayDeviceFree, kFalse);
        platform.finishOne();
    };
    platform.playback = FakeWavePlatform::Playback::Pumped;
    stream.Playing = kTrue;
    EXPECT_TRUE(stream.PlayWave(0, 1));
    EXPECT_EQ(ids(platform.played), range(0, 7));
    EXPECT_EQ(stream.readSlot(1), 7);
    EXPECT_TRUE(platform.breaches.empty());
}

TEST_F(PlayWaveTest, ChunksStoredDuringAWaitPlayInTheSameCallWithoutAGap)
{
    platform.playback = FakeWavePlatform::Playback::Pumped;
    store(0, 2);
    int next = 2;
    onPump = [&] {
        // The device always has a buffer queued while the owner's events run.
        EXPECT_GE(platform.held(), 1U);
        EXPECT_FALSE(stream.PlayWave(0, 1)); // no second playback from inside the first
        if (next < 10)
            stream.SaveStreamBuffer(1, chunk(next++));
        platform.finishOne();
    };
    stream.Playing = kTrue;
    EXPECT_TRUE(stream.PlayWave(0, 1));
    EXPECT_EQ(ids(platform.played), range(0, 10));
    // One open shows that chunks 2 to 9, stored during waits, were played on the device that was
    // already open.
    EXPECT_EQ(platform.count(WaveCall::OpenOutput), 1);
}

TEST_F(PlayWaveTest, ClearingPlayingEndsAfterThePairAndPlaysOutTheDevice)
{
    // The flag is looked at after every second buffer; the buffer still in the device is
    // played before the device closes.
    for (int clearAtPump : {1, 2}) {
        SCOPED_TRACE(clearAtPump);
        // A fresh platform, message box and stream for each pass keep counts and played from the
        // previous pass.
        FakeWavePlatform device;
        device.playback = FakeWavePlatform::Playback::Pumped;
        RecordingMessageBox messages;
        int count = 0;
        // The callback refers to owner, which it may because the callback first runs inside
        // PlayWave, after owner exists.
        WaveStream owner(device, messages, [&] {
            if (++count == clearAtPump)
                owner.Playing = kFalse;
            device.finishOne();
        });
        for (int k = 0; k < 10; ++k)
            owner.SaveStreamBuffer(1, chunk(k));
        owner.Playing = kTrue;
        EXPECT_TRUE(owner.PlayWave(0, 1));
        // Both clearing points give the same three chunks.
        EXPECT_EQ(ids(device.played), range(0, 3));
        EXPECT_EQ(owner.readSlot(1), 3); // the rest stays in the ring
        EXPECT_EQ(owner.PlayDeviceFree, kTrue);
        EXPECT_EQ(device.devicesOpen, 0);
        EXPECT_TRUE(device.breaches.empty());
    }
}

TEST_F(PlayWaveTest, OverlongChunkIsCutToTheDeviceBuffer)
{
    // With Instant playback and a single 4000-byte chunk, only its first 3200 bytes reach the
    // device, in one buffer.
    store(0, 1, 4000);
    EXPECT_TRUE(stream.PlayWave(0, 1));
    ASSERT_EQ(platform.played.size(), 1U);
    const Bytes whole = chunk(0, 4000);
    EXPECT_EQ(platform.played[0], Bytes(whole.begin(), whole.begin() + 3200));
}

TEST_F(PlayWaveTest, DeviceThatWillNotCloseIsKeptForGood)
{
    store(0, 1);
    // Code 4 at the first close: the fake returns it before checking held buffers, so the stream
    // keeps the device, and heldPlaybacks counts it.
    platform.failCall(WaveCall::CloseOutput, 4);
    EXPECT_FALSE(stream.PlayWave(0, 1));
    EXPECT_EQ(labels(box), (std::vector<std::string>{"waveOutClose"}));
    EXPECT_EQ(stream.PlayDeviceFree, kFalse);
    EXPECT_EQ(stream.heldPlaybacks(), 1U);
    EXPECT_EQ(ids(platform.played), range(0, 1));
}

// A failure in the loop while the other buffer is still queued: the device must let go of it
// before the buffers are freed, whether or not stopping the device works.
TEST_F(PlayWaveTest, ReleasePathNeverFreesABufferTheDeviceHolds)
{
    for (const bool resetFails : {false, true}) {
        SCOPED_TRACE(resetFails);
        FakeWavePlatform device;
        device.playback = FakeWavePlatform::Playback::Pumped;
        // When reset fails, the fake's finishAll never runs, so held() reaching 0 means the stream
        // let the pump play the queued buffer out; the failed reset itself gives no message.
        if (resetFails)
            device.failCall(WaveCall::Reset, 1);
        device.failCall(WaveCall::Write, 33, 2);
        RecordingMessageBox messages;
        WaveStream owner(device, messages, [&] { device.finishOne(); });
        for (int k = 0; k < 3; ++k)
            owner.SaveStreamBuffer(1, chunk(k));
        EXPECT_FALSE(owner.PlayWave(0, 1));
        EXPECT_EQ(labels(messages), (std::vector<std::string>{"waveOutWrite"}));
        EXPECT_TRUE(device.breaches.empty()) << device.breaches.front();
        EXPECT_EQ(device.held(), 0U);
        EXPECT_EQ(device.devicesOpen, 0);
        EXPECT_EQ(owner.PlayDeviceFree, kTrue);
    }
}

// One scripted failure: call and occurrence go to failCall, messages are the expected labels in
// report order, result is PlayWave's return, played the number of buffers the device played and
// deviceFree the expected PlayDeviceFree.
struct FailureCase
{
    const char *name;
    WaveCall call;
    int occurrence;
    std::vector<std::string> messages;
    bool result;
    std::size_t played;
    bool deviceFree;
};

// gtest prints a parameter through PrintTo, so failures show the case name instead of raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlayWaveFailure : public ::testing::TestWithParam<FailureCase>
{
};

// Three chunks in the ring and a device that plays at once; one call fails with code 1.
TEST_P(PlayWaveFailure, ReportsAndCarriesOnOrReleases)
{
    const FailureCase &c = GetParam();
    FakeWavePlatform platform;
    RecordingMessageBox box;
    // Default Instant playback and an empty callback: each buffer is played at its write, so no
    // wait is needed.
    WaveStream stream(platform, box, [] {});
    for (int k = 0; k < 3; ++k)
        stream.SaveStreamBuffer(1, chunk(k));
    stream.Playing = kTrue;
    // Code mm::kError with system error 5; the expected text below shows that code as 1 and 5 as
    // LastDllError.
    platform.failCall(c.call, mm::kError, c.occurrence, 5);

    EXPECT_EQ(stream.PlayWave(0, 1), c.result);
    EXPECT_EQ(labels(box), c.messages);
    EXPECT_EQ(platform.played.size(), c.played);
    EXPECT_EQ(stream.PlayDeviceFree, c.deviceFree ? kTrue : kFalse);
    EXPECT_TRUE(platform.breaches.empty());
    // Only the first message's text is checked for the code and the system error.
    if (!box.messages.empty()) {
        const std::string &text = box.messages.front().text;
        EXPECT_NE(text.find(" rc=  1 MSG= Unspecified Error. LastDllError= 5 Source= \r\n"),
                  std::string::npos)
            << text;
    }
}

using L = std::vector<std::string>;
// The name lambda turns each case's name into the test name, so names must stay unique and usable
// as identifiers. Where a kind has cases with occurrence 1 and 2, the occurrence picks which of
// the stream's calls of that kind fails; only Close leaves the device held, and only
// DeviceUnprepareIsNotReported yields no message.
INSTANTIATE_TEST_SUITE_P(
    EveryLabel, PlayWaveFailure,
    ::testing::Values(
        FailureCase{"Open", WaveCall::OpenOutput, 1, L{"waveOutOpen"}, false, 0, true},
        FailureCase{"PrepareFirst", WaveCall::PrepareHeader, 1, L{"waveOutPrepareHeader"}, false, 0,
                    true},
        FailureCase{"PrepareSecond", WaveCall::PrepareHeader, 2, L{"waveOutPrepareHeader"}, false,
                    0, true},
        // Every later converter call fails too; the first conversion ends playback.
        FailureCase{"ConverterOpen", WaveCall::OpenConverter, 1,
                    L{"acmStreamOpen", "acmStreamSize", "acmStreamSize", "acmStreamPrepareHeader",
                      "acmStreamPrepareHeader_x", "acmStreamConvert"},
                    false, 1, true},
        FailureCase{"SizeSecond", WaveCall::Size, 1, L{"acmStreamSize"}, true, 3, true},
        FailureCase{"SizeFirst", WaveCall::Size, 2, L{"acmStreamSize"}, true, 3, true},
        // An unprepared converter header then fails its conversion.
        FailureCase{"PrepareConverterSecond", WaveCall::PrepareConverterHeader, 1,
                    L{"acmStreamPrepareHeader", "acmStreamConvert"}, false, 1, true},
        FailureCase{"PrepareConverterFirst", WaveCall::PrepareConverterHeader, 2,
                    L{"acmStreamPrepareHeader_x", "acmStreamConvert_x"}, false, 2, true},
        FailureCase{"WriteFirst", WaveCall::Write, 1, L{"waveOutWrite_x"}, false, 0, true},
        FailureCase{"ConvertSecond", WaveCall::Convert, 1, L{"acmStreamConvert"}, false, 1, true},
        FailureCase{"WriteSecond", WaveCall::Write, 2, L{"waveOutWrite"}, false, 1, true},
        FailureCase{"ConvertFirst", WaveCall::Convert, 2, L{"acmStreamConvert_x"}, false, 2, true},
        FailureCase{"WriteFirstAgain", WaveCall::Write, 3, L{"waveOutWrite_x"}, false, 2, true},
        FailureCase{"UnprepareConverterFirst", WaveCall::UnprepareConverterHeader, 1,
                    L{"acmStreamUnprepareHeader_x"}, true, 3, true},
        FailureCase{"UnprepareConverterSecond", WaveCall::UnprepareConverterHeader, 2,
                    L{"acmStreamUnprepareHeader"}, true, 3, true},
        FailureCase{"ConverterClose", WaveCall::CloseConverter, 1, L{"acmStreamClose"}, true, 3,
                    true},
        FailureCase{"DeviceUnprepareIsNotReported", WaveCall::UnprepareHeader, 1, L{}, true, 3,
                    true},
        FailureCase{"Close", WaveCall::CloseOutput, 1, L{"waveOutClose"}, false, 3, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrovin
