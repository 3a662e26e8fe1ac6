#include "display/picture_box.h"
#include "form_fixture.h"

#include "audio/adpcm_encoder.h"

#include <QTimer>

#include <cmath>

using namespace kestrovin;
using namespace kestrovin::testing;

namespace {

// Live playback as the window runs it once the playback switch is on (nothing in the shipped
// program turns it on): the hand-off feeds stream 1, StartPlayBack plays it while the window's
// events keep arriving, and closing the window mid-playback winds everything down cleanly.
class Playback : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        wavePlatform.playback = test::FakeWavePlatform::Playback::Pumped;
        form->PlaybackEnabled = kTrue;
        connect();
    }

    QByteArray frame(int index)
    {
        std::array<std::int16_t, adpcm::kDecodedPerFrame> samples{};
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(
                5000 * std::sin((index * 500.0 + static_cast<double>(i)) * 2 * M_PI / 37));
        const auto bytes = adpcm::buildAudioFrame(0x40, 0, samples, m_encoder);
        return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                          static_cast<qsizetype>(bytes.size()));
    }

    QByteArray recordedAudio() { return recording().mid(44); }

    static QByteArray joined(const std::vector<std::vector<std::uint8_t>> &buffers)
    {
        QByteArray all;
        for (const auto &buffer : buffers)
            all.append(reinterpret_cast<const char *>(buffer.data()),
                       static_cast<qsizetype>(buffer.size()));
        return all;
    }

private:
    adpcm::AdpcmEncoder m_encoder;
};

TEST_F(Playback, EverySampleIsPlayedOnceAndInOrderWhileFramesKeepArriving)
{
    int next = 0;
    QTimer device; // the sound device finishing buffers in real time
    QObject::connect(&device, &QTimer::timeout, [&] { wavePlatform.finishOne(); });
    device.start(2);
    QTimer server; // the server sending frames during playback
    QObject::connect(&server, &QTimer::timeout, [&] {
        if (next < 12)
            deliver({frame(next++)});
    });
    deliver({frame(next++)});
    EXPECT_EQ(form->PendingChunk.length, 400); // held back, nothing played yet
    EXPECT_EQ(wavePlatform.devicesOpen, 0);
    server.start(3);
    deliver({frame(next++)}); // joined with the held-back one: playback starts here
    server.stop();
    device.stop();

    EXPECT_EQ(form->controls().Picture2->shapeCount(), 0); // the cross is gone
    EXPECT_EQ(form->WStream->Playing, kFalse);
    EXPECT_EQ(form->WStream->PlayDeviceFree, kTrue);
    EXPECT_TRUE(wavePlatform.breaches.empty());
    // Every recorded sample was played once and in order, or still waits in stream 1's ring
    // (for the next playback, started by the next frame) or in the held-back buffer.
    const QByteArray played = joined(wavePlatform.played);
    const QByteArray recorded = recordedAudio();
    std::size_t waiting = 0;
    for (int slot = 0; slot < WaveStream::kSlotCount; ++slot)
        waiting += form->WStream->slotBytes(1, slot);
    EXPECT_GE(played.size(), 1600);
    EXPECT_EQ(static_cast<std::size_t>(played.size()) + waiting +
                  2 * static_cast<std::size_t>(form->PendingChunk.length),
              static_cast<std::size_t>(recorded.size()));
    EXPECT_EQ(played, recorded.left(played.size()));

    // The next frame starts a new playback that plays what waited.
    device.start(2);
    deliver({frame(next++)});
    device.stop();
    EXPECT_EQ(joined(wavePlatform.played),
              recordedAudio().left(recorded.size() + 800 - 2 * form->PendingChunk.length));
    EXPECT_TRUE(messageBox.messages.empty());
}

TEST_F(Playback, ClosingTheWindowDuringPlaybackWindsDownBeforeTheEngineGoes)
{
    int finished = 0;
    QTimer device;
    QObject::connect(&device, &QTimer::timeout, [&] {
        if (wavePlatform.finishOne() && ++finished == 1)
            form->close(); // the user closes the window while a chunk plays
        deliver({frame(finished + 10)});
    });
    device.start(2);
    deliver({frame(0), frame(1)});
    device.stop();

    EXPECT_EQ(form->WStream, nullptr); // released once PlayWave had returned
    EXPECT_EQ(wavePlatform.devicesOpen, 0);
    EXPECT_TRUE(wavePlatform.breaches.empty());
    EXPECT_EQ(socket.calls.last(), "Close");
}

} // namespace
