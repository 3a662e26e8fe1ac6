// The wave engine's store and queue, its waits and its error messages.
#include "fake_wave_platform.h"
#include "recording_message_box.h"
#include "wave/audio_error.h"
#include "wave/wave_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrovin {
namespace {

using test::FakeWavePlatform;
using test::RecordingMessageBox;

// A chunk of the given size with every byte set to fill; the store refuses sizes of two bytes or
// fewer.
std::vector<std::uint8_t> chunk(std::size_t bytes, std::uint8_t fill)
{
    return std::vector<std::uint8_t>(bytes, fill);
}

// Gives every test a WaveStream wired to a fake platform and a recording message box. The pump
// callback forwards to onPump, so a test can swap in its own pump after the stream has been built.
class WaveStreamTest : public ::testing::Test
{
protected:
    // Reads places 1 to kQueuePlaces and trims only the trailing zeros, so streams 1 and 3 read as
    // {1, 3}, while a zero left between them would stay visible as a gap.
    std::vector<std::int32_t> queue() const
    {
        std::vector<std::int32_t> places;
        for (int place = 1; place <= WaveStream::kQueuePlaces; ++place)
            places.push_back(stream.queuePlace(place));
        while (!places.empty() && places.back() == 0)
            places.pop_back();
        return places;
    }

    FakeWavePlatform platform;
    RecordingMessageBox box;
    std::function<void()> onPump = [] {};
    // Declared after platform, box and onPump because members are initialised in declaration
    // order, and the stream needs all three when it is constructed.
    WaveStream stream{platform, box, [this] { onPump(); }};
};

// The default chunk of 3200 bytes is 0.2 s at 16000 bytes per second.
TEST_F(WaveStreamTest, StartsIdleWithTheDefaultTimeSlice)
{
    EXPECT_EQ(stream.Recording, kFalse);
    EXPECT_EQ(stream.RecDeviceFree, kTrue);
    EXPECT_EQ(stream.Playing, kFalse);
    EXPECT_EQ(stream.PlayDeviceFree, kTrue);
    EXPECT_EQ(stream.waveChunkSize, 3200);
    EXPECT_EQ(stream.waveCodec, 1);
    EXPECT_EQ(stream.TIMESLICE, 0.2F);
    EXPECT_EQ(stream.StreamInQueue(), 0);
    EXPECT_EQ(stream.writeSlot(1), 0);
    EXPECT_EQ(stream.readSlot(1), 0);
}

// Chunk bytes are the time slice times 16000, rounded half to even: 62.5 gives 62 and 187.5 gives
// 188. A negative slice gives 0, and the codec is stored as given on every call.
TEST_F(WaveStreamTest, ChunkSizeRoundsHalvesToEven)
{
    struct Case
    {
        float timeSlice;
        std::int32_t bytes;
    };
    // 2^-8 s is 62.5 bytes and 3 * 2^-8 s is 187.5 bytes, both exact in single precision.
    for (const Case c :
         {Case{0.2F, 3200}, Case{0.00390625F, 62}, Case{0.01171875F, 188}, Case{-1.0F, 0}}) {
        stream.InitACMCodec(7, c.timeSlice);
        EXPECT_EQ(stream.waveChunkSize, c.bytes) << c.timeSlice;
        EXPECT_EQ(stream.waveCodec, 7);
    }
}

// Adding a stream that is already queued still returns true but adds no second entry. Removing one
// from the middle moves the later ones forward, and StreamInQueue reports place 1, which is 0 once
// the queue is empty.
TEST_F(WaveStreamTest, QueueKeepsEachStreamOnceWithoutGaps)
{
    EXPECT_EQ(stream.AddStreamToQueue(1), true);
    EXPECT_EQ(stream.AddStreamToQueue(1), true);
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{1}));

    stream.AddStreamToQueue(2);
    stream.AddStreamToQueue(3);
    stream.RemoveStreamFromQueue(2);
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{1, 3}));
    stream.RemoveStreamFromQueue(9); // not queued: nothing changes
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{1, 3}));
    stream.RemoveStreamFromQueue(1);
    EXPECT_EQ(queue(), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(stream.StreamInQueue(), 3);
    stream.RemoveStreamFromQueue(3);
    EXPECT_EQ(stream.StreamInQueue(), 0);
}

// Thirty-two places: a 33rd new stream gets nullopt, while re-adding a stream that is already
// queued still returns true. After two removals 30 streams remain, so place 31 reads 0.
TEST_F(WaveStreamTest, FullQueueRefusesANewStreamButAcceptsAQueuedOne)
{
    std::vector<std::int32_t> all;
    for (std::int16_t s = 1; s <= 32; ++s) {
        EXPECT_EQ(stream.AddStreamToQueue(s), true);
        all.push_back(s);
    }
    EXPECT_EQ(stream.AddStreamToQueue(33), std::nullopt);
    EXPECT_EQ(stream.AddStreamToQueue(17), true);
    EXPECT_EQ(queue(), all);

    stream.RemoveStreamFromQueue(32);
    all.pop_back();
    EXPECT_EQ(queue(), all);
    stream.RemoveStreamFromQueue(1);
    all.erase(all.begin());
    EXPECT_EQ(queue(), all);
    EXPECT_EQ(stream.queuePlace(31), 0);
}

// Chunk k is 3 + k bytes, so slot 500 holds 503 bytes and the write slot wraps to 0. The next
// chunk finds slot 0 still unread and is dropped, which leaves its 3 bytes and the write slot in
// place.
TEST_F(WaveStreamTest, RingHolds501ChunksAndDropsTheNext)
{
    for (int k = 0; k < WaveStream::kSlotCount; ++k)
        stream.SaveStreamBuffer(1, chunk(3 + static_cast<std::size_t>(k), 1));
    EXPECT_EQ(stream.slotBytes(1, 500), 3U + 500U);
    EXPECT_EQ(stream.writeSlot(1), 0); // wrapped after slot 500

    stream.SaveStreamBuffer(1, chunk(900, 2));
    EXPECT_EQ(stream.slotBytes(1, 0), 3U); // the 502nd was dropped
    EXPECT_EQ(stream.writeSlot(1), 0);
    EXPECT_EQ(stream.slotBytes(2, 0), 0U); // other streams are separate rings
}

// The 2-byte chunk and the empty one both leave the write slot at 0; 3 bytes is the smallest chunk
// that is stored.
TEST_F(WaveStreamTest, ChunksOfTwoBytesOrFewerAreNotStored)
{
    // Such a chunk would read as a free slot and stop the reader in front of later chunks.
    stream.SaveStreamBuffer(1, chunk(2, 9));
    stream.SaveStreamBuffer(1, {});
    EXPECT_EQ(stream.writeSlot(1), 0);
    stream.SaveStreamBuffer(1, chunk(3, 9));
    EXPECT_EQ(stream.slotBytes(1, 0), 3U);
    EXPECT_EQ(stream.writeSlot(1), 1);
}

// Streams 0 and 33 lie outside 1 to 32: saving is ignored, and PlayWave returns false without any
// platform call.
TEST_F(WaveStreamTest, StreamNumbersOutsideTheTableAreIgnored)
{
    stream.SaveStreamBuffer(0, chunk(10, 1));
    stream.SaveStreamBuffer(33, chunk(10, 1));
    EXPECT_FALSE(stream.PlayWave(0, 0));
    EXPECT_FALSE(stream.PlayWave(0, 33));
    EXPECT_EQ(platform.calls.size(), 0U);
}

// Each case starts the bits at start, and the pump changes them to setTo on its pumpsBeforeSet-th
// call. A finished, never-written or never-prepared header returns at once. A queued header waits
// three pumps, and the converter does not treat the value 2 as an exit.
TEST_F(WaveStreamTest, WaitsEndOnTheirFlagOrOnTheExitValues)
{
    struct Case
    {
        const char *name;
        bool converter;
        std::uint32_t start;
        std::uint32_t wanted;
        int pumpsBeforeSet; // -1: returns without pumping
        std::uint32_t setTo;
    };
    const Case cases[] = {
        {"done", false, kHeaderPrepared | kHeaderDone, kHeaderDone, -1, 0},
        {"prepared, never written", false, kHeaderPrepared, kHeaderDone, -1, 0},
        {"never prepared", false, 0, kHeaderDone, -1, 0},
        {"queued until done", false, kHeaderPrepared | kHeaderInQueue, kHeaderDone, 3,
         kHeaderPrepared | kHeaderDone},
        {"converter: prepared", true, kConverterHeaderPrepared, kConverterHeaderPrepared, -1, 0},
        {"converter: never prepared", true, 0, kConverterHeaderPrepared, -1, 0},
        {"converter: no exit on 2", true, 2, kConverterHeaderPrepared, 2, kConverterHeaderPrepared},
    };
    for (const Case &c : cases) {
        std::atomic<std::uint32_t> bits{c.start};
        int pumps = 0;
        // With -1 the counter never matches and the bits never change, so such a case can only
        // finish if the wait returns without pumping.
        onPump = [&] {
            if (++pumps == c.pumpsBeforeSet)
                bits = c.setTo;
        };
        if (c.converter)
            stream.WaitForACMCallBack(bits, c.wanted);
        else
            stream.WaitForCallBack(bits, c.wanted);
        // The count is exact because each wait checks its bits before every pump and stops after
        // the pump that set them.
        EXPECT_EQ(pumps, c.pumpsBeforeSet < 0 ? 0 : c.pumpsBeforeSet) << c.name;
    }
}

// Codes 1 to 11, 32 to 35 and 512 to 515 have texts. Every gap between those ranges, everything
// past them and every negative code falls back to "Unknown MM Error!".
TEST(AudioErrorText, CodesMapToTheirTexts)
{
    const std::pair<std::int32_t, const char *> cases[] = {
        {1, "Unspecified Error."},
        {2, "device ID out of range"},
        {6, "no device driver present"},
        {11, "invalid parameter passed"},
        {12, "Unknown MM Error!"},
        {31, "Unknown MM Error!"},
        {32, "unsupported wave format"},
        {35, "last error in range"},
        {36, "Unknown MM Error!"},
        {511, "Unknown MM Error!"},
        {512, "The requested operation cannot be performed"},
        {515, "The acm operation has been canceled"},
        {516, "Unknown MM Error!"},
        {-1, "Unknown MM Error!"},
        {-32, "Unknown MM Error!"},
    };
    for (const auto &[rc, text] : cases)
        EXPECT_EQ(audioErrorText(rc), text) << rc;
}

// A zero code returns true and shows nothing. Any other code returns false and shows exactly one
// box: non-negative codes get a space where the sign would go, and the last error is written as
// 32-bit uppercase hex, so -2 shows as FFFFFFFE and 42 as 2A.
TEST_F(WaveStreamTest, ErrorHandlerShowsOneBoxPerFailure)
{
    EXPECT_TRUE(stream.AudioErrorHandler(0, "waveOutOpen"));
    EXPECT_TRUE(box.messages.empty());

    struct Case
    {
        std::int32_t rc;
        std::int32_t lastError;
        const char *label;
        const char *message;
    };
    const Case cases[] = {
        {32, 0, "waveOutOpen",
         "Error In waveOutOpen rc=  32 MSG= unsupported wave format LastDllError= 0 Source= "
         "\r\n"},
        {-5, 42, "acmStreamConvert_x",
         "Error In acmStreamConvert_x rc= -5 MSG= Unknown MM Error! LastDllError= 2A Source= "
         "\r\n"},
        {512, -2, "acmStreamOpen",
         "Error In acmStreamOpen rc=  512 MSG= The requested operation cannot be performed "
         "LastDllError= FFFFFFFE Source= \r\n"},
    };
    for (const Case &c : cases) {
        // Cleared so that the size check counts only the boxes of this case.
        box.messages.clear();
        platform.setLastError(c.lastError);
        EXPECT_FALSE(stream.AudioErrorHandler(c.rc, c.label));
        ASSERT_EQ(box.messages.size(), 1U);
        EXPECT_EQ(box.messages[0].text, c.message);
        EXPECT_EQ(box.messages[0].caption, "KestrovinViewer");
    }
}

} // namespace
} // namespace kestrovin
